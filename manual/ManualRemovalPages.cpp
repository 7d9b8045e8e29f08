/*
 * Converts each option group between the page settings and a PageForm, with no Qt involved. A
 * group has a load function that fills a form, an apply function that writes the form into the
 * settings and builds the step from them, and a copy of its defaults, tied together in a
 * PageGroupRules. Background removal can refuse input; the other groups clamp some values and take
 * the rest as read. Its preview shares the reading helpers with apply but works on a copy of the
 * settings.
 */
#include "manual/ManualRemovalPages.h"

#include <array>
#include <cstdio>
#include <utility>

namespace velodoc {

namespace {

// The whole-number edits of a group, shown with "%d" and read as typed.
template <class Fields>
void PutInts(PageForm& f, const Fields& fields) {
  // `field` points into the settings, so one id table serves both loading and applying, and an id
  // cannot be paired with different fields in the two directions.
  for (const auto& [id, field] : fields) PutInt(f, id, *field);
}
template <class Fields>
void ReadInts(const PageForm& f, const Fields& fields) {
  // No range is checked here; a group that needs limits must apply them itself.
  for (const auto& [id, field] : fields) *field = ParseIntLenient(f.Text(id));
}

// Deduces a const or a mutable struct: loading gets pointers to const, which ReadInts could not
// write through. std::array needs all pairs to be of one type, so the float radiation is handled
// apart. The pointers are valid only as long as `b`.
template <class Border>
auto BorderInts(Border& b) {
  using namespace rmblackborder;
  return std::array{std::pair{kThreshold, &b.threshold},
                    std::pair{kLeft, &b.left},
                    std::pair{kTop, &b.top},
                    std::pair{kRight, &b.right},
                    std::pair{kBottom, &b.bottom},
                    std::pair{kLeftTop, &b.ignorelefttop},
                    std::pair{kRightTop, &b.ignorerighttop},
                    std::pair{kLeftBottom, &b.ignoreleftbottom},
                    std::pair{kRightBottom, &b.ignorerightbottom}};
}

// Works like BorderInts. The two area limits are floats and are therefore read and shown
// separately.
template <class Holes>
auto BindholeInts(Holes& b) {
  using namespace bindhole;
  return std::array{std::pair{kLeft, &b.left},
                    std::pair{kRight, &b.right},
                    std::pair{kTop, &b.top},
                    std::pair{kBottom, &b.bottom},
                    std::pair{kThresholdMin, &b.thresholdmin},
                    std::pair{kThresholdMax, &b.thresholdmax},
                    std::pair{kColourDelta, &b.colordelta},
                    std::pair{kRadius, &b.radius},
                    std::pair{kLeftTop, &b.ignorelefttop},
                    std::pair{kRightTop, &b.ignorerighttop},
                    std::pair{kLeftBottom, &b.ignoreleftbottom},
                    std::pair{kRightBottom, &b.ignorerightbottom}};
}

// The first checked colour-policy radio, -1 for none.
int32_t CheckedPolicy(const PageForm& f) {
  for (int32_t i = 0; i < 4; ++i) {
    if (f.Checked(rmbkcolor::kPolicies[i])) return i;
  }
  return -1;
}

// The fields of the removal every reading shares: sliders, policy, strength
// and colour choice.
void FillRemovalChoices(const PageForm& f, ManualPageSettings::Rmbkcolor& r) {
  using namespace rmbkcolor;
  // With no radio checked the stored policy stays, so a value outside 0 to 3, which RmbkcolorForm
  // shows as no checked radio, survives an apply.
  if (const int32_t policy = CheckedPolicy(f); policy >= 0) r.rmcolortype = policy;
  // Whatever is not "balanced" is stored as 1. A stored 2 would show as "smart" and come back as
  // 1.
  r.strenstyle = f.Checked(kBalanced) ? 0 : 1;
  r.keepcontentcolor = f.Checked(kKeepColours) ? 1 : 0;
}

// Takes the values unclamped; the page's slider ranges are what limit them.
void StoreSliders(const PageForm& f, ManualPageSettings::Rmbkcolor& r) {
  r.bright = f.Value(rmbkcolor::kBright);
  r.contrast = f.Value(rmbkcolor::kContrast);
  r.curve = f.Value(rmbkcolor::kCurve);
}

}  // namespace

// ---- "去底色" ----

PageForm RmbkcolorForm(const ManualPageSettings& s) {
  using namespace rmbkcolor;
  const ManualPageSettings::Rmbkcolor& r = s.rmbkcolor;
  PageForm f;
  f.values[kBright] = r.bright;
  f.values[kContrast] = r.contrast;
  f.values[kCurve] = r.curve;
  // The two radios of a pair are derived from one field with opposite tests, so exactly one is
  // checked whatever number is stored.
  f.values[kBalanced] = r.strenstyle == 0;
  f.values[kSmart] = r.strenstyle != 0;
  f.values[kKeepColours] = r.keepcontentcolor != 0;
  f.values[kByPolicy] = r.keepcontentcolor == 0;
  // At most one policy is checked, the one whose index equals the stored number.
  for (int32_t i = 0; i < 4; ++i) f.values[kPolicies[i]] = r.rmcolortype == i;
  PutInt(f, kColourDelta, r.colordelta);
  PutFloat2(f, kSaturation, r.colorsatuation);
  PutFloat1(f, kRadiation, r.radiation);
  f.values[kIllustration] = r.illstration;
  f.values[kIllustrationBright] = r.illstrationbright;
  f.values[kIllustrationContrast] = r.illstrationcontrast;
  return f;
}

PageApply ApplyRmbkcolor(const PageForm& f, ManualPageSettings& s) {
  using namespace rmbkcolor;
  ManualPageSettings::Rmbkcolor& r = s.rmbkcolor;
  // Stored ahead of the checks, so the slider values are kept even when an edit below is refused.
  StoreSliders(f, r);
  const int32_t delta = ParseIntLenient(f.Text(kColourDelta));
  // Each check comes before its own store. With a delta of 50 and a saturation of 1.5, the 50 is
  // stored and the saturation refused; radiation, policy and illustration keep their old values
  // and no step is built.
  if (delta < 1 || delta > 100) return PageRefusal(kColourDeltaRefused);
  r.colordelta = delta;
  const float saturation = ReadPageFloat(f.Text(kSaturation));
  if (saturation > 1.0f || saturation < 0.0f) return PageRefusal(kSaturationRefused);
  r.colorsatuation = saturation;
  // Clamped, not refused: 7.5 is stored as 6.0.
  r.radiation = ClampPage(ReadPageFloat(f.Text(kRadiation)), 0.0f, 6.0f);
  FillRemovalChoices(f, r);
  r.illstration = f.Value(kIllustration);
  return PageStep(kManualRemoveBkColor, s);
}

std::unique_ptr<ManualOperation> RmbkcolorPreview(const PageForm& f, const ManualPageSettings& s,
                                                  bool changed) {
  using namespace rmbkcolor;
  // All changes go to this copy. Fields not read below, such as the illustration choice, keep
  // their stored values in the preview even if the controls differ.
  ManualPageSettings trial = s;
  ManualPageSettings::Rmbkcolor& r = trial.rmbkcolor;
  StoreSliders(f, r);
  // A tick may find a number half typed, so the preview corrects where apply refuses: 0 becomes 1
  // and 250 becomes 100.
  r.colordelta = ClampPage(ParseIntLenient(f.Text(kColourDelta)), 1, 100);
  const float saturation = ReadPageFloat(f.Text(kSaturation));
  // Out of range on either side gives 1.0, so -0.2 becomes 1.0 and not 0.
  r.colorsatuation = saturation > 1.0f || saturation < 0.0f ? 1.0f : saturation;
  FillRemovalChoices(f, r);
  auto op = BuildManualOperation(kManualRemoveBkColor, trial);
  // Set on the finished operation because `changed` belongs to this one preview and not to the
  // settings.
  op->rmBkColor.textmask = changed ? 1 : 0;
  return op;
}

bool ColourPolicyEnabled(const PageForm& f) {
  return f.Checked(rmbkcolor::kByPolicy);
}

IllustrationRule IllustrationChoice(int32_t choice) {
  IllustrationRule rule;
  rule.enabled = choice != 0;
  // The results are positions in the stroke width list, not widths: kStrokeEight is 2, the third
  // item, and kStrokeFive is 1, the second.
  if (choice == 1) rule.strokeIndex = rmbkcolor::kStrokeEight;
  if (choice == 2) rule.strokeIndex = rmbkcolor::kStrokeFive;
  return rule;
}

// ---- "去黑底" ----

PageForm RmblackboardForm(const ManualPageSettings& s) {
  using namespace rmblackboard;
  const ManualPageSettings::Rmblackboard& b = s.rmblackboard;
  PageForm f;
  PutFloat1(f, kRadiation, b.radiation);
  PutFloat1(f, kDetectWidth, b.detectwidth);
  PutInt(f, kThreshold, b.threshold);
  f.values[kColourPixels] = b.includecolorpixel != 0;
  f.values[kFill] = b.fillcolor;
  return f;
}

PageApply ApplyRmblackboard(const PageForm& f, ManualPageSettings& s) {
  using namespace rmblackboard;
  ManualPageSettings::Rmblackboard& b = s.rmblackboard;
  // Nothing in this group is refused. A radiation of 5 becomes 3.0, and a detection width of 0
  // becomes 0.1, so the width stays above zero.
  b.radiation = ClampPage(ReadPageFloat(f.Text(kRadiation)), 0.0f, 3.0f);
  b.detectwidth = ClampPage(ReadPageFloat(f.Text(kDetectWidth)), 0.1f, 100.0f);
  b.threshold = ParseIntLenient(f.Text(kThreshold));
  b.includecolorpixel = f.Checked(kColourPixels) ? 1 : 0;
  b.fillcolor = f.Value(kFill);
  return PageStep(kManualBlackBackground, s);
}

// ---- "去黑边或污点" ----

PageForm RmblackborderForm(const ManualPageSettings& s) {
  using namespace rmblackborder;
  const ManualPageSettings::Rmblackborder& b = s.rmblackborder;
  PageForm f;
  // Fills the nine whole-number edits in one pass; the combos and check boxes need their own lines
  // because they go into `values`.
  PutInts(f, BorderInts(b));
  PutFloat1(f, kRadiation, b.radiation);
  f.values[kFill] = b.fillcolor;
  f.values[kType] = b.type;
  f.values[kRegion] = b.region;
  // Flags are loaded as "not zero" and stored as 0 or 1, so other non-zero numbers become 1 on the
  // next apply.
  f.values[kSeal] = b.ignoreseal != 0;
  f.values[kText] = b.senseimprove != 0;
  return f;
}

PageApply ApplyRmblackborder(const PageForm& f, ManualPageSettings& s) {
  using namespace rmblackborder;
  ManualPageSettings::Rmblackborder& b = s.rmblackborder;
  // Overwrites the nine fields in place before the step is built, since PageStep is given the same
  // settings.
  ReadInts(f, BorderInts(b));
  b.fillcolor = f.Value(kFill);
  b.type = f.Value(kType);
  b.region = f.Value(kRegion);
  b.radiation = ReadPageFloat(f.Text(kRadiation));
  b.ignoreseal = f.Checked(kSeal) ? 1 : 0;
  b.senseimprove = f.Checked(kText) ? 1 : 0;
  return PageStep(kManualBlackBorders, s);
}

PageForm RmstainsForm(const ManualPageSettings& s) {
  using namespace rmstains;
  const ManualPageSettings::Rmstains& t = s.rmstains;
  PageForm f;
  PutInt(f, kThreshold, t.threshold);
  PutFloat2(f, kArea, t.areamax);
  PutFloat1(f, kRadius, t.radius);
  f.values[kFill] = t.fillcolor;
  f.values[kText] = t.senseimprove != 0;
  return f;
}

PageApply ApplyRmstains(const PageForm& f, ManualPageSettings& s) {
  using namespace rmstains;
  ManualPageSettings::Rmstains& t = s.rmstains;
  const float area = ReadPageFloat(f.Text(kArea));
  // Only the lower end is limited: a negative area becomes 0, a large one is kept.
  t.areamax = area < 0.0f ? 0.0f : area;
  // The top is 254, so an entered 255 is stored as 254.
  t.threshold = ClampPage(ParseIntLenient(f.Text(kThreshold)), 0, 254);
  t.senseimprove = f.Checked(kText) ? 1 : 0;
  t.radius = ReadPageFloat(f.Text(kRadius));
  t.fillcolor = f.Value(kFill);
  return PageStep(kManualStains, s);
}

// ---- "装订孔" ----

PageForm BindholeForm(const ManualPageSettings& s) {
  using namespace bindhole;
  const ManualPageSettings::Bindhole& b = s.bindhole;
  PageForm f;
  PutInts(f, BindholeInts(b));
  PutFloat1(f, kAreaMin, b.areamin);
  PutFloat1(f, kAreaMax, b.areamax);
  // The number is an item position in this page's own list, where 0 is "复制". It does not match the
  // fill numbers of the black border and stains groups.
  f.values[kFill] = b.fillcolor;
  f.values[kSensitive] = b.usedalitedimage != 0;
  return f;
}

PageApply ApplyBindhole(const PageForm& f, ManualPageSettings& s) {
  using namespace bindhole;
  ManualPageSettings::Bindhole& b = s.bindhole;
  // Reads the twelve whole-number edits, thresholds and margins included; the two areas follow as
  // floats.
  ReadInts(f, BindholeInts(b));
  b.areamin = ReadPageFloat(f.Text(kAreaMin));
  b.areamax = ReadPageFloat(f.Text(kAreaMax));
  b.fillcolor = f.Value(kFill);
  b.usedalitedimage = f.Checked(kSensitive) ? 1 : 0;
  return PageStep(kManualBindHoles, s);
}

// ---- "修改背景色" ----

PageForm BkColorForm(const ManualPageSettings& s) {
  PageForm f;
  // For display only. ApplyBkColor does not read it back, so the text need not be parseable.
  f.texts[modifycolor::kColourText] = BkColorText(s.modifycolor.bkcolor);
  f.values[modifycolor::kPictures] = s.modifycolor.ignorepic;
  return f;
}

PageApply ApplyBkColor(const PageForm& f, ManualPageSettings& s) {
  // The colour itself is already in the settings, put there when the swatch was used, so the step
  // gets both it and this choice.
  s.modifycolor.ignorepic = f.Value(modifycolor::kPictures);
  return PageStep(kManualBkColor, s);
}

// The extern declaration in the header gives these constants external linkage; a const at
// namespace scope would otherwise be private to this file. The third member copies one group's
// struct alone, so restoring its defaults leaves the other groups as they were.
const PageGroupRules kRmbkcolorRules{
    RmbkcolorForm, ApplyRmbkcolor,
    [](ManualPageSettings& s, const ManualPageSettings& d) { s.rmbkcolor = d.rmbkcolor; }};
const PageGroupRules kRmblackboardRules{
    RmblackboardForm, ApplyRmblackboard,
    [](ManualPageSettings& s, const ManualPageSettings& d) { s.rmblackboard = d.rmblackboard; }};
const PageGroupRules kRmblackborderRules{
    RmblackborderForm, ApplyRmblackborder,
    [](ManualPageSettings& s, const ManualPageSettings& d) { s.rmblackborder = d.rmblackborder; }};
// Kept apart from the black border rules although both share a page, so either group can be
// applied or restored on its own.
const PageGroupRules kRmstainsRules{
    RmstainsForm, ApplyRmstains,
    [](ManualPageSettings& s, const ManualPageSettings& d) { s.rmstains = d.rmstains; }};
const PageGroupRules kBindholeRules{
    BindholeForm, ApplyBindhole,
    [](ManualPageSettings& s, const ManualPageSettings& d) { s.bindhole = d.bindhole; }};
const PageGroupRules kBkColorRules{
    BkColorForm, ApplyBkColor,
    [](ManualPageSettings& s, const ManualPageSettings& d) { s.modifycolor = d.modifycolor; }};

std::string BkColorText(ColorRef colour) {
  // Three ints take at most 11 characters each, which with two separators and the terminator makes
  // 38, so 48 is enough.
  char text[48];
  std::snprintf(text, sizeof text, "%d, %d, %d", GreenOf(colour), RedOf(colour), BlueOf(colour));
  return text;
}

}  // namespace velodoc
