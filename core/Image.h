#pragma once
// Page buffers as the engine keeps them: 8-bit grey or 24-bit BGR, rows stored
// bottom-up (buffer row 0 is the bottom of the page), every row padded to a
// multiple of 4 bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velodoc {

inline constexpr int kMaxImageSide = 32767;
inline constexpr int kDefaultDpi = 300;

// Bytes of one row rounded up to a multiple of 4. 64-bit so that a width near
// the limit cannot overflow.
inline constexpr int64_t RowStride(int64_t width, int bitsPerPixel) {
  return ((width * bitsPerPixel + 31) / 32) * 4;
}
inline constexpr int RgbRowStride(int width) {
  return static_cast<int>(RowStride(width, 24));
}
inline constexpr int GrayRowStride(int width) {
  return static_cast<int>(RowStride(width, 8));
}
inline constexpr int BilevelRowStride(int width) {
  return static_cast<int>(RowStride(width, 1));
}

// Grey of one BGR pixel: trunc(0.587 G + 0.299 R + 0.114 B) in double, in
// this order of additions.
inline uint8_t GreyOf(uint8_t b, uint8_t g, uint8_t r) {
  return static_cast<uint8_t>(0.587 * g + 0.299 * r + 0.114 * b);
}

// One owned plane with its geometry.
struct ImageBuffer {
  int width = 0;
  int height = 0;
  int bitCount = 8;  // 1, 8 or 24
  int xDpi = kDefaultDpi;
  int yDpi = kDefaultDpi;
  std::vector<uint8_t> pixels;

  ImageBuffer() = default;
  ImageBuffer(int w, int h, int bits, uint8_t fill = 0)
      : width(w), height(h), bitCount(bits), pixels(static_cast<size_t>(RowStride(w, bits) * h), fill) {}

  int Stride() const { return static_cast<int>(RowStride(width, bitCount)); }
  bool Empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
  uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * Stride(); }
  const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * Stride(); }
  uint8_t* Data() { return pixels.data(); }
  const uint8_t* Data() const { return pixels.data(); }
};

}  // namespace velodoc
