#include "platform/binarize/Binarize.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

#include "core/Kernels.h"
#include "core/RunForest.h"
#include "platform/binarize/BinarizeDetail.h"

namespace velodoc {

namespace {

constexpr int kMaxWindow = 4096;

bool ValidImage(const uint8_t* src, ptrdiff_t srcStride, int width, int height, const uint8_t* dst,
                ptrdiff_t dstStride) {
  return src && dst && width > 0 && height > 0 && srcStride >= width && dstStride >= width;
}

// dst is src itself with the same stride, or the two do not overlap.
bool InPlaceOrApart(const uint8_t* src, ptrdiff_t srcStride, int width, int height, const uint8_t* dst,
                    ptrdiff_t dstStride) {
  if (src == dst && srcStride == dstStride) return true;
  const uint8_t* srcEnd = src + static_cast<ptrdiff_t>(height - 1) * srcStride + width;
  const uint8_t* dstEnd = dst + static_cast<ptrdiff_t>(height - 1) * dstStride + width;
  return !(src < dstEnd && dst < srcEnd);
}

bool ValidParams(const SauvolaParams& p) {
  return p.window >= 1 && p.window <= kMaxWindow && p.k >= 0.0 && p.k < 1.0 && p.range > 0.0;
}

// ---------------------------------------------------------------------------
// Row kernels. Each AVX2 kernel does the first columns of its row and
// returns how many; the portable loop does the rest (or all of them without
// AVX2, or when the scalar kernels are forced). Both give the same values:
// the same integer sums and the same double or float operations in the same
// order.

bool UseAvx2() {
  return UseAvx2Kernels();
}

// Integral row r from row r - 1 and the image row r - 1: for x = 1..width,
// sum[x] = prev[x] + (values of columns 0..x-1), and the same for squares.
// Eight columns a step: their prefix within the step in 32-bit lanes (at most
// 8 x 255^2), the running total before them in 64-bit lanes.
__attribute__((target("avx2"))) inline __m256i PrefixOfEight(__m256i v) {
  v = _mm256_add_epi32(v, _mm256_slli_si256(v, 4));
  v = _mm256_add_epi32(v, _mm256_slli_si256(v, 8));
  const __m256i lowTotal = _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(3));
  return _mm256_add_epi32(v, _mm256_blend_epi32(_mm256_setzero_si256(), lowTotal, 0xF0));
}

// out[0..7] = prev[0..7] + carry + within[0..7]; carry becomes out's last
// increment.
__attribute__((target("avx2"))) inline void StoreIntegralEight(__m256i within, __m256i& carry,
                                                               const int64_t* prev, int64_t* out) {
  const __m256i lo = _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(within)), carry);
  const __m256i hi = _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(within, 1)), carry);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_add_epi64(lo, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev))));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4),
                      _mm256_add_epi64(hi, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + 4))));
  carry = _mm256_permute4x64_epi64(hi, 0xFF);
}

__attribute__((target("avx2"))) int IntegralRowAvx2(const uint8_t* row, const int64_t* prevSum,
                                                    const int64_t* prevSq, int64_t* sum, int64_t* sq,
                                                    int width, int64_t& runSum, int64_t& runSq) {
  __m256i carrySum = _mm256_set1_epi64x(runSum), carrySq = _mm256_set1_epi64x(runSq);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)));
    StoreIntegralEight(PrefixOfEight(v), carrySum, prevSum + x + 1, sum + x + 1);
    StoreIntegralEight(PrefixOfEight(_mm256_mullo_epi32(v, v)), carrySq, prevSq + x + 1, sq + x + 1);
  }
  runSum = _mm256_extract_epi64(carrySum, 0);
  runSq = _mm256_extract_epi64(carrySq, 0);
  return x;
}

void IntegralRow(const uint8_t* row, const int64_t* prevSum, const int64_t* prevSq, int64_t* sum, int64_t* sq,
                 int width) {
  int64_t runSum = 0, runSq = 0;
  sum[0] = sq[0] = 0;
  int x = UseAvx2() ? IntegralRowAvx2(row, prevSum, prevSq, sum, sq, width, runSum, runSq) : 0;
  for (; x < width; ++x) {
    const int64_t v = row[x];
    runSum += v;
    runSq += v * v;
    sum[x + 1] = prevSum[x + 1] + runSum;
    sq[x + 1] = prevSq[x + 1] + runSq;
  }
}

