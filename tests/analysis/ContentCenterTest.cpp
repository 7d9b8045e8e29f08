// Content centring: the margins, the shift rule, the axis bits, the 8-bit and
// 24-bit dark tests and the text-only measure.
#include <gtest/gtest.h>

#include "analysis/ContentCenter.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

using test::FillRect;
using test::Ring;
using test::WhitePage;

PageView ViewOf(ImageBuffer& page) {
  PageView v;
  v.width = page.width;
  v.height = page.height;
  v.bitDepth = page.bitCount;
  if (page.bitCount == 24)
    v.color = page.Data();
  else
    v.gray = page.Data();
  return v;
}

// The first and last column (or buffer row) holding a pixel below 128.
std::pair<int, int> DarkSpan(const ImageBuffer& page, bool columns) {
  int first = -1, last = -1;
  const int n = columns ? page.width : page.height;
  for (int i = 0; i < n; ++i) {
    bool dark = false;
    const int m = columns ? page.height : page.width;
    for (int j = 0; j < m && !dark; ++j) {
      const int x = columns ? i : j, y = columns ? j : i;
      const uint8_t* p = page.Row(y) + (page.bitCount == 24 ? 3 * x : x);
      dark = (page.bitCount == 24 ? GreyOf(p[0], p[1], p[2]) : p[0]) < 128;
    }
    if (dark) {
      if (first < 0) first = i;
      last = i;
    }
  }
  return {first, last};
}

int HorizontalShiftOf(ImageBuffer page, float percent = 2.0f) {
  const int before = DarkSpan(page, true).first;
  CenterHorizontally(page.Data(), ViewOf(page), percent, kCenterHorizontal);
  return DarkSpan(page, true).first - before;
}

TEST(ContentCenter, ShiftRuleOnTheMargins) {
  // Width 300, a block over columns a..b: L = a, R = 300 - b.
  struct Case {
    int a, b, shift;
  } cases[] = {
      {100, 197, 1},   // L 100, R 103: |L - R| = 3 moves by 1
      {100, 198, 0},   // L 100, R 102: no shift
      {100, 193, 3},   // R - L = 7: 3 columns to the right
      {107, 200, -3},  // R - L = -7: 3 columns to the left
      {100, 199, 0},   // as many empty columns on each side: R = L + 1
      {5, 40, 127},    // a content column at index 5 gives L = 5
  };
  for (const Case& c : cases) {
    ImageBuffer page = WhitePage(300, 60);
    FillRect(page, c.a, 10, c.b - c.a + 1, 40, 0);
    EXPECT_EQ(HorizontalShiftOf(page), c.shift) << c.a << ".." << c.b;
  }
}

TEST(ContentCenter, LinesCountAboveThePercentOfTheirLength) {
  // 100 rows at 2 %: a column needs 3 dark pixels (more than trunc(2.0)).
  ImageBuffer page = WhitePage(300, 100);
  FillRect(page, 200, 10, 1, 2, 0);  // two pixels: not content
  FillRect(page, 60, 10, 1, 3, 0);   // three: content, L = 60
  FillRect(page, 250, 10, 1, 3, 0);  // R = 50
  EXPECT_EQ(HorizontalShiftOf(page), -5);

  // Percent 0: one dark pixel makes a column count.
  ImageBuffer pair = WhitePage(300, 100);
  FillRect(pair, 40, 50, 1, 1, 0);
  FillRect(pair, 100, 50, 1, 1, 0);
  CenterHorizontally(pair.Data(), ViewOf(pair), 0.0f, kCenterHorizontal);
  EXPECT_EQ(DarkSpan(pair, true).first, 120);  // L 40, R 200: (200 - 40) / 2 = 80
}

