// Template definitions of Components.h; included from there only.
#pragma once

#include <cmath>
#include <limits>

namespace velodoc {

namespace component_detail {

// Extra point slots after the last one.
inline constexpr size_t kPointSlack = 16;

// Scratch grid of the peeling count: (w + 2) x (h + 2) cells with a frame of
// background; cells of the component are set to kPeelForeground by the
// caller. Kept per thread.
inline constexpr uint16_t kPeelForeground = 0xFFFF;
uint16_t* PeelingGrid(int width, int height);

// The number of codes other than kPixelOutside in a row.
size_t CountJoiningCodes(const uint8_t* codes, int width);
int FinishPeelingCount(uint16_t* grid, int width, int height, int cap);

}  // namespace component_detail

// ---------------------------------------------------------------------------
// ComponentList

template <class Record>
template <class Rule>
void ComponentList<Record>::BeginLabelling(int width, int height, const Rule& rule) {
  Clear();
  m_width = std::max(0, width);
  m_height = std::max(0, height);
  // Records with 16-bit points cannot hold a page side of more than 32768.
  constexpr long long kLargestSide = static_cast<long long>(std::numeric_limits<Coord>::max()) + 1;
  if (m_width > kLargestSide || m_height > kLargestSide) m_width = m_height = 0;
  if (m_width == 0 || m_height == 0) return;

  m_maskStride = static_cast<ptrdiff_t>(m_width) + 2;
  const size_t maskSize = static_cast<size_t>(m_maskStride) * (static_cast<size_t>(m_height) + 2);
  if (maskSize != m_maskSize || !m_mask) {
    m_mask.reset();
    m_mask = std::make_unique_for_overwrite<uint8_t[]>(maskSize);
    m_maskSize = maskSize;
  }
  uint8_t* mask = m_mask.get();
  std::memset(mask, kPixelOutside, static_cast<size_t>(m_maskStride));
  std::memset(mask + (static_cast<size_t>(m_height) + 1) * m_maskStride, kPixelOutside,
              static_cast<size_t>(m_maskStride));
  size_t members = 0;
  for (int y = 0; y < m_height; ++y) {
    uint8_t* row = mask + (static_cast<ptrdiff_t>(y) + 1) * m_maskStride;
    row[0] = kPixelOutside;
    row[m_width + 1] = kPixelOutside;
    component_detail::CodeRow(rule, y, row + 1, m_width);
    members += component_detail::CountJoiningCodes(row + 1, m_width);
  }
  m_membersLeft = members;
  // Spares that this page could never use go.
  const size_t largestUseful = 4 * (members + component_detail::kPointSlack) + (size_t{1} << 16);
  std::erase_if(m_spares, [largestUseful](const Block& b) { return b.capacity > largestUseful; });
}

template <class Record>
typename ComponentList<Record>::Point* ComponentList<Record>::ReservePoints() {
  // A component that keeps its points lies in a box of at most keep x keep
  // pixels, and it cannot take more than the joining pixels left; growing
  // notices a larger box within 8 points.
  const size_t side = static_cast<size_t>(m_keepSide);
  const size_t most = side == 0                          ? 0
                      : side >= (size_t{1} << 31) / side ? m_membersLeft
                                                         : std::min(side * side, m_membersLeft);
  const size_t need = most + component_detail::kPointSlack;
  if (m_blocks.empty() || m_blocks.back().capacity - m_blockUsed < need) {
    // Each new block is twice the last (at least 2^16 points), never more
    // than the page can still fill; a spare of an earlier labelling serves
    // when it is large enough and not far too large.
    const size_t grown = m_blocks.empty() ? (size_t{1} << 16) : 2 * m_blocks.back().capacity;
    const size_t capacity = std::max(need, std::min(grown, m_membersLeft + component_detail::kPointSlack));
    auto spare = std::find_if(m_spares.begin(), m_spares.end(), [capacity](const Block& b) {
      return b.capacity >= capacity && b.capacity <= 4 * capacity + (size_t{1} << 16);
    });
    if (spare != m_spares.end()) {
      m_blocks.push_back(std::move(*spare));
      m_spares.erase(spare);
    } else {
      m_blocks.push_back(Block{std::make_unique_for_overwrite<Point[]>(capacity), capacity});
    }
    m_blockUsed = 0;
  }
  return m_blocks.back().points.get() + m_blockUsed;
}

// One probe of growing: the neighbour at mask offset off, (dx, dy) from the
// point (px, py); free bytes have even codes. Appends to out[n].
#define VELODOC_PROBE(off, dx, dy)                                      \
  {                                                                     \
    uint8_t* q = m + (off);                                             \
    if (!(*q & 1u)) {                                                   \
      *q = kPixelOutside;                                               \
      const int nx = px + (dx), ny = py + (dy);                         \
      out[n++] = Point{static_cast<Coord>(nx), static_cast<Coord>(ny)}; \
      minX = std::min(minX, nx);                                        \
      maxX = std::max(maxX, nx);                                        \
      minY = std::min(minY, ny);                                        \
      maxY = std::max(maxY, ny);                                        \
    }                                                                   \
  }
#define VELODOC_PROBE_ALL        \
  VELODOC_PROBE(-ms - 1, -1, -1) \
  VELODOC_PROBE(-ms, 0, -1)      \
  VELODOC_PROBE(-ms + 1, 1, -1)  \
  VELODOC_PROBE(-1, -1, 0)       \
  VELODOC_PROBE(1, 1, 0)         \
  VELODOC_PROBE(ms - 1, -1, 1)   \
  VELODOC_PROBE(ms, 0, 1)        \
  VELODOC_PROBE(ms + 1, 1, 1)

template <class Record>
bool ComponentList<Record>::GrowComponent(int x, int y, int32_t kind) {
  if (!m_mask || x < 0 || y < 0 || x >= m_width || y >= m_height) return false;
  const ptrdiff_t ms = m_maskStride;
  uint8_t* const mask = m_mask.get();
  uint8_t* seed = mask + (static_cast<ptrdiff_t>(y) + 1) * ms + (x + 1);
  if (*seed != kPixelSeed) return false;
  *seed = kPixelOutside;

  // Breadth first: the point list is the queue. The mask's frame stops
  // growing at the page edge.
  Point* const out = ReservePoints();
  out[0] = Point{static_cast<Coord>(x), static_cast<Coord>(y)};
  size_t n = 1;
  int minX = x, maxX = x, minY = y, maxY = y;
  const int keep = m_keepSide;
  bool kept = true;
  size_t i = 0;
  while (i < n) {
    const int px = out[i].x;
    const int py = out[i].y;
    ++i;
    uint8_t* m = mask + (static_cast<ptrdiff_t>(py) + 1) * ms + (px + 1);
    VELODOC_PROBE_ALL
    if (maxX - minX >= keep || maxY - minY >= keep) {
      kept = false;
      break;
    }
  }
  int64_t total = static_cast<int64_t>(n);
  if (!kept) GrowFrontier(i, n, total, minX, minY, maxX, maxY);

  Record record{};
  record.kind = kind;
  record.pointCount = total;
  if (kept) {
    record.points = std::span<const Point>(out, n);
    m_blockUsed += n;
  }
  if (m_grown.size() != m_records.size())
    m_grown.resize(m_records.size(), Grown{false, nullptr, 0, 0, 0, 0, 0});
  m_records.push_back(record);
  m_grown.push_back(Grown{true, record.points.data(), record.points.size(), minX, minY, maxX, maxY});
  m_membersLeft -= std::min(m_membersLeft, static_cast<size_t>(total));
  return true;
}

// Continues growing a component whose points are not kept: the points from
// `from` to `to` of the reserved block are still to be processed; they move
// to the frontier queue, whose processed front is dropped as it grows.
template <class Record>
void ComponentList<Record>::GrowFrontier(size_t from, size_t to, int64_t& total, int& minX, int& minY,
                                         int& maxX, int& maxY) {
  const Point* pending = m_blocks.back().points.get() + m_blockUsed;
  if (m_frontier.size() < (to - from) + 4096) m_frontier.resize((to - from) + 4096);
  std::copy(pending + from, pending + to, m_frontier.begin());
  const ptrdiff_t ms = m_maskStride;
  uint8_t* const mask = m_mask.get();
  size_t head = 0, n = to - from;  // the queue is m_frontier[head, n)
  while (head < n) {
    if (n + 8 > m_frontier.size()) {
      if (head * 2 >= n) {  // drop the processed front
        std::copy(m_frontier.begin() + static_cast<ptrdiff_t>(head),
                  m_frontier.begin() + static_cast<ptrdiff_t>(n), m_frontier.begin());
        n -= head;
        head = 0;
      } else {
        m_frontier.resize(2 * m_frontier.size());
      }
    }
    Point* const out = m_frontier.data();
    const int px = out[head].x;
    const int py = out[head].y;
    ++head;
    uint8_t* m = mask + (static_cast<ptrdiff_t>(py) + 1) * ms + (px + 1);
    const size_t before = n;
    VELODOC_PROBE_ALL
    total += static_cast<int64_t>(n - before);
  }
  if (m_frontier.size() > (size_t{1} << 20)) m_frontier = std::vector<Point>();
}

#undef VELODOC_PROBE_ALL
#undef VELODOC_PROBE

template <class Record>
void ComponentList<Record>::ReleaseLabellingBuffers() {
  m_mask.reset();
  m_maskSize = 0;
  if (m_records.empty()) m_blocks.clear();
  m_spares.clear();
  m_frontier = std::vector<Point>();
}

template <class Record>
void GrowComponentsInRegion(ComponentList<Record>& list, LabelRegion region, int32_t kind) {
  const int width = list.Width(), height = list.Height();
  if (width <= 0 || height <= 0) return;
  const int x0 = std::max(0, region.firstColumn);
  const int y0 = std::max(0, region.firstRow);
  const int x1 = region.lastColumn < 0 ? width - 1 : std::min(width - 1, region.lastColumn);
  const int y1 = region.lastRow < 0 ? height - 1 : std::min(height - 1, region.lastRow);
  for (int y = y0; y <= y1; ++y) {
    int x = x0;
    while ((x = list.NextSeedInRow(y, x, x1)) >= 0) {
      list.GrowComponent(x, y, kind);
      ++x;
    }
  }
}

template <class Record, class Rule>
void LabelComponents(ComponentList<Record>& list, int width, int height, const Rule& rule,
                     LabelRegion region) {
  list.BeginLabelling(width, height, rule);
  GrowComponentsInRegion(list, region);
}

// ---------------------------------------------------------------------------
// Measurements

template <class Record>
void MeasureComponentBoxes(ComponentList<Record>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    Record& r = list[i];
    if (list.GrownBox(i, r.left, r.top, r.right, r.bottom)) continue;
    if (r.points.empty()) continue;
    int minX = r.points[0].x, maxX = minX, minY = r.points[0].y, maxY = minY;
    for (const auto& p : r.points) {
      minX = std::min<int>(minX, p.x);
      maxX = std::max<int>(maxX, p.x);
      minY = std::min<int>(minY, p.y);
      maxY = std::max<int>(maxY, p.y);
    }
    r.left = minX;
    r.right = maxX;
    r.top = minY;
    r.bottom = maxY;
  }
}

