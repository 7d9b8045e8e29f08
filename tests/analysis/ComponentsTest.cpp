// The component machinery against literal forms of its rules (region growing
// pixel by pixel, peeling pass by pass, joining by comparing every pair), and
// the edge cases of the type size, the line direction and the joining.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <utility>
#include <vector>

#include "analysis/ComponentUsers.h"
#include "analysis/Components.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

using test::FillRect;
using test::Ring;
using test::SetGrey;
using test::WhitePage;
using Points = std::vector<std::pair<int, int>>;

// ---------------------------------------------------------------------------
// Literal forms of the rules

std::vector<Points> LiteralLabel(const ImageBuffer& page, int threshold) {
  // Serves as the reference for the labelling. Seeds are found row by row from the top left, so
  // components come out in the order of their first pixel in that scan.
  const int w = page.width, h = page.height;
  std::vector<uint8_t> visited(static_cast<size_t>(w) * h, 0);
  const auto dark = [&](int x, int y) { return page.Row(y)[x] <= threshold; };
  // The order decides how the points of a component follow one another: the row above from left to
  // right, then left, right, then the row below. The tests compare point by point, so swapping two
  // entries changes the expected lists even though the components stay the same sets.
  static const int kOrder[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
  std::vector<Points> result;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (visited[y * w + x] || !dark(x, y)) continue;
      Points pts{{x, y}};
      // The seed is marked before the growth starts; otherwise its first dark neighbour would
      // append it a second time.
      visited[y * w + x] = 1;
      // The vector is result and queue at once: points appended inside the loop are visited later,
      // which makes the growth breadth first. It runs by index because emplace_back may move the
      // storage and invalidate iterators and references.
      for (size_t i = 0; i < pts.size(); ++i) {
        for (const auto& d : kOrder) {
          const int nx = pts[i].first + d[0], ny = pts[i].second + d[1];
          // The range tests stand before the two lookups, so the short circuit keeps a neighbour
          // outside the page from being read.
          if (nx < 0 || ny < 0 || nx >= w || ny >= h || visited[ny * w + nx] || !dark(nx, ny)) continue;
          // Marked when queued, not when its turn comes. A pixel that touches two queued pixels
          // would otherwise enter the list twice and raise the point count.
          visited[ny * w + nx] = 1;
          pts.emplace_back(nx, ny);
        }
      }
      result.push_back(std::move(pts));
    }
  }
  return result;
}

// Adds up the light runs that lie between two dark pixels, once along the rows and once along the
// columns of the box. All four box coordinates are inclusive. The test reads every dark pixel of
// the page inside the box, whichever component it belongs to.
StrokeGapSums LiteralGapSums(const ImageBuffer& page, int threshold, int left, int top, int right,
                             int bottom) {
  StrokeGapSums sums;
  const auto dark = [&](int x, int y) { return page.Row(y)[x] <= threshold; };
  for (int y = top; y <= bottom; ++y) {
    int run = 0;
    bool seenDark = false;
    for (int x = left; x <= right; ++x) {
      if (!dark(x, y)) {
        ++run;
        continue;
      }
      // A run is added when a dark pixel ends it and another dark pixel stood before it. For
      // light, dark, light, light, dark, light the sum is 2: the leading run fails seenDark, and
      // the trailing run meets no dark pixel that would add it.
      if (run > 0 && seenDark) sums.rowSum += run;
      run = 0;
      seenDark = true;
    }
  }
  // The same walk with the axes exchanged. Run and flag start afresh for each column, so a gap is
  // not carried from the bottom of one column to the top of the next.
  for (int x = left; x <= right; ++x) {
    int run = 0;
    bool seenDark = false;
    for (int y = top; y <= bottom; ++y) {
      if (!dark(x, y)) {
        ++run;
        continue;
      }
      if (run > 0 && seenDark) sums.columnSum += run;
      run = 0;
      seenDark = true;
    }
  }
  return sums;
}

// Counts how many times the outer layer can be taken off until no pixel is left. The record needs
// both its points and a measured box, because the grid is as large as the box and its cells are
// addressed relative to left and top.
template <class Record>
int LiteralPeelingPasses(const Record& r) {
  const int w = r.Width(), h = r.Height();
  std::vector<uint8_t> grid(static_cast<size_t>(w) * h, 0);
  for (const auto& p : r.points) grid[(p.y - r.top) * w + (p.x - r.left)] = 1;
  int passes = 0;
  for (;;) {
    int set = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (grid[y * w + x] != 1) continue;
        // A pixel on the border of the box counts as edge without a look at its neighbours, which
        // also keeps the four lookups inside the grid. Diagonal neighbours play no part. A
        // neighbour marked 2 in this pass is not 0 and so still counts as present.
        const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1 || grid[y * w + x - 1] == 0 ||
                          grid[y * w + x + 1] == 0 || grid[(y - 1) * w + x] == 0 ||
                          grid[(y + 1) * w + x] == 0;
        if (edge) {
          // Marked 2 instead of cleared, so that the whole layer goes at once. Clearing here would
          // expose the next pixel of the same scan, and a solid square would vanish in a single
          // pass.
          grid[y * w + x] = 2;
          ++set;
        }
      }
    }
    // The pass that finds nothing is not counted. A solid 3 x 3 square loses 8 pixels, then 1,
    // then none, and the result is 2.
    if (set == 0) return passes;
    for (auto& c : grid) c = c == 2 ? 0 : c;
    ++passes;
  }
}

// Carries the member names that RectsOverlap reads from records, so the same function serves both.
// The differences right - left and bottom - top are the extents, one less than the width and
// height in pixels.
struct Box {
  int kind, left, top, right, bottom;
};

