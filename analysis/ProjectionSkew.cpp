#include "analysis/ProjectionSkew.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "core/Image.h"
#include "core/Kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define VELODOC_WIDE_COUNTS 1
#endif

namespace velodoc {

namespace {

int AllowanceFor(int method, int side) {
  return method == 1 ? 10 : std::max(20, static_cast<int>(side * 0.01));
}

int ColumnCount(int columns) {
  return columns == 2 ? 2 : 1;
}

uint64_t TangentKey(double t) {
  return std::bit_cast<uint64_t>(t);
}

// The first s in [lo, hi] for which pred(s) holds, pred being false up to
// some point and true after it; hi + 1 when it never holds. guess is where the
// change is expected; it is checked and, when wrong, the search narrows to the
// right side of it.
template <class Pred>
int FirstTrue(int lo, int hi, double guess, Pred pred) {
  if (lo > hi) return hi + 1;
  long long g = hi + 1;
  if (std::isfinite(guess)) g = static_cast<long long>(std::ceil(guess));
  g = std::clamp<long long>(g, lo, static_cast<long long>(hi) + 1);
  int a = lo, b = hi + 1;  // the answer lies in [a, b]
  // A few exact steps around the guess settle nearly every case.
  for (int step = 0; step < 3; ++step) {
    const int s = static_cast<int>(g);
    const bool here = s > hi ? true : pred(s);
    if (here) {
      b = s;
      if (s == a || !pred(s - 1)) return s;
      b = s - 1;
      g = s - 1;
    } else {
      a = s + 1;
      if (a > hi) return hi + 1;
      g = s + 1;
    }
    if (a >= b) return b;
  }
  // Bisection over what is left.
  while (a < b) {
    const int m = a + (b - a) / 2;
    if (m > hi || pred(m)) {
      b = m;
    } else {
      a = m + 1;
    }
  }
  return a;
}

#define VELODOC_ALWAYS_INLINE __attribute__((always_inline)) inline

VELODOC_ALWAYS_INLINE int CountBits(const uint64_t* lane, int from, int to) {
  if (to < from) return 0;
  const int w0 = from >> 6, w1 = to >> 6;
  const uint64_t headMask = ~uint64_t{0} << (from & 63);
  const uint64_t tailMask = (to & 63) == 63 ? ~uint64_t{0} : ((uint64_t{1} << ((to & 63) + 1)) - 1);
  if (w0 == w1) return std::popcount(lane[w0] & headMask & tailMask);
  int n = std::popcount(lane[w0] & headMask);
  for (int w = w0 + 1; w < w1; ++w) n += std::popcount(lane[w]);
  return n + std::popcount(lane[w1] & tailMask);
}

// Dark samples on one line: positions s0..s1, lane(s) monotone (rising when
// rising is true, else falling), lanes outside [laneLo, laneHi] not counted.
// Stops once the count reaches stopAt. lanePos(x) estimates the position at
// which the line's value before the + 0.5 and the truncation equals x.
template <class Lane, class LanePos>
int CountDarkOnLine(const uint64_t* bits, size_t words, const uint8_t* dark, const int32_t* next,
                    const int32_t* prev, int s0, int s1, int laneLo, int laneHi, bool rising, Lane lane,
                    LanePos lanePos, int stopAt) {
  int count = 0;
  int s = s0;
  if (rising) {
    // First s with lane(s) >= target.
    const auto firstAtLeast = [&](int target, int from) {
      return FirstTrue(from, s1, lanePos(target - 0.5), [&](int v) { return lane(v) >= target; });
    };
    while (s <= s1) {
      const int l = lane(s);
      if (l < laneLo) {
        s = firstAtLeast(laneLo, s + 1);
        continue;
      }
      if (l > laneHi) break;
      if (!dark[l]) {
        const int ln = next[l];
        if (ln > laneHi) break;
        s = firstAtLeast(ln, s + 1);
        continue;
      }
      const int e = firstAtLeast(l + 1, s + 1) - 1;
      count += CountBits(bits + static_cast<size_t>(l) * words, s, e);
      if (count >= stopAt) return count;
      s = e + 1;
    }
  } else {
    const auto firstAtMost = [&](int target, int from) {
      return FirstTrue(from, s1, lanePos(target + 0.5), [&](int v) { return lane(v) <= target; });
    };
    while (s <= s1) {
      const int l = lane(s);
      if (l > laneHi) {
        s = firstAtMost(laneHi, s + 1);
        continue;
      }
      if (l < laneLo) break;
      if (!dark[l]) {
        const int lp = prev[l];
        if (lp < laneLo) break;
        s = firstAtMost(lp, s + 1);
        continue;
      }
      const int e = firstAtMost(l - 1, s + 1) - 1;
      count += CountBits(bits + static_cast<size_t>(l) * words, s, e);
      if (count >= stopAt) return count;
      s = e + 1;
    }
  }
  return count;
}

// Samples whose value before the truncation lies this close to a whole
// number are evaluated exactly for every line; for all others the lane is the
// line's offset plus the floor of a value that does not depend on the line,
// because the rounding of the exact expression stays below 1e-10 for pages of
// up to 32767 pixels and slopes of at most 1.
constexpr double kTieMargin = 1e-9;

// Whether x lies within kTieMargin of a whole number, as |x - floor(x +
// 0.5)| < kTieMargin reads it; f receives floor(x). The nearer of x - f and
// (f + 1) - x is computed exactly whenever it is below 0.5, so both read the
// same exact distance.
VELODOC_ALWAYS_INLINE bool FloorOrTie(double x, double& f) {
  f = std::floor(x);
  return x - f < kTieMargin || (f + 1.0) - x < kTieMargin;
}

// The positions of a pattern are taken in blocks of this many.
constexpr int kBlockLength = 32;

// The lanes of one line of a search: the same for every line up to the line's
// own offset (its row for horizontal lines, its column for vertical ones).
// Sample s lies in raw lane offset + m where it belongs to a run with m; ties
// are left out of the runs. The positions s0..s1 are cut into blocks of
// kBlockLength, and a block's runs and ties are found when a count first asks
// for them: a count whose lines all reach the allowance early never looks at
// most of them.
//
// value(s): the line-independent part of the value before truncation. It is
// monotone in s (a product or quotient by the same tangent, then the same
// sums), so the samples of one run (a floor m, no tie) are consecutive and the
// first sample past a run is a tie or has another floor. slope: about how much
// the value changes from one sample to the next. Where runs are longer than
// two samples, each run's end is looked for where the slope puts it and
// settled by value() itself.
template <class Value>
class LinePattern {
 public:
  struct Block {
    int from = 0, to = -1;         // the positions
    int runBegin = 0, runEnd = 0;  // into first, last, m
    int tieBegin = 0, tieEnd = 0;  // into ties
    int32_t mLo = 0, mHi = 0;      // the least and the greatest m of its runs
    bool made = false;
  };
  // LaneAt(s) of a tie.
  static constexpr int32_t kTie = std::numeric_limits<int32_t>::min();

