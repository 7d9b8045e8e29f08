#include "imaging/Rotation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/Kernels.h"
#include "imaging/EdgeFill.h"

namespace velodoc {

// --- the polar form ---------------------------------------------------------------

double OffsetBearing(double dx, double dy) {
  const double r = std::sqrt(dx * dx + dy * dy);
  const double alpha = std::asin(std::fabs(dy) / r);
  if (dx >= 0.0) return dy >= 0.0 ? kHalfPiF - alpha : kHalfPiF + alpha;
  return dy <= 0.0 ? kThreeHalfPiF - alpha : kThreeHalfPiF + alpha;
}

namespace {

// Which fold of the bearing OffsetFromBearing takes: 0 up to pi/2, 1 up to pi,
// 2 up to 1.5 x pi (that bound a double product), 3 above.
int BearingFold(double theta) {
  if (theta <= kHalfPiF) return 0;
  if (theta <= kPiF) return 1;
  if (theta <= 1.5 * kPiF) return 2;
  return 3;
}

}  // namespace

void OffsetFromBearing(double r, double theta, double* ox, double* oy) {
  double s, c;
  switch (BearingFold(theta)) {
    case 0:
      s = std::sin(theta);
      c = std::cos(theta);
      break;
    case 1:
      s = std::sin(kPiF - theta);
      c = -std::cos(kPiF - theta);
      break;
    case 2:
      s = -std::sin(theta - kPiF);
      c = -std::cos(theta - kPiF);
      break;
    default:
      s = -std::sin(kTwoPiF - theta);
      c = std::cos(kTwoPiF - theta);
      break;
  }
  *ox = r * s;
  *oy = r * c;
}

void TurnOffset(double dx, double dy, double delta, double* ox, double* oy) {
  const double r = std::sqrt(dx * dx + dy * dy);
  OffsetFromBearing(r, OffsetBearing(dx, dy) + delta, ox, oy);
}

TurnedSize TurnedPageSize(int width, int height, double angle) {
  const double hx = width * 0.5, hy = height * 0.5;
  const double corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
  double minX = std::numeric_limits<double>::max(), maxX = -minX, minY = minX, maxY = -minX;
  for (const auto& c : corners) {
    double x, y;
    TurnOffset(c[0], c[1], angle, &x, &y);
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  return {static_cast<int>(maxX - minX + 1.0), static_cast<int>(maxY - minY + 1.0)};
}

// --- samplers ---------------------------------------------------------------------

int SamplerBitDepth(int requested, int srcBitCount, bool retainColor) {
  if (requested != -1) return requested;
  return (srcBitCount == 24 && retainColor) ? 24 : 8;
}

namespace {

int StrideFor(int width, int channels) {
  return channels == 3 ? RgbRowStride(width) : GrayRowStride(width);
}

// Shared front of both samplers: checks, destination pixel, source cell.
// Returns the destination pixel pointer, or null when nothing is written.
uint8_t* SamplerTarget(const uint8_t* src, int srcWidth, int srcHeight, double sx, double sy, uint8_t* dst,
                       int dstWidth, int dstHeight, double* x, double* y, int channels, int* x0, int* y0,
                       double* fx, double* fy) {
  if (!src || !dst || !x || !y || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
    return nullptr;
  if (sx < 0.0 || sy < 0.0 || *x < 0.0 || *y < 0.0) return nullptr;
  const double half = static_cast<double>(0.499f);
  const int px = (*x + half >= dstWidth) ? dstWidth - 1 : static_cast<int>(*x + half);
  const int py = (*y + half >= dstHeight) ? dstHeight - 1 : static_cast<int>(*y + half);
  if (sx >= srcWidth) {
    *x0 = srcWidth - 1;
    *fx = 0.0;
  } else {
    *x0 = static_cast<int>(sx);
    *fx = sx - *x0;
  }
  if (sy >= srcHeight) {
    *y0 = srcHeight - 1;
    *fy = 0.0;
  } else {
    *y0 = static_cast<int>(sy);
    *fy = sy - *y0;
  }
  *x = px;
  *y = py;
  return dst + static_cast<size_t>(py) * StrideFor(dstWidth, channels) + static_cast<size_t>(px) * channels;
}

inline uint8_t BilinearValue(uint8_t v00, uint8_t v10, uint8_t v01, uint8_t v11, double fx, double fy) {
  const double gx = 1.0 - fx, gy = 1.0 - fy;
  const double v = static_cast<double>(v01) * gx * fy + static_cast<double>(v00) * gx * gy +
                   static_cast<double>(v10) * fx * gy + static_cast<double>(v11) * fx * fy;
  return static_cast<uint8_t>(static_cast<int>(v));
}

// The whole of a sampler but its inner cell: the checks, the destination
// pixel, the fill of a cell that touches the last source column or row.
// `inner` (destination pixel, source pixel (x0, y0), source stride, channels,
// fx, fy) writes the pixel of any other cell.
template <class Inner>
bool SampleCell(const uint8_t* src, int srcWidth, int srcHeight, double sx, double sy, uint8_t* dst,
                int dstWidth, int dstHeight, double* x, double* y, int bitDepth, int fill, Inner inner) {
  const int channels = bitDepth == 24 ? 3 : 1;
  int x0, y0;
  double fx, fy;
  uint8_t* d = SamplerTarget(src, srcWidth, srcHeight, sx, sy, dst, dstWidth, dstHeight, x, y, channels, &x0,
                             &y0, &fx, &fy);
  if (!d) return false;
  if (x0 == srcWidth - 1 || y0 == srcHeight - 1) {
    for (int k = 0; k < channels; ++k) d[k] = fill ? 255 : 0;
    return true;
  }
  const int stride = StrideFor(srcWidth, channels);
  inner(d, src + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * channels, stride, channels, fx,
        fy);
  return true;
}

}  // namespace

bool SampleBilinear(const uint8_t* src, int srcWidth, int srcHeight, double sx, double sy, uint8_t* dst,
                    int dstWidth, int dstHeight, double* x, double* y, int bitDepth, int fill) {
  return SampleCell(src, srcWidth, srcHeight, sx, sy, dst, dstWidth, dstHeight, x, y, bitDepth, fill,
                    [](uint8_t* d, const uint8_t* p00, int stride, int channels, double fx, double fy) {
                      const uint8_t* p01 = p00 + stride;
                      for (int k = 0; k < channels; ++k)
                        d[k] = BilinearValue(p00[k], p00[channels + k], p01[k], p01[channels + k], fx, fy);
                    });
}

bool SampleNearest(const uint8_t* src, int srcWidth, int srcHeight, double sx, double sy, uint8_t* dst,
                   int dstWidth, int dstHeight, double* x, double* y, int bitDepth, int fill) {
  return SampleCell(src, srcWidth, srcHeight, sx, sy, dst, dstWidth, dstHeight, x, y, bitDepth, fill,
                    [](uint8_t* d, const uint8_t* p, int, int channels, double, double) {
                      for (int k = 0; k < channels; ++k) d[k] = p[k];
                    });
}

// --- mapping every destination pixel ---------------------------------------------

TurnMapper::TurnMapper(double delta, int dstWidth, int dstHeight)
    : m_delta(delta),
      m_width(dstWidth),
      m_height(dstHeight),
      m_centreX(static_cast<double>(static_cast<float>(dstWidth) * 0.5f)),
      m_centreY(static_cast<double>(static_cast<float>(dstHeight) * 0.5f)) {
  // The polar form's bearing is off by the error of its constant (pi/2 to the
  // right of the y axis, 3pi/2 to its left), and the way back takes off the
  // error of pi (folds 1 and 2) or 2pi (fold 3). In each part the turn is a
  // plain rotation by delta + those errors.
  const long double pi = 3.141592653589793238462643383279502884L;
  const long double forward[2] = {static_cast<long double>(kHalfPiF) - pi / 2,
                                  static_cast<long double>(kThreeHalfPiF) - 3 * pi / 2};
  const long double back[4] = {0.0L, static_cast<long double>(kPiF) - pi, static_cast<long double>(kPiF) - pi,
                               static_cast<long double>(kTwoPiF) - 2 * pi};
  for (int f = 0; f < 2; ++f)
    for (int b = 0; b < 4; ++b) {
      const long double phi = static_cast<long double>(delta) + forward[f] - back[b];
      m_cos[f * 4 + b] = static_cast<double>(std::cos(phi));
      m_sin[f * 4 + b] = static_cast<double>(std::sin(phi));
    }
}

int TurnMapper::Part(double dx, double dy) const {
  return (dx >= 0.0 ? 0 : 4) + BearingFold(OffsetBearing(dx, dy) + m_delta);
}

void TurnMapper::AddSegment(int begin, int end, double dy, std::vector<TurnRun>& runs) const {
  if (begin >= end) return;
  // Along a row on one side of the y axis the bearing moves one way, so the
  // part changes monotonically: find each change by bisection.
  int start = begin;
  int part = Part(begin - m_centreX, dy);
  const int last = Part((end - 1) - m_centreX, dy);
  while (part != last) {
    int lo = start, hi = end - 1;  // Part(lo) == part, Part(hi) != part
    while (hi - lo > 1) {
      const int mid = lo + (hi - lo) / 2;
      if (Part(mid - m_centreX, dy) == part)
        lo = mid;
      else
        hi = mid;
    }
    runs.push_back({start, hi, m_cos[part], m_sin[part]});
    start = hi;
    part = Part(hi - m_centreX, dy);
  }
  runs.push_back({start, end, m_cos[part], m_sin[part]});
}

void TurnMapper::RowRuns(int y, std::vector<TurnRun>& runs) const {
  runs.clear();
  const double dy = y - m_centreY;
  // First column with x - centre >= 0.
  const int axis = std::clamp(static_cast<int>(std::ceil(m_centreX)), 0, m_width);
  AddSegment(0, axis, dy, runs);
  const bool centreHere = dy == 0.0 && axis < m_width && axis == m_centreX;
  AddSegment(centreHere ? axis + 1 : axis, m_width, dy, runs);
}

namespace {

template <int C>
struct Canvas {
  const TurnSource& s;
  int stride;
  uint8_t outside[3];

  explicit Canvas(const TurnSource& src)
      : s(src), stride(StrideFor(src.width, C)), outside{src.outside, src.outside, src.outside} {}

  const uint8_t* Pixel(int cx, int cy) const {
    const int px = cx - s.originX, py = cy - s.originY;
    if (static_cast<unsigned>(px) < static_cast<unsigned>(s.width) &&
        static_cast<unsigned>(py) < static_cast<unsigned>(s.height))
      return s.pixels + static_cast<size_t>(py) * stride + static_cast<size_t>(px) * C;
    return outside;
  }
};

// Within this distance of a whole pixel the linear map and the polar form may
// round to opposite sides (they agree to about 1e-9), and the side decides
// the pixel read, the bilinear weights and the mask and fill bounds: there the
// polar form itself gives the source point.
constexpr double kGridTie = 1e-8;

// A run whose map is an exact quarter or half turn puts every source point on
// whole or half pixels, where the bilinear sum lands on a level and its last
// bit decides the result: such runs take the polar form throughout.
constexpr double kExactTurn = 1e-12;

// Negative points (beyond the tie band) are skipped by the caller either way.
inline bool NearGrid(double v) {
  if (v < -kGridTie) return false;
  const double f = v - static_cast<double>(static_cast<int64_t>(v));
  return f < kGridTie || f > 1.0 - kGridTie;
}

// Everything one run of a destination row needs.
template <int C>
struct RunContext {
  const Canvas<C>& canvas;
  double c, sn;   // the run's map
  double bx, by;  // source point of the row's dx = 0
  double delta, dstCx, dy;
  int lastX, lastY;  // last canvas column and row: the fill value
  bool exactTurn;
  uint8_t* dstRow;
  uint8_t* maskRow;  // null without a mask rule
  const TurnMaskRule* rule;
  uint8_t fillValue;

  RunContext(const Canvas<C>& cv, const TurnRun& run, double turn, double centreX, double rowDy, uint8_t* row,
             uint8_t* mask, const TurnMaskRule* maskRule, uint8_t fill)
      : canvas(cv),
        c(run.cosTurn),
        sn(run.sinTurn),
        bx(cv.s.centreX + rowDy * run.sinTurn),
        by(cv.s.centreY + rowDy * run.cosTurn),
        delta(turn),
        dstCx(centreX),
        dy(rowDy),
        lastX(cv.s.canvasWidth - 1),
        lastY(cv.s.canvasHeight - 1),
        exactTurn(std::fabs(run.cosTurn) < kExactTurn || std::fabs(run.sinTurn) < kExactTurn),
        dstRow(row),
        maskRow(mask),
        rule(maskRule),
        fillValue(fill) {}

  bool ClearsMask(double sx, double sy) const {
    return sx > rule->xLow && sx < rule->xHigh && sy > rule->yLow && sy < rule->yHigh;
  }
};

// One destination pixel: the same decisions as the samplers make, with the
// source point from the run's linear map (or the polar form at a tie).
template <int C, bool Nearest>
inline void TurnPixel(const RunContext<C>& r, int x) {
  const TurnSource& s = r.canvas.s;
  const double dx = x - r.dstCx;
  double sx = r.bx + dx * r.c;
  double sy = r.by - dx * r.sn;
  if (r.exactTurn || NearGrid(sx) || NearGrid(sy)) {
    double ox, oy;
    TurnOffset(dx, r.dy, r.delta, &ox, &oy);
    sx = s.centreX + ox;
    sy = s.centreY + oy;
  }
  if (sx < 0.0 || sy < 0.0) return;  // nothing written: the pixel keeps its fill
  uint8_t* d = r.dstRow + static_cast<size_t>(x) * C;
  const int x0 = sx >= r.lastX ? r.lastX : static_cast<int>(sx);
  const int y0 = sy >= r.lastY ? r.lastY : static_cast<int>(sy);
  if (x0 == r.lastX || y0 == r.lastY) {
    for (int k = 0; k < C; ++k) d[k] = r.fillValue;
  } else if constexpr (Nearest) {
    const uint8_t* p = r.canvas.Pixel(x0, y0);
    for (int k = 0; k < C; ++k) d[k] = p[k];
  } else {
    const double fx = sx - x0, fy = sy - y0;
    const int px = x0 - s.originX, py = y0 - s.originY;
    if (static_cast<unsigned>(px) < static_cast<unsigned>(s.width - 1) &&
        static_cast<unsigned>(py) < static_cast<unsigned>(s.height - 1)) {
      const int stride = r.canvas.stride;
      const uint8_t* p00 = s.pixels + static_cast<size_t>(py) * stride + static_cast<size_t>(px) * C;
      const uint8_t* p01 = p00 + stride;
      for (int k = 0; k < C; ++k) d[k] = BilinearValue(p00[k], p00[C + k], p01[k], p01[C + k], fx, fy);
    } else {
      const uint8_t* p00 = r.canvas.Pixel(x0, y0);
      const uint8_t* p10 = r.canvas.Pixel(x0 + 1, y0);
      const uint8_t* p01 = r.canvas.Pixel(x0, y0 + 1);
      const uint8_t* p11 = r.canvas.Pixel(x0 + 1, y0 + 1);
      for (int k = 0; k < C; ++k) d[k] = BilinearValue(p00[k], p10[k], p01[k], p11[k], fx, fy);
    }
  }
  if (r.maskRow && r.ClearsMask(sx, sy)) r.maskRow[x] = 0;
}

template <int C, bool Nearest>
void TurnRunScalar(const RunContext<C>& r, int begin, int end) {
  for (int x = begin; x < end; ++x) TurnPixel<C, Nearest>(r, x);
}

#if defined(__x86_64__)
// Four bilinear pixels at a time where each cell lies inside the page or
// wholly on the canvas around it; the lanes do the same double operations in
// the same order as BilinearValue, so the bytes are the same. Any other group
// of four (ties, fills, skips, cells across the page's edge) goes through
// TurnPixel.
// BilinearValue's sum on four lanes, in its order.
__attribute__((target("avx2"))) inline __m256d BilinearSum(__m256d v00, __m256d v10, __m256d v01, __m256d v11,
                                                           __m256d fx, __m256d fy, __m256d gx, __m256d gy) {
  __m256d sum = _mm256_mul_pd(_mm256_mul_pd(v01, gx), fy);
  sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_mul_pd(v00, gx), gy));
  sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_mul_pd(v10, fx), gy));
  return _mm256_add_pd(sum, _mm256_mul_pd(_mm256_mul_pd(v11, fx), fy));
}

