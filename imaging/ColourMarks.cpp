#include "imaging/ColourMarks.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/Image.h"
#include "core/Kernels.h"

namespace velodoc {

namespace {

// The saturation test without a division per pixel: for each largest channel
// value mx, the smallest spread mx - mn whose single-precision share of mx
// reaches the limit (the share grows with the spread, so the test is spread
// >= this). A largest value of 0 always passes; 256 means never.
std::array<int16_t, 256> SpreadLimits(float saturationMin) {
  std::array<int16_t, 256> limits{};
  limits[0] = 0;
  for (int mx = 1; mx < 256; ++mx) {
    int spread = 0;
    while (spread <= mx && !(static_cast<float>(spread) / static_cast<float>(mx) >= saturationMin)) ++spread;
    limits[static_cast<size_t>(mx)] = static_cast<int16_t>(spread > mx ? 256 : spread);
  }
  return limits;
}

// The bytes equal to kMarkColour among n marks, eight at a time: such a byte
// becomes 0 under the xor, and a byte is 0 when adding 0x7F to its low seven
// bits leaves its high bit clear and its own high bit is clear.
int64_t CountColourMarks(const uint8_t* m, int n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kLow = 0x7F7F7F7F7F7F7F7Full;
  int64_t count = 0;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, m + i, sizeof word);
    const uint64_t x = word ^ (kOnes * kMarkColour);
    const uint64_t t = ((x & kLow) + kLow) | x;
    count += __builtin_popcountll(~t & ~kLow);
  }
  for (; i < n; ++i) count += m[i] == kMarkColour;
  return count;
}

// Sixteen pixels at a time: the channels taken apart with byte shuffles, the
// largest, middle and smallest channel and the difference test in bytes, the
// saturation share in single precision (the same IEEE division as the test's)
// only when a pixel of the sixteen passes the rest. Returns the pixels done;
// each step reads 48 bytes.
__attribute__((target("avx2"))) int MarkRowAvx2(const uint8_t* s, uint8_t* m, int width,
                                                const ColourPixelLimits& limits, int32_t& count) {
  const __m128i bFromA = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i bFromB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i bFromC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m128i gFromA = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i gFromB = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i gFromC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  const __m128i rFromA = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i rFromB = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
  const __m128i rFromC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
  const int delta = limits.deltaMin;
  const bool anyDelta = delta < 0;
  const bool noDelta = delta >= 255;
  const __m128i deltaBytes = _mm_set1_epi8(static_cast<char>(std::clamp(delta, 0, 254)));
  const __m256 saturation = _mm256_set1_ps(limits.saturationMin);
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi8(1);
  // Bit i of a 16-bit mask to byte i: the mask's low byte to bytes 0..7, its
  // high byte to 8..15, each tested against its own bit.
  const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
  const __m128i bits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  int x = 0;
  for (; x + 16 <= width; x += 16, s += 48, m += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i B = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, bFromA), _mm_shuffle_epi8(b, bFromB)),
                                   _mm_shuffle_epi8(c, bFromC));
    const __m128i G = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, gFromA), _mm_shuffle_epi8(b, gFromB)),
                                   _mm_shuffle_epi8(c, gFromC));
    const __m128i R = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, rFromA), _mm_shuffle_epi8(b, rFromB)),
                                   _mm_shuffle_epi8(c, rFromC));
    const __m128i hiBG = _mm_max_epu8(B, G), loBG = _mm_min_epu8(B, G);
    const __m128i mx = _mm_max_epu8(hiBG, R);
    const __m128i mn = _mm_min_epu8(loBG, R);
    const __m128i mid = _mm_max_epu8(loBG, _mm_min_epu8(hiBG, R));
    // max - mid > delta: the difference saturated down by delta is not 0.
    __m128i pass = anyDelta ? _mm_set1_epi8(-1)
                   : noDelta
                       ? zero
                       : _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(mx, mid), deltaBytes), zero),
                                       _mm_set1_epi8(-1));
    if (limits.redOnly) pass = _mm_and_si128(pass, _mm_cmpeq_epi8(R, mx));
    int passBits = _mm_movemask_epi8(pass);
    if (passBits != 0) {
      // (max - min) / max >= limit, or max = 0.
      const __m128i sp = _mm_sub_epi8(mx, mn);
      const __m256 spLo = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(sp));
      const __m256 mxLo = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(mx));
      const __m256 spHi = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(sp, 8)));
      const __m256 mxHi = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(mx, 8)));
      const int satLo = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_div_ps(spLo, mxLo), saturation, _CMP_GE_OQ));
      const int satHi = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_div_ps(spHi, mxHi), saturation, _CMP_GE_OQ));
      const int black = _mm_movemask_epi8(_mm_cmpeq_epi8(mx, zero));
      passBits &= (satLo | (satHi << 8)) | black;
    }
    count += __builtin_popcount(static_cast<unsigned>(passBits));
    const __m128i word = _mm_shuffle_epi8(_mm_cvtsi32_si128(passBits), spread);
    const __m128i marks = _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(word, bits), bits), ones);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(m), marks);
  }
  return x;
}

}  // namespace