  LinePattern(int s0, int s1, Value value, double slope)
      : m_s0(s0), m_s1(s1), m_value(value), m_slope(slope), m_stepwise(!(std::fabs(slope) < 0.4)) {
    const int samples = std::max(0, s1 - s0 + 1);
    m_blocks.resize(static_cast<size_t>((samples + kBlockLength - 1) / kBlockLength));
    const double runs =
        std::min(1.0, std::fabs(slope)) * samples + static_cast<double>(m_blocks.size()) + 1.0;
    const size_t reserve = static_cast<size_t>(std::min<double>(samples, runs));
    first.reserve(reserve);
    last.reserve(reserve);
    m.reserve(reserve);
    m_laneAt.resize(static_cast<size_t>(samples));
  }

  int Blocks() const { return static_cast<int>(m_blocks.size()); }
  const Block& At(int b) {
    Block& block = m_blocks[static_cast<size_t>(b)];
    if (!block.made) Make(b, block);
    return block;
  }

  // The m of sample s of a made block, kTie for a tie.
  int32_t LaneAt(int s) const { return m_laneAt[static_cast<size_t>(s - m_s0)]; }

  std::vector<int32_t> first, last, m;
  std::vector<int32_t> ties;

 private:
  void Make(int b, Block& block) {
    const int from = m_s0 + b * kBlockLength, to = std::min(m_s1, from + kBlockLength - 1);
    block.runBegin = static_cast<int>(first.size());
    block.tieBegin = static_cast<int>(ties.size());
    block.from = from;
    block.to = to;
    const auto add = [this](int a, int z, double lane) {
      first.push_back(a);
      last.push_back(z);
      m.push_back(static_cast<int32_t>(lane));
      std::fill(m_laneAt.begin() + (a - m_s0), m_laneAt.begin() + (z - m_s0 + 1), static_cast<int32_t>(lane));
    };
    const auto tie = [this](int s) {
      ties.push_back(s);
      m_laneAt[static_cast<size_t>(s - m_s0)] = kTie;
    };
    if (m_stepwise) {  // runs of a few samples: sample by sample
      int a = from, z = from - 2;
      double lane = 0.0;
      for (int s = from; s <= to; ++s) {
        double f;
        if (FloorOrTie(m_value(s), f)) {
          tie(s);
          continue;
        }
        if (z == s - 1 && f == lane) {
          z = s;
          continue;
        }
        if (z >= a) add(a, z, lane);
        a = z = s;
        lane = f;
      }
      if (z >= a) add(a, z, lane);
    } else {
      for (int s = from; s <= to;) {
        const double x = m_value(s);
        double lane;
        if (FloorOrTie(x, lane)) {
          tie(s++);
          continue;
        }
        const double guess = m_slope > 0.0   ? s + (lane + 1.0 - x) / m_slope
                             : m_slope < 0.0 ? s + (lane - x) / m_slope
                                             : std::numeric_limits<double>::infinity();
        const int end = FirstTrue(s + 1, to, guess,
                                  [&](int v) {
                                    double f;
                                    return FloorOrTie(m_value(v), f) || f != lane;
                                  }) -
                        1;
        add(s, end, lane);
        s = end + 1;
      }
    }
    block.runEnd = static_cast<int>(first.size());
    block.tieEnd = static_cast<int>(ties.size());
    if (block.runEnd > block.runBegin) {
      const auto [lo, hi] = std::minmax_element(m.begin() + block.runBegin, m.begin() + block.runEnd);
      block.mLo = *lo;
      block.mHi = *hi;
    }
    block.made = true;
  }

  int m_s0, m_s1;
  Value m_value;
  double m_slope;
  bool m_stepwise;
  std::vector<Block> m_blocks;
  std::vector<int32_t> m_laneAt;
};

// The lines of one count that follow a pattern: rows j of a band
// (horizontal) or columns i (vertical), each offset by its own number.
struct PatternLines {
  // The lines' own plane (lane = a line's lane, bits along the positions) for
  // the ties, with its light-lane index.
  const uint64_t* bits = nullptr;
  size_t words = 0;
  const uint8_t* dark = nullptr;
  const int32_t* next = nullptr;
  // The crossing plane: one lane per sample position, one bit per lane of the
  // lines (columns for horizontal lines, rows for vertical ones).
  const uint64_t* crossBits = nullptr;
  size_t crossWords = 0;
  int laneLo = 0, laneHi = -1;
  int allowance = 0;
  double t = 0.0;
  double pt = 0.0;  // rows: pivot x t
  int height = 0;   // columns: the page height
  bool rows = true;
};

// The lines over lanes laneLo..laneHi of a packed plane, its light-lane index
// and the crossing plane.
template <typename Plane, typename Index>
PatternLines LinesOver(const Plane& plane, const Index& index, const Plane& cross, int laneLo, int laneHi,
                       int allowance, double t) {
  PatternLines in;
  in.bits = plane.bits.data();
  in.words = plane.words;
  in.dark = index.dark.data();
  in.next = index.next.data();
  in.crossBits = cross.bits.data();
  in.crossWords = cross.words;
  in.laneLo = laneLo;
  in.laneHi = laneHi;
  in.allowance = allowance;
  in.t = t;
  return in;
}

// The lane that the line samples at a tie position, by the rule itself.
VELODOC_ALWAYS_INLINE int ExactLaneOf(const PatternLines& in, int line, int s) {
  if (in.rows) return SampledRow(s, line, in.t, in.pt);
  return SampledColumn(s, in.height * 0.5 - line * in.t, in.t);
}

VELODOC_ALWAYS_INLINE bool BitAt(const uint64_t* bits, size_t words, int lane, int s) {
  return (bits[static_cast<size_t>(lane) * words + static_cast<size_t>(s >> 6)] >> (s & 63)) & 1u;
}

// 64 bits of a lane from bit `from` on; bits before the lane's start or past
// its end read as 0.
VELODOC_ALWAYS_INLINE uint64_t Window64(const uint64_t* lane, long long words, long long from) {
  const long long w = from >> 6;
  const int shift = static_cast<int>(from & 63);
  const auto word = [&](long long i) { return i >= 0 && i < words ? lane[i] : uint64_t{0}; };
  const uint64_t low = word(w) >> shift;
  return shift ? low | (word(w + 1) << (64 - shift)) : low;
}

// Bits lo..hi set (0 <= lo <= hi <= 63).
VELODOC_ALWAYS_INLINE uint64_t BitRange(int lo, int hi) {
  const uint64_t upTo = hi == 63 ? ~uint64_t{0} : (uint64_t{1} << (hi + 1)) - 1;
  return upTo & (~uint64_t{0} << lo);
}

// The dark-sample counts of 64 lines, bit-sliced: bit k of slice i is bit i of
// line k's counter. Each counter starts at 2^K - allowance, so that a line has
// reached the allowance when its counter carries out of the top slice; such a
// line is done for good (its counter may go on and wrap, which changes
// nothing). kSlices is K where it is known when compiling (0: not known): the
// first two slices then take every addition without a branch, the others only
// a carry out of them.
template <int kSlices>
struct GroupCounters {
  static constexpr int kMost = kSlices > 0 ? kSlices : 31;
  uint64_t slice[kMost] = {};
  int slices = kSlices;
  uint64_t done = 0;

