#pragma once
// The seal mask of the black-border remover: the red pixels of a colour page
// and those within 1 mm of them, on the shared colour test and mark widening
// (imaging/ColourMarks.h), with the red-test limits of the border cleaners.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/ColourMarks.h"

namespace velodoc {

// The red test of the seal mask and of the seal test of the border selection.
inline constexpr ColourPixelLimits kSealMaskRed{0.15f, 25, true};
inline constexpr ColourPixelLimits kRedSealTest{0.1f, 15, true};

// A page-sized mask of one call: kMarkColour on a red pixel, kMarkNear within
// reach of one, kMarkNone elsewhere. Empty until built; it belongs to the
// page it was built for.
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

// BuildRedMask: the red pixels of the 24-bit plane by `limits`, widened by
// `reach` pixels.
void BuildRedMask(const uint8_t* bgr, int width, int height, const ColourPixelLimits& limits, int reach,
                  RedMask& mask);

}  // namespace velodoc