// Byte `b` of each 64-bit lane as a double (exact: 2^52 + n minus 2^52).
template <int b>
__attribute__((target("avx2"))) inline __m256d ByteAsDouble(__m256i v) {
  const __m256i pick = _mm256_setr_epi8(b, -1, -1, -1, -1, -1, -1, -1, b + 8, -1, -1, -1, -1, -1, -1, -1, b,
                                        -1, -1, -1, -1, -1, -1, -1, b + 8, -1, -1, -1, -1, -1, -1, -1);
  const __m256i biased =
      _mm256_or_si256(_mm256_shuffle_epi8(v, pick), _mm256_set1_epi64x(0x4330000000000000LL));
  return _mm256_sub_pd(_mm256_castsi256_pd(biased), _mm256_set1_pd(4503599627370496.0));
}

// Channel k of four colour cells whose rows hold B G R B G R in the low six
// bytes of each lane.
template <int k>
__attribute__((target("avx2"))) inline __m128i ChannelValue(__m256i row0, __m256i row1, __m256d fx,
                                                            __m256d fy, __m256d gx, __m256d gy) {
  const __m256d v00 = ByteAsDouble<k>(row0), v10 = ByteAsDouble<k + 3>(row0);
  const __m256d v01 = ByteAsDouble<k>(row1), v11 = ByteAsDouble<k + 3>(row1);
  return _mm256_cvttpd_epi32(BilinearSum(v00, v10, v01, v11, fx, fy, gx, gy));
}

