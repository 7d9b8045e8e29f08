#pragma once
// Turning a page by an arbitrary angle: the polar form that fixes where every
// destination pixel comes from, the two samplers, and the engine's two
// rotations (deskew and the manual window's turn).
//
// Coordinates are (column, buffer row); rows are stored bottom-up, so y grows
// upwards on the displayed page. A bearing is measured from the +y axis
// towards +x: the offset of bearing theta at distance r is (r sin theta,
// r cos theta).
#include <cstdint>
#include <vector>

#include "core/Image.h"

namespace velodoc {

// pi, pi/2, 3pi/2 and 2pi as the rotations use them: single-precision values
// widened to double.
inline constexpr double kPiF = static_cast<double>(3.1415927f);
inline constexpr double kHalfPiF = static_cast<double>(1.5707964f);
inline constexpr double kThreeHalfPiF = static_cast<double>(4.712389f);
inline constexpr double kTwoPiF = static_cast<double>(6.2831855f);

// Degrees to radians: angle x pi / 180 in double precision, pi single.
inline double RotationRadians(double degrees) {
  return degrees * kPiF / 180.0;
}

// --- the polar form ---------------------------------------------------------------

// Bearing of a non-zero offset: pi/2 -+ alpha to the right of the y axis,
// 3pi/2 -+ alpha to its left, alpha = asin(|dy| / r).
double OffsetBearing(double dx, double dy);

// The offset (r sin theta, r cos theta), the sine and cosine taken of the
// bearing folded into the first quadrant as the rotations do it.
void OffsetFromBearing(double r, double theta, double* ox, double* oy);

// The offset turned by adding `delta` to its bearing (a negative delta
// subtracts). The offset must not be (0, 0).
void TurnOffset(double dx, double dy, double delta, double* ox, double* oy);

struct TurnedSize {
  int width = 0;
  int height = 0;
};

// Size of a width x height page turned by `angle` radians: the four corners
// (+-width / 2, +-height / 2) turned by adding the angle to their bearings;
// trunc(largest - smallest + 1) each way.
TurnedSize TurnedPageSize(int width, int height, double angle);

// --- samplers ---------------------------------------------------------------------

// The sampler depth for a requested depth of -1 (automatic): 24 when the
// source is 24-bit and colour is kept, else 8. Other requests stand.
int SamplerBitDepth(int requested, int srcBitCount, bool retainColor);

// Samples the source at (sx, sy) into the destination pixel nearest to (*x,
// *y) (trunc(x + 0.499), kept inside the destination) and writes that pixel's
// position back. False, writing nothing, when a buffer is null or a coordinate
// is negative. A cell that touches the last source column or row gives the
// fill value (255 when `fill` is not 0, else 0). bitDepth is 8 or 24.
bool SampleBilinear(const uint8_t* src, int srcWidth, int srcHeight, double sx, double sy, uint8_t* dst,
                    int dstWidth, int dstHeight, double* x, double* y, int bitDepth, int fill);

// The same with the value of the source pixel (trunc(sx), trunc(sy)). The
// engine passes correct.fillcolor as `fill`.
bool SampleNearest(const uint8_t* src, int srcWidth, int srcHeight, double sx, double sy, uint8_t* dst,
                   int dstWidth, int dstHeight, double* x, double* y, int bitDepth, int fill);

// --- mapping every destination pixel ---------------------------------------------

// A run of one destination row whose source points follow one linear map:
// source = centre + (dx cos + dy sin, dy cos - dx sin) for the offset (dx, dy)
// of the destination pixel from the destination centre.
struct TurnRun {
  int begin = 0;  // first column
  int end = 0;    // one past the last column
  double cosTurn = 1.0;
  double sinTurn = 0.0;
};

// Splits destination rows into runs that reproduce the polar form. The polar
// form's single-precision constants make it a rotation by a slightly different
// angle in each quadrant (before and after the turn); each run carries the
// angle of its part, so the source points agree with the polar form up to
// rounding (about 1e-9 pixel on a page).
class TurnMapper {
 public:
  // `delta` is added to every destination offset's bearing (the rotations
  // subtract their angle: delta = -angle).
  TurnMapper(double delta, int dstWidth, int dstHeight);

  double CentreX() const { return m_centreX; }
  double CentreY() const { return m_centreY; }

  // The runs of destination row y, left to right; the exact centre pixel
  // (which the polar form skips) is in none of them.
  void RowRuns(int y, std::vector<TurnRun>& runs) const;

 private:
  // Side of the y axis (0 right, 4 left) plus the fold of the turned bearing.
  int Part(double dx, double dy) const;
  void AddSegment(int begin, int end, double dy, std::vector<TurnRun>& runs) const;

