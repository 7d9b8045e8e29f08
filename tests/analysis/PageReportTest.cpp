// The page report's measurements and its line.
#include <gtest/gtest.h>

#include "analysis/PageReport.h"
#include "tests/analysis/AnalysisFixtures.h"
#include "tests/analysis/SkewFixtures.h"

namespace velodoc {
namespace {

TEST(PageReport, BlankAndTextPages) {
  ImageBuffer white = test::WhitePage(1000, 1000);
  EXPECT_EQ(FormatPageReportLine("a/b.png", MeasurePageReport(white)),
            "a/b.png\tblank_threshold=1\tblank_text=1\ttype_size=0.00\tskew=0.00\tskew_method=-1");
  ImageBuffer text = test::WhitePage(1000, 1000);
  for (int i = 0; i < 10; ++i) test::Ring(text, 20 + i * 80, 100, 59, 59, 6);
  EXPECT_EQ(FormatPageReportLine("t.png", MeasurePageReport(text)),
            "t.png\tblank_threshold=0\tblank_text=0\ttype_size=5.29\tskew=0.00\tskew_method=0");
  // A page of text lines turned 2 degrees to the left: the lines rise to the
  // right, a skew of -2.
  test::TextLayout layout;
  ImageBuffer turned = test::FromTopDown(test::Turned(test::TextPage(layout), 2.0));
  const PageReport skewed = MeasurePageReport(turned);
  ASSERT_EQ(skewed.size(), 5u);
  EXPECT_EQ(skewed[3], (std::pair<std::string, std::string>("skew", "-2.00")));
  EXPECT_EQ(skewed[4], (std::pair<std::string, std::string>("skew_method", "0")));
  ImageBuffer colour = test::WhitePage(10, 10, 24);
  EXPECT_TRUE(MeasurePageReport(colour).empty());
}

}  // namespace
}  // namespace velodoc
