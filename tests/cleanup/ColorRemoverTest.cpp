// Colour removal: the margin painted around coloured pixels (types 0 and 1),
// which pixels count as coloured, and the colour-text type: the type-size
// limit, black text, the 60 % share, pictures and detected lines.
#include <gtest/gtest.h>

#include "cleanup/ColorRemover.h"
#include "tests/cleanup/CleanupFixtures.h"

namespace velodoc {
namespace {

using test::TestPage;

struct Bgr {
  uint8_t b, g, r;
};

bool White(const TestPage& page, int x, int y) {
  const uint8_t* p = page.colour.Row(y) + 3 * x;
  return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

void Remove(TestPage& page, int32_t type, int32_t radius = 0, float fontSizeMm = 5.0f) {
  ColorRemoverRequest r;
  r.page = page.View();
  r.removeType = type;
  r.radiusPx = radius;
  r.fontSizeMm = fontSizeMm;
  CColorRemover remover;
  remover.RemoveColor(r);
}

TEST(ColorRemover, MarginAroundAColouredPixel) {
  // Radius 6 at 300 DPI: a blue pixel whitens 6 pixels before it and 5 after
  // it in both directions; a grey pixel is never coloured.
  TestPage page(40, 40, true, 200);
  page.SetBgr(20, 20, 255, 0, 0);
  page.SetBgr(3, 3, 128, 128, 128);
  const TestPage before = page;
  Remove(page, kRemoveAllColours, 6);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool block = x >= 14 && x <= 25 && y >= 14 && y <= 25;
      ASSERT_EQ(White(page, x, y), block) << x << "," << y;
    }
  EXPECT_EQ(page.gray.pixels, before.gray.pixels) << "the grey copy is not changed";
}

TEST(ColorRemover, WhichPixelsEachTypeWhitens) {
  const struct {
    Bgr pixel;
    bool allColours, redOnly;
  } cases[] = {
      {{30, 30, 200}, true, true},     // red
      {{200, 40, 40}, true, false},    // blue
      {{215, 0, 250}, true, true},     // largest 250 (red), middle 215: coloured and red
      {{10, 240, 250}, false, false},  // largest minus middle 10
      {{128, 128, 128}, false, false},
  };
  for (int32_t type : {kRemoveAllColours, kRemoveRedOnly}) {
    TestPage page(static_cast<int>(std::size(cases)), 1, true, 200);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
      page.SetBgr(i, 0, cases[i].pixel.b, cases[i].pixel.g, cases[i].pixel.r);
    Remove(page, type);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
      EXPECT_EQ(White(page, i, 0), type == kRemoveAllColours ? cases[i].allColours : cases[i].redOnly)
          << "type " << type << " case " << i;
  }
}

// A letter: a ring of 5-pixel strokes, side x side.
void RedRing(TestPage& page, int left, int top, int side) {
  for (int y = top; y < top + side; ++y)
    for (int x = left; x < left + side; ++x) {
      const bool stroke = x < left + 5 || x >= left + side - 5 || y < top + 5 || y >= top + side - 5;
      if (stroke) page.SetBgr(x, y, 30, 30, 200);
    }
}

bool AllWhite(const TestPage& page, int left, int top, int side) {
  for (int y = top; y < top + side; ++y)
    for (int x = left; x < left + side; ++x)
      if (!White(page, x, y)) return false;
  return true;
}

bool Unchanged(const TestPage& page, const TestPage& before, int left, int top, int side) {
  for (int y = top; y < top + side; ++y)
    for (int x = left; x < left + side; ++x)
      if (!std::equal(page.colour.Row(y) + 3 * x, page.colour.Row(y) + 3 * x + 3,
                      before.colour.Row(y) + 3 * x))
        return false;
  return true;
}

TEST(ColorRemover, ColourTextUpToTheTypeSize) {
  // 5 mm at 300 DPI is 59 pixels: a red letter of extent 59 goes, one of 60
  // stays; a black letter stays; a letter with exactly 60 % red points stays
  // and one with a red point more goes; a red letter inside a photograph
  // stays.
  TestPage page(1000, 700, true);
  RedRing(page, 100, 100, 60);
  RedRing(page, 250, 100, 61);
  page.Ring(400, 100, 60, 60, 5, 20);
  // Columns 1 to 3 of every 5 red, 0 and 4 black: 660 of 1100 points red.
  for (int left : {550, 700}) {
    page.Ring(left, 100, 60, 60, 5, 20);
    for (int y = 100; y < 160; ++y)
      for (int x = left; x < left + 60; ++x)
        if (page.Grey(x, y) == 20 && (x - left) % 5 >= 1 && (x - left) % 5 <= 3)
          page.SetBgr(x, y, 30, 30, 200);
  }
  page.SetBgr(705, 100, 30, 30, 200);  // 661 of 1100
  page.RectBgr(100, 350, 200, 200, 200, 230, 240);
  RedRing(page, 170, 420, 60);
  const TestPage before = page;
  Remove(page, kRemoveColourText);

  EXPECT_TRUE(AllWhite(page, 100, 100, 60)) << "extent 59";
  EXPECT_TRUE(Unchanged(page, before, 250, 100, 61)) << "extent 60";
  EXPECT_TRUE(Unchanged(page, before, 400, 100, 60)) << "black";
  EXPECT_TRUE(Unchanged(page, before, 550, 100, 60)) << "60 % red";
  EXPECT_TRUE(AllWhite(page, 700, 100, 60)) << "more than 60 % red";
  EXPECT_TRUE(Unchanged(page, before, 100, 350, 200)) << "inside the photograph";
}

TEST(ColorRemover, DetectedRuleIsProtected) {
  // A red rule of 150 pixels (12.7 mm), 3 pixels thick and rising 3 pixels
  // as a scanned rule does, is a segment of the line detector; a red letter
  // beside it goes, the rule stays, with a type size that would take the
  // rule.
  TestPage page(600, 400, true);
  const auto ruleRow = [](int x) { return 200 + (x - 200) * 3 / 150; };
  for (int x = 200; x < 350; ++x)
    for (int t = 0; t < 3; ++t) page.SetBgr(x, ruleRow(x) + t, 30, 30, 200);
  RedRing(page, 220, 230, 40);
  const TestPage before = page;
  ColorRemoverRequest r;
  r.page = page.View();
  r.removeType = kRemoveColourText;
  r.fontSizeMm = 15.0f;
  CColorRemover remover;
  remover.RemoveColor(r);
  ASSERT_TRUE(remover.Lines().Built());
  EXPECT_TRUE(remover.Lines().Protects(275, ruleRow(275) + 1));
  for (int x = 200; x < 350; ++x) ASSERT_FALSE(White(page, x, ruleRow(x) + 1)) << x;
  EXPECT_TRUE(AllWhite(page, 220, 230, 40));
}

TEST(ColorRemover, RefusedRequestsChangeNothing) {
  TestPage page(30, 20, true, 200);
  page.RectBgr(5, 5, 10, 10, 30, 30, 200);
  const TestPage before = page;
  CColorRemover remover;
  ColorRemoverRequest r;
  r.page = page.View();
  r.removeType = kRemoveAllColours;
  r.page.gray = nullptr;
  remover.RemoveColor(r);
  r.page = page.View();
  r.page.width = 32768;
  remover.RemoveColor(r);
  r.page = page.View();
  r.removeType = 3;  // no such type
  remover.RemoveColor(r);
  EXPECT_EQ(page.colour.pixels, before.colour.pixels);
  EXPECT_EQ(page.gray.pixels, before.gray.pixels);
}

}  // namespace
}  // namespace velodoc
