// Image enhancement: auto contrast, automatic gamma and fixed gamma on
// generated pages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/ImageEnhancer.h"
#include "imaging/PixelOps.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

using test::FillRect;
using test::Ring;
using test::WhitePage;

struct Bgr {
  uint8_t b, g, r;
};

// A grey page and, for a colour page, its colour plane with the grey plane
// made from it by the grey rule.
struct Page {
  ImageBuffer grey;
  ImageBuffer colour;  // empty for a grey page
};

void FillRectBgr(ImageBuffer& page, int left, int top, int width, int height, Bgr c) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      uint8_t* p = page.Row(y) + 3 * x;
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  }
}

void RingBgr(ImageBuffer& page, int left, int top, int size, int stroke, Bgr c) {
  FillRectBgr(page, left, top, size, stroke, c);
  FillRectBgr(page, left, top + size - stroke, size, stroke, c);
  FillRectBgr(page, left, top, stroke, size, c);
  FillRectBgr(page, left + size - stroke, top, stroke, size, c);
}

ImageBuffer GreyOfColour(const ImageBuffer& colour) {
  ImageBuffer grey(colour.width, colour.height, 8);
  GreyPlaneFromBgr(colour.Data(), grey.Data(), colour.width, colour.height);
  return grey;
}

// A text page at 300 DPI: two lines of ten ring letters 5 mm high (59 px,
// strokes of 6 px) at one level, and a small speck one level lighter (a real
// scan has levels between text and paper; without one Otsu's threshold would
// be the text level itself and the text would count as light).
constexpr int kLetters = 20;

Page GreyTextPage(uint8_t level) {
  Page page{WhitePage(900, 300), {}};
  for (int i = 0; i < kLetters; ++i)
    Ring(page.grey, 30 + (i % 10) * 80, 40 + (i / 10) * 120, 59, 59, 6, level);
  FillRect(page.grey, 880, 280, 4, 4, static_cast<uint8_t>(level + 1));
  return page;
}

Page ColourTextPage(Bgr text, Bgr speck) {
  Page page{{}, WhitePage(900, 300, 24)};
  for (int i = 0; i < kLetters; ++i)
    RingBgr(page.colour, 30 + (i % 10) * 80, 40 + (i / 10) * 120, 59, 6, text);
  FillRectBgr(page.colour, 880, 280, 4, 4, speck);
  page.grey = GreyOfColour(page.colour);
  return page;
}

// A horizontal ramp from 40 to 199 in every row.
ImageBuffer RampPage(int bits) {
  ImageBuffer page(320, 60, bits, 0);
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      const uint8_t v = static_cast<uint8_t>(40 + x / 2);
      if (bits == 24) {
        uint8_t* p = page.Row(y) + 3 * x;
        p[0] = p[1] = p[2] = v;
      } else {
        page.Row(y)[x] = v;
      }
    }
  }
  return page;
}

Page GreyPage(ImageBuffer grey) {
  return Page{std::move(grey), {}};
}

Page ColourPage(ImageBuffer colour) {
  ImageBuffer grey = GreyOfColour(colour);
  return Page{std::move(grey), std::move(colour)};
}

// The page's planes at the given depth, 300 DPI.
PageView ViewOf(Page& page, int depth) {
  PageView v;
  v.gray = page.grey.Data();
  v.color = page.colour.Empty() ? nullptr : page.colour.Data();
  v.width = page.grey.width;
  v.height = page.grey.height;
  v.bitDepth = depth;
  v.dpi = 300;
  return v;
}

ImageEnhancerRequest RequestFor(Page& page, uint32_t mode, float low = 0.1f, float high = 0.1f,
                                float gamma = 1.5f) {
  ImageEnhancerRequest r;
  r.page = ViewOf(page, page.colour.Empty() ? 8 : 24);
  r.mode = mode;
  r.shadowClip = low;
  r.highlightClip = high;
  r.gamma = gamma;
  return r;
}

