#include "imaging/EdgeFill.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace velodoc {

namespace {

constexpr int kFillGreyThreshold = 160;
constexpr int kFillBordersRadius = 20;

bool Inside(int x, int y, int width, int height) {
  return static_cast<unsigned>(x) < static_cast<unsigned>(width) &&
         static_cast<unsigned>(y) < static_cast<unsigned>(height);
}

RgbColour MeanOf(int64_t sumB, int64_t sumG, int64_t sumR, double count) {
  RgbColour c;  // white when nothing counts
  if (count < 0.0001) return c;
  c.b = static_cast<uint8_t>(std::min(static_cast<double>(sumB) / count, 255.0));
  c.g = static_cast<uint8_t>(std::min(static_cast<double>(sumG) / count, 255.0));
  c.r = static_cast<uint8_t>(std::min(static_cast<double>(sumR) / count, 255.0));
  return c;
}

// --- the sliding disc ---------------------------------------------------------------
//
// Every pixel that counts for the mean (mask not 1, grey above the threshold)
// holds (B, G, R, 1) in four 16-bit lanes of one 64-bit word of the
// contribution plane; every other pixel, and the margin of radius - 1 around
// the area the fill visits, holds 0. The disc is the set of offsets with
// i^2 + j^2 < r^2: rows j = -(r-1)..r-1 of half-width m(j). Moving the centre
// by one pixel adds one arc of the disc and removes the opposite one; a filled
// pixel enters the plane, and the running sums when it lies in the window
// (it is the centre). The sums are integers, so they equal the sums gathered
// afresh.

constexpr uint64_t kLane = 0xFFFF;
constexpr int kLaneCapacity = 257;  // 257 x 255 still fits a 16-bit lane
// Above this radius the plane and its 32-bit arc offsets would outgrow any
// page (the callers use 20 and 25).
constexpr int kMaxSlidingRadius = 4096;

uint64_t Packed(uint8_t b, uint8_t g, uint8_t r) {
  return static_cast<uint64_t>(b) | (static_cast<uint64_t>(g) << 16) | (static_cast<uint64_t>(r) << 32) |
         (uint64_t{1} << 48);
}

struct DiscSums {
  int64_t b = 0, g = 0, r = 0, n = 0;

  void Add(uint64_t lanes) {
    b += static_cast<int64_t>(lanes & kLane);
    g += static_cast<int64_t>((lanes >> 16) & kLane);
    r += static_cast<int64_t>((lanes >> 32) & kLane);
    n += static_cast<int64_t>(lanes >> 48);
  }
  void Subtract(uint64_t lanes) {
    b -= static_cast<int64_t>(lanes & kLane);
    g -= static_cast<int64_t>((lanes >> 16) & kLane);
    r -= static_cast<int64_t>((lanes >> 32) & kLane);
    n -= static_cast<int64_t>(lanes >> 48);
  }
};

class SlidingDisc {
 public:
  SlidingDisc(int radius, int64_t planeStride) : m_radius(radius) {
    // m(j): the largest m with m^2 + j^2 < r^2.
    for (int j = -(radius - 1); j <= radius - 1; ++j) {
      int m = 0;
      while (static_cast<int64_t>(m + 1) * (m + 1) + static_cast<int64_t>(j) * j <
             static_cast<int64_t>(radius) * radius)
        ++m;
      m_half.push_back(m);
    }
    const int rows = static_cast<int>(m_half.size());
    for (int k = 0; k < rows; ++k) {
      const int64_t j = k - (radius - 1), m = m_half[k];
      // Moving right: the column m + 1 right of the old centre enters, the
      // column m left of it leaves; the other directions likewise (the disc is
      // symmetric, so m also bounds the columns).
      const int64_t arcs[4][2] = {{j * planeStride + m + 1, j * planeStride - m},
                                  {j * planeStride - m - 1, j * planeStride + m},
                                  {(m + 1) * planeStride + j, -m * planeStride + j},
                                  {-(m + 1) * planeStride + j, m * planeStride + j}};
      for (int d = 0; d < 4; ++d) {
        m_arc[d].push_back(static_cast<int32_t>(arcs[d][0]));
        m_arc[d].push_back(static_cast<int32_t>(arcs[d][1]));
      }
      m_area += 2 * m + 1;
    }
    m_stride = planeStride;
    const int64_t ahead = 4;
    m_ahead[0] = ahead;
    m_ahead[1] = -ahead;
    m_ahead[2] = ahead * planeStride;
    m_ahead[3] = -ahead * planeStride;
  }