// Sauvola's decision for one pixel from the exact window sums: with
// A = n I - (1 - k) S, the pixel is text when A <= 0, or else when
// A^2 (n^2 R^2) <= k^2 S^2 (n Q - S^2), which is I <= m (1 + k (s / R - 1))
// squared (m = S / n, s = sqrt(n Q - S^2) / n).
struct SauvolaRule {
  double oneMinusK, kSquared, rangeSquared;

  bool Text(double value, double n, double nnR2, double s, double q) const {
    const double a = n * value - oneMinusK * s;
    return a <= 0.0 || a * a * nnR2 <= kSquared * s * s * (n * q - s * s);
  }
};

// The sum over the window rows [y0, y1) and the columns [x0, x1) from the
// integral rows hi = y1 and lo = y0, as a double: exact, as every window sum
// lies in [0, 2^52).
inline double WindowSum(const int64_t* hi, const int64_t* lo, int x0, int x1) {
  return static_cast<double>((hi[x1] - hi[x0]) - (lo[x1] - lo[x0]));
}

// Four window sums at once: the integer is placed in the mantissa of 2^52.
__attribute__((target("avx2"))) inline __m256d WindowSumsOfFour(const int64_t* hi, const int64_t* lo, int x0,
                                                                int x1) {
  const __m256i h1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + x1));
  const __m256i h0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + x0));
  const __m256i l1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + x1));
  const __m256i l0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + x0));
  const __m256i d = _mm256_sub_epi64(_mm256_sub_epi64(h1, h0), _mm256_sub_epi64(l1, l0));
  return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(d, _mm256_set1_epi64x(0x4330000000000000))),
                       _mm256_set1_pd(4503599627370496.0));
}

// The integral rows y1 and y0 of the current output row.
struct WindowRows {
  const int64_t* sumHi;
  const int64_t* sumLo;
  const int64_t* sqHi;
  const int64_t* sqLo;
};

// The columns [begin, end) whose window lies inside the row (x - half >= 0,
// x + half + 1 <= width), four a step.
__attribute__((target("avx2"))) int DecideRowAvx2(const uint8_t* in, const WindowRows& w, uint8_t* out,
                                                  int begin, int end, int half, double n, double nnR2,
                                                  const SauvolaRule& rule) {
  static constexpr uint32_t kBytes[16] = {
      0xFFFFFFFFu, 0xFFFFFF00u, 0xFFFF00FFu, 0xFFFF0000u, 0xFF00FFFFu, 0xFF00FF00u, 0xFF0000FFu, 0xFF000000u,
      0x00FFFFFFu, 0x00FFFF00u, 0x00FF00FFu, 0x00FF0000u, 0x0000FFFFu, 0x0000FF00u, 0x000000FFu, 0x00000000u};
  const __m256d nv = _mm256_set1_pd(n), nnR2v = _mm256_set1_pd(nnR2);
  const __m256d c1 = _mm256_set1_pd(rule.oneMinusK), k2 = _mm256_set1_pd(rule.kSquared);
  const __m256d zero = _mm256_setzero_pd();
  int x = begin;
  for (; x + 4 <= end; x += 4) {
    const __m256d s = WindowSumsOfFour(w.sumHi, w.sumLo, x - half, x + half + 1);
    const __m256d q = WindowSumsOfFour(w.sqHi, w.sqLo, x - half, x + half + 1);
    int32_t four;
    std::memcpy(&four, in + x, 4);
    const __m256d value = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
    const __m256d a = _mm256_sub_pd(_mm256_mul_pd(nv, value), _mm256_mul_pd(c1, s));
    const __m256d lhs = _mm256_mul_pd(_mm256_mul_pd(a, a), nnR2v);
    const __m256d rhs = _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(k2, s), s),
                                      _mm256_sub_pd(_mm256_mul_pd(nv, q), _mm256_mul_pd(s, s)));
    const __m256d text =
        _mm256_or_pd(_mm256_cmp_pd(a, zero, _CMP_LE_OQ), _mm256_cmp_pd(lhs, rhs, _CMP_LE_OQ));
    const uint32_t bytes = kBytes[_mm256_movemask_pd(text)];
    std::memcpy(out + x, &bytes, 4);
  }
  return x;
}