// The joining compared pair by pair, first partner in list order.
void LiteralJoin(std::vector<Box>& list, float dominantMm, int dpi, bool horizontal, const JoinRule& rule) {
  // The type size in pixels, added to the reach of gapless parts below; 4.23 mm at 300 dpi gives
  // 49.
  const float a = static_cast<float>(TypeSizePixels(dominantMm, dpi));
  // The partner kinds are a bit set with one bit per kind. The range test comes first because
  // shifting by a negative count or by 64 and more is undefined.
  const auto partner = [&](int k) { return k >= 0 && k < 64 && ((rule.partnerKinds >> k) & 1u); };
  // Centres are rounded towards left and top by the integer division: 100 to 139 gives 119, not
  // 119.5. The boundary cases of the joining depend on this.
  const auto cx = [](const Box& b) { return b.left + (b.right - b.left) / 2; };
  const auto cy = [](const Box& b) { return b.top + (b.bottom - b.top) / 2; };
  // Gapless parts come before the small ones, so a gapless part that has just become a character
  // can already serve as partner for a small part.
  for (size_t i = 0; i < list.size(); ++i) {
    Box& x = list[i];
    if (x.kind != rule.gapless) continue;
    bool found = false;
    for (size_t j = 0; j < list.size() && !found; ++j) {
      const Box& y = list[j];
      // Without j == i, a part whose own kind is among the partner kinds would find itself at
      // distance 0 and would always join.
      if (j == i || !partner(y.kind)) continue;
      // The horizontal extents alone set the reach, although the distance below is measured in
      // both directions.
      const int sum = (x.right - x.left) + (y.right - y.left);
      // The half is taken in integers before the type size is added: extents 39 and 20 give 59 / 2
      // = 29, and with 49 the limit is 78. The comparison below is strict, so a distance of
      // exactly 78 does not join.
      const float limit = static_cast<float>(rule.fullExtents ? sum : sum / 2) + a;
      const double dx = cx(y) - cx(x), dy = cy(y) - cy(x);
      found = std::sqrt(dx * dx + dy * dy) < limit;
    }
    // The new kind is written at once and not gathered for later. Entries further down the list
    // see it, so chains of parts can form, and the outcome depends on the list order.
    x.kind = found ? rule.character : rule.gaplessLeftover;
  }
  int small = 0;
  for (const Box& b : list) small += b.kind == rule.small;
  // Above the limit the small parts are left untouched: they keep their kind and do not even
  // become leftovers. A count equal to the limit is still joined.
  if (small > rule.smallLimit) return;
  for (size_t i = 0; i < list.size(); ++i) {
    Box& x = list[i];
    if (x.kind != rule.small) continue;
    bool found = false;
    for (size_t j = 0; j < list.size() && !found; ++j) {
      const Box& y = list[j];
      if (j == i || !partner(y.kind)) continue;
      const int sx = (x.right - x.left) + (y.right - y.left), sy = (x.bottom - x.top) + (y.bottom - y.top);
      const int dx = std::abs(cx(x) - cx(y)), dy = std::abs(cy(x) - cy(y));
      const int f = rule.fullExtents ? 1 : 0;
      // Along the line the centres may lie one and a half times the summed extents apart, across
      // it half of them; with fullExtents both are doubled. For extents 39 and 1 that is 60 along
      // and 20 across. The factor 3 comes before the division, so an odd sum of 39 gives 58 and
      // not 57.
      const bool aligned = horizontal ? (dx <= (f ? 3 * sx : 3 * sx / 2) && dy <= (f ? sy : sy / 2))
                                      : (dy <= (f ? 3 * sy : 3 * sy / 2) && dx <= (f ? sx : sx / 2));
      found = RectsOverlap(x, y) || aligned;
    }
    x.kind = found ? rule.character : rule.smallLeftover;
  }
}

// Labels and measures the boxes, but leaves stroke gaps and kinds at their initial values. Tests
// that classify with gaps must call MeasureStrokeGaps themselves before the classifier.
template <class Record>
ComponentList<Record> Label(const ImageBuffer& page, int threshold) {
  ComponentList<Record> list;
  LabelComponents(list, page.width, page.height, DarkAtMost{page.Data(), page.Stride(), threshold});
  MeasureComponentBoxes(list);
  return list;
}

// Records with boxes only, for the joining.
ComponentList<ComponentRecordA> FromBoxes(const std::vector<Box>& boxes) {
  ComponentList<ComponentRecordA> list;
  for (const Box& b : boxes) {
    ComponentRecordA r;
    r.kind = b.kind;
    r.left = b.left;
    r.top = b.top;
    r.right = b.right;
    r.bottom = b.bottom;
    // No points are set, so such a list suits code that works from boxes and kinds, not the
    // measurements or the shape tests that walk the points.
    list.Records().push_back(r);
  }
  return list;
}

// ---------------------------------------------------------------------------
// Labelling

template <class Record>
void ExpectSameAsLiteral(const ImageBuffer& page, int threshold) {
  const auto expected = LiteralLabel(page, threshold);
  const auto list = Label<Record>(page, threshold);
  // The sizes are asserted before the loop indexes both lists together. A failed ASSERT leaves
  // this helper but not the calling test, which then goes on with its next page.
  ASSERT_EQ(list.size(), expected.size());
  for (size_t i = 0; i < list.size(); ++i) {
    ASSERT_EQ(list[i].points.size(), expected[i].size()) << "component " << i;
    for (size_t k = 0; k < expected[i].size(); ++k) {
      ASSERT_EQ(list[i].points[k].x, expected[i][k].first) << "component " << i << " point " << k;
      ASSERT_EQ(list[i].points[k].y, expected[i][k].second) << "component " << i << " point " << k;
    }
    // Labelling must leave kind and gap ratio at 0. ClassifyTextComponents keeps a kind that is
    // already set, so a leftover value here would let a component slip past classification.
    EXPECT_EQ(list[i].kind, 0);
    EXPECT_EQ(list[i].gapRatioMax, 0.0);
  }
}

// Runs pages from a single pixel over one-pixel-wide columns and rows to nearly full ones, so that
// borders, sparse specks and large merged components all occur. Each case has its own fixed seed,
// and both record types are compared on the same page.
TEST(LabelComponents, FollowsTheVisitingOrderOfRegionGrowing) {
  struct Case {
    int width, height;
    double dark;
  } cases[] = {{1, 1, 1.0},    {1, 40, 0.7},  {40, 1, 0.7},  {37, 23, 0.1},
               {64, 64, 0.45}, {31, 47, 0.6}, {50, 50, 0.9}, {13, 200, 0.55}};
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " dark " << c.dark);
    const ImageBuffer page = test::NoisePage(c.width, c.height, c.dark, seed++);
    ExpectSameAsLiteral<ComponentRecordA>(page, 160);
    ExpectSameAsLiteral<ComponentRecordB>(page, 160);
  }
}

