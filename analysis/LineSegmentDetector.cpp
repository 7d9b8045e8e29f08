#include "analysis/LineSegmentDetector.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <opencv2/imgproc.hpp>
#include <span>
#include <vector>

#include "core/Image.h"
#include "core/Kernels.h"
#include "core/RunForest.h"

namespace velodoc {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A work plane of the field: large ones mapped on their own, in huge pages
// where the system gives them, so that growing regions all over the page does
// not miss the address cache at every seed, and the plane is mapped in a few
// steps. A mapped plane goes back to the system when it is freed: left in the
// heap, huge pages once touched stay resident from page to page of a batch.
struct PlaneDeleter {
  size_t mapped = 0;  // bytes of an own mapping; 0 for a heap block
  void operator()(void* p) const {
    if (mapped)
      munmap(p, mapped);
    else
      std::free(p);
  }
};
template <class T>
using Plane = std::unique_ptr<T[], PlaneDeleter>;

template <class T>
Plane<T> NewPlane(size_t count) {
  constexpr size_t kHuge = size_t{2} << 20;
  const size_t bytes = count * sizeof(T);
  if (bytes >= kHuge) {
    const size_t size = (bytes + kHuge - 1) / kHuge * kHuge;
    // One huge page more than needed, so that the plane can start on a huge
    // page boundary; the ends outside it are given back at once.
    void* raw = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
    if (aligned > start) munmap(raw, aligned - start);
    if (const size_t tail = start + size + kHuge - (aligned + size)) {
      munmap(reinterpret_cast<void*>(aligned + size), tail);
    }
    void* p = reinterpret_cast<void*>(aligned);
    madvise(p, size, MADV_HUGEPAGE);
    return Plane<T>(static_cast<T*>(p), PlaneDeleter{size});
  }
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return Plane<T>(static_cast<T*>(p));
}

// The field's planes of one thread, kept from one page to the next: a batch
// that finds the lines of page after page in one worker maps and faults in
// its planes once, not once a page. Planes larger than a large page's go
// back to the system after the page (FieldPlanes::Lease).
template <class T>
struct KeptPlane {
  Plane<T> plane;
  size_t capacity = 0;
  T* Reserve(size_t count) {
    if (capacity < count) {
      plane.reset();
      capacity = 0;
      plane = NewPlane<T>(count);
      capacity = count;
    }
    return plane.get();
  }
  void ReleaseAbove(size_t bytes) {
    if (capacity * sizeof(T) > bytes) {
      plane.reset();
      capacity = 0;
    }
  }
};

// Linear sampling of n source positions at the centres of m output pixels,
// (i + 0.5) / scale - 0.5, kept inside the source.
struct LinearTaps {
  std::vector<int32_t> first;  // the lower source index
  std::vector<float> weight;   // of the upper one
};

LinearTaps LinearSampling(int sourceSize, int outputSize, double scale) {
  LinearTaps t;
  t.first.resize(static_cast<size_t>(outputSize));
  t.weight.resize(static_cast<size_t>(outputSize));
  const double step = 1.0 / scale;
  for (int i = 0; i < outputSize; ++i) {
    const float at = static_cast<float>((i + 0.5) * step - 0.5);
    int lo = static_cast<int>(std::floor(at));
    float w = at - static_cast<float>(lo);
    if (lo < 0) {
      lo = 0;
      w = 0.0f;
    }
    if (lo >= sourceSize - 1) {
      lo = std::max(0, sourceSize - 2);
      w = sourceSize > 1 ? 1.0f : 0.0f;
    }
    t.first[i] = lo;
    t.weight[i] = w;
  }
  return t;
}

// Whether the first `width` bytes of a row are all 255.
bool IsWhiteRow(const uint8_t* row, int width) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    uint64_t word;
    std::memcpy(&word, row + x, 8);
    if (word != ~uint64_t{0}) return false;
  }
  for (; x < width; ++x)
    if (row[x] != 255) return false;
  return true;
}

// The size of the page sub-sampled by `scale`; false below 2 x 2.
bool SampledSize(int width, int height, const LsdParameters& p, int& outW, int& outH) {
  outW = p.scale == 1.0 ? width : static_cast<int>(std::lround(width * p.scale));
  outH = p.scale == 1.0 ? height : static_cast<int>(std::lround(height * p.scale));
  return outW >= 2 && outH >= 2;
}

// The page sub-sampled by `scale` with Gaussian anti-aliasing, rows from the
// top of the picture: a Gaussian of deviation sigma (sigmaScale / scale when
// shrinking), cut where it falls below a thousandth of its centre and
// mirrored at the edges, then linear sampling at the centres of the output
// pixels. The page is blurred a strip of rows at a time straight from its
// bottom-up rows (the Gaussian is symmetric), and each output row is handed
// on as it is made, with the one before it: onRow(i, row, previous, blank),
// previous null for row 0, both valid only during the call. No turned,
// blurred or sampled copy of the whole page is made. outW x outH is
// SampledSize's.
//
// Where a row and the rows on both sides of it are blurred from white source
// rows only, all three are 255 but for the rounding, far below any gradient
// threshold: that row is not blurred at all but given as a copy of the one
// before it, and the pair of it and the row before as blank (no pixel of the
// two rows has a level line). Rows next to any other are made as always, so
// every gradient that can pass a threshold is the same.
template <class OnRow>
void SubSample(const uint8_t* plane, int width, int height, const LsdParameters& p, int outW, int outH,
               OnRow&& onRow) {
  const size_t stride = static_cast<size_t>(GrayRowStride(width));
  const cv::Mat bottomUp(height, width, CV_8UC1, const_cast<uint8_t*>(plane), stride);
  if (p.scale == 1.0) {
    cv::Mat topDown, pixels;
    cv::flip(bottomUp, topDown, 0);
    topDown.convertTo(pixels, CV_32F);
    for (int i = 0; i < outH; ++i)
      onRow(i, pixels.ptr<float>(i), i > 0 ? pixels.ptr<float>(i - 1) : nullptr, false);
    return;
  }
  const double sigma = p.scale < 1.0 ? p.sigmaScale / p.scale : p.sigmaScale;
  const int half = static_cast<int>(std::ceil(sigma * std::sqrt(2.0 * 3.0 * std::log(10.0))));
  const cv::Mat kernel = cv::getGaussianKernel(2 * half + 1, sigma, CV_32F);
  const LinearTaps cols = LinearSampling(width, outW, p.scale);
  const LinearTaps rows = LinearSampling(height, outH, p.scale);
  constexpr int kStripRows = 48;  // output rows per strip
  // The source rows with a pixel other than white before each top-down row.
  std::vector<int32_t> darkBefore(static_cast<size_t>(height) + 1, 0);
  for (int t = 0; t < height; ++t)
    darkBefore[t + 1] = darkBefore[t] + (IsWhiteRow(plane + (height - 1 - t) * stride, width) ? 0 : 1);
  const auto whiteRow = [&](int i) {
    const int lo = std::max(0, rows.first[i] - half), hi = std::min(height - 1, rows.first[i] + 1 + half);
    return darkBefore[hi + 1] == darkBefore[lo];
  };
  const auto copied = [&](int i) {
    return i > 0 && i + 1 < outH && whiteRow(i - 1) && whiteRow(i) && whiteRow(i + 1);
  };
  cv::Mat blurred;
  std::vector<float> lower(static_cast<size_t>(outW)), upper(static_cast<size_t>(outW));
  std::vector<float> sampled(static_cast<size_t>(outW)), previous(static_cast<size_t>(outW));
  const auto sampleRow = [&](const float* source, float* target) {
    int x = 0;
#if defined(__SSE2__)
    // Four at a time, each with the same single-precision operations.
    for (; x + 4 <= outW; x += 4) {
      const int32_t* at = cols.first.data() + x;
      const __m128 a = _mm_setr_ps(source[at[0]], source[at[1]], source[at[2]], source[at[3]]);
      const __m128 b =
          _mm_setr_ps(source[at[0] + 1], source[at[1] + 1], source[at[2] + 1], source[at[3] + 1]);
      const __m128 w = _mm_loadu_ps(cols.weight.data() + x);
      _mm_storeu_ps(target + x, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), w)));
    }