// Sauvola's result row by row into dst (0 text, 255 background). The source
// row y is read after every integral row the output row needs has been made,
// and rows are written in order, so dst may be src itself.
void SauvolaRows(const uint8_t* src, ptrdiff_t srcStride, int width, int height, uint8_t* dst,
                 ptrdiff_t dstStride, const SauvolaParams& params) {
  const int half = params.window / 2;
  // Integral rows y0 .. y1 of the current output row, in a ring; row 0 is all
  // zero and kept apart.
  const int ringRows = std::min(2 * half + 2, height + 1);
  const size_t rowLength = static_cast<size_t>(width) + 1;
  std::vector<int64_t> ringSum(ringRows * rowLength), ringSq(ringRows * rowLength), zeros(rowLength, 0);
  auto sumRow = [&](int r) { return r == 0 ? zeros.data() : ringSum.data() + (r % ringRows) * rowLength; };
  auto sqRow = [&](int r) { return r == 0 ? zeros.data() : ringSq.data() + (r % ringRows) * rowLength; };
  int made = 0;

  const SauvolaRule rule{1.0 - params.k, params.k * params.k, params.range * params.range};
  const bool avx2 = UseAvx2();
  // The window's columns are [x0, x1): x0 = max(0, x - half), x1 = min(width,
  // x + half + 1); inside [innerBegin, innerEnd) neither bound is cut off.
  const int innerBegin = std::min(half, width), innerEnd = std::max(innerBegin, width - half);
  for (int y = 0; y < height; ++y) {
    const int y0 = std::max(0, y - half), y1 = std::min(height, y + half + 1);
    for (; made < y1; ++made)
      IntegralRow(src + static_cast<ptrdiff_t>(made) * srcStride, sumRow(made), sqRow(made), sumRow(made + 1),
                  sqRow(made + 1), width);
    const WindowRows w{sumRow(y1), sumRow(y0), sqRow(y1), sqRow(y0)};
    const uint8_t* in = src + static_cast<ptrdiff_t>(y) * srcStride;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstStride;
    const double rows = y1 - y0;
    auto decide = [&](int x, int x0, int x1, double n, double nnR2) {
      const bool text =
          rule.Text(in[x], n, nnR2, WindowSum(w.sumHi, w.sumLo, x0, x1), WindowSum(w.sqHi, w.sqLo, x0, x1));
      out[x] = text ? kBinaryText : kBinaryBackground;
    };
    auto edge = [&](int x) {
      const int x0 = std::max(0, x - half), x1 = std::min(width, x + half + 1);
      const double n = rows * (x1 - x0);
      decide(x, x0, x1, n, n * n * rule.rangeSquared);
    };
    for (int x = 0; x < innerBegin; ++x) edge(x);
    const double n = rows * (2 * half + 1), nnR2 = n * n * rule.rangeSquared;
    int x = avx2 ? DecideRowAvx2(in, w, out, innerBegin, innerEnd, half, n, nnR2, rule) : innerBegin;
    for (; x < innerEnd; ++x) decide(x, x - half, x + half + 1, n, nnR2);
    for (x = innerEnd; x < width; ++x) edge(x);
  }
}

// Contrast image: trunc(255 (max - min) / (max + min)) over the 3 x 3
// neighbourhood cut off at the edges, 0 where max + min is 0 (then max - min
// is 0 too, so dividing by max(1, max + min) gives it). The quotient is taken
// in single precision, which truncates to the same integer as exact division
// for these operands (a quotient below an integer stays at least 1/510 below
// it).
inline uint8_t ContrastValue(int mx, int mn) {
  return static_cast<uint8_t>(
      static_cast<int>(255.0f * static_cast<float>(mx - mn) / static_cast<float>(std::max(1, mx + mn))));
}

// The column maxima and minima of three rows, 32 columns a step.
__attribute__((target("avx2"))) int ColumnExtremesAvx2(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                                       uint8_t* hi, uint8_t* lo, int width) {
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
    const __m256i vc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + x), _mm256_max_epu8(va, _mm256_max_epu8(vb, vc)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + x), _mm256_min_epu8(va, _mm256_min_epu8(vb, vc)));
  }
  return x;
}

// Eight contrast values from their max - min bytes and max + min words.
__attribute__((target("avx2"))) inline __m256i ContrastOfEight(__m128i diff8, __m128i sum16) {
  const __m256 d = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(diff8));
  const __m256 s = _mm256_cvtepi32_ps(_mm256_max_epi32(_mm256_cvtepu16_epi32(sum16), _mm256_set1_epi32(1)));
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_mul_ps(_mm256_set1_ps(255.0f), d), s));
}

