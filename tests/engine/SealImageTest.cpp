// The archive seal: its layout from the settings, its drawing and its
// stamping on a page (where ink lands, in which colours), and the pages that
// are not stamped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/ImageProcessor.h"
#include "engine/SealImage.h"
#include "tests/engine/EngineTestSupport.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

struct LayoutCase {
  const char* name;
  int pageWidth;
  SealSettings settings;
  int format;
  int width, height, pen, half, left, top, divider, middleY, rowSplit;
  TextCell title0, title1, number0, number1;
  int titleFont, numberFont;
};

SealSettings Fixed45x14() {
  SealSettings s;
  s.nSizeMode = 1;
  return s;
}
SealSettings ThinPen() {
  SealSettings s;
  s.bLineWidthOn = true;
  s.nLineWidth = 0;
  return s;
}
SealSettings FromLeftWithFonts() {
  SealSettings s;
  s.nFromLeft = 1;
  s.bFontSizeOn = true;
  return s;
}

TEST(SealLayout, TheBoxOfTheSettings) {
  // clang-format off
  const LayoutCase cases[] = {
      // name, page width, settings, format,
      // width, height, p, e, x, t, X, h / 2, M, the four cells, the two font heights
      {"defaults on A4 at 300 DPI", 2480, SealSettings{}, kSealTwoColumns,
       578, 181, 8, 4, 1784, 59, 384, 90, 86,
       {4, 4, 384, 86}, {384, 4, 574, 86}, {4, 86, 384, 177}, {384, 86, 574, 177}, 57, 47},
      // 531 + 8 and 165 + 8; pen (173 - 8) / 20 = 8.
      {"45 x 14 mm", 2480, Fixed45x14(), kSealTwoColumns,
       539, 173, 8, 4, 2480 - 118 - 539, 59, 4 + (2 * 531) / 3, 86, 82,
       {4, 4, 358, 82}, {358, 4, 535, 82}, {4, 82, 358, 169}, {358, 82, 535, 169}, 55, 45},
      {"one column", 2480, SealSettings{}, kSealOneColumn,
       578, 181, 8, 4, 1784, 59, 384, 90, 86,
       {4, 4, 574, 86}, {}, {4, 86, 574, 177}, {}, 57, 47},
      // Width 0 ticked: a pen of 0 (one pixel drawn), e = 0; the box is 570 x 173.
      {"line width 0 ticked", 2480, ThinPen(), kSealTwoColumns,
       570, 173, 0, 0, 2480 - 118 - 570, 59, 380, 86, 86,
       {0, 0, 380, 86}, {380, 0, 570, 86}, {0, 86, 380, 173}, {380, 86, 570, 173}, 57, 47},
      {"from the left, font sizes ticked", 2480, FromLeftWithFonts(), kSealTwoColumns,
       578, 181, 8, 4, 118, 59, 384, 90, 86,
       {4, 4, 384, 86}, {384, 4, 574, 86}, {4, 86, 384, 177}, {384, 86, 574, 177}, 60, 50},
  };
  // clang-format on
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SealGeometry l = SealLayout(c.pageWidth, 300, c.settings, c.format);
    EXPECT_EQ(l.width, c.width);
    EXPECT_EQ(l.height, c.height);
    EXPECT_EQ(l.pen, c.pen);
    EXPECT_EQ(l.half, c.half);
    EXPECT_EQ(l.left, c.left);
    EXPECT_EQ(l.top, c.top);
    EXPECT_EQ(l.divider, c.divider);
    EXPECT_EQ(l.middleY, c.middleY);
    EXPECT_EQ(l.rowSplit, c.rowSplit);
    EXPECT_EQ(l.cellCount, c.format == kSealOneColumn ? 1 : 2);
    EXPECT_EQ(l.titleCells[0], c.title0);
    EXPECT_EQ(l.numberCells[0], c.number0);
    if (l.cellCount == 2) {
      EXPECT_EQ(l.titleCells[1], c.title1);
      EXPECT_EQ(l.numberCells[1], c.number1);
    }
    EXPECT_EQ(l.titleFontHeight, c.titleFont);
    EXPECT_EQ(l.numberFontHeight, c.numberFont);
  }
}

TEST(SealLayout, ArchiveText) {
  EXPECT_EQ(SealArchiveText("Q1-WS", 12), "Q1-WS-012");
  EXPECT_EQ(SealArchiveText("A", 5), "A-005");
  EXPECT_EQ(SealArchiveText("A", 1234), "A-1234");
}

