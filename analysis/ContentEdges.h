#pragma once
// The edges the two edge cuts find: the first and last column and the first
// and last buffer row of the part of the page that is kept, all inclusive
// (buffer row 0 is the bottom of the page). An edge that was not found is -1.
#include <cstdint>

#include "core/Image.h"

namespace velodoc {

struct ContentEdges {
  int32_t left = -1;
  int32_t right = -1;
  int32_t first = -1;  // first buffer row: the bottom of the kept part
  int32_t last = -1;   // last buffer row: its top

  bool Found() const { return left >= 0 && right >= 0 && first >= 0 && last >= 0; }
  // Found, not crossed and inside a width x height page.
  bool FitsIn(int width, int height) const {
    return Found() && left <= right && first <= last && right < width && last < height;
  }
  int32_t Width() const { return right - left + 1; }
  int32_t Height() const { return last - first + 1; }
};

// Copies a window of a page of 8 or 24 bits onto a canvas of the same depth:
// canvas pixel (c, r) takes page pixel (c + ox, r + oy) where that lies on the
// page; the other canvas pixels keep their values.
void CopyPageWindow(const uint8_t* page, int width, int height, int bits, int ox, int oy,
                    ImageBuffer& canvas);

// The part columns left..right, buffer rows first..last of a page of 8 or 24
// bits as a new buffer (rows padded to 4 bytes). False, leaving `out` as it
// was, when the edges do not fit in the page.
bool CropToEdges(const uint8_t* page, int width, int height, int bits, const ContentEdges& edges,
                 ImageBuffer& out);

}  // namespace velodoc