  explicit GroupCounters(int allowance) {
    slices = std::bit_width(static_cast<unsigned>(allowance));
    const uint64_t start = (uint64_t{1} << slices) - static_cast<uint64_t>(allowance);
    for (int i = 0; i < slices; ++i) slice[i] = (start >> i) & 1u ? ~uint64_t{0} : 0;
  }
  VELODOC_ALWAYS_INLINE void Add(uint64_t samples) {
    uint64_t carry = samples;
    if constexpr (kSlices > 0) {
      for (int i = 0; i < 2; ++i) {
        const uint64_t next = slice[i] & carry;
        slice[i] ^= carry;
        carry = next;
      }
      if (carry) {
        for (int i = 2; i < kSlices; ++i) {
          const uint64_t next = slice[i] & carry;
          slice[i] ^= carry;
          carry = next;
        }
      }
    } else {
      for (int i = 0; i < slices && carry; ++i) {
        const uint64_t next = slice[i] & carry;
        slice[i] ^= carry;
        carry = next;
      }
    }
    done |= carry;
  }
};

// The blocks of a count are taken in this many rounds: block phase, then
// phase + kBlockStride, and so on. A line's samples then come from all over
// its length early, so that on a page of large dark and light areas each line
// reaches the allowance after a few blocks instead of after crossing a light
// area first. Which lines reach it does not depend on the order.
constexpr int kBlockStride = 16;

// A block of more runs than this is taken sample by sample where it can be.
constexpr int kFlatRuns = 6;

// The blank lines among laneLo..laneHi, counted 64 lines at a time. At a run's
// positions the 64 lines of a group sample 64 consecutive raw lanes, which are
// 64 consecutive bits of the crossing plane at that position; ties are
// evaluated line by line. A run whose lanes are all light is passed over. A
// group ends as soon as all its lines have reached the allowance.
template <int kSlices, class Pattern>
int CountBlankPatternLinesWith(const PatternLines& in, Pattern& p) {
  const long long crossWords = static_cast<long long>(in.crossWords);
  int blank = 0;
  for (int g0 = in.laneLo; g0 <= in.laneHi; g0 += 64) {
    const int lines = std::min(64, in.laneHi - g0 + 1);
    const uint64_t valid = BitRange(0, lines - 1);
    GroupCounters<kSlices> c(in.allowance);
    for (int phase = 0; phase < kBlockStride && (c.done & valid) != valid; ++phase) {
      for (int b = phase; b < p.Blocks() && (c.done & valid) != valid; b += kBlockStride) {
        const auto& block = p.At(b);
        for (int i = block.tieBegin; i < block.tieEnd; ++i) {
          const int s = p.ties[static_cast<size_t>(i)];
          uint64_t samples = 0;
          for (int k = 0; k < lines; ++k) {
            const int l = ExactLaneOf(in, g0 + k, s);
            if (l >= in.laneLo && l <= in.laneHi && BitAt(in.bits, in.words, l, s))
              samples |= uint64_t{1} << k;
          }
          c.Add(samples);
        }
        if (lines == 64 && block.runEnd - block.runBegin > kFlatRuns &&
            static_cast<long long>(g0) + block.mLo >= in.laneLo &&
            static_cast<long long>(g0) + block.mHi + 63 <= in.laneHi &&
            (static_cast<long long>(g0) + block.mHi + 64) >> 6 < crossWords) {
          // Short runs whose windows all lie inside the lanes: sample by
          // sample, each window read straight (both its words lie inside the
          // crossing plane's lane).
          for (int s = block.from; s <= block.to; ++s) {
            const int32_t lane = p.LaneAt(s);
            if (lane == Pattern::kTie) continue;
            const long long base = static_cast<long long>(g0) + lane;
            const uint64_t* at =
                in.crossBits + static_cast<size_t>(s) * in.crossWords + static_cast<size_t>(base >> 6);
            const int shift = static_cast<int>(base & 63);
            // The second word shifted in two steps, so that a shift of 0 takes none of it.
            const uint64_t window = (at[0] >> shift) | ((at[1] << 1) << (63 - shift));
            if (const uint64_t samples = window & ~c.done) c.Add(samples);
          }
          continue;
        }
        for (int r = block.runBegin; r < block.runEnd; ++r) {
          const long long base = static_cast<long long>(g0) + p.m[r];  // the raw lane of line g0
          // Raw lane -1 is lane 0 (the truncation of a value in (-1, 0)).
          const int minusOne =
              in.laneLo == 0 && base <= -1 && base + lines - 1 >= -1 ? static_cast<int>(-1 - base) : -1;
          const long long kLo = std::max<long long>(0, in.laneLo - base);
          const long long kHi = std::min<long long>(lines - 1, in.laneHi - base);
          uint64_t lanes = 0;
          if (kLo <= kHi && in.next[base + kLo] <= base + kHi)
            lanes = BitRange(static_cast<int>(kLo), static_cast<int>(kHi));
          const bool laneZero = minusOne >= 0 && in.dark[0] && !((c.done >> minusOne) & 1u);
          if (!(lanes & ~c.done) && !laneZero) continue;
          const long long word = base >> 6;
          const int shift = static_cast<int>(base & 63);
          if (!laneZero && word >= 0 && word + (shift ? 1 : 0) < crossWords) {
            // The window lies inside every lane: read it straight.
            const uint64_t* at = in.crossBits + static_cast<size_t>(p.first[r]) * in.crossWords + word;
            for (int s = p.first[r]; s <= p.last[r]; ++s, at += in.crossWords) {
              const uint64_t window = shift ? (at[0] >> shift) | (at[1] << (64 - shift)) : at[0];
              if (const uint64_t samples = window & lanes & ~c.done) c.Add(samples);
            }
            continue;
          }
          for (int s = p.first[r]; s <= p.last[r]; ++s) {
            uint64_t samples =
                Window64(in.crossBits + static_cast<size_t>(s) * in.crossWords, crossWords, base) & lanes;
            if (laneZero && BitAt(in.crossBits, in.crossWords, s, 0)) samples |= uint64_t{1} << minusOne;
            if (samples) c.Add(samples);
          }
        }
      }
    }
    blank += std::popcount(valid & ~c.done);
  }
  return blank;
}

#if defined(VELODOC_WIDE_COUNTS)
// GCC 12 reads the undefined vectors inside its own intrinsics as uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define VELODOC_AVX512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq")))

// GroupCounters for eight groups side by side, one 64-bit element each
// (aligned explicitly: outside vector code the vector type is aligned to 16
// bytes only).
template <int kSlices>
struct alignas(64) WideCounters {
  static constexpr int kMost = kSlices > 0 ? kSlices : 31;
  __m512i slice[kMost];
  int slices = kSlices;
  __m512i done;