// The gamma of automatic gamma after n additions of 0.1 to 1.0.
float GammaAfter(int additions) {
  float d = 1.0f;
  for (int i = 0; i < additions; ++i) d += 0.1f;
  return d;
}

// The page with every byte of its working plane through the gamma table
// (colour: the grey plane recomputed).
Page WithGamma(Page page, float gamma) {
  LevelTable table;
  EXPECT_TRUE(GammaTable(gamma, table));
  if (page.colour.Empty()) {
    ApplyTableGray(page.grey.Data(), page.grey.width, page.grey.height, table);
  } else {
    ApplyTableBgr(page.colour.Data(), page.colour.width, page.colour.height, table);
    page.grey = GreyOfColour(page.colour);
  }
  return page;
}

int CountKind(const CImageEnhancer& e, int32_t kind) {
  int n = 0;
  for (const auto& r : e.Components()) n += r.kind == kind;
  return n;
}

void ExpectSamePage(const Page& actual, const Page& expected) {
  EXPECT_EQ(actual.grey.pixels, expected.grey.pixels);
  EXPECT_EQ(actual.colour.pixels, expected.colour.pixels);
}

// --- fixed gamma ---------------------------------------------------------------

TEST(ImageEnhancer, FixedGammaMapsEveryLevelThroughTheTable) {
  const uint8_t levels[] = {0, 64, 128, 200, 254, 255};
  const uint8_t expected[] = {0, 32, 90, 177, 253, 255};
  Page page = GreyPage(ImageBuffer(6, 1, 8));
  for (int i = 0; i < 6; ++i) page.grey.Row(0)[i] = levels[i];
  ImageEnhancerRequest r = RequestFor(page, kEnhanceFixedGamma, 0.1f, 0.1f, 1.5f);
  CImageEnhancer().Enhance(r);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(page.grey.Row(0)[i], expected[i]) << "level " << int(levels[i]);
}

TEST(ImageEnhancer, FixedGammaOnAColourPageRecomputesTheGreyPlane) {
  Page page = ColourTextPage({200, 120, 40}, {201, 121, 41});
  const Page expected = WithGamma(page, 0.6f);
  ImageEnhancerRequest r = RequestFor(page, kEnhanceFixedGamma, 0.1f, 0.1f, 0.6f);
  CImageEnhancer().Enhance(r);
  ExpectSamePage(page, expected);
}

TEST(ImageEnhancer, FixedGammaNotAboveZeroIsRefused) {
  // Gamma 0 would make the whole page white; below 0 the table leaves 0..255.
  for (const float gamma : {0.0f, -0.0f, -1.5f, std::numeric_limits<float>::quiet_NaN()}) {
    for (const bool colour : {false, true}) {
      Page page = colour ? ColourPage(RampPage(24)) : GreyPage(RampPage(8));
      const Page before = page;
      ImageEnhancerRequest r = RequestFor(page, kEnhanceFixedGamma, 0.1f, 0.1f, gamma);
      CImageEnhancer().Enhance(r);
      SCOPED_TRACE("gamma " + std::to_string(gamma) + (colour ? " colour" : " grey"));
      ExpectSamePage(page, before);
    }
  }
}

// --- auto contrast -------------------------------------------------------------