template <class DarkTest>
StrokeGapSums MeasureStrokeGapSumsWith(const DarkTest& dark, int left, int top, int right, int bottom) {
  // Per row and per column, the light pixels between the first and the last
  // dark pixel are exactly the light runs that lie between two dark runs.
  StrokeGapSums sums;
  if (right < left || bottom < top) return sums;
  const int w = right - left + 1;
  std::vector<int32_t> first(static_cast<size_t>(w), std::numeric_limits<int32_t>::max());
  std::vector<int32_t> last(static_cast<size_t>(w), -1);
  int64_t dark_total = 0, rowSpans = 0;
  for (int y = top; y <= bottom; ++y) {
    int rowFirst = -1, rowLast = -1;
    for (int i = 0; i < w; ++i) {
      if (!dark(left + i, y)) continue;
      ++dark_total;
      if (rowFirst < 0) rowFirst = i;
      rowLast = i;
      if (first[i] > y) first[i] = y;
      last[i] = y;
    }
    if (rowFirst >= 0) rowSpans += rowLast - rowFirst + 1;
  }
  int64_t columnSpans = 0;
  for (int i = 0; i < w; ++i) {
    if (last[i] >= 0) columnSpans += last[i] - first[i] + 1;
  }
  sums.rowSum = rowSpans - dark_total;
  sums.columnSum = columnSpans - dark_total;
  return sums;
}