  int64_t Area() const { return m_area; }
  int ArcLength() const { return static_cast<int>(m_half.size()); }

  // Whether the offset (i, j) from the centre lies in the disc.
  bool Contains(int i, int j) const {
    if (j <= -m_radius || j >= m_radius) return false;
    return std::abs(i) <= m_half[j + m_radius - 1];
  }

  // Sums of the disc around plane index c, gathered afresh.
  DiscSums Gather(const uint64_t* plane, int64_t c) const {
    DiscSums s;
    for (size_t k = 0; k < m_half.size(); ++k) {
      const int64_t j = static_cast<int64_t>(k) - (m_radius - 1);
      const uint64_t* row = plane + c + j * m_stride;
      const int m = m_half[k];
      for (int i = -m; i <= m;) {
        const int stop = std::min(m + 1, i + kLaneCapacity);
        uint64_t lanes = 0;
        for (; i < stop; ++i) lanes += row[i];
        s.Add(lanes);
      }
    }
    return s;
  }

  // Moves the window sums one pixel: direction 0 right, 1 left, 2 up, 3 down.
  void Step(const uint64_t* plane, int64_t c, int direction, DiscSums& sums) const {
    const int32_t* arc = m_arc[direction].data();
    const uint64_t* centre = plane + c;
    const uint64_t* ahead = centre + m_ahead[direction];
    const int n = static_cast<int>(m_half.size());
    for (int k = 0; k < n;) {
      const int stop = std::min(n, k + kLaneCapacity);
      uint64_t in0 = 0, out0 = 0, in1 = 0, out1 = 0;
      for (; k + 1 < stop; k += 2) {
        __builtin_prefetch(ahead + arc[2 * k]);
        __builtin_prefetch(ahead + arc[2 * k + 2]);
        in0 += centre[arc[2 * k]];
        out0 += centre[arc[2 * k + 1]];
        in1 += centre[arc[2 * k + 2]];
        out1 += centre[arc[2 * k + 3]];
      }
      for (; k < stop; ++k) {
        in0 += centre[arc[2 * k]];
        out0 += centre[arc[2 * k + 1]];
      }
      sums.Add(in0 + in1);
      sums.Subtract(out0 + out1);
    }
  }

 private:
  int m_radius;
  int64_t m_stride = 0;
  int64_t m_area = 0;
  std::vector<int> m_half;
  // Per direction, for each row (column) of the disc: the offset of the pixel
  // that enters and of the one that leaves when the centre moves one pixel.
  std::vector<int32_t> m_arc[4];
  int64_t m_ahead[4] = {};
};

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using PlaneBuffer = std::unique_ptr<uint64_t, FreeDeleter>;

// A window: the disc sums around its centre.
struct Window {
  int x, y;
  int cell;  // the grid cell it is filed in, -1 before filing
  DiscSums sums;
};

// Windows filed by the cell of their centre.
class WindowGrid {
 public:
  WindowGrid(int width, int height, int cell)
      : m_cell(cell),
        m_columns(width / cell + 1),
        m_rows(height / cell + 1),
        m_cells(static_cast<size_t>(m_columns) * m_rows) {}

  // The window nearest (Manhattan) to (x, y) within `limit`, or -1. Any
  // window gives the same sums; the nearest is the cheapest to move.
  int Nearest(const std::vector<Window>& windows, int x, int y, int limit) const {
    int best = -1, bestDistance = limit + 1;
    ForEachNear(x, y, [&](int k) {
      const int distance = std::abs(windows[k].x - x) + std::abs(windows[k].y - y);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = k;
      }
    });
    return best;
  }