template <int C>
__attribute__((target("avx2"))) void TurnRunBilinearAvx2(const RunContext<C>& r, int begin, int end) {
  if (r.exactTurn) return TurnRunScalar<C, false>(r, begin, end);
  const TurnSource& s = r.canvas.s;
  const int stride = r.canvas.stride;
  const __m256d c = _mm256_set1_pd(r.c), sn = _mm256_set1_pd(r.sn);
  const __m256d bx = _mm256_set1_pd(r.bx), by = _mm256_set1_pd(r.by);
  const __m256d tie = _mm256_set1_pd(kGridTie), tieHigh = _mm256_set1_pd(1.0 - kGridTie);
  const __m256d lastX = _mm256_set1_pd(r.lastX), lastY = _mm256_set1_pd(r.lastY);
  const __m256d one = _mm256_set1_pd(1.0), lanes = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
  const __m128i originX = _mm_set1_epi32(s.originX), originY = _mm_set1_epi32(s.originY);
  // Cells whose four pixels are in the page, and whose 4- or 8-byte reads
  // end inside the page's buffer.
  const __m128i maxPx = _mm_set1_epi32(std::min(s.width - 2, (stride - (C == 3 ? 8 : 4)) / C));
  const __m128i maxPy = _mm_set1_epi32(s.height - 2);
  const __m128i zero = _mm_setzero_si128(), byteMask = _mm_set1_epi32(0xFF);
  const __m128i allOnes = _mm_set1_epi32(-1), minusOne = allOnes;
  const __m128i lastPx = _mm_set1_epi32(s.width - 1), lastPy = _mm_set1_epi32(s.height - 1);
  const uint32_t around = s.outside * 0x01010101u;
  const __m128i vstride = _mm_set1_epi32(stride);
  int x = begin;
  for (; x + 4 <= end; x += 4) {
    const __m256d dx = _mm256_add_pd(_mm256_set1_pd(x - r.dstCx), lanes);
    const __m256d sx = _mm256_add_pd(bx, _mm256_mul_pd(dx, c));
    const __m256d sy = _mm256_sub_pd(by, _mm256_mul_pd(dx, sn));
    const __m256d tx = _mm256_round_pd(sx, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d ty = _mm256_round_pd(sy, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d fx = _mm256_sub_pd(sx, tx), fy = _mm256_sub_pd(sy, ty);
    __m256d ok = _mm256_and_pd(_mm256_cmp_pd(fx, tie, _CMP_GE_OQ), _mm256_cmp_pd(fx, tieHigh, _CMP_LE_OQ));
    ok = _mm256_and_pd(
        ok, _mm256_and_pd(_mm256_cmp_pd(fy, tie, _CMP_GE_OQ), _mm256_cmp_pd(fy, tieHigh, _CMP_LE_OQ)));
    ok = _mm256_and_pd(
        ok, _mm256_and_pd(_mm256_cmp_pd(sx, lastX, _CMP_LT_OQ), _mm256_cmp_pd(sy, lastY, _CMP_LT_OQ)));
    if (_mm256_movemask_pd(ok) != 0xF) {
      TurnRunScalar<C, false>(r, x, x + 4);
      continue;
    }
    const __m128i px = _mm_sub_epi32(_mm256_cvttpd_epi32(sx), originX);
    const __m128i py = _mm_sub_epi32(_mm256_cvttpd_epi32(sy), originY);
    // A lane either reads a cell inside the page or a cell wholly on the
    // canvas around it (both columns or both rows off the page), which the
    // masked reads fill with the canvas byte; anything else goes one by one.
    const __m128i inPage =
        _mm_andnot_si128(_mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(px, maxPx), _mm_cmpgt_epi32(zero, px)),
                                      _mm_or_si128(_mm_cmpgt_epi32(py, maxPy), _mm_cmpgt_epi32(zero, py))),
                         allOnes);
    const __m128i offPage =
        _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(minusOne, px), _mm_cmpgt_epi32(px, lastPx)),
                     _mm_or_si128(_mm_cmpgt_epi32(minusOne, py), _mm_cmpgt_epi32(py, lastPy)));
    if (_mm_movemask_epi8(_mm_or_si128(inPage, offPage)) != 0xFFFF) {
      TurnRunScalar<C, false>(r, x, x + 4);
      continue;
    }
    const __m256d gx = _mm256_sub_pd(one, fx), gy = _mm256_sub_pd(one, fy);
    __m128i value[C];
    if constexpr (C == 1) {
      // The cells' two pixels of each row in the low bytes of the lanes. The
      // lanes' columns and rows follow the run's map, so they rise or fall
      // from the first lane to the last: where all four cells lie in the page
      // within sixteen columns and two rows of each other, three 16-byte rows
      // shuffled into place hold them; elsewhere one 32-bit gather per row.
      __m128i r0, r1;
      const int pxFirst = _mm_cvtsi128_si32(px), pxLast = _mm_extract_epi32(px, 3);
      const int pyFirst = _mm_cvtsi128_si32(py), pyLast = _mm_extract_epi32(py, 3);
      const int left = std::min(pxFirst, pxLast), top = std::min(pyFirst, pyLast);
      const int rows = std::max(pyFirst, pyLast) - top;
      if (_mm_movemask_epi8(inPage) == 0xFFFF && std::max(pxFirst, pxLast) - left <= 14 &&
          left + 16 <= stride && rows <= 1 && top + 1 + rows < s.height) {
        const __m128i at = _mm_sub_epi32(px, _mm_set1_epi32(left));
        const __m128i pick =
            _mm_or_si128(_mm_or_si128(at, _mm_slli_epi32(_mm_add_epi32(at, _mm_set1_epi32(1)), 8)),
                         _mm_set1_epi32(static_cast<int>(0x80800000u)));
        const uint8_t* row = s.pixels + static_cast<size_t>(top) * stride + left;
        const __m128i s0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), pick);
        const __m128i s1 =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + stride)), pick);
        if (rows == 0) {
          r0 = s0;
          r1 = s1;
        } else {
          const __m128i s2 =
              _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * stride)), pick);
          const __m128i lower = _mm_cmpgt_epi32(py, _mm_set1_epi32(top));
          r0 = _mm_blendv_epi8(s0, s1, lower);
          r1 = _mm_blendv_epi8(s1, s2, lower);
        }
      } else {
        const __m128i fill = _mm_set1_epi32(static_cast<int>(around));
        const __m128i idx = _mm_and_si128(
            _mm_add_epi32(_mm_mullo_epi32(py, vstride), _mm_mullo_epi32(px, _mm_set1_epi32(C))), inPage);
        r0 = _mm_mask_i32gather_epi32(fill, reinterpret_cast<const int*>(s.pixels), idx, inPage, 1);
        r1 = _mm_mask_i32gather_epi32(fill, reinterpret_cast<const int*>(s.pixels + stride), idx, inPage, 1);
      }
      if (s.levelsOnly && !r.maskRow) {
        // Cells all white come out white, cells all black black.
        const __m128i pair = _mm_set1_epi32(0xFFFF);
        const __m128i white = _mm_cmpeq_epi32(_mm_and_si128(_mm_and_si128(r0, r1), pair), pair);
        const __m128i black = _mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(r0, r1), pair), zero);
        const int whiteLanes = _mm_movemask_epi8(white), blackLanes = _mm_movemask_epi8(black);
        if (whiteLanes == 0xFFFF || blackLanes == 0xFFFF) {
          std::memset(r.dstRow + x, whiteLanes == 0xFFFF ? 255 : 0, 4);
          continue;
        }
      }
      const __m256d v00 = _mm256_cvtepi32_pd(_mm_and_si128(r0, byteMask));
      const __m256d v10 = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(r0, 8), byteMask));
      const __m256d v01 = _mm256_cvtepi32_pd(_mm_and_si128(r1, byteMask));
      const __m256d v11 = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(r1, 8), byteMask));
      value[0] = _mm256_cvttpd_epi32(BilinearSum(v00, v10, v01, v11, fx, fy, gx, gy));
    } else {
      // Eight bytes per row hold both pixels (B G R B G R) of that row, read
      // lane by lane. Lanes off the page read offset 0 (inside the buffer:
      // the page is at least 2 x 2) and take the canvas byte instead.
      alignas(16) int32_t offset[4], onPage[4];
      _mm_store_si128(
          reinterpret_cast<__m128i*>(offset),
          _mm_and_si128(_mm_add_epi32(_mm_mullo_epi32(py, vstride), _mm_mullo_epi32(px, _mm_set1_epi32(C))),
                        inPage));
      _mm_store_si128(reinterpret_cast<__m128i*>(onPage), inPage);
      const uint64_t fill = static_cast<uint64_t>(around) * 0x100000001ULL;
      uint64_t row0[4], row1[4];
      for (int lane = 0; lane < 4; ++lane) {
        uint64_t a, b;
        std::memcpy(&a, s.pixels + offset[lane], 8);
        std::memcpy(&b, s.pixels + offset[lane] + stride, 8);
        row0[lane] = onPage[lane] ? a : fill;
        row1[lane] = onPage[lane] ? b : fill;
      }
      const __m256i r0 = _mm256_setr_epi64x(static_cast<long long>(row0[0]), static_cast<long long>(row0[1]),
                                            static_cast<long long>(row0[2]), static_cast<long long>(row0[3]));
      const __m256i r1 = _mm256_setr_epi64x(static_cast<long long>(row1[0]), static_cast<long long>(row1[1]),
                                            static_cast<long long>(row1[2]), static_cast<long long>(row1[3]));
      value[0] = ChannelValue<0>(r0, r1, fx, fy, gx, gy);
      value[1] = ChannelValue<1>(r0, r1, fx, fy, gx, gy);
      value[2] = ChannelValue<2>(r0, r1, fx, fy, gx, gy);
    }
    uint8_t* d = r.dstRow + static_cast<size_t>(x) * C;
    if constexpr (C == 1) {
      const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(value[0], value[0]), _mm_setzero_si128());
      const int32_t four = _mm_cvtsi128_si32(bytes);
      std::memcpy(d, &four, 4);
    } else {
      // Bytes of B, G, R side by side, then interleaved into four pixels.
      const __m128i bg = _mm_packus_epi32(value[0], value[1]);
      const __m128i rr = _mm_packus_epi32(value[2], value[2]);
      const __m128i planar = _mm_packus_epi16(bg, rr);  // B0..B3 G0..G3 R0..R3 R0..R3
      const __m128i order = _mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
      alignas(16) uint8_t packed[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(packed), _mm_shuffle_epi8(planar, order));
      std::memcpy(d, packed, 12);
    }
    if (r.maskRow) {
      alignas(32) double lx[4], ly[4];
      _mm256_store_pd(lx, sx);
      _mm256_store_pd(ly, sy);
      for (int lane = 0; lane < 4; ++lane)
        if (r.ClearsMask(lx[lane], ly[lane])) r.maskRow[x + lane] = 0;
    }
  }
  TurnRunScalar<C, false>(r, x, end);
}

