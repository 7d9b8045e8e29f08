/*
 * Turns a page's grey or colour plane about its centre into a new buffer, working backwards: each
 * destination pixel is turned back to a point of the source, which is then sampled. RotateByAngle
 * and RotateManually size the result from the turned corners, allocate it already filled, describe
 * the source and hand both to TurnPlane. There TurnMapper cuts each row into runs that share one
 * cosine and sine, and points too close to a pixel boundary are recomputed through the polar form.
 * The prefill must come before TurnPlane, because skipped pixels keep it; the border colour fill
 * must come after, because it uses the mask TurnPlane has marked. SampleBilinear and SampleNearest
 * make the same decisions for a single point.
 */
#include "engine/pixel/Rotation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/pixel/EdgeFill.h"
#include "engine/pixel/EngineNotice.h"

namespace velodoc {

// --- the polar form ---------------------------------------------------------------

double OffsetBearing(double dx, double dy) {
  // The bearing runs from the positive y axis towards positive x: (0, 1) gives 0, (1, 0) gives
  // pi/2, (0, -1) gives pi and (-1, 0) gives 3pi/2. For (3, 4), r is 5, alpha is asin(0.8) = 0.927
  // and the bearing 0.644. A zero offset divides 0 by 0 and yields NaN, so callers must keep the
  // centre itself out.
  const double r = std::sqrt(dx * dx + dy * dy);
  const double alpha = std::asin(std::fabs(dy) / r);
  if (dx >= 0.0) return dy >= 0.0 ? kHalfPiF - alpha : kHalfPiF + alpha;
  return dy <= 0.0 ? kThreeHalfPiF - alpha : kThreeHalfPiF + alpha;
}

namespace {

// Which fold of the bearing OffsetFromBearing takes: 0 up to pi/2, 1 up to pi,
// 2 up to 1.5 x pi (that bound a double product), 3 above.
int BearingFold(double theta) {
  // The bounds are inclusive, so a bearing exactly on a constant belongs to the lower fold. A
  // negative bearing, as a negative turn can produce, also lands in fold 0.
  if (theta <= kHalfPiF) return 0;
  if (theta <= kPiF) return 1;
  if (theta <= 1.5 * kPiF) return 2;
  return 3;
}

}  // namespace

// Inverse of OffsetBearing: x comes from the sine and y from the cosine, since the bearing starts
// at the y axis. Each fold reduces the angle with its own constant, and TurnMapper's tables
// reproduce the rounding of exactly these constants, so a change here must be made there too.
// Bearings below 0 or above 2pi need no wrapping, as the identities still hold.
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

// Adding delta to the bearing amounts to ox = dx cos(delta) + dy sin(delta) and oy = dy cos(delta)
// - dx sin(delta), apart from the error of the constants. For example (10, 0) turned by pi/2 goes
// from bearing pi/2 to pi and becomes about (0, -10).
void TurnOffset(double dx, double dy, double delta, double* ox, double* oy) {
  const double r = std::sqrt(dx * dx + dy * dy);
  OffsetFromBearing(r, OffsetBearing(dx, dy) + delta, ox, oy);
}

// Turns the four corners about the page's centre and measures the box around them. Width and
// height must be positive, or a corner could fall on the centre, which has no bearing.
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
  // One is added before truncation, so a span of 120.7 gives 121 pixels.
  return {static_cast<int>(maxX - minX + 1.0), static_cast<int>(maxY - minY + 1.0)};
}

// --- samplers ---------------------------------------------------------------------

int SamplerBitDepth(int requested, int srcBitCount, bool retainColor) {
  // Minus one asks for the depth to be derived: 24 only for a 24-bit source whose colour is kept,
  // otherwise 8. Another value is passed through unchecked.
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
  // A negative coordinate means nothing is written, and x and y are left as they came. On success
  // they are replaced by the whole destination pixel chosen.
  if (sx < 0.0 || sy < 0.0 || *x < 0.0 || *y < 0.0) return nullptr;
  // Rounds with slightly less than a half, so 2.5 stays in column 2 while 2.6 goes to column 3.
  // Positions past the far edge are pulled back to the last column or row.
  const double half = static_cast<double>(0.499f);
  const int px = (*x + half >= dstWidth) ? dstWidth - 1 : static_cast<int>(*x + half);
  const int py = (*y + half >= dstHeight) ? dstHeight - 1 : static_cast<int>(*y + half);
  // A source point at or past the width is put on the last column with no fraction, which the
  // samplers then treat as the edge and paint with the fill.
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
  // The sum is truncated, not rounded: 10 and 11 mixed half and half give 10. A change in the last
  // bit can therefore change the level, so the order of the terms matters.
  const double v = static_cast<double>(v01) * gx * fy + static_cast<double>(v00) * gx * gy +
                   static_cast<double>(v10) * fx * gy + static_cast<double>(v11) * fx * fy;
  return static_cast<uint8_t>(static_cast<int>(v));
}

}  // namespace

