// The text mask of the text-mask deskew method.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "analysis/TextMaskBuilder.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

using test::FillRect;
using test::Ring;
using test::WhitePage;

// At 300 DPI the window is 35 .. 267 px; a 5 mm ring (59 px) is a character
// and makes the dominant size 5.29 mm (62 px).
TextMaskBuilderRequest RequestFor(const ImageBuffer& g, int dpi = 300) {
  TextMaskBuilderRequest r;
  r.page = ReaderViewOf(g, nullptr, "p.png");
  r.page.dpi = dpi;
  r.threshold = 160;
  return r;
}

// The kind of the component that holds pixel (x, y).
int KindAt(const CTextMaskBuilder& b, int x, int y) {
  for (const TextMaskRecord& r : b.Components()) {
    if (x < r.left || x > r.right || y < r.top || y > r.bottom) continue;
    for (const auto& p : r.points)
      if (p.x == x && p.y == y) return r.kind;
    if (r.points.empty()) return r.kind;  // large components keep no points
  }
  return -1;
}

const TextMaskRecord* RecordAt(const CTextMaskBuilder& b, int x, int y) {
  for (const TextMaskRecord& r : b.Components())
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return &r;
  return nullptr;
}

TEST(TextMaskBuilder, ExcessInnerGapsCountsLinesWithMoreThanFiveGaps) {
  struct Case {
    int runs;  // dark runs in the one row
    int64_t excess;
  };
  for (const Case c : {Case{6, 0}, Case{7, 1}, Case{8, 2}, Case{10, 4}}) {
    ImageBuffer g = WhitePage(64, 4);
    for (int i = 0; i < c.runs; ++i) g.Row(1)[2 + 3 * i] = 0;  // dark, light, light, dark ...
    EXPECT_EQ(ExcessInnerGaps(g.Data(), g.Stride(), 160, 0, 0, 63, 3), c.excess) << c.runs;
  }
  // Columns count the same way: 8 dark runs down one column.
  ImageBuffer g = WhitePage(4, 40);
  for (int i = 0; i < 8; ++i) g.Row(2 + 4 * i)[1] = 0;
  EXPECT_EQ(ExcessInnerGaps(g.Data(), g.Stride(), 160, 0, 0, 3, 39), 2);
}

// The excess of one line of pixels, dark where dark(k) holds for k < n, one
// pixel at a time.
template <class Dark>
int64_t LineExcess(int n, Dark dark) {
  int runs = 0;
  for (int k = 0; k < n; ++k) runs += dark(k) && (k == 0 || !dark(k - 1));
  return std::max(0, runs - 6);
}

TEST(TextMaskBuilder, ExcessInnerGapsEqualsTheRunsOfEveryLine) {
  // Stripes and noise in boxes of every width around the 16 pixels taken at
  // once, at thresholds that make none, some and every pixel dark.
  std::mt19937 rng(3);
  ImageBuffer g(90, 60, 8, 255);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      g.Row(y)[x] =
          y < 30 ? static_cast<uint8_t>(((x + y / 3) % 4 < 2) ? 40 : 220) : static_cast<uint8_t>(rng());
  for (const int threshold : {-1, 0, 100, 160, 254, 255}) {
    for (int left : {0, 3}) {
      for (int w = 1; w <= 70; ++w) {
        const int top = w % 7, bottom = 59 - w % 5, right = left + w - 1;
        const auto dark = [&](int x, int y) { return g.Row(y)[x] <= threshold; };
        int64_t want = 0;
        for (int y = top; y <= bottom; ++y) want += LineExcess(w, [&](int k) { return dark(left + k, y); });
        for (int x = left; x <= right; ++x)
          want += LineExcess(bottom - top + 1, [&](int k) { return dark(x, top + k); });
        ASSERT_EQ(ExcessInnerGaps(g.Data(), g.Stride(), threshold, left, top, right, bottom), want)
            << "threshold " << threshold << " left " << left << " width " << w;
      }
    }
  }
}