  // Files window k under the cell of its centre (moving it when it changed).
  void Refile(std::vector<Window>& windows, int k) {
    Window& w = windows[k];
    const int c = CellOf(w.x, w.y);
    if (c == w.cell) return;
    if (w.cell >= 0) {
      std::vector<int>& old = m_cells[static_cast<size_t>(w.cell)];
      old.erase(std::find(old.begin(), old.end(), k));
    }
    m_cells[static_cast<size_t>(c)].push_back(k);
    w.cell = c;
  }

  // Every window filed in the 3 x 3 cells around (x, y).
  template <typename F>
  void ForEachNear(int x, int y, F f) const {
    const int cx = x / m_cell, cy = y / m_cell;
    for (int gy = std::max(0, cy - 1); gy <= std::min(m_rows - 1, cy + 1); ++gy)
      for (int gx = std::max(0, cx - 1); gx <= std::min(m_columns - 1, cx + 1); ++gx)
        for (int k : m_cells[static_cast<size_t>(gy) * m_columns + gx]) f(k);
  }

 private:
  int CellOf(int x, int y) const { return (y / m_cell) * m_columns + x / m_cell; }

  int m_cell;
  int m_columns;
  int m_rows;
  std::vector<std::vector<int>> m_cells;
};

void FillAllWhite(uint8_t* bgr, int width, uint8_t* mask, const std::vector<FillPoint>& order) {
  const int stride = RgbRowStride(width), maskStride = GrayRowStride(width);
  for (const FillPoint& p : order) {
    uint8_t* d = bgr + static_cast<size_t>(p.y) * stride + static_cast<size_t>(p.x) * 3;
    d[0] = d[1] = d[2] = 255;
    mask[static_cast<size_t>(p.y) * maskStride + p.x] = 0;
  }
}

}  // namespace

RgbColour MeanColourInDisc(const uint8_t* bgr, int width, int height, int greyThreshold, int radius, int x,
                           int y, uint8_t* mask) {
  if (!bgr || !mask || width <= 0 || height <= 0) return RgbColour{};
  const int stride = RgbRowStride(width), maskStride = GrayRowStride(width);
  int64_t sumB = 0, sumG = 0, sumR = 0;
  double count = 0.0;
  const int64_t r2 = static_cast<int64_t>(radius) * radius;
  for (int j = -radius; j < radius; ++j) {
    for (int i = -radius; i < radius; ++i) {
      const int px = x + i, py = y + j;
      if (!Inside(px, py, width, height) || (i == 0 && j == 0)) continue;
      if (mask[static_cast<size_t>(py) * maskStride + px] == 1) continue;
      if (static_cast<int64_t>(i) * i + static_cast<int64_t>(j) * j >= r2) continue;
      const uint8_t* p = bgr + static_cast<size_t>(py) * stride + static_cast<size_t>(px) * 3;
      if (GreyOf(p[0], p[1], p[2]) <= greyThreshold) continue;
      sumB += p[0];
      sumG += p[1];
      sumR += p[2];
      count += 1.0;
    }
  }
  const RgbColour c = MeanOf(sumB, sumG, sumR, count);
  if (Inside(x, y, width, height)) mask[static_cast<size_t>(y) * maskStride + x] = 0;
  return c;
}

