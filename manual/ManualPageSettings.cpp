/*
 * Holds the process-wide page settings and turns them into the steps that the manual window runs.
 * The pages write into the record that TheManualPageSettings returns; the Build functions then
 * copy the fields one step type needs into a new ManualOperation, so later edits to the record do
 * not alter a step already built. ManualPageDefaults supplies the values a page goes back to,
 * which differ in places from the start values. A separate table of named setters lets
 * SetManualPageField change a field from text, with the same table giving the list of names.
 */
#include "manual/ManualPageSettings.h"

#include <charconv>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/NumberFormat.h"

namespace velodoc {

ManualPageSettings& TheManualPageSettings() {
  // Constructed from the member initialisers on the first call. Callers get a reference to this
  // one object, so a write through it is seen by all of them.
  static ManualPageSettings settings;
  return settings;
}

ManualPageSettings ManualPageDefaults(const ManualPageSettings& current) {
  // A fresh record holds the start values; the lines below replace the fields whose default is
  // something else.
  ManualPageSettings d;
  // This and areamin start lower than their defaults: radiation goes from 0.5 to 3.0 and areamin
  // from 1.0 to 4.0 once the user asks for defaults.
  d.rmbkcolor.radiation = 3.0f;
  d.bindhole.areamin = 4.0f;
  // These three fields are carried over from the current record, so restoring defaults does not
  // change them.
  d.rmbkcolor.rmcolortype = current.rmbkcolor.rmcolortype;
  d.cutbybkcolor.detectwidth = current.cutbybkcolor.detectwidth;
  d.filesave.jpgquality = current.filesave.jpgquality;
  // Taken from the current record and not from d, whose own erase.fillcolor is back at 0xFFFFFF.
  // With a current erase colour of 0x0000FF the pencil becomes 0x0000FF.
  d.pencil.color = current.erase.fillcolor;
  return d;
}

std::string ManualOperationName(int32_t type, float turnAngle) {
  switch (type) {
    case kManualOriginal: return "原图";
    case kManualCenter: return "居中";
    case kManualDeskew: return "校正";
    case kManualTurn:
      // Exact comparison works for quarter turns passed as 90 or -90, both of which a float holds
      // exactly. Any other angle is named by its sign alone: 0.5 is a clockwise fine step, while
      // -0.5 and also 0 get the counterclockwise name.
      if (turnAngle == 90.0f) return "顺时针旋转90度";
      if (turnAngle == -90.0f) return "逆时针旋转90度";
      return turnAngle > 0.0f ? "顺时针微调" : "逆时针微调";
    case kManualCutByBkColor: return "背景色切边";
    case kManualCutWhite: return "切白边";
    case kManualRemoveBkColor: return "去底色";
    case kManualBlackBackground: return "去黑底";
    // Two step types share this name, so the type cannot be told from the name.
    case kManualStains:
    case kManualBlackBorders: return "去黑边或污点";
    case kManualBindHoles: return "装订孔";
    case kManualContrast: return "图像增强";
    case kManualBkColor: return "修改背景色";
    case kManualEraseInside: return "擦除框内";
    case kManualEraseOutside: return "擦除框外";
    case kManualCrop: return "裁剪";
    case kManualPencil: return "画笔";
    default: return std::string();
  }
}

namespace {

// The common start of every builder. It sets only type and name; the parameter groups stay as
// ManualOperation initialises them until a builder fills the one it needs. A turn gets its name
// here for angle 0, which BuildTurn then replaces.
std::unique_ptr<ManualOperation> NewRecord(int32_t type) {
  auto op = std::make_unique<ManualOperation>();
  op->type = type;
  op->name = ManualOperationName(type);
  return op;
}

void FillCenter(ManualOperation& op, const ManualPageSettings::Center& c) {
  // Values are matched by position to the parameter struct in core/ManualOperation.h. Reordering
  // members there would put values into the wrong ones, often without a compile error; the same
  // holds for the other brace assignments in these builders.
  op.center = {c.type, c.checkscalehor, c.checkscalever, c.allobj};
}

void FillDeskew(ManualOperation& op, const ManualPageSettings::Correct& c) {
  // The angle comes before the method here, the reverse of their order in the settings record.
  op.deskew = {c.angle, c.method, c.fillcolor, c.keepsize, c.twocolumns, c.nointerpolation};
}

void FillCutEdge(ManualOperation& op, const ManualPageSettings::Cutbybkcolor& c) {
  ManualCutEdgeParams& p = op.cutEdge;
  p.red = c.red;
  p.yellow = c.yellow;
  p.green = c.green;
  p.cyan = c.cyan;
  p.blue = c.blue;
  p.purple = c.purple;
  p.black = c.black;
  p.white = c.white;
  p.blackonlytext = c.blackonlytext;
  p.marginunit = c.marginunit;
  p.searchtype = c.searchtype;
  p.margin = c.margin;
  p.contentratio = c.contentratio;
  p.areamaxcancel = c.areamaxcancel;
  // Has no counterpart among the page settings and is fixed at 0 for steps built here.
  p.skipwhite = 0;
  p.detectwidth = c.detectwidth;
}

void FillCutWhite(ManualOperation& op, const ManualPageSettings::Cutwhite& c) {
  ManualCutWhiteParams& p = op.cutWhite;
  p.checkscale = c.checkscale;
  p.marginunit = c.marginunit;
  // The record keeps separate pixel and millimetre margins, so switching the unit does not lose
  // the other set. Unit 0 takes the pixel ones, widened to float: leftpx 25 becomes 25.0. Any
  // other unit takes the millimetre ones, such as leftmm 3.0. The step has one set of margins, so
  // its marginunit is needed to read them.
  if (c.marginunit == 0) {
    p.left = static_cast<float>(c.leftpx);
    p.top = static_cast<float>(c.toppx);
    p.right = static_cast<float>(c.rightpx);
    p.bottom = static_cast<float>(c.bottompx);
  } else {
    p.left = c.leftmm;
    p.top = c.topmm;
    p.right = c.rightmm;
    p.bottom = c.bottommm;
  }
}

void FillRmBkColor(ManualOperation& op, const ManualPageSettings::Rmbkcolor& c) {
  ManualRmBkColorParams& p = op.rmBkColor;
  p.bright = c.bright;
  p.contrast = c.contrast;
  p.curve = c.curve;
  p.colordelta = c.colordelta;
  p.colorsatuation = c.colorsatuation;
  p.radiation = c.radiation;
  p.rmcolortype = c.rmcolortype;
  // Fixed at 1; no page setting feeds it.
  p.textmask = 1;
  p.keepcontentcolor = c.keepcontentcolor;
  p.strenstyle = c.strenstyle;
}

void FillBlackBorders(ManualOperation& op, const ManualPageSettings::Rmblackborder& c) {
  // Fifteen values in the parameter struct's order, which is not the record's: type follows
  // threshold directly, and radiation comes after the four side values.
  op.blackBorders = {c.threshold,
                     c.type,
                     c.fillcolor,
                     c.region,
                     c.left,
                     c.top,
                     c.right,
                     c.bottom,
                     c.radiation,
                     c.ignorelefttop,
                     c.ignorerighttop,
                     c.ignoreleftbottom,
                     c.ignorerightbottom,
                     c.ignoreseal,
                     c.senseimprove};
}

void FillBindHole(ManualOperation& op, const ManualPageSettings::Bindhole& c) {
  ManualBindHoleParams& p = op.bindHole;
  // Building the step is itself the request to run it, so enable is set without asking the
  // settings.
  p.enable = 1;
  p.left = c.left;
  p.right = c.right;
  p.top = c.top;
  p.bottom = c.bottom;
  p.areamin = c.areamin;
  p.areamax = c.areamax;
  p.thresholdmin = c.thresholdmin;
  p.thresholdmax = c.thresholdmax;
  p.radius = c.radius;
  p.ignorelefttop = c.ignorelefttop;
  p.ignorerighttop = c.ignorerighttop;
  p.ignoreleftbottom = c.ignoreleftbottom;
  p.ignorerightbottom = c.ignorerightbottom;
  // The step gets 0 here whatever the record's own backtype holds.
  p.backtype = 0;
  p.colordelta = c.colordelta;
  p.fillcolor = c.fillcolor;
  p.usedalitedimage = c.usedalitedimage;
  p.extraflag = 0;
}

}  // namespace

// Only the parameter group belonging to the type is filled, from the settings group of the
// matching page. Values are copied as stored, with no clamping, so a page has to clamp its fields
// before it asks for the step.
std::unique_ptr<ManualOperation> BuildManualOperation(int32_t type, const ManualPageSettings& s) {
  auto op = NewRecord(type);
  switch (type) {
    case kManualCenter: FillCenter(*op, s.center); break;
    case kManualDeskew: FillDeskew(*op, s.correct); break;
    case kManualCutByBkColor: FillCutEdge(*op, s.cutbybkcolor); break;
    case kManualCutWhite: FillCutWhite(*op, s.cutwhite); break;
    case kManualRemoveBkColor: FillRmBkColor(*op, s.rmbkcolor); break;
    case kManualBlackBackground:
      op->blackBackground = {s.rmblackboard.radiation, s.rmblackboard.detectwidth, s.rmblackboard.threshold,
                             s.rmblackboard.includecolorpixel, s.rmblackboard.fillcolor};
      break;
    case kManualStains:
      op->stains = {s.rmstains.areamax, s.rmstains.threshold, s.rmstains.radius, s.rmstains.fillcolor,
                    s.rmstains.senseimprove};
      break;
    case kManualBlackBorders: FillBlackBorders(*op, s.rmblackborder); break;
    case kManualBindHoles: FillBindHole(*op, s.bindhole); break;
    case kManualContrast: op->contrast = {s.autocontrast.low, s.autocontrast.high}; break;
    case kManualBkColor: op->bkColor = {s.modifycolor.bkcolor, s.modifycolor.ignorepic}; break;
    // The record made above is discarded here. Turns, boxes, pencil strokes and the original
    // picture end up in this branch, as they have builders of their own; the first three need an
    // angle, a box or points that the settings do not contain.
    default: return nullptr;
  }
  return op;
}

std::unique_ptr<ManualOperation> BuildTurn(float angle, const ManualPageSettings& s) {
  auto op = NewRecord(kManualTurn);
  // Replaces the name NewRecord gave, which was chosen without knowing the angle. For 90 it
  // becomes the quarter-turn name in place of the fine-step one.
  op->name = ManualOperationName(kManualTurn, angle);
  // The corners a turn exposes use the fill setting of the correct group, the same one the deskew
  // step takes.
  op->turn = {angle, s.correct.fillcolor};
  return op;
}

std::unique_ptr<ManualOperation> BuildBoxOperation(int32_t type, int32_t left, int32_t top, int32_t right,
                                                   int32_t bottom, const ManualPageSettings& s) {
  // Checked before anything is allocated; callers have to expect null for a type that is not a box
  // operation. The coordinates are not checked and go into the step as given.
  if (type != kManualEraseInside && type != kManualEraseOutside && type != kManualCrop) return nullptr;
  auto op = NewRecord(type);
  op->box.left = left;
  op->box.top = top;
  op->box.right = right;
  op->box.bottom = bottom;
  // A crop has nothing to fill, so its fillcolor and filltype stay as ManualOperation initialises
  // them.
  if (type != kManualCrop) op->box.fillcolor = s.erase.fillcolor;
  // Outside a box the erase always fills with the colour.
  if (type == kManualEraseInside) op->box.filltype = s.erase.filltype;
  return op;
}

// Takes the points by value and moves them on, so a caller that hands over a temporary or a moved
// vector avoids copying a long stroke.
std::unique_ptr<ManualOperation> BuildPencil(std::vector<ManualPoint> points) {
  auto op = NewRecord(kManualPencil);
  op->points = std::move(points);
  return op;
}

std::unique_ptr<ManualOperation> BuildOriginal() {
  return NewRecord(kManualOriginal);
}

}  // namespace velodoc