// GCC 12's AVX-512 headers start some results from an undefined register,
// which it then reports as used uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// BilinearValue's sum on eight lanes, in its order.
__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq"))) inline __m512d BilinearSum8(
    __m512d v00, __m512d v10, __m512d v01, __m512d v11, __m512d fx, __m512d fy, __m512d gx, __m512d gy) {
  __m512d sum = _mm512_mul_pd(_mm512_mul_pd(v01, gx), fy);
  sum = _mm512_add_pd(sum, _mm512_mul_pd(_mm512_mul_pd(v00, gx), gy));
  sum = _mm512_add_pd(sum, _mm512_mul_pd(_mm512_mul_pd(v10, fx), gy));
  return _mm512_add_pd(sum, _mm512_mul_pd(_mm512_mul_pd(v11, fx), fy));
}

// Bytes of the 16 at `row` picked by `pick` into both halves.
__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq"))) inline __m256i ShuffledRow(const uint8_t* row,
                                                                                         __m256i pick) {
  return _mm256_shuffle_epi8(
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row))), pick);
}

// Eight grey pixels at a time, with the same checks and the same double
// operations as the four-lane form; a group of eight that any check turns
// away goes through the four-lane form. (Colour pages stay on the four-lane
// form: an eight-lane gather of their cells is slower than its loads.)
__attribute__((target("avx512f,avx512vl,avx512bw,avx512dq"))) void TurnRunBilinearAvx512(
    const RunContext<1>& r, int begin, int end) {
  if (r.exactTurn) return TurnRunScalar<1, false>(r, begin, end);
  const TurnSource& s = r.canvas.s;
  const int stride = r.canvas.stride;
  const __m512d c = _mm512_set1_pd(r.c), sn = _mm512_set1_pd(r.sn);
  const __m512d bx = _mm512_set1_pd(r.bx), by = _mm512_set1_pd(r.by);
  const __m512d tie = _mm512_set1_pd(kGridTie), tieHigh = _mm512_set1_pd(1.0 - kGridTie);
  const __m512d lastX = _mm512_set1_pd(r.lastX), lastY = _mm512_set1_pd(r.lastY);
  const __m512d one = _mm512_set1_pd(1.0), lanes = _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0);
  const __m256i originX = _mm256_set1_epi32(s.originX), originY = _mm256_set1_epi32(s.originY);
  // Cells whose four pixels are in the page, and whose 4-byte reads end
  // inside the page's buffer.
  const __m256i maxPx = _mm256_set1_epi32(std::min(s.width - 2, stride - 4));
  const __m256i maxPy = _mm256_set1_epi32(s.height - 2);
  const __m256i zero = _mm256_setzero_si256(), byteMask = _mm256_set1_epi32(0xFF);
  const __m256i minusOne = _mm256_set1_epi32(-1);
  const __m256i lastPx = _mm256_set1_epi32(s.width - 1), lastPy = _mm256_set1_epi32(s.height - 1);
  const __m256i fill = _mm256_set1_epi32(static_cast<int>(s.outside * 0x01010101u));
  const __m256i vstride = _mm256_set1_epi32(stride);
  int x = begin;
  for (; x + 8 <= end; x += 8) {
    const __m512d dx = _mm512_add_pd(_mm512_set1_pd(x - r.dstCx), lanes);
    const __m512d sx = _mm512_add_pd(bx, _mm512_mul_pd(dx, c));
    const __m512d sy = _mm512_sub_pd(by, _mm512_mul_pd(dx, sn));
    const __m512d tx = _mm512_roundscale_pd(sx, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m512d ty = _mm512_roundscale_pd(sy, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m512d fx = _mm512_sub_pd(sx, tx), fy = _mm512_sub_pd(sy, ty);
    __mmask8 ok = _mm512_cmp_pd_mask(fx, tie, _CMP_GE_OQ) & _mm512_cmp_pd_mask(fx, tieHigh, _CMP_LE_OQ);
    ok &= _mm512_cmp_pd_mask(fy, tie, _CMP_GE_OQ) & _mm512_cmp_pd_mask(fy, tieHigh, _CMP_LE_OQ);
    ok &= _mm512_cmp_pd_mask(sx, lastX, _CMP_LT_OQ) & _mm512_cmp_pd_mask(sy, lastY, _CMP_LT_OQ);
    if (ok != 0xFF) {
      TurnRunBilinearAvx2<1>(r, x, x + 8);
      continue;
    }
    const __m256i px = _mm256_sub_epi32(_mm512_cvttpd_epi32(sx), originX);
    const __m256i py = _mm256_sub_epi32(_mm512_cvttpd_epi32(sy), originY);
    // As in the four-lane form: a cell inside the page or wholly off it.
    const __mmask8 inPage =
        static_cast<__mmask8>(~(_mm256_cmpgt_epi32_mask(px, maxPx) | _mm256_cmpgt_epi32_mask(zero, px) |
                                _mm256_cmpgt_epi32_mask(py, maxPy) | _mm256_cmpgt_epi32_mask(zero, py)));
    const __mmask8 offPage = _mm256_cmpgt_epi32_mask(minusOne, px) | _mm256_cmpgt_epi32_mask(px, lastPx) |
                             _mm256_cmpgt_epi32_mask(minusOne, py) | _mm256_cmpgt_epi32_mask(py, lastPy);
    if (static_cast<__mmask8>(inPage | offPage) != 0xFF) {
      TurnRunBilinearAvx2<1>(r, x, x + 8);
      continue;
    }
    const __m512d gx = _mm512_sub_pd(one, fx), gy = _mm512_sub_pd(one, fy);
    // The lanes' columns and rows rise or fall from the first to the last:
    // all eight cells within sixteen columns and two rows of each other in
    // the page come from three 16-byte rows; elsewhere one gather per row.
    __m256i r0, r1;
    const int pxFirst = _mm256_cvtsi256_si32(px), pxLast = _mm256_extract_epi32(px, 7);
    const int pyFirst = _mm256_cvtsi256_si32(py), pyLast = _mm256_extract_epi32(py, 7);
    const int left = std::min(pxFirst, pxLast), top = std::min(pyFirst, pyLast);
    const int rows = std::max(pyFirst, pyLast) - top;
    if (inPage == 0xFF && std::max(pxFirst, pxLast) - left <= 14 && left + 16 <= stride && rows <= 1 &&
        top + 1 + rows < s.height) {
      const __m256i at = _mm256_sub_epi32(px, _mm256_set1_epi32(left));
      const __m256i pick = _mm256_or_si256(
          _mm256_or_si256(at, _mm256_slli_epi32(_mm256_add_epi32(at, _mm256_set1_epi32(1)), 8)),
          _mm256_set1_epi32(static_cast<int>(0x80800000u)));
      const uint8_t* row = s.pixels + static_cast<size_t>(top) * stride + left;
      const __m256i s0 = ShuffledRow(row, pick), s1 = ShuffledRow(row + stride, pick);
      if (rows == 0) {
        r0 = s0;
        r1 = s1;
      } else {
        const __m256i s2 = ShuffledRow(row + 2 * stride, pick);
        const __mmask8 lower = _mm256_cmpgt_epi32_mask(py, _mm256_set1_epi32(top));
        r0 = _mm256_mask_blend_epi32(lower, s0, s1);
        r1 = _mm256_mask_blend_epi32(lower, s1, s2);
      }
    } else {
      const __m256i idx = _mm256_maskz_add_epi32(inPage, _mm256_mullo_epi32(py, vstride), px);
      r0 = _mm256_mmask_i32gather_epi32(fill, inPage, idx, s.pixels, 1);
      r1 = _mm256_mmask_i32gather_epi32(fill, inPage, idx, s.pixels + stride, 1);
    }
    if (s.levelsOnly && !r.maskRow) {
      // Cells all white come out white, cells all black black.
      const __m256i pair = _mm256_set1_epi32(0xFFFF);
      const __mmask8 white = _mm256_cmpeq_epi32_mask(_mm256_and_si256(_mm256_and_si256(r0, r1), pair), pair);
      const __mmask8 black = _mm256_cmpeq_epi32_mask(_mm256_and_si256(_mm256_or_si256(r0, r1), pair), zero);
      if (white == 0xFF || black == 0xFF) {
        std::memset(r.dstRow + x, white == 0xFF ? 255 : 0, 8);
        continue;
      }
    }
    const __m512d v00 = _mm512_cvtepi32_pd(_mm256_and_si256(r0, byteMask));
    const __m512d v10 = _mm512_cvtepi32_pd(_mm256_and_si256(_mm256_srli_epi32(r0, 8), byteMask));
    const __m512d v01 = _mm512_cvtepi32_pd(_mm256_and_si256(r1, byteMask));
    const __m512d v11 = _mm512_cvtepi32_pd(_mm256_and_si256(_mm256_srli_epi32(r1, 8), byteMask));
    const __m256i value = _mm512_cvttpd_epi32(BilinearSum8(v00, v10, v01, v11, fx, fy, gx, gy));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r.dstRow + x), _mm256_cvtusepi32_epi8(value));
    if (r.maskRow) {
      alignas(64) double lx[8], ly[8];
      _mm512_store_pd(lx, sx);
      _mm512_store_pd(ly, sy);
      for (int lane = 0; lane < 8; ++lane)
        if (r.ClearsMask(lx[lane], ly[lane])) r.maskRow[x + lane] = 0;
    }
  }
  TurnRunBilinearAvx2<1>(r, x, end);
}

