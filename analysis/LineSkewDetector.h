#pragma once
// Skew of a page from its long straight edges and rules: line segments are
// found with the line-segment detector (LSD), those long enough and
// inside the margins are folded into -45..45 degrees and voted into one-degree
// bins weighted by width x length; the winning bin and its two neighbours give
// a weighted mean angle. The detector also says whether the page is dominated
// by long lines.
//
// Segment coordinates count rows from the top of the picture (the LSD input is
// the page flipped to top-down rows); a positive angle means a line that drops
// to the right.
#include <cstdint>
#include <span>
#include <vector>

#include "core/PageView.h"

namespace velodoc {

struct LineSkewRequest {
  // The page: its grey plane (required, only read), size and the resolution
  // used for millimetres (every caller passes 300).
  PageView page;
  int32_t minLengthMm = 10;  // shortest segment kept
  float margin = 0.05f;      // share of the width and height excluded at each side
};

// The request every caller makes: the page's grey plane at 300 DPI, segments
// of 10 mm and longer, `margin` excluded at each side.
inline LineSkewRequest LineSkewRequestOver(const PageView& page, float margin) {
  LineSkewRequest r;
  r.page.gray = page.gray;
  r.page.width = page.width;
  r.page.height = page.height;
  r.page.dpi = 300;
  r.minLengthMm = 10;
  r.margin = margin;
  return r;
}

// One segment as the segment detector gives it (end points and width).
struct DetectedSegment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double width = 0;
};

// One kept segment.
struct LineSegment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double width = 0;
  double lengthMm = 0;  // trunc(length) / (DPI / 25.4)
  double angle = 0;     // degrees, folded into -45..45
};

// The outcome of the vote over one segment list.
struct LineVote {
  bool success = false;           // S > 0.1 and L > 120 mm over the winning bins
  bool longLines = false;         // and the kept length exceeds six times height + width
  double angle = 0.0;             // the weighted mean angle (only when success)
  double totalMm = 0.0;           // length of every segment kept before the bin filter
  int winningBin = -1;            // -1 when no bin weighs more than 0
  std::vector<LineSegment> kept;  // the segments of the winning bin and its neighbours
};

inline constexpr int kLineAngleBins = 90;

// The folded angle of a segment, in degrees: 0 for a vertical segment
// (|x1 - x2| < 0.001), else atan(dy / dx) folded into -45..45.
double FoldedSegmentAngle(double x1, double y1, double x2, double y2);

// The one-degree bin of a folded angle: (trunc(a + 0.5) + 45) mod 90 for
// a > 0, |trunc(a - 0.5) + 45| mod 90 otherwise. Bins 0 and 89 are not
// neighbours.
int LineAngleBin(double angle);

// Length filter, margin filter, folding, the 90 bins, the winning bin with its
// two neighbours, the weighted mean and the success rule, over a list of
// detected segments of a width x height page.
LineVote VoteLineSegments(std::span<const DetectedSegment> segments, int width, int height, int dpi,
                          int minLengthMm, float margin);

// The segments that OpenCV's LSD finds on the page (scale 0.6, sigma scale
// 0.6, quantisation 2, angle tolerance 22.5, log epsilon 0, density 0.7, 1024
// bins, with the a-contrario validation): the reference that the detector's
// own segments are compared with in the tests and benchmarks. False when the
// work image cannot be made.
bool FindLineSegments(const uint8_t* grayPlane, int width, int height, std::vector<DetectedSegment>& out);

// The segments the vote can keep (at least minLengthMm long, both ends inside
// the margins), found by the detector of analysis/LineSegmentDetector.h with
// the same parameters; what DetectSkewByLineSegments votes over.
bool FindVotedLineSegments(const uint8_t* grayPlane, int width, int height, int dpi, int minLengthMm,
                           float margin, std::vector<DetectedSegment>& out);

class CLineSkewDetector {
 public:
  explicit CLineSkewDetector(int32_t minLengthMm = 10, float margin = 0.05f)
      : m_nMinLengthMm(minLengthMm), m_fMargin(margin) {}

  // Runs the whole measurement. Afterwards Succeeded(), LongLines(), Angle()
  // and Segments() are the results. The flags and the angle are only ever set
  // (to true, to a new value), never cleared by a call; the segment list is
  // rebuilt by every call that gets to the vote. Nothing happens when the
  // plane is null or the work image cannot be made.
  void DetectSkewByLineSegments(const LineSkewRequest& request);

  // The vote over an already detected segment list, as the measurement does
  // after LSD: for callers that keep the segments of a page.
  void ApplyVote(LineVote vote);

  bool Succeeded() const { return m_bSuccess; }
  bool LongLines() const { return m_bLongLines; }
  double Angle() const { return m_dAngle; }
  const std::vector<LineSegment>& Segments() const { return m_segments; }
  int32_t MinLengthMm() const { return m_nMinLengthMm; }
  float Margin() const { return m_fMargin; }

 private:
  const uint8_t* m_pGray = nullptr;  // borrowed
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  int32_t m_nDpi = 300;
  double m_dAngle = 0.0;
  bool m_bSuccess = false;
  bool m_bLongLines = false;
  int32_t m_nMinLengthMm = 10;
  float m_fMargin = 0.05f;
  std::vector<LineSegment> m_segments;
};

}  // namespace velodoc
