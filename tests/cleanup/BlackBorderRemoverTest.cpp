// Stains, black background, the remover's labelling and its edge cases.
#include <gtest/gtest.h>

#include "cleanup/BlackBorderRemover.h"
#include "tests/cleanup/CleanupFixtures.h"

namespace velodoc {
namespace {

using test::TestPage;

BlackBorderRemoverRequest StainRequest(TestPage& page, int spreadPx = 0) {
  BlackBorderRemoverRequest r;
  r.page = page.View();
  r.threshold = 160;
  r.removeStains = 1;
  r.stainMaxAreaMm2 = 4.0f;
  r.spreadPx = spreadPx;
  r.useDilatedCopy = 0;
  return r;
}

TEST(BlackBorderRemover, RefusesPagesOutsideTheLimits) {
  std::vector<uint8_t> byte(8, 7);
  for (auto [w, h] : {std::pair{32768, 1}, std::pair{1, 32768}, std::pair{0, 5}, std::pair{5, -1}}) {
    BlackBorderRemoverRequest r;
    r.page.gray = byte.data();
    r.page.width = w;
    r.page.height = h;
    r.threshold = 255;
    r.removeStains = r.removeBorders = r.removeBackground = 1;
    CBlackBorderRemover remover;
    remover.Remove(r);
    EXPECT_EQ(byte, std::vector<uint8_t>(8, 7));
    EXPECT_TRUE(remover.Components().empty());
  }
  BlackBorderRemoverRequest none;  // no grey plane
  none.page.width = none.page.height = 10;
  CBlackBorderRemover().Remove(none);
}

// At 300 DPI the 4 mm² limit is trunc(4 / 25.4 x 300) x 11 = 517 pixels.
TEST(BlackBorderRemover, StainsUpToTheLimitAreRemoved) {
  TestPage page(600, 400, false);
  page.Blob(100, 100, 517);
  page.Blob(400, 100, 518);
  CBlackBorderRemover remover;
  remover.Remove(StainRequest(page));
  EXPECT_EQ(remover.StainLimitPixels(), 517);
  EXPECT_EQ(page.CountDarkIn(80, 80, 60, 60), 0);
  EXPECT_EQ(page.CountDarkIn(380, 80, 60, 60), 518);
}

TEST(BlackBorderRemover, OnePixelStainBecomesAnEightByEightSquare) {
  TestPage page(200, 200, false, 200);  // light grey paper, above the threshold
  page.Set(100, 100, 0);
  CBlackBorderRemover remover;
  remover.Remove(StainRequest(page, 4));
  EXPECT_EQ(page.CountGrey(255), 64);
  for (int y = 96; y <= 103; ++y)
    for (int x = 96; x <= 103; ++x) ASSERT_EQ(page.Grey(x, y), 255) << x << "," << y;
  EXPECT_EQ(page.Grey(95, 100), 200);
  EXPECT_EQ(page.Grey(104, 100), 200);
}

// Characters 4 mm high (47 px at 300 DPI) in one line.
void LineOfLetters(TestPage& page, int left, int centreY, int count) {
  for (int i = 0; i < count; ++i) page.Annulus(left + 24 + i * 60, centreY, 24, 18);
}

TEST(BlackBorderRemover, SpecksNearLettersAreTheirPartsOthersAreStains) {
  TestPage page(900, 500, false);
  LineOfLetters(page, 100, 200, 10);
  page.Rect(122, 198, 3, 3);  // inside the first letter's box: joined to it
  page.Rect(183, 259, 3, 3);  // 5 mm (59 px) above the second letter's centre
  CBlackBorderRemover remover;
  remover.Remove(StainRequest(page));
  EXPECT_NEAR(remover.DominantTypeSizeMm(), 4.23f, 1e-6);
  EXPECT_EQ(page.CountDarkIn(122, 198, 3, 3), 9);
  EXPECT_EQ(page.CountDarkIn(183, 259, 3, 3), 0);
}

TEST(BlackBorderRemover, MeasuresStainsWithoutRemovingThem) {
  TestPage page(600, 400, false);
  page.Blob(100, 100, 100);
  page.Blob(300, 100, 100);
  page.Blob(100, 300, 100);
  const ImageBuffer before = page.gray;
  CBlackBorderRemover remover;
  remover.Remove(StainMeasureRequest(page.View(), 4.0f));
  EXPECT_EQ(remover.StainCount(), 3);
  EXPECT_EQ(remover.StainPixelTotal(), 3 * 14 * 14);  // counted on the thickened copy
  EXPECT_FLOAT_EQ(remover.StainAreaMm2(), 588.0f / 11.0f / 300.0f * 25.4f);
  EXPECT_EQ(page.gray.pixels, before.pixels);
  // Without the thickened copy the specks have their own 100 points.
  CBlackBorderRemover plain;
  BlackBorderRemoverRequest r = StainMeasureRequest(page.View(), 4.0f);
  r.useDilatedCopy = 0;
  plain.Remove(r);
  EXPECT_EQ(plain.StainCount(), 3);
  EXPECT_NEAR(plain.StainAreaMm2(), 2.309f, 0.001f);
}

BlackBorderRemoverRequest BackgroundRequest(TestPage& page, int bandPx) {
  BlackBorderRemoverRequest r;
  r.page = page.View();
  r.threshold = 128;
  r.removeBackground = 1;
  r.bandPx = bandPx;
  r.spreadPx = 6;
  r.useDilatedCopy = 1;
  r.protectLines = 1;
  r.stainMaxAreaMm2 = 4.0f;
  return r;
}

TEST(BlackBorderRemover, BlackBackgroundIsRemovedWholeFromTheEdgeBand) {
  // A dark scanner plate around the page, a letter joined to it and one that is not.
  TestPage page(600, 800, false);
  page.Rect(0, 0, 600, 800, 20);
  page.Rect(40, 40, 520, 720, 255);
  page.Annulus(300, 400, 24, 18);
  page.Annulus(80, 400, 24, 18);
  page.Rect(30, 398, 40, 4, 20);  // a dark bridge from the plate to the second letter
  TestPage untouched = page;

  CBlackBorderRemover zeroBand;
  zeroBand.Remove(BackgroundRequest(untouched, 0));
  EXPECT_EQ(untouched.gray.pixels, TestPage(page).gray.pixels) << "band 0 gives no candidate";

  CBlackBorderRemover remover;
  remover.Remove(BackgroundRequest(page, 24));  // 2 mm
  EXPECT_EQ(page.CountDarkIn(0, 0, 600, 30), 0);
  EXPECT_EQ(page.CountDarkIn(50, 370, 60, 60), 0) << "the joined letter goes with the plate";
  EXPECT_GT(page.CountDarkIn(270, 370, 60, 60), 500) << "the free letter stays";
}

TEST(BlackBorderRemover, ColourBackgroundFillWithNothingSelectedOnlyRebuildsTheGrey) {
  TestPage page(120, 90, true);
  page.RectBgr(10, 10, 30, 20, 200, 180, 20);  // a light blue patch, above the threshold
  page.gray.Row(50)[50] = 250;                 // a grey plane out of step with the colour
  const ImageBuffer colourBefore = page.colour;
  BlackBorderRemoverRequest r = StainRequest(page);
  r.fillMode = 1;
  CBlackBorderRemover remover;
  remover.Remove(r);
  EXPECT_EQ(page.colour.pixels, colourBefore.pixels);
  EXPECT_EQ(page.Grey(50, 50), 255);
  EXPECT_EQ(page.Grey(15, 15), GreyOf(200, 180, 20));
}

TEST(BlackBorderRemover, ColourStainsAreInpaintedAndMarkedInTheComparison) {
  TestPage page(200, 160, true);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 200; ++x) page.SetBgr(x, y, 190, 215, 230);  // cream paper
  page.RectBgr(100, 80, 4, 4, 20, 20, 20);
  BlackBorderRemoverRequest r = StainRequest(page, 2);
  r.fillMode = 1;
  r.makeComparison = 1;
  CBlackBorderRemover remover;
  remover.Remove(r);
  const uint8_t* p = page.colour.Row(81) + 3 * 101;
  EXPECT_NEAR(p[0], 190, 3);
  EXPECT_NEAR(p[2], 230, 3);
  EXPECT_EQ(page.Grey(101, 81), GreyOf(p[0], p[1], p[2]));
  const ComparisonImage& cmp = remover.ColourComparison();
  ASSERT_TRUE(cmp.requested);
  ASSERT_EQ(cmp.page.bitCount, 24);
  const uint8_t* m = cmp.page.Row(81) + 3 * 101;
  EXPECT_EQ(m[0], 255);
  EXPECT_EQ(m[1], 0);
  EXPECT_EQ(m[2], 255);
  const uint8_t* far = cmp.page.Row(10) + 3 * 10;
  EXPECT_EQ(far[1], 215);
  EXPECT_TRUE(remover.GreyComparison().Empty());
}

// A seal mask is built for its own page only: a later call on a larger grey
// page with the same object neither reads the old mask nor differs from a
// fresh remover.
TEST(BlackBorderRemover, ASealMaskOfAnotherPageIsNeverReused) {
  TestPage small(120, 100, true);
  small.RectBgr(2, 30, 10, 10, 30, 30, 220);
  BlackBorderRemoverRequest first;
  first.page = small.View();
  first.threshold = 160;
  first.removeBorders = 1;
  first.ignoreSeal = 1;
  CBlackBorderRemover reused;
  reused.Remove(first);
  ASSERT_TRUE(reused.SealMask().Built());

  const auto makeLarge = [] {
    TestPage large(700, 900, false);
    large.Rect(0, 0, 30, 900);
    large.Rect(650, 100, 50, 300);
    return large;
  };
  TestPage a = makeLarge(), b = makeLarge();
  BlackBorderRemoverRequest second = first;
  second.page = a.View();
  reused.Remove(second);
  EXPECT_FALSE(reused.SealMask().Built());
  second.page = b.View();
  CBlackBorderRemover fresh;
  fresh.Remove(second);
  EXPECT_EQ(a.gray.pixels, b.gray.pixels);
}

// Every pass, every fill mode and comparison on the smallest pages and on
// pages with a side at the limit: nothing may be written outside a buffer
// (run under the sanitizers).
TEST(BlackBorderRemover, SmallestAndLargestPages) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 1}, {1, 3}, {32767, 12}, {12, 32767}};
  for (auto [w, h] : sizes) {
    for (bool colour : {false, true}) {
      for (int fill : {0, 1}) {
        SCOPED_TRACE(testing::Message()
                     << w << "x" << h << (colour ? " colour" : " grey") << " fill " << fill);
        TestPage page(w, h, colour);
        page.Rect(w - 3, h - 3, 3, 3);
        page.Rect(0, 0, 1, 1);
        if (colour && w > 8 && h > 8) page.RectBgr(w - 8, h - 8, 2, 2, 20, 20, 200);
        ImageBuffer thresholded = page.colour;
        if (colour) BinarizeByMean(thresholded.Data(), w, h, 0);
        for (int pass = 0; pass < 3; ++pass) {
          BlackBorderRemoverRequest r;
          r.page = page.View();
          r.thresholdedColourPlane = colour ? thresholded.Data() : nullptr;
          r.threshold = 160;
          r.removeStains = pass == 0;
          r.removeBorders = pass == 1;
          r.removeBackground = pass == 2;
          r.bandPx = 3;
          r.spreadPx = 5;
          r.largeSpreadPx = 12;
          r.fillMode = fill;
          r.cornerPercent = {1.0f, 1.0f, 1.0f, 1.0f};
          r.ignoreSeal = 1;
          r.stainMaxAreaMm2 = 4.0f;
          r.makeComparison = 1;
          CBlackBorderRemover remover;
          remover.Remove(r);
          r.detectOnly = 1;
          remover.Remove(r);
        }
      }
    }
  }
}