int64_t MarkColourPixels(const uint8_t* bgr, int width, int height, const ColourPixelLimits& limits,
                         uint8_t* marks) {
  if (!bgr || !marks || width <= 0 || height <= 0) return 0;
  const size_t srcStride = static_cast<size_t>(RgbRowStride(width));
  const size_t markStride = static_cast<size_t>(GrayRowStride(width));
  const std::array<int16_t, 256> spread = SpreadLimits(limits.saturationMin);
  const int delta = limits.deltaMin;
  const bool redOnly = limits.redOnly;
  const bool avx2 = UseAvx2Kernels();
  int64_t count = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = bgr + y * srcStride;
    uint8_t* m = marks + y * markStride;
    int32_t rowCount = 0;
    int x = avx2 ? MarkRowAvx2(p, m, width, limits, rowCount) : 0;
    // The same test as IsColourPixel, without branches.
    for (p += 3 * x; x < width; ++x, p += 3) {
      const int b = p[0], g = p[1], r = p[2];
      const int mx = std::max(r, std::max(g, b));
      const int mn = std::min(r, std::min(g, b));
      const int mid = b + g + r - mx - mn;
      const bool coloured =
          (!redOnly || r == mx) & (mx - mid > delta) & (mx - mn >= spread[static_cast<size_t>(mx)]);
      m[x] = static_cast<uint8_t>(coloured);
      rowCount += coloured;
    }
    std::memset(m + width, kMarkNone, markStride - static_cast<size_t>(width));
    count += rowCount;
  }
  return count;
}

void WidenColourMarks(uint8_t* marks, int width, int height, int r) {
  if (!marks || width <= 0 || height <= 0 || r <= 0) return;
  r = std::min(r, std::max(width, height));  // a wider window reaches no further
  const size_t stride = static_cast<size_t>(GrayRowStride(width));
  // A pixel (x, y) is near a coloured pixel (c, v) when x - r + 1 <= c <= x + r
  // and y - r + 1 <= v <= y + r. The vertical maximum comes from column counts
  // of the coloured pixels in rows y - r + 1 .. y + r, slid down the page; the
  // horizontal one from a count of the columns with a coloured pixel in that
  // window, slid along the row. Coloured pixels keep their mark, so rows
  // already widened still count right.
  std::vector<int32_t> rowColour(static_cast<size_t>(height));
  for (int v = 0; v < height; ++v)
    rowColour[static_cast<size_t>(v)] = static_cast<int32_t>(CountColourMarks(marks + v * stride, width));
  // Rows coloured all through count once for every column.
  std::vector<int32_t> columnCount(static_cast<size_t>(width), 0);
  int64_t windowColour = 0;
  int32_t fullRows = 0;
  auto addRow = [&](int v, int32_t delta) {
    if (v < 0 || v >= height || rowColour[static_cast<size_t>(v)] == 0) return;
    windowColour += delta * rowColour[static_cast<size_t>(v)];
    if (rowColour[static_cast<size_t>(v)] == width) {
      fullRows += delta;
      return;
    }
    const uint8_t* m = marks + v * stride;
    int32_t* count = columnCount.data();
    int x = 0;
    for (; x + 16 <= width; x += 16)  // blocks of a fixed length, which the compiler vectorises
      for (int k = 0; k < 16; ++k) count[x + k] += (m[x + k] == kMarkColour) ? delta : 0;
    for (; x < width; ++x) count[x] += (m[x] == kMarkColour) ? delta : 0;
  };
  for (int v = 0; v < std::min(r, height); ++v) addRow(v, 1);  // rows -r + 1 .. r - 1 before row 0
  const int32_t* count = columnCount.data();
  for (int y = 0; y < height; ++y) {
    addRow(y + r, 1);
    addRow(y - r, -1);
    // Nothing coloured near the row, or nothing left unmarked in it.
    if (windowColour == 0 || rowColour[static_cast<size_t>(y)] == width) continue;
    uint8_t* m = marks + y * stride;
    if (fullRows > 0) {
      for (int x = 0; x < width; ++x)
        if (m[x] == kMarkNone) m[x] = kMarkNear;
      continue;
    }
    // Columns with a coloured pixel in x - r + 1 .. x + r, for x = 0.
    int32_t near = 0;
    for (int c = 0; c <= std::min(r, width - 1); ++c) near += count[c] > 0;
    for (int x = 0; x < width; ++x) {
      if (near > 0 && m[x] == kMarkNone) m[x] = kMarkNear;
      const int enter = x + 1 + r, leave = x - r + 1;
      if (enter < width) near += count[enter] > 0;
      if (leave >= 0) near -= count[leave] > 0;
    }
  }
}