  VELODOC_AVX512 explicit WideCounters(int allowance) {
    slices = std::bit_width(static_cast<unsigned>(allowance));
    const uint64_t start = (uint64_t{1} << slices) - static_cast<uint64_t>(allowance);
    for (int i = 0; i < slices; ++i) slice[i] = _mm512_set1_epi64((start >> i) & 1u ? -1 : 0);
    done = _mm512_setzero_si512();
  }
  VELODOC_AVX512 VELODOC_ALWAYS_INLINE void Add(__m512i samples) {
    __m512i carry = samples;
    if constexpr (kSlices > 0) {
      for (int i = 0; i < 2; ++i) {
        const __m512i next = _mm512_and_si512(slice[i], carry);
        slice[i] = _mm512_xor_si512(slice[i], carry);
        carry = next;
      }
      if (_mm512_test_epi64_mask(carry, carry)) {
        for (int i = 2; i < kSlices; ++i) {
          const __m512i next = _mm512_and_si512(slice[i], carry);
          slice[i] = _mm512_xor_si512(slice[i], carry);
          carry = next;
        }
      }
    } else {
      for (int i = 0; i < slices && _mm512_test_epi64_mask(carry, carry); ++i) {
        const __m512i next = _mm512_and_si512(slice[i], carry);
        slice[i] = _mm512_xor_si512(slice[i], carry);
        carry = next;
      }
    }
    done = _mm512_or_si512(done, carry);
  }
};

// The 512 lines of eight groups: the lines g0 .. g0 + 511, group k in
// element k.
struct alignas(64) WideGroups {
  int g0 = 0;
  __m512i valid;   // the lines that exist, by group
  __m512i offset;  // 64 k
};

// The 512 consecutive bits of a crossing-plane lane from raw lane `base` on
// (group k from base + 64 k), with the bits of lanes outside laneLo..laneHi
// cleared; lanes past the plane's words read as 0.
VELODOC_AVX512 VELODOC_ALWAYS_INLINE __m512i WideWindow(const PatternLines& in, const WideGroups& g, int s,
                                                        long long base) {
  const long long words = static_cast<long long>(in.crossWords);
  const long long w = base >> 6;
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(base & 63));
  const __m128i back = _mm_cvtsi32_si128(64 - static_cast<int>(base & 63));  // 64 shifts everything out
  const uint64_t* lane = in.crossBits + static_cast<size_t>(s) * in.crossWords;
  __m512i lo, hi;
  if (w >= 0 && w + 9 <= words) {
    lo = _mm512_loadu_si512(lane + w);
    hi = _mm512_loadu_si512(lane + w + 1);
  } else {
    // Only the words inside the lane are read.
    const auto inside = [words](long long first) {
      const long long lo = std::clamp<long long>(-first, 0, 8),
                      hi = std::clamp<long long>(words - first, 0, 8);
      return static_cast<__mmask8>(((1u << hi) - 1u) & ~((1u << lo) - 1u));
    };
    const uintptr_t at = reinterpret_cast<uintptr_t>(lane) + static_cast<uintptr_t>(w * 8);
    lo = _mm512_maskz_loadu_epi64(inside(w), reinterpret_cast<const void*>(at));
    hi = _mm512_maskz_loadu_epi64(inside(w + 1), reinterpret_cast<const void*>(at + 8));
  }
  __m512i window = _mm512_or_si512(_mm512_srl_epi64(lo, shift), _mm512_sll_epi64(hi, back));
  if (base < in.laneLo || base + 511 > in.laneHi) {
    // Bit b of group k is lane base + 64 k + b: keep laneLo - (base + 64 k)
    // <= b <= laneHi - (base + 64 k).
    const __m512i first = _mm512_sub_epi64(_mm512_set1_epi64(in.laneLo - base), g.offset);
    const __m512i last = _mm512_sub_epi64(_mm512_set1_epi64(in.laneHi - base), g.offset);
    const __m512i ones = _mm512_set1_epi64(-1);
    const __m512i zero = _mm512_setzero_si512(), all = _mm512_set1_epi64(64);
    // Shifts of 64 or more give 0.
    const __m512i low = _mm512_sllv_epi64(ones, _mm512_min_epi64(_mm512_max_epi64(first, zero), all));
    const __m512i high = _mm512_srlv_epi64(
        ones, _mm512_min_epi64(_mm512_max_epi64(_mm512_sub_epi64(_mm512_set1_epi64(63), last), zero), all));
    window = _mm512_and_si512(window, _mm512_and_si512(low, high));
    // Raw lane -1 is lane 0 (the truncation of a value in (-1, 0)).
    if (in.laneLo == 0 && base <= -1 && base + 511 >= -1 && BitAt(in.crossBits, in.crossWords, s, 0)) {
      const long long k = (-1 - base) >> 6;
      alignas(64) uint64_t add[8] = {};
      add[k] = uint64_t{1} << ((-1 - base) & 63);
      window = _mm512_or_si512(window, _mm512_load_si512(add));
    }
  }
  return window;
}

// CountBlankPatternLinesWith over eight groups at a time: the same samples
// reach the same lines, so the same lines reach the allowance.
template <int kSlices, class Pattern>
VELODOC_AVX512 int CountBlankPatternLinesWide(const PatternLines& in, Pattern& p) {
  int blank = 0;
  alignas(64) uint64_t lanes[8];
  for (int next = in.laneLo; next <= in.laneHi; next += 512) {
    // The last 512 lines end at laneHi where there are as many: the lines
    // already counted are left out of it.
    const int g0 = std::max(in.laneLo, std::min(next, in.laneHi - 511));
    WideGroups g;
    g.g0 = g0;
    for (int k = 0; k < 8; ++k) {
      const long long lo = std::clamp<long long>(static_cast<long long>(next) - (g0 + 64 * k), 0, 64);
      const long long hi =
          std::clamp<long long>(static_cast<long long>(in.laneHi) - (g0 + 64 * k) + 1, 0, 64);
      lanes[k] = hi > lo ? BitRange(static_cast<int>(lo), static_cast<int>(hi) - 1) : 0;
    }
    g.valid = _mm512_load_si512(lanes);
    g.offset = _mm512_set_epi64(448, 384, 320, 256, 192, 128, 64, 0);
    const long long lastLine = std::min<long long>(in.laneHi, static_cast<long long>(g0) + 511);
    WideCounters<kSlices> c(in.allowance);
    const long long crossWords = static_cast<long long>(in.crossWords);
    const auto finished = [&c, &g ]() VELODOC_AVX512 __attribute__((always_inline)) {
      return _mm512_cmpneq_epi64_mask(_mm512_and_si512(c.done, g.valid), g.valid) == 0;
    };
    for (int phase = 0; phase < kBlockStride && !finished(); ++phase) {
      for (int b = phase; b < p.Blocks() && !finished(); b += kBlockStride) {
        const auto& block = p.At(b);
        for (int i = block.tieBegin; i < block.tieEnd; ++i) {
          const int s = p.ties[static_cast<size_t>(i)];
          for (int k = 0; k < 8; ++k) {
            uint64_t samples = 0;
            for (int j = 0; j < 64 && g0 + 64 * k + j <= lastLine; ++j) {
              const int l = ExactLaneOf(in, g0 + 64 * k + j, s);
              if (l >= in.laneLo && l <= in.laneHi && BitAt(in.bits, in.words, l, s))
                samples |= uint64_t{1} << j;
            }
            lanes[k] = samples;
          }
          c.Add(_mm512_load_si512(lanes));
        }
        const auto add = [&](int s, long long base) VELODOC_AVX512 __attribute__((always_inline)) {
          const __m512i samples = _mm512_andnot_si512(c.done, WideWindow(in, g, s, base));
          if (_mm512_test_epi64_mask(samples, samples)) c.Add(samples);
        };
        // Where every window lies inside the lanes and inside the plane's
        // words, it is read straight.
        const auto inside = [&](long long lo, long long hi) {
          return lo >= in.laneLo && hi + 511 <= in.laneHi && (hi >> 6) + 9 <= crossWords;
        };
        const auto addInside = [&](const uint64_t* at, int shift) VELODOC_AVX512
            __attribute__((always_inline)) {
          const __m512i window =
              _mm512_or_si512(_mm512_srl_epi64(_mm512_loadu_si512(at), _mm_cvtsi32_si128(shift)),
                              _mm512_sll_epi64(_mm512_loadu_si512(at + 1), _mm_cvtsi32_si128(64 - shift)));
          const __m512i samples = _mm512_andnot_si512(c.done, window);
          if (_mm512_test_epi64_mask(samples, samples)) c.Add(samples);
        };
        if (block.runEnd - block.runBegin > kFlatRuns) {
          if (inside(static_cast<long long>(g0) + block.mLo, static_cast<long long>(g0) + block.mHi)) {
            for (int s = block.from; s <= block.to; ++s) {
              const int32_t lane = p.LaneAt(s);
              if (lane == Pattern::kTie) continue;
              const int base = g0 + lane;
              addInside(in.crossBits + static_cast<size_t>(s) * in.crossWords + (base >> 6), base & 63);
            }
            continue;
          }
          for (int s = block.from; s <= block.to; ++s) {
            const int32_t lane = p.LaneAt(s);
            if (lane != Pattern::kTie) add(s, static_cast<long long>(g0) + lane);
          }
          continue;
        }
        for (int r = block.runBegin; r < block.runEnd; ++r) {
          const long long base = static_cast<long long>(g0) + p.m[r];
          // A run whose lanes are all light adds nothing.
          const long long from = std::max<long long>(in.laneLo, base),
                          to = std::min<long long>(in.laneHi, base + 511);
          const bool laneZero = in.laneLo == 0 && base <= -1 && base + 511 >= -1;
          if (!laneZero && (from > to || in.next[from] > to)) continue;
          if (inside(base, base)) {
            const uint64_t* at = in.crossBits + static_cast<size_t>(p.first[r]) * in.crossWords +
                                 static_cast<size_t>(base >> 6);
            for (int s = p.first[r]; s <= p.last[r]; ++s, at += in.crossWords)
              addInside(at, static_cast<int>(base & 63));
            continue;
          }
          for (int s = p.first[r]; s <= p.last[r]; ++s) add(s, base);
        }
      }
    }
    _mm512_store_si512(lanes, _mm512_andnot_si512(c.done, g.valid));
    for (uint64_t l : lanes) blank += std::popcount(l);
  }
  return blank;
}

template <class Pattern>
VELODOC_AVX512 int CountBlankPatternLinesWide(const PatternLines& in, Pattern& p) {
  switch (std::bit_width(static_cast<unsigned>(in.allowance))) {
    case 4: return CountBlankPatternLinesWide<4>(in, p);
    case 5: return CountBlankPatternLinesWide<5>(in, p);
    case 6: return CountBlankPatternLinesWide<6>(in, p);
    case 7: return CountBlankPatternLinesWide<7>(in, p);
    case 8: return CountBlankPatternLinesWide<8>(in, p);
    default: return CountBlankPatternLinesWide<0>(in, p);
  }
}
#pragma GCC diagnostic pop
#endif

template <class Pattern>
int CountBlankPatternLines(const PatternLines& in, Pattern& p) {
  if (in.allowance < 1) return 0;  // every line has reached it
#if defined(VELODOC_WIDE_COUNTS)
  if (UseAvx512Kernels()) return CountBlankPatternLinesWide(in, p);
#endif
  switch (std::bit_width(static_cast<unsigned>(in.allowance))) {
    case 4: return CountBlankPatternLinesWith<4>(in, p);  // the text mask's 10
    case 5: return CountBlankPatternLinesWith<5>(in, p);
    case 6: return CountBlankPatternLinesWith<6>(in, p);
    case 7: return CountBlankPatternLinesWith<7>(in, p);
    case 8: return CountBlankPatternLinesWith<8>(in, p);
    default: return CountBlankPatternLinesWith<0>(in, p);
  }
}

// Turns a 64 x 64 bit block: bit j of word i goes to bit i of word j.
void TransposeBits64(uint64_t a[64]) {
  uint64_t m = 0x00000000FFFFFFFFull;
  for (int j = 32; j != 0; j >>= 1, m ^= (m << j)) {
    for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      const uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
      a[k] ^= t << j;
      a[k | j] ^= t;
    }
  }
}

