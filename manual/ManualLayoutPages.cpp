/*
 * Translates each option group between its block of ManualPageSettings and a PageForm keyed by
 * control id. A form function fills the form from the settings; its apply counterpart parses and
 * clamps the form into the same fields and then passes the settings to PageStep, so storing has to
 * come first. A rule table joins such a pair with a defaults function that copies the group's
 * block from another settings record. TurnOf stands apart: it combines form and settings into an
 * operation and leaves both unchanged.
 */
#include "manual/ManualLayoutPages.h"

#include <algorithm>

namespace velodoc {

// ---- "居中" ----

PageForm CenterForm(const ManualPageSettings& s) {
  using namespace center;
  // The type is a bit set: 1 is across only, 2 down only, 3 both and 0 neither.
  const ManualPageSettings::Center& c = s.center;
  PageForm f;
  f.values[kAcross] = (c.type & 1) != 0;
  f.values[kDown] = (c.type & 2) != 0;
  PutFloat1(f, kAcrossScale, c.checkscalehor);
  PutFloat1(f, kDownScale, c.checkscalever);
  f.values[kAllObjects] = c.allobj != 0;
  f.values[kTextOnly] = c.allobj == 0;
  return f;
}

PageApply ApplyCenter(const PageForm& f, ManualPageSettings& s) {
  using namespace center;
  ManualPageSettings::Center& c = s.center;
  // Text that is no number reads as 0 and so ends at 0.1; 70 ends at 50.
  c.checkscalehor = ClampPage(ReadPageFloat(f.Text(kAcrossScale)), 0.1f, 50.0f);
  c.checkscalever = ClampPage(ReadPageFloat(f.Text(kDownScale)), 0.1f, 50.0f);
  c.type = (f.Checked(kAcross) ? 1 : 0) | (f.Checked(kDown) ? 2 : 0);
  // Only the "所有" radio is read; "文本" is taken to be chosen whenever it is off.
  c.allobj = f.Checked(kAllObjects) ? 1 : 0;
  return PageStep(kManualCenter, s);
}

const PageGroupRules kCenterRules{
    CenterForm, ApplyCenter, [](ManualPageSettings& s, const ManualPageSettings& d) { s.center = d.center; }};

// ---- "校正" ----

namespace {

// The angle range combo: "-5度到5度(推荐)", "-15度到15度", "-30度到30度".
constexpr int32_t kRangeDegrees[] = {5, 15, 30};

// An angle outside the table, say 10, shows as the first item, and the next apply then stores 5.
int32_t RangeIndex(int32_t degrees) {
  const auto* it = std::find(std::begin(kRangeDegrees), std::end(kRangeDegrees), degrees);
  return it == std::end(kRangeDegrees) ? 0 : static_cast<int32_t>(it - std::begin(kRangeDegrees));
}

// The index is tested before the table is read, so a combo without a selection (-1) gives 5
// instead of an access outside the array.
int32_t RangeDegrees(int32_t index) {
  return index == 1 || index == 2 ? kRangeDegrees[index] : kRangeDegrees[0];
}

}  // namespace

PageForm CorrectForm(const ManualPageSettings& s) {
  using namespace correct;
  const ManualPageSettings::Correct& c = s.correct;
  PageForm f;
  f.values[kMethod] = c.method;
  f.values[kRange] = RangeIndex(c.angle);
  f.values[kFill] = c.fillcolor;
  f.values[kKeepSize] = c.keepsize != 0;
  // The field is the negation of the check box: 0 means checked. ApplyCorrect turns it round
  // again.
  f.values[kInterpolate] = c.nointerpolation == 0;
  f.values[kNoColumns] = c.twocolumns == 0;
  f.values[kTwoColumns] = c.twocolumns != 0;
  // With no field behind it, the step goes back to this text whenever the form is filled from the
  // settings.
  f.texts[kStep] = kStartStep;
  return f;
}

PageApply ApplyCorrect(const PageForm& f, ManualPageSettings& s) {
  using namespace correct;
  ManualPageSettings::Correct& c = s.correct;
  // Degrees are stored, not the combo position: position 2 is kept as 30.
  c.angle = RangeDegrees(f.Value(kRange));
  c.method = f.Value(kMethod);
  c.fillcolor = f.Value(kFill);
  c.keepsize = f.Checked(kKeepSize) ? 1 : 0;
  c.nointerpolation = f.Checked(kInterpolate) ? 0 : 1;
  c.twocolumns = f.Checked(kTwoColumns) ? 1 : 0;
  return PageStep(kManualDeskew, s);
}

const PageGroupRules kCorrectRules{CorrectForm, ApplyCorrect,
                                   [](ManualPageSettings& s, const ManualPageSettings& d) {
                                     // The deskew block comes from `d`, but the JPEG quality from
                                     // the constant, whatever `d` holds; the other filesave fields
                                     // stay.
                                     s.correct = d.correct;
                                     s.filesave.jpgquality = correct::kStartJpegQuality;
                                   }};

std::unique_ptr<ManualOperation> TurnOf(TurnButton button, const PageForm& f, const ManualPageSettings& s) {
  // BuildTurn takes its fill from a settings record, so the combo's choice goes into a copy and
  // the real settings keep theirs.
  ManualPageSettings fill = s;
  fill.correct.fillcolor = f.Value(correct::kFill);
  const float step = ReadPageFloat(f.Text(correct::kStep));
  // The quarter turns return with the name BuildTurn gave them; the two fine turns leave the
  // switch to share the code below.
  switch (button) {
    case TurnButton::kRight90: return BuildTurn(90.0f, fill);
    case TurnButton::kLeft90: return BuildTurn(-90.0f, fill);
    case TurnButton::kFineLeft:
    case TurnButton::kFineRight: break;
  }
  // A fine turn is named by its button, whatever the sign of the step.
  const bool right = button == TurnButton::kFineRight;
  // With "0.1" the right button turns by 0.1 and the left one by -0.1. A typed "-0.5" reverses
  // both: left then turns by +0.5 under its usual name.
  auto op = BuildTurn(right ? step : -step, fill);
  op->name = right ? "顺时针微调" : "逆时针微调";
  return op;
}

// ---- "切边" ----

namespace {

// The colour checks in the order of the record's fields.
struct ColourCheck {
  // Pairs a check box with the field it stands for through a member pointer, so that showing and
  // applying loop over one table.
  int id;
  int32_t ManualPageSettings::Cutbybkcolor::*field;
};
// A new colour needs a row here, otherwise its box is neither filled nor stored. Note the crossed
// names at the end: kBlackText goes with blackonlytext, kBlackAll with black.
constexpr ColourCheck kColourChecks[] = {
    {cutbybkcolor::kRed, &ManualPageSettings::Cutbybkcolor::red},
    {cutbybkcolor::kYellow, &ManualPageSettings::Cutbybkcolor::yellow},
    {cutbybkcolor::kGreen, &ManualPageSettings::Cutbybkcolor::green},
    {cutbybkcolor::kCyan, &ManualPageSettings::Cutbybkcolor::cyan},
    {cutbybkcolor::kBlue, &ManualPageSettings::Cutbybkcolor::blue},
    {cutbybkcolor::kPurple, &ManualPageSettings::Cutbybkcolor::purple},
    {cutbybkcolor::kWhite, &ManualPageSettings::Cutbybkcolor::white},
    {cutbybkcolor::kBlackText, &ManualPageSettings::Cutbybkcolor::blackonlytext},
    {cutbybkcolor::kBlackAll, &ManualPageSettings::Cutbybkcolor::black},
};

// The four margins of the white-edge cut, in the order of kMargins.
std::array<int32_t*, 4> PixelMargins(ManualPageSettings::Cutwhite& c) {
  // The pointers lead into `c`, so they are valid only as long as that record. The index must mean
  // the same side here, in MillimetreMargins and in kMargins.
  return {&c.leftpx, &c.rightpx, &c.toppx, &c.bottompx};
}
std::array<float*, 4> MillimetreMargins(ManualPageSettings::Cutwhite& c) {
  return {&c.leftmm, &c.rightmm, &c.topmm, &c.bottommm};
}

}  // namespace

PageForm CutByBkColorForm(const ManualPageSettings& s) {
  using namespace cutbybkcolor;
  const ManualPageSettings::Cutbybkcolor& c = s.cutbybkcolor;
  PageForm f;
  for (const ColourCheck& check : kColourChecks) f.values[check.id] = c.*check.field != 0;
  PutFloat1(f, kMargin, c.margin);
  f.values[kMarginUnit] = c.marginunit;
  f.values[kSearch] = c.searchtype;
  PutFloat1(f, kContentRatio, c.contentratio);
  PutFloat1(f, kGiveUp, c.areamaxcancel);
  PutInt(f, kDetectWidth, c.detectwidth);
  return f;
}

PageApply ApplyCutByBkColor(const PageForm& f, ManualPageSettings& s) {
  using namespace cutbybkcolor;
  ManualPageSettings::Cutbybkcolor& c = s.cutbybkcolor;
  for (const ColourCheck& check : kColourChecks) c.*check.field = f.Checked(check.id) ? 1 : 0;
  // A margin of -3 becomes 0; there is no upper bound.
  c.margin = std::max(ReadPageFloat(f.Text(kMargin)), 0.0f);
  // The lower bound is 0.1 here but 0 for the give-up area, so an empty ratio edit stores 0.1 and
  // an empty give-up edit 0.
  c.contentratio = ClampPage(ReadPageFloat(f.Text(kContentRatio)), 0.1f, 100.0f);
  c.marginunit = f.Value(kMarginUnit);
  c.areamaxcancel = ClampPage(ReadPageFloat(f.Text(kGiveUp)), 0.0f, 100.0f);
  c.searchtype = f.Value(kSearch);
  c.detectwidth = ParseIntLenient(f.Text(kDetectWidth));
  return PageStep(kManualCutByBkColor, s);
}

PageForm CutWhiteForm(const ManualPageSettings& s) {
  using namespace cutwhite;
  // A copy, because the margin helpers hand out writable pointers and `s` is const.
  ManualPageSettings::Cutwhite c = s.cutwhite;
  PageForm f;
  PutFloat1(f, kScale, c.checkscale);
  f.values[kThresholdType] = c.threholdtype;
  PutInt(f, kThreshold, c.threhold);
  f.values[kMarginUnit] = c.marginunit;
  for (size_t i = 0; i < kMargins.size(); ++i) {
    // Pixels are whole numbers and millimetres have fractions, hence two sets of fields and two
    // ways to write them.
    if (c.marginunit == kPixels) {
      PutInt(f, kMargins[i], *PixelMargins(c)[i]);
    } else {
      PutFloat1(f, kMargins[i], *MillimetreMargins(c)[i]);
    }
  }
  return f;
}

PageApply ApplyCutWhite(const PageForm& f, ManualPageSettings& s) {
  using namespace cutwhite;
  ManualPageSettings::Cutwhite& c = s.cutwhite;
  c.checkscale = ClampPage(ReadPageFloat(f.Text(kScale)), 0.1f, 80.0f);
  c.threholdtype = f.Value(kThresholdType);
  c.threhold = ParseIntLenient(f.Text(kThreshold));
  // The unit has to be stored before the loop, which picks the fields by it. With pixels chosen,
  // "12" on the left goes to leftpx and leftmm keeps its old value, ready for a switch of unit.
  c.marginunit = f.Value(kMarginUnit);
  for (size_t i = 0; i < kMargins.size(); ++i) {
    if (c.marginunit == kPixels) {
      *PixelMargins(c)[i] = ParseIntLenient(f.Text(kMargins[i]));
    } else {
      *MillimetreMargins(c)[i] = ReadPageFloat(f.Text(kMargins[i]));
    }
  }
  return PageStep(kManualCutWhite, s);
}

// Two tables for one page: putting one group back to its defaults leaves the other as it is.
const PageGroupRules kCutByBkColorRules{
    CutByBkColorForm, ApplyCutByBkColor,
    [](ManualPageSettings& s, const ManualPageSettings& d) { s.cutbybkcolor = d.cutbybkcolor; }};
const PageGroupRules kCutWhiteRules{
    CutWhiteForm, ApplyCutWhite,
    [](ManualPageSettings& s, const ManualPageSettings& d) { s.cutwhite = d.cutwhite; }};

// Nothing is converted between units. With leftpx 10 and leftmm 3, choosing millimetres shows "3"
// on the left, and going back shows "10". A unit other than kPixels counts as millimetres.
std::array<std::string, 4> CutWhiteUnitChosen(int32_t unit, ManualPageSettings& s) {
  ManualPageSettings::Cutwhite& c = s.cutwhite;
  c.marginunit = unit;
  std::array<std::string, 4> texts;
  for (size_t i = 0; i < texts.size(); ++i) {
    texts[i] =
        unit == cutwhite::kPixels ? FormatInt(*PixelMargins(c)[i]) : FormatFixed(*MillimetreMargins(c)[i], 0);
  }
  return texts;
}

// ---- "自动对比度" ----

PageForm AutocontrastForm(const ManualPageSettings& s) {
  PageForm f;
  PutFloat1(f, autocontrast::kShadows, s.autocontrast.low);
  PutFloat1(f, autocontrast::kHighlights, s.autocontrast.high);
  return f;
}

// "0.5" passes; ".5", "-1" and " 1" do not. The test goes byte by byte, so full-width digits in
// UTF-8 are refused too.
bool IsContrastNumber(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!(c >= '0' && c <= '9') && !(c == '.' && i > 0)) return false;
  }
  return true;
}

PageApply ApplyAutocontrast(const PageForm& f, ManualPageSettings& s) {
  using namespace autocontrast;
  const std::string& low = f.Text(kShadows);
  const std::string& high = f.Text(kHighlights);
  // Both texts are checked before either is stored, so a good shadow value beside a bad highlight
  // value changes nothing.
  if (!IsContrastNumber(low) || !IsContrastNumber(high)) return PageRefusal(kNotANumber);
  s.autocontrast.low = ReadPageFloat(low);
  s.autocontrast.high = ReadPageFloat(high);
  return PageStep(kManualContrast, s);
}

const PageGroupRules kAutocontrastRules{
    AutocontrastForm, ApplyAutocontrast,
    [](ManualPageSettings& s, const ManualPageSettings& d) { s.autocontrast = d.autocontrast; }};

}  // namespace velodoc
