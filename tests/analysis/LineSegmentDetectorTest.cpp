// The line-segment detector: the filter that leaves out what the vote cannot
// keep gives exactly the kept segments of the whole detector, and the vote over
// its segments agrees with the vote over OpenCV's detector on pages where that
// detector finds every long edge.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analysis/LineSegmentDetector.h"
#include "analysis/LineSkewDetector.h"
#include "core/Kernels.h"
#include "tests/analysis/SkewFixtures.h"

namespace velodoc {
namespace {

// Text lines with a ruled frame and an underline, turned.
ImageBuffer FormPage(double turn) {
  test::TextLayout l;
  l.width = 1700;
  l.height = 2200;
  cv::Mat page = test::TextPage(l);
  cv::rectangle(page, {120, 140}, {1580, 2060}, cv::Scalar(0), 3);
  cv::line(page, {200, 1000}, {1500, 1000}, cv::Scalar(30), 2);
  for (int y = 1200; y < 1900; y += 140) cv::line(page, {160, y}, {900, y}, cv::Scalar(60), 2);
  return test::FromTopDown(test::Turned(page, turn));
}

bool SameSegment(const DetectedSegment& a, const DetectedSegment& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.width == b.width;
}

// Bars about as long as the shortest segment the vote keeps (10 mm at 300
// dpi: 118 pixels), alone on the page, at small turns: the filter must keep
// every one that the whole detector gives long enough.
ImageBuffer ShortBarsPage() {
  cv::Mat page(1400, 1700, CV_8UC1, cv::Scalar(255));
  int y = 200;
  for (int length = 104; length <= 140; length += 3, y += 80) {
    const double a = (length % 7 - 3) * 0.02;
    const cv::Point from(300 + length, y), to(300 + 2 * length, y + static_cast<int>(length * a));
    cv::line(page, from, to, cv::Scalar(0), 3);
  }
  return test::FromTopDown(page);
}

TEST(LineSegmentDetector, TheFilterKeepsExactlyWhatTheWholeDetectorWouldKeep) {
  const std::pair<const char*, ImageBuffer> pages[] = {{"form 0", FormPage(0.0)},
                                                       {"form 1.7", FormPage(1.7)},
                                                       {"form -4.2", FormPage(-4.2)},
                                                       {"short bars", ShortBarsPage()}};
  for (const auto& [name, page] : pages) {
    std::vector<DetectedSegment> all, kept;
    ASSERT_TRUE(DetectLsdSegments(page.Data(), page.width, page.height, LsdParameters{}, nullptr, all));
    ASSERT_TRUE(FindVotedLineSegments(page.Data(), page.width, page.height, 300, 10, 0.05f, kept));
    // The vote over both lists is the same, segment for segment.
    const LineVote a = VoteLineSegments(all, page.width, page.height, 300, 10, 0.05f);
    const LineVote b = VoteLineSegments(kept, page.width, page.height, 300, 10, 0.05f);
    EXPECT_EQ(a.success, b.success) << name;
    EXPECT_EQ(a.longLines, b.longLines) << name;
    EXPECT_EQ(a.winningBin, b.winningBin) << name;
    EXPECT_EQ(a.angle, b.angle) << name;
    EXPECT_EQ(a.totalMm, b.totalMm) << name;
    ASSERT_EQ(a.kept.size(), b.kept.size()) << name;
    // The filter lets through only what the vote keeps before its bin filter.
    size_t voted = 0;
    for (const DetectedSegment& s : all) {
      const LineVote one = VoteLineSegments({&s, 1}, page.width, page.height, 300, 10, 0.05f);
      if (one.totalMm == 0.0) continue;
      ++voted;
      bool found = false;
      for (const DetectedSegment& k : kept) found = found || SameSegment(s, k);
      EXPECT_TRUE(found) << name << ": " << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
    }
    EXPECT_EQ(voted, kept.size()) << name;
    if (std::string(name).starts_with("form")) {
      EXPECT_TRUE(a.success) << name;
      EXPECT_GT(all.size(), kept.size() * 5) << name;  // most regions were never validated
    } else {
      // Some bars' edges are just long enough, some just too short.
      EXPECT_TRUE(voted > 0 && voted < all.size()) << voted << " of " << all.size();
    }
  }
}

TEST(LineSegmentDetector, TheVoteAgreesWithOpenCvsDetector) {
  // Small turns, where OpenCV's detector validates every long edge (it loses
  // exactly level ones and, from about 10 degrees on, tilted ones).
  for (const double turn : {0.6, 2.3, -3.1, 5.0}) {
    const ImageBuffer page = FormPage(turn);
    std::vector<DetectedSegment> own, reference;
    ASSERT_TRUE(FindVotedLineSegments(page.Data(), page.width, page.height, 300, 10, 0.05f, own));
    ASSERT_TRUE(FindLineSegments(page.Data(), page.width, page.height, reference));
    const LineVote a = VoteLineSegments(own, page.width, page.height, 300, 10, 0.05f);
    const LineVote b = VoteLineSegments(reference, page.width, page.height, 300, 10, 0.05f);
    EXPECT_TRUE(b.success) << turn;
    EXPECT_EQ(a.success, b.success) << turn;
    EXPECT_EQ(a.longLines, b.longLines) << turn;
    EXPECT_EQ(a.winningBin, b.winningBin) << turn;
    EXPECT_NEAR(a.angle, b.angle, 0.01) << turn;
    EXPECT_NEAR(a.angle, -turn, 0.05) << turn;
  }
}

TEST(LineSegmentDetector, WhiteBandsGiveTheSegmentsOfAPageWithoutThem) {
  // The same page with one pixel of every row a level below white, far from
  // the print: no row is white any more, and no gradient near the print
  // changes.
  for (const double turn : {0.0, 1.7, -4.2}) {
    const ImageBuffer page = FormPage(turn);
    ImageBuffer marked = page;
    for (int y = 0; y < marked.height; ++y) marked.Row(y)[0] = 254;
    std::vector<DetectedSegment> plain, everywhere;
    ASSERT_TRUE(DetectLsdSegments(page.Data(), page.width, page.height, LsdParameters{}, nullptr, plain));
    ASSERT_TRUE(
        DetectLsdSegments(marked.Data(), marked.width, marked.height, LsdParameters{}, nullptr, everywhere));
    ASSERT_FALSE(plain.empty()) << turn;
    ASSERT_EQ(plain.size(), everywhere.size()) << turn;
    for (size_t i = 0; i < plain.size(); ++i)
      EXPECT_TRUE(SameSegment(plain[i], everywhere[i])) << turn << " " << i;
  }
}

// The field's rows made sixteen pixels at a time give the segments of the
// four-at-a-time and single forms.
TEST(LineSegmentDetector, EveryFormOfTheFieldGivesTheSameSegments) {
  if (!UseAvx512Kernels()) GTEST_SKIP() << "no AVX-512 here";
  const ImageBuffer page = FormPage(1.7);
  std::vector<DetectedSegment> wide, narrow;
  ASSERT_TRUE(DetectLsdSegments(page.Data(), page.width, page.height, LsdParameters{}, nullptr, wide));
  {
    const ScopedScalarKernels scalar;
    ASSERT_TRUE(DetectLsdSegments(page.Data(), page.width, page.height, LsdParameters{}, nullptr, narrow));
  }
  ASSERT_EQ(wide.size(), narrow.size());
  for (size_t i = 0; i < wide.size(); ++i) EXPECT_TRUE(SameSegment(wide[i], narrow[i])) << i;
}

TEST(LineSegmentDetector, BadInputFindsNothing) {
  std::vector<DetectedSegment> out{{1, 2, 3, 4, 5}};
  const ImageBuffer blank(300, 200, 8, 255);
  EXPECT_TRUE(DetectLsdSegments(blank.Data(), 300, 200, LsdParameters{}, nullptr, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(DetectLsdSegments(nullptr, 300, 200, LsdParameters{}, nullptr, out));
  EXPECT_FALSE(DetectLsdSegments(blank.Data(), 0, 200, LsdParameters{}, nullptr, out));
  const ImageBuffer tiny(1, 1, 8, 0);
  EXPECT_FALSE(DetectLsdSegments(tiny.Data(), 1, 1, LsdParameters{}, nullptr, out));
  EXPECT_TRUE(out.empty());
  for (const auto& [w, h] : {std::pair{1, 500}, std::pair{500, 1}, std::pair{3, 3}}) {
    const ImageBuffer thin(w, h, 8, 0);
    DetectLsdSegments(thin.Data(), w, h, LsdParameters{}, nullptr, out);  // no crash, nothing found
    EXPECT_TRUE(out.empty()) << w << "x" << h;
  }
}

}  // namespace
}  // namespace velodoc
