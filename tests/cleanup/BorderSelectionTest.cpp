// The border pass: which components are black borders, their filling and
// their measure.
#include <gtest/gtest.h>

#include "cleanup/BlackBorderRemover.h"
#include "cleanup/BorderStainMeasures.h"
#include "tests/cleanup/CleanupFixtures.h"

namespace velodoc {
namespace {

using test::TestPage;

// A 1000 x 1400 page at 300 DPI with a block of letters in the middle; the
// margin bands of 10 % are 100 px left and right, 140 px top and bottom.
TestPage TextPage(bool colour = false) {
  TestPage page(1000, 1400, colour);
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) page.Annulus(300 + col * 60, 400 + row * 70, 24, 18);
  return page;
}

BlackBorderRemoverRequest BorderRequest(TestPage& page, int type, int region) {
  BlackBorderRemoverRequest r;
  r.page = page.View();
  r.threshold = 160;
  r.removeBorders = 1;
  r.borderType = type;
  r.textRegion = region;
  r.spreadPx = 0;
  r.largeSpreadPx = 0;
  r.useDilatedCopy = 0;
  r.protectLines = 0;
  return r;
}

int64_t TextInk(const TestPage& page) {
  return page.CountDarkIn(270, 370, 500, 560);
}

TEST(BorderSelection, BorderTypesChooseLargeRegionsOrSpecks) {
  struct Case {
    int type;
    bool regionGoes, specksGo;
  };
  for (const Case c : {Case{0, true, true}, Case{1, false, true}, Case{2, true, false}}) {
    SCOPED_TRACE(c.type);
    TestPage page = TextPage();
    const int64_t ink = TextInk(page);
    page.Rect(0, 200, 60, 1000);  // a large dark region along the left edge
    for (int i = 0; i < 6; ++i) page.Rect(940, 300 + 150 * i, 4, 4);  // specks in the right margin
    CBlackBorderRemover remover;
    remover.Remove(BorderRequest(page, c.type, 0));
    EXPECT_EQ(page.CountDarkIn(0, 200, 60, 1000) == 0, c.regionGoes);
    EXPECT_EQ(page.CountDarkIn(930, 290, 30, 800) == 0, c.specksGo);
    EXPECT_EQ(TextInk(page), ink);
  }
}

// textRegion 0: a component is a border when more than 0.8 of its points lie
// in the bands (single precision: 80 of 100 is not more). The left band of
// 10 % of 1000 px is 99 px: trunc(10 x 0.01 x 1000) in single precision.
TEST(BorderSelection, BandShareAboveFourFifthsSelects) {
  for (auto [first, selected] : {std::pair{18, true}, std::pair{19, false}}) {
    TestPage page = TextPage();
    page.Rect(first, 700, 100, 1);  // 100 points, (99 - first) of them in the left band
    CBlackBorderRemover remover;
    remover.Remove(BorderRequest(page, 0, 0));
    EXPECT_EQ(page.CountDarkIn(0, 700, 200, 1) == 0, selected) << first;
  }
}

TEST(BorderSelection, AHandwrittenMarkInTheMarginIsSelectedButKept) {
  TestPage page = TextPage();
  // A quarter ring of even width in the right margin: no inner gaps, so not a
  // letter by classification, but character-like.
  for (int y = 700; y < 760; ++y)
    for (int x = 900; x < 960; ++x) {
      const int d2 = (x - 900) * (x - 900) + (y - 700) * (y - 700);
      if (d2 < 50 * 50 && d2 >= 44 * 44) page.Set(x, y, 0);
    }
  const int64_t mark = page.CountDarkIn(900, 700, 60, 60);
  CBlackBorderRemover remover;
  remover.Remove(BorderRequest(page, 0, 0));
  EXPECT_EQ(page.CountDarkIn(900, 700, 60, 60), mark);
  bool found = false;
  for (const auto& c : remover.Components())
    if (c.left >= 900 && c.bottom < 760) found = c.kind == border_kind::kBorder;
  EXPECT_TRUE(found);
}

TEST(BorderSelection, AutomaticRegionWithoutLettersChangesNothing) {
  TestPage page(800, 1000, false);
  page.Rect(0, 0, 80, 1000);
  page.Rect(300, 300, 6, 6);
  const ImageBuffer before = page.gray;
  CBlackBorderRemover remover;
  remover.Remove(BorderRequest(page, 0, 1));
  EXPECT_EQ(page.gray.pixels, before.pixels);
}

TEST(BorderSelection, AutomaticRegionTakesWhatLiesOffTheText) {
  TestPage page = TextPage();
  page.Rect(0, 300, 150, 800);  // a border reaching into the 10 % band and beyond
  page.Rect(560, 210, 6, 6);    // a speck between the text and the bottom band
  const int64_t ink = TextInk(page);
  CBlackBorderRemover remover;
  remover.Remove(BorderRequest(page, 0, 1));
  EXPECT_EQ(page.CountDarkIn(0, 300, 150, 800), 0);
  EXPECT_EQ(page.CountDarkIn(560, 210, 6, 6), 0);
  EXPECT_EQ(TextInk(page), ink);
}

TEST(BorderSelection, AComponentReachingIntoTheTextAreaStays) {
  TestPage page = TextPage();
  // A rule from the left edge into the text block: 5 % or more of it lies in
  // the text area.
  page.Rect(0, 672, 400, 6);
  CBlackBorderRemover remover;
  remover.Remove(BorderRequest(page, 0, 0));
  ASSERT_TRUE(remover.TextArea().has_value());
  EXPECT_EQ(page.CountDarkIn(0, 672, 100, 6), 600);
}

// A red stamp near the page edge is selected but not painted; in the middle
// of the page it is painted when selected.
TEST(BorderSelection, RedSealsNearTheEdgeStay) {
  for (bool nearEdge : {true, false}) {
    TestPage page(1000, 1400, true);
    for (int col = 0; col < 4; ++col) page.Annulus(750 + col * 60, 1250, 24, 18);  // letters top right
    // A 25 mm stamp ring, larger than any letter.
    const int cx = nearEdge ? 50 : 500;
    for (int y = 550; y < 850; ++y)
      for (int x = std::max(0, cx - 150); x < cx + 150; ++x) {
        const int d2 = (x - cx) * (x - cx) + (y - 700) * (y - 700);
        if (d2 < 150 * 150 && d2 >= 140 * 140) page.SetBgr(x, y, 40, 40, 200);
      }
    const int64_t seal = page.CountDarkIn(0, 550, 1000, 300);
    CBlackBorderRemover remover;
    remover.Remove(BorderRequest(page, 0, 1));
    EXPECT_EQ(page.CountDarkIn(0, 550, 1000, 300), nearEdge ? seal : 0) << cx;
  }
}

// With ignoreSeal, seal pixels and those within 1 mm of them never join a
// component in the margin bands: a seal stamped across a dark edge stays
// whole while the edge goes.
TEST(BorderSelection, IgnoredSealsAreNeverPartOfABorder) {
  for (bool ignore : {false, true}) {
    TestPage page = TextPage(true);
    page.Rect(0, 200, 40, 1000, 10);
    for (int y = 650; y < 750; ++y)
      for (int x = 0; x < 90; ++x) {
        const int d2 = (x - 40) * (x - 40) + (y - 700) * (y - 700);
        if (d2 < 45 * 45 && d2 >= 38 * 38) page.SetBgr(x, y, 30, 30, 210);
      }
    BlackBorderRemoverRequest r = BorderRequest(page, 0, 0);
    r.ignoreSeal = ignore;
    CBlackBorderRemover remover;
    remover.Remove(r);
    int64_t red = 0;
    for (int y = 650; y < 750; ++y)
      for (int x = 0; x < 90; ++x) {
        const uint8_t* p = page.colour.Row(y) + 3 * x;
        red += p[2] == 210 && p[0] == 30;
      }
    EXPECT_EQ(page.CountDarkIn(0, 200, 40, 400), 0) << "the edge goes";
    if (ignore) {
      EXPECT_GT(red, 1500);
      EXPECT_TRUE(remover.IsSealInMargin(2, 700));
      EXPECT_FALSE(remover.IsSealInMargin(500, 700)) << "outside the bands nothing is excluded";
    } else {
      EXPECT_EQ(red, 0);
    }
  }
}

TEST(BorderSelection, IgnoredCornersKeepTheirPixels) {
  TestPage page = TextPage();
  page.Rect(0, 0, 60, 60);  // a page number mark in the left-bottom corner
  BlackBorderRemoverRequest r = BorderRequest(page, 0, 0);
  r.cornerPercent = {0.0f, 0.0f, 10.0f, 0.0f};  // left-bottom: 100 px
  CBlackBorderRemover remover;
  remover.Remove(r);
  EXPECT_EQ(page.CountDarkIn(0, 0, 60, 60), 3600);
  EXPECT_TRUE(remover.IsInIgnoredCorner(99, 99));
  EXPECT_FALSE(remover.IsInIgnoredCorner(100, 99));
}

// Measuring: one border of 30000 points at 300 DPI is
// 30000 / 11 / 300 x 25.4 mm².
TEST(BorderSelection, MeasuresBordersForTheInspection) {
  TestPage page = TextPage();
  page.Rect(0, 400, 98, 296);  // 100 x 300 on the thickened copy
  CBlackBorderRemover remover;
  remover.Remove(BorderMeasureRequest(page.View(), 0));
  EXPECT_EQ(remover.BorderCount(), 1);
  EXPECT_EQ(remover.BorderPixelTotal(), 30000);
  EXPECT_NEAR(remover.BorderAreaMm2(), 230.9f, 0.05f);
  EXPECT_FLOAT_EQ(remover.BorderAreaMm2(), 30000.0f / 11.0f / 300.0f * 25.4f);
}

// The inspection's two measures together, as the page report gives them: the
// page is left as it was.
TEST(BorderSelection, InspectionMeasuresLeaveThePageAsItIs) {
  TestPage page = TextPage(true);
  page.Rect(0, 400, 98, 296);
  page.Blob(150, 250, 100);
  const TestPage before = page;
  const AreaMeasure borders = MeasureBlackBorders(page.View(), 0);
  const AreaMeasure stains = MeasureStains(page.View(), 4.0f);
  // Off the text, the speck counts as a border too (type 0: all but text):
  // 30000 + 14 x 14 points on the thickened copy.
  EXPECT_EQ(borders.count, 2);
  EXPECT_FLOAT_EQ(borders.areaMm2, 30196.0f / 11.0f / 300.0f * 25.4f);
  EXPECT_EQ(stains.count, 1);
  EXPECT_FLOAT_EQ(stains.areaMm2, 196.0f / 11.0f / 300.0f * 25.4f);
  EXPECT_EQ(page.gray.pixels, before.gray.pixels);
  EXPECT_EQ(page.colour.pixels, before.colour.pixels);
  PageReport report;
  AppendBorderStainReport(report, page.gray, &page.colour);
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report,
            (PageReport{{"black_border_mm2", "232.42"}, {"stain_count", "1"}, {"stain_mm2", "1.51"}}));
}

