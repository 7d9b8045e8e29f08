/*
 * Estimates the skew of a grey page by letting its line segments vote on an angle. Segments come
 * from the detector already filtered by length and margin, and VoteLineSegments applies the same
 * tests again, bins their folded angles and averages those around the heaviest bin.
 * DetectSkewByLineSegments drives this and ApplyVote stores the result in the object.
 * FindLineSegments is a separate route through OpenCV that returns the segments unfiltered.
 */
#include "analysis/LineSkewDetector.h"

#include <array>
#include <cmath>
#include <new>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "analysis/LineSegmentDetector.h"
#include "core/Image.h"

namespace velodoc {

namespace {

// Millimetre divisor in single precision.
float PixelsPerMmF(int dpi) {
  return static_cast<float>(dpi / 25.4);
}

// The segments the vote keeps, as the detector's filter.
LsdKeepFilter VoteKeepFilter(int width, int height, int dpi, int minLengthMm, float margin) {
  // These limits must stay equal to the tests in VoteLineSegments, float rounding included; a
  // stricter filter here would withhold segments the vote would have counted.
  LsdKeepFilter k;
  k.pixelsPerUnit = static_cast<double>(PixelsPerMmF(dpi));
  k.minUnits = minLengthMm;
  const int mx = static_cast<int>(static_cast<float>(width) * margin);
  const int my = static_cast<int>(static_cast<float>(height) * margin);
  k.left = mx;
  k.right = width - mx;
  k.top = my;
  k.bottom = height - my;
  return k;
}

}  // namespace

// Folds by quarter turns into -45 to 45 degrees, so horizontal and vertical rules support the same
// skew: 80 degrees becomes -10. Nearly equal x values return 0 before the division.
double FoldedSegmentAngle(double x1, double y1, double x2, double y2) {
  if (std::fabs(x1 - x2) < 0.001) return 0.0;
  double a = std::atan((y2 - y1) / (x2 - x1)) * 180.0 / 3.1415927;
  while (a < -45.0) a += 90.0;
  while (a > 45.0) a -= 90.0;
  return a;
}

int LineAngleBin(double angle) {
  if (angle > 0.0) return (static_cast<int>(std::trunc(angle + 0.5)) + 45) % kLineAngleBins;
  return std::abs(static_cast<int>(std::trunc(angle - 0.5)) + 45) % kLineAngleBins;
}

LineVote VoteLineSegments(std::span<const DetectedSegment> segments, int width, int height, int dpi,
                          int minLengthMm, float margin) {
  LineVote vote;
  const float perMm = PixelsPerMmF(dpi);
  const int mx = static_cast<int>(static_cast<float>(width) * margin);
  const int my = static_cast<int>(static_cast<float>(height) * margin);
  const auto inside = [](double v, int lo, int hi) { return v >= lo && v <= hi; };

  std::vector<LineSegment>& kept = vote.kept;
  kept.reserve(segments.size());
  for (const DetectedSegment& s : segments) {
    const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    // The length is cut to whole pixels first. At 300 dpi, 118.9 pixels count as 118, about 9.99
    // mm, and miss a 10 mm minimum.
    const double lengthMm = std::trunc(len) / static_cast<double>(perMm);
    if (lengthMm < minLengthMm) continue;
    if (!inside(s.x1, mx, width - mx) || !inside(s.x2, mx, width - mx) || !inside(s.y1, my, height - my) ||
        !inside(s.y2, my, height - my))
      continue;
    kept.push_back({s.x1, s.y1, s.x2, s.y2, s.width, lengthMm, FoldedSegmentAngle(s.x1, s.y1, s.x2, s.y2)});
  }
  // Summed before the bins thin out the list, so the longLines test counts kept segments of every
  // direction.
  for (const LineSegment& s : kept) vote.totalMm += s.lengthMm;

  std::array<double, kLineAngleBins> weight{};
  for (const LineSegment& s : kept) weight[LineAngleBin(s.angle)] += s.width * s.lengthMm;
  double best = 0.0;
  for (int b = 0; b < kLineAngleBins; ++b) {
    // The strict comparison gives a tie to the lowest bin, and segments of zero width cannot elect
    // one.
    if (weight[b] > best) {
      best = weight[b];
      vote.winningBin = b;
    }
  }
  if (vote.winningBin >= 0) {
    const int win = vote.winningBin;
    // Keeps the winning bin and its direct neighbours, so lines split by rounding still count
    // together.
    std::erase_if(kept, [win](const LineSegment& s) { return std::abs(LineAngleBin(s.angle) - win) >= 2; });
  }

  double sumWeight = 0.0, sumLength = 0.0, sumAngle = 0.0;
  for (const LineSegment& s : kept) {
    sumWeight += s.width * s.lengthMm;
    sumLength += s.lengthMm;
    sumAngle += s.width * s.lengthMm * s.angle;
  }
  // The weight limit also protects the division below. For example, 100 mm of width 2 at 1 degree
  // and 50 mm of width 4 at 2 degrees weigh 200 each and give 1.5 degrees.
  if (sumWeight > static_cast<double>(0.1f) && sumLength > 120.0) {
    vote.success = true;
    vote.angle = sumAngle / sumWeight;
    const double pageMm = height / static_cast<double>(perMm) + width / static_cast<double>(perMm);
    vote.longLines = vote.totalMm > 6.0 * pageMm;
  }
  return vote;
}

bool FindLineSegments(const uint8_t* grayPlane, int width, int height, std::vector<DetectedSegment>& out) {
  out.clear();
  if (!grayPlane || width <= 0 || height <= 0) return false;
  try {
    // LSD wants rows from the top of the picture.
    const cv::Mat bottomUp(height, width, CV_8UC1, const_cast<uint8_t*>(grayPlane),
                           static_cast<size_t>(GrayRowStride(width)));
    cv::Mat topDown;
    // The flip writes to its own image, so the caller's plane, only wrapped above, stays
    // unchanged.
    cv::flip(bottomUp, topDown, 0);
    cv::Ptr<cv::LineSegmentDetector> lsd = cv::createLineSegmentDetector(
        cv::LSD_REFINE_ADV, static_cast<double>(0.6f), 0.6, 2.0, 22.5, 0.0, 0.7, 1024);
    std::vector<cv::Vec4f> lines;
    std::vector<double> widths, precisions, nfas;
    lsd->detect(topDown, lines, widths, precisions, nfas);
    out.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      out.push_back(
          {lines[i][0], lines[i][1], lines[i][2], lines[i][3], i < widths.size() ? widths[i] : 0.0});
    }
  } catch (const cv::Exception&) {
    out.clear();
    return false;
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  return true;
}

bool FindVotedLineSegments(const uint8_t* grayPlane, int width, int height, int dpi, int minLengthMm,
                           float margin, std::vector<DetectedSegment>& out) {
  const LsdKeepFilter keep = VoteKeepFilter(width, height, dpi, minLengthMm, margin);
  return DetectLsdSegments(grayPlane, width, height, LsdParameters{}, &keep, out);
}

void CLineSkewDetector::DetectSkewByLineSegments(const LineSkewRequest& request) {
  const PageView& page = request.page;
  if (!page.gray) return;
  std::vector<DetectedSegment> found;
  // A failed search returns before any member is touched, leaving the earlier result in place.
  if (!FindVotedLineSegments(page.gray, page.width, page.height, page.dpi, request.minLengthMm,
                             request.margin, found))
    return;
  m_pGray = page.gray;
  m_nWidth = page.width;
  m_nHeight = page.height;
  m_nDpi = page.dpi;
  m_nMinLengthMm = request.minLengthMm;
  m_fMargin = request.margin;
  ApplyVote(VoteLineSegments(found, m_nWidth, m_nHeight, m_nDpi, m_nMinLengthMm, m_fMargin));
}

void CLineSkewDetector::ApplyVote(LineVote vote) {
  // The segments are replaced even when the vote fails, whereas the angle and flags then keep
  // their previous values.
  m_segments = std::move(vote.kept);
  if (!vote.success) return;
  m_bSuccess = true;
  m_dAngle = vote.angle;
  if (vote.longLines) m_bLongLines = true;
}

}  // namespace velodoc