// The contrast of the columns from 1 on whose neighbours lie inside the row,
// sixteen a step.
__attribute__((target("avx2"))) int ContrastRowAvx2(const uint8_t* hi, const uint8_t* lo, uint8_t* out,
                                                    int width) {
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  int x = 1;
  for (; x + 17 <= width; x += 16) {
    const __m128i mx = _mm_max_epu8(load(hi + x - 1), _mm_max_epu8(load(hi + x), load(hi + x + 1)));
    const __m128i mn = _mm_min_epu8(load(lo + x - 1), _mm_min_epu8(load(lo + x), load(lo + x + 1)));
    const __m128i diff = _mm_sub_epi8(mx, mn);
    const __m256i sum = _mm256_add_epi16(_mm256_cvtepu8_epi16(mx), _mm256_cvtepu8_epi16(mn));
    const __m256i q0 = ContrastOfEight(diff, _mm256_castsi256_si128(sum));
    const __m256i q1 = ContrastOfEight(_mm_srli_si128(diff, 8), _mm256_extracti128_si256(sum, 1));
    // 32-bit lanes to bytes, in column order.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(q0, q1), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
  }
  return x;
}

void LocalContrast(const uint8_t* src, ptrdiff_t srcStride, int width, int height, uint8_t* contrast) {
  std::vector<uint8_t> colMax(static_cast<size_t>(width)), colMin(static_cast<size_t>(width));
  const bool avx2 = UseAvx2();
  for (int y = 0; y < height; ++y) {
    const uint8_t* a = src + static_cast<ptrdiff_t>(std::max(0, y - 1)) * srcStride;
    const uint8_t* b = src + static_cast<ptrdiff_t>(y) * srcStride;
    const uint8_t* c = src + static_cast<ptrdiff_t>(std::min(height - 1, y + 1)) * srcStride;
    uint8_t* hi = colMax.data();
    uint8_t* lo = colMin.data();
    int x = avx2 ? ColumnExtremesAvx2(a, b, c, hi, lo, width) : 0;
    for (; x < width; ++x) {
      hi[x] = std::max(a[x], std::max(b[x], c[x]));
      lo[x] = std::min(a[x], std::min(b[x], c[x]));
    }
    uint8_t* out = contrast + static_cast<ptrdiff_t>(y) * width;
    x = avx2 ? ContrastRowAvx2(hi, lo, out, width) : 1;
    for (; x < width - 1; ++x)
      out[x] = ContrastValue(std::max(hi[x - 1], std::max(hi[x], hi[x + 1])),
                             std::min(lo[x - 1], std::min(lo[x], lo[x + 1])));
    for (int e : {0, width - 1}) {
      const int l = std::max(0, e - 1), r = std::min(width - 1, e + 1);
      out[e] =
          ContrastValue(std::max(hi[l], std::max(hi[e], hi[r])), std::min(lo[l], std::min(lo[e], lo[r])));
    }
  }
}