TEST(TextMaskBuilder, KindsOfTheShapesOfAPage) {
  ImageBuffer g = WhitePage(1400, 900);
  Ring(g, 100, 100, 59, 59, 6);      // character
  FillRect(g, 100, 400, 472, 3, 0);  // a 40 mm rule: larger than the window
  // A 20 mm table grid: 8 columns of cells, so every row inside crosses 8
  // lines (7 inner gaps, 2 in excess each).
  for (int i = 0; i < 8; ++i) FillRect(g, 300 + 33 * i, 100, 2, 236, 0);
  FillRect(g, 300, 100, 233, 2, 0);
  FillRect(g, 300, 334, 233, 2, 0);
  FillRect(g, 700, 100, 24, 177, 0);  // a 2 x 15 mm stroke: aspect below 1/6
  FillRect(g, 900, 100, 40, 40, 0);   // a gapless block far from any character
  FillRect(g, 180, 100, 40, 40, 0);   // the same next to the character
  FillRect(g, 100, 600, 36, 216, 0);  // aspect 1/6 exactly, extent ratio 35/215 below it
  Ring(g, 150, 600, 59, 59, 6);       // ... beside a character
  CTextMaskBuilder b;
  b.Build(RequestFor(g));
  EXPECT_FLOAT_EQ(b.DominantTypeSizeMm(), 5.29f);
  EXPECT_EQ(b.SizeWindow().min, 35);
  EXPECT_EQ(b.SizeWindow().max, 267);

  struct Case {
    int x, y, kind;
    const char* what;
  };
  const Case cases[] = {
      {100, 100, kMaskCharacter, "ring"},
      {100, 400, kMaskLarge, "rule"},
      {300, 100, kMaskRejected, "grid"},
      {700, 100, kMaskRejected, "thin stroke"},
      {900, 100, kMaskLonely, "far block"},
      {180, 100, kMaskJoinedPart, "near block"},
      {100, 600, kMaskRejected, "flat extents near a character"},
  };
  for (const Case& c : cases) EXPECT_EQ(KindAt(b, c.x, c.y), c.kind) << c.what;
  const TextMaskRecord* grid = RecordAt(b, 300, 100);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->gapRatioMax, 0.0);  // the many-stroke test clears the ratios

  // Only the character and the joined block are painted.
  ImageBuffer mask = WhitePage(1400, 900);
  b.PaintTextMask(mask.Data(), mask.width, mask.height);
  for (const Case& c : cases) {
    const bool painted = c.kind == kMaskCharacter || c.kind == kMaskJoinedPart;
    EXPECT_EQ(mask.Row(c.y)[c.x] == 0, painted) << c.what;
  }
  EXPECT_EQ(mask.Row(130)[130], 255);  // the ring's hole stays light
}

TEST(TextMaskBuilder, ACharacterTakesAtMostTwoSmallMarks) {
  ImageBuffer g = WhitePage(600, 400);
  Ring(g, 100, 100, 59, 59, 6);  // centre (129, 129), extents 58
  // Three 10 px dots to its right, each lined up with it.
  FillRect(g, 169, 105, 10, 10, 0);
  FillRect(g, 169, 124, 10, 10, 0);
  FillRect(g, 169, 143, 10, 10, 0);
  CTextMaskBuilder b;
  b.Build(RequestFor(g));
  EXPECT_EQ(KindAt(b, 169, 105), kMaskJoinedPart);
  EXPECT_EQ(KindAt(b, 169, 124), kMaskJoinedPart);
  EXPECT_EQ(KindAt(b, 169, 143), kMaskLonely);
  EXPECT_EQ(RecordAt(b, 100, 100)->attached, 2);
}

TEST(TextMaskBuilder, MoreThan10000SmallMarksAreNotJoined) {
  ImageBuffer g = WhitePage(700, 700);
  Ring(g, 10, 10, 59, 59, 6);
  int n = 0;
  for (int y = 80; y < 690 && n <= 10000; y += 6)
    for (int x = 0; x < 696 && n <= 10000; x += 6, ++n) FillRect(g, x, y, 2, 2, 0);
  ASSERT_EQ(n, 10001);
  CTextMaskBuilder b;
  b.Build(RequestFor(g));
  EXPECT_EQ(KindAt(b, 0, 80), kMaskSmall);
  ImageBuffer mask = WhitePage(700, 700);
  b.PaintTextMask(mask.Data(), 700, 700);
  EXPECT_EQ(mask.Row(80)[0], 255);
  EXPECT_EQ(mask.Row(10)[10], 0);
}

TEST(TextMaskBuilder, BlankPagesAndForeignMasks) {
  ImageBuffer blank = WhitePage(300, 200);
  CTextMaskBuilder b;
  b.Build(RequestFor(blank));
  EXPECT_TRUE(b.Components().empty());
  ImageBuffer mask = WhitePage(300, 200);
  b.PaintTextMask(mask.Data(), 300, 200);
  EXPECT_EQ(mask.pixels, WhitePage(300, 200).pixels);

  // The dominant size stays from the last page that had characters.
  ImageBuffer text = WhitePage(300, 200);
  Ring(text, 10, 10, 59, 59, 6);
  b.Build(RequestFor(text));
  b.Build(RequestFor(blank));
  EXPECT_FLOAT_EQ(b.DominantTypeSizeMm(), 5.29f);

  b.Build(RequestFor(text));
  ImageBuffer other = WhitePage(301, 200);
  b.PaintTextMask(other.Data(), 301, 200);
  EXPECT_EQ(other.pixels, WhitePage(301, 200).pixels);
  b.PaintTextMask(nullptr, 300, 200);

  CTextMaskBuilder fresh;
  fresh.Build(TextMaskBuilderRequest{});
  EXPECT_TRUE(fresh.Components().empty());
}

}  // namespace
}  // namespace velodoc
