// Cutting edges by background colour: the colour targets, the line test, the
// side and centre searches, the auto variants, margins and the area check.
#include <gtest/gtest.h>

#include <functional>

#include "analysis/BkColorEdgeCutter.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

using test::FillRect;

// A black scanner bed of w x h with a white sheet over columns x0..x1 and
// buffer rows y0..y1.
ImageBuffer SheetOnBed(int w, int h, int x0, int x1, int y0, int y1) {
  ImageBuffer page(w, h, 24, 0);
  FillRect(page, x0, y0, x1 - x0 + 1, y1 - y0 + 1, 255);
  return page;
}

BkColorEdgeCutterRequest WhiteOn(ImageBuffer& page, int32_t searchType = kSearchFromSides) {
  BkColorEdgeCutterRequest r;
  r.page.color = page.Data();
  r.page.width = page.width;
  r.page.height = page.height;
  r.page.bitDepth = 24;
  r.page.dpi = 300;
  r.white = 1;
  r.marginUnit = 0;
  r.searchType = searchType;
  r.areaCancel = 0.0f;
  return r;
}

TEST(BkColorEdgeCutter, WhiteSheetOnABlackBedByEverySearch) {
  for (const int32_t type :
       {kSearchFromSides, kSearchFromSidesAuto, kSearchFromCentre, kSearchFromCentreAuto}) {
    for (const float margin : {0.0f, 5.0f, 60.0f}) {
      ImageBuffer page = SheetOnBed(400, 300, 50, 349, 40, 259);
      FillRect(page, 100, 100, 30, 20, 0);  // a dark mark on the sheet stays
      BkColorEdgeCutterRequest r = WhiteOn(page, type);
      r.margin = margin;
      CBkColorEdgeCutter cutter;
      ImageBuffer cut;
      ASSERT_TRUE(cutter.CutEdgeByBkColor(r, cut)) << type;
      const int m = static_cast<int>(margin);
      const ContentEdges& e = cutter.LastEdges();
      EXPECT_EQ(e.left, std::max(0, 50 - m)) << type << " " << margin;
      EXPECT_EQ(e.right, std::min(399, 349 + m));
      EXPECT_EQ(e.first, std::max(0, 40 - m));
      EXPECT_EQ(e.last, std::min(299, 259 + m));
      EXPECT_EQ(cut.width, e.Width());
      EXPECT_EQ(cut.height, e.Height());
      EXPECT_EQ(cut.bitCount, 24);
      // The cut is taken from the page as it was, not from its reduction.
      EXPECT_EQ(cut.Row(100 - e.first)[3 * (100 - e.left)], 0);
      EXPECT_EQ(cut.Row(50 - e.first)[3 * (60 - e.left)], 255);
    }
  }
}

TEST(BkColorEdgeCutter, TargetsFromTheTickedColours) {
  // A blue sheet on a yellow bed: only the blue tick keeps it.
  ImageBuffer page(300, 200, 24, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      uint8_t* p = page.Row(y) + 3 * x;
      const bool sheet = x >= 40 && x < 260 && y >= 30 && y < 170;
      p[0] = sheet ? 255 : 0;  // B
      p[1] = sheet ? 0 : 255;  // G
      p[2] = sheet ? 0 : 255;  // R
    }
  struct Case {
    std::function<void(BkColorEdgeCutterRequest&)> tick;
    bool cuts;
  } cases[] = {
      {[](BkColorEdgeCutterRequest& r) { r.blue = 1; }, true},
      {[](BkColorEdgeCutterRequest& r) { r.white = 1; }, false},
      {[](BkColorEdgeCutterRequest& r) { r.blackOnlyText = 1; }, false},  // adds no colour
      {[](BkColorEdgeCutterRequest&) {}, false},
  };
  for (const Case& c : cases) {
    BkColorEdgeCutterRequest r = WhiteOn(page);
    r.white = 0;
    c.tick(r);
    CBkColorEdgeCutter cutter;
    ImageBuffer cut = ImageBuffer(3, 3, 24);
    EXPECT_EQ(cutter.CutEdgeByBkColor(r, cut), c.cuts);
    EXPECT_EQ(cut.width, c.cuts ? 220 : 3);
  }
}

// A page whose every row is `row` (0 black, 1 white), 60 rows high; the
// line test is then read row by row.
ImageBuffer RowsOf(const std::vector<std::pair<int, int>>& runs) {
  int w = 0;
  for (const auto& [length, white] : runs) w += length;
  ImageBuffer page(w, 60, 24, 0);
  int x = 0;
  for (const auto& [length, white] : runs) {
    if (white) FillRect(page, x, 0, length, 60, 255);
    x += length;
  }
  return page;
}

bool RowIsPage(ImageBuffer& page, float ratio, bool blackOnlyText) {
  BkColorEdgeCutterRequest r = WhiteOn(page, kSearchFromCentre);
  r.contentRatio = ratio;
  r.blackOnlyText = blackOnlyText;
  CBkColorEdgeCutter cutter;
  ImageBuffer cut;
  cutter.CutEdgeByBkColor(r, cut);
  return cutter.IsPageRow(30);
}

