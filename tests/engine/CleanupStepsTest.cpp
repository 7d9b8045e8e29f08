// The steps of stains, black borders, black background and binding holes:
// what they put into the removers' requests, and what they hand the saver.
#include <gtest/gtest.h>

#include "engine/ImageProcessor.h"
#include "engine/PipelineSteps.h"
#include "tests/cleanup/CleanupFixtures.h"

namespace velodoc {
namespace {

using test::TestPage;

PageView Page300(bool colour) {
  PageView p;
  p.width = 10;
  p.height = 10;
  p.bitDepth = colour ? 24 : 8;
  p.dpi = 300;
  return p;
}

// The page's planes in the engine as decoding a 24-bit source leaves them.
void UseColourPage(CImageProcessor& e, const TestPage& page) {
  e.Planes().gray = page.gray;
  e.Planes().color = page.colour;
  e.Planes().width = page.Width();
  e.Planes().height = page.Height();
  e.Planes().srcBitCount = 24;
  e.Planes().bitCount = 8;
}

TEST(CleanupRequests, StainAndBorderPassesFromTheSettings) {
  ProcessSettings s;
  s.comparepic.bits = kCompareStains;
  const BlackBorderRemoverRequest stains = MakeBorderOrStainRequest(s, BorderPass::kStains, Page300(true));
  EXPECT_EQ(stains.removeStains, 1);
  EXPECT_EQ(stains.removeBorders, 0);
  EXPECT_EQ(stains.spreadPx, 4);  // trunc(300 x 0.3 / 25.4 + 0.5)
  EXPECT_EQ(stains.largeSpreadPx, 10);
  EXPECT_FLOAT_EQ(stains.stainMaxAreaMm2, 4.0f);
  EXPECT_EQ(stains.threshold, 160);
  EXPECT_EQ(stains.makeComparison, 1);
  EXPECT_EQ(stains.useDilatedCopy, 0);
  EXPECT_EQ(stains.protectLines, 1);

  s.rmblackborder.type = 2;
  s.rmblackborder.unit = 1;
  s.rmblackborder.leftmm = 20.0f;
  s.rmblackborder.ignorerightbottom = 3.0f;
  s.rmblackborder.ignoreseal = 1;
  const BlackBorderRemoverRequest borders =
      MakeBorderOrStainRequest(s, BorderPass::kBlackBorders, Page300(false));
  EXPECT_EQ(borders.removeStains, 0);
  EXPECT_EQ(borders.removeBorders, 1);
  EXPECT_EQ(borders.spreadPx, 6);        // 0.5 mm
  EXPECT_EQ(borders.largeSpreadPx, 12);  // 1 mm
  EXPECT_EQ(borders.borderType, 2);
  EXPECT_EQ(borders.marginUnit, 1);
  EXPECT_FLOAT_EQ(borders.marginMm[0], 20.0f);
  EXPECT_FLOAT_EQ(borders.cornerPercent[3], 3.0f);
  EXPECT_EQ(borders.ignoreSeal, 1);
  EXPECT_EQ(borders.makeComparison, 0);  // only the stain bit is set
  EXPECT_EQ(borders.protectLines, 0);
}

TEST(CleanupRequests, BlackBackgroundOnGreyPagesPaintsWhite) {
  ProcessSettings s;
  s.rmblackboard.fillcolor = 1;
  const BlackBackgroundOptions o = MakeBlackBackgroundOptions(s.rmblackboard, true, 300);
  uint8_t thresholded = 0;
  const BlackBorderRemoverRequest grey = MakeBlackBackgroundRequest(o, Page300(false), &thresholded);
  EXPECT_EQ(grey.fillMode, 0);
  EXPECT_EQ(grey.thresholdedColourPlane, nullptr);
  EXPECT_EQ(grey.bandPx, 24);  // 2 mm
  EXPECT_EQ(grey.spreadPx, 6);
  const BlackBorderRemoverRequest colour = MakeBlackBackgroundRequest(o, Page300(true), &thresholded);
  EXPECT_EQ(colour.fillMode, 1);
  EXPECT_EQ(colour.thresholdedColourPlane, &thresholded);
  EXPECT_EQ(colour.removeBackground, 1);
  EXPECT_EQ(colour.useDilatedCopy, 1);
  EXPECT_EQ(colour.makeComparison, 0);
}

TEST(CleanupRequests, BindingHolesTellTintedPaperOnColourPagesOnly) {
  ProcessSettings s;
  s.comparepic.bits = kCompareBindingHoles;
  for (uint8_t paper : {uint8_t{255}, uint8_t{200}}) {
    TestPage page(40, 30, true, paper);
    const BindHoleRemoverRequest colour = MakeBindHoleRequest(s, page.View());
    EXPECT_EQ(colour.backgroundNotWhite, paper == 255 ? 0 : 1);
    PageView grey = page.View();
    grey.bitDepth = 8;
    EXPECT_EQ(MakeBindHoleRequest(s, grey).backgroundNotWhite, 0);
    EXPECT_EQ(colour.makeComparison, 1);
    EXPECT_EQ(colour.fillMode, 2);
    EXPECT_EQ(colour.sidePercent, (std::array<int32_t, 4>{10, 10, 0, 0}));
  }
}

// The steps on an engine's planes: the stain goes, and the saver finds the
// remover's comparison copy; the black background keeps that copy.
TEST(CleanupSteps, StainStepHandsItsComparisonToTheSaver) {
  ProcessSettings s;
  s.rmstains.on = 1;
  s.rmblackboard.on = 1;
  s.comparepic.bits = kCompareStains;
  CImageProcessor e(s, {}, ScanStepFlags{});
  TestPage page(300, 200, true);
  page.Rect(150, 100, 5, 5);
  UseColourPage(e, page);
  TestPage unasked(300, 200, true);
  CImageProcessor quiet(ProcessSettings{}, {}, ScanStepFlags{});
  UseColourPage(quiet, unasked);
  const RemoverComparisons none =
      ProgramPipelineSteps().RemoveBordersOrStains(quiet, BorderPass::kStains, "a");
  EXPECT_FALSE(none.borderColour->requested || none.borderGrey->requested) << "no copy asked for";
  e.KeepComparisons(ProgramPipelineSteps().RemoveBordersOrStains(e, BorderPass::kStains, "page.png"));
  EXPECT_EQ(e.Planes().color.Row(102)[3 * 152], 255);
  ASSERT_TRUE(e.Comparisons().borderColour.requested);
  const ImageBuffer& copy = e.Comparisons().borderColour.page;
  ASSERT_EQ(copy.width, 300);
  ASSERT_EQ(copy.bitCount, 24);
  EXPECT_EQ(copy.Row(102)[3 * 152 + 1], 0) << "magenta";
  EXPECT_EQ(copy.Row(10)[3 * 10 + 1], 255);
  ProgramPipelineSteps().RemoveBlackBackground(e, true, MakeBlackBackgroundOptions(s.rmblackboard, true, 300),
                                               "page.png");
  EXPECT_TRUE(e.Comparisons().borderColour.requested);
  EXPECT_EQ(e.Comparisons().borderColour.page.width, 300);
}

// 0x8 on a colour page whose surround is dark grey, not black, with red ink
// touching it: the colour copy thresholded at its mean tells the ink from the
// surround, so the surround goes and the ink stays, unless coloured pixels may
// belong to the background.
// Millimetres of the fill-edges step: across at the page's horizontal
// resolution, up and down at its vertical one.
TEST(CleanupSteps, FillEdgesMeasuresEachWayAtItsOwnResolution) {
  ProcessSettings s;
  s.fillborder.unit = 1;
  s.fillborder.leftmm = 5.0f;  // 300 x 0.03937008 x 5 = 59.06 columns
  s.fillborder.rightmm = 0.0f;
  s.fillborder.topmm = 0.0f;
  s.fillborder.bottommm = 10.0f;  // 100 x 0.03937008 x 10 = 39.37 rows
  CImageProcessor e(s, {}, ScanStepFlags{});
  PagePlanes& planes = e.Planes();
  planes.gray = ImageBuffer(200, 200, 8, 0);
  planes.width = planes.height = 200;
  planes.bitCount = planes.srcBitCount = 8;
  planes.xDpi = 300;
  planes.yDpi = 100;
  ProgramPipelineSteps().FillBorders(e, false);
  const ImageBuffer& g = planes.gray;
  EXPECT_EQ(g.Row(100)[59], 255);
  EXPECT_EQ(g.Row(100)[60], 0);
  EXPECT_EQ(g.Row(39)[100], 255);
  EXPECT_EQ(g.Row(40)[100], 0);
  EXPECT_EQ(g.Row(199)[199], 0);
}

// The engine keeps a removal's copies by their rule: the request flag of the
// call always, its page only when it made one; the other removers' copies stay.
TEST(CleanupSteps, TheEngineKeepsOnlyTheCopiesOfTheRemoverThatRan) {
  CImageProcessor e(ProcessSettings{}, {}, ScanStepFlags{});
  e.KeepComparisons({.borderGrey = ComparisonCopy{ImageBuffer(4, 4, 8, 10), true},
                     .holeColour = ComparisonCopy{ImageBuffer(5, 5, 24, 20), true}});
  e.KeepComparisons({.borderGrey = ComparisonCopy{}, .borderColour = ComparisonCopy{ImageBuffer(), true}});
  const ComparisonCopies& c = e.Comparisons();
  EXPECT_FALSE(c.borderGrey.requested);
  EXPECT_EQ(c.borderGrey.page.width, 4) << "a call that made no copy leaves the earlier one";
  EXPECT_TRUE(c.borderColour.requested);
  EXPECT_TRUE(c.borderColour.page.Empty());
  EXPECT_TRUE(c.holeColour.requested);
  EXPECT_EQ(c.holeColour.page.width, 5) << "the hole remover did not run";
  e.KeepComparisons({.borderGrey = ComparisonCopy{ImageBuffer(6, 2, 8, 30), true}});
  EXPECT_EQ(e.Comparisons().borderGrey.page.width, 6);
  EXPECT_TRUE(e.Comparisons().borderGrey.requested);
}

TEST(CleanupSteps, BlackBackgroundOnAColourPageKeepsColouredInkTouchingIt) {
  for (const uint8_t includeColour : {0, 1}) {
    ProcessSettings s;
    s.rmblackboard.on = 1;
    s.rmblackboard.includecolorpixel = includeColour;
    CImageProcessor e(s, {}, ScanStepFlags{});
    TestPage page(300, 200, true);
    page.RectBgr(0, 0, 300, 200, 30, 30, 30);
    page.RectBgr(20, 20, 260, 160, 255, 255, 255);
    page.RectBgr(20, 90, 20, 20, 30, 30, 230);  // red ink against the left surround
    UseColourPage(e, page);
    ProgramPipelineSteps().RemoveBlackBackground(
        e, true, MakeBlackBackgroundOptions(s.rmblackboard, true, 300), "page.png");
    const uint8_t* surround = e.Planes().color.Row(100) + 3 * 5;
    const uint8_t* ink = e.Planes().color.Row(100) + 3 * 30;
    EXPECT_GT(surround[0], 200) << "the surround is paper now, include " << int{includeColour};
    EXPECT_GT(surround[2], 200);
    if (includeColour) {
      EXPECT_GT(ink[0], 200) << "the ink went with the surround";
    } else {
      EXPECT_EQ(ink[0], 30) << "the ink stays";
      EXPECT_EQ(ink[2], 230);
    }
  }
}

}  // namespace
}  // namespace velodoc
