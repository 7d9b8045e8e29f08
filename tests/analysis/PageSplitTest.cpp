// The split geometry: the A3 cut with its separator line, and the halves of
// a page cut in half.
#include <gtest/gtest.h>

#include "analysis/PageSplit.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

using test::FillRect;
using test::WhitePage;

struct Sheet {
  ImageBuffer grey, colour;

  PageView View(int dpi = 300) {
    PageView v;
    v.gray = grey.Data();
    v.color = colour.Empty() ? nullptr : colour.Data();
    v.width = grey.width;
    v.height = grey.height;
    v.bitDepth = colour.Empty() ? 8 : 24;
    v.dpi = dpi;
    return v;
  }
  void Fill(int left, int top, int w, int h, uint8_t v) {
    FillRect(grey, left, top, w, h, v);
    if (!colour.Empty()) FillRect(colour, left, top, w, h, v);
  }
};

Sheet A3Sheet(bool colour, int w = 4960, int h = 3508) {
  return Sheet{WhitePage(w, h), colour ? WhitePage(w, h, 24) : ImageBuffer{}};
}

void ExpectRect(const PageRect& r, int left, int top, int right, int bottom) {
  EXPECT_EQ(r.left, left);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.right, right);
  EXPECT_EQ(r.bottom, bottom);
}

TEST(A3SplitFinder, MiddleModeCutsTheLongSideInHalf) {
  Sheet landscape = A3Sheet(true);
  landscape.Fill(2500, 200, 40, 3000, 0);  // a separator, not looked for
  CA3SplitFinder finder;
  ASSERT_TRUE(finder.Find({landscape.View(), 240, false}));
  ExpectRect(finder.First(), 0, 0, 2480, 3508);
  ExpectRect(finder.Second(), 2480, 0, 4960, 3508);
  EXPECT_FALSE(finder.SeparatorErased());

  Sheet portrait = A3Sheet(false, 2481, 3509);
  ASSERT_TRUE(finder.Find({portrait.View(), 240, false}));
  EXPECT_FALSE(finder.Landscape());
  ExpectRect(finder.First(), 0, 0, 2481, 1754);
  ExpectRect(finder.Second(), 0, 1754, 2481, 3509);
}

TEST(A3SplitFinder, ASeparatorLineIsCutAtItsMiddleAndPaintedOut) {
  // 40 px wide (under 118 px, 10 mm), 3000 px long (over 1754) at column 2520,
  // inside the band 2480 +- 354: the cut is at 2520 + 39 / 2.
  for (bool colour : {true, false}) {
    Sheet sheet = A3Sheet(colour);
    sheet.Fill(2520, 250, 40, 3000, 0);
    sheet.Fill(1000, 1000, 30, 30, 0);  // text elsewhere stays
    CA3SplitFinder finder;
    ASSERT_TRUE(finder.Find({sheet.View(), 240, true}));
    EXPECT_TRUE(finder.SeparatorFound());
    EXPECT_EQ(finder.Cut(), 2539);
    ExpectRect(finder.First(), 0, 0, 2539, 3508);
    ExpectRect(finder.Second(), 2539, 0, 4960, 3508);
    EXPECT_TRUE(finder.SeparatorErased()) << colour;
    // White from 3 before to 2 after every point of the line, on the plane
    // that is saved (the grey plane of a grey sheet too).
    const ImageBuffer& saved = colour ? sheet.colour : sheet.grey;
    const int n = colour ? 3 : 1;
    for (int y : {247, 250, 1500, 3249, 3251})
      for (int x = 2517; x <= 2561; ++x)
        ASSERT_EQ(saved.Row(y)[n * x], 255) << colour << " " << x << "," << y;
    EXPECT_EQ(saved.Row(1000)[n * 1010], 0);
  }
}

TEST(A3SplitFinder, WhichLinesCountAsSeparators) {
  struct Case {
    const char* what;
    int left, top, w, h;
    int cut;  // 2480: the middle
  } cases[] = {
      {"no line", 0, 0, 0, 0, 2480},
      {"a line not longer than half the height", 2500, 100, 20, 1755, 2480},  // extent 1754
      {"a line 10 mm wide", 2500, 100, 119, 3000, 2480},                      // extent 118
      {"a line just under 10 mm", 2500, 100, 118, 3000, 2558},                // extent 117
      {"a line leaving the band", 2830, 100, 10, 3000, 2480},                 // right 2839 > 2834
      {"a line through the 3 % frame", 2500, 0, 20, 3508, 2509},              // rows 105..3403 seen
  };
  for (const Case& c : cases) {
    Sheet sheet = A3Sheet(false);
    if (c.w > 0) sheet.Fill(c.left, c.top, c.w, c.h, 0);
    const ImageBuffer before = sheet.grey;
    CA3SplitFinder finder;
    ASSERT_TRUE(finder.Find({sheet.View(), 240, true}));
    EXPECT_EQ(finder.Cut(), c.cut) << c.what;
    EXPECT_EQ(finder.SeparatorFound(), c.cut != 2480) << c.what;
    if (c.cut == 2480) {
      EXPECT_EQ(sheet.grey.pixels, before.pixels) << c.what;
    }
  }
}