// Checks that dropping the points of large components loses neither their count nor their box, for
// several limits from 0, which keeps no points at all, up to 12.
TEST(LabelComponents, LargeComponentsWithoutPointsKeepBoxAndCount) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const ImageBuffer page = test::NoisePage(120, 90, seed % 2 ? 0.55 : 0.7, seed);
    const auto expected = LiteralLabel(page, 160);
    for (int keep : {0, 1, 3, 12}) {
      ComponentList<ComponentRecordB> list;
      // Set before labelling, since the labelling decides which components retain their points.
      list.KeepPointsUpTo(keep);
      LabelComponents(list, page.width, page.height, DarkAtMost{page.Data(), page.Stride(), 160});
      MeasureComponentBoxes(list);
      ASSERT_EQ(list.size(), expected.size());
      for (size_t i = 0; i < list.size(); ++i) {
        const auto& r = list[i];
        ASSERT_EQ(r.PointCount(), static_cast<int64_t>(expected[i].size()));
        // The start values lie outside every page used here, 2^30 above and -1 below, so the first
        // point sets all four sides.
        int l = 1 << 30, t = l, rr = -1, b = -1;
        for (auto [x, y] : expected[i])
          l = std::min(l, x), rr = std::max(rr, x), t = std::min(t, y), b = std::max(b, y);
        ASSERT_EQ(r.left, l);
        ASSERT_EQ(r.top, t);
        ASSERT_EQ(r.right, rr);
        ASSERT_EQ(r.bottom, b);
        // Both sides must fit and the limit itself is included: with 12, a component of 12 x 12
        // keeps its points and one of 13 x 2 does not.
        const bool small = r.Width() <= keep && r.Height() <= keep;
        ASSERT_EQ(r.points.size(), small ? expected[i].size() : 0u) << keep;
        for (size_t k = 0; k < r.points.size(); ++k) ASSERT_EQ(r.points[k].x, expected[i][k].first);
      }
    }
  }
}

TEST(LabelComponents, PointsSpreadOverSeveralBlocksAndRelabelling) {
  // More kept points than one block holds, labelled twice on the same list.
  const ImageBuffer page = test::NoisePage(600, 400, 0.35, 9);
  const auto expected = LiteralLabel(page, 160);
  ComponentList<ComponentRecordA> list;
  list.KeepPointsUpTo(40);
  // The second round must give the same lists as the first, which fails if counts, points or marks
  // of the earlier labelling survive in the reused list.
  for (int round = 0; round < 2; ++round) {
    LabelComponents(list, page.width, page.height, DarkAtMost{page.Data(), page.Stride(), 160});
    ASSERT_EQ(list.size(), expected.size());
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      ASSERT_EQ(list[i].PointCount(), static_cast<int64_t>(expected[i].size()));
      // Runs over the kept points, because a component larger than 40 pixels in one direction has
      // none while its PointCount stays complete.
      for (size_t k = 0; k < list[i].points.size(); ++k) {
        ASSERT_EQ(list[i].points[k].x, expected[i][k].first);
        ASSERT_EQ(list[i].points[k].y, expected[i][k].second);
      }
      kept += list[i].points.size();
    }
    // Guards the test itself: with 65536 kept points or fewer, the comparisons above would still
    // pass without the points having spread as intended.
    EXPECT_GT(kept, size_t{1} << 16);
  }
}

TEST(LabelComponents, GrowsASquareBreadthFirstInNeighbourOrder) {
  ImageBuffer page = WhitePage(5, 5);
  FillRect(page, 1, 1, 3, 3, 0);
  const auto list = Label<ComponentRecordA>(page, 128);
  ASSERT_EQ(list.size(), 1u);
  // The seed (1, 1) queues (2, 1), (1, 2) and (2, 2). Then (2, 1) adds (3, 1) and (3, 2), (1, 2)
  // adds (1, 3) and (2, 3), and (2, 2) adds (3, 3). A row-by-row listing of the same nine pixels
  // would fail.
  const Points expected = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 1}, {3, 2}, {1, 3}, {2, 3}, {3, 3}};
  ASSERT_EQ(list[0].points.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(list[0].points[k].x, expected[k].first);
    EXPECT_EQ(list[0].points[k].y, expected[k].second);
  }
}

TEST(LabelComponents, DarkMeansAtOrBelowTheThreshold) {
  ImageBuffer page = WhitePage(8, 1);
  page.Row(0)[1] = 128;
  page.Row(0)[4] = 129;
  EXPECT_EQ(Label<ComponentRecordA>(page, 128).size(), 1u);
  // The two dark pixels at columns 1 and 4 have light ones between them and therefore stay
  // separate. The thresholds -1 and 255 are the ends where no pixel and every pixel is dark.
  EXPECT_EQ(Label<ComponentRecordA>(page, 129).size(), 2u);
  EXPECT_EQ(Label<ComponentRecordA>(page, -1).size(), 0u);
  EXPECT_EQ(Label<ComponentRecordA>(page, 255).size(), 1u);  // the whole row
}

TEST(LabelComponents, EmptyPageAndRelabelling) {
  ImageBuffer page = WhitePage(30, 20);
  ComponentList<ComponentRecordA> list = Label<ComponentRecordA>(page, 160);
  EXPECT_TRUE(list.empty());
  FillRect(page, 3, 3, 4, 4, 0);
  LabelComponents(list, page.width, page.height, DarkAtMost{page.Data(), page.Stride(), 160});
  EXPECT_EQ(list.size(), 1u);
  ClearTextComponents(list);
  EXPECT_TRUE(list.empty());
  // A size that is not positive yields nothing.
  LabelComponents(list, 0, 5, DarkAtMost{page.Data(), page.Stride(), 160});
  EXPECT_TRUE(list.empty());
  // After a labelling with an empty size there is no pixel to start from, so growing at (0, 0) has
  // to refuse.
  EXPECT_FALSE(list.GrowComponent(0, 0));
}