// Bit x of word x / 64 set where the byte is below `below` (255 for a mask:
// every byte but 255 is dark).
void PackDarkRow(const uint8_t* row, int width, uint8_t below, uint64_t* out) {
  const int words = (width + 63) / 64;
  int x = 0;
  for (int w = 0; w < words; ++w) {
    uint64_t word = 0;
    const int end = std::min(width, x + 64);
#if defined(__SSE2__)
    if (end - x == 64) {
      const __m128i limit = _mm_set1_epi8(static_cast<char>(below));
      const __m128i zero = _mm_setzero_si128();
      for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 16 * k));
        // below - v saturates to 0 exactly where v is at or above the limit.
        const uint32_t light =
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(limit, v), zero)));
        word |= static_cast<uint64_t>(~light & 0xFFFFu) << (16 * k);
      }
      out[w] = word;
      x = end;
      continue;
    }
#endif
    for (int i = x; i < end; ++i) word |= static_cast<uint64_t>(row[i] < below) << (i - x);
    out[w] = word;
    x = end;
  }
}

#if defined(VELODOC_WIDE_COUNTS)
// PackDarkRow with one comparison for 64 bytes.
VELODOC_AVX512 void PackDarkRowAvx512(const uint8_t* row, int width, uint8_t below, uint64_t* out) {
  const __m512i limit = _mm512_set1_epi8(static_cast<char>(below));
  int x = 0;
  for (; x + 64 <= width; x += 64) out[x >> 6] = _mm512_cmplt_epu8_mask(_mm512_loadu_si512(row + x), limit);
  if (x < width) {
    const __mmask64 inside = (uint64_t{1} << (width - x)) - 1;  // 1 .. 63 bytes
    out[x >> 6] = _mm512_mask_cmplt_epu8_mask(inside, _mm512_maskz_loadu_epi8(inside, row + x), limit);
  }
}
#endif

}  // namespace