TEST(BkColorEdgeCutter, BlackCountsAsTextOnlyAfterALongRun) {
  // 10 black, 20 white, 40 black text, 30 white: 50 of 100 white.
  ImageBuffer page = RowsOf({{10, 0}, {20, 1}, {40, 0}, {30, 1}});
  EXPECT_TRUE(RowIsPage(page, 50.0f, false));
  EXPECT_FALSE(RowIsPage(page, 80.0f, false));  // 50 accepted pixels
  EXPECT_TRUE(RowIsPage(page, 80.0f, true));    // 90 with the text
  // Black before the first long white run does not count: 30 + 20 + 20 + 30.
  ImageBuffer late = RowsOf({{30, 0}, {20, 1}, {20, 0}, {30, 1}});
  EXPECT_FALSE(RowIsPage(late, 80.0f, true));  // 70 accepted
  EXPECT_TRUE(RowIsPage(late, 65.0f, true));
  // A white run of 5 pixels is not long: 5 white, 1 black, ... never starts.
  ImageBuffer shortRuns = RowsOf({{5, 1}, {1, 0}, {5, 1}, {1, 0}, {5, 1}, {1, 0}, {5, 1}});
  EXPECT_FALSE(RowIsPage(shortRuns, 10.0f, true));
}

TEST(BkColorEdgeCutter, RatiosOfAHundredAndMoreKeepNoLine) {
  // The span from the first long run to the last white pixel is at most
  // N - 1, so a ratio of 100 % (and 150 %, held to 100 %) finds no line.
  ImageBuffer page = SheetOnBed(100, 60, 0, 99, 0, 59);
  EXPECT_TRUE(RowIsPage(page, 99.0f, false));
  EXPECT_FALSE(RowIsPage(page, 100.0f, false));
  EXPECT_FALSE(RowIsPage(page, 150.0f, false));
  BkColorEdgeCutterRequest r = WhiteOn(page, kSearchFromSidesAuto);
  r.contentRatio = 150.0f;
  CBkColorEdgeCutter cutter;
  ImageBuffer cut;
  EXPECT_FALSE(cutter.CutEdgeByBkColor(r, cut));
}

TEST(BkColorEdgeCutter, GapLimitsOfTheSideAndCentreTests) {
  // Every row: white with 25 black gaps of 6 pixels (staggered from row to
  // row so that columns keep short black runs only). 25 gaps fail the side
  // test (limit 20) and pass the centre test (limit 50).
  ImageBuffer page(600, 100, 24, 255);
  for (int y = 0; y < 100; ++y)
    for (int k = 0; k < 25; ++k) FillRect(page, 20 + 22 * k + y % 16, y, 6, 1, 0);
  CBkColorEdgeCutter cutter;
  ImageBuffer cut;
  EXPECT_FALSE(cutter.CutEdgeByBkColor(WhiteOn(page, kSearchFromSides), cut));
  EXPECT_TRUE(cutter.CutEdgeByBkColor(WhiteOn(page, kSearchFromCentre), cut));
  EXPECT_TRUE(cutter.IsPageRow(50));
  EXPECT_EQ(cut.width, 600);
}

TEST(BkColorEdgeCutter, DetectWidthStreaks) {
  // A sheet over columns 20..379 whose rows are page lines only in the pairs
  // 30-31 and 60-61; the other sheet rows have 21 gaps.
  ImageBuffer page = SheetOnBed(400, 100, 20, 379, 10, 89);
  for (int y = 10; y <= 89; ++y) {
    if (y == 30 || y == 31 || y == 60 || y == 61) continue;
    for (int k = 0; k < 20; ++k) FillRect(page, 40 + 16 * k, y, 6, 1, 0);
  }
  struct Case {
    int detectWidth;
    bool cuts;
    int first, last;
  } cases[] = {
      {0, true, 30, 61},  // as 1
      {1, true, 30, 61},
      {2, true, 30, 61},
      // No streak of 3: each scan takes the last page line it met, the rows
      // cross and nothing is cut.
      {3, false, -1, -1},
  };
  for (const Case& c : cases) {
    BkColorEdgeCutterRequest r = WhiteOn(page);
    r.detectWidth = c.detectWidth;
    CBkColorEdgeCutter cutter;
    ImageBuffer cut;
    EXPECT_EQ(cutter.CutEdgeByBkColor(r, cut), c.cuts) << c.detectWidth;
    EXPECT_EQ(cutter.LastEdges().first, c.first);
    EXPECT_EQ(cutter.LastEdges().last, c.last);
    if (c.cuts) {
      EXPECT_EQ(cutter.LastEdges().left, 20);
    }
  }
}