#pragma GCC diagnostic pop

#endif

// Of a page kept only as levels: whether the cells of destination pixels
// x .. x + kWhiteSpan - 1 of the run all lie in a white part of the page, so
// that each of them comes out white (at least 254) whatever its weights. The
// run's points move one way along it, so the cells lie between those of its
// first and last pixels; a point the polar form gives at a tie is in the
// pixel beside at most. The box, one pixel wider on every side than those
// cells, must lie inside the page and off the canvas's last column and row.
constexpr int kWhiteSpan = 32;

bool WhiteSpan(const RunContext<1>& r, int x) {
  const TurnSource& s = r.canvas.s;
  const double first = x - r.dstCx, last = first + (kWhiteSpan - 1);
  const double sx0 = r.bx + first * r.c, sy0 = r.by - first * r.sn;
  const double sx1 = r.bx + last * r.c, sy1 = r.by - last * r.sn;
  if (!(sx0 >= 1.0 && sy0 >= 1.0 && sx1 >= 1.0 && sy1 >= 1.0)) return false;
  if (!(sx0 < r.lastX && sx1 < r.lastX && sy0 < r.lastY && sy1 < r.lastY)) return false;
  const int x0 = static_cast<int>(sx0), x1 = static_cast<int>(sx1);
  const int y0 = static_cast<int>(sy0), y1 = static_cast<int>(sy1);
  const int right = std::max(x0, x1) + 2, top = std::max(y0, y1) + 2;
  if (right > r.lastX || top > r.lastY) return false;
  // In page pixels; at least kWhiteSpan columns, fewer than kWhiteSpan + 16,
  // so that reads of 16 bytes from the left and one ending at the right
  // cover them.
  const int pr = right - s.originX, pt = top - s.originY;
  int pl = std::min(x0, x1) - 1 - s.originX;
  const int pb = std::min(y0, y1) - 1 - s.originY;
  pl = std::min(pl, pr - (kWhiteSpan - 1));
  if (pl < 0 || pb < 0 || pr >= s.width || pt >= s.height || pr - pl >= kWhiteSpan + 16 || pt - pb >= 12)
    return false;
  const int stride = r.canvas.stride;
  for (int y = pb; y <= pt; ++y) {
    const uint8_t* row = s.pixels + static_cast<size_t>(y) * stride;
#if defined(__SSE2__)
    __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + pr - 15));
    for (int k = 0; k < kWhiteSpan; k += 16)
      all = _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + pl + k)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1))) != 0xFFFF) return false;