BlankRowGeometry BlankRowGeometryFor(int width, int height, int method, int columns) {
  BlankRowGeometry g;
  g.marginX = width / 20;
  g.marginY = height / 20;
  g.bandWidth = (width - 2 * g.marginX) / ColumnCount(columns);
  g.inset = (g.bandWidth % 100) / 2;
  g.allowance = AllowanceFor(method, width);
  return g;
}

BlankColumnGeometry BlankColumnGeometryFor(int width, int height, int method, int columns) {
  BlankColumnGeometry g;
  g.inset = (((width - 2 * (width / 20)) / ColumnCount(columns)) % 100) / 2;
  g.firstRow = height / 20;
  g.lastRow = height - height / 20 - 1;
  g.allowance = AllowanceFor(method, height);
  return g;
}

int CountBlankRowsDirect(const uint8_t* mask, int width, int height, double t, int method, int columns) {
  if (!mask || width <= 0 || height <= 0) return 0;
  const BlankRowGeometry g = BlankRowGeometryFor(width, height, method, columns);
  const size_t stride = static_cast<size_t>(GrayRowStride(width));
  const int n = g.allowance;
  int blank = 0;
  for (int band = 0; band < ColumnCount(columns); ++band) {
    const int c0 = g.FirstColumn(band), c1 = g.LastColumn(band);
    const double pt = g.Pivot(band) * t;
    for (int j = g.marginY; j <= height - g.marginY - 1; ++j) {
      int count = 0;
      for (int v = c0; v <= c1; ++v) {
        const int r = SampledRow(v, j, t, pt);
        if (r >= g.marginY && r < height - g.marginY &&
            mask[static_cast<size_t>(height - 1 - r) * stride + static_cast<size_t>(v)] != 255) {
          if (++count > n) break;
        }
      }
      if (count < n) ++blank;
    }
  }
  return blank;
}

int CountBlankColumnsDirect(const uint8_t* mask, int width, int height, double t, int method, int columns) {
  if (!mask || width <= 0 || height <= 0) return 0;
  const BlankColumnGeometry g = BlankColumnGeometryFor(width, height, method, columns);
  const size_t stride = static_cast<size_t>(GrayRowStride(width));
  const int n = g.allowance;
  int blank = 0;
  for (int i = g.inset; i <= width - g.inset - 1; ++i) {
    const double k = height * 0.5 - i * t;
    int count = 0;
    for (int j = g.firstRow; j <= g.lastRow; ++j) {
      const int c = SampledColumn(j, k, t);
      if (c >= g.inset && c <= width - g.inset - 1 &&
          mask[static_cast<size_t>(height - 1 - j) * stride + static_cast<size_t>(c)] != 255) {
        if (++count > n) break;
      }
    }
    if (count < n) ++blank;
  }
  return blank;
}

// ---------------------------------------------------------------------------
// CSkewProjection

void CSkewProjection::Clear() {
  m_nWidth = m_nHeight = 0;
  m_rows = LanePlane{};
  m_columns = LanePlane{};
  m_rowIndexes.clear();
  m_columnIndexes.clear();
  for (auto& a : m_rowCounts)
    for (auto& m : a) m.clear();
  for (auto& a : m_columnCounts)
    for (auto& m : a) m.clear();
}

void CSkewProjection::SetMask(const uint8_t* mask, int width, int height) {
  SetPlaneBelow(mask, width, height, 255);
}

void CSkewProjection::SetLight(int width, int height) {
  Clear();
  if (width <= 0 || height <= 0) return;
  m_nWidth = width;
  m_nHeight = height;
  m_rows.lanes = height;
  m_rows.positions = width;
  m_rows.words = static_cast<size_t>((width + 63) / 64);
  m_rows.bits.assign(m_rows.words * static_cast<size_t>(height), 0);
}