template <class Record>
void MeasureStrokeGaps(ComponentList<Record>& list, const uint8_t* plane, ptrdiff_t stride, int threshold) {
  for (Record& r : list) {
    const StrokeGapSums sums =
        MeasureStrokeGapSums(plane, stride, threshold, r.left, r.top, r.right, r.bottom);
    SetStrokeGapRatios(sums, r.Width(), r.Height(), r.gapRatioMax, r.gapRatioMin);
  }
}

template <class Record, class DarkTest>
void MeasureStrokeGapsWith(ComponentList<Record>& list, const DarkTest& dark) {
  for (Record& r : list) {
    const StrokeGapSums sums = MeasureStrokeGapSumsWith(dark, r.left, r.top, r.right, r.bottom);
    SetStrokeGapRatios(sums, r.Width(), r.Height(), r.gapRatioMax, r.gapRatioMin);
  }
}

// ---------------------------------------------------------------------------
// Classification

namespace component_detail {
inline constexpr double kGapLimit = kCharacterGapLimit;
inline constexpr double kStrictGapLimit = kStrictCharacterGapLimit;
}  // namespace component_detail

template <class Record>
bool PassesCharacterShapeTests(const Record& r, float thinFactor) {
  const int w = r.Width(), h = r.Height();
  const float aspect = static_cast<float>(w) / static_cast<float>(h);
  return aspect >= 0.1f && aspect <= 10.0f && r.PointCount() * 10 >= static_cast<int64_t>(w) * h &&
         IsThinComponent(r, thinFactor);
}