TEST(BkColorEdgeCutter, MarginsInPixelsAndMillimetres) {
  struct Case {
    int unit;
    float margin;
    int dpi;
    int pixels;
  } cases[] = {
      {0, 2.5f, 300, 2},                       // 2.5 + 0.49 in single precision
      {0, 2.51f, 300, 3},                      // 2.51 + 0.49 is 3.0 in single precision
      {0, 0.0f, 300, 0},  {0, -4.0f, 300, 0},  // never shrinks the rectangle
      {1, 2.0f, 300, 22},                      // 11 whole pixels per millimetre
      {1, 2.5f, 300, 27}, {1, 1.0f, 200, 7},
  };
  for (const Case& c : cases) {
    ImageBuffer page = SheetOnBed(200, 100, 40, 159, 20, 79);
    BkColorEdgeCutterRequest r = WhiteOn(page);
    r.marginUnit = c.unit;
    r.margin = c.margin;
    r.page.dpi = c.dpi;
    CBkColorEdgeCutter cutter;
    ImageBuffer cut;
    ASSERT_TRUE(cutter.CutEdgeByBkColor(r, cut));
    EXPECT_EQ(cutter.MarginPixels(), c.pixels) << c.unit << " " << c.margin;
    EXPECT_EQ(cutter.LastEdges().left, 40 - c.pixels);
  }
}

TEST(BkColorEdgeCutter, AreaCheckUsesRowStrides) {
  // Page 100 x 100 (stride 300), give up below 60 %: 18000 bytes. A cut of
  // 99 x 60 has stride 300 (18000 bytes, kept); 98 x 60 stride 296 (17760,
  // given up).
  for (const int width : {99, 98}) {
    ImageBuffer page = SheetOnBed(100, 100, 1, width, 20, 79);
    BkColorEdgeCutterRequest r = WhiteOn(page);
    r.areaCancel = 60.0f;
    CBkColorEdgeCutter cutter;
    ImageBuffer cut;
    EXPECT_EQ(cutter.CutEdgeByBkColor(r, cut), width == 99) << width;
  }
}

TEST(BkColorEdgeCutter, AutoVariantsKeepTheLargerPageColouredRectangle) {
  // Black is the page colour. A black band in rows 20..79 across the page,
  // grey 65 rows 10..19 and 80..89, white elsewhere (mean grey 64): at
  // offset 0 the grey is light, from offset -3 on it is black, and the larger
  // rectangle, black in all its new pixels, replaces the first one.
  ImageBuffer page(200, 100, 24, 255);
  FillRect(page, 0, 10, 200, 80, 65);
  FillRect(page, 0, 20, 200, 60, 0);
  for (const int32_t type : {kSearchFromSidesAuto, kSearchFromSides}) {
    BkColorEdgeCutterRequest r = WhiteOn(page, type);
    r.white = 0;
    r.black = 1;
    CBkColorEdgeCutter cutter;
    ImageBuffer cut;
    ASSERT_TRUE(cutter.CutEdgeByBkColor(r, cut));
    EXPECT_EQ(cutter.LastEdges().first, type == kSearchFromSidesAuto ? 10 : 20);
    EXPECT_EQ(cutter.LastEdges().last, type == kSearchFromSidesAuto ? 89 : 79);
  }
  // White as the page colour: from offset -5 on the grey 100 rows of the
  // sheet (mean grey 96) turn black and the sheet shrinks; the first
  // rectangle stays.
  ImageBuffer sheet = SheetOnBed(200, 100, 30, 169, 20, 79);
  FillRect(sheet, 30, 20, 140, 10, 100);
  BkColorEdgeCutterRequest r = WhiteOn(sheet, kSearchFromCentreAuto);
  CBkColorEdgeCutter cutter;
  ImageBuffer cut;
  ASSERT_TRUE(cutter.CutEdgeByBkColor(r, cut));
  EXPECT_EQ(cutter.LastEdges().first, 20);
}

TEST(BkColorEdgeCutter, RefusedRuns) {
  ImageBuffer page = SheetOnBed(200, 100, 20, 179, 10, 89);
  ImageBuffer cut(3, 3, 24);
  CBkColorEdgeCutter cutter;
  BkColorEdgeCutterRequest r = WhiteOn(page);
  r.searchType = 4;
  EXPECT_FALSE(cutter.CutEdgeByBkColor(r, cut));
  r = WhiteOn(page);
  r.page.color = nullptr;
  EXPECT_FALSE(cutter.CutEdgeByBkColor(r, cut));
  r = WhiteOn(page);
  r.page.width = 0;
  EXPECT_FALSE(cutter.CutEdgeByBkColor(r, cut));
  // Mostly white: left alone with skip white on, cut with it off.
  r = WhiteOn(page);
  r.skipWhite = true;
  EXPECT_FALSE(cutter.CutEdgeByBkColor(r, cut));
  EXPECT_EQ(cut.width, 3);
  r.skipWhite = false;
  EXPECT_TRUE(cutter.CutEdgeByBkColor(r, cut));
  EXPECT_EQ(cut.width, 160);
}

}  // namespace
}  // namespace velodoc