namespace {

// One run of marked pixels [x0, x1) of a row.
struct MarkRun {
  int32_t x0;
  int32_t x1;
};

int32_t FindRoot(std::vector<int32_t>& parent, int32_t i) {
  int32_t root = i;
  while (parent[static_cast<size_t>(root)] != root) root = parent[static_cast<size_t>(root)];
  while (parent[static_cast<size_t>(i)] != root) {
    const int32_t next = parent[static_cast<size_t>(i)];
    parent[static_cast<size_t>(i)] = root;
    i = next;
  }
  return root;
}

void Merge(MarkedRegion& into, const MarkedRegion& from) {
  into.left = std::min(into.left, from.left);
  into.right = std::max(into.right, from.right);
  into.top = std::min(into.top, from.top);
  into.bottom = std::max(into.bottom, from.bottom);
  into.pixelCount += from.pixelCount;
  into.colourCount += from.colourCount;
}

}  // namespace

std::vector<MarkedRegion> FindMarkedRegions(const uint8_t* marks, int width, int height) {
  std::vector<MarkedRegion> regions;
  if (!marks || width <= 0 || height <= 0) return regions;
  const size_t stride = static_cast<size_t>(GrayRowStride(width));
  // Runs in raster order, joined with the 8-connected runs of the row before
  // by union-find; each region's root is its first run, so the roots in run
  // order are the regions in the order of their first pixels.
  std::vector<MarkRun> runs;
  std::vector<int32_t> parent;
  std::vector<MarkedRegion> stats;  // per run; valid at the roots
  size_t previousBegin = 0, previousEnd = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* m = marks + y * stride;
    const size_t rowBegin = runs.size();
    int x = 0;
    while (x < width) {
      // Skip unmarked bytes eight at a time.
      while (x + 8 <= width) {
        uint64_t word;
        std::memcpy(&word, m + x, sizeof word);
        if (word != 0) break;
        x += 8;
      }
      while (x < width && m[x] == kMarkNone) ++x;
      if (x >= width) break;
      const int x0 = x;
      const void* end = std::memchr(m + x, kMarkNone, static_cast<size_t>(width - x));
      x = end ? static_cast<int>(static_cast<const uint8_t*>(end) - m) : width;
      const int64_t colour = CountColourMarks(m + x0, x - x0);
      const auto index = static_cast<int32_t>(runs.size());
      runs.push_back({x0, x});
      parent.push_back(index);
      stats.push_back({x0, y, x - 1, y, x - x0, colour});
    }
    // Join with the runs of the row before that touch [x0 - 1, x1]. The first
    // of them only moves right from one run to the next.
    size_t p = previousBegin;
    for (size_t i = rowBegin; i < runs.size(); ++i) {
      const MarkRun& run = runs[i];
      while (p < previousEnd && runs[p].x1 < run.x0) ++p;
      for (size_t q = p; q < previousEnd && runs[q].x0 <= run.x1; ++q) {
        int32_t a = FindRoot(parent, static_cast<int32_t>(i));
        int32_t b = FindRoot(parent, static_cast<int32_t>(q));
        if (a == b) continue;
        if (b < a) std::swap(a, b);
        parent[static_cast<size_t>(b)] = a;
        Merge(stats[static_cast<size_t>(a)], stats[static_cast<size_t>(b)]);
      }
    }
    previousBegin = rowBegin;
    previousEnd = runs.size();
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    if (parent[i] == static_cast<int32_t>(i)) regions.push_back(stats[i]);
  }
  return regions;
}

}  // namespace velodoc