namespace velodoc {

namespace {

// A whole number, decimal or (for the colours) 0x-hexadecimal.
std::optional<long long> ParseWholeOrHex(std::string_view text) {
  // More than two characters are required, so a bare "0x" goes to ParseInt instead of being read
  // as hexadecimal without digits.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    long long v = 0;
    // from_chars does not accept a 0x prefix itself, so reading starts after it.
    const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), v, 16);
    // The whole text has to be used up: "0xC5F9FE" gives 12974590, while "0xC5G" stops at the G
    // and is refused, as is a number too large for long long.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
  }
  return ParseInt(text);
}

// A setter for each field kind.
using FieldSetter = std::function<bool(ManualPageSettings&, std::string_view)>;
// Makes one setter from a pair of member pointers: the first picks the group within the settings,
// the second the field within that group. T is deduced from the field, so each field gets the
// parsing and range check of its own type without being told which.
template <class Group, class T>
FieldSetter SetterOf(Group ManualPageSettings::*group, T Group::*field) {
  // The member pointers are captured by value and name no particular object, so the setter
  // outlives this call and works on whichever settings record it is given.
  return [group, field](ManualPageSettings& s, std::string_view text) {
    // Decided at compile time, so only the branch for the field's kind exists in each setter.
    if constexpr (std::is_floating_point_v<T>) {
      const std::optional<double> v = ParseDouble(text);
      if (!v) return false;
      s.*group.*field = static_cast<T>(*v);
    } else {
      const std::optional<long long> v = ParseWholeOrHex(text);
      // The number is checked in long long before it is narrowed, so a value that does not fit is
      // refused and not wrapped: a uint8_t field takes 255 but rejects 256 and -1. The field is
      // written only after this check.
      if (!v || *v < std::numeric_limits<T>::min() || *v > std::numeric_limits<T>::max()) return false;
      s.*group.*field = static_cast<T>(*v);
    }
    return true;
  };
}

