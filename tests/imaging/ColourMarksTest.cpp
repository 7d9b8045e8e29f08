// The shared colour-pixel test and the widening of its marks.
#include <gtest/gtest.h>

#include <vector>

#include "core/Image.h"
#include "imaging/ColourMarks.h"

namespace velodoc {
namespace {

TEST(ColourMarks, ColourTestWithItsLimits) {
  struct Case {
    uint8_t b, g, r;
    ColourPixelLimits limits;
    bool coloured;
  } cases[] = {
      {0, 0, 255, {0.15f, 25, true}, true},
      {240, 240, 255, {0.15f, 10, true}, false},  // saturation 15 / 255 below 0.15
      {216, 216, 255, {0.15f, 25, true}, true},   // saturation 39 / 255 = 0.153, difference 39
      {0, 230, 255, {0.15f, 25, true}, false},    // difference 25 is not above 25
      {0, 229, 255, {0.15f, 25, true}, true},
      {200, 40, 60, {0.15f, 25, true}, false},  // blue: red is not the largest
      {200, 40, 60, {0.15f, 25, false}, true},
      {0, 0, 0, {0.0f, -1, false}, true},  // max 0 passes the saturation test
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsColourPixel(c.b, c.g, c.r, c.limits), c.coloured)
        << int(c.b) << " " << int(c.g) << " " << int(c.r);
}

TEST(ColourMarks, MarkingCountsAndClears) {
  // 3 x 2 BGR pixels (row stride 12): red, grey, magenta-red / grey, red, white.
  std::vector<uint8_t> bgr = {0,   0,   255, 128, 128, 128, 215, 0,   250, 0, 0, 0,
                              128, 128, 128, 0,   0,   200, 255, 255, 255, 0, 0, 0};
  std::vector<uint8_t> marks(8, 7);
  EXPECT_EQ(MarkColourPixels(bgr.data(), 3, 2, {0.15f, 25, true}, marks.data()), 3);
  EXPECT_EQ(marks, (std::vector<uint8_t>{1, 0, 1, 0, 0, 1, 0, 0}));
}

TEST(ColourMarks, WideningCoversTheSquareAndStopsAtTheEdges) {
  // Red pixels at a corner and in the middle, r = 2: each marks x - 2 .. x + 1
  // and y - 2 .. y + 1, cut off at the page; a pixel already marked 1 stays 1.
  const int w = 9, h = 7, stride = GrayRowStride(w);
  std::vector<uint8_t> marks(static_cast<size_t>(stride) * h, kMarkNone);
  marks[0] = kMarkColour;               // (0, 0)
  marks[4 * stride + 5] = kMarkColour;  // (5, 4)
  marks[4 * stride + 6] = kMarkColour;  // (6, 4)
  marks[10] = 9;                        // the row's padding is left alone
  WidenColourMarks(marks.data(), w, h, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool red = (x == 0 && y == 0) || (y == 4 && (x == 5 || x == 6));
      const bool near = (x <= 1 && y <= 1) || (x >= 3 && x <= 7 && y >= 2 && y <= 5);
      EXPECT_EQ(marks[y * stride + x], red ? kMarkColour : near ? kMarkNear : kMarkNone) << x << "," << y;
    }
  EXPECT_EQ(marks[10], 9);
}

}  // namespace
}  // namespace velodoc
