/*
 * Builds the red mask in two passes over one byte plane, first marking the red pixels and then
 * widening those marks in place.
 */
#include "cleanup/SealMask.h"

#include "core/Image.h"

namespace velodoc {

ptrdiff_t RedMask::Stride() const {
  return GrayRowStride(width);
}

void BuildRedMask(const uint8_t* bgr, int width, int height, const ColourPixelLimits& limits, int reach,
                  RedMask& mask) {
  mask.Clear();
  // The mask is already cleared at this point, so a refused page leaves Built() false.
  if (!bgr || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return;
  mask.width = width;
  mask.height = height;
  mask.bytes.resize(static_cast<size_t>(mask.Stride()) * static_cast<size_t>(height));
  MarkColourPixels(bgr, width, height, limits, mask.bytes.data());
  WidenColourMarks(mask.bytes.data(), width, height, reach);
}

}  // namespace velodoc