#endif
    for (; x < outW; ++x) {
      const float a = source[cols.first[x]], b = source[cols.first[x] + 1];
      target[x] = a + (b - a) * cols.weight[x];
    }
  };
  for (int i0 = 0, i1 = 0; i0 < outH; i0 = i1) {
    if (copied(i0)) {
      onRow(i0, previous.data(), previous.data(), true);
      i1 = i0 + 1;
      continue;
    }
    i1 = i0 + 1;
    while (i1 < outH && i1 - i0 < kStripRows && !copied(i1)) ++i1;
    // Top-down source rows t0..t1 are bottom-up rows height-1-t1 .. height-1-t0.
    const int t0 = rows.first[i0], t1 = std::min(height - 1, rows.first[i1 - 1] + 1);
    const cv::Rect strip(0, height - 1 - t1, width, t1 - t0 + 1);
    cv::sepFilter2D(bottomUp(strip), blurred, CV_32F, kernel, kernel, cv::Point(-1, -1), 0.0,
                    cv::BORDER_REFLECT_101);
    const auto blurredRow = [&](int top) { return blurred.ptr<float>(t1 - top); };
    // The source rows sampled along the row last: the upper of one output
    // row is often the lower of the next.
    int lowerRow = -1, upperRow = -1;
    for (int i = i0; i < i1; ++i) {
      const int t = rows.first[i], below = std::min(t + 1, t1);
      if (t == upperRow) {
        std::swap(lower, upper);
      } else if (t != lowerRow) {
        sampleRow(blurredRow(t), lower.data());
      }
      lowerRow = t;
      if (below != upperRow || t == upperRow) sampleRow(blurredRow(below), upper.data());
      upperRow = below;
      const float w = rows.weight[i];
      int x = 0;
#if defined(__SSE2__)
      const __m128 weight = _mm_set1_ps(w);
      for (; x + 4 <= outW; x += 4) {
        const __m128 a = _mm_loadu_ps(lower.data() + x), b = _mm_loadu_ps(upper.data() + x);
        _mm_storeu_ps(sampled.data() + x, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), weight)));
      }
#endif
      for (; x < outW; ++x) sampled[x] = lower[x] + (upper[x] - lower[x]) * w;
      onRow(i, sampled.data(), i > 0 ? previous.data() : nullptr, false);
      std::swap(sampled, previous);
    }
  }
}

// The level-line field: where the gradient is above the threshold, the unit
// vector of the level line and the gradient magnitude; elsewhere (and on the
// last row and column) no level line. The field has a border of one pixel
// without a level line, so that neighbours need no bounds.
//
// The directions (both parts side by side) and the magnitudes are kept for
// the pixels with a level line only, packed in scan order; most of a page
// has none, so they take a quarter of what planes over the field would, and
// far more of them stay in the caches. A pixel's usage, one byte of a plane
// over the field, says whether it has a level line, whether it is still free
// to join a region (never without a level line) and, with one, its place
// among those of its group of 64 pixels in scan order; the pixels with one
// before each group are counted apart. Growing asks the usage of every
// neighbour and reads the direction of a free one only, never the magnitude.
struct LevelCell {
  float ux, uy;
};

// A seed while the seeds are ordered: its usage place and its piece.
struct LevelSeed {
  int32_t place, piece;
};

struct Pixel {
  int32_t x, y;
};

// What is kept of the planes between pages: enough for an A3 page at 300 dpi.
constexpr size_t kKeptPlaneBytes = size_t{96} << 20;

struct FieldPlanes {
  KeptPlane<LevelCell> cells;
  KeptPlane<float> norms;
  KeptPlane<uint8_t> usage;
  KeptPlane<int32_t> before;
  KeptPlane<int32_t> defined;
  KeptPlane<int32_t> order;
  KeptPlane<int32_t> pieceOf;
  KeptPlane<LevelSeed> byBin;
  KeptPlane<int32_t> rank;
  KeptPlane<Pixel> region;

  // The planes for one page; on leaving, a plane above the kept size is
  // given back.
  struct Lease {
    FieldPlanes& planes;
    ~Lease() {
      planes.cells.ReleaseAbove(kKeptPlaneBytes);
      planes.norms.ReleaseAbove(kKeptPlaneBytes);
      planes.usage.ReleaseAbove(kKeptPlaneBytes);
      planes.before.ReleaseAbove(kKeptPlaneBytes);
      planes.defined.ReleaseAbove(kKeptPlaneBytes);
      planes.order.ReleaseAbove(kKeptPlaneBytes);
      planes.pieceOf.ReleaseAbove(kKeptPlaneBytes);
      planes.byBin.ReleaseAbove(kKeptPlaneBytes);
      planes.rank.ReleaseAbove(kKeptPlaneBytes);
      planes.region.ReleaseAbove(kKeptPlaneBytes);
    }
  };
};