TEST(ContentCenter, TheFiveLinesAtEachEnd) {
  // A speck within the first 5 columns is not seen from the left, but a
  // content column at width - 5 is found by the far scan (R = 5).
  ImageBuffer page = WhitePage(300, 60);
  FillRect(page, 2, 0, 1, 60, 0);
  FillRect(page, 295, 0, 1, 60, 0);
  FillRect(page, 150, 0, 1, 60, 0);
  CenterHorizontally(page.Data(), ViewOf(page), 2.0f, kCenterHorizontal);
  // L = 150 (the speck column 2 is skipped), R = 5: the content moves left by 72.
  EXPECT_EQ(page.Row(30)[150 - 72], 0);
  EXPECT_EQ(page.Row(30)[295 - 72], 0);

  // Marks only in the outermost columns at one end: L + R is not below
  // width - 5 and nothing moves.
  ImageBuffer edge = WhitePage(300, 60);
  FillRect(edge, 297, 0, 3, 60, 0);
  const ImageBuffer before = edge;
  CenterHorizontally(edge.Data(), ViewOf(edge), 2.0f, kCenterHorizontal);
  EXPECT_EQ(edge.pixels, before.pixels);

  // A page of 5 columns or fewer has no margins.
  ImageBuffer narrow = WhitePage(5, 20);
  FillRect(narrow, 4, 0, 1, 20, 0);
  const ImageBuffer narrowBefore = narrow;
  CenterHorizontally(narrow.Data(), ViewOf(narrow), 2.0f, kCenterHorizontal);
  EXPECT_EQ(narrow.pixels, narrowBefore.pixels);
}

TEST(ContentCenter, AxisBitsChooseTheOperations) {
  // Content near the bottom-left corner: both axes want a shift.
  const auto run = [](int32_t type) {
    ImageBuffer page = WhitePage(200, 200);
    FillRect(page, 20, 30, 40, 40, 0);
    ProcessSettings::Center s;
    s.type = type;
    s.allobj = 1;
    CContentCenter finder;
    CenterPageContent(finder, ViewOf(page), s);
    return std::pair{DarkSpan(page, true).first, DarkSpan(page, false).first};
  };
  EXPECT_EQ(run(0), (std::pair{20, 30}));
  EXPECT_EQ(run(1), (std::pair{80, 30}));  // L 20, R 141: +60
  EXPECT_EQ(run(2), (std::pair{20, 80}));  // T 30, B 131: +50 rows
  EXPECT_EQ(run(3), (std::pair{80, 80}));
}

TEST(ContentCenter, ShiftFillsWhiteAndLeavesNoOldPixels) {
  ImageBuffer page = WhitePage(201, 50);  // stride 204: three padding bytes
  FillRect(page, 10, 0, 20, 50, 0);
  for (int y = 0; y < 50; ++y) page.Row(y)[201] = 7;  // padding as the decoder may leave it
  CenterVertically(page.Data(), ViewOf(page), 2.0f, kCenterHorizontal);  // wrong bit: nothing
  EXPECT_EQ(page.Row(0)[201], 7);
  CenterHorizontally(page.Data(), ViewOf(page), 2.0f, kCenterHorizontal);
  const auto [first, last] = DarkSpan(page, true);
  EXPECT_EQ(first, 91);  // L 10, R 172: +81
  EXPECT_EQ(last, 110);
  for (int y = 0; y < 50; ++y) {
    EXPECT_EQ(page.Row(y)[10], 255);
    EXPECT_EQ(page.Row(y)[201], 255);
  }
}

TEST(ContentCenter, ColourPagesUseTheGreyOfEachPixel) {
  // Pure red has grey 76 (dark), yellow 225 (light).
  ImageBuffer page = WhitePage(300, 60, 24);
  const auto paint = [&](int x0, int x1, uint8_t b, uint8_t g, uint8_t r) {
    for (int y = 0; y < 60; ++y)
      for (int x = x0; x <= x1; ++x) {
        uint8_t* p = page.Row(y) + 3 * x;
        p[0] = b, p[1] = g, p[2] = r;
      }
  };
  paint(40, 80, 0, 0, 255);      // red: content
  paint(200, 280, 0, 255, 255);  // yellow: paper
  PageView view = ViewOf(page);
  CenterHorizontallyRgb(page.Data(), view, 2.0f, kCenterHorizontal);
  // L 40, R 220: +90 columns; the yellow band moves too.
  EXPECT_EQ(page.Row(5)[3 * 130 + 2], 255);
  EXPECT_EQ(page.Row(5)[3 * 130 + 1], 0);
  EXPECT_EQ(page.Row(5)[3 * 129 + 1], 255);  // the column before is white
  EXPECT_EQ(page.Row(5)[3 * 290 + 1], 255);  // yellow at 200 + 90
  EXPECT_EQ(page.Row(5)[3 * 290], 0);
  // The 8-bit pair leaves a 24-bit page alone.
  const ImageBuffer before = page;
  view.gray = page.Data();
  CenterHorizontally(page.Data(), view, 2.0f, kCenterHorizontal);
  EXPECT_EQ(page.pixels, before.pixels);
}