void CSkewProjection::SetPlaneBelow(const uint8_t* plane, int width, int height, int below) {
  if (!plane) width = 0;
  SetLight(width, height);
  if (Empty()) return;
  if (below <= 0) return;  // nothing is dark
  if (below > 255) {       // everything is dark
    for (int r = 0; r < height; ++r) {
      uint64_t* out = m_rows.bits.data() + static_cast<size_t>(r) * m_rows.words;
      for (int x = 0; x < width; x += 64) out[x >> 6] = BitRange(0, std::min(63, width - 1 - x));
    }
    return;
  }
  const size_t stride = static_cast<size_t>(GrayRowStride(width));
  auto pack = PackDarkRow;
#if defined(VELODOC_WIDE_COUNTS)
  if (UseAvx512Kernels()) pack = PackDarkRowAvx512;
#endif
  for (int r = 0; r < height; ++r) {
    pack(plane + static_cast<size_t>(height - 1 - r) * stride, width, static_cast<uint8_t>(below),
         m_rows.bits.data() + static_cast<size_t>(r) * m_rows.words);
  }
}

void CSkewProjection::BuildColumnPlane() {
  if (!m_columns.bits.empty() || Empty()) return;
  m_columns.lanes = m_nWidth;
  m_columns.positions = m_nHeight;
  m_columns.words = static_cast<size_t>((m_nHeight + 63) / 64);
  m_columns.bits.assign(m_columns.words * static_cast<size_t>(m_nWidth), 0);
  // Block by block: 64 rows by 64 columns turned in place. Bits past the
  // width are 0 in the row plane, rows past the height are taken as 0.
  uint64_t block[64];
  for (size_t rw = 0; rw < m_columns.words; ++rw) {
    const int r0 = static_cast<int>(rw * 64);
    const int rows = std::min(64, m_nHeight - r0);
    for (size_t cw = 0; cw < m_rows.words; ++cw) {
      uint64_t any = 0;
      for (int k = 0; k < 64; ++k) {
        block[k] = k < rows ? m_rows.bits[static_cast<size_t>(r0 + k) * m_rows.words + cw] : 0;
        any |= block[k];
      }
      if (!any) continue;
      TransposeBits64(block);
      const int c0 = static_cast<int>(cw * 64);
      const int columns = std::min(64, m_nWidth - c0);
      for (int k = 0; k < columns; ++k)
        m_columns.bits[static_cast<size_t>(c0 + k) * m_columns.words + rw] = block[k];
    }
  }
}

void CSkewProjection::BuildIndex(const LanePlane& plane, LaneIndex& index, int first, int last) {
  index.first = first;
  index.last = last;
  const int lanes = plane.lanes;
  index.dark.assign(static_cast<size_t>(lanes), 0);
  index.next.assign(static_cast<size_t>(lanes), lanes);
  index.prev.assign(static_cast<size_t>(lanes), -1);
  const int from = std::max(0, first), to = std::min(plane.positions - 1, last);
  for (int l = 0; l < lanes; ++l) {
    index.dark[l] = CountBits(plane.bits.data() + static_cast<size_t>(l) * plane.words, from, to) > 0;
  }
  int next = lanes;
  for (int l = lanes - 1; l >= 0; --l) {
    if (index.dark[l]) next = l;
    index.next[l] = next;
  }
  int prev = -1;
  for (int l = 0; l < lanes; ++l) {
    if (index.dark[l]) prev = l;
    index.prev[l] = prev;
  }
}

const CSkewProjection::LaneIndex& CSkewProjection::RowIndex(int firstColumn, int lastColumn) {
  for (const LaneIndex& i : m_rowIndexes)
    if (i.first == firstColumn && i.last == lastColumn) return i;
  m_rowIndexes.emplace_back();
  BuildIndex(m_rows, m_rowIndexes.back(), firstColumn, lastColumn);
  return m_rowIndexes.back();
}

const CSkewProjection::LaneIndex& CSkewProjection::ColumnIndex(int firstRow, int lastRow) {
  for (const LaneIndex& i : m_columnIndexes)
    if (i.first == firstRow && i.last == lastRow) return i;
  m_columnIndexes.emplace_back();
  BuildIndex(m_columns, m_columnIndexes.back(), firstRow, lastRow);
  return m_columnIndexes.back();
}

int CSkewProjection::CountBlankRows(double t, int method, int columns) {
  if (Empty()) return 0;
  // -0 samples the rows that 0 does: the first angle of both passes is counted once.
  if (t == 0.0) t = 0.0;
  const int bands = ColumnCount(columns);
  auto& memo = m_rowCounts[bands - 1][method == 1 ? 1 : 0];
  if (auto it = memo.find(TangentKey(t)); it != memo.end()) return it->second;

  const BlankRowGeometry g = BlankRowGeometryFor(m_nWidth, m_nHeight, method, columns);
  const int laneLo = g.marginY, laneHi = m_nHeight - g.marginY - 1;
  int blank = 0;
  for (int band = 0; band < bands; ++band) {
    const int c0 = g.FirstColumn(band), c1 = g.LastColumn(band);
    if (c1 < c0) {
      blank += std::max(0, laneHi - laneLo + 1);  // no samples: every line is blank
      continue;
    }
    const LaneIndex& index = RowIndex(c0, c1);
    if (index.next[laneLo] > laneHi) {  // no dark pixel in the band: every line is blank
      blank += laneHi - laneLo + 1;
      continue;
    }
    const double pt = g.Pivot(band) * t;
    if (std::fabs(t) <= 1.0) {
      LinePattern pattern(
          c0, c1, [t, pt](int v) { return v * t - pt + 0.5; }, t);
      BuildColumnPlane();
      PatternLines in = LinesOver(m_rows, index, m_columns, laneLo, laneHi, g.allowance, t);
      in.pt = pt;
      in.rows = true;
      blank += CountBlankPatternLines(in, pattern);
      continue;
    }
    for (int j = laneLo; j <= laneHi; ++j) {
      const double c = j - pt;  // the line's value at v = 0, before + 0.5
      const int count = CountDarkOnLine(
          m_rows.bits.data(), m_rows.words, index.dark.data(), index.next.data(), index.prev.data(), c0, c1,
          laneLo, laneHi, t >= 0.0, [&](int v) { return SampledRow(v, j, t, pt); },
          [&](double x) { return (x - c) / t; }, g.allowance);
      if (count < g.allowance) ++blank;
    }
  }
  memo.emplace(TangentKey(t), blank);
  return blank;
}

