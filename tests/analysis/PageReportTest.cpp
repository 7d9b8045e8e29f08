// The page report's measurements and its line.
#include <gtest/gtest.h>

#include "analysis/PageReport.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

TEST(PageReport, BlankAndTextPages) {
  ImageBuffer white = test::WhitePage(1000, 1000);
  EXPECT_EQ(FormatPageReportLine("a/b.png", MeasurePageReport(white)),
            "a/b.png\tblank_threshold=1\tblank_text=1\ttype_size=0.00");
  ImageBuffer text = test::WhitePage(1000, 1000);
  for (int i = 0; i < 10; ++i) test::Ring(text, 20 + i * 80, 100, 59, 59, 6);
  EXPECT_EQ(FormatPageReportLine("t.png", MeasurePageReport(text)),
            "t.png\tblank_threshold=0\tblank_text=0\ttype_size=5.29");
  ImageBuffer colour = test::WhitePage(10, 10, 24);
  EXPECT_TRUE(MeasurePageReport(colour).empty());
}

}  // namespace
}  // namespace velodoc
