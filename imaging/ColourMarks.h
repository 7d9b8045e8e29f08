#pragma once
// The colour-pixel test and the mark buffer built from it, shared by the text
// binarisation (red pixels kept), the background-colour removal, the red
// stamps and the colour removal, each with its own limits.
//
// With max, mid and min the largest, middle and smallest channel of a BGR
// pixel, the pixel is coloured when
//   (max = 0 or (max - min) / max >= saturationMin, in single precision)
//   and max - mid > deltaMin,
// and, for the red variant, its red channel equals max.
//
// Marks are one byte per pixel in the grey layout (rows padded to 4 bytes):
// 0 unmarked, 1 a coloured pixel, 2 within the widening square of one.
#include <cstdint>
#include <vector>

namespace velodoc {

struct ColourPixelLimits {
  float saturationMin = 0.15f;
  int32_t deltaMin = 25;
  bool redOnly = false;
};

inline constexpr uint8_t kMarkNone = 0;
inline constexpr uint8_t kMarkColour = 1;
inline constexpr uint8_t kMarkNear = 2;

inline bool IsColourPixel(uint8_t b, uint8_t g, uint8_t r, const ColourPixelLimits& limits) {
  const int mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const int mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
  const int mid = static_cast<int>(b) + g + r - mx - mn;
  if (limits.redOnly && r != mx) return false;
  if (mx - mid <= limits.deltaMin) return false;
  return mx == 0 || static_cast<float>(mx - mn) / static_cast<float>(mx) >= limits.saturationMin;
}

// Clears `marks` (width x height, grey layout) and sets kMarkColour at every
// coloured pixel of the 24-bit plane. Returns the number of coloured pixels.
// Nothing happens, and 0 is returned, for a null buffer or a size that is not
// positive.
int64_t MarkColourPixels(const uint8_t* bgr, int width, int height, const ColourPixelLimits& limits,
                         uint8_t* marks);

// Around every pixel marked kMarkColour, each unmarked pixel whose column lies
// from r before to r - 1 after its column and whose row lies from r before to
// r - 1 after its row (a 2r x 2r square, cut off at the page's edges) becomes
// kMarkNear. Nothing happens for r <= 0. A separable running maximum over
// that asymmetric window: it costs the same for any r and any number of
// coloured pixels.
void WidenColourMarks(uint8_t* marks, int width, int height, int r);

// One region of marked pixels (kMarkColour or kMarkNear): its smallest and
// largest column and row, its pixels and those of them marked kMarkColour.
struct MarkedRegion {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int64_t pixelCount = 0;
  int64_t colourCount = 0;
};

// The 8-connected regions of the marked pixels of a mask (width x height,
// grey layout), in the order of each region's first pixel in raster order
// (rows from 0, columns from 0): the order in which region growing from every
// unvisited marked pixel in raster order finds them. Empty for a null mask or
// a size that is not positive.
std::vector<MarkedRegion> FindMarkedRegions(const uint8_t* marks, int width, int height);

}  // namespace velodoc