std::vector<FillPoint> BorderFillOrder(uint8_t* mask, int width, int height) {
  std::vector<FillPoint> order;
  if (!mask || width <= 0 || height <= 0 || width > 65535 || height > 65535) return order;
  const int ms = GrayRowStride(width);
  auto at = [&](int x, int y) -> uint8_t& { return mask[static_cast<size_t>(y) * ms + x]; };

  // Seed layer: masked pixels with a valid neighbour, in scan order.
  for (int y = 0; y < height; ++y) {
    uint8_t* row = mask + static_cast<size_t>(y) * ms;
    for (int x = 0; x < width; ++x) {
      const void* hit = std::memchr(row + x, 1, static_cast<size_t>(width - x));
      if (!hit) break;
      x = static_cast<int>(static_cast<const uint8_t*>(hit) - row);
      bool seed = false;
      for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1) && !seed; ++ny)
        for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx)
          if ((nx != x || ny != y) && at(nx, ny) == 0) {
            seed = true;
            break;
          }
      if (seed) {
        order.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
        row[x] = 2;
      }
    }
  }

  // Growth, layer by layer.
  static constexpr int kNeighbours[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                            {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  size_t layerBegin = 0, layerEnd = order.size();
  while (layerBegin < layerEnd) {
    for (size_t k = layerBegin; k < layerEnd; ++k) {
      const int px = order[k].x, py = order[k].y;
      for (const auto& d : kNeighbours) {
        const int nx = px + d[0], ny = py + d[1];
        if (!Inside(nx, ny, width, height)) continue;
        uint8_t& m = at(nx, ny);
        if (m != 1) continue;
        m = 2;
        order.push_back({static_cast<uint16_t>(nx), static_cast<uint16_t>(ny)});
      }
    }
    layerBegin = layerEnd;
    layerEnd = order.size();
  }

  for (int y = 0; y < height; ++y) {
    uint8_t* row = mask + static_cast<size_t>(y) * ms;
    for (int x = 0; x < width; ++x)
      if (row[x] == 2) row[x] = 1;
  }
  return order;
}

void FillFromBorderColour(uint8_t* bgr, int width, int height, uint8_t* mask, int radius) {
  if (!bgr || !mask || width <= 0 || height <= 0) return;
  const std::vector<FillPoint> order = BorderFillOrder(mask, width, height);
  if (order.empty()) return;
  if (radius <= 0) {  // an empty disc: every mean is white
    FillAllWhite(bgr, width, mask, order);
    return;
  }
  const int stride = RgbRowStride(width), maskStride = GrayRowStride(width);

  // The plane spans the fill points' box widened by the disc's reach.
  int minX = width, maxX = -1, minY = height, maxY = -1;
  for (const FillPoint& p : order) {
    minX = std::min<int>(minX, p.x);
    maxX = std::max<int>(maxX, p.x);
    minY = std::min<int>(minY, p.y);
    maxY = std::max<int>(maxY, p.y);
  }
  const int reach = radius - 1;
  const int64_t x0 = static_cast<int64_t>(minX) - reach, y0 = static_cast<int64_t>(minY) - reach;
  const int64_t planeW = static_cast<int64_t>(maxX - minX + 1) + 2 * reach;
  const int64_t planeH = static_cast<int64_t>(maxY - minY + 1) + 2 * reach;
  if (radius > kMaxSlidingRadius) {  // a disc far beyond any page: gather every mean afresh
    for (const FillPoint& p : order) {
      const RgbColour c = MeanColourInDisc(bgr, width, height, kFillGreyThreshold, radius, p.x, p.y, mask);
      uint8_t* d = bgr + static_cast<size_t>(p.y) * stride + static_cast<size_t>(p.x) * 3;
      d[0] = c.b;
      d[1] = c.g;
      d[2] = c.r;
    }
    return;
  }
  // Only the pixels within reach of a fill point count: the plane is left
  // zero elsewhere (calloc's untouched pages cost nothing) and filled in
  // blocks of 16 x 16 around the fill points. A window passing between fill
  // points adds and removes the same zeros there, so its sums at a fill point
  // are exact.
  const PlaneBuffer planeOwner(static_cast<uint64_t*>(std::calloc(static_cast<size_t>(planeW * planeH), 8)));
  if (!planeOwner) throw std::bad_alloc();
  uint64_t* plane = planeOwner.get();
  constexpr int kBlock = 16;
  const int64_t blocksX = planeW / kBlock + 1, blocksY = planeH / kBlock + 1;
  std::vector<uint8_t> used(static_cast<size_t>(blocksX * blocksY), 0);
  const int64_t spread = (reach + kBlock - 1) / kBlock;
  for (const FillPoint& p : order) {
    const int64_t bx = (p.x - x0) / kBlock, by = (p.y - y0) / kBlock;
    used[static_cast<size_t>(by * blocksX + bx)] = 1;
  }
  std::vector<uint8_t> needed(used.size(), 0);
  for (int64_t by = 0; by < blocksY; ++by)
    for (int64_t bx = 0; bx < blocksX; ++bx) {
      if (!used[static_cast<size_t>(by * blocksX + bx)]) continue;
      for (int64_t ny = std::max<int64_t>(0, by - spread); ny <= std::min(blocksY - 1, by + spread); ++ny)
        for (int64_t nx = std::max<int64_t>(0, bx - spread); nx <= std::min(blocksX - 1, bx + spread); ++nx)
          needed[static_cast<size_t>(ny * blocksX + nx)] = 1;
    }
  for (int64_t by = 0; by < blocksY; ++by) {
    const int64_t ya = std::max<int64_t>(y0 + by * kBlock, 0);
    const int64_t yb = std::min<int64_t>({y0 + (by + 1) * kBlock, y0 + planeH, height});
    for (int64_t bx = 0; bx < blocksX; ++bx) {
      if (!needed[static_cast<size_t>(by * blocksX + bx)]) continue;
      const int64_t xa = std::max<int64_t>(x0 + bx * kBlock, 0);
      const int64_t xb = std::min<int64_t>({x0 + (bx + 1) * kBlock, x0 + planeW, width});
      for (int64_t y = ya; y < yb; ++y) {
        const uint8_t* src = bgr + static_cast<size_t>(y) * stride;
        const uint8_t* m = mask + static_cast<size_t>(y) * maskStride;
        uint64_t* d = plane + (y - y0) * planeW - x0;
        for (int64_t x = xa; x < xb; ++x) {
          const uint8_t* px = src + x * 3;
          if (m[x] != 1 && GreyOf(px[0], px[1], px[2]) > kFillGreyThreshold)
            d[x] = Packed(px[0], px[1], px[2]);
        }
      }
    }
  }

  const SlidingDisc disc(radius, planeW);
  const uint64_t* planeData = plane;
  auto at = [&](int x, int y) { return (static_cast<int64_t>(y) - y0) * planeW + (x - x0); };
  // Stepping costs two arcs per pixel of distance; gathering afresh costs the
  // disc's area.
  const int stepLimit = static_cast<int>(std::max<int64_t>(1, disc.Area() / (2 * disc.ArcLength())));

  // The fill order runs along every masked area at once, layer by layer, in
  // the order of the layer before: it keeps coming back to the same few
  // hundred places, one pixel further each layer. So windows stay where they
  // were used, filed in a grid of cells at least as wide as the step limit
  // and the disc's reach; each point takes the nearest window within the
  // step limit, else a new window is gathered for it.
  const int cell = std::max({stepLimit, radius, 16});
  WindowGrid grid(width, height, cell);
  std::vector<Window> windows;
  for (const FillPoint& p : order) {
    const int tx = p.x, ty = p.y;
    int best = grid.Nearest(windows, tx, ty, stepLimit);
    if (best >= 0) {
      Window& w = windows[best];
      while (w.x != tx) {
        const int dir = tx > w.x ? 0 : 1;
        disc.Step(planeData, at(w.x, w.y), dir, w.sums);
        w.x += dir == 0 ? 1 : -1;
      }
      while (w.y != ty) {
        const int dir = ty > w.y ? 2 : 3;
        disc.Step(planeData, at(w.x, w.y), dir, w.sums);
        w.y += dir == 2 ? 1 : -1;
      }
      grid.Refile(windows, best);
    } else {
      best = static_cast<int>(windows.size());
      windows.push_back({tx, ty, -1, disc.Gather(planeData, at(tx, ty))});
      grid.Refile(windows, best);
    }
    const DiscSums& sums = windows[best].sums;
    const RgbColour c = MeanOf(sums.b, sums.g, sums.r, static_cast<double>(sums.n));
    uint8_t* d = bgr + static_cast<size_t>(ty) * stride + static_cast<size_t>(tx) * 3;
    d[0] = c.b;
    d[1] = c.g;
    d[2] = c.r;
    mask[static_cast<size_t>(ty) * maskStride + tx] = 0;
    if (GreyOf(c.b, c.g, c.r) > kFillGreyThreshold) {
      // The new pixel counts from now on: in the plane, and in every window
      // whose disc holds it.
      const uint64_t v = Packed(c.b, c.g, c.r);
      plane[at(tx, ty)] = v;
      grid.ForEachNear(tx, ty, [&](int k) {
        Window& w = windows[k];
        if (disc.Contains(tx - w.x, ty - w.y)) w.sums.Add(v);
      });
    }
  }
}

// --- fill edges ---------------------------------------------------------------------

BorderMargins FillBorderMargins(const FillBordersRequest& q, int width, int height, int xDpi, int yDpi) {
  BorderMargins m;
  if (q.unit == 0) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    m.left = q.left * 0.01f * w;
    m.right = q.right * 0.01f * w;
    m.top = q.top * 0.01f * h;
    m.bottom = q.bottom * 0.01f * h;
  } else {
    const float px = static_cast<float>(xDpi) * 0.03937008f;
    const float py = static_cast<float>(yDpi) * 0.03937008f;
    m.left = px * q.leftMm;
    m.right = px * q.rightMm;
    m.top = py * q.topMm;
    m.bottom = py * q.bottomMm;
  }
  return m;
}

