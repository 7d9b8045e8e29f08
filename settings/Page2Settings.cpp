// Page 2 of the settings window: cutting by background colour, binding holes,
// stains, red stamps, blank pages, the background colour and upright
// rotation by text.
#include "core/NumberFormat.h"
#include "settings/SettingsPagesDetail.h"

namespace velodoc {

using namespace settings_detail;

namespace {

constexpr int kPage = 1;

// The colour boxes of "根据背景色切边" and their fields.
struct ColourBox {
  int control;
  Flag32 ProcessSettings::Cutbybkcolor::*field;
};
// Loading and saving both walk this table, so a box cannot be read from one field and written to
// another. A new colour needs only a new entry here.
constexpr ColourBox kColourBoxes[] = {
    {1073, &ProcessSettings::Cutbybkcolor::red},   {1078, &ProcessSettings::Cutbybkcolor::yellow},
    {1084, &ProcessSettings::Cutbybkcolor::green}, {1088, &ProcessSettings::Cutbybkcolor::cyan},
    {1093, &ProcessSettings::Cutbybkcolor::blue},  {1095, &ProcessSettings::Cutbybkcolor::purple},
    {1098, &ProcessSettings::Cutbybkcolor::white}, {1252, &ProcessSettings::Cutbybkcolor::blackonlytext},
    {1102, &ProcessSettings::Cutbybkcolor::black},
};

// The integer edits of "去装订孔" and their fields.
struct HoleEdit {
  int control;
  // A pointer to member, so one loop can reach every field. It fits only the int32_t fields; the
  // float limits areamin and areamax are handled on their own.
  int32_t ProcessSettings::Bindhole::*field;
};
constexpr HoleEdit kHoleEdits[] = {
    {1169, &ProcessSettings::Bindhole::left},
    {1175, &ProcessSettings::Bindhole::right},
    {1181, &ProcessSettings::Bindhole::top},
    {1197, &ProcessSettings::Bindhole::bottom},
    {1207, &ProcessSettings::Bindhole::thresholdmin},
    {1212, &ProcessSettings::Bindhole::thresholdmax},
    {1218, &ProcessSettings::Bindhole::radius},
    {1364, &ProcessSettings::Bindhole::ignorelefttop},
    {1365, &ProcessSettings::Bindhole::ignorerighttop},
    {1366, &ProcessSettings::Bindhole::ignoreleftbottom},
    {1367, &ProcessSettings::Bindhole::ignorerightbottom},
    {1244, &ProcessSettings::Bindhole::colordelta},
};

// The stored type counts from 1 and the index from 0, hence the `type - 1` when loading.
const std::vector<int> kBlankPageTypes = {1056, 1063};  // rmblankpage.type 1, 2

}  // namespace

namespace settings_detail {

void ShowBkColor(ControlStates& c) {
  // Indexing adds an entry with a default colour if the swatch has none yet, so callers put the
  // colour in first.
  const ColorRef colour = c.colours[5181];
  c.texts[1125] =
      FormatInt(GreenOf(colour)) + ", " + FormatInt(RedOf(colour)) + ", " + FormatInt(BlueOf(colour));
}

}  // namespace settings_detail

void LoadPage2Controls(const ProcessSettings& s, ControlStates& c) {
  // 根据背景色切边
  const auto& cb = s.cutbybkcolor;
  c.ticks[1269] = cb.on != 0;
  for (const ColourBox& box : kColourBoxes) c.ticks[box.control] = cb.*box.field != 0;
  SelectValue(c, kPage, 1064, cb.searchtype);
  c.SetFixed1(1166, cb.margin);
  SelectValue(c, kPage, 1062, cb.magrinunit);
  c.SetFixed1(1208, cb.contentratio);
  c.SetFixed1(1209, cb.areamaxcancel);
  c.ticks[1105] = cb.skipwhite != 0;
  c.SetInt(1167, cb.checkwidth);

  // 去装订孔
  const auto& bh = s.bindhole;
  c.ticks[1115] = bh.on != 0;
  for (const HoleEdit& edit : kHoleEdits) c.SetInt(edit.control, bh.*edit.field);
  c.SetFixed1(1201, bh.areamin);
  c.SetFixed1(1204, bh.areamax);
  SelectValue(c, kPage, 1242, bh.fillcolor);
  c.ticks[1227] = (s.comparepic.bits & kCompareBindingHoles) != 0;
  c.ticks[1253] = bh.usedalitedimage != 0;

  // 去污点
  const auto& st = s.rmstains;
  c.ticks[1465] = st.on != 0;
  c.SetInt(1352, st.threhold);
  c.SetFixed2(1349, st.areamax);
  c.SetFixed1(1350, st.radius);
  SelectValue(c, kPage, 5170, st.fillcolor);
  c.ticks[1245] = st.usedalitedimage != 0;
  c.ticks[1224] = (s.comparepic.bits & kCompareStains) != 0;

  // 去除红色印章, 加强红色印章
  const auto& rr = s.rmredseal;
  c.ticks[1113] = rr.on != 0;
  SelectValue(c, kPage, 5159, rr.type);
  c.SetInt(1120, rr.area);
  c.SetInt(1251, rr.colordelta);
  c.SetFixed2(1250, rr.colorsatuation);
  SetSlider(c, kPage, 5165, rr.erase);
  SetSlider(c, kPage, 5166, rr.textstren);
  const auto& sr = s.strenredseal;
  c.ticks[9118] = sr.on != 0;
  SelectValue(c, kPage, 5164, sr.type);
  c.SetInt(1121, sr.area);
  c.SetInt(1247, sr.colordelta);
  c.SetFixed2(1248, sr.colorsatuation);
  SetSlider(c, kPage, 5171, sr.strenvalue);

  // 删除空白页: the edits of the type shown; the threshold only for type 1.
  const auto& bp = s.rmblankpage;
  c.ticks[1122] = bp.on != 0;
  // Type 1 ticks 1056 and type 2 ticks 1063.
  c.TickOne(kBlankPageTypes, bp.type - 1);
  // Edit 9122 is shared by both types, each with its own stored percentage. Any type other than 1
  // is shown like type 2.
  if (bp.type == 1) {
    c.SetFixed1(9122, bp.contentpercent);
    c.SetInt(1123, bp.threhold);
  } else {
    c.SetFixed1(9122, bp.textpercent);
    c.texts[1123].clear();
  }
  c.enabled[1123] = bp.type == 1;

  // 修改背景色
  c.ticks[1137] = s.modifycolor.on != 0;
  c.colours[5181] = s.modifycolor.bkcolor;
  // Builds its text from the swatch, so it comes after the colour has been set.
  ShowBkColor(c);
  SelectValue(c, kPage, 5169, s.modifycolor.ignorepic);

  // 按文字方向旋正
  const auto& rt = s.rotatetextdirect;
  c.ticks[1141] = rt.on != 0;
  SelectValue(c, kPage, 1322, rt.threholdtype);
  c.SetInt(9128, rt.threhold);
  c.ticks[1254] = rt.senseimprove != 0;
}

// Has no result because nothing on this page is refused: some edits are taken as typed, the others
// go through ClampToFloat, ClampInt or NotNegative. Page 1, by contrast, can stop at its colour
// limits.
void SavePage2Settings(ProcessSettings& s, const ControlStates& c) {
  // 1.-2. Red stamps, taken as typed.
  auto& rr = s.rmredseal;
  StoreTick(c, 1113, rr.on);
  StoreItem(c, 5159, rr.type);
  rr.area = c.ReadInt(1120);
  rr.erase = c.Position(5165);
  rr.textstren = c.Position(5166);
  rr.colordelta = c.ReadInt(1251);
  rr.colorsatuation = ToFloat(c.ReadDecimal(1250));
  auto& sr = s.strenredseal;
  StoreTick(c, 9118, sr.on);
  StoreItem(c, 5164, sr.type);
  sr.area = c.ReadInt(1121);
  sr.strenvalue = c.Position(5171);
  sr.colordelta = c.ReadInt(1247);
  sr.colorsatuation = ToFloat(c.ReadDecimal(1248));

  // 3. Blank pages: the percentage of the type ticked.
  auto& bp = s.rmblankpage;
  StoreTick(c, 1122, bp.on);
  // With neither radio ticked the type becomes 2.
  bp.type = c.Tick(1056) ? 1 : 2;
  // Only the fields of the ticked type are written. Loading blanks the threshold edit for type 2,
  // so reading it in that case would overwrite the threshold kept for type 1.
  if (bp.type == 1) {
    bp.contentpercent = ToFloat(c.ReadDecimal(9122));
    bp.threhold = c.ReadInt(1123);
  } else {
    bp.textpercent = ToFloat(c.ReadDecimal(9122));
  }

  // 4. Background colour: the swatch's colour.
  StoreTick(c, 1137, s.modifycolor.on);
  // Looked up with find because `c` is const and indexing could add an entry. Without a swatch
  // colour the stored one stays.
  auto swatch = c.colours.find(5181);
  if (swatch != c.colours.end()) s.modifycolor.bkcolor = swatch->second;
  StoreItem(c, 5169, s.modifycolor.ignorepic);

  // 5. Upright rotation by text.
  auto& rt = s.rotatetextdirect;
  StoreTick(c, 1141, rt.on);
  rt.threhold = c.ReadInt(9128);
  StoreItem(c, 1322, rt.threholdtype);
  StoreTick(c, 1254, rt.senseimprove);

  // 6. Cutting by background colour.
  auto& cb = s.cutbybkcolor;
  StoreTick(c, 1269, cb.on);
  for (const ColourBox& box : kColourBoxes) StoreTick(c, box.control, cb.*box.field);
  cb.margin = NotNegative(c.ReadDecimal(1166));
  cb.contentratio = ClampToFloat(c.ReadDecimal(1208), kRangeContentRatio);
  cb.areamaxcancel = ClampToFloat(c.ReadDecimal(1209), kRangeAreaMaxCancel);
  StoreTick(c, 1105, cb.skipwhite);
  StoreItem(c, 1062, cb.magrinunit);
  StoreItem(c, 1064, cb.searchtype);
  cb.checkwidth = c.ReadInt(1167);

  // 7. Binding holes, as typed.
  auto& bh = s.bindhole;
  StoreTick(c, 1115, bh.on);
  for (const HoleEdit& edit : kHoleEdits) bh.*edit.field = c.ReadInt(edit.control);
  bh.areamin = ToFloat(c.ReadDecimal(1201));
  bh.areamax = ToFloat(c.ReadDecimal(1204));
  StoreItem(c, 1242, bh.fillcolor);
  // Shares comparepic.bits with the stains below and the black borders of page 1, so only this
  // operation's mask is passed.
  StoreCompareBit(s, kCompareBindingHoles, c.Tick(1227));
  StoreTick(c, 1253, bh.usedalitedimage);

  // 8. Stains.
  auto& st = s.rmstains;
  st.areamax = NotNegative(c.ReadDecimal(1349));
  // The threshold is an integer and has its own range, while the radius below is stored as typed.
  st.threhold = ClampInt(c.ReadInt(1352), kRangeStainThreshold);
  StoreTick(c, 1245, st.usedalitedimage);
  st.radius = ToFloat(c.ReadDecimal(1350));
  StoreItem(c, 5170, st.fillcolor);
  StoreTick(c, 1465, st.on);
  StoreCompareBit(s, kCompareStains, c.Tick(1224));
}

// Sets the swatch and the stored colour together, so the new colour is in the settings before the
// page is saved. The text is rebuilt last because it is read from the swatch.
void ChooseSwatchColour(ProcessSettings& settings, ControlStates& page2, ColorRef colour) {
  page2.colours[5181] = colour;
  settings.modifycolor.bkcolor = colour;
  ShowBkColor(page2);
}

namespace settings_detail {

// Works on ticks already changed in pages.page2, as the page 1 rules do, but returns false for
// every control.
bool ApplyPage2Rule(ProcessSettings& s, SettingsPages& pages, int control) {
  ControlStates& c = pages.page2;
  switch (control) {
    case 1113:
      // Removing and strengthening red stamps exclude each other: ticking one clears the other's
      // box, and both may be clear. The stored flags change only on saving.
      if (c.Tick(1113)) c.ticks[9118] = false;
      return false;
    case 9118:
      if (c.Tick(9118)) c.ticks[1113] = false;
      return false;
    case 1056:  // "按阈值": the stored values of type 1
      // Edit 9122 changes its meaning with the type, so it is refilled from the settings. A
      // percentage typed for the other type but not saved is lost.
      c.SetFixed1(9122, s.rmblankpage.contentpercent);
      c.SetInt(1123, s.rmblankpage.threhold);
      c.enabled[1123] = true;
      return false;
    case 1063:  // "按文字": the stored value of type 2
      c.SetFixed1(9122, s.rmblankpage.textpercent);
      // The threshold stays readable but cannot be edited. Saving does not read it for type 2.
      c.enabled[1123] = false;
      return false;
    case 1269:
      // Operation 3 is cutting by background colour. Page 1 passes 1 and 2 for its own, so the
      // choice reaches across pages and needs `pages` as a whole. Clearing the box chooses
      // nothing.
      if (c.Tick(1269)) ChooseEdgeOperation(s, pages, 3);
      return false;
    default: return false;
  }
}

}  // namespace settings_detail

}  // namespace velodoc