FieldPlanes& ThreadFieldPlanes() {
  thread_local FieldPlanes planes;
  return planes;
}

struct LevelLines {
  int width = 0, height = 0;
  int stride = 0;  // width + 2
  // The thread's planes (FieldPlanes). cells, norms and defined have one
  // entry for each pixel with a level line, in scan order.
  LevelCell* cells = nullptr;
  float* norms = nullptr;
  uint8_t* usage = nullptr;
  const int32_t* before = nullptr;  // of a group: the pixels with a level line before it
  int32_t* defined = nullptr;       // the pixels with a level line
  size_t definedCount = 0;
  float maxNorm = 0.0f;
  // The usage byte: free, with a level line, the place within the group.
  static constexpr uint8_t kFree = 0x80, kDefined = 0x40, kPlace = 0x3F;
  static constexpr int kGroupShift = 6;
  size_t At(int x, int y) const { return static_cast<size_t>(y + 1) * stride + (x + 1); }
  // The place of a pixel with a level line among them.
  size_t Packed(size_t q) const {
    return static_cast<size_t>(before[q >> kGroupShift]) + (usage[q] & kPlace);
  }
  const LevelCell& Cell(size_t q) const { return cells[Packed(q)]; }
  float Ux(size_t q) const { return Cell(q).ux; }
  float Uy(size_t q) const { return Cell(q).uy; }
  float Norm(size_t q) const { return norms[Packed(q)]; }
  bool Free(size_t q) const { return (usage[q] & kFree) != 0; }
  bool Defined(size_t q) const { return (usage[q] & kDefined) != 0; }
  void Take(size_t q) { usage[q] &= static_cast<uint8_t>(~kFree); }
  void Release(size_t q) { usage[q] |= kFree; }
};

// What a row of the field gives: its pixels with a level line, in scan order.
struct LevelRowOut {
  LevelCell* cells;
  float* norms;
  int32_t* defined;
  uint8_t* use;  // the usage bytes of the row, from its pixel 0
  size_t row;    // the usage place of pixel 0
  size_t count;  // pixels with a level line so far
  float max2;    // the largest squared gradient so far
};

#if defined(__x86_64__)
// Sixteen pixels of a row at a time, from x on while x + 17 <= w, with the
// same single-precision operations as the row's other forms. Gives the first
// pixel left.
__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq"))) int LevelRowAvx512(const float* r0,
                                                                                 const float* r1, int x,
                                                                                 int w, float limit2,
                                                                                 LevelRowOut& o) {
  const __m512 limit = _mm512_set1_ps(limit2), half = _mm512_set1_ps(0.5f), one = _mm512_set1_ps(1.0f);
  const __m512 sign = _mm512_set1_ps(-0.0f);
  __m512 maxLanes = _mm512_setzero_ps();
  const __m128i mark = _mm_set1_epi8(static_cast<char>(LevelLines::kFree | LevelLines::kDefined));
  size_t count = o.count;
  for (; x + 17 <= w; x += 16) {
    const __m512 a = _mm512_loadu_ps(r0 + x), b = _mm512_loadu_ps(r0 + x + 1);
    const __m512 c = _mm512_loadu_ps(r1 + x), d = _mm512_loadu_ps(r1 + x + 1);
    const __m512 com1 = _mm512_sub_ps(d, a), com2 = _mm512_sub_ps(b, c);
    const __m512 gx = _mm512_add_ps(com1, com2), gy = _mm512_sub_ps(com1, com2);
    const __m512 g2 = _mm512_add_ps(_mm512_mul_ps(gx, gx), _mm512_mul_ps(gy, gy));
    const __mmask16 lanes = _mm512_cmp_ps_mask(g2, limit, _CMP_GT_OQ);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o.use + x), _mm_maskz_mov_epi8(lanes, mark));
    if (lanes == 0) continue;  // most of a page: nothing to keep
    maxLanes = _mm512_mask_max_ps(maxLanes, lanes, maxLanes, g2);
    const __m512 length = _mm512_maskz_sqrt_ps(0xFFFF, g2);  // the plain form warns in GCC 12
    const __m512 inv = _mm512_div_ps(one, length);
    alignas(64) float ux[16], uy[16], norm[16];
    _mm512_store_ps(ux, _mm512_mul_ps(_mm512_xor_ps(gy, sign), inv));
    _mm512_store_ps(uy, _mm512_mul_ps(gx, inv));
    _mm512_store_ps(norm, _mm512_mul_ps(length, half));
    for (unsigned m = lanes; m; m &= m - 1) {
      const int j = std::countr_zero(m);
      o.cells[count] = {ux[j], uy[j]};
      o.norms[count] = norm[j];
      o.defined[count++] = static_cast<int32_t>(o.row + x + j);
    }
  }
  o.count = count;
  alignas(64) float maxOf[16];
  _mm512_store_ps(maxOf, maxLanes);
  for (const float m : maxOf) o.max2 = std::max(o.max2, m);
  return x;
}
#endif

// Builds the field of a w x h sub-sampled page row by row: Row(y, r0, r1)
// for y = 0 .. h - 2 with the page's rows y and y + 1, then Finish().
class LevelLineBuilder {
 public:
  LevelLineBuilder(int w, int h, float threshold, FieldPlanes& planes, LevelLines& f)
      : m_f(f), m_planes(planes), m_w(w), m_limit2(threshold * threshold * 4.0f) {
    f.width = w;
    f.height = h;
    f.stride = w + 2;
    const size_t n = static_cast<size_t>(w + 2) * (h + 2);
    f.cells = planes.cells.Reserve(n);
    f.norms = planes.norms.Reserve(n);
    f.usage = planes.usage.Reserve(n);
    f.defined = planes.defined.Reserve(static_cast<size_t>(w) * h);
    f.maxNorm = 0.0f;
    // The border, the last row and the last column: no level line.
    for (int x = -1; x <= w; ++x) {
      Undefined(f.At(x, -1));
      Undefined(f.At(x, h - 1));
      Undefined(f.At(x, h));
    }
  }

  // Row y without a level line.
  void Blank(int y) { std::memset(&m_f.usage[m_f.At(-1, y)], 0, static_cast<size_t>(m_w) + 2); }