template <class Record>
void ClassifyTextComponents(ComponentList<Record>& list, CharacterSizeWindow window,
                            const TextKindCodes& kinds) {
  for (Record& r : list) {
    if (r.kind != 0) continue;
    const int s = std::max(r.Width(), r.Height());
    if (s > window.max) {
      r.kind = kinds.large;
    } else if (r.gapRatioMax > component_detail::kGapLimit) {
      r.kind = kinds.character;
    } else if (s < window.min) {
      r.kind = kinds.small;
    } else {
      r.kind = kinds.gapless;
    }
  }
}

template <class Record>
void ClassifyComponentsStrict(ComponentList<Record>& list, CharacterSizeWindow window,
                              const StrictKindCodes& kinds, float thinFactor) {
  for (Record& r : list) {
    if (r.kind != 0) continue;
    const int w = r.Width(), h = r.Height();
    const int s = std::max(w, h);
    if (s > window.max) {
      r.kind = kinds.large;
      continue;
    }
    if (s < window.min) {
      if (r.gapRatioMax <= component_detail::kGapLimit) {
        r.kind = kinds.rejected;
        continue;
      }
    } else if (r.gapRatioMax <= component_detail::kStrictGapLimit) {
      r.kind = kinds.gapless;
      continue;
    }
    r.kind = PassesCharacterShapeTests(r, thinFactor) ? kinds.character : kinds.rejected;
  }
}

template <class Point>
int CountPeelingPasses(std::span<const Point> points, int left, int top, int right, int bottom, int cap) {
  const int w = right - left + 1, h = bottom - top + 1;
  if (w <= 0 || h <= 0) return 0;
  uint16_t* grid = component_detail::PeelingGrid(w, h);
  const ptrdiff_t gs = static_cast<ptrdiff_t>(w) + 2;
  for (const auto& p : points) {
    const int gx = p.x - left + 1, gy = p.y - top + 1;
    if (gx < 1 || gy < 1 || gx > w || gy > h) continue;
    grid[gy * gs + gx] = component_detail::kPeelForeground;
  }
  return component_detail::FinishPeelingCount(grid, w, h, cap);
}

template <class Record>
bool IsThinComponent(const Record& record, float factor) {
  const int w = record.Width(), h = record.Height();
  const int limit = static_cast<int>(static_cast<float>(std::max(w, h)) * factor + 1.0f);
  return CountPeelingPasses(record.points, record.left, record.top, record.right, record.bottom, limit) <=
         limit;
}