  double m_delta;
  int m_width;
  int m_height;
  double m_centreX;  // float(width) x 0.5
  double m_centreY;
  double m_cos[8];
  double m_sin[8];
};

enum class TurnSampler { kBilinear, kNearest };

// What the sampler reads: a canvas of canvasWidth x canvasHeight that holds
// `outside` everywhere except where the page (pixels, width x height, rows of
// the depth's stride) lies, with its column 0 and row 0 at (originX,
// originY). The page may be partly outside the canvas (a negative origin):
// only its part inside the canvas is read. A canvas that is the page itself
// has origin (0, 0) and the page's size.
struct TurnSource {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int originX = 0;
  int originY = 0;
  int canvasWidth = 0;
  int canvasHeight = 0;
  uint8_t outside = 0;
  double centreX = 0.0;  // source point of the destination centre
  double centreY = 0.0;
  // Only the levels of the turned page are kept: each pixel becomes 0 where
  // its sample is 128 or less and 255 elsewhere (what a 1-bit page written at
  // that threshold keeps), and the white parts of the page are not sampled.
  bool levelsOnly = false;
};

// Clears `mask` at a destination pixel whose sampler wrote it and whose source
// point lies strictly inside (xLow, xHigh) x (yLow, yHigh).
struct TurnMaskRule {
  uint8_t* mask = nullptr;  // 8-bit, destination size
  double xLow = 0.0, xHigh = 0.0, yLow = 0.0, yHigh = 0.0;
};

// Maps every destination pixel (all but the exact centre) back onto the
// source by adding `delta` to its bearing, and samples it with the chosen
// sampler and fill flag, exactly as SampleBilinear / SampleNearest would on
// the canvas. Pixels whose source point is negative keep their value.
// `dst` is a preallocated buffer of `bitDepth` (8 or 24) holding the initial
// fill.
void TurnPlane(const TurnSource& src, ImageBuffer& dst, int bitDepth, double delta, TurnSampler sampler,
               int fill, const TurnMaskRule* maskRule = nullptr);

// --- exact quarter turns ---------------------------------------------------------

// Turns a page by whole quarters, moving every source pixel to exactly one
// destination pixel (no sampling, nothing filled). `angle` is in degrees, a
// multiple of 90; negative turns counter-clockwise as displayed, positive
// clockwise (as RotateManually). A quarter turn gives height x width, a half
// turn width x height; 0 copies. With W x H the source size, -90 takes
// destination (x, y) from source (y, H - 1 - x) and -270 from (W - 1 - y, x)
// in buffer coordinates. `dst` is replaced by the turned page (bitDepth 8 or
// 24); false, leaving `dst` alone, for a null source, a size that is not
// positive, another depth or an angle that is not a multiple of 90. The
// source may not be `dst` itself.
bool TurnQuarter(const uint8_t* src, int width, int height, int bitDepth, int angle, ImageBuffer& dst);

// --- the engine's rotations -------------------------------------------------------

// The working page as the engine holds it.
struct RotationPage {
  const uint8_t* gray = nullptr;   // 8-bit plane (m_pGray)
  const uint8_t* color = nullptr;  // 24-bit plane (m_pColor), may be null
  int width = 0;
  int height = 0;
  int bitCount = 8;     // depth of the grey plane (the planes' bitCount)
  int srcBitCount = 8;  // depth of the source (the planes' srcBitCount)
  int xDpi = kDefaultDpi;
  int yDpi = kDefaultDpi;
  // The turned grey page is kept only as levels (TurnSource::levelsOnly):
  // the caller writes it as a 1-bit page and nothing reads its grey.
  bool levelsOnly = false;
};

// Deskew rotation (CImageProcessor::RotateByAngle). Turns the page by `angle`
// degrees (positive: clockwise as displayed) onto a canvas of the turned size,
// the page centred on it. Colour path when retainColor is on and the source is
// 24-bit, else the grey plane, which must be 8-bit. fillMode: 0 black, 1 white,
// 2 background colour (colour pages get the uncovered area filled from the
// border colours, radius 25; grey pages stay white); interpolation 0 bilinear,
// else nearest; samplerFill is the samplers' fill flag (correct.fillcolor).
// A page too long for its turned canvas is clipped symmetrically.
// `rotated` is released first and holds the turned page on success. It fails
// for a page that is neither colour-kept nor 8-bit (RotationDepthSupported:
// the engine tells the operator), null planes, a non-positive size or a
// turned size above kMaxImageSide. The planes themselves are not changed (the
// engine releases them after a successful turn).
bool RotateByAngle(const RotationPage& page, double angle, int fillMode, int interpolation, int samplerFill,
                   bool retainColor, ImageBuffer& rotated);

// Whether RotateByAngle can turn the page: the colour path (retainColor and a
// 24-bit source) or an 8-bit grey plane.
bool RotationDepthSupported(const RotationPage& page, bool retainColor);

// Manual turn (CImageProcessor::RotateManually): the same turn straight from
// the working plane (colour whenever the source is 24-bit), always bilinear,
// with fillMode also the samplers' fill flag; the background fill only for a
// 24-bit source. A whole number of quarters (0, ±90, ±180, ±270, ±360) is
// TurnQuarter of that plane instead: every pixel kept, nothing filled.
bool RotateManually(const RotationPage& page, double angle, int fillMode, ImageBuffer& rotated);

}  // namespace velodoc