  void Row(int y, const float* r0, const float* r1) {
    LevelLines& f = m_f;
    const int w = m_w;
    const float limit2 = m_limit2;  // compared squared: |g|^2 / 4 <= threshold^2
    float max2 = m_max2;
    size_t count = m_count;
    const size_t row = f.At(0, y);
    Undefined(row - 1);
    Undefined(row + w - 1);
    Undefined(row + w);
    LevelCell* cells = f.cells;
    float* norms = f.norms;
    int32_t* defined = f.defined;
    uint8_t* use = &f.usage[row];
    int x = 0;
#if defined(__x86_64__)
    if (UseAvx512Kernels()) {
      LevelRowOut o{cells, norms, defined, use, row, count, max2};
      x = LevelRowAvx512(r0, r1, x, w, limit2, o);
      count = o.count;
      max2 = o.max2;
    }
#endif
#if defined(__SSE2__)
    // Four pixels at a time with the same single-precision operations; where
    // one of the four has a level line, the direction and magnitude of those
    // without are written too, in the place the next pixel with one takes.
    const __m128 limit = _mm_set1_ps(limit2), half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 maxLanes = _mm_setzero_ps();
    for (; x + 5 <= w; x += 4) {
      const __m128 a = _mm_loadu_ps(r0 + x), b = _mm_loadu_ps(r0 + x + 1);
      const __m128 c = _mm_loadu_ps(r1 + x), d = _mm_loadu_ps(r1 + x + 1);
      const __m128 com1 = _mm_sub_ps(d, a), com2 = _mm_sub_ps(b, c);
      const __m128 gx = _mm_add_ps(com1, com2), gy = _mm_sub_ps(com1, com2);
      const __m128 g2 = _mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gy, gy));
      const __m128 isDefined = _mm_cmpgt_ps(g2, limit);
      const int lanes = _mm_movemask_ps(isDefined);
      if (lanes == 0) {  // most of a page: nothing to keep
        std::memset(use + x, 0, 4);
        continue;
      }
      maxLanes = _mm_max_ps(maxLanes, _mm_and_ps(g2, isDefined));
      const __m128 length = _mm_sqrt_ps(g2);
      const __m128 inv = _mm_div_ps(one, length);
      alignas(16) float ux[4], uy[4];
      _mm_store_ps(ux, _mm_mul_ps(_mm_xor_ps(gy, sign), inv));
      _mm_store_ps(uy, _mm_mul_ps(gx, inv));
      alignas(16) float norm[4];
      _mm_store_ps(norm, _mm_mul_ps(length, half));
      for (int j = 0; j < 4; ++j) {
        cells[count] = {ux[j], uy[j]};
        norms[count] = norm[j];
        use[x + j] = static_cast<uint8_t>(((lanes >> j) & 1) * (LevelLines::kFree | LevelLines::kDefined));
        defined[count] = static_cast<int32_t>(row + x + j);
        count += (lanes >> j) & 1;
      }
    }
    alignas(16) float maxOf[4];
    _mm_store_ps(maxOf, maxLanes);
    for (const float m : maxOf) max2 = std::max(max2, m);
#endif
    for (; x + 1 < w; ++x) {
      // gx = (B + D - A - C) / 2, gy = (C + D - A - B) / 2 over the 2 x 2
      // window A B / C D; here without the halves.
      const float com1 = r1[x + 1] - r0[x];
      const float com2 = r0[x + 1] - r1[x];
      const float gx = com1 + com2;
      const float gy = com1 - com2;
      const float g2 = gx * gx + gy * gy;
      if (g2 <= limit2) {
        use[x] = 0;
        continue;
      }
      max2 = std::max(max2, g2);
      // The level line runs along (-gy, gx) normalised: angle atan2(gx, -gy).
      const float length = std::sqrt(g2);
      const float inv = 1.0f / length;
      cells[count] = {-gy * inv, gx * inv};
      norms[count] = length * 0.5f;
      use[x] = LevelLines::kFree | LevelLines::kDefined;
      defined[count++] = static_cast<int32_t>(row + x);
    }
    m_max2 = max2;
    m_count = count;
  }

  // The count before each group and the places within the groups.
  void Finish() {
    LevelLines& f = m_f;
    f.definedCount = m_count;
    f.maxNorm = std::sqrt(m_max2) * 0.5f;
    const size_t groups = ((static_cast<size_t>(f.stride) * (f.height + 2)) >> LevelLines::kGroupShift) + 1;
    int32_t* before = m_planes.before.Reserve(groups);
    size_t next = 0;  // the first group not yet counted
    for (size_t i = 0; i < m_count; ++i) {
      const auto q = static_cast<size_t>(f.defined[i]);
      const size_t group = q >> LevelLines::kGroupShift;
      while (next <= group) before[next++] = static_cast<int32_t>(i);
      f.usage[q] |= static_cast<uint8_t>(i - static_cast<size_t>(before[group]));
    }
    while (next < groups) before[next++] = static_cast<int32_t>(m_count);
    f.before = before;
  }

 private:
  void Undefined(size_t q) {
    m_f.usage[q] = 0;
  }

  LevelLines& m_f;
  FieldPlanes& m_planes;
  int m_w;
  float m_limit2;
  float m_max2 = 0.0f;
  size_t m_count = 0;
};

// Regions grow over 8-neighbours with a level line only, so a region never
// leaves the 8-connected piece of such pixels it starts in, and its rectangle
// is no longer than the diagonal of the piece's bounding box. Two things
// follow. A piece whose diagonal cannot give a segment the caller keeps (a
// letter, a short word) gives nothing: its pixels are taken before growing
// starts. And the pieces can be grown one after another, each with its own
// seeds in their order: a piece's regions are the same whatever happens in
// another, and its pixels lie close together, where the jumps of the seeds
// across the whole page found them far from the caches.
class Pieces {
 public:
  // Labels the pieces of f. pieceOf[i], for the i-th pixel with a level line
  // in scan order, is its piece's number, or -1 where the piece's diagonal is
  // below `shortest` field pixels (its pixels are then taken). Gives the
  // number of pieces.
  static int32_t Label(LevelLines& f, double shortest, int32_t* pieceOf) {
    // The thread's lists, kept from page to page.
    thread_local Pieces pieces;
    pieces.FindRuns(f);
    const int32_t count = pieces.Number(f, shortest * shortest, pieceOf);
    if (pieces.m_runs.capacity() * (sizeof(Run) + sizeof(Box)) > kKeptPlaneBytes) pieces = Pieces();
    return count;
  }