// A page of one grey level written as PNG, stamped into out/.
struct StampedPage {
  TempFolder dir;
  fs::path source;
  SealOutcome outcome;
  std::unique_ptr<CImageProcessor> stamped;  // the written page, decoded

  StampedPage(int width, int height, int bits, const SealSettings& settings, int format = kSealTwoColumns,
              const std::string& folderName = "Q1-WS-0012-0003") {
    BmpImage page;
    page.Allocate(width, height, bits, bits == 8 ? GreyPalette() : std::vector<BmpPaletteEntry>{}, 300, 300);
    std::fill(page.pixels.begin(), page.pixels.end(), 200);
    source = dir / "page.png";
    WriteSource(source, page, ImageFormat::kPng);
    CImageProcessor e;
    outcome = e.MakeSealImage(source, dir / "out", "page.png", "Q1-WS", 12, 3, format, folderName, settings);
    if (fs::exists(dir / "out" / "page.png")) {
      stamped = std::make_unique<CImageProcessor>();
      EXPECT_TRUE(stamped->ReadWholeFile(dir / "out" / "page.png") &&
                  stamped->LoadImageFile(dir / "out" / "page.png", true));
    }
  }
  // BGR of the pixel in column x of page row y counted from the top.
  const uint8_t* At(int x, int y) const {
    return stamped->Planes().color.Row(stamped->Planes().height - 1 - y) + static_cast<size_t>(x) * 3;
  }
  bool Changed(int x, int y) const {
    const uint8_t* p = At(x, y);
    return p[0] != 200 || p[1] != 200 || p[2] != 200;
  }
};

bool IsColour(const uint8_t* p, uint8_t b, uint8_t g, uint8_t r) {
  return p[0] == b && p[1] == g && p[2] == r;
}

TEST(MakeSealImage, DefaultSealOnAnA4Page) {
  StampedPage page(2480, 3508, 24, SealSettings{});
  ASSERT_TRUE(page.outcome.stamped) << page.outcome.reason;
  ASSERT_TRUE(page.stamped);
  ASSERT_EQ(page.stamped->Planes().srcBitCount, 24);

  // Ink only inside columns 1784..2361 and rows 60..240 (one pixel of play).
  int outside = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 1600; x < 2480; ++x)
      if (page.Changed(x, y) && (x < 1783 || x > 2362 || y < 59 || y > 241)) ++outside;
  EXPECT_EQ(outside, 0);
  for (int y = 400; y < 3508; y += 97) EXPECT_FALSE(page.Changed(2000, y)) << y;

  // The frame and the dividers are exactly the line colour (red).
  const int x0 = 1784, y0 = 60;
  for (int d = 0; d < 6; ++d) {
    EXPECT_TRUE(IsColour(page.At(x0 + 1 + d, y0 + 120), 0, 0, 255)) << "left side " << d;
    EXPECT_TRUE(IsColour(page.At(x0 + 300, y0 + 1 + d), 0, 0, 255)) << "top side " << d;
    EXPECT_TRUE(IsColour(page.At(x0 + 200, y0 + 87 + d), 0, 0, 255)) << "horizontal divider " << d;
    EXPECT_TRUE(IsColour(page.At(x0 + 381 + d, y0 + 30), 0, 0, 255)) << "vertical divider " << d;
  }
  // Inside the frame, away from lines and text, the page shows through.
  EXPECT_FALSE(page.Changed(x0 + 12, y0 + 12));

  // Red ink in the title cells, black ink in the number cells.
  auto count = [&](const TextCell& c, auto&& wanted) {
    int n = 0;
    for (int y = c.top + 9; y < c.bottom - 9; ++y)
      for (int x = c.left + 9; x < c.right - 9; ++x) n += wanted(page.At(x0 + x, y0 + y)) ? 1 : 0;
    return n;
  };
  auto red = [](const uint8_t* p) { return p[2] == 255 && p[1] < 100 && p[0] < 100; };
  auto dark = [](const uint8_t* p) { return p[0] < 60 && p[0] == p[1] && p[1] == p[2]; };
  const SealGeometry l = SealLayout(2480, 300, SealSettings{}, kSealTwoColumns);
  for (int i = 0; i < 2; ++i) {
    EXPECT_GT(count(l.titleCells[i], red), 200) << "title " << i;
    EXPECT_EQ(count(l.titleCells[i], dark), 0) << "title " << i;
    EXPECT_GT(count(l.numberCells[i], dark), 100) << "number " << i;
    EXPECT_EQ(count(l.numberCells[i], red), 0) << "number " << i;
  }
}

