// The page report's measurements and its line.
#include <gtest/gtest.h>

#include "analysis/PageReport.h"
#include "imaging/Rotation.h"
#include "tests/analysis/AnalysisFixtures.h"
#include "tests/analysis/SkewFixtures.h"

namespace velodoc {
namespace {

TEST(PageReport, BlankAndTextPages) {
  ImageBuffer white = test::WhitePage(1000, 1000);
  EXPECT_EQ(FormatPageReportLine("a/b.png", MeasurePageReport(white)),
            "a/b.png\tblank_threshold=1\tblank_text=1\ttype_size=0.00\tskew=0.00\tskew_method=-1\t"
            "content_box=-\ttext_turn=0\ttext_scores=0,0,0,0");
  ImageBuffer text = test::WhitePage(1000, 1000);
  for (int i = 0; i < 10; ++i) test::Ring(text, 20 + i * 80, 100, 59, 59, 6);
  EXPECT_EQ(FormatPageReportLine("t.png", MeasurePageReport(text)),
            "t.png\tblank_threshold=0\tblank_text=0\ttype_size=5.29\tskew=0.00\tskew_method=0\t"
            "content_box=20,841,799,900\ttext_turn=0\ttext_scores=0,0,0,0");
  // A page of text lines turned 2 degrees to the left: the lines rise to the
  // right, a skew of -2.
  test::TextLayout layout;
  ImageBuffer turned = test::FromTopDown(test::Turned(test::TextPage(layout), 2.0));
  const PageReport skewed = MeasurePageReport(turned);
  ASSERT_EQ(skewed.size(), 8u);
  EXPECT_EQ(skewed[3], (std::pair<std::string, std::string>("skew", "-2.00")));
  EXPECT_EQ(skewed[4], (std::pair<std::string, std::string>("skew_method", "0")));
  // Characters lying a quarter turn counter-clockwise: the page is to be
  // turned 90 degrees clockwise, which the turn by -270 scores.
  ImageBuffer upright = test::CharacterPage();
  ImageBuffer lying;
  ASSERT_TRUE(TurnQuarter(upright.Data(), upright.width, upright.height, 8, -90, lying));
  const PageReport sideways = MeasurePageReport(lying);
  ASSERT_EQ(sideways.size(), 8u);
  EXPECT_EQ(sideways[6], (std::pair<std::string, std::string>("text_turn", "90")));
  EXPECT_EQ(sideways[7].second.substr(sideways[7].second.rfind(',')), ",40");
  ImageBuffer colour = test::WhitePage(10, 10, 24);
  EXPECT_TRUE(MeasurePageReport(colour).empty());
}

std::string ValueOf(const PageReport& report, const std::string& name) {
  for (const auto& [key, value] : report)
    if (key == name) return value;
  return "?";
}

TEST(PageReport, ContentBoxFromTheTopOfThePage) {
  // A block over columns 30..69 and buffer rows 10..29 of a 100 x 50 page:
  // from the top, rows 20..39.
  ImageBuffer grey = test::WhitePage(100, 50);
  test::FillRect(grey, 30, 10, 40, 20, 0);
  EXPECT_EQ(ValueOf(MeasurePageReport(grey), "content_box"), "30,20,70,40");
  // A colour source is measured on its colour page (the cut's page), here a
  // block elsewhere with a third grey level.
  ImageBuffer colour = test::WhitePage(100, 50, 24);
  test::FillRect(colour, 0, 40, 10, 10, 0);
  test::FillRect(colour, 5, 45, 1, 1, 30);
  EXPECT_EQ(ValueOf(MeasurePageReport(grey, &colour), "content_box"), "0,0,10,10");
}

}  // namespace
}  // namespace velodoc