 private:
  struct Run {
    int32_t y, x0, x1;  // pixels x0 .. x1 of row y
    int32_t parent;
  };
  struct Box {
    int32_t x0, x1, y0, y1;
    int32_t piece = -2;  // of a root: its number once given, -1 set aside
  };

  int32_t Root(int32_t i) { return RootRun(m_runs, i); }

  void Join(int32_t a, int32_t b) {
    JoinRuns(m_runs, a, b, [this](int32_t root, int32_t other) {
      Box& box = m_boxes[root];
      const Box& more = m_boxes[other];
      box.x0 = std::min(box.x0, more.x0);
      box.x1 = std::max(box.x1, more.x1);
      box.y0 = std::min(box.y0, more.y0);
      box.y1 = std::max(box.y1, more.y1);
    });
  }

  // The runs of pixels with a level line, row by row, joined with the runs of
  // the row above that touch them (diagonally too).
  void FindRuns(const LevelLines& f) {
    m_runs.clear();
    m_boxes.clear();
    const int w = f.width;
    m_rowBits.assign(static_cast<size_t>(w + 63) / 64 + 1, 0);
    uint64_t* bits = m_rowBits.data();
    size_t above = 0, aboveEnd = 0;  // the runs of the row above
    for (int y = 0; y < f.height; ++y) {
      const uint8_t* use = &f.usage[f.At(0, y)];
      RowBits(use, w, bits);
      const size_t rowStart = m_runs.size();
      for (int x = NextBit(bits, 0, w, false); x < w;) {
        const int x0 = x;
        x = NextBit(bits, x, w, true);
        const auto id = static_cast<int32_t>(m_runs.size());
        m_runs.push_back({y, x0, x - 1, id});
        m_boxes.push_back({x0, x - 1, y, y});
        // The runs above from x0 - 1 to x: one that ends before x0 - 1
        // touches no later run of this row either.
        while (above < aboveEnd && m_runs[above].x1 < x0 - 1) ++above;
        for (size_t a = above; a < aboveEnd && m_runs[a].x0 <= x; ++a) Join(static_cast<int32_t>(a), id);
        x = NextBit(bits, x, w, false);
      }
      above = rowStart;
      aboveEnd = m_runs.size();
    }
  }

  // One bit for each of the w pixels of a row: whether it has a level line.
  static void RowBits(const uint8_t* use, int w, uint64_t* bits) {
    std::memset(bits, 0, static_cast<size_t>(w + 63) / 64 * sizeof(uint64_t));
    int x = 0;
#if defined(__SSE2__)
    // The usage bit of a level line moved to the top of each byte.
    static_assert(LevelLines::kDefined == 0x40);
    for (; x + 16 <= w; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(use + x));
      const auto m = static_cast<uint64_t>(_mm_movemask_epi8(_mm_slli_epi16(v, 1)) & 0xFFFF);
      bits[x >> 6] |= m << (x & 63);
    }
#endif
    for (; x < w; ++x)
      if (use[x] & LevelLines::kDefined) bits[x >> 6] |= uint64_t{1} << (x & 63);
  }

  // The first pixel from x on whose bit is set (clear when `clear`), w when
  // there is none.
  static int NextBit(const uint64_t* bits, int x, int w, bool clear) {
    if (x >= w) return w;
    size_t i = static_cast<size_t>(x) >> 6;
    const uint64_t flip = clear ? ~uint64_t{0} : 0;
    uint64_t m = (bits[i] ^ flip) & (~uint64_t{0} << (x & 63));
    const size_t words = static_cast<size_t>(w + 63) / 64;
    while (m == 0) {
      if (++i >= words) return w;
      m = bits[i] ^ flip;
    }
    return std::min(w, static_cast<int>(i * 64) + std::countr_zero(m));
  }

  // The runs in scan order hold the pixels with a level line in scan order.
  int32_t Number(LevelLines& f, double limit2, int32_t* pieceOf) {
    int32_t pieces = 0;
    size_t next = 0;
    for (size_t i = 0; i < m_runs.size(); ++i) {
      Box& b = m_boxes[Root(static_cast<int32_t>(i))];
      if (b.piece == -2) {
        const double dx = b.x1 - b.x0, dy = b.y1 - b.y0;
        b.piece = dx * dx + dy * dy < limit2 ? -1 : pieces++;
      }
      const Run& r = m_runs[i];
      const auto length = static_cast<size_t>(r.x1 - r.x0 + 1);
      std::fill_n(pieceOf + next, length, b.piece);
      next += length;
      if (b.piece >= 0) continue;
      uint8_t* use = &f.usage[f.At(0, r.y)];
      for (int x = r.x0; x <= r.x1; ++x) use[x] &= static_cast<uint8_t>(~LevelLines::kFree);
    }
    return pieces;
  }

  std::vector<Run> m_runs;
  std::vector<Box> m_boxes;
  std::vector<uint64_t> m_rowBits;
};

// Pixels that may start a region, from the strongest gradient down: 1024
// bins between 0 and the largest magnitude, in scan order within a bin; in
// the thread's planes. The pixels of pieces set aside are left out. Grouped
// piece by piece, in that order within each piece; rank gives each seed's
// place in the order over the whole page.
struct Seeds {
  std::span<const int32_t> order, rank;
};

Seeds PseudoOrder(const LevelLines& f, int bins, const int32_t* pieceOf, int32_t pieces,
                  FieldPlanes& planes) {
  std::vector<int32_t> start(static_cast<size_t>(bins) + 1, 0);
  std::vector<int32_t> first(static_cast<size_t>(pieces) + 1, 0);
  const float k = f.maxNorm > 0.0f ? static_cast<float>(bins) / f.maxNorm : 0.0f;
  // Highest first: the reversed bin.
  const auto binOf = [&](size_t i) {
    const int b = static_cast<int>(f.norms[i] * k);
    return b >= bins ? 0 : bins - 1 - b;
  };
  // Every pass but the last reads the pixels in scan order; the pieces go
  // along with the places so that no pass looks them up out of order.
  const size_t count = f.definedCount;
  for (size_t i = 0; i < count; ++i) {
    if (pieceOf[i] < 0) continue;
    ++start[binOf(i) + 1];
    ++first[pieceOf[i] + 1];
  }
  for (int b = 0; b < bins; ++b) start[b + 1] += start[b];
  for (int32_t p = 0; p < pieces; ++p) first[p + 1] += first[p];
  const auto seeds = static_cast<size_t>(start[bins]);
  // Room for every pixel of the field: a plane that grew to the exact need
  // of one page would be made again for the next that needs more.
  const auto room = static_cast<size_t>(f.width) * f.height;
  LevelSeed* byBin = planes.byBin.Reserve(room);
  for (size_t i = 0; i < count; ++i) {
    if (pieceOf[i] >= 0) byBin[start[binOf(i)]++] = {f.defined[i], pieceOf[i]};
  }
  int32_t* order = planes.order.Reserve(room);
  int32_t* rank = planes.rank.Reserve(room);
  for (size_t r = 0; r < seeds; ++r) {
    const int32_t at = first[byBin[r].piece]++;
    order[at] = byBin[r].place;
    rank[at] = static_cast<int32_t>(r);
  }
  return {{order, seeds}, {rank, seeds}};
}