#else
    for (int k = pl; k <= pr; ++k)
      if (row[k] != 255) return false;
#endif
  }
  return true;
}

// Each of n bytes 0 where it is 128 or less, else 255.
void KeepLevels(uint8_t* row, int n) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i level = _mm_set1_epi8(static_cast<char>(128));
  for (; x + 16 <= n; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i dark = _mm_cmpeq_epi8(_mm_min_epu8(v, level), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_andnot_si128(dark, _mm_set1_epi8(-1)));
  }
#endif
  for (; x < n; ++x) row[x] = row[x] <= 128 ? 0 : 255;
}

// A run of a page kept only as levels: the spans that lie in white parts of
// the page are white at once, the others go through `turn`.
template <class Turn>
void TurnLevelsRun(const RunContext<1>& r, int begin, int end, Turn turn) {
  int x = begin;
  if (!r.exactTurn && !r.maskRow) {
    for (; x + kWhiteSpan <= end; x += kWhiteSpan) {
      if (WhiteSpan(r, x))
        std::memset(r.dstRow + x, 255, kWhiteSpan);
      else
        turn(x, x + kWhiteSpan);
    }
  }
  turn(x, end);
}

template <int C, bool Nearest>
void TurnAll(const TurnSource& src, ImageBuffer& dst, double delta, int fill, const TurnMaskRule* rule) {
  const Canvas<C> canvas(src);
  const TurnMapper mapper(delta, dst.width, dst.height);
  const uint8_t fillValue = fill ? 255 : 0;
  const int maskStride = GrayRowStride(dst.width);
  std::vector<TurnRun> runs;
  bool vector = false, wide = false;
#if defined(__x86_64__)
  // The four- and eight-lane paths take 32-bit offsets and a page of at
  // least 2 x 2; the eight-lane one grey pages only.
  vector = !Nearest && UseAvx2Kernels() && src.width >= 2 && src.height >= 2 &&
           static_cast<int64_t>(canvas.stride) * src.height < (int64_t{1} << 31);
  wide = vector && C == 1 && UseAvx512Kernels();
#endif
  for (int y = 0; y < dst.height; ++y) {
    mapper.RowRuns(y, runs);
    uint8_t* row = dst.Row(y);
    uint8_t* maskRow = (rule && rule->mask) ? rule->mask + static_cast<size_t>(y) * maskStride : nullptr;
    const double dy = y - mapper.CentreY();
    for (const TurnRun& run : runs) {
      const RunContext<C> ctx(canvas, run, delta, mapper.CentreX(), dy, row, maskRow, rule, fillValue);
      const auto turn = [&ctx, vector, wide](int begin, int end) {
#if defined(__x86_64__)
        if constexpr (C == 1) {
          if (wide) return TurnRunBilinearAvx512(ctx, begin, end);
        }
        if (vector) return TurnRunBilinearAvx2<C>(ctx, begin, end);
#endif
        TurnRunScalar<C, Nearest>(ctx, begin, end);
      };
      if constexpr (C == 1 && !Nearest) {
        if (src.levelsOnly) {
          TurnLevelsRun(ctx, run.begin, run.end, turn);
          continue;
        }
      }
      turn(run.begin, run.end);
    }
    // Only the levels are kept: every pixel 0 or 255, as a 1-bit page
    // written at 128 takes it.
    if (src.levelsOnly) KeepLevels(row, dst.width * C);
  }
}

}  // namespace