TEST(ImageEnhancer, AutoContrastStretchesAsTheEngineAutoLevels) {
  Page grey = GreyPage(RampPage(8));
  ImageBuffer expectedGrey = grey.grey;
  AutoLevels(expectedGrey.Data(), expectedGrey.width, expectedGrey.height, 0.1f, 0.1f);
  ImageEnhancerRequest r = RequestFor(grey, kEnhanceAutoContrast);
  CImageEnhancer().Enhance(r);
  EXPECT_EQ(grey.grey.pixels, expectedGrey.pixels);
  EXPECT_EQ(grey.grey.Row(0)[0], 0);
  EXPECT_EQ(grey.grey.Row(0)[grey.grey.width - 1], 255);

  // A colour page: one table for the three channels, then the grey plane
  // from the new colour.
  ImageBuffer colour = RampPage(24);
  for (int y = 0; y < colour.height; ++y) colour.Row(y)[2] = 250;  // a red pixel widens the range
  Page page = ColourPage(colour);
  ImageBuffer expectedColour = page.colour;
  AutoLevelsRgb(expectedColour.Data(), colour.width, colour.height, 24, 0.1f, 0.1f);
  ImageEnhancerRequest rc = RequestFor(page, kEnhanceAutoContrast);
  CImageEnhancer().Enhance(rc);
  EXPECT_EQ(page.colour.pixels, expectedColour.pixels);
  EXPECT_EQ(page.grey.pixels, GreyOfColour(expectedColour).pixels);
}

TEST(ImageEnhancer, AutoContrastLeavesAPageWithAnEmptyClippedRangeAlone) {
  // Each page's clipped range is empty (high <= low); the plain levels table
  // would map the page to 0 up to `low` and turn it black.
  ImageBuffer nearBlank = WhitePage(500, 400);  // 150 specks: fewer than the 0.1 % clipped
  for (int i = 0; i < 150; ++i) nearBlank.Row((i * 7) % 400)[(i * 13) % 500] = 0;
  struct Case {
    const char* name;
    ImageBuffer grey;
    float low, high;
  } cases[] = {
      {"white page", WhitePage(400, 300), 0.1f, 0.1f},
      {"near-blank page", nearBlank, 0.1f, 0.1f},
      {"one grey level", ImageBuffer(200, 100, 8, 128), 0.1f, 0.1f},
      {"clips that meet", RampPage(8), 60.0f, 60.0f},
  };
  for (const Case& c : cases) {
    for (const bool colour : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (colour ? " in colour" : " in grey"));
      Page page = GreyPage(c.grey);
      if (colour) {
        ImageBuffer bgr(c.grey.width, c.grey.height, 24);
        for (int y = 0; y < bgr.height; ++y)
          for (int x = 0; x < bgr.width; ++x) FillRect(bgr, x, y, 1, 1, c.grey.Row(y)[x]);
        page = ColourPage(bgr);
      }
      const Page before = page;
      ImageEnhancerRequest r = RequestFor(page, kEnhanceAutoContrast, c.low, c.high);
      CImageEnhancer().Enhance(r);
      ExpectSamePage(page, before);
    }
  }
}

// --- automatic gamma -------------------------------------------------------------

TEST(ImageEnhancer, AutomaticGammaDarkensFaintTextJustEnough) {
  // The text level decides the first attempt at which more than a tenth of
  // the character points fall below 25.
  struct Case {
    uint8_t level;
    int additions;  // when the search stops (29: it never stops)
    bool applied;
  } cases[] = {
      {0, 0, false},     // already black: stops in the first attempt
      {28, 1, false},    // dark at 1.1, which is not above 1.1
      {31, 2, true},     // 1.2, the smallest gamma used
      {52, 5, true},     // 1.5000001
      {132, 26, true},   // 3.5999987, still below 3.6
      {134, 27, false},  // 3.6999986
      {150, 29, false},  // never dark enough: 30 attempts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text level " + std::to_string(c.level));
    Page page = GreyTextPage(c.level);
    const Page before = page;
    ImageEnhancerRequest r = RequestFor(page, kEnhanceAutoGamma, 0.1f, 0.1f, 1.5f);
    CImageEnhancer e;
    e.Enhance(r);
    EXPECT_EQ(CountKind(e, 1), kLetters);
    EXPECT_FLOAT_EQ(e.DominantTypeSize(), 5.29f);
    EXPECT_EQ(e.SearchedGamma(), GammaAfter(c.additions));
    if (c.applied) {
      EXPECT_EQ(e.Gamma(), GammaAfter(c.additions));
      ExpectSamePage(page, WithGamma(before, GammaAfter(c.additions)));
    } else {
      EXPECT_EQ(e.Gamma(), 1.5f);  // the request's gamma is kept
      ExpectSamePage(page, before);
    }
  }
  EXPECT_EQ(GammaAfter(5), 1.5000001f);
  EXPECT_LT(GammaAfter(26), 3.6f);
}

