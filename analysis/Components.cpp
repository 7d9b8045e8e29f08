/*
 * Measures shapes and text layout at pixel level: peeling depth, dark and light pixel codes, light
 * gaps between strokes, and the direction of text lines. A peeling starts with the zeroed grid of
 * PeelingGrid, whose cells must be marked before FinishPeelingCount reads them. Gap sums are
 * turned into ratios by SetStrokeGapRatios, and LinesRunHorizontally compares the line counts of
 * two profiles. The SSE2 loops take sixteen bytes at a time and must agree with the scalar loops
 * that finish each row.
 */
#include "analysis/Components.h"

#include "core/Units.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velodoc {

namespace component_detail {

// One grid per thread, reused: the next call on the same thread clears it and may move it, so the
// pointer must not be kept. The two extra columns and rows are a zero frame that lets the sweeps
// read neighbours without bounds checks.
uint16_t* PeelingGrid(int width, int height) {
  thread_local std::vector<uint16_t> grid;
  const size_t cells = (static_cast<size_t>(width) + 2) * (static_cast<size_t>(height) + 2);
  grid.assign(cells, 0);
  return grid.data();
}

// The passes of the peeling are the city-block distances of the cells to the
// nearest background cell (the frame counts as background): pass k removes
// exactly the cells at distance k. Two raster sweeps give the distances; the
// second sweep finishes each cell, so it stops once a cell lies past the cap.
int FinishPeelingCount(uint16_t* grid, int width, int height, int cap) {
  const ptrdiff_t gs = static_cast<ptrdiff_t>(width) + 2;
  for (int y = 1; y <= height; ++y) {
    uint16_t* row = grid + y * gs;
    const uint16_t* up = row - gs;
    for (int x = 1; x <= width; ++x) {
      if (row[x] == 0) continue;
      // The sweeps only lower values, so a marked cell must start no lower than its distance or
      // cap + 1, whichever is smaller.
      const int v = std::min({static_cast<int>(row[x]), up[x] + 1, row[x - 1] + 1});
      row[x] = static_cast<uint16_t>(v);
    }
  }
  int passes = 0;
  for (int y = height; y >= 1; --y) {
    uint16_t* row = grid + y * gs;
    const uint16_t* down = row + gs;
    for (int x = width; x >= 1; --x) {
      if (row[x] == 0) continue;
      const int v = std::min({static_cast<int>(row[x]), down[x] + 1, row[x + 1] + 1});
      row[x] = static_cast<uint16_t>(v);
      // cap + 1 means "more than cap": with cap 3, a solid 9 x 9 square, 5 deep at its centre,
      // returns 4.
      if (v > cap) return cap + 1;
      passes = std::max(passes, v);
    }
  }
  return passes;
}

size_t CountJoiningCodes(const uint8_t* codes, int width) {
  size_t count = 0;
  int x = 0;
#if defined(__SSE2__)
  const __m128i outside = _mm_set1_epi8(static_cast<char>(kPixelOutside));
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero;
  for (; x + 16 <= width; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + x));
    // A match is 0xFF; masked to 1, it lets the byte sum below count matches in 64-bit halves.
    const __m128i isOutside = _mm_and_si128(_mm_cmpeq_epi8(v, outside), _mm_set1_epi8(1));
    total = _mm_add_epi64(total, _mm_sad_epu8(isOutside, zero));
  }
  const size_t outsideCount = static_cast<size_t>(_mm_cvtsi128_si64(total)) +
                              static_cast<size_t>(_mm_cvtsi128_si64(_mm_srli_si128(total, 8)));
  count = static_cast<size_t>(x) - outsideCount;
#endif
  for (; x < width; ++x) count += codes[x] != kPixelOutside;
  return count;
}

}  // namespace component_detail

void ThresholdCodeRow(const uint8_t* row, uint8_t* codes, int width, int threshold) {
  // Both extremes are settled before narrowing to a byte. This also keeps t + 1 below in range:
  // 254 gives 255, but 255 would wrap to 0 and turn every pixel light.
  if (threshold < 0) {
    std::memset(codes, kPixelOutside, static_cast<size_t>(width));
    return;
  }
  if (threshold >= 255) {
    std::memset(codes, kPixelSeed, static_cast<size_t>(width));
    return;
  }
  const uint8_t t = static_cast<uint8_t>(threshold);
  int x = 0;
#if defined(__SSE2__)
  // v > t exactly when max(v, t + 1) == v.
  const __m128i above = _mm_set1_epi8(static_cast<char>(t + 1));
  const __m128i one = _mm_set1_epi8(1);
  for (; x + 16 <= width; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i light = _mm_cmpeq_epi8(_mm_max_epu8(v, above), v);
    // Writes 1 for light and 0 for dark, which matches the scalar loop only while kPixelOutside is
    // 1 and kPixelSeed is 0.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + x), _mm_and_si128(light, one));
  }
#endif
  for (; x < width; ++x) codes[x] = row[x] > t ? kPixelOutside : kPixelSeed;
}

namespace {

// Pixels at or below t among n bytes.
int64_t CountAtMost(const uint8_t* p, int n, uint8_t t) {
  int64_t count = 0;
  int i = 0;
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(static_cast<char>(t));
  const __m128i one = _mm_set1_epi8(1);
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // SSE2 has no unsigned byte ordering test, so v <= t is tested as min(v, t) == v.
    const __m128i dark = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v), one);
    total = _mm_add_epi64(total, _mm_sad_epu8(dark, zero));
  }
  count = _mm_cvtsi128_si64(total) + _mm_cvtsi128_si64(_mm_srli_si128(total, 8));
