// The operations the border and hole removers share.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/photo.hpp>
#include <optional>
#include <random>
#include <set>

#include "cleanup/CharacterShape.h"
#include "cleanup/RemovalShared.h"
#include "tests/cleanup/CleanupFixtures.h"

namespace velodoc {
namespace {

using test::TestPage;

TEST(SharedOps, DilateDarkPixelsIsAThreeByThreeMinimumClippedAtThePage) {
  TestPage page(6, 5, false, 200);
  page.Set(0, 0, 10);
  page.Set(4, 2, 20);
  DilateDarkPixels(page.gray.Data(), 6, 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      uint8_t want = 200;
      if (x >= 3 && x <= 5 && y >= 1 && y <= 3) want = 20;
      if (x <= 1 && y <= 1) want = 10;
      EXPECT_EQ(page.Grey(x, y), want) << x << "," << y;
    }
  }
}

// The covered set must be the union of the clipped squares, in both the
// per-square and the mask form.
TEST(SharedOps, SquaresCoverExactlyTheirUnion) {
  const int w = 90, h = 70;
  std::mt19937 rng(7);
  for (int r : {0, 1, 4, 12}) {
    for (int n : {1, 40, 3000}) {
      std::vector<ComponentPointB> points;
      std::uniform_int_distribution<int> px(0, w - 1), py(0, h - 1);
      for (int i = 0; i < n; ++i)
        points.push_back({static_cast<int16_t>(px(rng)), static_cast<int16_t>(py(rng))});
      std::set<std::pair<int, int>> want, got;
      for (size_t i = 0; i < points.size(); ++i) {
        if (i % 5 == 3) continue;  // skipped centres
        const auto& p = points[i];
        want.insert({p.x, p.y});
        for (int k = -r; k < r; ++k)
          for (int j = -r; j < r; ++j)
            if (p.x + j >= 0 && p.x + j < w && p.y + k >= 0 && p.y + k < h) want.insert({p.x + j, p.y + k});
      }
      CoverSquares(
          points, r, w, h, [&](const ComponentPointB& p) { return (&p - points.data()) % 5 == 3; },
          [&](int y, int x0, int x1) {
            ASSERT_TRUE(y >= 0 && y < h && x0 >= 0 && x1 <= w && x0 < x1);
            for (int x = x0; x < x1; ++x) got.insert({x, y});
          });
      EXPECT_EQ(got, want) << "r " << r << " n " << n;
    }
  }
}

class LineMaskTest : public testing::Test {
 protected:
  static constexpr int kW = 200, kH = 300;
  LineMask mask;
  std::vector<std::pair<int, int>> Marked() const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (mask.Protects(x, y)) out.push_back({x, y});
    return out;
  }
};

