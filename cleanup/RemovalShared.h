#pragma once
// The operations that the black-border remover and the binding-hole remover
// share: the dark-stroke thickening, the squares painted around removed
// points, the mask of straight lines with the rectangle those lines enclose,
// the text area, the page frame, the share of a component inside a
// rectangle, and the inpainting of removed components. The character test
// with thinning is in CharacterShape.h, the seal mask in SealMask.h (on the
// colour test of imaging/ColourMarks.h).
//
// Conventions: x counts columns, y buffer rows (row 0 is the bottom of the
// displayed page); rectangles are {left, top, right, bottom} with right and
// bottom outside (PtInRect); masks are byte planes laid out like the grey
// plane; components are layout-B records with inclusive boxes. Each remover
// owns its own buffers; these functions keep nothing.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/Components.h"
#include "analysis/LineSkewDetector.h"
#include "analysis/PageRect.h"
#include "core/Image.h"
#include "core/PageView.h"

namespace velodoc {

// DilateDarkPixels: one 3 x 3 minimum pass in place; neighbours outside the
// page are left out. Two passes thicken every dark stroke by two pixels on
// each side.
void DilateDarkPixels(uint8_t* plane, int width, int height);

// ---------------------------------------------------------------------------
// Comparison images

// A copy of the page as it was before a removal (8-bit grey or 24-bit
// colour), with the removed areas painted magenta (B 255, G 0, R 255) on
// colour pages. `requested` says whether the remover's last call asked for
// one; the engine's step moves the page over to the saver.
struct ComparisonImage {
  ImageBuffer page;
  bool requested = false;

  bool Empty() const { return page.Empty(); }
  void Clear() { page = ImageBuffer(); }
};

// Copies width x height of a 24-bit or 8-bit plane (padded rows) into `copy`
// and marks it requested.
void CopyForComparison(const uint8_t* plane, int width, int height, int bits, ComparisonImage& copy);

// Paints the pixels [x0, x1) of row y magenta in a 24-bit comparison copy.
void PaintMagenta(ComparisonImage& copy, int y, int x0, int x1);

// ---------------------------------------------------------------------------
// Squares around points

// The pixels that squares of half-size r cover around a set of points: each
// point (x, y) itself and, for r > 0, every (x + i, y + k) with -r <= i, k < r,
// clipped to the width x height page. span(y, x0, x1) is called for runs
// [x0, x1) of row y whose union is exactly the covered set (runs may overlap,
// so the writes must not depend on how often a pixel is visited). Points for
// which skip(point) holds are no centres.
template <class Skip, class Span>
void CoverSquares(std::span<const ComponentPointB> points, int r, int width, int height, Skip skip,
                  Span span);

template <class Span>
void CoverSquares(std::span<const ComponentPointB> points, int r, int width, int height, Span span) {
  CoverSquares(
      points, r, width, height, [](const ComponentPointB&) { return false; }, span);
}

// ---------------------------------------------------------------------------
// Protected straight lines

// 255 on protected line pixels, else 0. Empty when the call built none.
struct LineMask {
  std::vector<uint8_t> bytes;
  int width = 0;
  int height = 0;