TEST(A3SplitFinder, PortraitSheetLooksForARowSeparator) {
  Sheet sheet = A3Sheet(true, 3508, 4960);
  sheet.Fill(200, 2400, 3000, 12, 30);  // rows 2400..2411
  CA3SplitFinder finder;
  ASSERT_TRUE(finder.Find({sheet.View(), 240, true}));
  EXPECT_FALSE(finder.Landscape());
  EXPECT_EQ(finder.Cut(), 2405);
  ExpectRect(finder.First(), 0, 0, 3508, 2405);
  ExpectRect(finder.Second(), 0, 2405, 3508, 4960);
  EXPECT_EQ(sheet.colour.Row(2405)[3 * 1000], 255);
}

TEST(A3SplitFinder, SmallSheetsStayInsideTheirBuffer) {
  // Sides under 34 px have no frame: the labelling ends at the last row and
  // column (the sanitizer build watches the reads).
  for (int w : {1, 20, 33, 34}) {
    for (int h : {1, 30, 33}) {
      Sheet sheet = A3Sheet(true, w, h);
      sheet.Fill(w / 2, 0, 1, h, 0);
      CA3SplitFinder finder;
      ASSERT_TRUE(finder.Find({sheet.View(72), 240, true})) << w << "x" << h;
      EXPECT_EQ(finder.First().left, 0);
      EXPECT_LE(finder.Second().right, w);
    }
  }
  CA3SplitFinder finder;
  EXPECT_FALSE(finder.Find({PageView{}, 240, true}));
  Sheet wide = A3Sheet(false, 10, 10);
  PageView tooWide = wide.View();
  tooWide.width = 32768;
  EXPECT_FALSE(finder.Find({tooWide, 240, true}));
}

TEST(HalfSplitLayout, HalvesWithTheStripTakenOut) {
  struct Case {
    int w, h;
    float mm;
    int direction;
    PageRect first, second;
  } cases[] = {
      // Portrait, 10 mm at 300 DPI is 118 px: B = rows 1813..3507, A = rows 0..1694.
      {2480, 3508, 10.0f, 0, {0, 1813, 2480, 3508}, {0, 0, 2480, 1695}},
      // Landscape: left (B) and right (A).
      {3508, 2480, 10.0f, 0, {0, 0, 1695, 2480}, {1813, 0, 3508, 2480}},
      // A square page is cut top and bottom; no strip: the halves meet.
      {100, 100, 0.0f, 0, {0, 50, 100, 100}, {0, 0, 100, 50}},
      // Forced directions on a portrait page.
      {2480, 3508, 10.0f, 1, {0, 0, 1181, 3508}, {1299, 0, 2480, 3508}},
      {3508, 2480, 0.0f, 2, {0, 1240, 3508, 2480}, {0, 0, 3508, 1240}},
      // Odd sizes and an odd strip: every half is an integer division.
      {101, 51, 0.25f, 1, {0, 0, 49, 51}, {51, 0, 101, 51}},  // 2 px at 300 DPI
  };
  for (const Case& c : cases) {
    Sheet sheet{WhitePage(c.w, c.h), {}};
    CHalfSplitLayout layout;
    ASSERT_TRUE(layout.Compute({sheet.View(), 128, c.mm, c.direction}));
    EXPECT_TRUE(layout.Refusal().empty());
    ExpectRect(layout.First(), c.first.left, c.first.top, c.first.right, c.first.bottom);
    ExpectRect(layout.Second(), c.second.left, c.second.top, c.second.right, c.second.bottom);
  }
  Sheet sheet{WhitePage(2480, 3508), {}};
  CHalfSplitLayout layout;
  ASSERT_TRUE(layout.Compute({sheet.View(), 128, 10.0f, 0}));
  EXPECT_EQ(layout.StripPixels(), 118);
}

TEST(HalfSplitLayout, RefusesStripsThatLeaveNoHalf) {
  struct Case {
    float mm;
    int direction;
    bool refused;
  } cases[] = {
      {8.38f, 1, false},  // 98 px of 100: one column each side
      {8.47f, 1, true},   // 100 px: both halves empty
      {500.0f, 0, true},  // far wider than the page
      {-5.0f, 1, false},  // -59 px: the halves overlap inside the page, as typed
      {-9.0f, 1, true},   // -106 px: the halves would reach outside the page
  };
  for (const Case& c : cases) {
    Sheet sheet{WhitePage(100, 60), {}};
    CHalfSplitLayout layout;
    ASSERT_TRUE(layout.Compute({sheet.View(), 128, c.mm, c.direction}));
    EXPECT_EQ(!layout.Refusal().empty(), c.refused) << c.mm << " " << layout.StripPixels();
  }
  Sheet sheet{WhitePage(100, 60), {}};
  CHalfSplitLayout layout;
  EXPECT_FALSE(layout.Compute({sheet.View(), 128, 1.0f, 3}));
  EXPECT_FALSE(layout.Compute({PageView{}, 128, 1.0f, 0}));
}

}  // namespace
}  // namespace velodoc
