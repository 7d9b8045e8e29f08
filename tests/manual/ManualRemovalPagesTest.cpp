/*
 * Drives the removal pages without a window, from form controls to stored settings to the
 * operation an engine step would receive. Most tests load a form from ManualPageSettings,
 * overwrite some controls by hand or through Typed, then pass it to the page's Apply function.
 * Apply writes into the settings it is given and returns a PageApply, whose op is null when the
 * page refuses the input. Expectations therefore look at both sides, the settings left behind and
 * the operation returned. The later tests compare forms after a round trip and restore the
 * defaults group by group.
 */
#include <gtest/gtest.h>

#include "manual/ManualRemovalPages.h"
#include "tests/manual/ManualTestSupport.h"

namespace velodoc {
namespace {

using testing::Typed;

// Apply stores as it goes and does not roll back. The three sliders are written before the delta
// is checked, so 77, -20 and 9 survive the refusal, while the saturation and radiation typed here
// are valid but never reached and keep their start values 0.15 and 0.5. Text that is no number is
// refused like a number out of range, and so is 0.
TEST(RmbkcolorRules, AColourDeltaOutOfRangeIsRefusedAfterTheSlidersAreStored) {
  using namespace rmbkcolor;
  struct Case {
    const char* delta;
  };
  for (const Case c : {Case{"0"}, Case{"101"}, Case{"abc"}, Case{"-3"}}) {
    ManualPageSettings s;
    PageForm form =
        Typed(RmbkcolorForm(s), {{kColourDelta, c.delta}, {kSaturation, "0.5"}, {kRadiation, "2"}});
    form.values[kBright] = 77;
    form.values[kContrast] = -20;
    form.values[kCurve] = 9;
    const PageApply outcome = ApplyRmbkcolor(form, s);
    EXPECT_EQ(outcome.refusal, "色差范围为0到100.") << c.delta;
    EXPECT_EQ(outcome.op, nullptr);
    EXPECT_EQ(s.rmbkcolor.bright, 77);
    EXPECT_EQ(s.rmbkcolor.contrast, -20);
    EXPECT_EQ(s.rmbkcolor.curve, 9);
    EXPECT_EQ(s.rmbkcolor.colordelta, 25);
    EXPECT_FLOAT_EQ(s.rmbkcolor.colorsatuation, 0.15f);
    EXPECT_FLOAT_EQ(s.rmbkcolor.radiation, 0.5f);
  }
}

// The delta of 60 is already stored when the saturation is refused, which fixes the order of the
// two checks. The preview has no refusal: both 1.5 and -0.1 become 1.0, so this is a fallback
// value and not a clamp to the nearer end.
TEST(RmbkcolorRules, ASaturationOutOfRangeIsRefusedAfterTheDeltaButPreviewedAsOne) {
  using namespace rmbkcolor;
  for (const char* saturation : {"1.5", "-0.1"}) {
    ManualPageSettings s;
    const PageForm form = Typed(RmbkcolorForm(s), {{kColourDelta, "60"}, {kSaturation, saturation}});
    const PageApply outcome = ApplyRmbkcolor(form, s);
    EXPECT_EQ(outcome.refusal, "饱和度范围[0,1].");
    EXPECT_EQ(outcome.op, nullptr);
    EXPECT_EQ(s.rmbkcolor.colordelta, 60);
    EXPECT_FLOAT_EQ(s.rmbkcolor.colorsatuation, 0.15f);

    // Copied before the preview runs, so that the last expectation can show that the preview left
    // the stored saturation alone.
    const ManualPageSettings before = s;
    const auto preview = RmbkcolorPreview(form, s, true);
    EXPECT_FLOAT_EQ(preview->rmBkColor.colorsatuation, 1.0f);
    EXPECT_EQ(preview->rmBkColor.colordelta, 60);
    EXPECT_EQ(s.rmbkcolor.colorsatuation, before.rmbkcolor.colorsatuation);
  }
}

TEST(RmbkcolorRules, ThePreviewClampsTheDeltaAndTakesTheStoredRadiation) {
  using namespace rmbkcolor;
  struct Case {
    const char* delta;
    int32_t used;
    bool changed;
  };
  // Where Apply refuses a delta, the preview pulls it into 1 to 100: 0 becomes 1, 500 becomes 100
  // and 42 stays.
  for (const Case c : {Case{"0", 1, true}, Case{"500", 100, false}, Case{"42", 42, true}}) {
    ManualPageSettings s;
    // The stored 1.5 differs from the typed 5 on purpose. The operation must carry 1.5, which
    // shows that the preview reads the radiation from the settings and not from the form.
    s.rmbkcolor.radiation = 1.5f;
    PageForm form = Typed(RmbkcolorForm(s), {{kColourDelta, c.delta}, {kRadiation, "5"}});
    // The policy is stored as the position of the checked radio in kPolicies, so checking entry 2
    // gives an rmcolortype of 2.
    form.values[kPolicies[0]] = 0;
    form.values[kPolicies[2]] = 1;
    form.values[kBalanced] = 0;
    form.values[kKeepColours] = 0;
    form.values[kBright] = 12;
    const auto op = RmbkcolorPreview(form, s, c.changed);
    const ManualRmBkColorParams& p = op->rmBkColor;
    EXPECT_EQ(op->type, kManualRemoveBkColor);
    EXPECT_EQ(p.colordelta, c.used);
    EXPECT_FLOAT_EQ(p.radiation, 1.5f);
    // In a preview the text mask follows the changed argument. Apply, tested below, sets it to 1.
    EXPECT_EQ(p.textmask, c.changed ? 1 : 0);
    EXPECT_EQ(p.rmcolortype, 2);
    EXPECT_EQ(p.strenstyle, 1);
    EXPECT_EQ(p.keepcontentcolor, 0);
    EXPECT_EQ(p.bright, 12);
    // The slider value 12 reached the operation only. The settings still hold their start value
    // 40, because a preview must not commit anything.
    EXPECT_EQ(s.rmbkcolor.bright, 40);
  }
}

TEST(RmbkcolorRules, RadiationIsClampedAndShownWithOneDecimal) {
  using namespace rmbkcolor;
  struct Case {
    const char* typed;
    float stored;
  };
  // Values are limited to 0 to 6, so 7 becomes 6 and -1 becomes 0. 2.25 is stored in full although
  // the page shows one decimal. 1e39 is too large for a float and ends as 0, not as the upper
  // limit 6.
  for (const Case c : {Case{"7", 6.0f}, Case{"-1", 0.0f}, Case{"2.25", 2.25f}, Case{"1e39", 0.0f}}) {
    ManualPageSettings s;
    const PageApply outcome = ApplyRmbkcolor(Typed(RmbkcolorForm(s), {{kRadiation, c.typed}}), s);
    ASSERT_NE(outcome.op, nullptr) << c.typed;
    EXPECT_FLOAT_EQ(s.rmbkcolor.radiation, c.stored) << c.typed;
    EXPECT_FLOAT_EQ(outcome.op->rmBkColor.radiation, c.stored);
    EXPECT_EQ(outcome.op->rmBkColor.textmask, 1);
  }
  ManualPageSettings s;
  EXPECT_EQ(RmbkcolorForm(s).Text(kRadiation), "0.5");
  EXPECT_EQ(RmbkcolorForm(s).Text(kSaturation), "0.15");
  // The page's defaults are not its start values: a new settings object holds a radiation of 0.5,
  // and restoring the defaults gives 3.0.
  EXPECT_EQ(RmbkcolorForm(ManualPageDefaults(s)).Text(kRadiation), "3.0");
}

TEST(RmbkcolorRules, APolicyIsKeptWhenNoPolicyRadioIsChecked) {
  using namespace rmbkcolor;
  ManualPageSettings s;
  s.rmbkcolor.rmcolortype = 3;
  PageForm form = RmbkcolorForm(s);
  // With every radio cleared there is no position to store, so Apply must leave the earlier policy
  // 3 in place and still accept the rest of the form, such as the illustration choice.
  for (int id : kPolicies) form.values[id] = 0;
  form.values[kIllustration] = 2;
  ASSERT_NE(ApplyRmbkcolor(form, s).op, nullptr);
  EXPECT_EQ(s.rmbkcolor.rmcolortype, 3);
  EXPECT_EQ(s.rmbkcolor.illstration, 2);
}

TEST(RmbkcolorRules, ControlsFollowTheColourChoiceAndTheIllustrationChoice) {
  using namespace rmbkcolor;
  PageForm form;
  form.values[kKeepColours] = 1;
  EXPECT_FALSE(ColourPolicyEnabled(form));
  form.values[kKeepColours] = 0;
  form.values[kByPolicy] = 1;
  EXPECT_TRUE(ColourPolicyEnabled(form));

  struct Case {
    int32_t choice;
    bool enabled;
    int stroke;
  };
  // Choice 0 disables the stroke controls and has the index -1. Choices 1 and 2 enable them and
  // preselect different strokes.
  for (const Case c : {Case{0, false, -1}, Case{1, true, kStrokeEight}, Case{2, true, kStrokeFive}}) {
    EXPECT_EQ(IllustrationChoice(c.choice).enabled, c.enabled);
    EXPECT_EQ(IllustrationChoice(c.choice).strokeIndex, c.stroke);
  }
}

// A setting change raises only changed, a slider move raises only pending, and a policy click
// raises both. Clear runs before each event because a new object starts with changed set and flags
// would otherwise carry over from the step before.
TEST(RmbkcolorRules, PreviewFlagsStartChangedAndPendOnSlidersAndPolicies) {
  RmbkcolorPreviewFlags flags;
  EXPECT_FALSE(flags.pending);
  EXPECT_TRUE(flags.changed);
  flags.Clear();
  flags.SettingChanged();
  EXPECT_FALSE(flags.pending);
  EXPECT_TRUE(flags.changed);
  flags.Clear();
  flags.SliderMoved();
  EXPECT_TRUE(flags.pending);
  EXPECT_FALSE(flags.changed);
  flags.Clear();
  flags.PolicyClicked();
  EXPECT_TRUE(flags.pending && flags.changed);
}

TEST(RemovalPageRules, BlackBackgroundAndStainsClampAsTheirTablesSay) {
  using namespace rmblackboard;
  ManualPageSettings s;
  // The detection width has a lower limit of 0.1 and the radiation one of 0. The threshold has no
  // such limit on this page, so 300 goes through as typed, unlike the stain threshold below.
  PageForm board = Typed(RmblackboardForm(s), {{kDetectWidth, "0"}, {kRadiation, "-1"}, {kThreshold, "300"}});
  board.values[kColourPixels] = 1;
  board.values[kFill] = 1;
  const PageApply b = ApplyRmblackboard(board, s);
  ASSERT_NE(b.op, nullptr);
  EXPECT_EQ(b.op->type, kManualBlackBackground);
  EXPECT_FLOAT_EQ(b.op->blackBackground.detectwidth, 0.1f);
  EXPECT_FLOAT_EQ(b.op->blackBackground.radiation, 0.0f);
  EXPECT_EQ(b.op->blackBackground.threshold, 300);
  EXPECT_EQ(b.op->blackBackground.includecolorpixel, 1);
  EXPECT_EQ(b.op->blackBackground.fillcolor, 1);
  // Typing over the same form tests the upper limits: a radiation of 9 becomes 3 and a width of
  // 200 becomes 100.
  EXPECT_FLOAT_EQ(ApplyRmblackboard(Typed(board, {{kRadiation, "9"}, {kDetectWidth, "200"}}), s)
                      .op->blackBackground.radiation,
                  3.0f);
  EXPECT_FLOAT_EQ(s.rmblackboard.detectwidth, 100.0f);

  struct Stain {
    const char* threshold;
    const char* area;
    int32_t storedThreshold;
    float storedArea;
  };
  // The stain threshold is held within 0 to 254, so 300 becomes 254 and -5 becomes 0. A negative
  // area becomes 0 and 3.5 is kept. Text that is no number and an area too large for a float both
  // give 0, and none of these inputs is refused.
  for (const Stain c :
       {Stain{"300", "-2", 254, 0.0f}, Stain{"-5", "3.5", 0, 3.5f}, Stain{"x", "1e39", 0, 0.0f}}) {
    ManualPageSettings t;
    const PageApply outcome = ApplyRmstains(
        Typed(RmstainsForm(t), {{rmstains::kThreshold, c.threshold}, {rmstains::kArea, c.area}}), t);
    ASSERT_NE(outcome.op, nullptr);
    EXPECT_EQ(outcome.op->type, kManualStains);
    EXPECT_EQ(outcome.op->stains.threshold, c.storedThreshold) << c.threshold;
    EXPECT_FLOAT_EQ(outcome.op->stains.areamax, c.storedArea) << c.area;
    EXPECT_EQ(t.rmstains.threshold, c.storedThreshold);
  }
}

// These two pages neither clamp nor refuse the values tried here, so a threshold of 300, a
// negative radiation and a negative area all reach the operation.
TEST(RemovalPageRules, BlackBordersAndBindingHolesTakeTheirValuesAsTyped) {
  ManualPageSettings s;
  const PageApply borders =
      ApplyRmblackborder(Typed(RmblackborderForm(s), {{rmblackborder::kThreshold, "300"},
                                                      {rmblackborder::kRadiation, "-2.5"},
                                                      {rmblackborder::kRightBottom, "7"}}),
                         s);
  ASSERT_NE(borders.op, nullptr);
  EXPECT_EQ(borders.op->type, kManualBlackBorders);
  EXPECT_EQ(borders.op->blackBorders.threshold, 300);
  EXPECT_FLOAT_EQ(borders.op->blackBorders.radiation, -2.5f);
  EXPECT_EQ(s.rmblackborder.ignorerightbottom, 7);

  const PageApply holes = ApplyBindhole(
      Typed(BindholeForm(s),
            {{bindhole::kAreaMin, "-4"}, {bindhole::kThresholdMax, "999"}, {bindhole::kRadius, "2.9"}}),
      s);
  ASSERT_NE(holes.op, nullptr);
  EXPECT_EQ(holes.op->type, kManualBindHoles);
  EXPECT_FLOAT_EQ(holes.op->bindHole.areamin, -4.0f);
  EXPECT_EQ(holes.op->bindHole.thresholdmax, 999);
  // The radius is a whole number, and the typed 2.9 is cut to 2, not rounded to 3.
  EXPECT_EQ(holes.op->bindHole.radius, 2);
  EXPECT_EQ(holes.op->bindHole.enable, 1);
  // The number of decimals belongs to the field: the largest hole area shows one, the stain area
  // two.
  EXPECT_EQ(BindholeForm(s).Text(bindhole::kAreaMax), "100.0");
  EXPECT_EQ(RmstainsForm(s).Text(rmstains::kArea), "4.00");
}

// Every control of a page comes back into the field it was loaded from.
TEST(RemovalPageRules, EachControlRoundTripsToItsOwnField) {
  ManualPageSettings s;
  // Each whole-number field gets its own value, from 3 up to 25, so two controls wired to each
  // other's fields would show up as a difference. The range also stays inside the limits of the
  // clamped thresholds.
  int32_t next = 3;
  for (int32_t* field : {&s.rmblackborder.threshold,
                         &s.rmblackborder.left,
                         &s.rmblackborder.top,
                         &s.rmblackborder.right,
                         &s.rmblackborder.bottom,
                         &s.rmblackborder.ignorelefttop,
                         &s.rmblackborder.ignorerighttop,
                         &s.rmblackborder.ignoreleftbottom,
                         &s.rmblackborder.ignorerightbottom,
                         &s.bindhole.left,
                         &s.bindhole.right,
                         &s.bindhole.top,
                         &s.bindhole.bottom,
                         &s.bindhole.thresholdmin,
                         &s.bindhole.thresholdmax,
                         &s.bindhole.colordelta,
                         &s.bindhole.radius,
                         &s.bindhole.ignorelefttop,
                         &s.bindhole.ignorerighttop,
                         &s.bindhole.ignoreleftbottom,
                         &s.bindhole.ignorerightbottom,
                         &s.rmblackboard.threshold,
                         &s.rmstains.threshold})
    *field = next++;
  s.rmblackborder.type = 2;
  s.rmblackborder.region = 1;
  s.rmblackborder.fillcolor = 1;
  s.rmblackborder.ignoreseal = 1;
  // The fractions have no more decimals than their fields display. With more, the trip through the
  // text would lose digits and the comparison would fail for a reason unrelated to the wiring.
  s.rmblackborder.radiation = 1.5f;
  s.rmstains.senseimprove = 1;
  s.rmstains.fillcolor = 1;
  s.rmstains.areamax = 2.25f;
  s.rmstains.radius = 0.7f;
  s.bindhole.areamin = 5.5f;
  s.bindhole.areamax = 60.5f;
  s.bindhole.fillcolor = 1;
  s.bindhole.usedalitedimage = 1;
  s.rmblackboard.radiation = 2.5f;
  s.rmblackboard.detectwidth = 7.5f;
  s.rmblackboard.includecolorpixel = 1;
  s.rmblackboard.fillcolor = 1;
  s.modifycolor.ignorepic = 2;

  using Load = PageForm (*)(const ManualPageSettings&);
  using Apply = PageApply (*)(const PageForm&, ManualPageSettings&);
  const std::pair<Load, Apply> pages[] = {{RmblackborderForm, ApplyRmblackborder},
                                          {RmstainsForm, ApplyRmstains},
                                          {BindholeForm, ApplyBindhole},
                                          {RmblackboardForm, ApplyRmblackboard},
                                          {BkColorForm, ApplyBkColor}};
  for (const auto& [load, apply] : pages) {
    // The form is applied to untouched settings, then loaded again. A control that Apply forgot
    // would come back with its start value and differ from the first form.
    ManualPageSettings fresh;
    ASSERT_NE(apply(load(s), fresh).op, nullptr);
    EXPECT_EQ(load(fresh).texts, load(s).texts);
    EXPECT_EQ(load(fresh).values, load(s).values);
  }
}

TEST(RemovalPageRules, DefaultsRestoreTheirOwnGroupOnly) {
  ManualPageSettings s;
  s.rmstains.threshold = 9;
  s.rmblackborder.threshold = 9;
  s.rmbkcolor.rmcolortype = 2;
  s.rmbkcolor.bright = 99;
  s.modifycolor.bkcolor = 0x0000FF;
  // Only the stain group is named here, so the border threshold of 9 has to survive. The next call
  // likewise leaves the background colour to its own group.
  RestoreGroupDefaults(kRmstainsRules, s);
  EXPECT_EQ(s.rmstains.threshold, 160);
  EXPECT_EQ(s.rmblackborder.threshold, 9);
  RestoreGroupDefaults(kRmbkcolorRules, s);
  EXPECT_EQ(s.rmbkcolor.bright, 40);
  EXPECT_FLOAT_EQ(s.rmbkcolor.radiation, 3.0f);
  EXPECT_EQ(s.rmbkcolor.rmcolortype, 2);  // not reset
  EXPECT_EQ(s.modifycolor.bkcolor, 0x0000FFu);
  RestoreGroupDefaults(kBkColorRules, s);
  EXPECT_EQ(s.modifycolor.bkcolor, 0xC5F9FEu);
}

TEST(RemovalPageRules, TheBackgroundColourReadsGreenRedBlue) {
  ManualPageSettings s;
  // A COLORREF holds blue, green and red from its high byte down, so 0xC5F9FE is red 254, green
  // 249 and blue 197. The text puts green first, giving "249, 254, 197". Applying the untouched
  // text must give the same number back, so reading has to use the same order as writing.
  EXPECT_EQ(BkColorForm(s).Text(modifycolor::kColourText), "249, 254, 197");
  PageForm form = BkColorForm(s);
  form.values[modifycolor::kPictures] = 2;
  const PageApply outcome = ApplyBkColor(form, s);
  ASSERT_NE(outcome.op, nullptr);
  EXPECT_EQ(outcome.op->bkColor.ignorepic, 2);
  EXPECT_EQ(outcome.op->bkColor.bkcolor, 0xC5F9FEu);
}

}  // namespace
}  // namespace velodoc
