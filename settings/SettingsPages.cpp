/*
 * Holds the rules and fixed tables of the settings window without touching a widget. Loading turns
 * ProcessSettings into three page records, control rules change those records and some settings,
 * and saving stores the records back until a value is refused. The tables of choices, slider
 * ranges, radio groups and coloured groups are keyed by page index and control number, and both
 * the widgets and the rules use them. Three edge operations span pages 1 and 2 and share one
 * choice, so they are settled here and not within a single page.
 */
#include "settings/SettingsPages.h"

#include <algorithm>

#include "core/NumberFormat.h"
#include "settings/SettingsPagesDetail.h"

namespace velodoc {

using namespace settings_detail;

// ---------------------------------------------------------------------------
// The records

bool ControlStates::Tick(int id) const {
  // Using find and not operator[] matters: an inserted entry would later be written onto the
  // control, while an absent one leaves it alone.
  auto it = ticks.find(id);
  return it != ticks.end() && it->second;
}

int ControlStates::Item(int id) const {
  auto it = items.find(id);
  return it == items.end() ? -1 : it->second;
}

int ControlStates::Position(int id) const {
  auto it = positions.find(id);
  return it == positions.end() ? 0 : it->second;
}

std::string ControlStates::Text(int id) const {
  auto it = texts.find(id);
  return it == texts.end() ? std::string() : it->second;
}

int ControlStates::ReadInt(int id) const {
  return ParseIntLenient(Text(id));
}

double ControlStates::ReadDecimal(int id) const {
  return ParseDoubleLenient(Text(id));
}

void ControlStates::SetInt(int id, long long value) {
  texts[id] = FormatInt(value);
}

void ControlStates::SetFixed1(int id, double value) {
  texts[id] = FormatFloat1(value);
}

void ControlStates::SetFixed2(int id, double value) {
  texts[id] = FormatFloat2(value);
}

void ControlStates::TickOne(const std::vector<int>& group, int index) {
  // The cast lets -1 be compared as a signed number, so it unticks the whole group. For {1067,
  // 1075, 1081} and index 1 the ticks become false, true, false.
  for (size_t i = 0; i < group.size(); ++i) ticks[group[i]] = static_cast<int>(i) == index;
}

int ControlStates::FirstTicked(const std::vector<int>& group) const {
  for (size_t i = 0; i < group.size(); ++i)
    if (Tick(group[i])) return static_cast<int>(i);
  return -1;
}

ControlStates& SettingsPages::Page(int index) {
  // An index other than 1 or 2 yields page 1.
  return index == 1 ? page2 : (index == 2 ? page3 : page1);
}

const ControlStates& SettingsPages::Page(int index) const {
  return index == 1 ? page2 : (index == 2 ? page3 : page1);
}

// ---------------------------------------------------------------------------
// The fixed tables of the three pages

const std::vector<ChoiceList>& ChoiceLists(int page) {
  // Built once and returned by reference. An item's place in its list is the index kept in
  // ControlStates::items, so reordering items changes what an index means.
  static const std::vector<ChoiceList> lists[kSettingsPageCount] = {
      {
          {1025, {"-5度到5度 (推荐)", "-15度到15度", "-30度到30度"}},
          {1044, {"校正方法1 (推荐)", "校正方法2", "校正方法3", "校正方法4(按直线)"}},
          {1028, {"不切换方法", "切换并优先考虑直线", "切换并优先考虑文本"}},
          {1027, {"黑色", "白色", "背景色"}},
          {5185, {"都去底色", "相片不去底色，插图去底色", "相片插图都不去底色"}},
          {5184, {"0", "5", "8", "12"}},
          {1143, {"自动", "固定值"}},
          {1142, {"像素", "毫米"}},
          {5187, {"白色", "背景色"}},
          {5186, {"白色", "背景色"}},
          {5183, {"除文字以外的所有", "小黑边或污点", "大黑边"}},
          {5182, {"全图减去下面的4黑边区域", "自动判断"}},
          {1374, {"百分比，%宽或高", "毫米"}},
      },
      {
          {1064, {"从四周往内", "从四周往内+自动调节", "从中心往外", "从中心往外+自动调节"}},
          {1062, {"像素", "毫米"}},
          {1242, {"复制", "白色", "背景色"}},
          {5170, {"白色", "背景色"}},
          {5159, {"印章", "所有红色"}},
          {5164, {"印章", "所有红色"}},
          {5169, {"都换底色", "仅相片不更换底色", "相片、插图都不更换底色"}},
          {1322, {"自动", "固定值"}},
      },
      {
          {1036, {"白色", "背景色"}},
          {1035, {"%宽或高 [0.1, 20]", "毫米"}},
          {5186, {"所有彩色", "仅红色", "彩色文字"}},
          {5158, {"固定幅面", "固定像素"}},
          {5160, {"A4"}},
          {5161, {"A4", "A3", "A2"}},
          {5162, {"取上限", "不作处理"}},
          {5163, {"左右两边切掉相同大小", "切掉留白大的一侧"}},
          {5185, {"96 DPI", "200 DPI", "300 DPI", "600 DPI"}},
          {1252, {"保持原格式", "全转为TIFF", "全转为JPG"}},
      },
  };
  // A page outside the range gets the nearest table: -1 reads the first and 3 the last.
  return lists[std::clamp(page, 0, kSettingsPageCount - 1)];
}

namespace {
// A slider over the range its field has in the settings' range table.
SliderRange Slider(int control, ValueRange range, int label) {
  // The bounds are cut to whole numbers, since a slider moves in integer steps.
  return {control, static_cast<int>(range.lo), static_cast<int>(range.hi), label};
}
}  // namespace

const std::vector<SliderRange>& SliderRanges(int page) {
  static const std::vector<SliderRange> sliders[kSettingsPageCount] = {
      {Slider(1012, kRangeBright, 1019), Slider(1015, kRangeBright, 1021), Slider(1017, kRangeCurve, 1023),
       Slider(1054, kRangeIllustrationBright, 9111), Slider(1072, kRangeIllustrationContrast, 1158)},
      {Slider(5165, kRangeRedErase, 5162), Slider(5166, kRangeRedText, 5163),
       Slider(5171, kRangeRedStrength, 5172)},
      {Slider(1041, kRangeJpegQuality, 1068)},
  };
  return sliders[std::clamp(page, 0, kSettingsPageCount - 1)];
}

const std::vector<std::vector<int>>& RadioGroups(int page) {
  // A radio's place in its group is the index TickOne and FirstTicked work with, so the order
  // counts as much as the membership. No number stands in two groups of the same page.
  static const std::vector<std::vector<int>> groups[kSettingsPageCount] = {
      {{1129, 1133},
       {1140, 1141},
       {7044, 1242},
       {6224, 5219, 5221, 6222},
       {9103, 1334, 1326},
       {5217, 5220},
       {5218, 6223},
       {7045, 7100},
       {7046, 7101}},
      {{1056, 1063}},
      {{1133, 1135}, {1126, 1127}, {1131, 1134}, {1067, 1075, 1081}, {1048, 1052}},
  };
  return groups[std::clamp(page, 0, kSettingsPageCount - 1)];
}

const std::vector<GroupBox>& ColouredGroups(int page) {
  static const std::vector<GroupBox> groups[kSettingsPageCount] = {
      {{1235, 1125}, {1236, 1165}, {1288, 1124}, {1238, 1112}, {1119, 1102}, {1283, 1276}, {1316, 1107}},
      {{1314, 1269},
       {1106, 1115},
       {1239, 1465},
       {1240, 1113},
       {1278, 9118},
       {1281, 1122},
       {1285, 1137},
       {1301, 1141}},
      {{1241, 1109}, {1272, 1110}, {1242, 1111}, {1273, 1114}, {1276, 1124}, {1274, 1117}},
  };
  return groups[std::clamp(page, 0, kSettingsPageCount - 1)];
}

GroupColours GroupColoursFor(bool enabled) {
  // MakeColorRef is given red, green and blue: an enabled group gets an orange frame and a green
  // caption, a disabled one light grey and black.
  if (enabled) return {MakeColorRef(200, 127, 0), MakeColorRef(0, 180, 0)};
  return {MakeColorRef(220, 220, 220), MakeColorRef(0, 0, 0)};
}

const std::vector<int>& BatchOnlyEnableBoxes(int page) {
  // Not every enable box is here: 1125 and 1165 of the first page are left out, and the third page
  // lists just 1109.
  static const std::vector<int> boxes[kSettingsPageCount] = {
      {1124, 1112, 1102, 1276, 1107},
      {1269, 1115, 1465, 1113, 9118, 1122, 1137, 1141},
      {1109},
  };
  return boxes[std::clamp(page, 0, kSettingsPageCount - 1)];
}

// ---------------------------------------------------------------------------
// Shared helpers

namespace settings_detail {

void SetSlider(ControlStates& states, int page, int slider, int value) {
  for (const SliderRange& r : SliderRanges(page)) {
    if (r.control != slider) continue;
    // The clamped value goes to both slider and label so that they agree: over a range of 0 to
    // 100, 130 would show as 100 in both. A slider missing from the table changes nothing.
    const int position = ClampInt(value, r.min, r.max);
    states.positions[slider] = position;
    states.SetInt(r.label, position);
    return;
  }
}

void SelectValue(ControlStates& states, int page, int list, int value) {
  for (const ChoiceList& l : ChoiceLists(page)) {
    if (l.control != list) continue;
    // An unknown value is not clamped to a neighbour but shown as no selection: list 1064 has four
    // items, so 3 picks the last and 4 gives -1.
    states.items[list] = value >= 0 && value < static_cast<int>(l.items.size()) ? value : -1;
    return;
  }
}

void StoreCompareBit(ProcessSettings& settings, int bit, bool on) {
  // `bit` is a mask, not a position. With bits 5, switching mask 4 off leaves 1, and switching
  // mask 2 on gives 7; the other bits are kept.
  settings.comparepic.bits = (settings.comparepic.bits & ~bit) | (on ? bit : 0);
}

SaveResult StoreColourLimits(const ControlStates& states, int page, int32_t& colourDelta, float& saturation) {
  const int delta = states.ReadInt(1171);
  if (ColourDeltaRefused(delta)) return {page, 1171, kTextColourDeltaRange};
  // Stored before the saturation is checked, so a refused saturation still leaves the new colour
  // difference in the settings.
  colourDelta = delta;
  const double value = states.ReadDecimal(1177);
  if (SaturationRefused(value)) return {page, 1177, kTextSaturationRange};
  saturation = ToFloat(value);
  // A default result has refusedPage -1 and so counts as completed.
  return {};
}

void ChooseEdgeOperation(ProcessSettings& settings, SettingsPages& pages, int choice) {
  settings.edgeop.choice = choice;
  // Only the losing boxes are unticked; ticking the chosen one and setting the operations' own
  // `on` flags is not done here. Choice 0 clears all three, and because 1269 is on page 2 the
  // function needs all pages.
  if (choice != 1) pages.page1.ticks[1276] = false;
  if (choice != 2) pages.page1.ticks[1107] = false;
  if (choice != 3) pages.page2.ticks[1269] = false;
}

}  // namespace settings_detail

// ---------------------------------------------------------------------------
// The window's load, save and rules over all three pages

void LoadSettingsToControls(ProcessSettings& settings, SettingsPages& pages) {
  LoadPage1Controls(settings, pages.page1);
  // The three edge operations: the first enabled of centring, cutting by
  // background colour and cutting white edges is the one shown ticked.
  int choice = 0;
  // The test order is not the numeric order: with centring off and both cuts on, the result is 3,
  // not 2.
  if (settings.center.on == 1)
    choice = 1;
  else if (settings.cutbybkcolor.on == 1)
    choice = 3;
  else if (settings.cutwhite.on == 1)
    choice = 2;
  LoadPage2Controls(settings, pages.page2);
  LoadPage3Controls(settings, pages.page3);
  settings.edgeop.choice = choice;
  // Set after the page loads so that these ticks have the last word: at most one of the three
  // boxes is shown ticked, even when several operations are enabled in the settings.
  pages.page1.ticks[1276] = choice == 1;
  pages.page1.ticks[1107] = choice == 2;
  pages.page2.ticks[1269] = choice == 3;
}

SaveResult SaveSettingsFromControls(ProcessSettings& settings, const SettingsPages& pages) {
  SaveResult result = SavePage1Settings(settings, pages.page1);
  // Returns before pages 2 and 3 are stored, passing on page 1's own message and refused control.
  if (!result.Completed()) return result;
  // Returns nothing to test, so page 2 cannot stop the save.
  SavePage2Settings(settings, pages.page2);
  result = SavePage3Settings(settings, pages.page3);
  if (!result.Completed()) return result;
  result.message = kTextSettingsSaved;
  return result;
}

bool ApplyControlRule(ProcessSettings& settings, SettingsPages& pages, int page, int control) {
  // The record must already hold what the controls show, since the slider step below reads the new
  // position from it.
  ControlStates& states = pages.Page(page);
  // A clicked radio is ticked and the others of its group are not.
  for (const std::vector<int>& group : RadioGroups(page)) {
    auto it = std::find(group.begin(), group.end(), control);
    // Radios do not exclude each other by themselves, and a second click on a ticked one unticks
    // its widget; this ticks it again in the record.
    if (it != group.end()) states.TickOne(group, static_cast<int>(it - group.begin()));
  }
  // A moved slider's label shows its position.
  for (const SliderRange& r : SliderRanges(page))
    if (r.control == control) states.SetInt(r.label, states.Position(control));
  // The page rules run last, so they see the radio ticks and the slider label already updated.
  switch (page) {
    case 0: return ApplyPage1Rule(settings, pages, control);
    case 1: return ApplyPage2Rule(settings, pages, control);
    case 2: return ApplyPage3Rule(settings, pages, control);
    default: return false;
  }
}

}  // namespace velodoc