struct Rect {
  double x1, y1, x2, y2;  // the ends of the centre line
  double width;
  double cx, cy;  // centre
  double theta;
  double dx, dy;  // unit direction
  double prec;    // angle tolerance (radians)
  double p;       // probability of an aligned pixel
};

double Distance(double x1, double y1, double x2, double y2) {
  return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

class RegionFinder {
 public:
  // Room for a region of every pixel with a level line: a pixel joins one
  // region at a time.
  RegionFinder(LevelLines& f, double tolerance, Pixel* region)
      : m_f(f),
        m_tolerance(tolerance),
        m_cosToleranceD(std::cos(tolerance)),
        m_cosTolerance(tolerance >= kPi ? -2.0f : static_cast<float>(m_cosToleranceD)),
        m_region(region) {}

  // Grows the region of aligned level lines from the seed with tolerance
  // `tol` (radians): every not yet used 8-neighbour of a region pixel whose
  // level line lies within tol of the region's direction joins it, and the
  // direction follows the sum of the unit vectors.
  void Grow(Pixel seed, double tol) {
    const float cosTol = tol == m_tolerance ? m_cosTolerance
                         : tol >= kPi       ? -2.0f
                                            : static_cast<float>(std::cos(tol));
    const size_t s = m_f.At(seed.x, seed.y);
    // The planes and the region in locals: the byte stores into the usage
    // would otherwise make every pointer be read again.
    Pixel* region = m_region;
    size_t size = 0;
    region[size++] = seed;
    m_f.Take(s);
    float sx = m_f.Ux(s), sy = m_f.Uy(s);
    float cx = sx, cy = sy;
    const ptrdiff_t st = m_f.stride;
    uint8_t* usage = m_f.usage;
    const LevelCell* cells = m_f.cells;
    const int32_t* before = m_f.before;
    for (size_t i = 0; i < size; ++i) {
      const Pixel p = region[i];
      const ptrdiff_t base = static_cast<ptrdiff_t>(m_f.At(p.x, p.y));
      // The neighbours row by row, left to right. The free ones of all three
      // rows are found together: taking one of them leaves the others as they
      // are.
      const auto isFree = [usage](ptrdiff_t q) {
        return static_cast<unsigned>((usage[q] & LevelLines::kFree) != 0);
      };
      const ptrdiff_t above = base - st - 1, same = base - 1, below = base + st - 1;
      unsigned free = isFree(above) | isFree(above + 1) << 1 | isFree(above + 2) << 2 | isFree(same) << 3 |
                      isFree(same + 2) << 5 | isFree(below) << 6 | isFree(below + 1) << 7 |
                      isFree(below + 2) << 8;
      while (free) {
        const int k = std::countr_zero(free);
        free &= free - 1;
        const int dy = k / 3 - 1, dx = k % 3 - 1;
        const ptrdiff_t q = base + dy * st + dx;
        const int32_t group = before[q >> LevelLines::kGroupShift];
        const ptrdiff_t packed = group + (usage[q] & LevelLines::kPlace);
        const LevelCell& c = cells[packed];
        const float ux = c.ux, uy = c.uy;
        if (ux * cx + uy * cy < cosTol) continue;
        usage[q] &= static_cast<uint8_t>(~LevelLines::kFree);
        // Its neighbourhood is read when its turn comes: the rows above and
        // below into the caches now, their directions where they would be
        // with as many pixels with a level line in their groups before them.
        for (const ptrdiff_t row : {-st, st}) {
          __builtin_prefetch(&usage[q + row - 1]);
          __builtin_prefetch(&cells[packed + before[(q + row) >> LevelLines::kGroupShift] - group]);
        }
        region[size++] = {p.x + dx, p.y + dy};
        sx += ux;
        sy += uy;
        const float len = std::sqrt(sx * sx + sy * sy);
        cx = sx / len;
        cy = sy / len;
      }
    }
    m_size = size;
    m_dirX = cx;
    m_dirY = cy;
  }

  // The rectangle that covers the region: centre of mass weighted by the
  // gradient, direction of the first axis of inertia turned to the region's
  // direction, extents from the region's pixels.
  Rect ToRect() const {
    double sw = 0.0, sx = 0.0, sy = 0.0;
    for (const Pixel& p : Region()) {
      const double w = m_f.Norm(m_f.At(p.x, p.y));
      sw += w;
      sx += w * p.x;
      sy += w * p.y;
    }
    Rect r{};
    r.cx = sx / sw;
    r.cy = sy / sw;
    double mxx = 0.0, myy = 0.0, mxy = 0.0;
    for (const Pixel& p : Region()) {
      const double w = m_f.Norm(m_f.At(p.x, p.y));
      const double ex = p.x - r.cx, ey = p.y - r.cy;
      mxx += w * ex * ex;
      myy += w * ey * ey;
      mxy += w * ex * ey;
    }
    double theta = 0.5 * std::atan2(2.0 * mxy, mxx - myy);
    // The axis points the way of the level lines.
    if (std::cos(theta) * m_dirX + std::sin(theta) * m_dirY < m_cosToleranceD) theta += kPi;
    r.theta = theta;
    r.dx = std::cos(theta);
    r.dy = std::sin(theta);
    double lMin = 0.0, lMax = 0.0, wMin = 0.0, wMax = 0.0;
    for (const Pixel& p : Region()) {
      const double ex = p.x - r.cx, ey = p.y - r.cy;
      const double l = ex * r.dx + ey * r.dy;
      const double w = -ex * r.dy + ey * r.dx;
      lMin = std::min(lMin, l);
      lMax = std::max(lMax, l);
      wMin = std::min(wMin, w);
      wMax = std::max(wMax, w);
    }
    r.x1 = r.cx + lMin * r.dx;
    r.y1 = r.cy + lMin * r.dy;
    r.x2 = r.cx + lMax * r.dx;
    r.y2 = r.cy + lMax * r.dy;
    r.width = std::max(1.0, wMax - wMin);
    r.prec = m_tolerance;
    r.p = m_tolerance / kPi;
    return r;
  }

  double Density(const Rect& r) const {
    return static_cast<double>(m_size) / (Distance(r.x1, r.y1, r.x2, r.y2) * r.width);
  }

  // A region not dense enough: grown again from its seed with the tolerance
  // that the level lines near the seed show, then cut to smaller radii
  // around the seed. False when too little of it is left; the pixels it
  // gives up are free for later regions.
  bool Refine(Rect& r, double densityThreshold) {
    if (Density(r) >= densityThreshold) return true;
    const Pixel seed = m_region[0];
    const size_t s = m_f.At(seed.x, seed.y);
    const float sx = m_f.Ux(s), sy = m_f.Uy(s);
    double sum = 0.0, sumSq = 0.0;
    int n = 0;
    for (const Pixel& p : Region()) {
      const size_t q = m_f.At(p.x, p.y);
      m_f.Release(q);
      if (Distance(seed.x, seed.y, p.x, p.y) < r.width) {
        // The signed angle from the seed's level line to this one.
        const double d =
            std::atan2(static_cast<double>(sx) * m_f.Uy(q) - static_cast<double>(sy) * m_f.Ux(q),
                       static_cast<double>(sx) * m_f.Ux(q) + static_cast<double>(sy) * m_f.Uy(q));
        sum += d;
        sumSq += d * d;
        ++n;
      }
    }
    const double mean = sum / n;
    const double tau = 2.0 * std::sqrt(std::max(0.0, sumSq / n - mean * mean));
    Grow(seed, tau);
    if (m_size < 2) return false;
    r = ToRect();
    if (Density(r) >= densityThreshold) return true;

    double radius = std::max(Distance(seed.x, seed.y, r.x1, r.y1), Distance(seed.x, seed.y, r.x2, r.y2));
    while (Density(r) < densityThreshold) {
      radius *= 0.75;
      size_t kept = 0;
      for (size_t i = 0; i < m_size; ++i) {
        const Pixel p = m_region[i];
        if (Distance(seed.x, seed.y, p.x, p.y) > radius) {
          m_f.Release(m_f.At(p.x, p.y));
        } else {
          m_region[kept++] = p;
        }
      }
      m_size = kept;
      if (m_size < 2) return false;
      r = ToRect();
    }
    return true;
  }

  size_t Size() const { return m_size; }

 private:
  std::span<const Pixel> Region() const { return {m_region, m_size}; }

  LevelLines& m_f;
  double m_tolerance;
  double m_cosToleranceD;  // its cosine, once
  float m_cosTolerance;    // as growing compares it
  Pixel* m_region;         // room for every pixel with a level line
  size_t m_size = 0;
  float m_dirX = 0.0f, m_dirY = 0.0f;
};

// -log10 of the number of false alarms of a rectangle with n pixels of which
// k are aligned, each with probability p, among 10^logNT tests: the binomial
// tail summed from its first term on until the rest is negligible.
double LogNfa(int n, int k, double p, double logNT) {
  if (n <= 0 || k <= 0) return -logNT;
  if (k > n) k = n;
  const double logTerm = std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) +
                         k * std::log(p) + (n - k) * std::log1p(-p);
  const double odds = p / (1.0 - p);
  double term = 1.0, sum = 1.0;  // relative to the first term
  for (int i = k; i < n; ++i) {
    const double ratio = (n - i) / (i + 1.0) * odds;
    term *= ratio;
    sum += term;
    // Once the terms fall, the rest is below a geometric series.
    if (ratio < 1.0 && term * ratio / (1.0 - ratio) < sum * 1e-9) break;
  }
  return -(logTerm / std::log(10.0) + std::log10(sum)) - logNT;
}

