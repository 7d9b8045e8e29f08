// Text binarisation: the whole page on grey pages, pictures and red parts
// kept on colour pages.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "analysis/TextBinarizer.h"
#include "imaging/ColourMarks.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

using test::FillRect;
using test::WhitePage;

using Bgr = std::array<uint8_t, 3>;

Bgr PixelAt(const ImageBuffer& colour, int x, int y) {
  const uint8_t* p = colour.Row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

void SetPixel(ImageBuffer& colour, int x, int y, Bgr v) {
  uint8_t* p = colour.Row(y) + 3 * x;
  p[0] = v[0];
  p[1] = v[1];
  p[2] = v[2];
}

ImageBuffer GreyOfPage(const ImageBuffer& colour) {
  ImageBuffer grey(colour.width, colour.height, 8, 0);
  for (int y = 0; y < colour.height; ++y)
    for (int x = 0; x < colour.width; ++x) {
      const Bgr p = PixelAt(colour, x, y);
      grey.Row(y)[x] = GreyOf(p[0], p[1], p[2]);
    }
  return grey;
}

// Light paper (220) with a few dark strokes.
ImageBuffer PaperWithStrokes(int w, int h, int bits) {
  ImageBuffer page(w, h, bits, 220);
  for (int i = 0; i < 4; ++i) FillRect(page, 20 + 30 * i, 20, 4, 40, 30);
  return page;
}

struct Page {
  ImageBuffer grey, colour;
  CTextBinarizer binarizer;

  void Binarize(int dpi, bool pictures, bool red) {
    TextBinarizerRequest r;
    r.page.gray = grey.Data();
    r.page.color = colour.Empty() ? nullptr : colour.Data();
    r.page.width = grey.width;
    r.page.height = grey.height;
    r.page.bitDepth = colour.Empty() ? 8 : 24;
    r.page.dpi = dpi;
    r.ignorePictures = pictures;
    r.keepRed = red;
    binarizer.BinarizeText(r);
  }
};

bool IsBinaryGrey(const Bgr& p) {
  return p[0] == p[1] && p[1] == p[2] && (p[0] == 0 || p[0] == 255);
}

TEST(TextBinarizer, GreyPageIsBinarisedWholeWithoutPictures) {
  // A dark block that would be a picture on a colour page is binarised too.
  Page run{PaperWithStrokes(500, 500, 8), {}, {}};
  FillRect(run.grey, 100, 100, 380, 380, 90);
  run.Binarize(300, true, true);
  EXPECT_EQ(run.binarizer.PictureCount(), 0u);
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 500; ++x) ASSERT_TRUE(run.grey.Row(y)[x] == 0 || run.grey.Row(y)[x] == 255);
  EXPECT_EQ(run.grey.Row(30)[21], 0);    // a stroke
  EXPECT_EQ(run.grey.Row(10)[10], 255);  // paper
  EXPECT_EQ(run.grey.Row(300)[101], 0);  // the block's edge
  EXPECT_TRUE(run.binarizer.Marks().empty());
}

TEST(TextBinarizer, ColourPageWithBothOptionsOffBecomesBlackAndWhite) {
  ImageBuffer colour = PaperWithStrokes(300, 200, 24);
  SetPixel(colour, 150, 150, {0, 0, 255});  // red, not kept
  FillRect(colour, 150, 20, 200, 170, 60);  // no picture search either
  Page run{GreyOfPage(colour), colour, {}};
  run.Binarize(300, false, false);
  EXPECT_EQ(run.binarizer.PictureCount(), 0u);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      ASSERT_TRUE(IsBinaryGrey(PixelAt(run.colour, x, y))) << x << "," << y;
      ASSERT_EQ(PixelAt(run.colour, x, y)[0], run.grey.Row(y)[x]);
    }
}