TEST(ImageEnhancer, AutomaticGammaOnColourText) {
  // Pure red text counts as dark at once (B and G in 0..25, R in 230..255).
  Page red = ColourTextPage({10, 10, 240}, {10, 10, 242});
  const Page redBefore = red;
  ImageEnhancerRequest r = RequestFor(red, kEnhanceAutoGamma);
  CImageEnhancer e;
  e.Enhance(r);
  EXPECT_EQ(CountKind(e, 1), kLetters);
  EXPECT_EQ(e.SearchedGamma(), 1.0f);
  ExpectSamePage(red, redBefore);

  // Faint grey text in colour gets its gamma on the colour plane.
  Page grey = ColourTextPage({52, 52, 52}, {54, 54, 54});
  const Page expected = WithGamma(grey, GammaAfter(5));
  ImageEnhancerRequest rg = RequestFor(grey, kEnhanceAutoGamma);
  CImageEnhancer eg;
  eg.Enhance(rg);
  EXPECT_EQ(CountKind(eg, 1), kLetters);
  EXPECT_EQ(eg.SearchedGamma(), GammaAfter(5));
  ExpectSamePage(grey, expected);
}

TEST(ImageEnhancer, AutomaticGammaWithoutCharactersChangesNothing) {
  ImageBuffer picture = WhitePage(900, 600);
  FillRect(picture, 100, 100, 400, 300, 0);  // a picture, larger than any character
  FillRect(picture, 50, 500, 800, 2, 0);     // a rule
  for (ImageBuffer grey : {WhitePage(400, 300), picture}) {
    Page page = GreyPage(grey);
    const Page before = page;
    ImageEnhancerRequest r = RequestFor(page, kEnhanceAutoGamma);
    CImageEnhancer e;
    e.Enhance(r);
    EXPECT_EQ(CountKind(e, 1), 0);
    EXPECT_EQ(e.SearchedGamma(), GammaAfter(29));  // near 3.9
    ExpectSamePage(page, before);
  }
}

// --- the engine's step -----------------------------------------------------------

TEST(ImageEnhancer, StepReadsTheSettingsAndThePlaneItIsGiven) {
  ProcessSettings::Autocontrast settings;
  settings.on = 1;
  settings.mode = 7;  // any mode other than 0 and 1 is the fixed gamma
  settings.gamma = 2.0f;

  // A colour page whose colour is not kept: only its grey plane changes.
  Page page = ColourPage(RampPage(24));
  const Page before = page;
  RunEnhanceStep(ViewOf(page, 8), settings);
  EXPECT_EQ(page.colour.pixels, before.colour.pixels);
  EXPECT_EQ(page.grey.pixels, WithGamma(GreyPage(before.grey), 2.0f).grey.pixels);

  // Kept in colour: the colour plane changes and the grey follows it.
  Page kept = ColourPage(RampPage(24));
  RunEnhanceStep(ViewOf(kept, 24), settings);
  ExpectSamePage(kept, WithGamma(before, 2.0f));

  // Mode 0 with the settings' clips.
  settings.mode = 0;
  settings.low = settings.high = 5.0f;
  Page grey = GreyPage(RampPage(8));
  ImageBuffer expected = grey.grey;
  AutoLevels(expected.Data(), expected.width, expected.height, 5.0f, 5.0f);
  RunEnhanceStep(ViewOf(grey, 8), settings);
  EXPECT_EQ(grey.grey.pixels, expected.pixels);
}

}  // namespace
}  // namespace velodoc