// ---------------------------------------------------------------------------
// Type size and line direction

template <class Record>
void EstimateTypeSize(const ComponentList<Record>& list, CharacterSizeWindow window, int dpi,
                      TypeSizeHistogram& histogram, float& dominantSizeMm, int firstSize,
                      int32_t characterKind) {
  histogram.fill(0);
  firstSize = std::clamp(firstSize, 0, kTypeSizeCount);
  const int bins = kTypeSizeCount - firstSize;
  std::array<int, kTypeSizeCount> limits{};
  for (int j = 0; j < bins; ++j) limits[j] = TypeSizePixels(TypeSizeTable[firstSize + j], dpi);
  for (const Record& r : list) {
    if (r.kind != characterKind) continue;
    const int h = r.Height();
    if (h < window.min || h > window.max) continue;
    for (int j = 0; j < bins; ++j) {
      if (h < limits[j]) {
        ++histogram[j];
        break;
      }
    }
  }
  PickDominantTypeSize(histogram, firstSize, dominantSizeMm);
}

template <class Record>
bool DetectTextLineDirection(const ComponentList<Record>& list, int width, int height, float dominantSizeMm,
                             int dpi, int32_t characterKind) {
  if (TypeSizePixels(dominantSizeMm, dpi) <= 0 || width <= 0 || height <= 0) return true;
  // Each character adds its width to every row it covers and its height to
  // every column it covers; difference arrays keep this linear.
  std::vector<int64_t> rows(static_cast<size_t>(height) + 1, 0), cols(static_cast<size_t>(width) + 1, 0);
  for (const Record& r : list) {
    if (r.kind != characterKind) continue;
    const int y0 = std::max(0, r.top), y1 = std::min(height - 1, r.bottom);
    if (y0 <= y1) {
      rows[y0] += r.Width();
      rows[y1 + 1] -= r.Width();
    }
    const int x0 = std::max(0, r.left), x1 = std::min(width - 1, r.right);
    if (x0 <= x1) {
      cols[x0] += r.Height();
      cols[x1 + 1] -= r.Height();
    }
  }
  for (int y = 1; y < height; ++y) rows[y] += rows[y - 1];
  for (int x = 1; x < width; ++x) cols[x] += cols[x - 1];
  return LinesRunHorizontally(std::span<const int64_t>(rows.data(), static_cast<size_t>(height)),
                              std::span<const int64_t>(cols.data(), static_cast<size_t>(width)),
                              dominantSizeMm, dpi);
}

// ---------------------------------------------------------------------------
// Joining

template <class Record>
void JoinCharacterParts(ComponentList<Record>& list, float dominantSizeMm, int dpi, bool linesHorizontal,
                        const JoinRule& rule) {
  JoinCharacterParts(list, dominantSizeMm, dpi, linesHorizontal, rule, [](Record&) {});
}

