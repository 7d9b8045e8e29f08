#include <gtest/gtest.h>

#include "cleanup/BindHoleRemover.h"
#include "tests/cleanup/CleanupFixtures.h"

namespace velodoc {
namespace {

using test::TestPage;

// A 1400 x 1600 page at 300 DPI with a block of letters in the middle. With
// the default bands the left and right bands are 140 px wide; the ignored
// corners are 140 x 160.
TestPage LetterPage(bool colour = false) {
  TestPage page(1400, 1600, colour);
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 12; ++col) page.Annulus(400 + col * 60, 450 + row * 70, 24, 18);
  return page;
}

BindHoleRemoverRequest HoleRequest(TestPage& page, int fillMode = 1) {
  BindHoleRemoverRequest r;
  r.page = page.View();
  r.fillMode = fillMode;
  return r;
}

// A solid round-ish hole: a blob of n points from (left, top).
void Hole(TestPage& page, int left, int top, int n) {
  page.Blob(left, top, n);
}

TEST(BindHoleRemover, AreaRangeAtThreeHundredDpi) {
  TestPage page = LetterPage();
  Hole(page, 40, 300, 252);
  Hole(page, 40, 500, 253);
  Hole(page, 10, 700, 13924);  // 118 x 118
  Hole(page, 10, 1000, 13925);
  CBindHoleRemover remover;
  remover.RemoveHoles(HoleRequest(page));
  EXPECT_EQ(remover.MinHolePixels(), 253);
  EXPECT_EQ(remover.MaxHolePixels(), 13924);
  EXPECT_EQ(page.CountDarkIn(0, 290, 140, 40), 252);
  EXPECT_EQ(page.CountDarkIn(0, 490, 140, 40), 0);
  EXPECT_EQ(page.CountDarkIn(0, 690, 140, 140), 0);
  EXPECT_EQ(page.CountDarkIn(0, 990, 140, 140), 13925);
  EXPECT_EQ(remover.FilledCount(), 2);
}

TEST(BindHoleRemover, OnlyHolesInsideTheBandsAndOffTheCornersAndEdges) {
  struct Case {
    const char* what;
    int left, top;
    bool filled;
  };
  const Case cases[] = {
      {"in the left band", 40, 800, true},
      {"in the right band", 1320, 800, true},
      {"from 9 % to 11 % of the width", 126, 800, false},
      {"5 % below the top edge: the ignored left-top corner", 40, 1600 - 80 - 20, false},
      {"touching the left edge", 0, 800, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestPage page = LetterPage();
    Hole(page, c.left, c.top, 400);  // 20 x 20
    CBindHoleRemover remover;
    remover.RemoveHoles(HoleRequest(page));
    EXPECT_EQ(page.CountDarkIn(c.left, c.top, 20, 20) == 0, c.filled);
  }
}

TEST(BindHoleRemover, HolesNextToTextOrUnderAPictureStay) {
  TestPage page = LetterPage();
  // A letter in the left band with a hole 2 mm (24 px) beside it, and a hole
  // 8 mm from it.
  page.Annulus(100, 600, 24, 18);
  Hole(page, 40, 640, 400);
  Hole(page, 40, 400, 400);
  // A picture (larger than any letter) with a hole inside its box.
  page.Rect(1290, 900, 100, 300);
  page.Rect(1310, 1000, 60, 100, 255);
  Hole(page, 1330, 1040, 400);
  CBindHoleRemover remover;
  remover.RemoveHoles(HoleRequest(page));
  EXPECT_EQ(page.CountDarkIn(40, 640, 20, 20), 400);
  EXPECT_EQ(page.CountDarkIn(40, 400, 20, 20), 0);
  EXPECT_EQ(page.CountDarkIn(1330, 1040, 20, 20), 400);
}

// The shape limit on its boundary. A hole's extent is its last pixel less its
// first: a bar of 65 x 9 pixels is 64 / 8, exactly 8 times as wide as high,
// and still a hole; one pixel wider it is not.
TEST(BindHoleRemover, ShapeOnItsLimits) {
  struct Case {
    const char* what;
    int left, width, height;
    bool filled;
  };
  const Case cases[] = {
      {"8 times as wide as high", 40, 65, 9, true},
      {"a little wider", 40, 66, 9, false},
      {"8 times as high as wide", 40, 9, 65, true},
      {"a little higher", 40, 9, 66, false},
  };
  for (const Case& c : cases) {
    TestPage page = LetterPage();
    page.Rect(c.left, 800, c.width, c.height);
    CBindHoleRemover remover;
    remover.RemoveHoles(HoleRequest(page));
    EXPECT_EQ(page.CountDarkIn(c.left, 800, c.width, c.height) == 0, c.filled) << c.what;
  }
}

// A hole fills at least a tenth of its box: an L of strokes 3 wide with arms
// of 66 pixels has a box of 65 x 65 = 4225, 10 times its 387 points (in whole
// numbers) and is a hole; with arms of 67 it is 11 times and is not.
TEST(BindHoleRemover, AHoleFillsAtLeastATenthOfItsBox) {
  for (const auto& [arm, filled] : {std::pair{66, true}, std::pair{67, false}}) {
    TestPage page = LetterPage();
    page.Rect(40, 800, arm, 3);
    page.Rect(40, 800, 3, arm);
    CBindHoleRemover remover;
    remover.RemoveHoles(HoleRequest(page));
    EXPECT_EQ(page.CountDarkIn(40, 800, arm, arm) == 0, filled) << arm;
  }
}

// The nearness to text on its limit: at 300 DPI a hole whose box lies 35
// pixels from a letter's box stays, one 36 pixels away is filled.
TEST(BindHoleRemover, AHoleWithinTheTextAllowanceStays) {
  // The letter's box reaches row 623, the hole's starts at `top`.
  for (const auto& [top, filled] : {std::pair{658, false}, std::pair{659, true}}) {
    TestPage page = LetterPage();
    page.Annulus(100, 600, 24, 18);
    Hole(page, 40, top, 400);
    CBindHoleRemover remover;
    remover.RemoveHoles(HoleRequest(page));
    EXPECT_EQ(page.CountDarkIn(40, top, 20, 20) == 0, filled) << top;
  }
}

TEST(BindHoleRemover, AFrameAroundThePageKeepsTheHolesInside) {
  for (bool touchesEdge : {false, true}) {
    TestPage page = LetterPage();
    const int left = touchesEdge ? 0 : 10;
    page.Ring(left, 10, 1380 - left, 1580, 8);
    Hole(page, 40, 800, 400);
    CBindHoleRemover remover;
    remover.RemoveHoles(HoleRequest(page));
    EXPECT_EQ(remover.PageFrame().has_value(), !touchesEdge);
    if (!touchesEdge) {
      EXPECT_EQ(page.CountDarkIn(40, 800, 20, 20), 400);
    }
  }
}

// The fill: squares of trunc(1 / 25.4 x 300) = 11 px around every hole pixel.
TEST(BindHoleRemover, FillModes) {
  // Grey page, background colour: white paint, the hole waits as kind 9 but
  // nothing is inpainted.
  {
    TestPage page = LetterPage();
    Hole(page, 40, 800, 400);
    CBindHoleRemover remover;
    remover.RemoveHoles(HoleRequest(page, 2));
    EXPECT_EQ(page.CountDarkIn(40, 800, 20, 20), 0);
    int inpaint = 0;
    for (const auto& c : remover.Components()) inpaint += c.kind == hole_kind::kInpaint;
    EXPECT_EQ(inpaint, 1);
  }
  // Copy on a white colour page is white paint; copy on paper that is not
  // white brings the paper's texture from beside the hole.
  for (int notWhite : {0, 1}) {
    TestPage page(1400, 1600, true);
    for (int y = 0; y < 1600; ++y)
      for (int x = 0; x < 1400; ++x)
        page.SetBgr(x, y, static_cast<uint8_t>(150 + (x + 3 * y) % 40), 200, 220);
    for (int row = 0; row < 10; ++row)
      for (int col = 0; col < 12; ++col) page.Annulus(400 + col * 60, 450 + row * 70, 24, 18);
    page.RectBgr(40, 800, 20, 20, 30, 30, 30);
    BindHoleRemoverRequest r = HoleRequest(page, 0);
    r.backgroundNotWhite = notWhite;
    r.makeComparison = 1;
    CBindHoleRemover remover;
    remover.RemoveHoles(r);
    EXPECT_EQ(page.CountDarkIn(40, 800, 20, 20), 0);
    const uint8_t* p = page.colour.Row(805) + 3 * 45;
    if (notWhite) {
      EXPECT_EQ(p[2], 220);
      EXPECT_NE(p[0], 255);
    } else {
      EXPECT_EQ(p[0], 255);
      EXPECT_EQ(p[1], 255);
    }
    const uint8_t* m = remover.ColourComparison().page.Row(805) + 3 * 45;
    EXPECT_EQ(m[1], 0) << "marked magenta";
  }
  // Background colour on a colour page: inpainted from the paper around it.
  {
    TestPage page(1400, 1600, true);
    for (int y = 0; y < 1600; ++y)
      for (int x = 0; x < 1400; ++x) page.SetBgr(x, y, 170, 200, 220);
    for (int row = 0; row < 10; ++row)
      for (int col = 0; col < 12; ++col) page.Annulus(400 + col * 60, 450 + row * 70, 24, 18);
    page.RectBgr(40, 800, 20, 20, 30, 30, 30);
    CBindHoleRemover remover;
    remover.RemoveHoles(HoleRequest(page, 2));
    const uint8_t* p = page.colour.Row(810) + 3 * 50;
    // Telea's method drifts a few levels over a uniform region.
    EXPECT_NEAR(p[0], 170, 6);
    EXPECT_NEAR(p[2], 220, 6);
    EXPECT_EQ(page.Grey(50, 810), GreyOf(p[0], p[1], p[2]));
  }
}

// On paper that is not white, coloured pixels are never hole pixels.
TEST(BindHoleRemover, ColouredSpotsOnTintedPaperAreNoHoles) {
  TestPage page(1400, 1600, true);
  page.RectBgr(40, 800, 20, 20, 20, 20, 150);  // dark red: grey 57, spread 130
  CBindHoleRemover remover;
  BindHoleRemoverRequest r = HoleRequest(page);
  r.backgroundNotWhite = 1;
  remover.RemoveHoles(r);
  EXPECT_EQ(page.CountDarkIn(40, 800, 20, 20), 400);
  r.backgroundNotWhite = 0;  // white paper: the same spot is a hole
  remover.RemoveHoles(r);
  EXPECT_EQ(page.CountDarkIn(40, 800, 20, 20), 0);
}

TEST(BindHoleRemover, SmallestAndLargestPagesAndTheDisabledPass) {
  const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {32767, 12}, {12, 32767}};
  for (auto [w, h] : sizes) {
    for (bool colour : {false, true}) {
      for (int fill : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message()
                     << w << "x" << h << (colour ? " colour" : " grey") << " fill " << fill);
        TestPage page(w, h, colour, 240);
        page.Rect(w - 4, h - 4, 3, 3);
        page.Rect(0, 0, 1, 1);
        BindHoleRemoverRequest r = HoleRequest(page, fill);
        r.sidePercent = {50, 50, 50, 50};
        r.cornerPercent = {0, 0, 0, 0};
        r.areaMinMm2 = 0.0f;
        r.backgroundNotWhite = colour;
        r.makeComparison = 1;
        r.useDilatedCopy = 1;
        CBindHoleRemover remover;
        remover.RemoveHoles(r);
      }
    }
  }
  TestPage page = LetterPage();
  Hole(page, 40, 800, 400);
  BindHoleRemoverRequest r = HoleRequest(page);
  r.enabled = 0;
  CBindHoleRemover remover;
  remover.RemoveHoles(r);
  EXPECT_EQ(page.CountDarkIn(40, 800, 20, 20), 400);
}

}  // namespace
}  // namespace velodoc