void TurnPlane(const TurnSource& src, ImageBuffer& dst, int bitDepth, double delta, TurnSampler sampler,
               int fill, const TurnMaskRule* maskRule) {
  if (!src.pixels || src.width <= 0 || src.height <= 0 || src.canvasWidth <= 0 || src.canvasHeight <= 0 ||
      dst.Empty())
    return;
  const bool nearest = sampler == TurnSampler::kNearest;
  if (bitDepth == 24) {
    if (nearest)
      TurnAll<3, true>(src, dst, delta, fill, maskRule);
    else
      TurnAll<3, false>(src, dst, delta, fill, maskRule);
  } else {
    if (nearest)
      TurnAll<1, true>(src, dst, delta, fill, maskRule);
    else
      TurnAll<1, false>(src, dst, delta, fill, maskRule);
  }
}

// --- the engine's rotations -------------------------------------------------------

namespace {

constexpr int kBackgroundFillRadius = 25;

bool FitsLimits(TurnedSize size) {
  return size.width > 0 && size.height > 0 && size.width <= kMaxImageSide && size.height <= kMaxImageSide;
}

// The part of the canvas that the turned page covers, in source coordinates.
struct CoveredBounds {
  double xLow, xHigh, yLow, yHigh;
};

// The turned page's buffer: every byte `fillByte`, the page's resolution.
ImageBuffer TurnedCanvas(const RotationPage& page, TurnedSize size, int depth, uint8_t fillByte) {
  ImageBuffer out(size.width, size.height, depth, fillByte);
  out.xDpi = page.xDpi;
  out.yDpi = page.yDpi;
  return out;
}

// The page's `plane` as the turn reads it: at (originX, originY) on a canvas
// of canvasWidth x canvasHeight, `outside` beyond its edges, turned about the
// canvas centre (half the canvas size in float).
TurnSource PageOnCanvas(const uint8_t* plane, const RotationPage& page, int originX, int originY,
                        int canvasWidth, int canvasHeight, uint8_t outside) {
  TurnSource src;
  src.pixels = plane;
  src.width = page.width;
  src.height = page.height;
  src.originX = originX;
  src.originY = originY;
  src.canvasWidth = canvasWidth;
  src.canvasHeight = canvasHeight;
  src.outside = outside;
  src.centreX = static_cast<double>(static_cast<float>(canvasWidth) * 0.5f);
  src.centreY = static_cast<double>(static_cast<float>(canvasHeight) * 0.5f);
  return src;
}

// Turns the page onto `out`. With `background` the corners the page does not
// cover are marked while turning and then filled from the page's border colour.
void TurnAndFill(const TurnSource& src, ImageBuffer& out, int depth, double delta, TurnSampler sampler,
                 int samplerFill, bool background, const CoveredBounds& covered) {
  std::vector<uint8_t> mask;
  TurnMaskRule rule;
  if (background) {
    mask.assign(static_cast<size_t>(GrayRowStride(out.width)) * out.height, 1);
    rule.mask = mask.data();
    rule.xLow = covered.xLow;
    rule.xHigh = covered.xHigh;
    rule.yLow = covered.yLow;
    rule.yHigh = covered.yHigh;
  }
  TurnPlane(src, out, depth, delta, sampler, samplerFill, background ? &rule : nullptr);
  if (background) FillFromBorderColour(out.Data(), out.width, out.height, mask.data(), kBackgroundFillRadius);
}

}  // namespace

bool RotationDepthSupported(const RotationPage& page, bool retainColor) {
  return (retainColor && page.srcBitCount == 24) || page.bitCount == 8;
}

bool RotateByAngle(const RotationPage& page, double angle, int fillMode, int interpolation, int samplerFill,
                   bool retainColor, ImageBuffer& rotated) {
  rotated = ImageBuffer();
  if (page.width <= 0 || page.height <= 0) return false;
  const double a = RotationRadians(angle);
  const TurnedSize size = TurnedPageSize(page.width, page.height, a);

  const bool colour = retainColor && page.srcBitCount == 24;
  if (!RotationDepthSupported(page, retainColor)) return false;
  const uint8_t* plane = colour ? page.color : page.gray;
  if (!plane || !FitsLimits(size)) return false;
  const int depth = colour ? 24 : 8;

  // The page sits centred on a canvas of the turned size; the canvas is not
  // built: the sampler reads the page through its offsets and sees the fill
  // byte around it. A page longer than the canvas is thereby clipped
  // symmetrically.
  const int ox = (size.width - page.width) / 2;
  const int oy = (size.height - page.height) / 2;
  const uint8_t fillByte = fillMode != 0 ? 255 : 0;

  ImageBuffer out = TurnedCanvas(page, size, depth, fillByte);
  TurnSource src = PageOnCanvas(plane, page, ox, oy, size.width, size.height, fillByte);
  src.levelsOnly = page.levelsOnly && !colour;

  TurnAndFill(src, out, depth, -a, interpolation != 0 ? TurnSampler::kNearest : TurnSampler::kBilinear,
              samplerFill, fillMode == 2 && colour,
              {ox + 1.0, size.width - ox - 2.0, oy + 1.0, size.height - oy - 2.0});
  rotated = std::move(out);
  return true;
}

bool RotateManually(const RotationPage& page, double angle, int fillMode, ImageBuffer& rotated) {
  rotated = ImageBuffer();
  if (page.width <= 0 || page.height <= 0) return false;
  // Whole quarters move every pixel to one place: sampled on the turned
  // canvas, which is a pixel larger each way, every pixel would become the
  // mean of four and the last row and column would be lost to the fill.
  if (std::fmod(angle, 90.0) == 0.0 && std::abs(angle) <= 360.0) {
    const bool colour = page.srcBitCount == 24;
    const uint8_t* plane = colour ? page.color : page.gray;
    return plane &&
           TurnQuarter(plane, page.width, page.height, colour ? 24 : 8, static_cast<int>(angle), rotated);
  }
  const double a = RotationRadians(angle);
  const TurnedSize size = TurnedPageSize(page.width, page.height, a);
  const bool colour = page.srcBitCount == 24;
  const uint8_t* plane = colour ? page.color : page.gray;
  if (!plane || !FitsLimits(size)) return false;
  const int depth = colour ? 24 : 8;
  const uint8_t fillByte = fillMode != 0 ? 255 : 0;

  ImageBuffer out = TurnedCanvas(page, size, depth, fillByte);
  const TurnSource src = PageOnCanvas(plane, page, 0, 0, page.width, page.height, fillByte);

  TurnAndFill(src, out, depth, -a, TurnSampler::kBilinear, fillMode, fillMode == 2 && colour,
              {0.0, page.width - 1.0, 0.0, page.height - 1.0});
  rotated = std::move(out);
  return true;
}

