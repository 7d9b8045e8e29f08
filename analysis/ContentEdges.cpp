/*
 * Copies the overlap of a page window and a canvas row by row; cropping is the same copy onto a
 * new canvas of exactly the kept size.
 */
#include "analysis/ContentEdges.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace velodoc {

void CopyPageWindow(const uint8_t* page, int width, int height, int bits, int ox, int oy,
                    ImageBuffer& canvas) {
  if (!page || canvas.Empty() || canvas.bitCount != bits || (bits != 8 && bits != 24)) return;
  const size_t bpp = static_cast<size_t>(bits / 8);
  const size_t stride = static_cast<size_t>(RowStride(width, bits));
  const int r0 = std::max(0, -oy), r1 = std::min(canvas.height, height - oy);
  // With width 10, ox -3 and a canvas 20 wide, canvas columns 3 to 12 take page columns 0 to 9.
  const int c0 = std::max(0, -ox), c1 = std::min(canvas.width, width - ox);
  // A negative span would wrap to a huge size_t below; an empty row range merely skips the loop.
  if (c1 <= c0) return;
  const size_t bytes = static_cast<size_t>(c1 - c0) * bpp;
  for (int r = r0; r < r1; ++r) {
    const uint8_t* src = page + static_cast<size_t>(r + oy) * stride + static_cast<size_t>(c0 + ox) * bpp;
    std::memcpy(canvas.Row(r) + static_cast<size_t>(c0) * bpp, src, bytes);
  }
}

bool CropToEdges(const uint8_t* page, int width, int height, int bits, const ContentEdges& edges,
                 ImageBuffer& out) {
  // Edges that fit keep the window wholly on the page, so no crop pixel is left uncopied.
  if (!page || (bits != 8 && bits != 24) || !edges.FitsIn(width, height)) return false;
  // A new buffer first: the page may be the buffer that `out` holds.
  ImageBuffer crop(edges.Width(), edges.Height(), bits, 0);
  CopyPageWindow(page, width, height, bits, edges.left, edges.first, crop);
  out = std::move(crop);
  return true;
}

}  // namespace velodoc