TEST(LabelComponents, SixteenBitRecordsRefuseWiderPages) {
  ImageBuffer page = WhitePage(32769, 1);
  // Column 32768 is one beyond the largest signed 16-bit value. The page is refused as a whole
  // instead of storing a wrapped coordinate, while the other record type stores the column
  // exactly.
  SetGrey(page, 32768, 0, 0);
  ComponentList<ComponentRecordB> b;
  LabelComponents(b, page.width, page.height, DarkAtMost{page.Data(), page.Stride(), 128});
  EXPECT_TRUE(b.empty());
  ComponentList<ComponentRecordA> a;
  LabelComponents(a, page.width, page.height, DarkAtMost{page.Data(), page.Stride(), 128});
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].points[0].x, 32768);
}

TEST(LabelComponents, RegionVetoAndJoinOnlyPixels) {
  ImageBuffer page = WhitePage(12, 3);
  FillRect(page, 0, 1, 12, 1, 0);  // one dark row
  // Seeds only from column 5 on: the row is still grown whole from there.
  ComponentList<ComponentRecordA> list;
  // The region limits where components start, not how far they grow: the first point is column 5,
  // yet columns 0 to 4 are taken as well. The negative right and bottom set no limit, since row 1
  // still seeds.
  LabelComponents(list, page.width, page.height, DarkAtMost{page.Data(), page.Stride(), 128},
                  LabelRegion{5, 0, -1, -1});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].points[0].x, 5);
  EXPECT_EQ(list[0].points.size(), 12u);
  // A vetoed column cuts the row in two.
  const auto veto = [](int x, int) { return x == 6; };
  LabelComponents(list, page.width, page.height,
                  Excluding(DarkAtMost{page.Data(), page.Stride(), 128}, veto));
  // The vetoed column 6 belongs to neither part, leaving columns 0 to 5 and 7 to 11. Their
  // diagonal neighbours in the rows above and below are light, so nothing bridges the cut.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].points.size(), 6u);
  EXPECT_EQ(list[1].points.size(), 5u);
  // Pixels that may only join: a component starts at a seed and takes them.
  struct SeedAtFour {
    // A plain pointer without ownership; the page has to outlive the labelling that uses the rule.
    const ImageBuffer* p;
    bool Joins(int x, int y) const { return p->Row(y)[x] <= 128; }
    // The row is ignored, so this also answers true at column 4 of the two light rows. The
    // expected 12 points require that a seed satisfies Joins too; a light seed at (4, 0) would
    // make it 13.
    bool Seeds(int x, int) const { return x == 4; }
  };
  LabelComponents(list, page.width, page.height, SeedAtFour{&page});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].points[0].x, 4);
  EXPECT_EQ(list[0].points.size(), 12u);
}

TEST(TextChain, SinglePixelIsASpeckLeftOver) {
  ImageBuffer page = WhitePage(50, 50);
  SetGrey(page, 20, 30, 0);
  ComponentAnalysis<ComponentRecordA> a;
  const ComponentParams params = TextComponentParams(300, 160);
  // With the last argument true the speck still has kind 3 from the classification. The second run
  // below omits it and goes on to the joining, where a speck without a partner ends as 2.
  RunTextComponentChain(a, page.Data(), page.Stride(), page.width, page.height, params, true);
  ASSERT_EQ(a.components.size(), 1u);
  const auto& r = a.components[0];
  EXPECT_EQ(r.Width(), 1);
  EXPECT_EQ(r.Height(), 1);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.gapRatioMax, 0.0);
  EXPECT_EQ(r.kind, 3);
  RunTextComponentChain(a, page.Data(), page.Stride(), page.width, page.height, params);
  EXPECT_EQ(a.components[0].kind, 2);
  // A speck is not a character, so no type size is found and it stays 0. Without a size the line
  // direction falls back to horizontal.
  EXPECT_FLOAT_EQ(a.dominantSizeMm, 0.0f);
  EXPECT_TRUE(a.linesHorizontal);
}

// ---------------------------------------------------------------------------
// Measurements

TEST(MeasureComponents, BoxesAndStrokeGapsMatchTheLiteralWalk) {
  const ImageBuffer page = test::NoisePage(90, 70, 0.5, 77);
  auto list = Label<ComponentRecordA>(page, 160);
  // Needs the boxes that Label has measured, because the gaps are taken inside each box.
  MeasureStrokeGaps(list, page.Data(), page.Stride(), 160);
  const auto expected = LiteralLabel(page, 160);
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& r = list[i];
    int l = 1 << 30, t = l, rr = -1, b = -1;
    for (auto [x, y] : expected[i]) {
      l = std::min(l, x), rr = std::max(rr, x), t = std::min(t, y), b = std::max(b, y);
    }
    ASSERT_EQ(r.left, l);
    ASSERT_EQ(r.top, t);
    ASSERT_EQ(r.right, rr);
    ASSERT_EQ(r.bottom, b);
    // One box goes through three routes, the plain walk, the version on page memory and the one on
    // a pixel predicate. All must agree exactly, as binding holes use a predicate where the text
    // chain uses a threshold.
    const StrokeGapSums sums = LiteralGapSums(page, 160, l, t, rr, b);
    const StrokeGapSums fast = MeasureStrokeGapSums(page.Data(), page.Stride(), 160, l, t, rr, b);
    ASSERT_EQ(fast.rowSum, sums.rowSum) << i;
    ASSERT_EQ(fast.columnSum, sums.columnSum) << i;
    const auto dark = [&](int x, int y) { return page.Row(y)[x] <= 160; };
    const StrokeGapSums generic = MeasureStrokeGapSumsWith(dark, l, t, rr, b);
    ASSERT_EQ(generic.rowSum, sums.rowSum) << i;
    ASSERT_EQ(generic.columnSum, sums.columnSum) << i;
    const float area = static_cast<float>((rr - l + 1) * (b - t + 1));
    // Compared without tolerance, so the expected value has to be divided in float as well; a
    // division in double would differ in the last digits for most ratios.
    EXPECT_EQ(r.gapRatioMax, static_cast<float>(std::max(sums.rowSum, sums.columnSum)) / area);
    EXPECT_EQ(r.gapRatioMin, static_cast<float>(std::min(sums.rowSum, sums.columnSum)) / area);
  }
}

