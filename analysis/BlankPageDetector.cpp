#include "analysis/BlankPageDetector.h"

#include <vector>

#include "analysis/ComponentUsers.h"
#include "core/Image.h"
#include "core/Units.h"
#include "imaging/PixelOps.h"

namespace velodoc {

namespace {

// trunc(width x height x percent / 100) in single precision.
int64_t PercentOfPage(int width, int height, float percent) {
  const float pixels = static_cast<float>(static_cast<int64_t>(width) * height);
  return SaturatedCast<int64_t>(pixels * percent / 100.0f);
}

}  // namespace

void CBlankPageDetector::Detect(const BlankPageDetectorRequest& request) {
  const PageView& page = request.page;
  if (!TakePage(page.gray, page.color, page.width, page.height, page.bitDepth, request.threshold, page.dpi,
                page.imageName))
    return;
  m_fContentPercent = request.contentPercent;
  m_fTextPercent = request.textPercent;
  m_nType = request.type;
  m_bBothWays = request.bothWays;
  m_nContentPixels = -1;
  m_nTextArea = -1;

  if (m_bBothWays) {
    // Blank only when both ways say so: the cheap count first, so that a
    // page with ink is settled without its components.
    m_bBlank = CountContentPixels() && MeasureTextArea();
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

bool RunBlankPageStep(CBlankPageDetector& detector, const PageView& page,
                      const ProcessSettings::Rmblankpage& settings, bool bothWays,
                      const RequestSeen<BlankPageDetectorRequest>& seen) {
  BlankPageDetectorRequest request;
  request.page = page;
  request.threshold = settings.threhold;
  request.contentPercent = settings.contentpercent;
  request.textPercent = settings.textpercent;
  request.type = settings.type;
  // A page is dropped only when both ways find it blank: the text way alone
  // misses pages whose characters fall outside the size window (large
  // characters, a resolution the file does not carry), and a page with ink
  // over more than the content share is never blank.
  request.bothWays = bothWays;
  ImageBuffer binary;
  if (page.HasColour() && page.width > 0 && page.height > 0) {
    // A colour page is judged on a grey copy thresholded at 128: 0 where the
    // grey of the pixel is below 128, 255 elsewhere.
    MakeBinaryMaskRgb(page.color, page.width, page.height, binary);
    request.page.gray = binary.Data();
    request.page.bitDepth = 24;
  } else {
    request.page.color = nullptr;
    request.page.bitDepth = 8;
  }
  ShowRequest(seen, request);
  detector.Detect(request);
  return detector.IsBlank();
}

bool RunBlankPageCheck(CBlankPageDetector& detector, const uint8_t* otsuMask, const uint8_t* colour,
                       int width, int height, int dpi, float contentPercent, float textPercent, int type,
                       const RequestSeen<BlankPageDetectorRequest>& seen) {
  BlankPageDetectorRequest request;
  // The detector only reads the planes.
  request.page.gray = const_cast<uint8_t*>(otsuMask);
  request.page.color = const_cast<uint8_t*>(colour);
  request.page.width = width;
  request.page.height = height;
  request.page.bitDepth = 24;
  request.page.dpi = dpi;
  request.threshold = 128;
  request.contentPercent = contentPercent;
  request.textPercent = textPercent;
  request.type = type;
  request.bothWays = true;
  ShowRequest(seen, request);
  detector.Detect(request);
  return detector.IsBlank();
}

}  // namespace velodoc