#endif
  for (; i < n; ++i) count += p[i] <= t;
  return count;
}

}  // namespace

StrokeGapSums MeasureStrokeGapSums(const uint8_t* plane, ptrdiff_t stride, int threshold, int left, int top,
                                   int right, int bottom) {
  // In a row, the light runs between two dark runs are the light pixels
  // between its first and its last dark pixel; so each sum is the spans from
  // first to last dark pixel minus the dark pixels of the box. The spans are
  // found from both ends of every row and column.
  StrokeGapSums sums;
  if (!plane || right < left || bottom < top || threshold < 0) return sums;
  const uint8_t t = static_cast<uint8_t>(std::min(threshold, 255));
  const int w = right - left + 1;
  const auto at = [plane, stride](int x, int y) { return plane[y * stride + x]; };
  int64_t darkTotal = 0, rowSpans = 0, columnSpans = 0;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* row = plane + y * stride + left;
    const int64_t count = CountAtMost(row, w, t);
    // Rows without dark pixels must be skipped: the two scans below have no bounds check and need
    // a dark pixel to stop at.
    if (count == 0) continue;
    darkTotal += count;
    int a = 0, b = w - 1;
    while (row[a] > t) ++a;
    while (row[b] > t) --b;
    rowSpans += b - a + 1;
  }
  if (darkTotal == 0) return sums;
  for (int x = left; x <= right; ++x) {
    int a = top;
    while (a <= bottom && at(x, a) > t) ++a;
    if (a > bottom) continue;
    int b = bottom;
    while (at(x, b) > t) --b;
    columnSpans += b - a + 1;
  }
  sums.rowSum = rowSpans - darkTotal;
  sums.columnSum = columnSpans - darkTotal;
  return sums;
}

// Orders the sums by size, so the ratios no longer tell rows from columns. Width and height must
// be positive, as their product is the divisor. A 20 x 10 box with sums 50 and 30 gives 0.25 and
// 0.15.
void SetStrokeGapRatios(StrokeGapSums sums, int width, int height, double& gapRatioMax, double& gapRatioMin) {
  const float area = static_cast<float>(static_cast<int64_t>(width) * height);
  const int64_t hi = std::max(sums.rowSum, sums.columnSum);
  const int64_t lo = std::min(sums.rowSum, sums.columnSum);
  gapRatioMax = static_cast<float>(hi) / area;
  gapRatioMin = static_cast<float>(lo) / area;
}

CharacterSizeWindow CharacterSizeWindowFor(int dpi, float minPerDpi, float maxPerDpi) {
  CharacterSizeWindow w;
  w.min = static_cast<int32_t>(static_cast<float>(dpi) * minPerDpi);
  w.max = static_cast<int32_t>(static_cast<float>(dpi) * maxPerDpi);
  return w;
}

int TypeSizePixels(float mm, int dpi) {
  return MmToPixels(mm, dpi);
}

// Bin j belongs to table entry firstSize + j. Scanning downwards with a strict comparison gives a
// tie to the higher entry. If no bin is above zero, dominantSizeMm keeps the caller's value, so it
// must be initialised.
void PickDominantTypeSize(const TypeSizeHistogram& histogram, int firstSize, float& dominantSizeMm) {
  firstSize = std::clamp(firstSize, 0, kTypeSizeCount);
  int32_t best = 0;
  for (int j = kTypeSizeCount - firstSize - 1; j >= 0; --j) {
    if (histogram[j] > best) {
      best = histogram[j];
      dominantSizeMm = TypeSizeTable[firstSize + j];
    }
  }
}

ProfileLines CountProfileLines(std::span<const int64_t> profile, int charPx, int gapPx) {
  ProfileLines result;
  if (charPx <= 0) return result;
  const int64_t t = 3 * static_cast<int64_t>(charPx);
  int above = 0;
  for (int64_t v : profile) above += v > t;
  // Rounds to the nearest count, exact halves down: 90 entries at charPx 20 give 4.5 and so 4.
  result.expected = static_cast<int>(static_cast<float>(above) / static_cast<float>(charPx) + 0.4999f);
  bool inLine = false;
  int gap = 0, line = 0;
  for (int64_t v : profile) {
    if (!inLine) {
      if (v > t) {
        inLine = true;
        line = 0;
      } else {
        ++gap;
      }
    } else if (v > t) {
      ++line;
    } else {
      // The first entry of a run is not counted in line: at charPx 20 a run of 12 gives 11 and
      // passes, a run of 11 gives 10 and fails. The gap tested is the one before the run.
      if (line > charPx / 2 && gap > gapPx) ++result.counted;
      inLine = false;
      gap = 0;
      line = 0;
    }
  }
  return result;
}

// Rows are tried first and win once about half their expected lines are counted: 3 of 6 suffice.
// Columns are measured only if rows fail; if both fail, the larger count decides and a tie means
// horizontal. A profile expecting no lines passes its test, so empty rows also give true.
bool LinesRunHorizontally(std::span<const int64_t> rowProfile, std::span<const int64_t> columnProfile,
                          float dominantSizeMm, int dpi) {
  const int c = TypeSizePixels(dominantSizeMm, dpi);
  if (c <= 0) return true;
  const int g = PixelsPerMm(dpi);
  const ProfileLines rows = CountProfileLines(rowProfile, c, g);
  if (rows.counted + 0.1 >= rows.expected * 0.5) return true;
  const ProfileLines cols = CountProfileLines(columnProfile, c, g);
  if (cols.counted + 0.1 >= cols.expected * 0.5) return false;
  return rows.counted >= cols.counted;
}

}  // namespace velodoc