  bool Built() const { return !bytes.empty(); }
  ptrdiff_t Stride() const { return GrayRowStride(width); }
  uint8_t At(int x, int y) const { return bytes[static_cast<size_t>(y) * static_cast<size_t>(Stride()) + x]; }
  // True for a pixel of a protected line (false when no mask was built).
  bool Protects(int x, int y) const { return Built() && At(x, y) == 255; }
  void Clear() {
    bytes.clear();
    width = height = 0;
  }
};

// MarkLineSquare: nothing when (x, y) lies outside the page; otherwise (x, y)
// and the square of rows y - h .. y + h - 1 and columns x - h .. x + h - 1
// (h = s / 2, at least 2), clipped to the page, become 255.
void MarkLineSquare(LineMask& mask, int x, int y, int s);

// How the squares of a line mask follow a segment: side trunc(width +
// sideExtra), and a segment counts as exactly vertical when |x2 - x1| is
// below verticalLimit. The border removers use the defaults; the colour
// remover squares of trunc(width + 0.5) with the double 0.00001.
struct LineSquareShape {
  double sideExtra = 3.5;
  double verticalLimit = static_cast<double>(1e-5f);
};
inline constexpr LineSquareShape kColourLineSquares{0.5, 0.00001};

// BuildLineMask: a zeroed page-sized mask, then squares (MarkLineSquare) of
// the shape's side sampled along every segment (every 0.5 pixel along an
// exactly vertical segment, else every 0.2 along its main axis). Segment rows
// count from the displayed top; detector row r is buffer row H - r - 1.
void BuildLineMask(std::span<const LineSegment> segments, int width, int height, LineMask& mask,
                   const LineSquareShape& shape = {});

// FindLineFrame: the rectangle from the first to the last row holding more
// than 0.3 W protected pixels and the first to the last column holding more
// than 0.3 H; none when a search finds nothing, or the rectangle is narrower
// than 0.3 W or lower than 0.3 H, or there is no mask.
std::optional<PageRect> FindLineFrame(const LineMask& mask);

// The segments both removers protect: the line-segment detector at 300 DPI
// with 10 mm segments and a 2 % margin on `plane`, its kept segments into the
// line mask, and the line frame from it.
void DetectProtectedLines(const uint8_t* plane, int width, int height, LineMask& mask,
                          std::optional<PageRect>& frame);

// ---------------------------------------------------------------------------
// Text area, page frame, shares

// FractionInRect: the share (single precision) of the component's points that
// lie inside the rectangle; 0 for a component without points.
float FractionInRect(const PageRect& rect, const ComponentRecordB& component);

// FindTextArea (p, q): over the points of the character components (kind 1),
// a row qualifies with more than p x W of them spread over more than q x W
// from its first to its last, a column with p x H and q x H. The area runs
// from the first to the last qualifying row and column; none unless all four
// exist, right - left >= p x W and bottom - top >= p x H.
template <class Record>
std::optional<PageRect> FindTextArea(const ComponentList<Record>& list, int width, int height, float p,
                                     float q, int32_t characterKind = 1);

// FindPageFrame: the box of the last component of kind 6 or 0 in list order
// that covers half the page (ext_x x ext_y >= W x H / 2), has both gap ratios
// of at least 0.5 and touches no page edge: a dark frame whose inside is
// light.
template <class Record>
std::optional<PageRect> FindPageFrame(const ComponentList<Record>& list, int width, int height);

// ---------------------------------------------------------------------------
// Inpainting

// One marked component for InpaintParts: its points and its square half-size.
struct InpaintPart {
  std::span<const ComponentPointB> points;
  int radius = 0;
};

// InpaintMarkedComponents on a colour page (24-bit with a colour plane): the
// points of the parts and their squares form the mask; cv::inpaint (Telea,
// radius 3) repaints them in the colour plane, then the whole grey plane is
// rebuilt from the colour plane. An empty mask leaves the colour plane as it
// is (the inpainting is not run) and the grey plane is rebuilt all the same.
// The inpainting works on the masked region's bounding box with a margin
// that keeps every pixel it reads, which gives the result of the whole page.
// Nothing happens on a page that is not a colour page.
void InpaintParts(const PageView& page, std::span<const InpaintPart> parts);

// The components of `kind` with the half-size radiusOf(record).
template <class Record, class RadiusOf>
void InpaintMarkedComponents(const PageView& page, const ComponentList<Record>& list, int32_t kind,
                             RadiusOf radiusOf) {
  std::vector<InpaintPart> parts;
  for (const Record& r : list) {
    if (r.kind == kind && !r.points.empty()) parts.push_back({r.points, radiusOf(r)});
  }
  InpaintParts(page, parts);
}

// The margin kept around the masked region's bounding box by InpaintParts.
inline constexpr int kInpaintRadius = 3;
inline constexpr int kInpaintMargin = 2 * kInpaintRadius + 4;

// ---------------------------------------------------------------------------
// Template definitions

namespace removal_detail {
// The covered set of large point sets: a mask of the points' box widened by
// r, dilated by the 2r x 2r square; spans from its rows.
void CoverByMask(std::span<const ComponentPointB> points, const std::vector<uint8_t>& keep, int r, int width,
                 int height, void (*emit)(void*, int, int, int), void* context);
}  // namespace removal_detail

template <class Skip, class Span>
void CoverSquares(std::span<const ComponentPointB> points, int r, int width, int height, Skip skip,
                  Span span) {
  if (points.empty() || width <= 0 || height <= 0) return;
  if (r <= 0) {
    for (const ComponentPointB& p : points) {
      if (skip(p) || p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) continue;
      span(static_cast<int>(p.y), static_cast<int>(p.x), p.x + 1);
    }
    return;
  }
  // Few points: one square each. Many: one widened mask, which costs the
  // box instead of the squares.
  const int64_t squares = static_cast<int64_t>(points.size()) * 4 * r * r;
  if (squares <= (int64_t{1} << 16)) {
    for (const ComponentPointB& p : points) {
      if (skip(p)) continue;
      const int x0 = std::max(0, p.x - r), x1 = std::min(width, p.x + r);
      const int y0 = std::max(0, p.y - r), y1 = std::min(height, p.y + r);
      // A centre inside the page lies inside its clipped square.
      for (int y = y0; y < y1; ++y) span(y, x0, x1);
    }
    return;
  }
  std::vector<uint8_t> keep(points.size());
  for (size_t i = 0; i < points.size(); ++i) keep[i] = skip(points[i]) ? 0 : 1;
  removal_detail::CoverByMask(
      points, keep, r, width, height,
      [](void* c, int y, int x0, int x1) { (*static_cast<Span*>(c))(y, x0, x1); }, &span);
}

template <class Record>
std::optional<PageRect> FindTextArea(const ComponentList<Record>& list, int width, int height, float p,
                                     float q, int32_t characterKind) {
  if (width <= 0 || height <= 0) return std::nullopt;
  // Components do not share pixels, so the painted mask of the characters
  // has exactly their points: counts and first/last positions per row and
  // column come from the points.
  struct Line {
    int64_t count = 0;
    int first = std::numeric_limits<int>::max();
    int last = -1;
  };
  std::vector<Line> rows(static_cast<size_t>(height)), cols(static_cast<size_t>(width));
  for (const Record& r : list) {
    if (r.kind != characterKind) continue;
    for (const auto& pt : r.points) {
      if (pt.x < 0 || pt.y < 0 || pt.x >= width || pt.y >= height) continue;
      Line& row = rows[static_cast<size_t>(pt.y)];
      ++row.count;
      row.first = std::min<int>(row.first, pt.x);
      row.last = std::max<int>(row.last, pt.x);
      Line& col = cols[static_cast<size_t>(pt.x)];
      ++col.count;
      col.first = std::min<int>(col.first, pt.y);
      col.last = std::max<int>(col.last, pt.y);
    }
  }
  const float fw = static_cast<float>(width), fh = static_cast<float>(height);
  const auto qualifies = [](const Line& l, float many, float spread) {
    return l.count > 0 && static_cast<float>(l.count) > many && static_cast<float>(l.last - l.first) > spread;
  };
  int top = -1, bottom = -1, left = -1, right = -1;
  for (int y = 0; y < height && top < 0; ++y)
    if (qualifies(rows[static_cast<size_t>(y)], p * fw, q * fw)) top = y;
  for (int y = height - 1; y >= 0 && bottom < 0; --y)
    if (qualifies(rows[static_cast<size_t>(y)], p * fw, q * fw)) bottom = y;
  for (int x = 0; x < width && left < 0; ++x)
    if (qualifies(cols[static_cast<size_t>(x)], p * fh, q * fh)) left = x;
  for (int x = width - 1; x >= 0 && right < 0; --x)
    if (qualifies(cols[static_cast<size_t>(x)], p * fh, q * fh)) right = x;
  if (top < 0 || bottom < 0 || left < 0 || right < 0) return std::nullopt;
  if (static_cast<float>(right - left) < p * fw || static_cast<float>(bottom - top) < p * fh)
    return std::nullopt;
  return PageRect{left, top, right, bottom};
}

template <class Record>
std::optional<PageRect> FindPageFrame(const ComponentList<Record>& list, int width, int height) {
  std::optional<PageRect> frame;
  const int64_t half = static_cast<int64_t>(width) * height / 2;
  for (const Record& r : list) {
    if (r.kind != 6 && r.kind != 0) continue;
    if (static_cast<int64_t>(r.ExtentX()) * r.ExtentY() < half) continue;
    if (r.gapRatioMax < 0.5 || r.gapRatioMin < 0.5) continue;
    if (r.left == 0 || r.top == 0 || r.right == width - 1 || r.bottom == height - 1) continue;
    frame = PageRect{r.left, r.top, r.right, r.bottom};
  }
  return frame;
}

}  // namespace velodoc