namespace {

// The first integer in [0, limit] at or above v (limit when none).
int FirstAtOrAbove(double v, int limit) {
  if (std::isnan(v) || v > limit) return limit;
  if (v <= 0.0) return 0;
  return static_cast<int>(std::ceil(v));
}

// x inside when low <= x and x + high < limit: the sum is formed exactly.
InsideSpan Span(float low, float high, int limit) {
  InsideSpan s;
  s.begin = FirstAtOrAbove(low, limit);
  const double bound = static_cast<double>(limit) - static_cast<double>(high);  // x < bound
  s.end = std::isnan(bound) ? 0 : FirstAtOrAbove(bound, limit);
  if (s.end < s.begin) s.end = s.begin;
  return s;
}

// Calls paint(x, y) for every pixel outside the margins, row by row.
template <typename Paint>
void ForEachOutside(int width, int height, const BorderMargins& margins, Paint paint) {
  const InsideSpan cols = InsideColumns(margins, width), rows = InsideRows(margins, height);
  for (int y = 0; y < height; ++y) {
    if (y < rows.begin || y >= rows.end || cols.begin >= cols.end) {
      for (int x = 0; x < width; ++x) paint(x, y);
      continue;
    }
    for (int x = 0; x < cols.begin; ++x) paint(x, y);
    for (int x = cols.end; x < width; ++x) paint(x, y);
  }
}

}  // namespace