TEST(MeasureComponents, RingHasGapsAndADotHasNone) {
  ImageBuffer page = WhitePage(80, 80);
  Ring(page, 10, 10, 59, 59, 6);
  SetGrey(page, 75, 75, 0);
  auto list = Label<ComponentRecordA>(page, 160);
  MeasureStrokeGaps(list, page.Data(), page.Stride(), 160);
  ASSERT_EQ(list.size(), 2u);
  // A side of 59 with strokes of 6 leaves 59 - 12 = 47 light pixels, in 47 rows and equally in 47
  // columns. Rows through the top and bottom strokes have no gap, and the symmetry makes both
  // ratios equal.
  EXPECT_FLOAT_EQ(static_cast<float>(list[0].gapRatioMax), 47.0f * 47.0f / (59.0f * 59.0f));
  EXPECT_EQ(list[0].gapRatioMin, list[0].gapRatioMax);
  EXPECT_EQ(list[1].Width(), 1);
  EXPECT_EQ(list[1].Height(), 1);
  EXPECT_EQ(list[1].gapRatioMax, 0.0);
}

TEST(MeasureComponents, BoxesAreRecomputedForRecordsWithOtherPoints) {
  ImageBuffer page = WhitePage(10, 10);
  FillRect(page, 2, 2, 3, 3, 0);
  auto list = Label<ComponentRecordA>(page, 128);
  // Static, so the array outlives the record whether points copies it or merely refers to it.
  static const ComponentPointA other[] = {{7, 8}, {9, 9}};
  list[0].points = other;
  // The box from the labelling was 2 to 4 in both directions. Measuring again must replace it, not
  // widen it, or left would remain 2.
  MeasureComponentBoxes(list);
  EXPECT_EQ(list[0].left, 7);
  EXPECT_EQ(list[0].bottom, 9);
}

// ---------------------------------------------------------------------------
// Classification

ComponentRecordA Shaped(int w, int h, double gap) {
  // Corners are inclusive, hence w - 1 and h - 1 for a box of w x h. The record has no points and
  // fits the text scheme, which decides by size and gap ratio.
  ComponentRecordA r;
  r.right = w - 1;
  r.bottom = h - 1;
  r.gapRatioMax = gap;
  return r;
}

TEST(ClassifyComponents, TextSchemeTable) {
  const CharacterSizeWindow window = CharacterSizeWindowFor(300);
  // The table below is written for exactly these limits; if the window changes, the test stops
  // here instead of failing in several unrelated rows.
  ASSERT_EQ(window.min, 14);
  ASSERT_EQ(window.max, 267);
  struct Case {
    int w, h;
    // A double, so that a row can sit right at the limit: 0.2 as a float widens to about
    // 0.200000003 and still must not count as above, while 0.2000001 does.
    double gap;
    int kind;
  } cases[] = {
      {268, 10, 0.9, 6},                     // larger than the window, whatever the gaps
      {267, 267, 0.0, 4},                    // the window max itself is inside
      {1, 1, 0.0, 3},                        // a speck
      {13, 5, 0.0, 3},                       // below the window min
      {14, 3, 0.0, 4},                       // the window min itself is inside
      {5, 5, 0.3, 1},                        // gaps make a character whatever the size
      {40, 40, static_cast<float>(0.2), 4},  // 0.2 itself is not above the limit
      {40, 40, 0.2000001, 1},
  };
  ComponentList<ComponentRecordA> list;
  for (const Case& c : cases) list.Records().push_back(Shaped(c.w, c.h, c.gap));
  list.Records().push_back(Shaped(1, 1, 0.0));
  list.Records().back().kind = 9;  // classified already: kept
  // The order of the tests shows in the table. Size above the window wins over gaps, so 268 x 10
  // with 0.9 is 6, and gaps win over the minimum, so 5 x 5 with 0.3 is 1. The larger side counts:
  // 14 x 3 is inside, 13 x 5 is not.
  ClassifyTextComponents(list, window);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(list[i].kind, cases[i].kind) << i;
  EXPECT_EQ(list.Records().back().kind, 9);
}

TEST(ClassifyComponents, StrictSchemeWithItsShapeTests) {
  // Real components: the shape tests look at the points.
  ImageBuffer page = WhitePage(400, 120);
  Ring(page, 5, 5, 40, 40, 4);             // 0: character
  FillRect(page, 60, 5, 30, 30, 0);        // 1: solid, gap 0, inside: kind 4
  FillRect(page, 100, 5, 5, 5, 0);         // 2: small, gap 0: kind 3
  FillRect(page, 110, 2, 300 - 20, 3, 0);  // 3: larger than the window: kind 6
  // The outline has 396 pixels in a box of 10000, about 4 %, although its gap ratio of 0.96 alone
  // would make it a character.
  Ring(page, 120, 20, 100, 100, 1);        // 4: gaps, but less than a tenth of its box filled: kind 3
  Ring(page, 240, 20, 8, 80, 1);           // 5: 8 x 80: aspect 0.1 exactly is allowed
  auto list = Label<ComponentRecordA>(page, 128);
  MeasureStrokeGaps(list, page.Data(), page.Stride(), 128);
  ASSERT_EQ(list.size(), 6u);
  // Finds a component by one of its pixels, because list positions follow the scan and not the
  // drawing order: the bar starts in row 2 and comes before the ring drawn first. A light pixel
  // gives -1.
  const auto kindAt = [&](int x, int y) {
    for (const auto& r : list) {
      for (const auto& p : r.points) {
        if (p.x == x && p.y == y) return r.kind;
      }
    }
    return -1;
  };
  ClassifyComponentsStrict(list, CharacterSizeWindowFor(300));
  EXPECT_EQ(kindAt(5, 5), 1);
  EXPECT_EQ(kindAt(60, 5), 4);
  EXPECT_EQ(kindAt(100, 5), 3);
  EXPECT_EQ(kindAt(110, 2), 6);
  EXPECT_EQ(kindAt(120, 20), 3);
  EXPECT_EQ(kindAt(240, 20), 1);
  // The enhancer's codes.
  for (auto& r : list) r.kind = 0;
  // The shapes are judged as before and only the codes differ: rejected becomes 4 instead of 3,
  // gapless 5 instead of 4, and large 7 instead of 6.
  ClassifyComponentsStrict(list, CharacterSizeWindowFor(300), StrictKindCodes{1, 4, 5, 7});
  EXPECT_EQ(kindAt(60, 5), 5);
  EXPECT_EQ(kindAt(100, 5), 4);
  EXPECT_EQ(kindAt(110, 2), 7);
}