TEST_F(LineMaskTest, SquaresAreClippedAndAtLeastFourWide) {
  BuildLineMask({}, kW, kH, mask);
  MarkLineSquare(mask, 0, 0, 4);
  EXPECT_EQ(Marked(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  BuildLineMask({}, kW, kH, mask);
  MarkLineSquare(mask, 50, 50, 6);  // h = 3: rows and columns 47..52
  EXPECT_EQ(Marked().size(), 36u);
  EXPECT_TRUE(mask.Protects(47, 47));
  EXPECT_TRUE(mask.Protects(52, 52));
  MarkLineSquare(mask, -1, 10, 6);  // a centre outside the page marks nothing
  EXPECT_EQ(Marked().size(), 36u);
}

TEST_F(LineMaskTest, VerticalSegmentsAreSampledEveryHalfPixel) {
  // From 100 to 101.2 the samples are 100, 100.5 and 101: detector rows 100
  // and 101, buffer rows H - 101 and H - 102, squares of half-size 2.
  const LineSegment segment{20.0, 100.0, 20.0, 101.2, 1.0, 0.0, 0.0};
  BuildLineMask(std::span<const LineSegment>(&segment, 1), kW, kH, mask);
  const auto marked = Marked();
  EXPECT_EQ(marked.size(), 4u * 5u);  // columns 18..21, rows H-104 .. H-100
  EXPECT_TRUE(mask.Protects(18, kH - 104));
  EXPECT_TRUE(mask.Protects(21, kH - 100));
  EXPECT_FALSE(mask.Protects(20, kH - 105));
}

TEST_F(LineMaskTest, FrameNeedsLinesBothWays) {
  const LineSegment rule{5.0, 150.0, 195.0, 150.0, 1.0, 0.0, 0.0};
  BuildLineMask(std::span<const LineSegment>(&rule, 1), kW, kH, mask);
  EXPECT_FALSE(FindLineFrame(mask).has_value());  // rows qualify, no column does

  const LineSegment box[4] = {{10, 20, 190, 20, 1, 0, 0},
                              {10, 280, 190, 280, 1, 0, 0},
                              {10, 20, 10, 280, 1, 0, 0},
                              {190, 20, 190, 280, 1, 0, 0}};
  BuildLineMask(box, kW, kH, mask);
  const auto frame = FindLineFrame(mask);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->left, 8);
  EXPECT_EQ(frame->right, 191);
  EXPECT_EQ(frame->top, kH - 283);
  EXPECT_EQ(frame->bottom, kH - 20);
  EXPECT_FALSE(FindLineFrame(LineMask{}).has_value());
}

// Labels one page's dark components (value <= 160) as layout-B records.
ComponentList<ComponentRecordB> Label(TestPage& page) {
  ComponentList<ComponentRecordB> list;
  LabelComponents(list, page.Width(), page.Height(), DarkAtMost{page.gray.Data(), page.gray.Stride(), 160});
  MeasureComponentBoxes(list);
  return list;
}

// The component whose box holds column x.
const ComponentRecordB& At(const ComponentList<ComponentRecordB>& list, int x) {
  for (const auto& r : list)
    if (r.left <= x && x <= r.right) return r;
  static const ComponentRecordB none;
  ADD_FAILURE() << "no component at column " << x;
  return none;
}

TEST(CharacterShape, RingsAreCharactersSolidSquaresAndBlotsAreNot) {
  TestPage page(300, 200, false);
  page.Annulus(40, 40, 20, 14);  // a letter
  page.Rect(120, 20, 40, 40);    // a solid 40 x 40 square: about 20 peeling passes against 11
  page.Rect(200, 20, 8, 60);     // a bar: too thin a skeleton to be a letter by itself
  auto list = Label(page);
  ASSERT_EQ(list.size(), 3u);
  CharacterShapePage shapePage{page.gray.Data(), 300, 200, 300, 160, CharacterSizeWindowFor(300)};
  CCharacterShapeTest test;
  EXPECT_TRUE(test.IsCharacterLike(At(list, 40), kBorderCharacterRule, shapePage));
  EXPECT_TRUE(test.IsCharacterLike(At(list, 40), kHoleCharacterRule, shapePage));
  EXPECT_FALSE(IsThinComponent(At(list, 130)));
  EXPECT_FALSE(test.IsCharacterLike(At(list, 130), kBorderCharacterRule, shapePage));
  EXPECT_FALSE(test.IsCharacterLike(At(list, 204), kBorderCharacterRule, shapePage));
  // Thinning a 6-pixel stroke takes about three passes, the last finding nothing.
  test.ThinComponent(At(list, 40), 300, 200);
  EXPECT_GE(test.PassCount(), 3);
  EXPECT_LE(test.PassCount(), 5);
  EXPECT_GT(test.SkeletonLength(At(list, 40)), 100);
}

TEST(CharacterShape, StrokeWidthVariation) {
  TestPage page(200, 100, false);
  page.Rect(10, 10, 30, 1);      // one pixel high: no row is examined
  page.Annulus(80, 40, 20, 15);  // even strokes
  page.Rect(120, 10, 41, 41);    // a solid blot: widths at its edges only, all 40
  auto list = Label(page);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(StrokeWidthVariation(At(list, 20), page.gray.Data(), page.gray.Stride(), 160), 0.0f);
  EXPECT_LT(StrokeWidthVariation(At(list, 80), page.gray.Data(), page.gray.Stride(), 160), 0.6f);
  // Mixed widths: a ring with one thick side varies more.
  TestPage uneven(200, 100, false);
  uneven.Annulus(80, 40, 20, 15);
  uneven.Rect(58, 25, 12, 30);
  auto unevenList = Label(uneven);
  EXPECT_GT(StrokeWidthVariation(At(unevenList, 80), uneven.gray.Data(), uneven.gray.Stride(), 160),
            StrokeWidthVariation(At(list, 80), page.gray.Data(), page.gray.Stride(), 160));
}

// The inpainting on the masked region's box gives the page's own result.
TEST(Inpainting, TheBoundingBoxGivesTheWholePageResult) {
  const int w = 160, h = 120;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> v(0, 255);
  for (int trial = 0; trial < 4; ++trial) {
    TestPage page(w, h, true);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        page.SetBgr(x, y, static_cast<uint8_t>(v(rng)), static_cast<uint8_t>((x * 3 + y) & 255),
                    static_cast<uint8_t>(y * 2));
    std::vector<ComponentPointB> points;
    // A blob in the middle and, on later trials, one against an edge.
    for (int y = 50; y < 60; ++y)
      for (int x = 70; x < 78 + trial; ++x)
        points.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
    if (trial >= 2) points.push_back({0, static_cast<int16_t>(10 + trial)});
    if (trial == 3) points.push_back({static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1)});

    // The whole page through cv::inpaint.
    cv::Mat full(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) std::memcpy(full.ptr(y), page.colour.Row(y), 3 * w);
    cv::Mat mask = cv::Mat::zeros(h, w, CV_8UC1);
    CoverSquares(points, 2, w, h, [&](int y, int x0, int x1) {
      for (int x = x0; x < x1; ++x) mask.at<uint8_t>(y, x) = 255;
    });
    cv::Mat want;
    cv::inpaint(full, mask, want, 3, cv::INPAINT_TELEA);

    const InpaintPart part{points, 2};
    InpaintParts(page.View(), std::span<const InpaintPart>(&part, 1));
    for (int y = 0; y < h; ++y) {
      ASSERT_EQ(std::memcmp(want.ptr(y), page.colour.Row(y), 3 * w), 0) << "trial " << trial << " row " << y;
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = page.colour.Row(y) + 3 * x;
        ASSERT_EQ(page.Grey(x, y), GreyOf(p[0], p[1], p[2]));
      }
    }
  }
}

TEST(Inpainting, AnEmptyMaskLeavesColoursAndRebuildsTheGrey) {
  TestPage page(33, 17, true);
  page.SetBgr(3, 4, 10, 20, 200);
  page.gray.Row(4)[3] = 0;  // a grey plane out of step with the colour plane
  const ImageBuffer before = page.colour;
  InpaintParts(page.View(), {});
  EXPECT_EQ(page.colour.pixels, before.pixels);
  EXPECT_EQ(page.Grey(3, 4), GreyOf(10, 20, 200));
}

// The removers protect ruled lines up to 2 % of the page from its edges: a
// line 3 % from the top is protected, one 1 % from it is not.
TEST(ProtectedLines, ReachToTwoPercentOfTheEdges) {
  for (const int top : {30, 10}) {
    TestPage page(1000, 1000, false);
    page.Rect(300, top, 400, 3);
    LineMask mask;
    std::optional<PageRect> frame;
    DetectProtectedLines(page.gray.Data(), 1000, 1000, mask, frame);
    const auto marked = std::count_if(mask.bytes.begin(), mask.bytes.end(), [](uint8_t v) { return v != 0; });
    EXPECT_EQ(marked > 0, top == 30) << top;
  }
}

}  // namespace
}  // namespace velodoc