int CSkewProjection::CountBlankColumns(double t, int method, int columns) {
  if (Empty()) return 0;
  auto& memo = m_columnCounts[ColumnCount(columns) - 1][method == 1 ? 1 : 0];
  if (auto it = memo.find(TangentKey(t)); it != memo.end()) return it->second;

  BuildColumnPlane();
  const BlankColumnGeometry g = BlankColumnGeometryFor(m_nWidth, m_nHeight, method, columns);
  const int laneLo = g.inset, laneHi = m_nWidth - g.inset - 1;
  int blank = 0;
  if (g.firstRow <= g.lastRow) {
    const LaneIndex& index = ColumnIndex(g.firstRow, g.lastRow);
    if (laneLo > laneHi) {
      blank = 0;
    } else if (index.next[laneLo] > laneHi) {  // no dark pixel: every column is blank
      blank = laneHi - laneLo + 1;
    } else if (std::fabs(t) >= 1.0 && std::isfinite(t)) {
      const double half = m_nHeight * 0.5;
      LinePattern pattern(
          g.firstRow, g.lastRow, [t, half](int j) { return (j - half) / t + 0.5; }, 1.0 / t);
      PatternLines in = LinesOver(m_columns, index, m_rows, laneLo, laneHi, g.allowance, t);
      in.height = m_nHeight;
      in.rows = false;
      blank = CountBlankPatternLines(in, pattern);
    } else {
      for (int i = laneLo; i <= laneHi; ++i) {
        const double k = m_nHeight * 0.5 - i * t;
        const int count = CountDarkOnLine(
            m_columns.bits.data(), m_columns.words, index.dark.data(), index.next.data(), index.prev.data(),
            g.firstRow, g.lastRow, laneLo, laneHi, t > 0.0, [&](int j) { return SampledColumn(j, k, t); },
            [&](double x) { return x * t + k; }, g.allowance);
        if (count < g.allowance) ++blank;
      }
    }
  } else {
    blank = std::max(0, laneHi - laneLo + 1);
  }
  memo.emplace(TangentKey(t), blank);
  return blank;
}

// ---------------------------------------------------------------------------

namespace {

// The two passes as one row of angles from the negative limit to the positive
// one: the negative pass backwards, then the positive pass.
struct SearchRow {
  const SkewPassCurve& positive;
  const SkewPassCurve& negative;
  int Size() const { return static_cast<int>(negative.count.size() + positive.count.size()); }
  int Negatives() const { return static_cast<int>(negative.count.size()); }
  int Count(int i) const {
    return i < Negatives() ? negative.count[Negatives() - 1 - i] : positive.count[i - Negatives()];
  }
  float Angle(int i) const {
    return i < Negatives() ? -negative.theta[Negatives() - 1 - i] : positive.theta[i - Negatives()];
  }
  // Row index of the k-th angle evaluated.
  int OfEvaluated(int k) const {
    const int p = static_cast<int>(positive.count.size());
    return k < p ? Negatives() + k : Negatives() - 1 - (k - p);
  }
};

struct BestRun {
  int first = -1, last = -1;  // row indexes
  int count = 0;
};

// The run of the best count over row indexes lo..hi, the best taken first in
// the order of evaluation.
BestRun BestRunOf(const SearchRow& row, int lo, int hi) {
  BestRun run;
  for (int k = 0; k < row.Size(); ++k) {
    const int i = row.OfEvaluated(k);
    if (i < lo || i > hi) continue;
    if (run.first < 0 || row.Count(i) > run.count) {
      run.first = run.last = i;
      run.count = row.Count(i);
    }
  }
  if (run.first < 0) return run;
  while (run.first > lo && row.Count(run.first - 1) == run.count) --run.first;
  while (run.last < hi && row.Count(run.last + 1) == run.count) ++run.last;
  return run;
}

float CentreOf(const SearchRow& row, const BestRun& run) {
  return (row.Angle(run.first) + row.Angle(run.last)) * 0.5f;
}

}  // namespace

SkewSearchResult SettleSkewSearch(const SkewPassCurve& positive, const SkewPassCurve& negative, int maxAngle,
                                  int lineCount) {
  SkewSearchResult r;
  const SearchRow row{positive, negative};
  r.evaluated = row.Size();
  if (row.Size() == 0) return r;
  const BestRun best = BestRunOf(row, 0, row.Size() - 1);
  r.bestCount = best.count;
  r.score = static_cast<float>(best.count) / static_cast<float>(lineCount);
  // A run that reaches the limit of a pass that ran to it is no peak: its
  // angle is that limit, where the count was still rising or flat (a run
  // from limit to limit has no side and keeps its centre).
  const bool openLow = best.first == 0 && !negative.succeeded;
  const bool openHigh = best.last == row.Size() - 1 && !positive.succeeded;
  if (openLow != openHigh) {
    r.angle = row.Angle(openLow ? best.first : best.last);
  } else {
    r.angle = CentreOf(row, best);
  }
  r.success = (positive.succeeded || negative.succeeded) && !openLow && !openHigh;

  // The angles within the maximum: the steps are 0.05 apart, so a margin of
  // 0.001 keeps the maximum itself whatever the rounding of the sums.
  const float within = static_cast<float>(std::abs(maxAngle)) + 0.001f;
  int lo = 0, hi = row.Size() - 1;
  while (lo <= hi && std::fabs(row.Angle(lo)) > within) ++lo;
  while (hi >= lo && std::fabs(row.Angle(hi)) > within) --hi;
  const BestRun inside = lo <= hi ? BestRunOf(row, lo, hi) : BestRun{};
  if (inside.first >= 0) {
    r.withinAngle = CentreOf(row, inside);
    r.withinScore = static_cast<float>(inside.count) / static_cast<float>(lineCount);
  }
  return r;
}

ProjectionSkewResult ProjectionSkewSearch(CSkewProjection& projection, int maxAngle, int method,
                                          bool twoColumns, bool horizontalFirst) {
  ProjectionSkewResult r;
  const int columns = twoColumns ? 2 : 1;
  const auto horizontal = [&] {
    r.horizontalRan = true;
    r.horizontal =
        SearchHorizontalSkewWith([&](double t) { return projection.CountBlankRows(t, method, columns); },
                                 maxAngle, columns * projection.Height());
    return r.horizontal.success;
  };
  const auto vertical = [&] {
    r.verticalRan = true;
    r.vertical =
        SearchVerticalSkewWith([&](double t) { return projection.CountBlankColumns(t, method, columns); },
                               maxAngle, columns * projection.Width());
    return r.vertical.success;
  };
  const auto take = [&r](const SkewSearchResult& s, bool success) {
    r.success = success;
    r.angle = s.angle;
    r.score = s.score;
    r.withinAngle = s.withinAngle;
    return r;
  };
  if (horizontalFirst) {
    if (horizontal()) return take(r.horizontal, true);
    if (vertical()) return take(r.vertical, true);
  } else {
    if (vertical()) return take(r.vertical, true);
    if (horizontal()) return take(r.horizontal, true);
  }
  return take(r.horizontal.score >= r.vertical.score ? r.horizontal : r.vertical, false);
}

}  // namespace velodoc
