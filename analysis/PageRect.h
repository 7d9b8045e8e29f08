#pragma once
// Rectangles of pictures, split halves and cleanup areas: {left, top, right,
// bottom} with a point inside when left <= x < right and top <= y < bottom.
#include <cstdint>

namespace velodoc {

struct PageRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

inline bool PtInRect(const PageRect& r, int x, int y) {
  return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

}  // namespace velodoc