TEST(MakeSealImage, WhiteColoursLeaveThePageUnchanged) {
  SealSettings s;
  s.crLineColor = s.crTextColor = 0x00FFFFFF;
  StampedPage page(1000, 800, 24, s);
  ASSERT_TRUE(page.outcome.stamped) << page.outcome.reason;
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 1000; ++x) ASSERT_FALSE(page.Changed(x, y)) << x << "," << y;
}

TEST(MakeSealImage, GreyPageIsStampedInColour) {
  StampedPage page(1000, 800, 8, SealSettings{});
  ASSERT_TRUE(page.outcome.stamped) << page.outcome.reason;
  ASSERT_TRUE(page.stamped);
  EXPECT_EQ(page.stamped->Planes().srcBitCount, 24);
  const SealGeometry l = SealLayout(1000, 300, SealSettings{}, kSealTwoColumns);
  EXPECT_TRUE(IsColour(page.At(l.left + 1, l.top + 1 + l.height / 2 + 20), 0, 0, 255));
  EXPECT_FALSE(page.Changed(10, 700));
}

TEST(MakeSealImage, OneColumnSealShowsTheFolderName) {
  StampedPage page(1000, 800, 24, SealSettings{}, kSealOneColumn, "全宗-类别·项目·年度-7");
  ASSERT_TRUE(page.outcome.stamped) << page.outcome.reason;
  const SealGeometry l = SealLayout(1000, 300, SealSettings{}, kSealOneColumn);
  // No vertical divider: the title row is white (page) at the two-column divider's place.
  const SealGeometry two = SealLayout(1000, 300, SealSettings{}, kSealTwoColumns);
  EXPECT_FALSE(page.Changed(l.left + two.divider, l.top + 1 + l.half + 3));
}

TEST(MakeSealImage, BoxOverTheEdgesIsClipped) {
  SealSettings s;
  s.nRightMargin = -5;       // the box runs past the right edge
  s.fHeightPercent = 90.0f;  // and past the bottom
  StampedPage right(600, 400, 24, s);
  ASSERT_TRUE(right.outcome.stamped) << right.outcome.reason;
  EXPECT_TRUE(right.Changed(599, 70));  // the top side of the frame
  s.nFromLeft = 1;
  s.nLeftMargin = -5;  // a negative column
  StampedPage left(600, 400, 24, s);
  ASSERT_TRUE(left.outcome.stamped) << left.outcome.reason;
  EXPECT_TRUE(left.Changed(0, 70));
}

TEST(MakeSealImage, PagesThatAreNotStamped) {
  SealSettings empty;
  empty.fWidthPercent = -30.0f;
  StampedPage noBox(600, 400, 24, empty);
  EXPECT_FALSE(noBox.outcome.stamped);
  EXPECT_FALSE(noBox.stamped);

  // Values typed wrong by far give a layout, not an overflow.
  SealSettings wild;
  wild.fWidthPercent = 1e30f;
  wild.nLineWidth = -2147483647 - 1;
  wild.bLineWidthOn = true;
  wild.nRightMargin = 2147483647;
  EXPECT_NO_FATAL_FAILURE(SealLayout(2480, 300, wild, kSealTwoColumns));
  wild.nSizeMode = 1;
  wild.nFixedWidth = wild.nFixedHeight = 2147483647;
  StampedPage wildPage(600, 400, 24, wild);
  EXPECT_FALSE(wildPage.outcome.stamped);

  SealSettings huge;
  huge.fWidthPercent = huge.fHeightPercent = 100000.0f;  // 600,008 pixels square
  StampedPage tooLarge(600, 400, 24, huge);
  EXPECT_FALSE(tooLarge.outcome.stamped);
  EXPECT_FALSE(tooLarge.stamped);

  StampedPage noFont(600, 400, 24, SealSettings{}, kSealOneColumn, "\xF3\xB0\x80\x80");  // U+F0000
  EXPECT_FALSE(noFont.outcome.stamped);
  EXPECT_NE(noFont.outcome.reason.find("font"), std::string::npos);
  EXPECT_FALSE(noFont.stamped);

  TempFolder dir;
  WriteBytes(dir / "broken.jpg", std::vector<uint8_t>{0xFF, 0xD8, 0x00, 0x01});
  CImageProcessor e;
  const SealOutcome broken =
      e.MakeSealImage(dir / "broken.jpg", dir / "out", "broken.jpg", "A", 1, 1, 0, "A-1-1", SealSettings{});
  EXPECT_FALSE(broken.stamped);
  EXPECT_FALSE(fs::exists(dir / "out" / "broken.jpg"));
}

}  // namespace
}  // namespace velodoc
