/*
 * Thickens dark strokes, keeps a page copy with removed runs painted magenta, builds a mask of
 * protected lines and repaints removed points in the colour plane. Line protection flows one way:
 * detected segments are stamped as squares into a mask, and the frame is then derived from that
 * mask's row and column counts. Inpainting turns point sets into runs through CoverSquares, which
 * hands large sets to CoverByMask, and fills a cropped mask from them. Results live in buffers the
 * caller owns, and OpenCV works directly on the page's memory where a plane is wrapped.
 */
#include "cleanup/RemovalShared.h"

#include <cmath>
#include <cstring>
#include <new>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "imaging/PixelOps.h"

namespace velodoc {

void DilateDarkPixels(uint8_t* plane, int width, int height) {
  if (!plane || width <= 0 || height <= 0) return;
  // The matrix only wraps the plane, so the erosion writes straight into the caller's pixels; its
  // step must be the padded row stride, not the width.
  cv::Mat m(height, width, CV_8UC1, plane, static_cast<size_t>(GrayRowStride(width)));
  // OpenCV's border value for a minimum leaves outside neighbours out.
  cv::erode(m, m, cv::Mat());
}

namespace removal_detail {

// Expects r > 0 and one keep entry per point. Runs are emitted in page coordinates with an
// exclusive end, and within a row they never overlap because they are read from the finished mask.
void CoverByMask(std::span<const ComponentPointB> points, const std::vector<uint8_t>& keep, int r, int width,
                 int height, void (*emit)(void*, int, int, int), void* context) {
  int minX = std::numeric_limits<int>::max(), minY = minX, maxX = -1, maxY = -1;
  for (size_t i = 0; i < points.size(); ++i) {
    if (!keep[i]) continue;
    minX = std::min<int>(minX, points[i].x);
    maxX = std::max<int>(maxX, points[i].x);
    minY = std::min<int>(minY, points[i].y);
    maxY = std::max<int>(maxY, points[i].y);
  }
  // maxX still holds its starting -1 when no point was kept, and then there is no box to size the
  // mask from.
  if (maxX < 0) return;
  // Cell (i, j) of the mask is the pixel (ox + i, oy + j); the squares reach
  // from x - r to x + r - 1.
  const int ox = minX - r, oy = minY - r;
  // With a single point at x = 10 and r = 3, ox is 7 and mw is 6, so the cells stand for columns 7
  // to 12, exactly x - r to x + r - 1.
  const int mw = maxX - minX + 2 * r, mh = maxY - minY + 2 * r;
  cv::Mat cover = cv::Mat::zeros(mh, mw, CV_8UC1);
  for (size_t i = 0; i < points.size(); ++i) {
    if (keep[i]) cover.at<uint8_t>(points[i].y - oy, points[i].x - ox) = 1;
  }
  const int side = 2 * r;
  // An even-sided square has no centre cell, so the anchor decides which side gets the extra
  // pixel. Anchor r - 1 spreads a point from -r to r - 1; the default anchor r would shift every
  // square by one pixel right and up in row number.
  cv::dilate(cover, cover, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side)),
             cv::Point(r - 1, r - 1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  // Only mask cells that fall on the page are scanned: with oy = -2 the first two mask rows are
  // skipped, since row 2 is page row 0.
  const int j0 = std::max(0, -oy), j1 = std::min(mh, height - oy);
  const int i0 = std::max(0, -ox), i1 = std::min(mw, width - ox);
  for (int j = j0; j < j1; ++j) {
    const uint8_t* row = cover.ptr<uint8_t>(j);
    int i = i0;
    while (i < i1) {
      while (i < i1 && row[i] == 0) ++i;
      const int start = i;
      while (i < i1 && row[i] != 0) ++i;
      // When only zeros remained, start has reached i1 and equals i, so no empty run is emitted.
      if (i > start) emit(context, oy + j, ox + start, ox + i);
    }
  }
}

}  // namespace removal_detail

// ---------------------------------------------------------------------------
// Comparison images

void CopyForComparison(const uint8_t* plane, int width, int height, int bits, ComparisonImage& copy) {
  copy.page = ImageBuffer(width, height, bits);
  // The byte count comes from the new buffer, so the source plane must have the same row padding
  // and at least that many bytes.
  std::memcpy(copy.page.Data(), plane, copy.page.pixels.size());
  copy.requested = true;
}

void PaintMagenta(ComparisonImage& copy, int y, int x0, int x1) {
  ImageBuffer& page = copy.page;
  if (page.bitCount != 24 || y < 0 || y >= page.height) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, page.width);
  uint8_t* p = page.Row(y) + 3 * static_cast<size_t>(x0);
  for (int x = x0; x < x1; ++x, p += 3) {
    p[0] = 255;
    p[1] = 0;
    p[2] = 255;
  }
}

// ---------------------------------------------------------------------------
// Protected straight lines