// A rule in the top band is a border unless straight lines are protected.
// (The rule rises by 4 px: the segment detector finds no segment along a
// perfectly sharp axis-parallel synthetic edge.)
TEST(BorderSelection, ProtectedLinesKeepTheirPixels) {
  for (bool protect : {false, true}) {
    TestPage page = TextPage();
    for (int x = 50; x < 950; ++x) page.Rect(x, 1300 + (x - 50) * 4 / 900, 1, 3);
    BlackBorderRemoverRequest r = BorderRequest(page, 0, 0);
    r.protectLines = protect;
    CBlackBorderRemover remover;
    remover.Remove(r);
    EXPECT_EQ(remover.Lines().Built(), protect);
    EXPECT_EQ(page.CountDarkIn(100, 1300, 800, 7), protect ? 2400 : 0);
  }
}

}  // namespace
}  // namespace velodoc

namespace velodoc {
namespace {

// A small page: black bands along the left and bottom edges, a speck in the
// margin and a block of characters.
std::vector<uint8_t> AfterBorderRemoval(void (*adjust)(BlackBorderRemoverRequest&)) {
  TestPage page(240, 320, false);
  page.Rect(0, 0, 10, 320);
  page.Rect(0, 310, 240, 10);
  page.Blob(30, 40, 12);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) page.Annulus(80 + col * 30, 100 + row * 35, 10, 7);
  BlackBorderRemoverRequest r = BorderRequest(page, 0, 0);
  r.removeStains = 1;
  r.stainMaxAreaMm2 = 4.0f;
  adjust(r);
  CBlackBorderRemover().Remove(r);
  return page.gray.pixels;
}

}  // namespace