TEST(TextBinarizer, RedKeepsItsColourAndTheNearMissesDoNot) {
  // One pixel of each colour on paper, far apart; B, G, R order.
  struct Case {
    Bgr colour;
    bool kept;
  } cases[] = {
      {{0, 0, 255}, true},       // pure red
      {{240, 240, 255}, false},  // pink: (255 - 240) / 255 is below 0.15
      {{0, 240, 255}, false},    // orange: largest minus middle is 15
      {{215, 0, 250}, true},     // magenta-red: largest minus middle 35, saturation 1.0
      {{40, 200, 60}, false},    // green: coloured, but red is not the largest
  };
  ImageBuffer colour(400, 60, 24, 220);
  for (size_t i = 0; i < std::size(cases); ++i)
    SetPixel(colour, 40 + 80 * static_cast<int>(i), 30, cases[i].colour);
  Page run{GreyOfPage(colour), colour, {}};
  run.Binarize(300, false, true);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int x = 40 + 80 * static_cast<int>(i);
    const Bgr after = PixelAt(run.colour, x, 30);
    if (cases[i].kept) {
      EXPECT_EQ(after, cases[i].colour) << i;
      EXPECT_EQ(run.binarizer.Marks()[30 * run.grey.Stride() + x], kMarkColour) << i;
    } else {
      EXPECT_TRUE(IsBinaryGrey(after)) << i;
    }
  }
}

TEST(TextBinarizer, TheBlockAroundARedPixelDependsOnTheDpi) {
  // r = trunc(0.2 / 25.4 x dpi): 2 at 300 DPI (two before, one after the red
  // pixel in each direction), 0 at 96 DPI (the red pixel alone). A dark
  // stroke under the block shows which pixels were binarised.
  for (int dpi : {300, 96}) {
    ImageBuffer colour(80, 80, 24, 220);
    FillRect(colour, 36, 36, 8, 8, 40);
    SetPixel(colour, 40, 40, {0, 0, 255});
    Page run{GreyOfPage(colour), colour, {}};
    run.Binarize(dpi, false, true);
    const int r = dpi == 300 ? 2 : 0;
    for (int y = 34; y <= 46; ++y)
      for (int x = 34; x <= 46; ++x) {
        const bool inBlock =
            (x == 40 && y == 40) || (x >= 40 - r && x <= 40 + r - 1 && y >= 40 - r && y <= 40 + r - 1);
        const Bgr after = PixelAt(run.colour, x, y);
        if (inBlock)
          EXPECT_EQ(after, PixelAt(colour, x, y)) << dpi << " " << x << "," << y;
        else
          EXPECT_TRUE(IsBinaryGrey(after)) << dpi << " " << x << "," << y;
      }
  }
}

TEST(TextBinarizer, PicturesKeepTheirPixelsButNotTheirLastColumnAndRow) {
  // A 400 x 400 block of shades (larger than 30 mm at 300 DPI) is a picture;
  // its box's last column and row lie outside the half-open rectangle.
  ImageBuffer colour = PaperWithStrokes(600, 600, 24);
  for (int y = 150; y < 550; ++y)
    for (int x = 150; x < 550; ++x) SetPixel(colour, x, y, {uint8_t(x % 200), uint8_t(y % 180), 90});
  const ImageBuffer before = colour;
  Page run{GreyOfPage(colour), colour, {}};
  const ImageBuffer greyBefore = run.grey;
  run.Binarize(300, true, false);
  ASSERT_EQ(run.binarizer.PictureCount(), 1u);
  const PageRect rect = run.binarizer.Picture(0);
  EXPECT_EQ(rect.left, 150);
  EXPECT_EQ(rect.top, 150);
  EXPECT_EQ(rect.right, 549);
  EXPECT_EQ(rect.bottom, 549);
  for (int y = 150; y < 549; y += 7)
    for (int x = 150; x < 549; x += 5) {
      EXPECT_EQ(PixelAt(run.colour, x, y), PixelAt(before, x, y));
      EXPECT_EQ(run.grey.Row(y)[x], greyBefore.Row(y)[x]);
    }
  for (int i = 150; i < 550; ++i) {
    EXPECT_TRUE(IsBinaryGrey(PixelAt(run.colour, 549, i))) << i;
    EXPECT_TRUE(IsBinaryGrey(PixelAt(run.colour, i, 549))) << i;
  }
  EXPECT_EQ(PixelAt(run.colour, 21, 30), (Bgr{0, 0, 0}));
}

TEST(TextBinarizer, RefusesPagesOverTheSideLimit) {
  for (int w : {32768, 0}) {
    ImageBuffer grey(std::max(w, 1), 1, 8, 30);
    const ImageBuffer before = grey;
    CTextBinarizer binarizer;
    TextBinarizerRequest r;
    r.page.gray = grey.Data();
    r.page.width = w;
    r.page.height = 1;
    binarizer.BinarizeText(r);
    EXPECT_EQ(grey.pixels, before.pixels) << w;
  }
}

}  // namespace
}  // namespace velodoc
