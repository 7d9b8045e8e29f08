#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "imaging/EdgeFill.h"
#include "tests/imaging/Reference.h"

using namespace velodoc;

namespace {

void SetPixel(ImageBuffer& img, int x, int y, uint8_t b, uint8_t g, uint8_t r) {
  uint8_t* p = img.Row(y) + 3 * x;
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

// Masks of the kinds the callers make: margins, blobs, a turned page's
// corners, scattered holes and an island that no valid pixel reaches.
ImageBuffer MaskOfKind(int kind, int w, int h, uint32_t seed) {
  ImageBuffer mask(w, h, 8, 0);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool m = false;
      switch (kind) {
        case 0: m = x < 5 || x >= w - 4 || y < 3 || y >= h - 6; break;
        case 1: m = (x - w / 3) * (x - w / 3) + (y - h / 2) * (y - h / 2) < 100; break;
        case 2: m = x + 2 * y < w / 2 || (w - x) * 3 + y < w; break;
        case 3: m = rng() % 5 == 0; break;
        case 4: m = x < w / 2; break;
      }
      mask.Row(y)[x] = m ? 1 : 0;
    }
  if (kind == 4)  // the left half and the last column
    for (int y = 0; y < h; ++y) mask.Row(y)[w - 1] = 1;
  return mask;
}

}  // namespace

TEST(EdgeFill, MeanColourInDiscRules) {
  // 9 x 9 page: centre (4, 4); radius 3 covers i^2 + j^2 < 9.
  ImageBuffer img(9, 9, 24, 0);
  ImageBuffer mask(9, 9, 8, 0);
  SetPixel(img, 5, 4, 200, 210, 220);  // in the disc
  SetPixel(img, 4, 6, 180, 190, 200);  // in the disc (0 + 4 < 9)
  SetPixel(img, 6, 6, 250, 250, 250);  // 4 + 4 < 9: in
  SetPixel(img, 7, 4, 255, 255, 255);  // i = 3: outside
  SetPixel(img, 4, 1, 255, 255, 255);  // j = -3: outside
  SetPixel(img, 3, 4, 255, 255, 255);  // masked: not counted
  mask.Row(4)[3] = 1;
  SetPixel(img, 4, 4, 255, 255, 255);  // the centre itself: not counted
  SetPixel(img, 2, 3, 100, 150, 150);  // grey 144: not above 160
  mask.Row(4)[4] = 1;
  const RgbColour c = MeanColourInDisc(img.Data(), 9, 9, 160, 3, 4, 4, mask.Data());
  EXPECT_EQ(c.b, (200 + 180 + 250) / 3);
  EXPECT_EQ(c.g, (210 + 190 + 250) / 3);
  EXPECT_EQ(c.r, (220 + 200 + 250) / 3);
  EXPECT_EQ(mask.Row(4)[4], 0);
  EXPECT_EQ(mask.Row(4)[3], 1);

  // Nothing bright enough: white.
  ImageBuffer dark(9, 9, 24, 160);
  ImageBuffer m2(9, 9, 8, 0);
  const RgbColour w = MeanColourInDisc(dark.Data(), 9, 9, 160, 3, 0, 0, m2.Data());
  EXPECT_EQ(w.r, 255);
  EXPECT_EQ(w.g, 255);
  EXPECT_EQ(w.b, 255);
}

TEST(EdgeFill, FillOrderSeedsThenLayers) {
  // 5 x 3, valid only at (0, 0); everything else masked.
  ImageBuffer mask(5, 3, 8, 1);
  mask.Row(0)[0] = 0;
  const std::vector<FillPoint> order = BorderFillOrder(mask.Data(), 5, 3);
  const std::vector<std::pair<int, int>> expected = {
      {1, 0}, {0, 1}, {1, 1},          // seeds in scan order
      {2, 0}, {2, 1}, {0, 2}, {1, 2},  // from (1,0): (2,0),(2,1); from (0,1): (0,2),(1,2)
      {2, 2},                          // from (1,1)
      {3, 0}, {3, 1}, {3, 2},          // from (2,0): (3,0),(3,1); from (2,1): (3,2)
      {4, 0}, {4, 1}, {4, 2}};
  ASSERT_EQ(order.size(), expected.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i].x, expected[i].first) << i;
    EXPECT_EQ(order[i].y, expected[i].second) << i;
  }
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(mask.Row(y)[x], (x == 0 && y == 0) ? 0 : 1);
}