// The NFA of a rectangle over the level lines: every pixel whose centre lies
// in it (inside the image) counts, the aligned ones within its tolerance.
double RectLogNfa(const Rect& r, const LevelLines& f, double logNT) {
  const double half = r.width / 2.0;
  const double nx = -r.dy, ny = r.dx;  // the normal
  const double len = Distance(r.x1, r.y1, r.x2, r.y2);
  const double cornerX[4] = {r.x1 + nx * half, r.x1 - nx * half, r.x2 + nx * half, r.x2 - nx * half};
  const double cornerY[4] = {r.y1 + ny * half, r.y1 - ny * half, r.y2 + ny * half, r.y2 - ny * half};
  const double yLo = *std::min_element(cornerY, cornerY + 4), yHi = *std::max_element(cornerY, cornerY + 4);
  const double xLo = *std::min_element(cornerX, cornerX + 4), xHi = *std::max_element(cornerX, cornerX + 4);
  const float cosPrec = static_cast<float>(std::cos(r.prec));
  const float dirX = static_cast<float>(std::cos(r.theta)), dirY = static_cast<float>(std::sin(r.theta));
  constexpr double kEdge = 1e-9;
  int n = 0, k = 0;
  const int y0 = std::max(0, static_cast<int>(std::ceil(yLo - kEdge)));
  const int y1 = std::min(f.height - 1, static_cast<int>(std::floor(yHi + kEdge)));
  for (int y = y0; y <= y1; ++y) {
    // Along the row: 0 <= (x - x1) dx + (y - y1) dy <= len and
    // -half <= (x - x1) nx + (y - y1) ny <= half.
    double a = std::max(xLo, 0.0), b = std::min(xHi, static_cast<double>(f.width - 1));
    const auto clip = [&](double coef, double offset, double lo, double hi) {
      // lo <= coef * x + offset <= hi
      if (std::fabs(coef) < 1e-12) {
        if (offset < lo - kEdge || offset > hi + kEdge) b = a - 1.0;
        return;
      }
      double u = (lo - offset) / coef, v = (hi - offset) / coef;
      if (u > v) std::swap(u, v);
      a = std::max(a, u);
      b = std::min(b, v);
    };
    clip(r.dx, (y - r.y1) * r.dy - r.x1 * r.dx, 0.0, len);
    clip(nx, (y - r.y1) * ny - r.x1 * nx, -half, half);
    const int xa = static_cast<int>(std::ceil(a - kEdge)), xb = static_cast<int>(std::floor(b + kEdge));
    for (int x = xa; x <= xb; ++x) {
      ++n;
      const size_t q = f.At(x, y);
      if (f.Defined(q) && f.Ux(q) * dirX + f.Uy(q) * dirY >= cosPrec) ++k;
    }
  }
  return LogNfa(n, k, r.p, logNT);
}

