#include "analysis/BlankPageDetector.h"

#include <vector>

#include "analysis/ComponentUsers.h"
#include "core/Image.h"

namespace velodoc {

namespace {

// trunc(width x height x percent / 100) in single precision.
int64_t PercentOfPage(int width, int height, float percent) {
  const float pixels = static_cast<float>(static_cast<int64_t>(width) * height);
  return static_cast<int64_t>(pixels * percent / 100.0f);
}

}  // namespace

void CBlankPageDetector::Detect(const BlankPageDetectorRequest& request) {
  if (!TakePage(request.gray, request.color, request.width, request.height, request.bits, request.threshold,
                request.dpi, request.name))
    return;
  m_fContentPercent = request.contentPercent;
  m_fTextPercent = request.textPercent;
  m_nType = request.type;
  m_bBothWays = request.bothWays;
  m_nContentPixels = -1;
  m_nTextArea = -1;

  if (m_bBothWays) {
    m_bBlank = MeasureTextArea() && CountContentPixels();
  } else if (m_nType == 2) {
    m_bBlank = MeasureTextArea();
  } else {
    m_bBlank = CountContentPixels();
  }
}

bool CBlankPageDetector::CountContentPixels() {
  const int stride = GrayRowStride(m_nWidth);
  int64_t count = 0;
  if (m_nThreshold > 0) {
    const int t = std::min(m_nThreshold, 256);
    for (int y = 0; y < m_nHeight; ++y) {
      const uint8_t* row = m_pGray + static_cast<size_t>(y) * stride;
      int rowCount = 0;
      for (int x = 0; x < m_nWidth; ++x) rowCount += row[x] < t;
      count += rowCount;
    }
  }
  m_nContentPixels = count;
  return count < PercentOfPage(m_nWidth, m_nHeight, m_fContentPercent);
}

bool CBlankPageDetector::MeasureTextArea() {
  const ComponentParams params = BlankPageDetectorParams(m_nDpi, m_nThreshold);
  m_analysis.components.KeepPointsUpTo(0);  // the decision reads boxes and gaps only
  RunTextComponentChain(m_analysis, m_pGray, GrayRowStride(m_nWidth), m_nWidth, m_nHeight, params,
                        /*classifyOnly=*/true);
  int64_t area = 0;
  for (const ComponentRecordA& r : m_analysis.components) {
    if (r.kind == params.textKinds.character) area += static_cast<int64_t>(r.ExtentX()) * r.ExtentY();
  }
  m_nTextArea = area;
  return area <= PercentOfPage(m_nWidth, m_nHeight, m_fTextPercent);
}

bool RunBlankPageStep(CBlankPageDetector& detector, const uint8_t* grey, const uint8_t* colour, int width,
                      int height, int dpi, const ProcessSettings::Rmblankpage& settings,
                      const std::string& name) {
  BlankPageDetectorRequest request;
  request.width = width;
  request.height = height;
  request.threshold = settings.threhold;
  request.dpi = dpi;
  request.contentPercent = settings.contentpercent;
  request.textPercent = settings.textpercent;
  request.type = settings.type;
  request.bothWays = false;
  request.name = name;
  if (colour && width > 0 && height > 0) {
    // A colour page is judged on a grey copy thresholded at 128: 0 where the
    // grey of the pixel is below 128, 255 elsewhere.
    const int greyStride = GrayRowStride(width), colourStride = RgbRowStride(width);
    std::vector<uint8_t> binary(static_cast<size_t>(greyStride) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
      const uint8_t* src = colour + static_cast<size_t>(y) * colourStride;
      uint8_t* dst = binary.data() + static_cast<size_t>(y) * greyStride;
      for (int x = 0; x < width; ++x) {
        dst[x] = GreyOf(src[3 * x], src[3 * x + 1], src[3 * x + 2]) < 128 ? 0 : 255;
      }
    }
    request.gray = binary.data();
    request.color = colour;
    request.bits = 24;
    detector.Detect(request);
  } else {
    request.gray = grey;
    request.color = nullptr;
    request.bits = 8;
    detector.Detect(request);
  }
  return detector.IsBlank();
}

bool RunBlankPageCheck(CBlankPageDetector& detector, const uint8_t* otsuMask, const uint8_t* colour,
                       int width, int height, int dpi, float contentPercent, float textPercent, int type) {
  BlankPageDetectorRequest request;
  request.gray = otsuMask;
  request.color = colour;
  request.width = width;
  request.height = height;
  request.bits = 24;
  request.threshold = 128;
  request.dpi = dpi;
  request.contentPercent = contentPercent;
  request.textPercent = textPercent;
  request.type = type;
  request.bothWays = true;
  detector.Detect(request);
  return detector.IsBlank();
}

}  // namespace velodoc