// --- exact quarter turns ---------------------------------------------------------

namespace {

// The source pixel of destination (x, y) in a turn by `quarters` clockwise
// quarters (as displayed), for a width x height source.
struct QuarterMap {
  int width, height, quarters;
  int X(int x, int y) const {
    return quarters == 0 ? x : quarters == 2 ? width - 1 - x : quarters == 3 ? y : width - 1 - y;
  }
  int Y(int x, int y) const {
    return quarters == 0 ? y : quarters == 2 ? height - 1 - y : quarters == 3 ? height - 1 - x : x;
  }
};

// Destination columns x0 .. x1 - 1 of rows y0 .. y1 - 1, pixel by pixel.
template <int C>
void TurnRect(const uint8_t* src, ptrdiff_t ss, const QuarterMap& m, ImageBuffer& out, int x0, int x1, int y0,
              int y1) {
  for (int y = y0; y < y1; ++y) {
    uint8_t* d = out.Row(y);
    for (int x = x0; x < x1; ++x)
      std::memcpy(d + static_cast<size_t>(x) * C, src + m.Y(x, y) * ss + m.X(x, y) * C, C);
  }
}

#if defined(__SSE2__)
// Transposes a block of 16 x 16 bytes: byte j of row k becomes byte k of
// row j.
inline void Transpose16x16(const uint8_t* const in[16], uint8_t* const out[16]) {
  __m128i r[16], t[16];
  for (int k = 0; k < 16; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in[k]));
  for (int k = 0; k < 8; ++k) {  // bytes of row pairs
    t[2 * k] = _mm_unpacklo_epi8(r[2 * k], r[2 * k + 1]);
    t[2 * k + 1] = _mm_unpackhi_epi8(r[2 * k], r[2 * k + 1]);
  }
  for (int g = 0; g < 4; ++g) {  // four rows, four columns each
    const __m128i* a = t + 4 * g;
    r[4 * g] = _mm_unpacklo_epi16(a[0], a[2]);
    r[4 * g + 1] = _mm_unpackhi_epi16(a[0], a[2]);
    r[4 * g + 2] = _mm_unpacklo_epi16(a[1], a[3]);
    r[4 * g + 3] = _mm_unpackhi_epi16(a[1], a[3]);
  }
  for (int h = 0; h < 2; ++h) {  // eight rows, two columns each
    const __m128i* b = r + 8 * h;
    for (int k = 0; k < 4; ++k) {
      t[8 * h + 2 * k] = _mm_unpacklo_epi32(b[k], b[k + 4]);
      t[8 * h + 2 * k + 1] = _mm_unpackhi_epi32(b[k], b[k + 4]);
    }
  }
  for (int k = 0; k < 8; ++k) {  // whole columns
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[2 * k]), _mm_unpacklo_epi64(t[k], t[k + 8]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out[2 * k + 1]), _mm_unpackhi_epi64(t[k], t[k + 8]));
  }
}
#endif

// A quarter turn of an 8-bit plane: blocks of 16 x 16 transposed at once,
// in tiles of 64 x 64 so that the source rows stay in the cache; the
// columns and rows beyond the last whole block pixel by pixel.
void TurnGreyQuarter(const uint8_t* src, ptrdiff_t ss, const QuarterMap& m, ImageBuffer& out) {
  int full16W = 0, full16H = 0;
#if defined(__SSE2__)
  full16W = out.width / 16 * 16;
  full16H = out.height / 16 * 16;
  const bool ccw = m.quarters == 3;
  const uint8_t* in[16];
  uint8_t* to[16];
  for (int ty = 0; ty < full16H; ty += 64) {
    for (int tx = 0; tx < full16W; tx += 64) {
      for (int y0 = ty; y0 < std::min(ty + 64, full16H); y0 += 16) {
        for (int x0 = tx; x0 < std::min(tx + 64, full16W); x0 += 16) {
          // Destination rows y0 .. y0 + 15, columns x0 .. x0 + 15.
          for (int k = 0; k < 16; ++k) {
            if (ccw) {  // (x, y) from (y, H - 1 - x)
              in[k] = src + (m.height - 1 - (x0 + k)) * ss + y0;
              to[k] = out.Row(y0 + k) + x0;
            } else {  // (x, y) from (W - 1 - y, x)
              in[k] = src + (x0 + k) * ss + (m.width - 16 - y0);
              to[k] = out.Row(y0 + 15 - k) + x0;
            }
          }
          Transpose16x16(in, to);
        }
      }
    }
  }
#endif
  TurnRect<1>(src, ss, m, out, full16W, out.width, 0, out.height);
  TurnRect<1>(src, ss, m, out, 0, full16W, full16H, out.height);
}

// A quarter turn of a 24-bit plane in tiles of 64 x 64 destination pixels.
void TurnColourQuarter(const uint8_t* src, ptrdiff_t ss, const QuarterMap& m, ImageBuffer& out) {
  for (int ty = 0; ty < out.height; ty += 64) {
    for (int tx = 0; tx < out.width; tx += 64)
      TurnRect<3>(src, ss, m, out, tx, std::min(tx + 64, out.width), ty, std::min(ty + 64, out.height));
  }
}

template <int C>
void TurnHalf(const uint8_t* src, ptrdiff_t ss, int width, int height, ImageBuffer& out) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + (height - 1 - y) * ss + static_cast<ptrdiff_t>(width - 1) * C;
    uint8_t* d = out.Row(y);
    for (int x = 0; x < width; ++x, d += C, s -= C) std::memcpy(d, s, C);
  }
}

}  // namespace

bool TurnQuarter(const uint8_t* src, int width, int height, int bitDepth, int angle, ImageBuffer& dst) {
  if (!src || width <= 0 || height <= 0 || (bitDepth != 8 && bitDepth != 24) || angle % 90 != 0) return false;
  const int quarters = ((angle / 90) % 4 + 4) % 4;  // clockwise quarters as displayed
  const bool swap = quarters % 2 != 0;
  ImageBuffer out(swap ? height : width, swap ? width : height, bitDepth);
  const ptrdiff_t ss = static_cast<ptrdiff_t>(RowStride(width, bitDepth));
  const QuarterMap map{width, height, quarters};
  if (quarters == 0) {
    for (int y = 0; y < height; ++y) std::memcpy(out.Row(y), src + y * ss, static_cast<size_t>(out.Stride()));
  } else if (quarters == 2) {
    if (bitDepth == 24)
      TurnHalf<3>(src, ss, width, height, out);
    else
      TurnHalf<1>(src, ss, width, height, out);
  } else if (bitDepth == 24) {
    TurnColourQuarter(src, ss, map, out);
  } else {
    TurnGreyQuarter(src, ss, map, out);
  }
  dst = std::move(out);
  return true;
}

}  // namespace velodoc