// Step 4 on Sauvola's result in dst: the text pixels form runs in each row;
// a run touches a run of the row before when their columns overlap or meet
// at a corner (8-connectivity). Runs are joined into components with a
// union-find; a component is kept when one of its runs holds a high-contrast
// pixel, and every other component is cleared to background. Nothing is
// cleared when no component holds one.
class SeededRuns {
 public:
  void Keep(uint8_t* dst, ptrdiff_t dstStride, int width, int height, const uint8_t* high) {
    m_rowStart.assign(static_cast<size_t>(height) + 1, 0);
    m_runs.reserve(static_cast<size_t>(height) * 16);
    bool anySeed = false;
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = dst + static_cast<ptrdiff_t>(y) * dstStride;
      const uint8_t* highRow = high + static_cast<ptrdiff_t>(y) * width;
      const uint32_t prevEnd = m_rowStart[y];
      uint32_t j = y > 0 ? m_rowStart[y - 1] : 0;
      for (int x = NextText(row, 0, width); x < width; x = NextText(row, x, width)) {
        const int begin = x;
        x = RunEnd(row, x + 1, width);
        const auto index = static_cast<uint32_t>(m_runs.size());
        const bool seed = AnySet(highRow, begin, x);
        m_runs.push_back(Run{begin, x, index, static_cast<uint8_t>(seed)});
        anySeed = anySeed || seed;
        // Runs of the row before that touch [begin, x): their end reaches
        // column begin - 1 and their start is at most column x.
        while (j < prevEnd && m_runs[j].end < begin) ++j;
        for (uint32_t k = j; k < prevEnd && m_runs[k].begin <= x; ++k) Join(index, k);
      }
      m_rowStart[y + 1] = static_cast<uint32_t>(m_runs.size());
    }
    if (!anySeed) return;
    // A root is older than every run of its component, so one pass in order
    // gives every run its root.
    for (Run& run : m_runs) {
      const Run& parent = m_runs[run.parent];
      run.parent = parent.parent;
      run.seeded = parent.seeded;
    }
    for (int y = 0; y < height; ++y) {
      uint8_t* row = dst + static_cast<ptrdiff_t>(y) * dstStride;
      for (uint32_t i = m_rowStart[y]; i < m_rowStart[y + 1]; ++i) {
        const Run& run = m_runs[i];
        if (!run.seeded)
          std::memset(row + run.begin, kBinaryBackground, static_cast<size_t>(run.end - run.begin));
      }
    }
  }

 private:
  // The first text column from x on (width when none). Background bytes are
  // 0xFF, so a word with a text byte is not all ones; the bytes of a word
  // loaded from memory run from its low end (x86 is little-endian).
  static int NextText(const uint8_t* row, int x, int width) {
    for (; x + 8 <= width; x += 8) {
      uint64_t word;
      std::memcpy(&word, row + x, 8);
      if (~word) return x + (std::countr_zero(~word) >> 3);
    }
    while (x < width && row[x] != kBinaryText) ++x;
    return x;
  }
  // The first column from x on that is not text (width when none).
  static int RunEnd(const uint8_t* row, int x, int width) {
    for (; x + 8 <= width; x += 8) {
      uint64_t word;
      std::memcpy(&word, row + x, 8);
      if (word) return x + (std::countr_zero(word) >> 3);
    }
    while (x < width && row[x] == kBinaryText) ++x;
    return x;
  }
  // Whether a byte of [begin, end) is non-zero.
  static bool AnySet(const uint8_t* row, int begin, int end) {
    uint64_t any = 0;
    int x = begin;
    for (; x + 8 <= end; x += 8) {
      uint64_t word;
      std::memcpy(&word, row + x, 8);
      any |= word;
    }
    for (; x < end; ++x) any |= row[x];
    return any != 0;
  }

  struct Run {
    int32_t begin, end;  // columns [begin, end)
    uint32_t parent;     // an older run of the component, or the run itself at the root
    uint8_t seeded;      // at the root: the component holds a high-contrast pixel
  };

  uint32_t Find(uint32_t i) { return RootRun(m_runs, i); }
  void Join(uint32_t a, uint32_t b) {
    JoinRuns(m_runs, a, b,
             [this](uint32_t root, uint32_t other) { m_runs[root].seeded |= m_runs[other].seeded; });
  }

  std::vector<Run> m_runs;
  std::vector<uint32_t> m_rowStart;  // the first run of each row; one more entry at the end
};

}  // namespace

bool SauvolaBinarize(const uint8_t* src, ptrdiff_t srcStride, int width, int height, uint8_t* dst,
                     ptrdiff_t dstStride, const SauvolaParams& params) {
  if (!ValidImage(src, srcStride, width, height, dst, dstStride) || !ValidParams(params) ||
      !InPlaceOrApart(src, srcStride, width, height, dst, dstStride))
    return false;
  SauvolaRows(src, srcStride, width, height, dst, dstStride, params);
  return true;
}

namespace binarize_detail {

void KeepSeededComponents(uint8_t* binary, ptrdiff_t stride, int width, int height, const uint8_t* seeds) {
  if (!binary || !seeds || width <= 0 || height <= 0 || stride < width) return;
  SeededRuns().Keep(binary, stride, width, height, seeds);
}

}  // namespace binarize_detail

bool ISauvolaBinarize(const uint8_t* src, ptrdiff_t srcStride, int width, int height, uint8_t* dst,
                      ptrdiff_t dstStride, const SauvolaParams& params) {
  if (!ValidImage(src, srcStride, width, height, dst, dstStride) || !ValidParams(params) ||
      !InPlaceOrApart(src, srcStride, width, height, dst, dstStride))
    return false;

  // 1, 2: the high-contrast mask (255 where the contrast is above Otsu's
  // threshold), made in place of the contrast image, before dst (which may
  // be src) is written.
  const size_t pixels = static_cast<size_t>(width) * height;
  auto high = std::make_unique_for_overwrite<uint8_t[]>(pixels);
  LocalContrast(src, srcStride, width, height, high.get());
  cv::Mat highMat(height, width, CV_8UC1, high.get());
  cv::threshold(highMat, highMat, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);

  // 3, 4.
  SauvolaRows(src, srcStride, width, height, dst, dstStride, params);
  binarize_detail::KeepSeededComponents(dst, dstStride, width, height, high.get());
  return true;
}

}  // namespace velodoc