template <class Record, class OnJoined>
void JoinCharacterParts(ComponentList<Record>& list, float dominantSizeMm, int dpi, bool linesHorizontal,
                        const JoinRule& rule, OnJoined onJoined) {
  if (list.empty()) return;
  const float a = static_cast<float>(TypeSizePixels(dominantSizeMm, dpi));
  const int reachA = static_cast<int>(a) + 1;
  const auto isPartner = [&rule](int32_t kind) {
    return kind >= 0 && kind < 64 && ((rule.partnerKinds >> kind) & 1u) != 0;
  };

  int minX = std::numeric_limits<int>::max(), minY = minX;
  int maxX = std::numeric_limits<int>::min(), maxY = maxX;
  for (const Record& r : list) {
    minX = std::min(minX, r.CentreX());
    maxX = std::max(maxX, r.CentreX());
    minY = std::min(minY, r.CentreY());
    maxY = std::max(maxY, r.CentreY());
  }
  CentreGrid partners(minX, minY, maxX, maxY, 64);
  const auto insert = [&](size_t i) {
    const Record& r = list[i];
    partners.Insert(static_cast<int32_t>(i), r.CentreX(), r.CentreY(), r.ExtentX(), r.ExtentY());
  };
  for (size_t i = 0; i < list.size(); ++i) {
    if (isPartner(list[i].kind)) insert(i);
  }

  // First pass: parts without inner gaps join a partner whose centre lies
  // within the half (or full) sum of the widths plus one type size.
  for (size_t i = 0; i < list.size(); ++i) {
    Record& x = list[i];
    if (x.kind != rule.gapless) continue;
    const int ex = x.ExtentX(), cx = x.CentreX(), cy = x.CentreY();
    const int reach =
        (rule.fullExtents ? ex + partners.MaxExtentX() : (ex + partners.MaxExtentX()) / 2) + reachA;
    const bool found = partners.Any(cx - reach, cy - reach, cx + reach, cy + reach, [&](int32_t j) {
      if (static_cast<size_t>(j) == i) return false;
      const Record& y = list[static_cast<size_t>(j)];
      if (!isPartner(y.kind)) return false;
      const int sum = ex + y.ExtentX();
      const float limit = static_cast<float>(rule.fullExtents ? sum : sum / 2) + a;
      const double dx = y.CentreX() - cx, dy = y.CentreY() - cy;
      return std::sqrt(dx * dx + dy * dy) < static_cast<double>(limit);
    });
    if (found) {
      x.kind = rule.character;
      onJoined(x);
      if (isPartner(x.kind)) insert(i);
    } else {
      x.kind = rule.gaplessLeftover;
    }
  }

  // Second pass only when the small parts are not too many.
  size_t smallCount = 0;
  for (const Record& r : list) smallCount += r.kind == rule.small;
  if (smallCount > static_cast<size_t>(std::max(0, rule.smallLimit))) return;

  for (size_t i = 0; i < list.size(); ++i) {
    Record& x = list[i];
    if (x.kind != rule.small) continue;
    const int ex = x.ExtentX(), ey = x.ExtentY(), cx = x.CentreX(), cy = x.CentreY();
    // The search box covers both line directions and the overlap test.
    const int rx =
        (rule.fullExtents ? 3 * (ex + partners.MaxExtentX()) : 3 * (ex + partners.MaxExtentX()) / 2) + 1;
    const int ry =
        (rule.fullExtents ? 3 * (ey + partners.MaxExtentY()) : 3 * (ey + partners.MaxExtentY()) / 2) + 1;
    const bool found = partners.Any(cx - rx, cy - ry, cx + rx, cy + ry, [&](int32_t j) {
      if (static_cast<size_t>(j) == i) return false;
      const Record& y = list[static_cast<size_t>(j)];
      if (!isPartner(y.kind)) return false;
      if (RectsOverlap(x, y)) return true;
      const int sx = ex + y.ExtentX(), sy = ey + y.ExtentY();
      const int dx = std::abs(cx - y.CentreX()), dy = std::abs(cy - y.CentreY());
      if (linesHorizontal) {
        return rule.fullExtents ? (dx <= 3 * sx && dy <= sy) : (dx <= 3 * sx / 2 && dy <= sy / 2);
      }
      return rule.fullExtents ? (dy <= 3 * sy && dx <= sx) : (dy <= 3 * sy / 2 && dx <= sx / 2);
    });
    if (found) {
      x.kind = rule.character;
      if (isPartner(x.kind)) insert(i);
    } else {
      x.kind = rule.smallLeftover;
    }
  }
}

// ---------------------------------------------------------------------------
// Keeping the characters

namespace component_detail {

// One bit per pixel marking the points of the records of one kind; each row
// holds wordsPerRow words.
template <class Record>
std::vector<uint64_t> KindPointBits(const ComponentList<Record>& list, int width, int height, int32_t kind,
                                    size_t wordsPerRow) {
  std::vector<uint64_t> bits(wordsPerRow * static_cast<size_t>(height), 0);
  for (const Record& r : list) {
    if (r.kind != kind) continue;
    for (const auto& p : r.points) {
      if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) continue;
      bits[static_cast<size_t>(p.y) * wordsPerRow + static_cast<size_t>(p.x) / 64] |= uint64_t{1}
                                                                                      << (p.x % 64);
    }
  }
  return bits;
}

