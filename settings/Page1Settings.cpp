// Page 1 of the settings window: background colour, deskew, enhancement,
// black background, black borders, centring and cutting white edges.
#include "settings/SettingsPagesDetail.h"

namespace velodoc {

using namespace settings_detail;

namespace {

// The page index given to SetSlider and SelectValue counts from 0.
constexpr int kPage = 0;

const std::vector<int> kImageType = {1129, 1133};              // rmbkcolor.allpic (1133 is 1)
const std::vector<int> kStrength = {1140, 1141};               // rmbkcolor.strenstyle
const std::vector<int> kColourImages = {7044, 1242};           // rmbkcolor.keepcontentcolor (7044 is 1)
// The index in this list is the stored value: rmcolortype 2 ticks 5221, and saving reads 2 back
// through FirstTicked. Reordering the list would change what existing settings mean.
const std::vector<int> kStrategy = {6224, 5219, 5221, 6222};   // rmbkcolor.rmcolortype
const std::vector<int> kEnhanceModes = {9103, 1334, 1326};     // autocontrast.mode
const std::vector<int> kTextDirection = {5217, 5220};          // correct.textdirecthor (5217 is 1)
const std::vector<int> kColumns = {5218, 6223};                // correct.twocolumn (6223 is 1)
const std::vector<int> kCenterObjects = {7045, 7100};          // center.allobj (7045 is 1)
const std::vector<int> kCutWhiteObjects = {7046, 7101};        // cutwhite.allobj (7046 is 1)
// Paired by index with the array from SideSet, both when showing and when saving, so the two
// orders must agree.
const std::vector<int> kZoneEdits = {1188, 1195, 1232, 1237};  // left, right, top, bottom
const std::vector<int> kCornerEdits = {1363, 1233, 1364,
                                       1239};  // left-top, right-top, left-bottom, right-bottom
const std::vector<int> kMarginEdits = {1221, 1248, 1255, 1259};  // left, right, top, bottom

// The ignored corners (left-top, right-top, left-bottom, right-bottom) of the
// black-border set of the unit. Pointers into `b`.
template <class Borders>
auto CornerSet(Borders& b, bool mm) {
  using Corner = decltype(&b.ignorelefttop);
  // Corner takes over the constness of `b`: ShowBlackBorderSet gets pointers for reading only,
  // while SavePage1Settings gets pointers it can write through.
  if (mm)
    return std::array<Corner, 4>{&b.ignorelefttopmm, &b.ignorerighttopmm, &b.ignoreleftbottommm,
                                 &b.ignorerightbottommm};
  return std::array<Corner, 4>{&b.ignorelefttop, &b.ignorerighttop, &b.ignoreleftbottom,
                               &b.ignorerightbottom};
}

// A flag shown by a pair of radios: the first ticked for 1, the second for 0.
void TickFlagPair(ControlStates& c, const std::vector<int>& pair, int value) {
  c.TickOne(pair, value != 0 ? 0 : 1);
}

// The stroke widths of list 5184 by item.
constexpr int kStrokeWidths[] = {0, 5, 8, 12};

// The step buttons: {button, slider, step, limit}.
struct StepButton {
  // The limit is the lowest position for a step of -1 and the highest for +1, so each slider needs
  // two entries.
  int button, slider, step, limit;
};
constexpr StepButton kSteps[] = {
    {5150, 1012, -1, -50}, {5149, 1012, +1, 150}, {5151, 1015, -1, -50},
    {5152, 1015, +1, 150}, {5153, 1017, -1, 0},   {5154, 1017, +1, 80},
};

}  // namespace

namespace settings_detail {

// The unit is an argument instead of being read from `s`, because a change of list 1374 shows the
// other set before the new unit is stored. The edits are overwritten with stored values, so
// numbers typed but not yet saved are lost.
void ShowBlackBorderSet(const ProcessSettings& s, ControlStates& c, int unit) {
  const auto& b = s.rmblackborder;
  const bool mm = unit == 1;
  const auto zones = SideSet(b, mm);
  const auto corners = CornerSet(b, mm);
  for (int i = 0; i < 4; ++i) {
    c.SetFixed1(kZoneEdits[i], *zones[i]);
    c.SetFixed1(kCornerEdits[i], *corners[i]);
  }
}

void ShowMarginSet(const ProcessSettings& s, ControlStates& c, int unit) {
  const auto& w = s.cutwhite;
  // Millimetres are floats shown by SetFixed1, pixels are integers shown by SetInt. The same four
  // edits serve both units.
  if (unit == 1) {
    const float mm[] = {w.leftmm, w.rightmm, w.topmm, w.bottommm};
    for (int i = 0; i < 4; ++i) c.SetFixed1(kMarginEdits[i], mm[i]);
  } else {
    const int px[] = {w.leftpixel, w.rightpixel, w.toppixel, w.bottompixel};
    for (int i = 0; i < 4; ++i) c.SetInt(kMarginEdits[i], px[i]);
  }
}

void SetImageTypeRadios(ControlStates& c) {
  // Only 1129 is read and 1133 becomes its opposite, so callers must have set 1129 first. The
  // lines below depend on the new tick of 1133, which is why it is settled before anything is
  // enabled.
  c.ticks[1133] = !c.Tick(1129);
  for (int id : kColourImages) c.enabled[id] = c.Tick(1133);
  EnableColourStrategy(c);
}

void EnableColourStrategy(ControlStates& c) {
  c.ticks[1242] = !c.Tick(7044);
  // The strategy controls are usable only while 1133 is ticked and 7044 is not. With 1129 ticked
  // they are off whatever the second pair says.
  const bool on = c.Tick(1133) && !c.Tick(7044);
  for (int id : {1171, 1177, 1213}) c.enabled[id] = on;
  for (int id : kStrategy) c.enabled[id] = on;
}

}  // namespace settings_detail

void ShowEnhanceMode(ControlStates& c, int mode) {
  c.TickOne(kEnhanceModes, mode);
  for (int id : {1327, 5179, 1330, 1331, 5180, 1051}) c.shown[id] = mode == 0;
  c.shown[15181] = mode == 2;
  // Modes 1 and 2 share this text and replace it below. In mode 0 it is hidden, so an old text
  // left in it does not show.
  c.shown[21047] = mode == 1 || mode == 2;
  if (mode == 2) c.texts[21047] = "[0, 1]之间图像变亮，大于1颜色变深";
  if (mode == 1) c.texts[21047] = "自动适配GAMMA值";
}

void LoadPage1Controls(const ProcessSettings& s, ControlStates& c) {
  const auto& bk = s.rmbkcolor;
  const auto& cr = s.correct;
  const auto& ac = s.autocontrast;
  const auto& bb = s.rmblackboard;
  const auto& bd = s.rmblackborder;
  const auto& ce = s.center;
  const auto& cw = s.cutwhite;

  // 去底色
  c.ticks[1125] = bk.on != 0;
  SetSlider(c, kPage, 1012, bk.bright);
  SetSlider(c, kPage, 1015, bk.contrast);
  SetSlider(c, kPage, 1017, bk.curve);
  SetSlider(c, kPage, 1054, bk.illstrationbright);
  SetSlider(c, kPage, 1072, bk.illstrationcontrast);
  c.ticks[1129] = bk.allpic == 0;
  c.TickOne(kStrength, bk.strenstyle);
  TickFlagPair(c, kColourImages, bk.keepcontentcolor);
  c.TickOne(kStrategy, bk.rmcolortype);
  c.SetInt(1171, bk.colordelta);
  c.SetFixed2(1177, bk.colorsatuation);
  c.SetFixed1(1213, bk.colorradius);
  SelectValue(c, kPage, 5185, bk.illstration);
  // A stored width that is not in the list, such as 7, leaves the item at -1. Saving skips an item
  // of -1, so such a width survives opening and saving the page.
  int stroke = -1;
  for (int i = 0; i < 4; ++i)
    if (bk.strokewidth == kStrokeWidths[i]) stroke = i;
  c.items[5184] = stroke;
  // Must follow the ticking of 1129 and of the 7044 pair, since it works out 1133 and the enabled
  // controls from them.
  SetImageTypeRadios(c);
  for (int id : {1054, 1072, 5184}) c.enabled[id] = bk.illstration != 0;

  // 倾斜校正
  c.ticks[1165] = cr.on != 0;
  SelectValue(c, kPage, 1044, cr.method);
  SelectValue(c, kPage, 1028, cr.autotryother);
  // Three items stand for the whole range of angles, and saving writes back 5, 15 or 30. An angle
  // of 12 shows item 1 and is saved as 15; 45 lies outside 6 to 30, shows item 0 and is saved as
  // 5.
  c.items[1025] = cr.angle < 6 || cr.angle > 30 ? 0 : (cr.angle <= 15 ? 1 : 2);
  SelectValue(c, kPage, 1027, cr.fillcolor);
  TickFlagPair(c, kTextDirection, cr.textdirecthor);
  c.ticks[1121] = cr.keepsize != 0;
  // The box is the reverse of the value: ticked means 0, and saving stores 1 when it is clear.
  c.ticks[1122] = cr.inter == 0;
  // Here 1 belongs to the second radio, so TickFlagPair, which puts 1 first, would show the
  // opposite choice.
  c.TickOne(kColumns, cr.twocolumn != 0 ? 1 : 0);

  // 图像增强
  c.ticks[1124] = ac.on != 0;
  ShowEnhanceMode(c, ac.mode);
  c.SetFixed1(5179, ac.low);
  c.SetFixed1(5180, ac.high);
  c.SetFixed1(15181, ac.gamma);

  // 去黑底
  c.ticks[1112] = bb.on != 0;
  c.SetInt(1193, bb.threshold);
  c.SetFixed1(1192, bb.whiteframewid);
  c.SetFixed1(1186, bb.ratioarea);
  SelectValue(c, kPage, 5187, bb.fillcolor);
  c.ticks[1123] = bb.includecolorpixel != 0;

  // 去黑边
  c.ticks[1102] = bd.on != 0;
  c.SetInt(1358, bd.threhold);
  c.SetFixed1(1252, bd.ratio);
  c.SetFixed1(1253, bd.largeratio);
  SelectValue(c, kPage, 5186, bd.fillcolor);
  SelectValue(c, kPage, 5183, bd.type);
  SelectValue(c, kPage, 5182, bd.region);
  SelectValue(c, kPage, 1374, bd.unit);
  ShowBlackBorderSet(s, c, bd.unit);
  c.ticks[1134] = bd.ignoreseal != 0;
  c.ticks[1135] = bd.senseimprove != 0;
  c.ticks[1131] = bd.protectline != 0;
  // One bit of a field that page 2 also uses for binding holes and stains, so it must be tested
  // and stored by its mask alone.
  c.ticks[1130] = (s.comparepic.bits & kCompareBlackBorder) != 0;

  // 内容居中
  c.ticks[1276] = ce.on != 0;
  // The type is a sum of two bits: 1 ticks 1183, 2 ticks 1199 and 3 ticks both.
  c.ticks[1183] = (ce.type & 1) != 0;
  c.ticks[1199] = (ce.type & 2) != 0;
  c.SetFixed1(5155, ce.checkscalehor);
  c.SetFixed1(1202, ce.checkscalever);
  TickFlagPair(c, kCenterObjects, ce.allobj);

  // 白色背景切白边
  c.ticks[1107] = cw.on != 0;
  c.SetFixed1(1138, cw.checkscale);
  SelectValue(c, kPage, 1143, cw.threholdtype);
  c.SetInt(1139, cw.threhold);
  // The same condition as in the rule for list 1143, repeated here so that the edit starts in the
  // right state.
  c.enabled[1139] = cw.threholdtype == 1;
  SelectValue(c, kPage, 1142, cw.margin);
  ShowMarginSet(s, c, cw.margin);
  c.ticks[1120] = cw.limitcut != 0;
  c.SetFixed1(1222, cw.maxcuthor);
  c.SetFixed1(1223, cw.maxcutver);
  TickFlagPair(c, kCutWhiteObjects, cw.allobj);
}

namespace settings_detail {

// Writes into `s` step by step instead of collecting the values first, so the order of the steps
// decides what has been stored when the function returns early.
SaveResult SavePage1Settings(ProcessSettings& s, const ControlStates& c) {
  auto& bk = s.rmbkcolor;
  auto& cr = s.correct;
  // 1. Deskew, part one.
  StoreTick(c, 1165, cr.on);
  const int angle = c.Item(1025);
  // Every other item, including -1 for none, is stored as 5.
  cr.angle = angle == 1 ? 15 : (angle == 2 ? 30 : 5);
  StoreItem(c, 1044, cr.method);
  StoreTick(c, 5217, cr.textdirecthor);

  // 2.-4. Background colour's flag and sliders, the stroke width, the rest of deskew.
  StoreTick(c, 1125, bk.on);
  bk.bright = c.Position(1012);
  bk.contrast = c.Position(1015);
  bk.curve = c.Position(1017);
  bk.illstrationbright = c.Position(1054);
  bk.illstrationcontrast = c.Position(1072);
  const int stroke = c.Item(5184);
  if (stroke >= 0 && stroke < 4) bk.strokewidth = kStrokeWidths[stroke];
  StoreItem(c, 1027, cr.fillcolor);
  StoreTick(c, 1121, cr.keepsize);
  StoreTick(c, 6223, cr.twocolumn);
  StoreItem(c, 1028, cr.autotryother);
  cr.inter = c.Tick(1122) ? 0 : 1;

  // 5.-6. The colour difference and saturation are refused outside their ranges.
  const SaveResult limits = StoreColourLimits(c, kPage, bk.colordelta, bk.colorsatuation);
  // On a refusal the steps above are already in `s`, while everything from step 7 on keeps its old
  // values.
  if (!limits.Completed()) return limits;

  // 7. The rest of the background colour.
  bk.colorradius = ClampToFloat(c.ReadDecimal(1213), kRangeColourRadius);
  StoreTick(c, 1133, bk.allpic);
  bk.strenstyle = c.Tick(1140) ? 0 : 1;
  StoreTick(c, 7044, bk.keepcontentcolor);
  StoreItem(c, 5185, bk.illstration);
  const int strategy = c.FirstTicked(kStrategy);
  // With no radio ticked the stored strategy is kept.
  if (strategy >= 0) bk.rmcolortype = strategy;

  // 8. Cutting white edges.
  auto& cw = s.cutwhite;
  StoreTick(c, 1107, cw.on);
  StoreItem(c, 1143, cw.threholdtype);
  cw.threhold = c.ReadInt(1139);
  cw.checkscale = ClampToFloat(c.ReadDecimal(1138), kRangeCutWhiteScale);
  StoreItem(c, 1142, cw.margin);
  // Depends on the unit stored just above. Only the four margins of that unit are written, and
  // those of the other unit keep their values.
  if (cw.margin == 1) {
    float* mm[] = {&cw.leftmm, &cw.rightmm, &cw.topmm, &cw.bottommm};
    for (int i = 0; i < 4; ++i) *mm[i] = ToFloat(c.ReadDecimal(kMarginEdits[i]));
  } else {
    int32_t* px[] = {&cw.leftpixel, &cw.rightpixel, &cw.toppixel, &cw.bottompixel};
    for (int i = 0; i < 4; ++i) *px[i] = c.ReadInt(kMarginEdits[i]);
  }
  cw.maxcuthor = ToFloat(c.ReadDecimal(1222));
  cw.maxcutver = ToFloat(c.ReadDecimal(1223));
  StoreTick(c, 1120, cw.limitcut);
  StoreTick(c, 7046, cw.allobj);

  // 9. Centring.
  auto& ce = s.center;
  StoreTick(c, 1276, ce.on);
  // Both boxes ticked give 1 + 2 = 3, none gives 0.
  ce.type = (c.Tick(1183) ? 1 : 0) + (c.Tick(1199) ? 2 : 0);
  ce.checkscalehor = ClampToFloat(c.ReadDecimal(5155), kRangeCentreScale);
  ce.checkscalever = ClampToFloat(c.ReadDecimal(1202), kRangeCentreScale);
  StoreTick(c, 7045, ce.allobj);

  // 10. Enhancement.
  auto& ac = s.autocontrast;
  StoreTick(c, 1124, ac.on);
  // Mode 2 is also the result when none of the three radios is ticked.
  ac.mode = c.Tick(9103) ? 0 : (c.Tick(1334) ? 1 : 2);
  ac.low = ToFloat(c.ReadDecimal(5179));
  ac.high = ToFloat(c.ReadDecimal(5180));
  ac.gamma = ToFloat(c.ReadDecimal(15181));

  // 11. Black background.
  auto& bb = s.rmblackboard;
  StoreTick(c, 1112, bb.on);
  bb.ratioarea = ClampToFloat(c.ReadDecimal(1186), kRangeBlackboardSpread);
  bb.whiteframewid = ClampToFloat(c.ReadDecimal(1192), kRangeBlackboardWidth);
  bb.threshold = c.ReadInt(1193);
  StoreTick(c, 1123, bb.includecolorpixel);
  StoreItem(c, 5187, bb.fillcolor);

  // 12. Black borders.
  auto& bd = s.rmblackborder;
  StoreTick(c, 1102, bd.on);
  bd.threhold = c.ReadInt(1358);
  StoreItem(c, 5186, bd.fillcolor);
  StoreItem(c, 5183, bd.type);
  StoreItem(c, 5182, bd.region);
  StoreItem(c, 1374, bd.unit);
  // Read after the unit has been stored, so that the eight zone and corner edits go into the set
  // of the unit chosen. The other set is left alone.
  const bool mm = bd.unit == 1;
  const auto zones = SideSet(bd, mm);
  const auto corners = CornerSet(bd, mm);
  for (int i = 0; i < 4; ++i) *zones[i] = ToFloat(c.ReadDecimal(kZoneEdits[i]));
  bd.ratio = ToFloat(c.ReadDecimal(1252));
  bd.largeratio = ToFloat(c.ReadDecimal(1253));
  for (int i = 0; i < 4; ++i) *corners[i] = ToFloat(c.ReadDecimal(kCornerEdits[i]));
  StoreTick(c, 1134, bd.ignoreseal);
  StoreTick(c, 1135, bd.senseimprove);
  StoreTick(c, 1131, bd.protectline);
  StoreCompareBit(s, kCompareBlackBorder, c.Tick(1130));
  return {};
}

// Expects the control's new tick, item or slider position to be in pages.page1 already, since the
// cases read it from there. The result is true only for the two boxes 1125 and 1165.
bool ApplyPage1Rule(ProcessSettings& s, SettingsPages& pages, int control) {
  ControlStates& c = pages.page1;
  for (const StepButton& step : kSteps) {
    if (step.button != control) continue;
    const int position = c.Position(step.slider);
    // The limit itself can be reached but not passed: with limit 150, position 149 goes to 150 and
    // then stays. A slider already beyond the limit is not moved further.
    const bool room = step.step > 0 ? position < step.limit : position > step.limit;
    if (room) SetSlider(c, kPage, step.slider, position + step.step);
    return false;
  }
  switch (control) {
    case 5156:  // "原图"
      for (int slider : {1012, 1015, 1017}) SetSlider(c, kPage, slider, 0);
      return false;
    case 1129:
    case 1133: SetImageTypeRadios(c); return false;
    case 7044:
    case 1242: EnableColourStrategy(c); return false;
    case 5185: {
      const int item = c.Item(5185);
      for (int id : {1054, 1072, 5184}) c.enabled[id] = item != 0;
      // Items 1 and 2 also preset the stroke width: kStrokeWidths holds 8 at index 2 and 5 at
      // index 1. Any other item leaves the width as it was.
      if (item == 1) c.items[5184] = 2;  // "8"
      if (item == 2) c.items[5184] = 1;  // "5"
      return false;
    }
    case 9103: ShowEnhanceMode(c, 0); return false;
    case 1334: ShowEnhanceMode(c, 1); return false;
    case 1326: ShowEnhanceMode(c, 2); return false;
    case 1112:
      // The black-background and black-border boxes exclude each other: ticking one clears the
      // other, but both may be clear. Only the boxes change here; the flags follow when the page
      // is saved.
      if (c.Tick(1112)) c.ticks[1102] = false;
      return false;
    case 1102:
      if (c.Tick(1102)) c.ticks[1112] = false;
      return false;
    case 1276:
      // The number names the edge operation chosen: 1 for centring, 2 for cutting white edges, and
      // 3, used by page 2, for cutting by background colour.
      if (c.Tick(1276)) ChooseEdgeOperation(s, pages, 1);
      return false;
    case 1183:
    case 1199:
      // Centring is chosen; its own box stays as it is.
      if (c.Tick(1183) || c.Tick(1199)) ChooseEdgeOperation(s, pages, 1);
      return false;
    case 1107:
      if (c.Tick(1107)) ChooseEdgeOperation(s, pages, 2);
      return false;
    case 1125: return true;
    case 1165:
      // Deskew and deskew by paper area exclude each other across pages, so the stored flag and
      // the box on page 3 are both cleared at once. Control numbers are unique only within a page:
      // 1124 is the enhancement box on page 1.
      if (c.Tick(1165)) {
        s.correctbypaper.on = 0;
        pages.page3.ticks[1124] = false;
      }
      return true;
    case 1143: c.enabled[1139] = c.Item(1143) == 1; return false;
    case 1142: {
      // The unit goes into `s` at once, before any save, and the margins shown are the stored ones
      // of the new unit. List 1374 below only changes what is shown.
      StoreItem(c, 1142, s.cutwhite.margin);
      ShowMarginSet(s, c, c.Item(1142));
      return false;
    }
    case 1374: ShowBlackBorderSet(s, c, c.Item(1374)); return false;
    case 5182:
      // The four zone edits can be used only with region item 0; the corner edits are not
      // affected.
      for (int id : kZoneEdits) c.enabled[id] = c.Item(5182) == 0;
      return false;
    default: return false;
  }
}

}  // namespace settings_detail

}  // namespace velodoc