InsideSpan InsideColumns(const BorderMargins& margins, int width) {
  return Span(margins.left, margins.right, width);
}

InsideSpan InsideRows(const BorderMargins& margins, int height) {
  return Span(margins.bottom, margins.top, height);
}

void FillBordersWithColour(const FillBordersRequest& request) {
  uint8_t* bgr = request.page.color;
  const int width = request.page.width, height = request.page.height;
  if (!bgr || width <= 0 || height <= 0) return;
  const BorderMargins margins = FillBorderMargins(request, width, height, request.page.dpi, request.yDpi);
  const int stride = RgbRowStride(width);
  if (request.fillMode == 1) {
    ImageBuffer mask(width, height, 8, 0);
    ForEachOutside(width, height, margins, [&](int x, int y) { mask.Row(y)[x] = 1; });
    FillFromBorderColour(bgr, width, height, mask.Data(), kFillBordersRadius);
    return;
  }
  ForEachOutside(width, height, margins, [&](int x, int y) {
    uint8_t* d = bgr + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
    d[0] = d[1] = d[2] = 255;
  });
}

void FillBordersGray(const FillBordersRequest& request) {
  uint8_t* gray = request.page.gray;
  const int width = request.page.width, height = request.page.height;
  if (!gray || width <= 0 || height <= 0) return;
  const BorderMargins margins = FillBorderMargins(request, width, height, request.page.dpi, request.yDpi);
  const int stride = GrayRowStride(width);
  ForEachOutside(width, height, margins,
                 [&](int x, int y) { gray[static_cast<size_t>(y) * stride + x] = 255; });
}

}  // namespace velodoc