inline void WhitenPixel(uint8_t* p, size_t bytesPerPixel) {
  p[0] = 255;
  if (bytesPerPixel == 3) p[1] = p[2] = 255;
}

}  // namespace component_detail

template <class Record>
void KeepCharacterPixels(const ComponentList<Record>& list, uint8_t* plane, int width, int height,
                         int bitsPerPixel, int32_t characterKind) {
  if (!plane || width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 8)) return;
  const size_t bytesPerPixel = bitsPerPixel == 24 ? 3 : 1;
  const size_t stride = static_cast<size_t>(RowStride(width, bitsPerPixel));
  const size_t wordsPerRow = (static_cast<size_t>(width) + 63) / 64;
  const std::vector<uint64_t> keep =
      component_detail::KindPointBits(list, width, height, characterKind, wordsPerRow);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = plane + static_cast<size_t>(y) * stride;
    const uint64_t* bits = keep.data() + static_cast<size_t>(y) * wordsPerRow;
    for (size_t w = 0; w < wordsPerRow; ++w) {
      const int x0 = static_cast<int>(w * 64), x1 = std::min(width, x0 + 64);
      const uint64_t word = bits[w];
      if (word == 0) {  // no character pixel in these 64
        std::memset(row + static_cast<size_t>(x0) * bytesPerPixel, 255,
                    static_cast<size_t>(x1 - x0) * bytesPerPixel);
        continue;
      }
      for (int x = x0; x < x1; ++x) {
        if ((word >> (x - x0)) & 1u) continue;
        component_detail::WhitenPixel(row + static_cast<size_t>(x) * bytesPerPixel, bytesPerPixel);
      }
    }
    std::memset(row + static_cast<size_t>(width) * bytesPerPixel, 255,
                stride - static_cast<size_t>(width) * bytesPerPixel);
  }
}

template <class Record>
void EraseNonCharacterPixels(const ComponentList<Record>& list, const uint8_t* labelled, int threshold,
                             uint8_t* plane, int width, int height, int bitsPerPixel, int32_t characterKind) {
  if (!plane || !labelled || width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 8)) return;
  const size_t bytesPerPixel = bitsPerPixel == 24 ? 3 : 1;
  const size_t stride = static_cast<size_t>(RowStride(width, bitsPerPixel));
  const size_t labelStride = static_cast<size_t>(GrayRowStride(width));
  const size_t wordsPerRow = (static_cast<size_t>(width) + 63) / 64;
  const std::vector<uint64_t> keep =
      component_detail::KindPointBits(list, width, height, characterKind, wordsPerRow);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = plane + static_cast<size_t>(y) * stride;
    const uint8_t* dark = labelled + static_cast<size_t>(y) * labelStride;
    const uint64_t* bits = keep.data() + static_cast<size_t>(y) * wordsPerRow;
    for (int x = 0; x < width; ++x) {
      if (dark[x] > threshold || ((bits[x / 64] >> (x % 64)) & 1u)) continue;
      component_detail::WhitenPixel(row + static_cast<size_t>(x) * bytesPerPixel, bytesPerPixel);
    }
  }
}

// ---------------------------------------------------------------------------
// The text chain

template <class Record>
void RunTextComponentChain(ComponentAnalysis<Record>& analysis, const uint8_t* grey, ptrdiff_t stride,
                           int width, int height, const ComponentParams& params, bool classifyOnly) {
  auto& list = analysis.components;
  LabelComponents(list, width, height, DarkAtMost{grey, stride, params.threshold});
  analysis.window = params.window;
  MeasureComponentBoxes(list);
  MeasureStrokeGaps(list, grey, stride, params.threshold);
  ClassifyTextComponents(list, analysis.window, params.textKinds);
  if (classifyOnly) return;
  EstimateTypeSize(list, analysis.window, params.dpi, analysis.histogram, analysis.dominantSizeMm,
                   params.typeSizeFirst, params.textKinds.character);
  analysis.linesHorizontal = DetectTextLineDirection(list, width, height, analysis.dominantSizeMm, params.dpi,
                                                     params.textKinds.character);
  JoinCharacterParts(list, analysis.dominantSizeMm, params.dpi, analysis.linesHorizontal, params.join);
}

}  // namespace velodoc
