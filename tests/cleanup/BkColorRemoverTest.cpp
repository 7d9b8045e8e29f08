// Background colour removal: the keep-colours path moves each colour pixel by
// its grey's change, the policies grey out what they do not keep, the darken
// curve's middle point, the text-aware weighting, pictures spared only when
// asked, and the class mask kept only for a page of its own size.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cleanup/BkColorRemover.h"
#include "imaging/ColourMarks.h"
#include "tests/cleanup/CleanupFixtures.h"

namespace velodoc {
namespace {

using test::TestPage;

const uint8_t* Px(const TestPage& page, int x, int y) {
  return page.colour.Row(y) + 3 * x;
}

BkColorRemoverRequest Request(TestPage& page) {
  BkColorRemoverRequest r;
  r.page = page.View();
  return r;
}

// A tinted page: paper (R 230, G 220, B 200), dark text, a red stamp and a
// blue mark.
TestPage TintedPage() {
  TestPage page(60, 40, true);
  page.RectBgr(0, 0, 60, 40, 200, 220, 230);
  page.RectBgr(5, 5, 20, 4, 30, 30, 30);
  page.RectBgr(30, 20, 6, 6, 40, 40, 200);  // red
  page.RectBgr(50, 30, 2, 2, 200, 40, 40);  // blue
  return page;
}

TEST(BkColorRemover, DefaultsShiftEachColourPixelByItsGreysChange) {
  TestPage page = TintedPage();
  const TestPage before = page;
  // The grey path on the same grey plane gives each grey's change.
  TestPage grey = page;
  BkColorRemoverRequest g = Request(grey);
  g.page.bitDepth = 8;
  CBkColorRemover().RemoveBkColor(g);

  CBkColorRemover remover;
  remover.RemoveBkColor(Request(page));
  EXPECT_EQ(page.gray.pixels, before.gray.pixels) << "the grey plane is not changed";
  for (int y = 0; y < page.Height(); ++y)
    for (int x = 0; x < page.Width(); ++x) {
      const int d = grey.Grey(x, y) - before.Grey(x, y);
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(Px(page, x, y)[c], std::clamp(Px(before, x, y)[c] + d, 0, 255))
            << x << "," << y << " " << c;
    }
  // The paper is lifted: R clamps at 255 while G and B keep rising by d.
  const int d = grey.Grey(1, 1) - before.Grey(1, 1);
  ASSERT_GT(d, 25);
  EXPECT_EQ(Px(page, 1, 1)[2], 255);
  EXPECT_EQ(Px(page, 1, 1)[1], std::min(255, 220 + d));
  EXPECT_EQ(Px(page, 1, 1)[0], std::min(255, 200 + d));
}

TEST(BkColorRemover, PoliciesGreyOutWhatTheyDoNotKeep) {
  // Policy 3: every pixel grey. Policy 1: the red stamp and the pixels within
  // the radius (0.1 mm: 1 pixel before it) keep their colour, the blue mark
  // is greyed. Policy 2 keeps the blue mark too.
  for (int policy : {1, 2, 3}) {
    TestPage page = TintedPage();
    const TestPage before = page;
    BkColorRemoverRequest r = Request(page);
    r.keepColours = 0;
    r.colourPolicy = policy;
    CBkColorRemover remover;
    remover.RemoveBkColor(r);
    const auto grey = [&](int x, int y) {
      const uint8_t* p = Px(page, x, y);
      return p[0] == p[1] && p[1] == p[2];
    };
    const auto kept = [&](int x, int y) {
      return std::equal(Px(page, x, y), Px(page, x, y) + 3, Px(before, x, y));
    };
    EXPECT_TRUE(grey(1, 1)) << policy;
    EXPECT_TRUE(grey(10, 6)) << policy;
    if (policy == 3) {
      EXPECT_TRUE(grey(32, 22));
      EXPECT_TRUE(grey(50, 30));
      continue;
    }
    EXPECT_TRUE(kept(30, 20) && kept(35, 25)) << policy;
    EXPECT_TRUE(kept(29, 19)) << "within the radius";
    EXPECT_FALSE(kept(36, 26)) << "r - 1 = 0 pixels after the stamp";
    EXPECT_FALSE(kept(28, 22)) << "beyond the radius";
    EXPECT_EQ(remover.ClassMask()[19 * page.gray.Stride() + 29], kMarkNear);
    EXPECT_EQ(grey(50, 30), policy == 1) << policy;
  }
}

// The darkening curve through (105, clamp(105 - darken, 20, 105)) on a ramp
// with the table left out (contrast 0).
TEST(BkColorRemover, DarkenLevelsOfTheCurve) {
  auto ramp = [](int darken) {
    TestPage page(256, 1, false);
    for (int x = 0; x < 256; ++x) page.Set(x, 0, static_cast<uint8_t>(x));
    BkColorRemoverRequest r = Request(page);
    r.contrast = 0;
    r.darken = darken;
    CBkColorRemover().RemoveBkColor(r);
    return page.gray.pixels;
  };
  const std::vector<uint8_t> none = ramp(0);
  for (int x = 0; x < 256; ++x) {
    EXPECT_GE(none[x], x) << "a diagonal within the sampling";
    EXPECT_LE(none[x], std::min(x + 2, 255)) << "a diagonal within the sampling";
  }
  EXPECT_EQ(ramp(-30), none) << "a negative darken is 0";
  EXPECT_EQ(ramp(85), ramp(200)) << "85 and more: (105, 20)";
  EXPECT_NE(ramp(84), ramp(85));
  const std::vector<uint8_t> half = ramp(50);
  EXPECT_NEAR(half[105], 55, 1);
  EXPECT_EQ(half[0], 0);
  EXPECT_EQ(half[255], 255);
}

TEST(BkColorRemover, TextAwareTableLeavesTheTextStrokes) {
  // Grey paper with dark strokes. Text pixels of the Sauvola mask take only
  // the curve (as with a table of contrast 0); background pixels take the
  // whole table.
  TestPage page(160, 120, false, 190);
  page.TextBlock(10, 10, 2, 1, 40, 56);
  page.Rect(20, 80, 100, 3, 90);
  auto run = [&](int textAware, int brightness, int contrast, CBkColorRemover& remover) {
    TestPage work = page;
    BkColorRemoverRequest r = Request(work);
    r.textAware = textAware;
    r.brightness = brightness;
    r.contrast = contrast;
    remover.RemoveBkColor(r);
    return work;
  };
  CBkColorRemover aware, plain, curveOnly;
  const TestPage a = run(1, 40, 50, aware);
  const TestPage p = run(0, 40, 50, plain);
  const TestPage c = run(0, 0, 0, curveOnly);
  const std::vector<uint8_t>& mask = aware.TextMask();
  ASSERT_EQ(mask.size(), 160u * 120u);
  int text = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      const bool isText = mask[y * 160 + x] == 0;
      text += isText;
      ASSERT_EQ(a.Grey(x, y), isText ? c.Grey(x, y) : p.Grey(x, y)) << x << "," << y;
    }
  EXPECT_GT(text, 500);
  EXPECT_NE(p.Grey(22, 81), c.Grey(22, 81)) << "the table does change a stroke without the text mask";
}

TEST(BkColorRemover, PicturesAreSparedOnlyWhenAsked) {
  // A 40 mm dark photograph: with pictureKind 2 it keeps its pixels; on the
  // next page with pictureKind 0 nothing is spared, whatever the detector
  // still holds from the first.
  TestPage page(700, 700, true, 235);
  page.RectBgr(100, 100, 472, 472, 70, 80, 90);
  CBkColorRemover remover;
  TestPage first = page;
  BkColorRemoverRequest r = Request(first);
  r.pictureKind = 2;
  r.keepColours = 0;
  remover.RemoveBkColor(r);
  ASSERT_EQ(remover.Detector().PictureCount(), 1u);
  EXPECT_TRUE(remover.IsInKeepRect(300, 300));
  EXPECT_EQ(Px(first, 300, 300)[0], 70);
  EXPECT_NE(Px(first, 10, 10)[0], 235);

  TestPage second = page;
  r = Request(second);
  r.pictureKind = 0;
  r.keepColours = 0;
  remover.RemoveBkColor(r);
  EXPECT_FALSE(remover.IsInKeepRect(300, 300));
  EXPECT_NE(Px(second, 300, 300)[0], 70);
}

TEST(BkColorRemover, ClassMaskIsReusedOnlyForAPageOfItsSize) {
  // Policy 1 marks the red stamp; a call without rebuilding and with policy 0
  // keeps those pixels on a page of the same size, and starts from a clean
  // mask on a page of another size.
  CBkColorRemover remover;
  TestPage first = TintedPage();
  BkColorRemoverRequest r = Request(first);
  r.keepColours = 0;
  r.colourPolicy = kBkColourKeepRed;
  remover.RemoveBkColor(r);

  TestPage same = TintedPage();
  r = Request(same);
  r.keepColours = 0;
  r.colourPolicy = kBkColourDirect;
  r.rebuildMask = 0;
  remover.RemoveBkColor(r);
  EXPECT_EQ(Px(same, 32, 22)[2], 200) << "the old mask keeps the stamp";

  TestPage other(80, 50, true);
  other.RectBgr(0, 0, 80, 50, 200, 220, 230);
  other.RectBgr(30, 20, 6, 6, 40, 40, 200);
  r = Request(other);
  r.keepColours = 0;
  r.colourPolicy = kBkColourDirect;
  r.rebuildMask = 0;
  remover.RemoveBkColor(r);
  EXPECT_NE(Px(other, 32, 22)[2], 200);
  EXPECT_EQ(remover.ClassMask().size(), static_cast<size_t>(other.gray.Stride()) * 50);
  EXPECT_NE(Px(other, 70, 45)[1], 220) << "every pixel of the larger page is processed";
}

TEST(BkColorRemover, RefusedRequestsChangeNothing) {
  TestPage page = TintedPage();
  const TestPage before = page;
  CBkColorRemover remover;
  BkColorRemoverRequest r = Request(page);
  r.page.gray = nullptr;
  remover.RemoveBkColor(r);
  r = Request(page);
  r.page.height = 0;
  remover.RemoveBkColor(r);
  r = Request(page);
  r.page.color = nullptr;  // a colour path without a colour plane writes nothing
  remover.RemoveBkColor(r);
  EXPECT_EQ(page.colour.pixels, before.colour.pixels);
  EXPECT_EQ(page.gray.pixels, before.gray.pixels);
}

}  // namespace
}  // namespace velodoc