bool SampleBilinear(const uint8_t* src, int srcWidth, int srcHeight, double sx, double sy, uint8_t* dst,
                    int dstWidth, int dstHeight, double* x, double* y, int bitDepth, int fill) {
  const int channels = bitDepth == 24 ? 3 : 1;
  int x0, y0;
  double fx, fy;
  uint8_t* d = SamplerTarget(src, srcWidth, srcHeight, sx, sy, dst, dstWidth, dstHeight, x, y, channels, &x0,
                             &y0, &fx, &fy);
  if (!d) return false;
  // The last column and row have no neighbour to blend with, so they give the fill instead of
  // their own pixel. With a width of 100, every sx from 99 up is filled. This also keeps the reads
  // at x0 + 1 and y0 + 1 below inside the source.
  if (x0 == srcWidth - 1 || y0 == srcHeight - 1) {
    for (int k = 0; k < channels; ++k) d[k] = fill ? 255 : 0;
    return true;
  }
  const int stride = StrideFor(srcWidth, channels);
  const uint8_t* p00 = src + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * channels;
  const uint8_t* p01 = p00 + stride;
  for (int k = 0; k < channels; ++k)
    d[k] = BilinearValue(p00[k], p00[channels + k], p01[k], p01[channels + k], fx, fy);
  return true;
}

// Takes the cell the point falls in, not the closest pixel centre: sx = 4.9 reads column 4. The
// last column and row give the fill as in SampleBilinear, so both samplers paint the same border.
bool SampleNearest(const uint8_t* src, int srcWidth, int srcHeight, double sx, double sy, uint8_t* dst,
                   int dstWidth, int dstHeight, double* x, double* y, int bitDepth, int fill) {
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
  const uint8_t* p =
      src + static_cast<size_t>(y0) * StrideFor(srcWidth, channels) + static_cast<size_t>(x0) * channels;
  for (int k = 0; k < channels; ++k) d[k] = p[k];
  return true;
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
  // Indexed by the side of the y axis: 0 for dx >= 0, 1 for dx < 0.
  const long double forward[2] = {static_cast<long double>(kHalfPiF) - pi / 2,
                                  static_cast<long double>(kThreeHalfPiF) - 3 * pi / 2};
  // Indexed by BearingFold's result; fold 0 uses no constant on the way back and so has no error
  // to take off.
  const long double back[4] = {0.0L, static_cast<long double>(kPiF) - pi, static_cast<long double>(kPiF) - pi,
                               static_cast<long double>(kTwoPiF) - 2 * pi};
  for (int f = 0; f < 2; ++f)
    for (int b = 0; b < 4; ++b) {
      // The slot f * 4 + b must agree with the number Part returns, since AddSegment uses that
      // number to look up the cosine and sine.
      const long double phi = static_cast<long double>(delta) + forward[f] - back[b];
      m_cos[f * 4 + b] = static_cast<double>(std::cos(phi));
      m_sin[f * 4 + b] = static_cast<double>(std::sin(phi));
    }
}

int TurnMapper::Part(double dx, double dy) const {
  // Gives 0 to 3 right of the y axis and 4 to 7 left of it. It goes through the same bearing and
  // folds as TurnOffset, so both switch formula at the same column.
  return (dx >= 0.0 ? 0 : 4) + BearingFold(OffsetBearing(dx, dy) + m_delta);
}