TEST(IsThinComponent, PassCountMatchesLiteralPeeling) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const ImageBuffer page = test::NoisePage(60, 50, 0.62, seed);
    const auto list = Label<ComponentRecordB>(page, 160);
    for (const auto& r : list) {
      const int literal = LiteralPeelingPasses(r);
      // The cap of 1000 is out of reach, since a component inside a 60 x 50 page is gone after at
      // most 25 passes; the call therefore returns the full count.
      ASSERT_EQ(CountPeelingPasses(r.points, r.left, r.top, r.right, r.bottom, 1000), literal);
      // The longer side sets the limit, and the sum is cut to an integer: side 10 gives 3.5 and so
      // 3 passes. A component that needs exactly the limit still counts as thin.
      const int limit = static_cast<int>(static_cast<float>(std::max(r.Width(), r.Height())) * 0.25f + 1.0f);
      ASSERT_EQ(IsThinComponent(r), literal <= limit);
    }
  }
}

TEST(IsThinComponent, LimitAndEarlyStop) {
  // A solid n x n square needs ceil(n / 2) passes; the limit is
  // trunc(n x factor + 1).
  struct Case {
    int side;
    float factor;
    bool thin;
  } cases[] = {{1, 0.25f, true},   // 1 pass, limit 1
               {4, 0.25f, true},   // 2 passes, limit 2
               {5, 0.25f, false},  // 3 passes, limit 2
               {12, 0.5f, true},   // 6 passes, limit 7
               {12, 0.15f, false}};
  // The last row fails because 12 x 0.15 + 1 = 2.8 is cut to 2, while the square needs 6 passes.
  for (const Case& c : cases) {
    ImageBuffer page = WhitePage(c.side + 2, c.side + 2);
    FillRect(page, 1, 1, c.side, c.side, 0);
    const auto list = Label<ComponentRecordA>(page, 128);
    EXPECT_EQ(IsThinComponent(list[0], c.factor), c.thin) << c.side;
    // The capped count stops right after the cap.
    EXPECT_EQ(CountPeelingPasses(list[0].points, list[0].left, list[0].top, list[0].right, list[0].bottom, 1),
              std::min(2, (c.side + 1) / 2));
  }
}

// ---------------------------------------------------------------------------
// Type size

TEST(EstimateTypeSize, BinsAndTies) {
  // Sizes are cut to whole pixels: 3.7 x 300 / 25.4 = 43.7 gives 43. A height falls into the first
  // size strictly above it, so 40 belongs to 3.7 mm, 46 to 4.23 mm, and 59 passes 58 and lands at
  // 62, which is 5.29 mm.
  ASSERT_EQ(TypeSizePixels(3.7f, 300), 43);
  ASSERT_EQ(TypeSizePixels(4.23f, 300), 49);
  ASSERT_EQ(TypeSizePixels(4.94f, 300), 58);
  ASSERT_EQ(TypeSizePixels(5.29f, 300), 62);
  const CharacterSizeWindow window = CharacterSizeWindowFor(300);
  struct Case {
    std::vector<int> heights;
    float before;
    float after;
  } cases[] = {
      {{59}, 0.0f, 5.29f},              // a 5 mm letter: the first size above 59 px
      {{40, 40, 46, 46}, 0.0f, 4.23f},  // a tie between 3.7 and 4.23 goes to the larger
      {{40, 40, 46}, 0.0f, 3.7f},
      {{}, 4.94f, 4.94f},         // no character: the size is kept
      {{13, 268}, 4.94f, 4.94f},  // heights outside the window do not count
      {{14}, 0.0f, 1.76f},        // the window min counts: first bin
      {{250}, 0.0f, 22.14f},      // 224 px (18.97 mm) <= 250 < 261 px (22.14 mm): the last bin
      {{261}, 0.0f, 0.0f},        // at or above 22.14 mm: no bin
  };
  for (const Case& c : cases) {
    ComponentList<ComponentRecordA> list;
    for (int h : c.heights) {
      ComponentRecordA r = Shaped(20, h, 0.5);
      r.kind = 1;
      list.Records().push_back(r);
    }
    TypeSizeHistogram histogram;
    // Filled with a wrong value on purpose of the check below: counts that the estimate fails to
    // clear would push the total above the number of letters.
    histogram.fill(7);
    float dominant = c.before;
    EstimateTypeSize(list, window, 300, histogram, dominant);
    EXPECT_FLOAT_EQ(dominant, c.after);
    int total = 0;
    for (int v : histogram) total += v;
    // At most, not equal, because heights outside the window and those at or above the largest
    // size enter no bin.
    EXPECT_LE(total, static_cast<int>(c.heights.size()));
  }
}

TEST(EstimateTypeSize, HeightAtOrAboveTheLargestSizeFallsIntoNoBin) {
  ComponentList<ComponentRecordA> list;
  ComponentRecordA r = Shaped(20, TypeSizePixels(22.14f, 300), 0.5);
  r.kind = 1;
  list.Records().push_back(r);
  // Left unfilled before the call, so the zeros expected at the end have to come from the estimate
  // itself, even when no letter reaches a bin.
  TypeSizeHistogram histogram;
  float dominant = 3.0f;
  EstimateTypeSize(list, CharacterSizeWindowFor(300), 300, histogram, dominant);
  EXPECT_FLOAT_EQ(dominant, 3.0f);
  for (int v : histogram) EXPECT_EQ(v, 0);
}

TEST(EstimateTypeSize, FourteenSizesFromTheFifth) {
  // Bins 0..13 are the table entries 4..17: a 40 px letter lies in the
  // 3.7 mm bin, which is bin 1 there.
  ComponentList<ComponentRecordA> list;
  ComponentRecordA r = Shaped(20, 40, 0.5);
  r.kind = 1;
  list.Records().push_back(r);
  TypeSizeHistogram histogram;
  float dominant = 0.0f;
  // The histogram index is counted from the first size used: 3.7 mm is table entry 5 and lands in
  // bin 5 - 4 = 1. The size returned must add the offset again, or bin 1 would yield the second
  // entry of the whole table.
  EstimateTypeSize(list, CharacterSizeWindowFor(300, kTextDirectionWindowMinPerDpi), 300, histogram, dominant,
                   4);
  EXPECT_EQ(histogram[1], 1);
  EXPECT_FLOAT_EQ(dominant, 3.7f);
}