// Tries finer tolerances, a narrower rectangle and each side moved in, and
// keeps the best; stops as soon as the rectangle is meaningful.
double ImproveRect(Rect& rect, const LevelLines& f, double logNT, double logEps) {
  constexpr double kDelta = 0.5, kHalfDelta = kDelta / 2.0;
  double best = RectLogNfa(rect, f, logNT);
  if (best > logEps) return best;
  const auto tryRect = [&](const Rect& r) {
    const double v = RectLogNfa(r, f, logNT);
    if (v > best) {
      best = v;
      rect = r;
    }
  };
  const auto finer = [&] {
    Rect r = rect;
    for (int i = 0; i < 5; ++i) {
      r.p /= 2.0;
      r.prec = r.p * kPi;
      tryRect(r);
    }
  };
  finer();
  if (best > logEps) return best;
  {
    Rect r = rect;
    for (int i = 0; i < 5; ++i) {
      if (r.width - kDelta >= 0.5) {
        r.width -= kDelta;
        tryRect(r);
      }
    }
  }
  if (best > logEps) return best;
  for (const double side : {1.0, -1.0}) {
    Rect r = rect;
    for (int i = 0; i < 5; ++i) {
      if (r.width - kDelta >= 0.5) {
        r.x1 += -r.dy * kHalfDelta * side;
        r.y1 += r.dx * kHalfDelta * side;
        r.x2 += -r.dy * kHalfDelta * side;
        r.y2 += r.dx * kHalfDelta * side;
        r.width -= kDelta;
        tryRect(r);
      }
    }
    if (best > logEps) return best;
  }
  finer();
  return best;
}

// The segment as given out: page pixels, from the 2 x 2 gradient's centre.
DetectedSegment SegmentOf(const Rect& r, double scale) {
  return {(r.x1 + 0.5) / scale, (r.y1 + 0.5) / scale, (r.x2 + 0.5) / scale, (r.y2 + 0.5) / scale,
          r.width / scale};
}

bool Keeps(const LsdKeepFilter& k, const DetectedSegment& s, double slack) {
  const double len = std::sqrt((s.x2 - s.x1) * (s.x2 - s.x1) + (s.y2 - s.y1) * (s.y2 - s.y1));
  if (std::trunc(len + (slack > 0 ? 1e-6 : 0.0)) / k.pixelsPerUnit < k.minUnits) return false;
  const auto inside = [slack](double v, double lo, double hi) { return v >= lo - slack && v <= hi + slack; };
  return inside(s.x1, k.left, k.right) && inside(s.x2, k.left, k.right) && inside(s.y1, k.top, k.bottom) &&
         inside(s.y2, k.top, k.bottom);
}

}  // namespace

bool DetectLsdSegments(const uint8_t* grayPlane, int width, int height, const LsdParameters& parameters,
                       const LsdKeepFilter* keep, std::vector<DetectedSegment>& out) {
  out.clear();
  if (!grayPlane || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
    return false;
  try {
    FieldPlanes& planes = ThreadFieldPlanes();
    const FieldPlanes::Lease lease{planes};
    LevelLines field;
    {
      int outW = 0, outH = 0;
      if (!SampledSize(width, height, parameters, outW, outH)) return false;
      const double tolerance = parameters.angleTolerance * kPi / 180.0;
      const float threshold = static_cast<float>(parameters.quant / std::sin(tolerance));
      LevelLineBuilder build(outW, outH, threshold, planes, field);
      SubSample(grayPlane, width, height, parameters, outW, outH,
                [&build](int i, const float* row, const float* previous, bool blank) {
                  if (i == 0) return;
                  if (blank) {
                    build.Blank(i - 1);
                  } else {
                    build.Row(i - 1, previous, row);
                  }
                });
      build.Finish();
    }
    const double tolerance = parameters.angleTolerance * kPi / 180.0;
    const double p = parameters.angleTolerance / 180.0;
    const double logNT =
        5.0 * (std::log10(static_cast<double>(field.width)) + std::log10(static_cast<double>(field.height))) /
            2.0 +
        std::log10(11.0);
    const size_t minRegion = static_cast<size_t>(-logNT / std::log10(p));
    // How far the ends of a rectangle move when its sides are moved in, in
    // page pixels.
    const double endSlack = 5 * 0.25 / parameters.scale + 1e-6;

    // A piece d x d' field pixels large gives rectangles at most
    // sqrt(d^2 + d'^2) long; one page pixel to spare.
    const double shortest = keep ? std::max(0.0, keep->minUnits * keep->pixelsPerUnit - 1.0) : 0.0;
    const auto room = static_cast<size_t>(field.width) * field.height;  // as the seeds' planes
    int32_t* pieceOf = planes.pieceOf.Reserve(room);
    const int32_t pieces = Pieces::Label(field, shortest * parameters.scale, pieceOf);
    const Seeds seeds = PseudoOrder(field, parameters.bins, pieceOf, pieces, planes);
    RegionFinder finder(field, tolerance, planes.region.Reserve(room));
    // The segments with the ranks of their seeds: given out in that order.
    std::vector<std::pair<int32_t, DetectedSegment>> found;
    for (size_t i = 0; i < seeds.order.size(); ++i) {
      const int32_t index = seeds.order[i];
      if (!field.Free(index)) continue;
      const Pixel seed{index % field.stride - 1, index / field.stride - 1};
      finder.Grow(seed, tolerance);
      if (finder.Size() < minRegion) continue;
      Rect rect = finder.ToRect();
      if (!finder.Refine(rect, parameters.density)) continue;
      if (keep && !Keeps(*keep, SegmentOf(rect, parameters.scale), endSlack)) continue;
      if (parameters.validate && ImproveRect(rect, field, logNT, parameters.logEps) <= parameters.logEps)
        continue;
      const DetectedSegment s = SegmentOf(rect, parameters.scale);
      if (keep && !Keeps(*keep, s, 0.0)) continue;
      found.emplace_back(seeds.rank[i], s);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out.reserve(found.size());
    for (const auto& [rank, s] : found) out.push_back(s);
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  } catch (const cv::Exception&) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace velodoc
