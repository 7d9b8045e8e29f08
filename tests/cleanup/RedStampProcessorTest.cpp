// Red stamps: which regions count as stamps (box area and red share at their
// limits), removal that keeps the black strokes under a seal, strengthening
// that changes nothing outside the stamps' boxes, and the refusals.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "cleanup/RedStampProcessor.h"
#include "imaging/ColourMarks.h"
#include "tests/cleanup/CleanupFixtures.h"

namespace velodoc {
namespace {

using test::TestPage;

constexpr ColourPixelLimits kRed{0.15f, 25, true};

void Red(TestPage& page, int x, int y) {
  page.SetBgr(x, y, 40, 40, 200);
}

RedStampProcessorRequest Request(TestPage& page, int32_t type = kStampTypeSeals,
                                 int32_t mode = kStampRemove) {
  RedStampProcessorRequest r;
  r.page = page.View();
  r.stampType = type;
  r.mode = mode;
  return r;
}

TEST(RedStampProcessor, HaloAndSmallestAreaAtTheFixedResolution) {
  EXPECT_EQ(CRedStampProcessor::HaloPixels(300), 23);
  EXPECT_EQ(CRedStampProcessor::MinimumBoxArea(100, 300), 12991);
}

// A block of red pixels whose box (their extent with the 23-pixel halo: 23
// before, 22 after, cut off at the page) has a chosen area: its first and
// last column are red all through, so that they fix the extent, then further
// pixels in raster order up to `count`.
struct StampCase {
  const char* name;
  int pageWidth;  // a page as narrow as the block cuts the box's width
  int columns;
  int rows;
  int count;
  bool kept;
};

TEST(RedStampProcessor, StampsByBoxAreaAndRedShare) {
  const StampCase cases[] = {
      // On a narrow page the box is (pageWidth - 1) x (rows - 1 + 45).
      {"area 12991", 12, 1, 1137, 1137, true},  // 11 x 1181
      {"area 12990", 31, 9, 389, 778, false},   // 30 x 433
      // Box 64 x 203 = 12992: 5 % of it is 649.6 red pixels.
      {"5 % share", 200, 20, 159, 650, true},
      {"below 5 %", 200, 20, 159, 649, false},
      // Box 164 x 164 = 26896: 50 % of it is 13448 red pixels.
      {"50 % share", 300, 120, 120, 13448, true},
      {"above 50 %", 300, 120, 120, 13449, false},
  };
  for (const StampCase& c : cases) {
    const int x0 = c.pageWidth < 40 ? 0 : 40, y0 = 40;
    TestPage page(c.pageWidth, y0 + c.rows + 40, true);
    int placed = 0;
    for (int y = 0; y < c.rows; ++y) {
      Red(page, x0, y0 + y);
      ++placed;
      if (c.columns > 1) {
        Red(page, x0 + c.columns - 1, y0 + y);
        ++placed;
      }
    }
    for (int y = 0; y < c.rows && placed < c.count; ++y)
      for (int x = 1; x < c.columns - 1 && placed < c.count; ++x, ++placed) Red(page, x0 + x, y0 + y);
    ASSERT_EQ(placed, c.count) << c.name;
    CRedStampProcessor stamps;
    stamps.Process(Request(page));
    EXPECT_EQ(stamps.Regions().size(), c.kept ? 1u : 0u) << c.name;
    if (!stamps.Regions().empty()) {
      EXPECT_EQ(stamps.Regions()[0].colourCount, c.count) << c.name;
    }
  }
}

TEST(RedStampProcessor, SolidRedSquareOfTwentyMillimetres) {
  // 236 pixels at 300 DPI: a box of 280 x 280 with its halo, more than half
  // of it red. Dropped as a stamp; removed as "all red".
  for (int32_t type : {kStampTypeSeals, kStampTypeAllRed}) {
    TestPage page(400, 400, true);
    page.RectBgr(80, 80, 236, 236, 40, 40, 200);
    const TestPage before = page;
    CRedStampProcessor stamps;
    stamps.Process(Request(page, type));
    if (type == kStampTypeSeals) {
      EXPECT_TRUE(stamps.Regions().empty());
      EXPECT_EQ(page.colour.pixels, before.colour.pixels);
      continue;
    }
    ASSERT_EQ(stamps.Regions().size(), 1u);
    const StampRegion& box = stamps.Regions()[0];
    EXPECT_EQ(box.right - box.left, 280);
    EXPECT_EQ(box.bottom - box.top, 280);
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x) {
        const uint8_t* p = page.colour.Row(y) + 3 * x;
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
        ASSERT_FALSE(IsColourPixel(p[0], p[1], p[2], kRed));
      }
  }
}

// A round seal of red strokes over black text lines, on white paper.
TestPage SealOverText() {
  TestPage page(420, 360, true);
  for (int y = 60; y < 300; y += 40) page.Rect(40, y, 340, 6, 20);  // black lines of text
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 420; ++x) {
      const int dx = x - 210, dy = y - 180, d2 = dx * dx + dy * dy;
      const bool ring = d2 < 110 * 110 && d2 >= 100 * 100;
      const bool star = std::abs(dx) < 30 && std::abs(dy) < 4;
      if ((ring || star) && page.Grey(x, y) != 20) page.SetBgr(x, y, 50, 45, 210);
    }
  page.RectBgr(395, 10, 12, 12, 200, 60, 40);  // a blue mark far from the seal
  return page;
}