// The table behind both public functions below, built once on the first call. A field added to
// ManualPageSettings cannot be set by name until it has a row here.
const std::vector<std::pair<std::string, FieldSetter>>& PageFields() {
  using S = ManualPageSettings;
// Spells the text name and the member pointers from the same two words, so they cannot drift
// apart. VELODOC_FIELD(pencil, color) gives the name "pencil.color" and a setter for S::pencil and
// its color; a misspelt field fails to compile.
#define VELODOC_FIELD(group, field) \
  { #group "." #field, SetterOf(&S::group, &decltype(S::group)::field) }
  // The order of the rows is the order in which ManualPageFieldNames lists them.
  static const std::vector<std::pair<std::string, FieldSetter>> fields = {
      VELODOC_FIELD(rmbkcolor, bright),
      VELODOC_FIELD(rmbkcolor, contrast),
      VELODOC_FIELD(rmbkcolor, curve),
      VELODOC_FIELD(rmbkcolor, strenstyle),
      VELODOC_FIELD(rmbkcolor, keepcontentcolor),
      VELODOC_FIELD(rmbkcolor, rmcolortype),
      VELODOC_FIELD(rmbkcolor, colordelta),
      VELODOC_FIELD(rmbkcolor, colorsatuation),
      VELODOC_FIELD(rmbkcolor, radiation),
      VELODOC_FIELD(rmbkcolor, illstration),
      VELODOC_FIELD(rmbkcolor, illstrationbright),
      VELODOC_FIELD(rmbkcolor, illstrationcontrast),
      VELODOC_FIELD(rmblackboard, radiation),
      VELODOC_FIELD(rmblackboard, detectwidth),
      VELODOC_FIELD(rmblackboard, threshold),
      VELODOC_FIELD(rmblackboard, includecolorpixel),
      VELODOC_FIELD(rmblackboard, fillcolor),
      VELODOC_FIELD(rmblackborder, threshold),
      VELODOC_FIELD(rmblackborder, radiation),
      VELODOC_FIELD(rmblackborder, fillcolor),
      VELODOC_FIELD(rmblackborder, type),
      VELODOC_FIELD(rmblackborder, region),
      VELODOC_FIELD(rmblackborder, left),
      VELODOC_FIELD(rmblackborder, top),
      VELODOC_FIELD(rmblackborder, right),
      VELODOC_FIELD(rmblackborder, bottom),
      VELODOC_FIELD(rmblackborder, ignorelefttop),
      VELODOC_FIELD(rmblackborder, ignorerighttop),
      VELODOC_FIELD(rmblackborder, ignoreleftbottom),
      VELODOC_FIELD(rmblackborder, ignorerightbottom),
      VELODOC_FIELD(rmblackborder, ignoreseal),
      VELODOC_FIELD(rmblackborder, senseimprove),
      VELODOC_FIELD(rmstains, threshold),
      VELODOC_FIELD(rmstains, areamax),
      VELODOC_FIELD(rmstains, radius),
      VELODOC_FIELD(rmstains, fillcolor),
      VELODOC_FIELD(rmstains, senseimprove),
      VELODOC_FIELD(bindhole, left),
      VELODOC_FIELD(bindhole, right),
      VELODOC_FIELD(bindhole, top),
      VELODOC_FIELD(bindhole, bottom),
      VELODOC_FIELD(bindhole, areamin),
      VELODOC_FIELD(bindhole, areamax),
      VELODOC_FIELD(bindhole, thresholdmin),
      VELODOC_FIELD(bindhole, thresholdmax),
      VELODOC_FIELD(bindhole, fillcolor),
      VELODOC_FIELD(bindhole, colordelta),
      VELODOC_FIELD(bindhole, radius),
      VELODOC_FIELD(bindhole, ignorelefttop),
      VELODOC_FIELD(bindhole, ignorerighttop),
      VELODOC_FIELD(bindhole, ignoreleftbottom),
      VELODOC_FIELD(bindhole, ignorerightbottom),
      VELODOC_FIELD(bindhole, usedalitedimage),
      VELODOC_FIELD(bindhole, backtype),
      VELODOC_FIELD(correct, method),
      VELODOC_FIELD(correct, angle),
      VELODOC_FIELD(correct, fillcolor),
      VELODOC_FIELD(correct, keepsize),
      VELODOC_FIELD(correct, nointerpolation),
      VELODOC_FIELD(correct, twocolumns),
      VELODOC_FIELD(cutbybkcolor, red),
      VELODOC_FIELD(cutbybkcolor, yellow),
      VELODOC_FIELD(cutbybkcolor, green),
      VELODOC_FIELD(cutbybkcolor, cyan),
      VELODOC_FIELD(cutbybkcolor, blue),
      VELODOC_FIELD(cutbybkcolor, purple),
      VELODOC_FIELD(cutbybkcolor, white),
      VELODOC_FIELD(cutbybkcolor, blackonlytext),
      VELODOC_FIELD(cutbybkcolor, black),
      VELODOC_FIELD(cutbybkcolor, margin),
      VELODOC_FIELD(cutbybkcolor, marginunit),
      VELODOC_FIELD(cutbybkcolor, searchtype),
      VELODOC_FIELD(cutbybkcolor, contentratio),
      VELODOC_FIELD(cutbybkcolor, areamaxcancel),
      VELODOC_FIELD(cutbybkcolor, detectwidth),
      VELODOC_FIELD(cutwhite, checkscale),
      VELODOC_FIELD(cutwhite, threholdtype),
      VELODOC_FIELD(cutwhite, threhold),
      VELODOC_FIELD(cutwhite, marginunit),
      VELODOC_FIELD(cutwhite, leftpx),
      VELODOC_FIELD(cutwhite, rightpx),
      VELODOC_FIELD(cutwhite, toppx),
      VELODOC_FIELD(cutwhite, bottompx),
      VELODOC_FIELD(cutwhite, leftmm),
      VELODOC_FIELD(cutwhite, rightmm),
      VELODOC_FIELD(cutwhite, topmm),
      VELODOC_FIELD(cutwhite, bottommm),
      VELODOC_FIELD(center, type),
      VELODOC_FIELD(center, checkscalehor),
      VELODOC_FIELD(center, checkscalever),
      VELODOC_FIELD(center, allobj),
      VELODOC_FIELD(autocontrast, low),
      VELODOC_FIELD(autocontrast, high),
      VELODOC_FIELD(modifycolor, bkcolor),
      VELODOC_FIELD(modifycolor, ignorepic),
      VELODOC_FIELD(erase, tool),
      VELODOC_FIELD(erase, fillcolor),
      VELODOC_FIELD(erase, filltype),
      VELODOC_FIELD(erase, erasersize),
      VELODOC_FIELD(pencil, size),
      VELODOC_FIELD(pencil, color),
      VELODOC_FIELD(output, sizetype),
      VELODOC_FIELD(output, papersize),
      VELODOC_FIELD(output, widpixel),
      VELODOC_FIELD(output, heipixel),
      VELODOC_FIELD(filesave, jpgquality),
  };
#undef VELODOC_FIELD
  return fields;
}

}  // namespace

bool SetManualPageField(ManualPageSettings& s, std::string_view name, std::string_view value) {
  // A linear search with an exact, case-sensitive match on the full "group.field" name. The first
  // match decides the result, so a bad value ends the search with false.
  for (const auto& [fieldName, set] : PageFields())
    if (fieldName == name) return set(s, value);
  return false;
}

std::vector<std::string> ManualPageFieldNames() {
  // The names are copied out, so the caller may change or keep the list without touching the
  // table.
  std::vector<std::string> names;
  for (const auto& field : PageFields()) names.push_back(field.first);
  return names;
}

}  // namespace velodoc
