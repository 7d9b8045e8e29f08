#pragma once
// Filling masked areas of a colour page with colours grown in from their
// border, and the fill-edges operation (0x8000 "用颜色填充边").
//
// Fill masks are 8-bit buffers of the page size with GrayRowStride rows:
// 1 marks a pixel to fill, 0 a pixel whose colour is valid.
#include <cstdint>
#include <vector>

#include "core/Image.h"
#include "core/PageView.h"

namespace velodoc {

struct RgbColour {
  uint8_t r = 255;
  uint8_t g = 255;
  uint8_t b = 255;
};

// Mean colour around (x, y): over the offsets (i, j), -radius <= i, j <
// radius, with i^2 + j^2 < radius^2, of the pixels inside the page, other than
// (x, y), whose mask is not 1 and whose grey is above greyThreshold; white when
// there is none, else trunc(min(sum / count, 255)) per channel. Sets the mask
// at (x, y) to 0.
RgbColour MeanColourInDisc(const uint8_t* bgr, int width, int height, int greyThreshold, int radius, int x,
                           int y, uint8_t* mask);

struct FillPoint {
  uint16_t x;
  uint16_t y;
};

// The order in which FillFromBorderColour fills: first every masked pixel with
// a valid 8-neighbour (scanning rows from 0, columns from 0), then layer by
// layer the masked 8-neighbours of the previous layer's points (neighbours in
// the order (-1,-1), (0,-1), (1,-1), (-1,0), (1,0), (-1,1), (0,1), (1,1)).
// Masked pixels that no chain of masked pixels joins to a valid one are left
// out. Uses the mask value 2 while it works; every 2 is 1 again afterwards.
std::vector<FillPoint> BorderFillOrder(uint8_t* mask, int width, int height);

// Fills every pixel of BorderFillOrder, in that order, with
// MeanColourInDisc(grey threshold 160, radius); a filled pixel's mask becomes
// 0 at once, so later pixels see it as valid. The sums slide with the fill
// order instead of being gathered afresh: the same values at a cost that
// barely grows with the radius. Nothing happens when a pointer is null.
void FillFromBorderColour(uint8_t* bgr, int width, int height, uint8_t* mask, int radius);

// The fill-edges request: the page (changed in place; its dpi the horizontal
// resolution), the vertical resolution, then the fields in the order the
// pipeline fills them from the fill-edges settings.
struct FillBordersRequest {
  PageView page;
  int32_t yDpi = kDefaultDpi;
  bool enabled = false;                            // a copy of the enable flag; not read by the operation
  int32_t fillMode = 0;                            // 0 white, 1 background colour
  int32_t unit = 0;                                // 0 percent of the width or height, else millimetres
  float left = 0, right = 0, top = 0, bottom = 0;  // percent
  float leftMm = 0, rightMm = 0, topMm = 0, bottomMm = 0;  // millimetres
};

// Margins in pixels, single precision, not truncated.
struct BorderMargins {
  float left = 0, right = 0, top = 0, bottom = 0;
};

// Percent: left = left% x 0.01 x width (right likewise, top and bottom with
// the height). Millimetres: xDpi x 0.03937008 pixels per millimetre (yDpi for
// top and bottom), times the millimetres.
BorderMargins FillBorderMargins(const FillBordersRequest& request, int width, int height, int xDpi, int yDpi);

// The columns [begin, end) and buffer rows [begin, end) that are inside the
// margins: x >= left, x + right < width, y >= bottom, y + top < height (row 0
// is the bottom of the page), each compared exactly.
struct InsideSpan {
  int begin = 0;
  int end = 0;
};
InsideSpan InsideColumns(const BorderMargins& margins, int width);
InsideSpan InsideRows(const BorderMargins& margins, int height);

// The colour plane of the request's page: every pixel outside the margins
// becomes white (fill mode other than 1) or is filled from the border colours
// (mode 1, radius 20).
void FillBordersWithColour(const FillBordersRequest& request);

// The grey plane of the request's page: every pixel outside the margins
// becomes 255, whatever the fill mode.
void FillBordersGray(const FillBordersRequest& request);

}  // namespace velodoc