TEST(RedStampProcessor, RemovalLeavesNoRedAndKeepsTheTextUnderTheSeal) {
  TestPage page = SealOverText();
  const TestPage before = page;
  CRedStampProcessor stamps;
  stamps.Process(Request(page));
  ASSERT_EQ(stamps.Regions().size(), 1u);
  const StampRegion& box = stamps.Regions()[0];
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      const uint8_t* p = page.colour.Row(y) + 3 * x;
      ASSERT_FALSE(IsColourPixel(p[0], p[1], p[2], kRed)) << x << "," << y;
      if (before.Grey(x, y) == 20) {
        ASSERT_LT(p[2], 100) << "a black stroke stays dark " << x << "," << y;
      } else if (before.Grey(x, y) == 255) {
        ASSERT_GT(p[2], 200) << "white paper stays light";
      } else {
        // The erase value comes from the red channel, in which the seal is
        // as light as the paper; its green or blue would leave it dark.
        ASSERT_EQ(before.colour.Row(y)[3 * x + 2], 210);
        ASSERT_GT(p[0], 200) << "the seal's own pixels turn paper-light " << x << "," << y;
      }
    }
  EXPECT_EQ(page.colour.Row(15)[3 * 400], 200) << "the blue mark stays";
}

// Print in the stamp's box that is not red keeps its own grey where that is
// darker than 128 and than the erase value (which would lighten it); lighter
// grey takes the erase value like the paper.
TEST(RedStampProcessor, RemovalKeepsThePrintInTheBoxAsDarkAsItWas) {
  TestPage page = SealOverText();
  const uint8_t greys[] = {20, 70, 110, 127, 140};
  for (int i = 0; i < 5; ++i) page.Rect(60 + 60 * i, 170, 30, 20, greys[i]);  // across the seal's bar
  const TestPage before = page;
  CRedStampProcessor stamps;
  stamps.Process(Request(page));
  ASSERT_EQ(stamps.Regions().size(), 1u);
  const StampRegion& box = stamps.Regions()[0];
  int kept = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      const uint8_t* p = page.colour.Row(y) + 3 * x;
      const uint8_t* was = before.colour.Row(y) + 3 * x;
      if (IsColourPixel(was[0], was[1], was[2], kRed)) continue;
      const uint8_t grey = before.Grey(x, y);
      if (grey < 128) {
        ASSERT_LE(p[2], grey) << "print stays as dark at " << x << "," << y;
        kept += p[2] == grey;
      } else {
        ASSERT_GT(p[2], 128) << x << "," << y;
      }
    }
  EXPECT_GT(kept, 4 * 30 * 20);
}