// Appends runs that cover [begin, end) without gaps or overlap. All the columns must lie on one
// side of the y axis, or the part could change back and the bisection miss it.
void TurnMapper::AddSegment(int begin, int end, double dy, std::vector<TurnRun>& runs) const {
  if (begin >= end) return;
  // Along a row on one side of the y axis the bearing moves one way, so the
  // part changes monotonically: find each change by bisection.
  int start = begin;
  int part = Part(begin - m_centreX, dy);
  const int last = Part((end - 1) - m_centreX, dy);
  while (part != last) {
    int lo = start, hi = end - 1;  // Part(lo) == part, Part(hi) != part
    // On exit hi is the first column of a new part. With columns 0 to 7 and a change at 5, the
    // pair goes (0, 7), (3, 7), (3, 5), (4, 5), giving the runs [0, 5) and [5, 8).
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
  // The exact centre has no bearing, so it is left out of the runs and keeps what the destination
  // held. It falls on a pixel only when both sides are even: in a 4 x 4 plane, row 2 gets columns
  // 0 to 1 and column 3.
  const bool centreHere = dy == 0.0 && axis < m_width && axis == m_centreX;
  AddSegment(centreHere ? axis + 1 : axis, m_width, dy, runs);
}

namespace {

template <int C>
struct Canvas {
  // Held by reference, so the TurnSource must outlive the canvas.
  const TurnSource& s;
  int stride;
  uint8_t outside[3];

  explicit Canvas(const TurnSource& src)
      : s(src), stride(StrideFor(src.width, C)), outside{src.outside, src.outside, src.outside} {}

  // Takes canvas coordinates. The unsigned comparison covers both ends at once, as a negative
  // offset becomes a huge number. Outside the page it returns three fill bytes, enough for either
  // channel count.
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

inline bool NearGrid(double v) {
  // Catches both sides of a whole number: 7.000000001 and 6.999999999 qualify, 7.3 does not.
  const double f = v - std::floor(v);
  return f < kGridTie || f > 1.0 - kGridTie;
}

// One run of a destination row; the same decisions as the samplers make for
// each pixel, with the source point from the run's linear map.
template <int C, bool Nearest>
void TurnRunPixels(const Canvas<C>& canvas, const TurnRun& run, double delta, double dstCx, double dy,
                   uint8_t* dstRow, uint8_t* maskRow, const TurnMaskRule* rule, uint8_t fillValue) {
  const TurnSource& s = canvas.s;
  const double c = run.cosTurn, sn = run.sinTurn;
  // The row's constant share of the rotation; the loop adds only the part that depends on dx.
  // Signs must match TurnOffset's, since the two are mixed within one run.
  const double bx = s.centreX + dy * sn;
  const double by = s.centreY + dy * c;
  const int lastX = s.canvasWidth - 1, lastY = s.canvasHeight - 1;
  const unsigned innerW = static_cast<unsigned>(s.width - 1), innerH = static_cast<unsigned>(s.height - 1);
  const int stride = canvas.stride;
  const bool exactTurn = std::fabs(c) < kExactTurn || std::fabs(sn) < kExactTurn;
  for (int x = run.begin; x < run.end; ++x) {
    const double dx = x - dstCx;
    double sx = bx + dx * c;
    double sy = by - dx * sn;
    if (exactTurn || NearGrid(sx) || NearGrid(sy)) {
      double ox, oy;
      TurnOffset(dx, dy, delta, &ox, &oy);
      sx = s.centreX + ox;
      sy = s.centreY + oy;
    }
    if (sx < 0.0 || sy < 0.0) continue;  // nothing written: the pixel keeps its fill
    uint8_t* d = dstRow + static_cast<size_t>(x) * C;
    const int x0 = sx >= lastX ? lastX : static_cast<int>(sx);
    const int y0 = sy >= lastY ? lastY : static_cast<int>(sy);
    // The edge meant here is the canvas's, not the page's, and it takes the sampler's fill, which
    // may differ from the byte surrounding the page.
    if (x0 == lastX || y0 == lastY) {
      for (int k = 0; k < C; ++k) d[k] = fillValue;
    } else if constexpr (Nearest) {
      const uint8_t* p = canvas.Pixel(x0, y0);
      for (int k = 0; k < C; ++k) d[k] = p[k];
    } else {
      const double fx = sx - x0, fy = sy - y0;
      const int px = x0 - s.originX, py = y0 - s.originY;
      // The bounds are one less than the page's sides, so all four neighbours are in the page and
      // can be read directly. A page one pixel wide gives a bound of 0 and always takes the slower
      // branch.
      if (static_cast<unsigned>(px) < innerW && static_cast<unsigned>(py) < innerH) {
        const uint8_t* p00 = s.pixels + static_cast<size_t>(py) * stride + static_cast<size_t>(px) * C;
        const uint8_t* p01 = p00 + stride;
        for (int k = 0; k < C; ++k) d[k] = BilinearValue(p00[k], p00[C + k], p01[k], p01[C + k], fx, fy);
      } else {
        // At the page's border each neighbour is looked up on its own, so page pixels blend with
        // the surrounding fill byte.
        const uint8_t* p00 = canvas.Pixel(x0, y0);
        const uint8_t* p10 = canvas.Pixel(x0 + 1, y0);
        const uint8_t* p01 = canvas.Pixel(x0, y0 + 1);
        const uint8_t* p11 = canvas.Pixel(x0 + 1, y0 + 1);
        for (int k = 0; k < C; ++k) d[k] = BilinearValue(p00[k], p10[k], p01[k], p11[k], fx, fy);
      }
    }
    // Zero marks a pixel whose source point lies strictly inside the rule's bounds; skipped pixels
    // and those on the bounds keep their mark.
    if (maskRow && sx > rule->xLow && sx < rule->xHigh && sy > rule->yLow && sy < rule->yHigh) maskRow[x] = 0;
  }
}

template <int C, bool Nearest>
void TurnAll(const TurnSource& src, ImageBuffer& dst, double delta, int fill, const TurnMaskRule* rule) {
  const Canvas<C> canvas(src);
  const TurnMapper mapper(delta, dst.width, dst.height);
  const uint8_t fillValue = fill ? 255 : 0;
  const int maskStride = GrayRowStride(dst.width);
  std::vector<TurnRun> runs;
  for (int y = 0; y < dst.height; ++y) {
    mapper.RowRuns(y, runs);
    uint8_t* row = dst.Row(y);
    uint8_t* maskRow = (rule && rule->mask) ? rule->mask + static_cast<size_t>(y) * maskStride : nullptr;
    const double dy = y - mapper.CentreY();
    for (const TurnRun& run : runs)
      TurnRunPixels<C, Nearest>(canvas, run, delta, mapper.CentreX(), dy, row, maskRow, rule, fillValue);
  }
}

}  // namespace

// The turn delta leads from destination to source, so turning a page by a means passing -a. The
// destination must already have its final size, a depth matching bitDepth and its background,
// because points with a negative source coordinate are not written.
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

}  // namespace

// The result is emptied first, so a failure leaves it empty; the page's planes must therefore not
// belong to it.
bool RotateByAngle(const RotationPage& page, double angle, int fillMode, int interpolation, int samplerFill,
                   bool retainColor, ImageBuffer& rotated) {
  rotated = ImageBuffer();
  if (page.width <= 0 || page.height <= 0) return false;
  const double a = RotationRadians(angle);
  const TurnedSize size = TurnedPageSize(page.width, page.height, a);

  const bool colour = retainColor && page.srcBitCount == 24;
  // Without colour the grey plane is used, and only if the page's working depth is 8 bits; any
  // other depth posts the notice and fails.
  if (!colour && page.bitCount != 8) {
    PostEngineErrorNotice();
    return false;
  }
  const uint8_t* plane = colour ? page.color : page.gray;
  // The size is checked before the buffer and mask are allocated from it.
  if (!plane || !FitsLimits(size)) return false;
  const int depth = colour ? 24 : 8;

  // The page sits centred on a canvas of the turned size; the canvas is not
  // built: the sampler reads the page through its offsets and sees the fill
  // byte around it. A page longer than the canvas is thereby clipped
  // symmetrically.
  const int ox = (size.width - page.width) / 2;
  // A page 1000 wide on a canvas of 1100 starts at column 50; on a canvas of 900 it starts at -50
  // and loses 50 columns on each side.
  const int oy = (size.height - page.height) / 2;
  const uint8_t fillByte = fillMode != 0 ? 255 : 0;

  ImageBuffer out(size.width, size.height, depth, fillByte);
  out.xDpi = page.xDpi;
  out.yDpi = page.yDpi;

  TurnSource src;
  src.pixels = plane;
  src.width = page.width;
  src.height = page.height;
  src.originX = ox;
  src.originY = oy;
  src.canvasWidth = size.width;
  src.canvasHeight = size.height;
  src.outside = fillByte;
  // The canvas has the destination's size, and this is the same single-precision product as in
  // TurnMapper, so both centres agree exactly.
  src.centreX = static_cast<double>(static_cast<float>(size.width) * 0.5f);
  src.centreY = static_cast<double>(static_cast<float>(size.height) * 0.5f);

  // Mode 2 fills from the border colour on colour pages only; a grey page in that mode just gets
  // white.
  const bool background = fillMode == 2 && colour;
  std::vector<uint8_t> mask;
  TurnMaskRule rule;
  if (background) {
    mask.assign(static_cast<size_t>(GrayRowStride(size.width)) * size.height, 1);
    rule.mask = mask.data();
    // The bounds sit just inside the page, so its rim, blended with the fill, stays marked. With a
    // 1000-pixel page at offset 50 on a 1100-pixel canvas, the page spans columns 50 to 1049 and
    // the mask clears for 51 < sx < 1048.
    rule.xLow = ox + 1;
    rule.xHigh = size.width - ox - 2;
    rule.yLow = oy + 1;
    rule.yHigh = size.height - oy - 2;
  }
  TurnPlane(src, out, depth, -a, interpolation != 0 ? TurnSampler::kNearest : TurnSampler::kBilinear,
            samplerFill, background ? &rule : nullptr);
  if (background)
    FillFromBorderColour(out.Data(), size.width, size.height, mask.data(), kBackgroundFillRadius);
  rotated = std::move(out);
  return true;
}

// Unlike RotateByAngle, it samples the page directly rather than a centred canvas, is always
// bilinear, and picks colour from the source depth alone.
bool RotateManually(const RotationPage& page, double angle, int fillMode, ImageBuffer& rotated) {
  rotated = ImageBuffer();
  if (page.width <= 0 || page.height <= 0) return false;
  const double a = RotationRadians(angle);
  const TurnedSize size = TurnedPageSize(page.width, page.height, a);
  const bool colour = page.srcBitCount == 24;
  const uint8_t* plane = colour ? page.color : page.gray;
  if (!plane || !FitsLimits(size)) return false;
  const int depth = colour ? 24 : 8;
  const uint8_t fillByte = fillMode != 0 ? 255 : 0;

  ImageBuffer out(size.width, size.height, depth, fillByte);
  out.xDpi = page.xDpi;
  out.yDpi = page.yDpi;

  TurnSource src;
  src.pixels = plane;
  src.width = page.width;
  src.height = page.height;
  // The canvas is the page itself, so the page's own last column and row, and everything beyond
  // them, take the fill.
  src.canvasWidth = page.width;
  src.canvasHeight = page.height;
  src.outside = fillByte;
  // The source turns about the page's centre while TurnMapper uses the result's centre, which is
  // what places the page in the middle of the new buffer.
  src.centreX = static_cast<double>(static_cast<float>(page.width) * 0.5f);
  src.centreY = static_cast<double>(static_cast<float>(page.height) * 0.5f);

  const bool background = fillMode == 2 && colour;
  std::vector<uint8_t> mask;
  TurnMaskRule rule;
  if (background) {
    mask.assign(static_cast<size_t>(GrayRowStride(size.width)) * size.height, 1);
    rule.mask = mask.data();
    rule.xLow = 0.0;
    rule.xHigh = page.width - 1;
    rule.yLow = 0.0;
    rule.yHigh = page.height - 1;
  }
  // The fill mode doubles as the sampler's fill: any nonzero mode gives 255, the same byte as the
  // prefill, so points past either end of the page look alike.
  TurnPlane(src, out, depth, -a, TurnSampler::kBilinear, fillMode, background ? &rule : nullptr);
  if (background)
    FillFromBorderColour(out.Data(), size.width, size.height, mask.data(), kBackgroundFillRadius);
  rotated = std::move(out);
  return true;
}

}  // namespace velodoc
