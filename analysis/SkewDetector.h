#pragma once
// Skew detection for deskewing (operations 0x2 and 0x100000) and for the
// inspection: the four methods (three projection searches on different masks
// and the line segments), the driver that chooses among them, and the cut of a
// turned page back to its size.
//
// The engine holds one CSkewDetector per page, fills a SkewRequest from its
// planes and the correct.* settings and calls DetectSkewAngle (or
// DetectSkewAngleForCheck); it then turns the page by -angle. The planes are
// borrowed for the call; nothing of them is kept afterwards. The deskew step:
//
//   SkewRequest r;
//   r.page = e.PlanesView(<24-bit source>);  // or the thresholded copies (0x100000)
//   r.levelledPlane = <the engine's levelled copy, or null>;
//   r.correct = e.Settings().correct;
//   r.paperArea = <0x100000 is on for this pass>;
//   const SkewResult s = e.SkewDetector().DetectSkewAngle(r, r.correct.angle, r.correct.method);
//   // the step returns s; the engine keeps the angle and, when
//   // s.levelledCopyMade, clip percentages of 1 and 1 (KeepSkewAngle)
//
// Angle convention: rows counted from the top of the picture; a positive angle
// means a text line that drops by tan(angle) rows per column to the right.
#include <cstdint>
#include <string>

#include "analysis/LineSkewDetector.h"
#include "analysis/ProjectionSkew.h"
#include "analysis/TextMaskBuilder.h"
#include "core/Image.h"
#include "core/PageView.h"
#include "core/ProcessSettings.h"
#include "imaging/PixelOps.h"

namespace velodoc {

struct SkewRequest {
  // The page in grey (required) and, at depth 24, the 24-bit BGR of a colour
  // source; only read.
  PageView page;
  const uint8_t* levelledPlane = nullptr;  // the engine's levelled copy (24-bit for a colour source), or null
  ProcessSettings::Correct correct;        // autotryother, textdirecthor, twocolumn are read here
  bool paperArea = false;                  // the paper-area correction is active for this page: lines only
};

struct SkewResult {
  bool accepted = false;  // DetectSkewAngle's result
  float angle = 0.0f;     // the skew angle (degrees)
  float score = 0.0f;     // the skew score of the last projection search
  int method = -1;        // the method whose angle stands: 0..3, -1 for the fallback to 0
  // A levelled copy was made with 1 % clipping at both ends: the engine's
  // clip percentages are 1 and 1 from now on.
  bool levelledCopyMade = false;
};

class CSkewDetector {
 public:
  // The driver. Returns the skew angle that the rotation uses, whether it was
  // accepted or not. Returns at once (angle 0, not accepted) when the grey
  // plane is null or a size is not positive or above kMaxImageSide.
  SkewResult DetectSkewAngle(const SkewRequest& request, int maxAngle, int method);

  // The inspection: every method once with a maximum of 15 degrees, the
  // smallest plausible angle.
  SkewResult DetectSkewAngleForCheck(const SkewRequest& request);

  // One method (RunSkewMethod), for the manual window and the tests.
  bool RunSkewMethod(const SkewRequest& request, int maxAngle, int method, bool twoColumns, float& angle,
                     float& score);

  // The line-segment method (DetectSkewByLines): the detector at 300 DPI,
  // 10 mm, margin 0.05 on the grey plane; the skew angle becomes its angle.
  bool DetectSkewByLines(const SkewRequest& request);

  float SkewAngle() const { return m_fSkewAngle; }
  float SkewScore() const { return m_fSkewScore; }
  const CLineSkewDetector& LineDetector() const { return m_lineSkew; }
  CTextMaskBuilder& TextMask() { return m_textMask; }

  // The driver's methods (see SkewDriver.h); used while a call runs.
  bool RunLines();
  bool LongLines() const { return m_lineSkew.LongLines(); }
  bool Run(int maxAngle, int method, bool twoColumns);
  float Angle() const { return m_fSkewAngle; }
  float Score() const { return m_fSkewScore; }
  float WithinAngle() const { return m_fWithinAngle; }
  bool Across() const { return m_bAcross; }
  void SetAngle(float angle, int method);
  void MakeLevelledCopy();
  void NoMethodFound();

 private:
  bool Begin(const SkewRequest& request);
  void End();
  CSkewProjection& MaskOf(int method);
  // The histogram of the grey plane, counted once a call.
  const Histogram& GreyHistogram();

  CLineSkewDetector m_lineSkew{10, 0.05f};
  CTextMaskBuilder m_textMask;
  float m_fSkewAngle = 0.0f;
  float m_fSkewScore = 0.0f;
  float m_fWithinAngle = 0.0f;  // of the last Run
  bool m_bAcross = false;       // of the last Run: succeeded across the text direction only
  int m_nMethod = -1;

  // What one call works on; released at its end.
  const SkewRequest* m_request = nullptr;
  bool m_bLinesRun = false;
  bool m_bLevelledMade = false;
  // The copy made during the call: of a colour page the levelled planes, of
  // a grey page only the table that makes it.
  ImageBuffer m_levelled;
  LevelTable m_levels{};
  bool m_bHistogramMade = false;
  Histogram m_histogram{};
  bool m_maskMade[3] = {false, false, false};
  CSkewProjection m_masks[3];
};

// The projection of the Otsu mask of an 8-bit plane (the engine's Otsu mask
// rule), packed straight from the plane.
void SetOtsuMaskProjection(CSkewProjection& projection, const uint8_t* grey, int width, int height);

// The projection of the engine's threshold mask (light where the value is at
// least 128) of an 8-bit plane levelled by `levels`, packed straight from the
// plane before levelling: the table rises with the value, so the light pixels
// are those at or above the first value it takes to 128 or more.
void SetLevelledMaskProjection(CSkewProjection& projection, const uint8_t* grey, int width, int height,
                               const LevelTable& levels);

// The skew the deskew step finds on a decoded page (8-bit grey, and the 24-bit
// plane of a colour source or null) with these settings, the page's xDpi as
// resolution: the levelled copy is made beforehand when the method is 2, as
// the pipeline does. For tools and reports.
SkewResult MeasurePageSkew(const ImageBuffer& grey, const ImageBuffer* colour,
                           const ProcessSettings::Correct& correct, const std::string& imageName);

// Cuts the turned page (turned x turnedWidth x turnedHeight, 8-bit for the grey
// variant, 24-bit for the colour one) back to width x height: the window that
// starts at ((turnedWidth - width) / 2, (turnedHeight - height) / 2) in buffer
// rows. `plane` (the grey or colour plane) is allocated zeroed when it is empty
// or of another size, and receives the window row by row; a part of the window
// outside the turned page is left as it is. Nothing happens, and the result is
// false, when enabled is false or there is no turned page. offsetX and offsetY
// receive the offsets.
bool KeepOriginalSizeGray(bool enabled, const ImageBuffer& turned, int width, int height, ImageBuffer& plane,
                          int& offsetX, int& offsetY);
bool KeepOriginalSizeRgb(bool enabled, const ImageBuffer& turned, int width, int height, ImageBuffer& plane,
                         int& offsetX, int& offsetY);

}  // namespace velodoc