void MarkLineSquare(LineMask& mask, int x, int y, int s) {
  const int w = mask.width, h = mask.height;
  // A centre off the page draws nothing, even if its square would reach back onto the page.
  if (!mask.Built() || x < 0 || y < 0 || x >= w || y >= h) return;
  const ptrdiff_t stride = mask.Stride();
  mask.bytes[static_cast<size_t>(y) * static_cast<size_t>(stride) + x] = 255;
  int half = s / 2;
  // Sides up to 5 give the smallest square, 4 x 4 pixels; side 7 gives half 3 and covers x - 3 to
  // x + 2.
  if (half <= 2) half = 2;
  const int x0 = std::max(0, x - half), x1 = std::min(w, x + half);
  const int y0 = std::max(0, y - half), y1 = std::min(h, y + half);
  for (int yy = y0; yy < y1; ++yy) {
    uint8_t* row = mask.bytes.data() + static_cast<size_t>(yy) * static_cast<size_t>(stride);
    std::fill(row + x0, row + x1, uint8_t{255});
  }
}

namespace {

// trunc(v) when it fits the page coordinates comfortably, else false.
bool TruncToInt(double v, int& out) {
  // Written as a negated range test so that NaN fails too; converting NaN or an out-of-range
  // double to int would be undefined.
  if (!(v > -1.0e9 && v < 1.0e9)) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

void BuildLineMask(std::span<const LineSegment> segments, int width, int height, LineMask& mask,
                   const LineSquareShape& shape) {
  mask.Clear();
  if (width <= 0 || height <= 0) return;
  // The size must be set before the allocation below, because Stride() is computed from the width.
  // With no segments the mask still counts as built, holding only zeros.
  mask.width = width;
  mask.height = height;
  mask.bytes.assign(static_cast<size_t>(mask.Stride()) * static_cast<size_t>(height), 0);
  const double fineStep = static_cast<double>(0.2f);
  for (const LineSegment& s : segments) {
    int side = 0;
    if (!TruncToInt(s.width + shape.sideExtra, side)) continue;
    // Taken separately because the slope below divides by x2 - x1.
    if (std::fabs(s.x2 - s.x1) < shape.verticalLimit) {
      int x = 0;
      if (!TruncToInt(s.x1, x)) continue;
      const double lo = std::min(s.y1, s.y2), hi = std::max(s.y1, s.y2);
      for (double t = lo; t <= hi; t += 0.5) {
        int row = 0;
        if (TruncToInt(t, row)) MarkLineSquare(mask, x, height - row - 1, side);
      }
      continue;
    }
    const double k = (s.y2 - s.y1) / (s.x2 - s.x1);
    const double c = s.y1 - s.x1 * k;
    // Sampling follows the axis along which the segment is longer, so the other coordinate moves
    // by at most one step's length and no gaps arise. From (0, 0) to (10, 5), k is 0.5 and t = 4
    // gives row 2; from (0, 0) to (5, 10), k is 2 and t = 4 gives column 2.
    if (std::fabs(k) < 1.0) {
      const double lo = std::min(s.x1, s.x2), hi = std::max(s.x1, s.x2);
      for (double t = lo; t <= hi; t += fineStep) {
        int x = 0, row = 0;
        if (TruncToInt(t, x) && TruncToInt(t * k + c, row)) MarkLineSquare(mask, x, height - row - 1, side);
      }
    } else {
      const double lo = std::min(s.y1, s.y2), hi = std::max(s.y1, s.y2);
      for (double t = lo; t <= hi; t += fineStep) {
        int x = 0, row = 0;
        if (TruncToInt((t - c) / k, x) && TruncToInt(t, row)) MarkLineSquare(mask, x, height - row - 1, side);
      }
    }
  }
}

std::optional<PageRect> FindLineFrame(const LineMask& mask) {
  if (!mask.Built()) return std::nullopt;
  const int w = mask.width, h = mask.height;
  std::vector<int32_t> rows(static_cast<size_t>(h), 0), cols(static_cast<size_t>(w), 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = mask.bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(mask.Stride());
    int32_t n = 0;
    for (int x = 0; x < w; ++x) {
      const int32_t on = row[x] == 255;
      n += on;
      cols[static_cast<size_t>(x)] += on;
    }
    rows[static_cast<size_t>(y)] = n;
  }
  // The counts must exceed these limits: at a width of 1000, a row with 300 marked pixels fails
  // and one with 301 passes.
  const float cw = 0.3f * static_cast<float>(w), ch = 0.3f * static_cast<float>(h);
  int top = -1, bottom = -1, left = -1, right = -1;
  for (int y = 0; y < h && top < 0; ++y)
    if (static_cast<float>(rows[static_cast<size_t>(y)]) > cw) top = y;
  for (int y = h - 1; y >= 0 && bottom < 0; --y)
    if (static_cast<float>(rows[static_cast<size_t>(y)]) > cw) bottom = y;
  for (int x = 0; x < w && left < 0; ++x)
    if (static_cast<float>(cols[static_cast<size_t>(x)]) > ch) left = x;
  for (int x = w - 1; x >= 0 && right < 0; --x)
    if (static_cast<float>(cols[static_cast<size_t>(x)]) > ch) right = x;
  if (top < 0 || bottom < 0 || left < 0 || right < 0) return std::nullopt;
  if (static_cast<float>(right - left) < cw || static_cast<float>(bottom - top) < ch) return std::nullopt;
  return PageRect{left, top, right, bottom};
}

void DetectProtectedLines(const uint8_t* plane, int width, int height, LineMask& mask,
                          std::optional<PageRect>& frame) {
  CLineSkewDetector detector(10, 0.02f);
  PageView page;
  page.gray = const_cast<uint8_t*>(plane);  // only read
  page.width = width;
  page.height = height;
  // Must run before Segments() is read below; the mask in turn must be complete before the frame
  // is searched.
  detector.DetectSkewByLineSegments(LineSkewRequestOver(page, 0.02f));
  BuildLineMask(detector.Segments(), width, height, mask);
  frame = FindLineFrame(mask);
}

// ---------------------------------------------------------------------------
// Shares

float FractionInRect(const PageRect& rect, const ComponentRecordB& component) {
  if (component.points.empty()) return 0.0f;
  // The box alone decides when it lies wholly inside or wholly outside.
  if (component.left >= rect.left && component.right < rect.right && component.top >= rect.top &&
      component.bottom < rect.bottom)
    return 1.0f;
  // The tests are asymmetric because the component's box is inclusive while the rectangle's right
  // and bottom are outside: for a rectangle from 10 to 20, a box starting at 20 is outside, but
  // one ending at 10 still needs its points counted.
  if (component.right < rect.left || component.left >= rect.right || component.bottom < rect.top ||
      component.top >= rect.bottom)
    return 0.0f;
  int64_t inside = 0;
  for (const ComponentPointB& p : component.points) inside += PtInRect(rect, p.x, p.y);
  return static_cast<float>(inside) / static_cast<float>(component.points.size());
}

// ---------------------------------------------------------------------------
// Inpainting

void InpaintParts(const PageView& page, std::span<const InpaintPart> parts) {
  if (!page.Usable() || !page.HasColour()) return;
  const int w = page.width, h = page.height;
  // The masked region's bounding box.
  int minX = std::numeric_limits<int>::max(), minY = minX, maxX = -1, maxY = -1;
  for (const InpaintPart& part : parts) {
    const int r = std::max(0, part.radius);
    for (const ComponentPointB& p : part.points) {
      minX = std::min(minX, p.x - r);
      // These bounds must match the extent CoverSquares paints, or the runs written below could
      // fall outside the cropped mask.
      maxX = std::max(maxX, r > 0 ? p.x + r - 1 : static_cast<int>(p.x));
      minY = std::min(minY, p.y - r);
      maxY = std::max(maxY, r > 0 ? p.y + r - 1 : static_cast<int>(p.y));
    }
  }
  if (maxX >= 0 && maxY >= 0) {
    // Telea's method reads the known pixels within its radius of the mask and
    // their neighbours; a wider margin leaves the result that of the page.
    const int x0 = std::max(0, minX - kInpaintMargin), x1 = std::min(w, maxX + 1 + kInpaintMargin);
    // Masked rows 50 to 60 give y0 = 40 and y1 = 71, ten spare rows on each side unless the page
    // edge cuts them.
    const int y0 = std::max(0, minY - kInpaintMargin), y1 = std::min(h, maxY + 1 + kInpaintMargin);
    try {
      cv::Mat colour(h, w, CV_8UC3, page.color, static_cast<size_t>(page.ColorStride()));
      // A view into the page's colour plane, not a copy, so the copyTo at the end changes the page
      // itself.
      cv::Mat region = colour(cv::Rect(x0, y0, x1 - x0, y1 - y0));
      cv::Mat mask = cv::Mat::zeros(region.rows, region.cols, CV_8UC1);
      for (const InpaintPart& part : parts) {
        CoverSquares(part.points, part.radius, w, h, [&](int y, int a, int b) {
          uint8_t* row = mask.ptr<uint8_t>(y - y0);
          std::fill(row + (a - x0), row + (b - x0), uint8_t{255});
        });
      }
      cv::Mat repainted;
      // The result goes to a separate matrix and is copied back only after success, so an
      // exception here leaves no half-painted region.
      cv::inpaint(region, mask, repainted, kInpaintRadius, cv::INPAINT_TELEA);
      repainted.copyTo(region);
    } catch (const cv::Exception&) {
      // The colour plane stays as it was.
    } catch (const std::bad_alloc&) {
    }
  }
  // Runs after a caught exception as well, so the grey plane is derived from whatever the colour
  // plane now holds.
  GreyPlaneFromBgr(page.color, page.gray, w, h);
}

}  // namespace velodoc
