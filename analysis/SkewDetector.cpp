/*
 * Measures how far a page is turned, by projection searches over masks or by line segments, and
 * cuts a turned page back to its former size. Each public measurement opens with Begin, works on
 * the borrowed request and closes with End. In between, Run either hands over to the line detector
 * or searches the projection that MaskOf supplies, and leaves angle, score and direction in
 * members that the driver template reads back. Masks, histogram, levelled copy and line result are
 * made on demand and cached, so that later methods and the wider search can reuse them; End drops
 * them.
 */
#include "analysis/SkewDetector.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "analysis/SkewDriver.h"
#include "core/Logger.h"
#include "imaging/PixelOps.h"

namespace velodoc {

namespace {

constexpr int kTextMaskThreshold = 160;
constexpr float kLevelsClip = 1.0f;  // percent at both ends
constexpr int kCheckMaxAngle = 15;
constexpr int kBinaryMaskLevel = 128;  // MakeBinaryMask's: light at 128 or more

// Only these two settings steer the driver; the text direction is read later, by Run.
SkewDriverSettings DriverSettings(const SkewRequest& r) {
  return SkewDriverSettings{r.correct.autotryother, r.correct.twocolumn != 0};
}

// Copies the centred window of the turned page, clipped to what that page covers. On false the
// offsets and the plane are left untouched.
bool KeepOriginalSize(bool enabled, const ImageBuffer& turned, int bits, int width, int height,
                      ImageBuffer& plane, int& offsetX, int& offsetY) {
  if (!enabled || turned.Empty() || turned.bitCount != bits || width <= 0 || height <= 0) return false;
  // A page smaller than the window gives a negative offset: 90 columns turned for a width of 100
  // give -5, so x0 is 5 and x1 is 95, and source columns 0 to 89 land in columns 5 to 94.
  offsetX = (turned.width - width) / 2;
  offsetY = (turned.height - height) / 2;
  if (plane.Empty() || plane.width != width || plane.height != height || plane.bitCount != bits) {
    plane = ImageBuffer(width, height, bits, 0);
  }
  const int bpp = bits / 8;
  // The part of the window that lies on the turned page.
  const int x0 = std::max(0, -offsetX), x1 = std::min(width, turned.width - offsetX);
  for (int row = 0; row < height; ++row) {
    const int src = offsetY + row;
    // An empty column range must not reach the copy: a negative x1 - x0 would become a huge length
    // in the cast to size_t.
    if (src < 0 || src >= turned.height || x1 <= x0) continue;
    std::memcpy(plane.Row(row) + static_cast<size_t>(x0) * bpp,
                turned.Row(src) + static_cast<size_t>(offsetX + x0) * bpp,
                static_cast<size_t>(x1 - x0) * bpp);
  }
  return true;
}

// The Otsu mask's projection of a plane: light at or above the threshold of
// its histogram; a page of only 0 and 255 (no histogram) is its own mask,
// every value but 255 dark.
void SetOtsuMaskOf(CSkewProjection& projection, const uint8_t* grey, int width, int height,
                   const Histogram* histogram) {
  const uint8_t threshold =
      histogram ? OtsuThresholdOfHistogram(*histogram, static_cast<int64_t>(width) * height) : 255;
  projection.SetPlaneBelow(grey, width, height, threshold);
}

}  // namespace

// Keeps a pointer to the request, not a copy, so the request must live until End. The angle and
// score of an earlier call are not reset here.
bool CSkewDetector::Begin(const SkewRequest& request) {
  End();
  if (!request.page.Usable()) return false;
  m_request = &request;
  m_nMethod = -1;
  return true;
}

// Angle, score and method survive for the accessors. The histogram and the levels table keep their
// old contents too, but their cleared flags force a new computation before the next use.
void CSkewDetector::End() {
  m_request = nullptr;
  m_bLinesRun = false;
  m_bLevelledMade = false;
  m_levelled = ImageBuffer();
  m_bHistogramMade = false;
  for (int i = 0; i < 3; ++i) {
    m_maskMade[i] = false;
    m_masks[i].Clear();
  }
}

SkewResult CSkewDetector::DetectSkewAngle(const SkewRequest& request, int maxAngle, int method) {
  SkewResult result;
  if (!Begin(request)) return result;
  result.accepted = DetectSkewAngleWith(*this, DriverSettings(request), maxAngle, method);
  result.angle = m_fSkewAngle;
  result.score = m_fSkewScore;
  result.method = m_nMethod;
  // Has to be read before End, which clears the flag.
  result.levelledCopyMade = m_bLevelledMade;
  End();
  return result;
}

// Runs the methods in index order without the driver, so neither scores nor agreement with the
// lines play a part; ChooseCheckAngle decides from success and angle alone.
SkewResult CSkewDetector::DetectSkewAngleForCheck(const SkewRequest& request) {
  SkewResult result;
  if (!Begin(request)) return result;
  bool succeeded[kSkewMethodCount] = {};
  float angles[kSkewMethodCount] = {};
  for (int i = 0; i < kSkewMethodCount; ++i) {
    // Made before method 2 runs, so that its mask comes from this copy even when the request
    // brings a levelled plane.
    if (i == 2) MakeLevelledCopy();
    succeeded[i] = Run(kCheckMaxAngle, i, i >= 2);
    angles[i] = m_fSkewAngle;
  }
  int whose = -1;
  // With 3.0 from method 2, 3.3 from method 1 and 5.0 from the lines, 3.3 replaces 3.0 because
  // they differ by less than 0.5, 5.0 is passed over, and method 1 is reported.
  m_fSkewAngle = ChooseCheckAngle(succeeded, angles, &whose);
  m_nMethod = whose;
  result.accepted = whose >= 0;
  result.angle = m_fSkewAngle;
  result.score = m_fSkewScore;
  result.method = m_nMethod;
  result.levelledCopyMade = m_bLevelledMade;
  End();
  return result;
}

// The angle and score are written even when the method fails, as its best guess; they stay
// untouched only when the request is refused.
bool CSkewDetector::RunSkewMethod(const SkewRequest& request, int maxAngle, int method, bool twoColumns,
                                  float& angle, float& score) {
  if (!Begin(request)) return false;
  const bool ok = Run(maxAngle, ValidSkewMethod(method), twoColumns);
  angle = m_fSkewAngle;
  score = m_fSkewScore;
  End();
  return ok;
}

bool CSkewDetector::DetectSkewByLines(const SkewRequest& request) {
  if (!Begin(request)) return false;
  const bool ok = RunLines();
  End();
  return ok;
}

// Sets angle and method on every call, also from a cached run, because a projection method may
// have overwritten them since.
bool CSkewDetector::RunLines() {
  const SkewRequest& r = *m_request;
  // The detector gives the same answer for the same page: one run per call.
  if (!m_bLinesRun) {
    m_lineSkew.DetectSkewByLineSegments(LineSkewRequestOver(r.page, 0.05f));
    m_bLinesRun = true;
  }
  m_fSkewAngle = static_cast<float>(m_lineSkew.Angle());
  m_nMethod = kSkewLineMethod;
  return m_lineSkew.Succeeded();
}

bool CSkewDetector::Run(int maxAngle, int method, bool twoColumns) {
  const SkewRequest& r = *m_request;
  // With the paper-area correction on, whatever method is asked for is answered by the lines.
  if (method == kSkewLineMethod || r.paperArea) {
    const bool ok = RunLines();
    // Lines have no projection score; without the reset the driver would read that of an earlier
    // search.
    m_fSkewScore = 0.0f;
    // The lines are not searched within a maximum: an angle beyond it has
    // nothing within to give.
    m_fWithinAngle = std::fabs(m_fSkewAngle) <= static_cast<float>(std::abs(maxAngle)) ? m_fSkewAngle : 0.0f;
    m_bAcross = false;
    return ok;
  }
  const bool horizontalFirst = r.correct.textdirecthor != 0;
  const ProjectionSkewResult found =
      ProjectionSkewSearch(MaskOf(method), maxAngle, method, twoColumns, horizontalFirst);
  // True when the first direction failed and the second succeeded: with horizontal first, a
  // vertical success alone sets it. A failed search leaves it false.
  m_bAcross = found.success && !(horizontalFirst ? found.horizontal.success : found.vertical.success);
  m_fSkewAngle = found.angle;
  m_fSkewScore = found.score;
  m_fWithinAngle = found.withinAngle;
  m_nMethod = method;
  return found.success;
}

// Takes methods 0 to 2 only, the size of m_masks; Run sends the line method elsewhere before it
// gets here.
CSkewProjection& CSkewDetector::MaskOf(int method) {
  CSkewProjection& projection = m_masks[method];
  if (m_maskMade[method]) return projection;
  const SkewRequest& r = *m_request;
  const int w = r.page.width, h = r.page.height;
  if (method == 1) {
    TextMaskBuilderRequest t;
    t.page = r.page;
    t.page.bitDepth = r.page.HasColour() ? 24 : 8;
    t.threshold = kTextMaskThreshold;
    m_textMask.Build(t);
    // Its pixels straight into the projection, without the byte mask.
    projection.SetLight(w, h);
    m_textMask.ForEachTextPixel(w, h, [&](int x, int y) { projection.MarkDark(x, y); });
  } else if (method == 2) {
    // The levelled copy of the engine, or the one made during this call; a
    // page that comes without one gets one here.
    if (!m_bLevelledMade && !r.levelledPlane) MakeLevelledCopy();
    // A copy made during this call takes precedence over the plane in the request, in the colour
    // and the grey case alike.
    if (r.page.HasColour()) {
      ImageBuffer mask;
      MakeBinaryMaskRgb(m_bLevelledMade ? m_levelled.Data() : r.levelledPlane, w, h, mask);
      projection.SetMask(mask.Empty() ? nullptr : mask.Data(), w, h);
    } else if (m_bLevelledMade) {
      // The grey plane is still unlevelled here; the table is turned into a cut-off on the
      // original values.
      SetLevelledMaskProjection(projection, r.page.gray, w, h, m_levels);
    } else {
      // This plane is already levelled, so the mask level applies to it directly.
      projection.SetPlaneBelow(r.levelledPlane, w, h, kBinaryMaskLevel);
    }
  } else {
    // A page of only 0 and 255 needs no histogram.
    const bool twoLevel = m_bHistogramMade ? int64_t{m_histogram[0]} + m_histogram[255] == int64_t{w} * h
                                           : GreyIsTwoLevel(r.page.gray, w, h);
    // GreyHistogram is evaluated only for a page with other values, so a two-level page is never
    // counted for this mask.
    SetOtsuMaskOf(projection, r.page.gray, w, h, twoLevel ? nullptr : &GreyHistogram());
  }
  m_maskMade[method] = true;
  return projection;
}

// Also empties the projection of method 2, so MaskOf has to call it before filling that one.
void CSkewDetector::MakeLevelledCopy() {
  // The copy depends only on the planes and the clipping, which do not change
  // during a call: a second request gives the same copy.
  if (m_bLevelledMade) return;
  const SkewRequest& r = *m_request;
  if (r.page.HasColour()) {
    m_levelled = ImageBuffer(r.page.width, r.page.height, 24);
    // One block copy for the whole plane: the colour rows must have the same layout and padding as
    // an ImageBuffer of this size.
    std::memcpy(m_levelled.Data(), r.page.color, m_levelled.pixels.size());
    AutoLevelsPerChannel(m_levelled.Data(), r.page.width, r.page.height, 24, kLevelsClip, kLevelsClip);
  } else {
    // The mask of a grey copy follows from its table alone.
    m_levels = LevelsTable(ClipLevels(GreyHistogram(), kLevelsClip, kLevelsClip));
  }
  m_bLevelledMade = true;
  // The threshold mask of the earlier copy no longer applies.
  m_maskMade[2] = false;
  m_masks[2].Clear();
}

const Histogram& CSkewDetector::GreyHistogram() {
  if (!m_bHistogramMade) {
    const SkewRequest& r = *m_request;
    m_histogram = GrayHistogram(r.page.gray, r.page.width, r.page.height);
    m_bHistogramMade = true;
  }
  return m_histogram;
}

// With the paper-area correction on, Run has used the lines for any index, so they are recorded as
// the source; -1, the fallback to 0, is kept as it is.
void CSkewDetector::SetAngle(float angle, int method) {
  m_fSkewAngle = angle;
  m_nMethod = method >= 0 && m_request && m_request->paperArea ? kSkewLineMethod : method;
}

void CSkewDetector::NoMethodFound() {
  LogDebug("%s 没有最佳方法.改正为0...\r\n", m_request ? m_request->page.imageName.c_str() : "");
}

void SetOtsuMaskProjection(CSkewProjection& projection, const uint8_t* grey, int width, int height) {
  if (!grey || width <= 0 || height <= 0) {
    projection.Clear();
    return;
  }
  if (GreyIsTwoLevel(grey, width, height)) {
    SetOtsuMaskOf(projection, grey, width, height, nullptr);
  } else {
    const Histogram histogram = GrayHistogram(grey, width, height);
    SetOtsuMaskOf(projection, grey, width, height, &histogram);
  }
}

void SetLevelledMaskProjection(CSkewProjection& projection, const uint8_t* grey, int width, int height,
                               const LevelTable& levels) {
  if (!grey || width <= 0 || height <= 0) {
    projection.Clear();
    return;
  }
  // Finds the first grey value that levels to 128 or more. If 99 becomes 126 and 100 becomes 129,
  // the loop stops at 100, and original values from 100 up are light. This relies on a table that
  // never falls.
  int light = 0;
  while (light < 256 && levels[static_cast<size_t>(light)] < kBinaryMaskLevel) ++light;
  projection.SetPlaneBelow(grey, width, height, light);  // 256: every pixel dark
}

// A grey plane that is empty or not 8-bit gives the default result: angle 0, not accepted, method
// -1.
SkewResult MeasurePageSkew(const ImageBuffer& grey, const ImageBuffer* colour,
                           const ProcessSettings::Correct& correct, const std::string& imageName) {
  if (grey.bitCount != 8 || grey.Empty()) return SkewResult{};
  SkewRequest r;
  r.page = ReaderViewOf(grey, colour, imageName);
  const bool isColour = r.page.HasColour();
  r.correct = correct;
  ImageBuffer levelled;
  if (correct.method == 2) {
    // Levelling works in place, so it is done on a copy and the caller's page stays unchanged.
    levelled = isColour ? *colour : grey;
    if (isColour) {
      AutoLevelsPerChannel(levelled.Data(), levelled.width, levelled.height, 24, kLevelsClip, kLevelsClip);
    } else {
      AutoLevels(levelled.Data(), levelled.width, levelled.height, kLevelsClip, kLevelsClip);
    }
    // Borrowed by the request: levelled is declared outside the block so that it outlives the
    // detection below.
    r.levelledPlane = levelled.Data();
  }
  CSkewDetector detector;
  return detector.DetectSkewAngle(r, correct.angle, correct.method);
}

bool KeepOriginalSizeGray(bool enabled, const ImageBuffer& turned, int width, int height, ImageBuffer& plane,
                          int& offsetX, int& offsetY) {
  return KeepOriginalSize(enabled, turned, 8, width, height, plane, offsetX, offsetY);
}

bool KeepOriginalSizeRgb(bool enabled, const ImageBuffer& turned, int width, int height, ImageBuffer& plane,
                         int& offsetX, int& offsetY) {
  return KeepOriginalSize(enabled, turned, 24, width, height, plane, offsetX, offsetY);
}

}  // namespace velodoc
