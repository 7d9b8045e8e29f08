#include "imaging/ColourMarks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Image.h"

namespace velodoc {

int64_t MarkColourPixels(const uint8_t* bgr, int width, int height, const ColourPixelLimits& limits,
                         uint8_t* marks) {
  if (!bgr || !marks || width <= 0 || height <= 0) return 0;
  const size_t srcStride = static_cast<size_t>(RgbRowStride(width));
  const size_t markStride = static_cast<size_t>(GrayRowStride(width));
  std::memset(marks, kMarkNone, markStride * height);
  int64_t count = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = bgr + y * srcStride;
    uint8_t* m = marks + y * markStride;
    for (int x = 0; x < width; ++x, p += 3) {
      if (IsColourPixel(p[0], p[1], p[2], limits)) {
        m[x] = kMarkColour;
        ++count;
      }
    }
  }
  return count;
}

void WidenColourMarks(uint8_t* marks, int width, int height, int r) {
  if (!marks || width <= 0 || height <= 0 || r <= 0) return;
  const size_t stride = static_cast<size_t>(GrayRowStride(width));
  // A pixel (x, y) is near a coloured pixel (c, v) when x - r + 1 <= c <= x + r
  // and y - r + 1 <= v <= y + r. Column counts of the coloured pixels in the
  // rows y - r + 1 .. y + r slide down the page; the coloured pixels keep
  // their mark, so the rows already widened still count right.
  std::vector<int32_t> columnCount(static_cast<size_t>(width), 0);
  auto addRow = [&](int v, int delta) {
    if (v < 0 || v >= height) return;
    const uint8_t* m = marks + v * stride;
    for (int x = 0; x < width; ++x) columnCount[x] += (m[x] == kMarkColour) ? delta : 0;
  };
  for (int v = 0; v < std::min(r, height); ++v) addRow(v, 1);  // rows -r + 1 .. r - 1 before row 0
  std::vector<int32_t> prefix(static_cast<size_t>(width) + 1);
  for (int y = 0; y < height; ++y) {
    addRow(y + r, 1);
    addRow(y - r, -1);
    prefix[0] = 0;
    bool any = false;
    for (int x = 0; x < width; ++x) {
      prefix[x + 1] = prefix[x] + (columnCount[x] > 0);
      any = any || columnCount[x] > 0;
    }
    if (!any) continue;
    uint8_t* m = marks + y * stride;
    for (int x = 0; x < width; ++x) {
      if (m[x] != kMarkNone) continue;
      const int c0 = std::max(0, x - r + 1), c1 = std::min(width, x + r + 1);
      if (prefix[c1] - prefix[c0] > 0) m[x] = kMarkNear;
    }
  }
}

}  // namespace velodoc