// On cream or pink paper the red test finds the paper itself: there is no
// stamp to look for and the page stays as it was; the same seal on white
// paper is removed.
TEST(RedStampProcessor, APageWhosePaperIsRedIsLeftAsItIs) {
  struct Case {
    const char* paper;
    uint8_t b, g, r;
    bool paperRed;
  };
  for (const Case c :
       {Case{"white", 255, 255, 255, false}, Case{"grey", 200, 200, 200, false},
        Case{"cream, red 12 above green", 190, 222, 234, true},
        Case{"cream, red 9 above green", 190, 225, 234, false}, Case{"pink", 215, 205, 245, true}}) {
    TestPage page = SealOverText();
    for (int y = 0; y < page.Height(); ++y)
      for (int x = 0; x < page.Width(); ++x)
        if (page.Grey(x, y) == 255) page.SetBgr(x, y, c.b, c.g, c.r);
    const TestPage before = page;
    CRedStampProcessor stamps;
    stamps.Process(Request(page));
    EXPECT_EQ(stamps.PaperIsRed(), c.paperRed) << c.paper;
    if (c.paperRed) {
      EXPECT_TRUE(stamps.Regions().empty()) << c.paper;
      EXPECT_EQ(page.colour.pixels, before.colour.pixels) << c.paper;
    } else {
      EXPECT_EQ(stamps.Regions().size(), 1u) << c.paper;
    }
  }
}

// The stretch clips the given share at each end: a level is clipped while
// the pixels up to it are no more than the share. 1,000 pixels at 10 per
// mille: 10 pixels at 5 and 10 at 250 are clipped, the rest spans 100..200.
TEST(RedStampProcessor, LevelStretchClipsExactlyItsShare) {
  std::array<std::array<uint32_t, 256>, 3> h{};
  for (auto& channel : h) {
    channel[5] = 10;
    channel[100] = 490;
    channel[200] = 490;
    channel[250] = 10;
  }
  const std::array<uint8_t, 256> table = StretchLevelsTable(h, 1000, 10);
  EXPECT_EQ(table[100], 0);
  EXPECT_EQ(table[150], static_cast<uint8_t>(50.0f / 100.0f * 255.0f));
  EXPECT_EQ(table[200], 255);
}

TEST(RedStampProcessor, StrengtheningSaturatesTheSealAndNothingElse) {
  TestPage page = SealOverText();
  const TestPage before = page;
  CRedStampProcessor stamps;
  RedStampProcessorRequest r = Request(page, kStampTypeSeals, kStampStrengthen);
  r.clipPerMille = 30;
  stamps.Process(r);
  ASSERT_EQ(stamps.Regions().size(), 1u);
  const StampRegion& box = stamps.Regions()[0];
  int redder = 0;
  for (int y = 0; y < page.Height(); ++y)
    for (int x = 0; x < page.Width(); ++x) {
      const uint8_t* p = page.colour.Row(y) + 3 * x;
      const uint8_t* q = before.colour.Row(y) + 3 * x;
      const bool inBox = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
      if (!inBox) {
        ASSERT_TRUE(std::equal(p, p + 3, q)) << x << "," << y;
      } else if (stamps.Mask().At(x, y) == kMarkColour) {
        // The stretch takes green and blue down, the curve takes red up.
        ASSERT_GE(p[2], q[2]);
        ASSERT_LE(p[1], q[1]);
        redder += (p[2] - std::max(p[0], p[1])) > (q[2] - std::max(q[0], q[1]));
      }
    }
  EXPECT_GT(redder, 1000);
}

TEST(RedStampProcessor, TheCornerPixelCountsAndOversizedPagesAreRefused) {
  // A red pixel in the displayed top-left corner (column 0, last buffer row)
  // counts like the others.
  TestPage page(60, 50, true);
  Red(page, 0, 49);
  Red(page, 5, 45);
  CRedStampProcessor stamps;
  stamps.Process(Request(page, kStampTypeAllRed));
  ASSERT_EQ(stamps.Regions().size(), 1u);
  EXPECT_EQ(stamps.Regions()[0].colourCount, 2);

  // A side above 32767 does not fit the stamps' 16-bit points: refused
  // before a pixel is read.
  uint8_t pixel[4] = {40, 40, 200, 0};
  RedStampProcessorRequest big;
  big.page.color = pixel;
  big.page.width = 32768;
  big.page.height = 1;
  big.page.bitDepth = 24;
  stamps.Process(big);
  EXPECT_EQ(pixel[2], 200);
  EXPECT_EQ(stamps.Regions().size(), 1u) << "the refused call keeps the last call's state";
}

}  // namespace
}  // namespace velodoc
