// The line-segment skew: the vote over a segment list (exact) and the
// detector on generated pages (within tolerances).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/LineSkewDetector.h"
#include "tests/analysis/SkewFixtures.h"

namespace velodoc {
namespace {

constexpr int kW = 2480, kH = 3508;  // A4 at 300 DPI: margins 124 and 175 at 0.05
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// A segment of the given length and direction (degrees, y down) centred at
// (cx, cy).
DetectedSegment Seg(double cx, double cy, double lengthPx, double angleDeg, double width = 2.0) {
  const double dx = std::cos(angleDeg * kDegToRad) * lengthPx / 2,
               dy = std::sin(angleDeg * kDegToRad) * lengthPx / 2;
  return {cx - dx, cy - dy, cx + dx, cy + dy, width};
}

LineVote Vote(const std::vector<DetectedSegment>& s) {
  return VoteLineSegments(s, kW, kH, 300, 10, 0.05f);
}

TEST(LineSkewVote, FoldingAndBins) {
  struct Case {
    double angle;
    int bin;
  };
  // Within +-0.5 into bin 45; +44.4 into 89, -44.4 into 1; +-44.6 and +-45
  // into bin 0.
  const Case cases[] = {{0.0, 45},  {0.3, 45}, {-0.3, 45}, {0.5, 46}, {-0.5, 44}, {2.0, 47},   {44.4, 89},
                        {-44.4, 1}, {44.6, 0}, {-44.6, 0}, {45.0, 0}, {-45.0, 0}, {10.49, 55}, {-10.51, 34}};
  for (const Case& c : cases) EXPECT_EQ(LineAngleBin(c.angle), c.bin) << c.angle;

  EXPECT_EQ(FoldedSegmentAngle(100, 100, 100.0005, 900), 0.0);  // a vertical rule counts as 0
  EXPECT_NEAR(FoldedSegmentAngle(0, 0, 100, 100), 45.0, 1e-6);
  EXPECT_NEAR(FoldedSegmentAngle(0, 0, 100, 3000), std::atan(30.0) * 180 / 3.1415927 - 90,
              1e-12);  // steep: -1.9
  EXPECT_NEAR(FoldedSegmentAngle(0, 0, 100, -3000), 90 - std::atan(30.0) * 180 / 3.1415927, 1e-12);
  EXPECT_GT(FoldedSegmentAngle(0, 0, 1000, 20), 0.0);  // drops to the right: positive
}

TEST(LineSkewVote, LengthAndMarginFilters) {
  struct Case {
    DetectedSegment s;
    bool kept;
  };
  const Case cases[] = {
      {{500, 1000, 618.9, 1000, 2}, false},   // trunc(118.9) = 118 px = 9.99 mm
      {{500, 1000, 619.0, 1000, 2}, true},    // 119 px = 10.08 mm
      {{124, 1000, 1000, 1000, 2}, true},     // on the margin line
      {{123.9, 1000, 1000, 1000, 2}, false},  // one end inside the left strip
      {{500, 3333, 1000, 3333, 2}, true},     // H - my
      {{500, 3333.5, 1000, 1500, 2}, false},  // one end below it
      {{2356, 174, 2000, 600, 2}, false},     // one end in the top strip
  };
  for (const Case& c : cases) {
    const LineVote v = Vote({c.s});
    EXPECT_EQ(v.kept.size(), c.kept ? 1u : 0u) << c.s.x1 << "," << c.s.y1;
    if (c.kept) {
      EXPECT_DOUBLE_EQ(v.kept[0].lengthMm, std::trunc(std::hypot(c.s.x2 - c.s.x1, c.s.y2 - c.s.y1)) /
                                               static_cast<double>(static_cast<float>(300 / 25.4)));
    }
  }
}

TEST(LineSkewVote, SuccessNeedsMoreThan120MmAndWeightAbove01) {
  struct Case {
    double lengthPx;
    double width;
    bool success;
  };
  const Case cases[] = {
      {1181, 2.0, false},      // 100 mm
      {1417, 2.0, false},      // 119.97 mm
      {1418, 2.0, true},       // 120.06 mm
      {1536, 0.00077, true},   // 130 mm, S = 0.1001
      {1536, 0.00076, false},  // S = 0.0988
  };
  for (const Case& c : cases) {
    const LineVote v = Vote({{300, 1500, 300 + c.lengthPx, 1500, c.width}});
    EXPECT_EQ(v.success, c.success) << c.lengthPx << " " << c.width;
    EXPECT_EQ(v.winningBin, 45);
    if (c.success) {
      EXPECT_EQ(v.angle, 0.0);
    }
  }
}

TEST(LineSkewVote, WinningBinAndNeighboursGiveTheWeightedMean) {
  const std::vector<DetectedSegment> segs = {
      Seg(1200, 800, 1500, 3.0, 3.0),    // bin 48, the heaviest
      Seg(1200, 1200, 1200, 2.0, 2.0),   // bin 47
      Seg(1200, 1600, 1200, 4.2, 2.0),   // bin 49
      Seg(1200, 2000, 1200, 5.0, 2.0),   // bin 50: two away, dropped
      Seg(1200, 2400, 1200, -3.0, 2.0),  // bin 42: dropped
  };
  const LineVote v = Vote(segs);
  ASSERT_TRUE(v.success);
  EXPECT_EQ(v.winningBin, 48);
  ASSERT_EQ(v.kept.size(), 3u);
  double s = 0, a = 0, total = 0;
  for (const LineSegment& k : v.kept) {
    s += k.width * k.lengthMm;
    a += k.width * k.lengthMm * k.angle;
  }
  for (const DetectedSegment& d : segs)
    total += std::trunc(std::hypot(d.x2 - d.x1, d.y2 - d.y1)) /
             static_cast<double>(static_cast<float>(300 / 25.4));
  EXPECT_DOUBLE_EQ(v.angle, a / s);
  EXPECT_NEAR(v.angle, (3 * 127 * 3.0 + 2 * 101.6 * 2.0 + 2 * 101.6 * 4.2) / (3 * 127 + 2 * 101.6 * 2), 0.01);
  EXPECT_DOUBLE_EQ(v.totalMm, total);  // the total counts the dropped segments too
}

TEST(LineSkewVote, TiesGoToTheLowerBinAndTheEndBinsAreNotNeighbours) {
  {
    const LineVote v = Vote({Seg(1200, 1000, 1500, -5.0), Seg(1200, 2000, 1500, 5.0)});
    EXPECT_EQ(v.winningBin, 40);
    ASSERT_EQ(v.kept.size(), 1u);
    EXPECT_LT(v.kept[0].angle, 0.0);
  }
  {
    // 44.6 (bin 0) wins; 44.4 (bin 89) is not its neighbour, -44.4 (bin 1) is.
    const LineVote v =
        Vote({Seg(1200, 1000, 1500, 44.6, 4.0), Seg(1200, 1800, 1500, 44.4), Seg(1200, 2600, 1500, -44.4)});
    EXPECT_EQ(v.winningBin, 0);
    ASSERT_EQ(v.kept.size(), 2u);
    EXPECT_NEAR(v.kept[0].angle, 44.6, 1e-6);
    EXPECT_NEAR(v.kept[1].angle, -44.4, 1e-6);
  }
}

TEST(LineSkewVote, LongLinesNeedSixTimesHeightPlusWidth) {
  // 2480 x 3508 at 300 DPI: 6 x (297.0 + 209.97) = 3041.8 mm before the bin
  // filter; a 2000 px segment is 169.3 mm.
  for (const int n : {17, 18}) {
    std::vector<DetectedSegment> segs;
    for (int i = 0; i < n; ++i) segs.push_back({200, 300.0 + i * 150, 2200, 300.0 + i * 150 + 3, 2});
    const LineVote v = Vote(segs);
    EXPECT_TRUE(v.success);
    EXPECT_EQ(v.longLines, n == 18) << v.totalMm;
  }
  EXPECT_FALSE(Vote({}).success);
  EXPECT_EQ(Vote({}).winningBin, -1);
}

TEST(LineSkewDetector, FlagsAndAngleAreOnlyEverSet) {
  CLineSkewDetector d;
  EXPECT_FALSE(d.Succeeded());
  EXPECT_EQ(d.Angle(), 0.0);
  EXPECT_EQ(d.MinLengthMm(), 10);
  EXPECT_FLOAT_EQ(d.Margin(), 0.05f);
  std::vector<DetectedSegment> many;
  for (int i = 0; i < 18; ++i) many.push_back({200, 300.0 + i * 150, 2200, 300.0 + i * 150 + 3, 2});
  d.ApplyVote(Vote(many));
  EXPECT_TRUE(d.Succeeded());
  EXPECT_TRUE(d.LongLines());
  const double angle = d.Angle();
  d.ApplyVote(Vote({Seg(1200, 1000, 300, 1.0)}));  // fails
  EXPECT_TRUE(d.Succeeded());
  EXPECT_TRUE(d.LongLines());
  EXPECT_EQ(d.Angle(), angle);
  EXPECT_EQ(d.Segments().size(), 1u);  // the list is rebuilt all the same
}

// A ruled table on a white page.
cv::Mat RuledPage(int w, int h) {
  cv::Mat page(h, w, CV_8UC1, cv::Scalar(255));
  for (int y = 300; y < h - 300; y += 120) cv::line(page, {250, y}, {w - 250, y}, cv::Scalar(0), 3);
  for (int x = 250; x <= w - 250; x += 370) cv::line(page, {x, 300}, {x, h - 420}, cv::Scalar(0), 3);
  return page;
}

TEST(LineSkewDetector, FindsTheTurnOfARuledPage) {
  struct Case {
    double turn;  // counter-clockwise on screen
  };
  for (const Case c : {Case{0.0}, Case{2.3}, Case{-6.0}}) {
    ImageBuffer page = test::FromTopDown(test::Turned(RuledPage(1600, 2200), c.turn));
    CLineSkewDetector d;
    d.DetectSkewByLineSegments(LineSkewRequestOver(ReaderViewOf(page), 0.05f));
    ASSERT_TRUE(d.Succeeded()) << c.turn;
    // A turn to the left makes the rules rise to the right: a negative skew.
    EXPECT_NEAR(d.Angle(), -c.turn, 0.05) << c.turn;
    for (const LineSegment& s : d.Segments())
      EXPECT_LE(std::abs(LineAngleBin(s.angle) - LineAngleBin(-c.turn)), 1);
  }
}

TEST(LineSkewDetector, BlankOrMissingPlaneFindsNothing) {
  ImageBuffer blank(800, 1000, 8, 255);
  CLineSkewDetector d;
  d.DetectSkewByLineSegments(LineSkewRequestOver(ReaderViewOf(blank), 0.05f));
  EXPECT_FALSE(d.Succeeded());
  EXPECT_FALSE(d.LongLines());
  EXPECT_TRUE(d.Segments().empty());
  d.DetectSkewByLineSegments(LineSkewRequestOver(PageView{nullptr, nullptr, 800, 1000}, 0.05f));
  EXPECT_FALSE(d.Succeeded());
}

}  // namespace
}  // namespace velodoc
