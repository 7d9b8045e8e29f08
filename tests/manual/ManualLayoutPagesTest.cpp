/*
 * Drives the rules behind the layout pages without opening a window. A test builds a PageForm from
 * settings, overwrites texts and values as a user would, and passes it to an apply function. The
 * PageApply that comes back carries either an operation or a refusal text, and the tests compare
 * the operation's parameters and the updated settings with their tables. Applying writes into the
 * settings it is given, so a loop that checks stored values starts each case from new ones.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "manual/ManualLayoutPages.h"
#include "tests/manual/ManualTestSupport.h"

namespace velodoc {
namespace {

using testing::Typed;

TEST(CenterRules, RatiosAreClampedAndTheBoxesMakeTheTypeBits) {
  using namespace center;
  struct Case {
    const char* across;
    const char* down;
    bool acrossOn, downOn;
    float hor, ver;
    int32_t type;
  };
  // The ratios are held between 0.1 and 50: "0" rises to 0.1 and "60" drops to 50, while text that
  // is no number ends at the lower bound like a zero. The across box contributes 1 to the type and
  // the down box 2, so both give 3 and neither gives 0, which still yields an operation.
  for (const Case c :
       {Case{"0", "60", true, true, 0.1f, 50.0f, 3}, Case{"abc", "2.5", true, false, 0.1f, 2.5f, 1},
        Case{"50", "0.1", false, true, 50.0f, 0.1f, 2}, Case{"7", "8", false, false, 7.0f, 8.0f, 0}}) {
    ManualPageSettings s;
    PageForm form = Typed(CenterForm(s), {{kAcrossScale, c.across}, {kDownScale, c.down}});
    form.values[kAcross] = c.acrossOn;
    form.values[kDown] = c.downOn;
    form.values[kAllObjects] = 0;
    form.values[kTextOnly] = 1;
    const PageApply outcome = ApplyCenter(form, s);
    // The checks below dereference the operation, so a missing one has to end the test here.
    ASSERT_NE(outcome.op, nullptr) << c.across;
    EXPECT_EQ(outcome.op->type, kManualCenter);
    EXPECT_EQ(outcome.op->center.type, c.type) << c.across;
    EXPECT_FLOAT_EQ(outcome.op->center.checkscalehor, c.hor) << c.across;
    EXPECT_FLOAT_EQ(outcome.op->center.checkscalever, c.ver) << c.down;
    EXPECT_EQ(outcome.op->center.allobj, 0);
    // The same values must reach the settings, since the page is filled from them when it is built
    // again.
    EXPECT_EQ(s.center.type, c.type);
    EXPECT_FLOAT_EQ(s.center.checkscalehor, c.hor);
  }
}

TEST(CorrectRules, TheFineTurnsTakeTheStepAsANumberAndTheFillFromTheCombo) {
  using namespace correct;
  struct Case {
    TurnButton button;
    const char* step;
    const char* name;
    float angle;
  };
  // The left button negates the typed step and the right one keeps it, so "-0.5" on the right
  // turns by -0.5. Text that is no number gives 0, and so does 1e39, which lies above the largest
  // float of about 3.4e38. The 90 degree buttons ignore the step altogether.
  const Case cases[] = {
      {TurnButton::kFineLeft, "0.1", "逆时针微调", -0.1f},
      {TurnButton::kFineRight, "0.1", "顺时针微调", 0.1f},
      {TurnButton::kFineLeft, "abc", "逆时针微调", 0.0f},
      {TurnButton::kFineRight, "1e39", "顺时针微调", 0.0f},  // no float holds it: an infinite turn otherwise
      {TurnButton::kFineLeft, "-1e39", "逆时针微调", 0.0f},
      {TurnButton::kFineRight, "-0.5", "顺时针微调", -0.5f},
      {TurnButton::kRight90, "abc", "顺时针旋转90度", 90.0f},
      {TurnButton::kLeft90, "0.1", "逆时针旋转90度", -90.0f},
  };
  for (const Case& c : cases) {
    ManualPageSettings s;
    PageForm form = Typed(CorrectForm(s), {{kStep, c.step}});
    // The fill chosen in the form travels with the operation only. The settings still hold 1 after
    // the turn.
    form.values[kFill] = 2;
    const auto op = TurnOf(c.button, form, s);
    EXPECT_EQ(op->type, kManualTurn);
    EXPECT_EQ(op->name, c.name) << c.step;
    EXPECT_FLOAT_EQ(op->turn.angle, c.angle) << c.step;
    EXPECT_TRUE(std::isfinite(op->turn.angle));
    EXPECT_EQ(op->turn.fillcolor, 2);
    EXPECT_EQ(s.correct.fillcolor, 1);  // the stored field stays
  }
}

TEST(CorrectRules, TheDeskewReadsItsRangeAndTheDefaultsResetTheJpegQuality) {
  using namespace correct;
  ManualPageSettings s;
  s.correct.angle = 15;
  PageForm form = CorrectForm(s);
  // The stored 15 degrees shows as entry 1 of the range list, the reverse of the lookup in the
  // loop below.
  EXPECT_EQ(form.Value(kRange), 1);
  EXPECT_EQ(form.Text(kStep), "0.1");
  EXPECT_TRUE(form.Checked(kInterpolate));
  // Entries 0, 1 and 2 mean 5, 15 and 30 degrees. An index outside the list, such as the -1 a
  // combo box reports with nothing selected, falls back to 5.
  for (const auto& [index, degrees] : {std::pair{0, 5}, {1, 15}, {2, 30}, {-1, 5}, {7, 5}}) {
    form.values[kRange] = index;
    form.values[kInterpolate] = 0;
    form.values[kTwoColumns] = 1;
    form.values[kMethod] = 3;
    const PageApply outcome = ApplyCorrect(form, s);
    ASSERT_NE(outcome.op, nullptr);
    EXPECT_EQ(outcome.op->deskew.angle, degrees) << index;
    // The field is the opposite of the check box: interpolation unchecked (0) is stored as
    // nointerpolation 1.
    EXPECT_EQ(outcome.op->deskew.nointerpolation, 1);
    EXPECT_EQ(outcome.op->deskew.twocolumns, 1);
    EXPECT_EQ(outcome.op->deskew.method, 3);
  }
  // The JPEG quality belongs to another settings group, yet restoring this one resets it as well,
  // from 60 to 85.
  s.filesave.jpgquality = 60;
  RestoreGroupDefaults(kCorrectRules, s);
  EXPECT_EQ(s.filesave.jpgquality, 85);
  EXPECT_EQ(s.correct.method, 0);
  EXPECT_EQ(s.correct.nointerpolation, 0);
}

TEST(CutedgeRules, TheMarginsShowByTheirUnit) {
  using namespace cutwhite;
  ManualPageSettings s;
  EXPECT_EQ(CutWhiteForm(s).Text(kMargins[0]), "25");
  s.cutwhite.marginunit = kMillimetres;
  EXPECT_EQ(CutWhiteForm(s).Text(kMargins[3]), "3.0");  // opening: "%.1f"
  s.cutwhite.marginunit = kPixels;
  // 2.6 tells rounding from truncation: the switch shows it as "3", where cutting off the decimals
  // would show "2". The other three margins are already 3.
  s.cutwhite.topmm = 2.6f;
  const auto millimetres = CutWhiteUnitChosen(kMillimetres, s);  // the switch: without decimals
  EXPECT_EQ(millimetres, (std::array<std::string, 4>{"3", "3", "3", "3"}));
  EXPECT_EQ(s.cutwhite.marginunit, kMillimetres);
  // Each unit has its own stored margins, so switching back shows the pixel fields as they stand,
  // here 40 for the right side, and converts nothing from millimetres.
  s.cutwhite.rightpx = 40;
  EXPECT_EQ(CutWhiteUnitChosen(kPixels, s), (std::array<std::string, 4>{"25", "40", "25", "25"}));
  EXPECT_FALSE(CutWhiteThresholdEnabled(0));
  EXPECT_TRUE(CutWhiteThresholdEnabled(1));
}

TEST(CutedgeRules, TheWhiteEdgeMarginsGoIntoTheFieldsOfTheirUnit) {
  using namespace cutwhite;
  struct Case {
    int32_t unit;
    const char* scale;
    float storedScale;
    float left;
  };
  // The scale is held between 0.1 and 80. A margin of "2.5" stays 2.5 in millimetres but becomes 2
  // in pixels, because the pixel fields hold whole numbers.
  for (const Case c : {Case{kMillimetres, "0", 0.1f, 2.5f}, Case{kPixels, "90", 80.0f, 2.0f}}) {
    ManualPageSettings s;
    PageForm form = Typed(CutWhiteForm(s), {{kScale, c.scale}, {kMargins[0], "2.5"}, {kThreshold, "300"}});
    form.values[kMarginUnit] = c.unit;
    const PageApply outcome = ApplyCutWhite(form, s);
    ASSERT_NE(outcome.op, nullptr);
    EXPECT_EQ(outcome.op->type, kManualCutWhite);
    EXPECT_FLOAT_EQ(outcome.op->cutWhite.checkscale, c.storedScale);
    EXPECT_FLOAT_EQ(outcome.op->cutWhite.left, c.left);
    EXPECT_EQ(outcome.op->cutWhite.marginunit, c.unit);
    EXPECT_EQ(s.cutwhite.threhold, 300);  // stored only
    // The other unit's fields keep their values.
    EXPECT_FLOAT_EQ(c.unit == kPixels ? s.cutwhite.leftmm : static_cast<float>(s.cutwhite.leftpx),
                    c.unit == kPixels ? 3.0f : 25.0f);
  }
}

TEST(CutedgeRules, TheBackgroundColourCutClampsItsRatios) {
  using namespace cutbybkcolor;
  struct Case {
    const char* margin;
    const char* ratio;
    const char* giveUp;
    float storedMargin, storedRatio, storedGiveUp;
  };
  // The margin has only its lower bound tested: -2 becomes 0 and 4.5 stays. The content ratio is
  // held between 0.1 and 100 and the give-up ratio between 0 and 100, so the latter may be zero
  // while the former may not.
  for (const Case c :
       {Case{"-2", "0", "-1", 0.0f, 0.1f, 0.0f}, Case{"4.5", "200", "150", 4.5f, 100.0f, 100.0f}}) {
    ManualPageSettings s;
    PageForm form =
        Typed(CutByBkColorForm(s),
              {{kMargin, c.margin}, {kContentRatio, c.ratio}, {kGiveUp, c.giveUp}, {kDetectWidth, "-3"}});
    form.values[kBlackText] = 1;
    form.values[kCyan] = 1;
    form.values[kSearch] = 2;
    const PageApply outcome = ApplyCutByBkColor(form, s);
    ASSERT_NE(outcome.op, nullptr);
    const ManualCutEdgeParams& p = outcome.op->cutEdge;
    EXPECT_FLOAT_EQ(p.margin, c.storedMargin);
    EXPECT_FLOAT_EQ(p.contentratio, c.storedRatio);
    EXPECT_FLOAT_EQ(p.areamaxcancel, c.storedGiveUp);
    EXPECT_EQ(p.detectwidth, -3);  // as typed
    EXPECT_EQ(p.blackonlytext, 1);
    EXPECT_EQ(p.cyan, 1);
    // One colour box set must not switch on another.
    EXPECT_EQ(p.black, 0);
    EXPECT_EQ(p.searchtype, 2);
  }
}

TEST(AutocontrastRules, OnlyDigitsAndPointsAfterTheFirstPass) {
  using namespace autocontrast;
  struct Case {
    const char* text;
    bool passes;
    float value;
  };
  // The first character has to be a digit, which rules out ".5", "-1" and a leading space; after
  // it, points are accepted in any number. Reading stops at the second point, so "1.2.3" counts as
  // 1.2. An empty text passes as 0.
  const Case cases[] = {{"0.5", true, 0.5f}, {"", true, 0.0f},  {"5.", true, 5.0f}, {"1.2.3", true, 1.2f},
                        {".5", false, 0},    {"1e2", false, 0}, {"-1", false, 0},   {" 1", false, 0},
                        {"1,5", false, 0},   {"abc", false, 0}};
  for (const Case& c : cases) {
    ManualPageSettings s;
    const PageForm form = Typed(AutocontrastForm(s), {{kShadows, "0.3"}, {kHighlights, c.text}});
    const PageApply outcome = ApplyAutocontrast(form, s);
    if (c.passes) {
      ASSERT_NE(outcome.op, nullptr) << c.text;
      EXPECT_FLOAT_EQ(outcome.op->contrast.high, c.value) << c.text;
      EXPECT_FLOAT_EQ(outcome.op->contrast.low, 0.3f);
      EXPECT_FLOAT_EQ(s.autocontrast.high, c.value);
    } else {
      EXPECT_EQ(outcome.op, nullptr) << c.text;
      // A refusal carries its message in place of an operation.
      EXPECT_EQ(outcome.refusal, "请输入正确的数字.");
      // The shadows text "0.3" was valid, yet its field keeps 0.1: both texts must pass before
      // either is stored.
      EXPECT_FLOAT_EQ(s.autocontrast.low, 0.1f);  // nothing stored
      EXPECT_FLOAT_EQ(s.autocontrast.high, 0.1f);
    }
  }
}

}  // namespace
}  // namespace velodoc