// The sliding sums give exactly what gathering afresh gives.
TEST(EdgeFill, FastFillEqualsDirectForm) {
  uint32_t seed = 5;
  for (int kind = 0; kind < 5; ++kind)
    for (int radius : {1, 2, 3, 5, 20, 25, 60}) {
      for (auto [w, h] : {std::pair{47, 31}, std::pair{80, 64}}) {
        ImageBuffer img = reference::RandomPage(w, h, 24, seed++);
        // Brighten half of the pixels so that both sides of the grey test occur.
        for (auto& b : img.pixels)
          b = static_cast<uint8_t>(b / 2 + ((seed + (&b - img.Data())) % 3 ? 127 : 0));
        ImageBuffer mask = MaskOfKind(kind, w, h, seed++);
        ImageBuffer img2 = img, mask2 = mask;
        FillFromBorderColour(img.Data(), w, h, mask.Data(), radius);
        reference::FillDirect(img2.Data(), w, h, mask2.Data(), radius);
        const std::string what = "kind " + std::to_string(kind) + " radius " + std::to_string(radius);
        EXPECT_EQ(img.pixels, img2.pixels) << what;
        EXPECT_EQ(mask.pixels, mask2.pixels) << what;
      }
    }
}

TEST(EdgeFill, FillLeavesUnreachableAreasAndOnlyZerosAndOnes) {
  ImageBuffer img(10, 6, 24, 200), mask(10, 6, 8, 0);
  for (int y = 0; y < 6; ++y) mask.Row(y)[2] = 1;  // a fillable column
  // A masked pixel with only masked neighbours inside a masked block that
  // touches nothing valid: a 10 x 6 page fully masked on its right part.
  for (int y = 0; y < 6; ++y)
    for (int x = 6; x < 10; ++x) mask.Row(y)[x] = 1;
  for (int y = 0; y < 6; ++y) mask.Row(y)[5] = 2;  // a wall the fill does not cross
  SetPixel(img, 8, 3, 1, 2, 3);
  FillFromBorderColour(img.Data(), 10, 6, mask.Data(), 5);
  EXPECT_EQ(mask.Row(3)[2], 0);
  EXPECT_EQ(mask.Row(3)[8], 1);  // unreachable: stays
  EXPECT_EQ(img.Row(3)[24], 1);
  EXPECT_EQ(mask.Row(3)[5], 1);  // a caller's 2 comes back as 1
  FillFromBorderColour(nullptr, 10, 6, mask.Data(), 5);
  FillFromBorderColour(img.Data(), 10, 6, nullptr, 5);
}