namespace velodoc {
namespace {

// A small page with letters and two holes in the left band.
std::vector<uint8_t> AfterHoleRemoval(void (*adjust)(BindHoleRemoverRequest&)) {
  TestPage page(300, 400, false);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) page.Annulus(110 + col * 40, 120 + row * 45, 12, 9);
  page.Blob(12, 100, 260);
  page.Blob(12, 300, 260);
  BindHoleRemoverRequest r;
  r.page = page.View();
  r.fillMode = 1;
  adjust(r);
  CBindHoleRemover().RemoveHoles(r);
  return page.gray.pixels;
}

}  // namespace

// Zones, corners, radii and areas past the page act as the page's own size,
// negative ones as none: the values a hand-edited template can hold.
TEST(BindHoleRemover, RequestsPastThePageActAsThePageBounds) {
  using Adjust = void (*)(BindHoleRemoverRequest&);
  const struct {
    const char* what;
    Adjust outside, bound;
  } cases[] = {
      {"radius 2147483647 mm", [](BindHoleRemoverRequest& r) { r.radiusMm = 2147483647; },
       [](BindHoleRemoverRequest& r) { r.radiusMm = 100; }},
      {"radius -7 mm", [](BindHoleRemoverRequest& r) { r.radiusMm = -7; },
       [](BindHoleRemoverRequest& r) { r.radiusMm = 0; }},
      {"zones of 2147483647 %",
       [](BindHoleRemoverRequest& r) {
         r.sidePercent = {2147483647, 2147483647, 0, 0};
       },
       [](BindHoleRemoverRequest& r) {
         r.sidePercent = {100, 100, 0, 0};
       }},
      {"zones of -2147483648 %",
       [](BindHoleRemoverRequest& r) {
         r.sidePercent = {10, -2147483647 - 1, -2147483647 - 1, 0};
       },
       [](BindHoleRemoverRequest& r) {
         r.sidePercent = {10, 0, 0, 0};
       }},
      {"corners of -2147483648 %", [](BindHoleRemoverRequest& r) { r.cornerPercent.fill(-2147483647 - 1); },
       [](BindHoleRemoverRequest& r) { r.cornerPercent.fill(0); }},
      {"areas up to 1e30 mm²", [](BindHoleRemoverRequest& r) { r.areaMaxMm2 = 1e30f; },
       [](BindHoleRemoverRequest& r) { r.areaMaxMm2 = 1e5f; }},
      {"areas from -1e30 mm²", [](BindHoleRemoverRequest& r) { r.areaMinMm2 = -1e30f; },
       [](BindHoleRemoverRequest& r) { r.areaMinMm2 = 0; }},
  };
  // The page has holes to remove, so the cases compare real work.
  ASSERT_NE(AfterHoleRemoval([](BindHoleRemoverRequest&) {}),
            AfterHoleRemoval([](BindHoleRemoverRequest& r) { r.enabled = 0; }));
  for (const auto& c : cases) EXPECT_EQ(AfterHoleRemoval(c.outside), AfterHoleRemoval(c.bound)) << c.what;
}

}  // namespace velodoc
