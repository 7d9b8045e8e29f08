#pragma once
// The colour tests and colour masks of the cleaners, in one place for every
// user: the black-border remover's seal mask, the red-stamp, colour-removal
// and background cleaners and the text binariser's colour test.
//
// Colour-pixel test, one rule with per-caller limits: with max, mid and min
// the largest, middle and smallest channel of a BGR pixel, the pixel is
// coloured when (max = 0 or (max - min) / max >= the saturation limit, single
// precision) and max - mid > the colour-difference limit. The red variant
// also needs the red channel to be the largest; a black pixel is never red.
//
// Mark widening: around every pixel marked 1, each pixel still 0 in the
// 2r x 2r square from r before to r - 1 after it (clipped to the page) is
// marked 2. Masks are byte planes laid out like the grey plane (rows
// bottom-up, padded to 4 bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velodoc {

// The red-test limits of the seal mask and of the seal test of the border
// selection.
inline constexpr int kRedMaskColourDelta = 25;
inline constexpr float kRedMaskSaturation = 0.15f;
inline constexpr int kRedSealColourDelta = 15;
inline constexpr float kRedSealSaturation = 0.1f;

struct ChannelOrder {
  int min = 0, mid = 0, max = 0;
};

inline ChannelOrder SortChannels(uint8_t b, uint8_t g, uint8_t r) {
  int lo = b, mi = g, hi = r;
  if (lo > mi) std::swap(lo, mi);
  if (mi > hi) std::swap(mi, hi);
  if (lo > mi) std::swap(lo, mi);
  return {lo, mi, hi};
}

inline bool IsColourPixel(uint8_t b, uint8_t g, uint8_t r, int colourDelta, float saturation) {
  const ChannelOrder c = SortChannels(b, g, r);
  if (c.max != 0 && static_cast<float>(c.max - c.min) / static_cast<float>(c.max) < saturation) return false;
  return c.max - c.mid > colourDelta;
}

inline bool IsRedPixel(uint8_t b, uint8_t g, uint8_t r, int colourDelta, float saturation) {
  if (r < b || r < g || r == 0) return false;
  return IsColourPixel(b, g, r, colourDelta, saturation);
}

// WidenMarks: the widening above, in place, over width x height bytes of a
// mask with the given row stride. Nothing happens for r <= 0.
void WidenMarks(uint8_t* mask, int width, int height, ptrdiff_t stride, int r);

// A page-sized mask of one call: 1 on a red pixel, 2 within reach of one, 0
// elsewhere. Empty until built; it belongs to the page it was built for.
struct RedMask {
  std::vector<uint8_t> bytes;
  int width = 0;
  int height = 0;

  bool Built() const { return !bytes.empty(); }
  bool For(int w, int h) const { return Built() && width == w && height == h; }
  ptrdiff_t Stride() const;
  uint8_t At(int x, int y) const { return bytes[static_cast<size_t>(y) * static_cast<size_t>(Stride()) + x]; }
  void Clear() {
    bytes.clear();
    width = height = 0;
  }
};

// BuildRedMask: 1 where IsRedPixel holds with the given limits, then widened
// by `reach` pixels (one millimetre for the seal mask). The colour plane is
// 24-bit BGR with padded rows.
void BuildRedMask(const uint8_t* bgr, int width, int height, int colourDelta, float saturation, int reach,
                  RedMask& mask);

}  // namespace velodoc