// ---------------------------------------------------------------------------
// Line direction

ComponentList<ComponentRecordA> CharacterGrid(int rows, int cols, int size, int pitchX, int pitchY) {
  ComponentList<ComponentRecordA> list;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      ComponentRecordA r;
      r.kind = 1;
      // The pitch runs from one left edge to the next, so the space between neighbours is pitch
      // minus size: 60 - 49 = 11 px within a line against 120 - 49 = 71 px between lines.
      r.left = 20 + j * pitchX;
      r.top = 20 + i * pitchY;
      r.right = r.left + size - 1;
      r.bottom = r.top + size - 1;
      list.Records().push_back(r);
    }
  }
  return list;
}

TEST(DetectTextLineDirection, RowsColumnsAndNoSize) {
  // 4.23 mm type: c = 49 px. Lines of 30 characters 60 px apart, lines 120 px apart.
  const auto rows = CharacterGrid(8, 30, 49, 60, 120);
  EXPECT_TRUE(DetectTextLineDirection(rows, 2000, 1200, 4.23f, 300));
  // The same layout turned by a quarter, with the page sides exchanged as well, so that the answer
  // changes through the direction alone.
  const auto columns = CharacterGrid(30, 8, 49, 120, 60);
  EXPECT_FALSE(DetectTextLineDirection(columns, 1200, 2000, 4.23f, 300));
  // The vertical grid again, but without a type size there is no scale to judge it by, and the
  // answer falls back to horizontal.
  EXPECT_TRUE(DetectTextLineDirection(columns, 1200, 2000, 0.0f, 300));
  const ComponentList<ComponentRecordA> empty;
  EXPECT_TRUE(DetectTextLineDirection(empty, 100, 100, 4.23f, 300));
}

TEST(CountProfileLines, TheWalk) {
  // c = 10, t = 30, g = 2: a line must be longer than 5 after its first entry
  // and follow a gap longer than 2.
  const std::vector<int64_t> profile = {0,  0,  0,  40, 40, 40, 40, 40, 40, 40, 0,  // counted
                                        40, 40, 40, 40, 40, 40, 40, 0,              // gap too short
                                        0,  0,  0,  40, 40, 40, 40, 40, 40, 0,      // line too short
                                        0,  0,  0,  40, 40, 40, 40, 40, 40, 40};    // still open at the end
  const ProfileLines lines = CountProfileLines(profile, 10, 2);
  EXPECT_EQ(lines.counted, 1);
  // The profile has 7 + 7 + 6 + 7 = 27 entries above t, and these count here whether or not their
  // line was accepted. 27 / 10 + 0.4999 = 3.1999 is cut to 3 expected lines, against 1 counted.
  EXPECT_EQ(lines.expected, static_cast<int>(27.0f / 10.0f + 0.4999f));
}

// One line after one gap, each limit on its boundary (c = 10, t = 30, g = 2).
TEST(CountProfileLines, EachLimitOnItsBoundary) {
  struct Case {
    int gap, line;  // the line's entries after its first
    int64_t value;
    int counted;
  };
  const Case cases[] = {
      {3, 6, 40, 1}, {2, 6, 40, 0},  // a gap of exactly g is too short
      {3, 5, 40, 0},                 // a line of exactly c / 2 is too short
      {3, 6, 31, 1}, {3, 6, 30, 0},  // exactly t is not above it
  };
  for (const Case& c : cases) {
    std::vector<int64_t> profile(static_cast<size_t>(c.gap), 0);
    profile.insert(profile.end(), static_cast<size_t>(c.line + 1), c.value);
    // The closing zero ends the line. A line still open at the end of the profile is not counted,
    // and every case would then give 0.
    profile.push_back(0);
    EXPECT_EQ(CountProfileLines(profile, 10, 2).counted, c.counted)
        << "gap " << c.gap << " line " << c.line << " value " << c.value;
  }
}

// ---------------------------------------------------------------------------
// Overlap and joining

TEST(RectsOverlap, SharedEdgesDoNotOverlap) {
  struct Case {
    Box a, b;
    bool overlap;
  } cases[] = {{{0, 0, 0, 2, 2}, {0, 2, 2, 4, 4}, false},
               {{0, 0, 0, 2, 2}, {0, 1, 1, 4, 4}, true},
               {{0, 5, 5, 5, 9}, {0, 5, 5, 5, 9}, false},  // both of extent 0 in x
               {{0, 0, 0, 10, 10}, {0, 3, 3, 4, 4}, true}};
  for (const Case& c : cases) {
    // Tested in both orders, because the joining passes the part first and the partner second, and
    // the answer must not depend on that.
    EXPECT_EQ(RectsOverlap(c.a, c.b), c.overlap);
    EXPECT_EQ(RectsOverlap(c.b, c.a), c.overlap);
  }
}

std::vector<Box> RandomBoxes(int count, int page, unsigned seed, int largestSide) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pos(0, page), side(0, largestSide), kind(1, 6);
  std::vector<Box> boxes;
  for (int i = 0; i < count; ++i) {
    const int l = pos(rng), t = pos(rng);
    int k = kind(rng);
    // Folds kind 5 into 3, so small parts come up twice as often as the others and 5 does not
    // occur.
    if (k == 5) k = 3;
    // The braces fix the order of the two draws from left to right, so a seed gives the same boxes
    // on each run with the same library. Boxes may reach beyond the page size, which the joining
    // does not use.
    boxes.push_back({k, l, t, l + side(rng), t + side(rng)});
  }
  return boxes;
}

TEST(JoinCharacterParts, SameResultAsComparingEveryPair) {
  JoinRule attach = AttachPartsRule();
  attach.gapless = 4;  // the random kinds use 1..4 and 6
  attach.small = 3;
  attach.smallLeftover = 3;
  const JoinRule rules[] = {JoinRule{}, attach};
  for (unsigned seed = 1; seed <= 8; ++seed) {
    for (const JoinRule& rule : rules) {
      for (bool horizontal : {true, false}) {
        // Built anew for each rule and direction, as LiteralJoin rewrites the kinds in place. Odd
        // seeds give small scattered boxes, even seeds large ones with many overlaps.
        std::vector<Box> boxes = RandomBoxes(600, 1500, seed, seed % 2 ? 60 : 250);
        // Must be taken before LiteralJoin runs, or the list would start from kinds that are
        // already joined.
        auto list = FromBoxes(boxes);
        // Seeds 3 and 6 run without a type size, which leaves the extents alone as reach for
        // gapless parts.
        const float size = seed % 3 ? 4.23f : 0.0f;
        LiteralJoin(boxes, size, 300, horizontal, rule);
        JoinCharacterParts(list, size, 300, horizontal, rule);
        for (size_t i = 0; i < boxes.size(); ++i) ASSERT_EQ(list[i].kind, boxes[i].kind) << seed << " " << i;
      }
    }
  }
}