// Text letters of 5 mm on the left and a large black photo on the right.
void TextAndPhoto(ImageBuffer& page) {
  for (int i = 0; i < 6; ++i) Ring(page, 100 + 80 * i, 300, 59, 59, 6);
  FillRect(page, 1400, 200, 500, 400, 0);
}

TEST(ContentCenter, TextOnlyMeasureIgnoresAPhoto) {
  for (const int bits : {8, 24}) {
    ImageBuffer page = WhitePage(2000, 800, bits);
    TextAndPhoto(page);
    ProcessSettings::Center s;
    s.type = kCenterHorizontal;
    s.allobj = 0;
    CContentCenter finder;
    PageView view = ViewOf(page);
    view.dpi = 300;
    CenterPageContent(finder, view, s);
    // The text block 100..558 is centred by itself: L 100, R 1442, +671;
    // the photo goes along and is cut at the right side.
    EXPECT_EQ(DarkSpan(page, true).first, 771) << bits;
    EXPECT_FLOAT_EQ(finder.DominantTypeSizeMm(), 5.29f);

    // Measured with all objects, the photo counts: L 100, R 101, no shift.
    ImageBuffer all = WhitePage(2000, 800, bits);
    TextAndPhoto(all);
    s.allobj = 1;
    CenterPageContent(finder, ViewOf(all), s);
    EXPECT_EQ(DarkSpan(all, true).first, 100) << bits;
  }
}

TEST(ContentCenter, GreyCharactersBetween128And160AreKeptButNotDark) {
  // Letters of grey 150 on the right are characters (threshold 160) but never
  // dark for the margins: only the black letters on the left are centred.
  ImageBuffer page = WhitePage(2000, 800);
  for (int i = 0; i < 6; ++i) Ring(page, 100 + 80 * i, 300, 59, 59, 6);
  for (int i = 0; i < 6; ++i) Ring(page, 1400 + 80 * i, 300, 59, 59, 6, 150);
  ProcessSettings::Center s;
  s.type = kCenterHorizontal;
  s.allobj = 0;
  CContentCenter finder;
  PageView view = ViewOf(page);
  CenterPageContent(finder, view, s);
  EXPECT_EQ(DarkSpan(page, true).first, 771);
}

TEST(ContentCenter, FindTextBlockErasesOnlyComponentPixels) {
  // Grey page, threshold 160: the photo at 150 belongs to a component and is
  // erased; light pixels at 170 belong to none and keep their value; the
  // letters stay.
  ImageBuffer page = WhitePage(2000, 800);
  for (int i = 0; i < 6; ++i) Ring(page, 100 + 80 * i, 300, 59, 59, 6);
  FillRect(page, 1400, 200, 500, 400, 150);
  FillRect(page, 1000, 100, 50, 50, 170);
  ContentCenterRequest r;
  r.page = ViewOf(page);
  r.page.dpi = 300;
  CContentCenter finder;
  finder.FindTextBlock(r);
  EXPECT_EQ(page.Row(300)[100], 0);
  EXPECT_EQ(page.Row(400)[1500], 255);
  EXPECT_EQ(page.Row(120)[1020], 170);

  // A page without characters loses every component and is not moved.
  ImageBuffer blocks = WhitePage(400, 300);
  FillRect(blocks, 20, 20, 300, 200, 0);
  ImageBuffer result = blocks;
  ProcessSettings::Center s;
  s.type = 3;
  s.allobj = 0;
  CenterPageContent(finder, ViewOf(result), s);
  EXPECT_EQ(result.pixels, blocks.pixels);

  // Refused requests change nothing.
  ImageBuffer untouched = WhitePage(100, 100);
  FillRect(untouched, 10, 10, 20, 20, 0);
  const ImageBuffer before = untouched;
  r.page = ViewOf(untouched);
  r.page.gray = nullptr;
  finder.FindTextBlock(r);
  r.page = ViewOf(untouched);
  r.page.height = 0;
  finder.FindTextBlock(r);
  EXPECT_EQ(untouched.pixels, before.pixels);
}

}  // namespace
}  // namespace velodoc