// A red seal touching a black bar along the top or the bottom of the page:
// inside its side's margin band the seal stays out of the border and keeps
// its colour while the bar goes; outside it, the seal joins the bar. The
// bands of the top and of the bottom are told apart.
TEST(BlackBorderRemover, ASealInItsSidesMarginBandStaysOutOfTheBorder) {
  struct Case {
    const char* what;
    bool atTop;  // the bar along the top (the last buffer rows) or the bottom
    float topPercent, bottomPercent;
    bool sealInBand;
  };
  const Case cases[] = {
      {"top bar, seal inside the top band", true, 20.0f, 2.0f, true},
      {"top bar, seal outside the top band", true, 2.0f, 20.0f, false},
      {"bottom bar, seal inside the bottom band", false, 2.0f, 20.0f, true},
      {"bottom bar, seal outside the bottom band", false, 20.0f, 2.0f, false},
  };
  for (const Case& c : cases) {
    for (const int unit : {0, 1}) {  // the bands in percent, or the same in millimetres
      const int w = 400, h = 300;
      TestPage page(w, h, true);
      const int bar = c.atTop ? h - 5 : 0;
      const int seal = c.atTop ? h - 35 : 5;
      page.Rect(0, bar, w, 5, 0);
      page.RectBgr(180, seal, 40, 30, 40, 40, 200);
      BlackBorderRemoverRequest r;
      r.page = page.View();
      r.threshold = 160;
      r.removeBorders = 1;
      r.spreadPx = 5;
      r.largeSpreadPx = 12;
      r.marginUnit = unit;
      r.marginPercent = {10.0f, c.topPercent, 10.0f, c.bottomPercent};
      // 300 pixels at 300 DPI are 25.4 mm, 400 are 33.9 mm.
      r.marginMm = {3.39f, c.topPercent * 0.254f, 3.39f, c.bottomPercent * 0.254f};
      r.cornerPercent = {0.0f, 0.0f, 0.0f, 0.0f};
      r.ignoreSeal = 1;
      CBlackBorderRemover remover;
      remover.Remove(r);
      const bool barGone = page.colour.Row(bar + 2)[3 * 50] == 255;
      const uint8_t* p = page.colour.Row(seal + 15) + 3 * 200;
      const bool sealKept = p[2] == 200 && p[0] == 40;
      EXPECT_EQ(barGone && sealKept, c.sealInBand) << c.what << (unit ? " (mm)" : " (percent)")
                                                   << ": bar gone " << barGone << ", seal kept " << sealKept;
    }
  }
}

// A border or background pixel is one at or below the threshold.
TEST(BlackBorderRemover, ABorderAtTheThresholdGoes) {
  for (const bool background : {false, true}) {
    for (const auto& [grey, gone] : {std::pair{160, true}, std::pair{161, false}}) {
      TestPage page(400, 300, false);
      page.Rect(0, 0, 6, 300, static_cast<uint8_t>(grey));
      BlackBorderRemoverRequest r;
      r.page = page.View();
      r.threshold = 160;
      r.removeBorders = background ? 0 : 1;
      r.removeBackground = background ? 1 : 0;
      r.bandPx = 10;
      r.spreadPx = 5;
      r.largeSpreadPx = 12;
      CBlackBorderRemover remover;
      remover.Remove(r);
      EXPECT_EQ(page.Grey(3, 150) == 255, gone) << grey << (background ? " background" : " border");
    }
  }
}

}  // namespace
}  // namespace velodoc