TEST(JoinCharacterParts, SmallPartLimit) {
  // One character far from everything; n specks lying on its line.
  for (int specks : {10000, 10001}) {
    std::vector<Box> boxes = {{1, 0, 0, 40, 40}};
    // Specks have extent 0 and the character 40, so the reach is 60 along the line and 20 across.
    // The specks lie at most 54 and 10 from the centre (20, 20), so each can join the character
    // directly.
    for (int i = 0; i < specks; ++i) boxes.push_back({3, 45 + i % 30, 10 + i % 20, 45 + i % 30, 10 + i % 20});
    auto list = FromBoxes(boxes);
    JoinCharacterParts(list, 4.23f, 300, true, JoinRule{});
    int joined = 0, kept = 0;
    for (const auto& r : list) {
      joined += r.kind == 1;
      kept += r.kind == 3;
    }
    if (specks == 10000) {
      EXPECT_EQ(joined, 1 + specks);
      EXPECT_EQ(kept, 0);
    } else {
      // One speck over the limit and none is joined. They keep kind 3 instead of turning into
      // leftovers of kind 2, which tells a skipped joining from one that found no partner.
      EXPECT_EQ(joined, 1);
      EXPECT_EQ(kept, specks);
    }
  }
  // The enhancer's and the text direction's limit of 30000.
  EXPECT_EQ(AttachPartsRule().smallLimit, 30000);
  EXPECT_EQ(TextDirectionAnalyzerParams(300, 200).join.smallLimit, 30000);
}

TEST(JoinCharacterParts, SpecksAndLineDirection) {
  // A 40 x 40 character at (100..139, 100..139): extents 39, centre (119, 119).
  const Box character{1, 100, 100, 139, 139};
  struct Case {
    Box speck;
    bool horizontal;
    int kind;
  } cases[] = {
      {{3, 119, 119, 119, 119}, true, 1},   // inside the character's box
      {{3, 300, 300, 300, 300}, true, 2},   // far away
      {{3, 175, 119, 176, 120}, true, 1},   // beside it on its line (|dx| 56 <= 3 x 40 / 2)
      {{3, 119, 175, 120, 176}, true, 2},   // below it: not on a horizontal line
      {{3, 119, 175, 120, 176}, false, 1},  // below it in a vertical line: a comma joins
      {{3, 175, 119, 176, 120}, false, 2},  // beside it in a vertical line
  };
  for (const Case& c : cases) {
    auto list = FromBoxes({character, c.speck});
    JoinCharacterParts(list, 4.23f, 300, c.horizontal, JoinRule{});
    EXPECT_EQ(list[1].kind, c.kind) << c.speck.left << "," << c.speck.top << " " << c.horizontal;
  }
  // A gapless part joins a character whose centre lies nearer than half the
  // extents plus one type size: (39 + 20) / 2 + 49 = 78.
  for (int dx : {77, 78}) {
    // The part is 20 wide and centred at height 119 like the character, so the distance of the
    // centres is exactly dx.
    auto list = FromBoxes({character, {4, 119 + dx - 10, 109, 119 + dx + 10, 129}});
    JoinCharacterParts(list, 4.23f, 300, true, JoinRule{});
    EXPECT_EQ(list[1].kind, dx < 78 ? 1 : 2) << dx;
  }
}

TEST(JoinCharacterParts, SeesKindsAsTheyStand) {
  // A chain of gapless parts: each joins the one before it once that one has
  // become a character.
  auto list = FromBoxes({{1, 0, 0, 20, 20}, {4, 60, 0, 80, 20}, {4, 120, 0, 140, 20}, {4, 400, 0, 420, 20}});
  // With 3.7 mm the reach is (20 + 20) / 2 + 43 = 63 and neighbouring centres are 60 apart. The
  // third box is 120 from the character and joins through the second, which comes earlier in the
  // list; the fourth is 280 from the third and stays out.
  JoinCharacterParts(list, 3.7f, 300, true, JoinRule{});
  EXPECT_EQ(list[1].kind, 1);
  EXPECT_EQ(list[2].kind, 1);
  EXPECT_EQ(list[3].kind, 2);
}

// ---------------------------------------------------------------------------
// Keeping the characters

TEST(KeepCharacterPixels, WhitensAllButCharactersPaddingIncluded) {
  ImageBuffer colour = WhitePage(7, 4, 24);
  // Sets the padding bytes as well, so the check at the end of each row can tell whether they were
  // whitened or left alone.
  for (auto& b : colour.pixels) b = 9;
  ImageBuffer grey = WhitePage(7, 4);
  SetGrey(grey, 1, 1, 0);
  SetGrey(grey, 5, 2, 0);
  auto list = Label<ComponentRecordA>(grey, 128);
  ASSERT_EQ(list.size(), 2u);
  // Kinds are given by hand: the pixel at (1, 1) is a character and keeps its colour, the one at
  // (5, 2) is not and must vanish like the background.
  list[0].kind = 1;
  list[1].kind = 3;
  KeepCharacterPixels(list, colour.Data(), colour.width, colour.height, 24);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 7; ++x) {
      const uint8_t expected = (x == 1 && y == 1) ? 9 : 255;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(colour.Row(y)[3 * x + c], expected) << x << "," << y;
    }
    // Seven pixels of three bytes fill 21 bytes; the rest of the stride is padding and has to be
    // white too.
    for (int i = 21; i < colour.Stride(); ++i) EXPECT_EQ(colour.Row(y)[i], 255);
  }
  KeepCharacterPixels(list, nullptr, 7, 4, 24);  // nothing to write through
}

}  // namespace
}  // namespace velodoc