// A request past what the page allows acts as the nearest one it allows:
// margin bands and corners past the page as the page's own size, negative
// ones as none, a spread wider than the page as the page's larger side. The
// out-of-range values are those a hand-edited template can hold.
TEST(BorderSelection, RequestsPastThePageActAsThePageBounds) {
  using Adjust = void (*)(BlackBorderRemoverRequest&);
  const struct {
    const char* what;
    Adjust outside, bound;
  } cases[] = {
      {"bands of 1e30 %",
       [](BlackBorderRemoverRequest& r) {
         r.marginPercent = {1e30f, 1e30f, 1e30f, 1e30f};
       },
       [](BlackBorderRemoverRequest& r) {
         r.marginPercent = {100, 100, 100, 100};
       }},
      {"bands of -1e30 %",
       [](BlackBorderRemoverRequest& r) {
         r.marginPercent = {-1e30f, -1e30f, -1e30f, -1e30f};
       },
       [](BlackBorderRemoverRequest& r) {
         r.marginPercent = {0, 0, 0, 0};
       }},
      {"bands of 2147483648 mm",
       [](BlackBorderRemoverRequest& r) {
         r.marginUnit = 1;
         r.marginMm = {2147483648.0f, 5, 2147483648.0f, 5};
       },
       [](BlackBorderRemoverRequest& r) {
         r.marginUnit = 1;
         r.marginMm = {1000, 5, 1000, 5};
       }},
      {"corners of 1e30 %",
       [](BlackBorderRemoverRequest& r) {
         r.cornerPercent = {1e30f, 0, 0, 1e30f};
       },
       [](BlackBorderRemoverRequest& r) {
         r.cornerPercent = {200, 0, 0, 200};
       }},
      {"spread of 2147483647",
       [](BlackBorderRemoverRequest& r) { r.spreadPx = r.largeSpreadPx = 2147483647; },
       [](BlackBorderRemoverRequest& r) { r.spreadPx = r.largeSpreadPx = 320; }},
      {"spread of -7", [](BlackBorderRemoverRequest& r) { r.spreadPx = r.largeSpreadPx = -7; },
       [](BlackBorderRemoverRequest& r) { r.spreadPx = r.largeSpreadPx = 0; }},
      {"stains of 1e30 mm²", [](BlackBorderRemoverRequest& r) { r.stainMaxAreaMm2 = 1e30f; },
       [](BlackBorderRemoverRequest& r) { r.stainMaxAreaMm2 = 1e6f; }},
  };
  // The page has borders and a stain to remove, so the cases compare real work.
  ASSERT_NE(AfterBorderRemoval([](BlackBorderRemoverRequest&) {}),
            AfterBorderRemoval([](BlackBorderRemoverRequest& r) { r.removeBorders = r.removeStains = 0; }));
  for (const auto& c : cases) EXPECT_EQ(AfterBorderRemoval(c.outside), AfterBorderRemoval(c.bound)) << c.what;
}

}  // namespace velodoc
