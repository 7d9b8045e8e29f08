/*
 * Checks the A3 size test, the reading of its tolerance, and the two tools that cut scanned
 * sheets. The size and tolerance functions are called directly from tables. The cutters run over
 * small generated folders through SplitRun: a test writes pages into src, starts a cut, waits for
 * the sink's end and the join, then measures what lies in dst/src. The two cutters treat a file
 * they cannot decode differently: the A3 cut copies it, the half cut lists it as failed.
 */
#include <gtest/gtest.h>

#include "ToolTestSupport.h"
#include "tools/SplitTools.h"

namespace velodoc {
namespace {

using namespace tooltest;

TEST(A3Test, BoundsAtTheirEdges) {
  struct Case {
    int width, height, dpi;
    float tolerance;
    bool a3;
  };
  const Case cases[] = {
      {3330, 4708, 300, 5, true},  {3681, 5203, 300, 5, true},  {4708, 3330, 300, 5, true},
      {3329, 4708, 300, 5, false}, {3682, 4708, 300, 5, false}, {3330, 4707, 300, 5, false},
      {3681, 5204, 300, 5, false}, {3506, 4956, 300, 0, true},  {3507, 4956, 300, 0, false},
      {3506, 4957, 300, 0, false}, {4956, 3506, 300, 0, true},  {3506, 4956, 0, 5, false},
      {2480, 3508, 300, 5, false}, {350, 495, 30, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsA3(c.width, c.height, c.dpi, c.tolerance), c.a3)
        << c.width << "x" << c.height << " " << c.tolerance;
}

TEST(A3Test, ToleranceTexts) {
  const std::pair<const char*, float> accepted[] = {
      {"0", 0.0f}, {"50", 50.0f}, {"abc", 0.0f}, {" 3%", 3.0f}, {"", 0.0f}};
  for (const auto& [text, value] : accepted) {
    // Starts at a value that no accepted text gives, so the check below proves that t was written,
    // also where the result is 0.
    float t = -7.0f;
    EXPECT_TRUE(ReadTolerancePercent(text, t)) << text;
    EXPECT_EQ(t, value) << text;
  }
  // "nan" is refused although "abc" is accepted as 0: it parses as a number, but not as one from 0
  // to 50.
  for (const char* text : {"50.01", "-1", "nan", "-0.5"}) {
    float t = 5.0f;
    EXPECT_FALSE(ReadTolerancePercent(text, t)) << text;
    EXPECT_EQ(t, 5.0f) << "the tolerance before stays";
  }
}

class SplitRun : public ::testing::Test {
 protected:
  ToolRunRequest Request(bool subfolders = true) const {
    ToolRunRequest r;
    r.source = dir.str() + "/src";
    r.destination = dir.str() + "/dst";
    r.includeSubfolders = subfolders;
    return r;
  }
  void Wait() {
    sink.WaitForEnd();
    // The end posted to the sink comes from the run's thread; the join makes sure that thread is
    // done before the failed items are read.
    run.Join();
  }
  fs::path Out(const std::string& relative) const { return dir.path() / "dst/src" / relative; }

  TempDir dir{"splittools"};
  CToolRun run;
  RecordingSink sink;
};

TEST_F(SplitRun, A3PagesAreCutOthersAndUndecodableFilesCopied) {
  // At 30 DPI an A3 sheet is 350 x 495 pixels.
  WritePage(dir.path() / "src/land.jpg", 495, 350, 24, 30);
  WritePage(dir.path() / "src/s1/port.png", 350, 495, 8, 30);
  WritePage(dir.path() / "src/a4.png", 248, 350, 8, 30);
  WriteFile(dir.path() / "src/s1/broken.jpg", "not a picture");
  fs::create_directories(dir.path() / "dst");
  A3CutOptions options;
  options.split.splitMode = 0;
  ASSERT_EQ(StartA3Cut(run, Request(), options, sink), ToolRunStart::kStarted);
  Wait();
  // 495 is odd: the first half gets 247 columns and the half named _2 gets 248, so no pixel column
  // is lost. The upright page is cut the same way across its height.
  EXPECT_EQ(PageSize(Out("land.jpg")), std::make_pair(247, 350));
  EXPECT_EQ(PageSize(Out("land_2.jpg")), std::make_pair(248, 350));
  EXPECT_EQ(PageSize(Out("s1/port.png")), std::make_pair(350, 247));
  EXPECT_EQ(PageSize(Out("s1/port_2.png")), std::make_pair(350, 248));
  EXPECT_EQ(ReadFile(Out("a4.png")), ReadFile(dir.path() / "src/a4.png"));
  EXPECT_EQ(ReadFile(Out("s1/broken.jpg")), "not a picture");
  // The undecodable file was copied, so it is no failure, and it still counts in the 4 of 4 below.
  EXPECT_TRUE(run.FailedItems().empty());
  EXPECT_EQ(sink.progress.back(), std::make_pair(4, 4));
  EXPECT_EQ(ToolDoneText(4, 2), "**********处理完成,总共处理了4张.用了2秒******");
}

TEST_F(SplitRun, HalvesNamesDirectionsAndRefusedStrips) {
  WritePage(dir.path() / "src/scan.01.jpeg", 101, 60, 24, 300);  // landscape, odd width
  WritePage(dir.path() / "src/square.png", 64, 64, 8, 300);
  WriteFile(dir.path() / "src/broken.png", "x");
  fs::create_directories(dir.path() / "dst");
  HalfCutOptions options;
  ASSERT_EQ(StartHalfCut(run, Request(), options, sink), ToolRunStart::kStarted);
  Wait();
  // The letter goes before the last dot, so scan.01 keeps its inner dot. Of 101 columns, B gets 50
  // and A gets 51.
  EXPECT_EQ(PageSize(Out("scan.01B.jpeg")), std::make_pair(50, 60));
  EXPECT_EQ(PageSize(Out("scan.01A.jpeg")), std::make_pair(51, 60));
  EXPECT_EQ(PageSize(Out("squareB.png")), std::make_pair(64, 32)) << "a square page: upper and lower";
  EXPECT_EQ(PageSize(Out("squareA.png")), std::make_pair(64, 32));
  ASSERT_EQ(run.FailedItems().size(), 1u);
  // The failed file (the first by name) posts nothing: 0, 2, 3 and the total again.
  EXPECT_EQ(sink.progress, (std::vector<std::pair<int, int>>{{0, 3}, {2, 3}, {3, 3}, {3, 3}}));

  // -10 mm at 300 DPI overlaps 118 pixels: past the edge of a 101-pixel page.
  RecordingSink second;
  options.cut.stripWidthMm = -10.0f;
  options.cut.direction = 1;
  // Removes the halves of the first run; otherwise the checks below would find those old files.
  fs::remove_all(dir.path() / "dst/src");
  ASSERT_EQ(StartHalfCut(run, Request(), options, second), ToolRunStart::kStarted);
  second.WaitForEnd();
  run.Join();
  // The broken file fails as before, and the square page fails too, since 118 pixels also reach
  // past an edge of 64.
  EXPECT_EQ(run.FailedItems().size(), 3u);
  EXPECT_FALSE(fs::exists(Out("scan.01B.jpeg")));
  EXPECT_FALSE(fs::exists(Out("squareB.png")));
}

}  // namespace
}  // namespace velodoc