TEST(EdgeFill, FillBorderMarginsAndSpans) {
  struct Case {
    int unit;
    float left, right, top, bottom;
    int width, height, dpi;
    int colBegin, colEnd, rowBegin, rowEnd;
  } cases[] = {
      // 10 % of 1000 is 99.99999 in single precision: columns 0..99 and 901..999 are outside.
      {0, 10.0f, 10.0f, 0.0f, 0.0f, 1000, 50, 300, 100, 901, 0, 50},
      // 10 mm at 300 DPI is 118.11 pixels: columns 0..118 outside.
      {1, 10.0f, 0.0f, 0.0f, 0.0f, 1000, 50, 300, 119, 1000, 0, 50},
      // top and bottom: row 0 is the bottom; 4 % of 100 = 4 rows each.
      {0, 0.0f, 0.0f, 4.0f, 4.0f, 10, 100, 300, 0, 10, 4, 96},
      // all margins 0: everything inside.
      {0, 0.0f, 0.0f, 0.0f, 0.0f, 10, 10, 300, 0, 10, 0, 10},
      // margins meeting in the middle: nothing inside.
      {0, 20.0f, 90.0f, 0.0f, 0.0f, 10, 10, 300, 2, 2, 0, 10},
  };
  for (const Case& c : cases) {
    FillBordersRequest q;
    q.unit = c.unit;
    if (c.unit == 0) {
      q.left = c.left;
      q.right = c.right;
      q.top = c.top;
      q.bottom = c.bottom;
    } else {
      q.leftMm = c.left;
      q.rightMm = c.right;
      q.topMm = c.top;
      q.bottomMm = c.bottom;
    }
    const BorderMargins m = FillBorderMargins(q, c.width, c.height, c.dpi, c.dpi);
    const InsideSpan cols = InsideColumns(m, c.width), rows = InsideRows(m, c.height);
    EXPECT_EQ(cols.begin, c.colBegin) << c.left;
    EXPECT_EQ(cols.end, c.colEnd) << c.right;
    EXPECT_EQ(rows.begin, c.rowBegin) << c.bottom;
    EXPECT_EQ(rows.end, c.rowEnd) << c.top;
  }
  FillBordersRequest q;
  q.left = 10.0f;
  EXPECT_FLOAT_EQ(FillBorderMargins(q, 1000, 10, 300, 300).left, 99.99999f);
}

// The request over one plane of 8 or 24 bits at 300 DPI.
FillBordersRequest Over(FillBordersRequest q, ImageBuffer& plane) {
  q.page = plane.bitCount == 24 ? PageView{nullptr, plane.Data(), plane.width, plane.height, 24}
                                : BufferViewOf(plane, nullptr, 300);
  q.yDpi = 300;
  return q;
}

TEST(EdgeFill, FillBordersPaintsOutsideOnly) {
  const int w = 40, h = 30;
  FillBordersRequest q;  // the default margins: 5, 5, 4, 4 percent
  q.left = q.right = 5.0f;
  q.top = q.bottom = 4.0f;
  // 5 % of 40 is 1.9999999 in single precision: columns 0, 1 and 39 are
  // outside; 4 % of 30 is 1.1999999: rows 0, 1 and 29.
  ImageBuffer img = reference::RandomPage(w, h, 24, 3);
  const ImageBuffer before = img;
  FillBordersWithColour(Over(q, img));
  ImageBuffer gray = reference::RandomPage(w, h, 8, 4);
  const ImageBuffer grayBefore = gray;
  q.fillMode = 1;  // no effect on grey pages
  FillBordersGray(Over(q, gray));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool outside = x < 2 || x >= 39 || y < 2 || y >= 29;
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(img.Row(y)[3 * x + k], outside ? 255 : before.Row(y)[3 * x + k]) << x << "," << y;
      EXPECT_EQ(gray.Row(y)[x], outside ? 255 : grayBefore.Row(y)[x]);
    }

  // Background mode: a uniform page fills its margins with its own colour.
  ImageBuffer page(w, h, 24, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(page, x, y, (x < 2 || y < 2) ? 0 : 200, 180, 170);
  FillBordersWithColour(Over(q, page));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      EXPECT_EQ(page.Row(y)[3 * x], 200) << x << "," << y;
      EXPECT_EQ(page.Row(y)[3 * x + 1], 180);
      EXPECT_EQ(page.Row(y)[3 * x + 2], 170);
    }

  // All margins 0: nothing changes, in either mode.
  FillBordersRequest none;
  for (int mode : {0, 1}) {
    none.fillMode = mode;
    ImageBuffer again = before;
    FillBordersWithColour(Over(none, again));
    EXPECT_EQ(again.pixels, before.pixels);
  }
}
