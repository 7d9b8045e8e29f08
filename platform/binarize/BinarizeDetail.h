#pragma once
// Pieces of the binarisation kit for its tests and benchmarks; the program
// uses Binarize.h only.
#include <cstddef>
#include <cstdint>

namespace velodoc::binarize_detail {

// ISauvola's last step on a binary image (0 text, 255 background):
// every 8-connected text component without a non-zero byte of `seeds` (width
// x height, unpadded) at one of its pixels becomes 255; with no seeded
// component at all nothing changes.
void KeepSeededComponents(uint8_t* binary, ptrdiff_t stride, int width, int height, const uint8_t* seeds);

}  // namespace velodoc::binarize_detail
