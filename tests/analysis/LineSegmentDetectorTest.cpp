// The line-segment detector: the filter that leaves out what the vote cannot
// keep gives exactly the kept segments of the whole detector, and the vote over
// its segments agrees with the vote over OpenCV's detector on pages where that
// detector finds every long edge.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "analysis/LineSegmentDetector.h"
#include "analysis/LineSkewDetector.h"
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

TEST(LineSegmentDetector, TheFilterKeepsExactlyWhatTheWholeDetectorWouldKeep) {
  for (const double turn : {0.0, 1.7, -4.2}) {
    const ImageBuffer page = FormPage(turn);
    std::vector<DetectedSegment> all, kept;
    ASSERT_TRUE(DetectLsdSegments(page.Data(), page.width, page.height, LsdParameters{}, nullptr, all));
    ASSERT_TRUE(FindVotedLineSegments(page.Data(), page.width, page.height, 300, 10, 0.05f, kept));
    // The vote over both lists is the same, segment for segment.
    const LineVote a = VoteLineSegments(all, page.width, page.height, 300, 10, 0.05f);
    const LineVote b = VoteLineSegments(kept, page.width, page.height, 300, 10, 0.05f);
    EXPECT_GT(all.size(), kept.size() * 5) << turn;  // most regions were never validated
    EXPECT_TRUE(a.success) << turn;
    EXPECT_EQ(a.success, b.success) << turn;
    EXPECT_EQ(a.longLines, b.longLines) << turn;
    EXPECT_EQ(a.winningBin, b.winningBin) << turn;
    EXPECT_EQ(a.angle, b.angle) << turn;
    EXPECT_EQ(a.totalMm, b.totalMm) << turn;
    ASSERT_EQ(a.kept.size(), b.kept.size()) << turn;
    // The filter lets through only what the vote keeps before its bin filter.
    size_t voted = 0;
    for (const DetectedSegment& s : all) {
      const LineVote one = VoteLineSegments({&s, 1}, page.width, page.height, 300, 10, 0.05f);
      if (one.totalMm == 0.0) continue;
      ++voted;
      bool found = false;
      for (const DetectedSegment& k : kept) found = found || SameSegment(s, k);
      EXPECT_TRUE(found) << turn << ": " << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2;
    }
    EXPECT_EQ(voted, kept.size()) << turn;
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
