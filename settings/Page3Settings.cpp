// Page 3 of the settings window: filling the borders, colour removal, text
// binarisation, deskew by paper area, the fixed output size, the DPI change
// and the file-saving options.
#include "settings/SettingsPagesDetail.h"

namespace velodoc {

using namespace settings_detail;

namespace {

constexpr int kPage = 2;

const std::vector<int> kBorderEdits = {1144, 1149, 1155, 1161};  // left, right, top, bottom
const std::vector<int> kTiffCompression = {1067, 1075, 1081};    // filesave.tiffcompress 0, 1, 2

// The DPI values of list 5185 by item.
constexpr int kDpiValues[] = {96, 200, 300, 600};

}  // namespace

namespace settings_detail {

void ShowFillBorderSet(const ProcessSettings& s, ControlStates& c, int unit) {
  const auto borders = SideSet(s.fillborder, unit == 1);
  for (int i = 0; i < 4; ++i) c.SetFixed1(kBorderEdits[i], *borders[i]);
}

void EnableSizeControls(ControlStates& c) {
  const bool pixels = c.Item(5158) == 1;  // "固定像素"
  for (int id : {1118, 1119}) c.enabled[id] = pixels;
  for (int id : {1120, 5160, 5161}) c.enabled[id] = !pixels;
}

}  // namespace settings_detail

void LoadPage3Controls(const ProcessSettings& s, ControlStates& c) {
  // 用颜色填充边
  c.ticks[1111] = s.fillborder.on != 0;
  SelectValue(c, kPage, 1036, s.fillborder.fillcolor);
  SelectValue(c, kPage, 1035, s.fillborder.unit);
  ShowFillBorderSet(s, c, s.fillborder.unit);

  // 去除彩色
  c.ticks[1114] = s.rmcolor.on != 0;
  SelectValue(c, kPage, 5186, s.rmcolor.type);
  c.SetFixed1(1214, s.rmcolor.fontsize);
  c.SetInt(1171, s.rmcolor.colordelta);
  c.SetFixed2(1177, s.rmcolor.colorsatuation);

  // 文字二值化, 按纸张区域纠偏
  c.ticks[1117] = s.binarize.on != 0;
  c.ticks[1123] = s.binarize.ignorepic != 0;
  c.ticks[1122] = s.binarize.ignorered != 0;
  c.ticks[1124] = s.correctbypaper.on != 0;
  c.TickOne({1133, 1135}, s.correctbypaper.paperlighter == 1 ? 0 : 1);

  // 输出尺寸
  const auto& o = s.output;
  c.ticks[1109] = o.on != 0;
  SelectValue(c, kPage, 5158, o.sizetype);
  c.SetInt(1118, o.widpixel);
  c.SetInt(1119, o.heipixel);
  c.SetFixed1(1120, o.tolerance);
  SelectValue(c, kPage, 5162, o.outrange);
  SelectValue(c, kPage, 5160, o.rangemin);
  SelectValue(c, kPage, 5161, o.rangemax);
  c.TickOne({1126, 1127}, o.fillcolor == 1 ? 0 : 1);
  SelectValue(c, kPage, 5163, o.cutside);
  c.TickOne({1131, 1134}, o.maintainhw == 1 ? 1 : 0);
  EnableSizeControls(c);

  // 修改DPI: any value not in the list shows as "600 DPI".
  c.ticks[1110] = s.dpi.on != 0;
  c.items[5185] = 3;
  for (int i = 0; i < 3; ++i)
    if (s.dpi.dst == kDpiValues[i]) c.items[5185] = i;

  // 文件保存
  SetSlider(c, kPage, 1041, s.filesave.jpgquality);
  c.TickOne(kTiffCompression, s.filesave.tiffcompress);
  c.TickOne({1048, 1052}, s.filesave.retaincolor == 1 ? 1 : 0);
  SelectValue(c, kPage, 1252, s.filesave.filetype);
}

SaveResult SavePage3Settings(ProcessSettings& s, const ControlStates& c) {
  // 1. Filled borders into the set of the unit (stored when it was chosen).
  auto& f = s.fillborder;
  StoreTick(c, 1111, f.on);
  StoreItem(c, 1036, f.fillcolor);
  const bool mm = f.unit == 1;
  const auto borders = SideSet(f, mm);
  for (int i = 0; i < 4; ++i) {
    const double v = c.ReadDecimal(kBorderEdits[i]);
    if (mm)
      *borders[i] = NotNegative(v);
    else
      *borders[i] = v < 0.01 ? 0.0f : ClampToFloat(v, kRangeFillBorder);
  }

  // 2.-4. Colour removal; its colour difference and saturation are refused
  // outside their ranges.
  auto& rc = s.rmcolor;
  StoreTick(c, 1114, rc.on);
  StoreItem(c, 5186, rc.type);
  rc.fontsize = ToFloat(c.ReadDecimal(1214));
  const SaveResult limits = StoreColourLimits(c, kPage, rc.colordelta, rc.colorsatuation);
  if (!limits.Completed()) return limits;

  // 5. Binarisation, deskew by paper area.
  StoreTick(c, 1117, s.binarize.on);
  StoreTick(c, 1123, s.binarize.ignorepic);
  StoreTick(c, 1122, s.binarize.ignorered);
  StoreTick(c, 1124, s.correctbypaper.on);
  StoreTick(c, 1133, s.correctbypaper.paperlighter);

  // 6. Output size.
  auto& o = s.output;
  StoreTick(c, 1109, o.on);
  StoreItem(c, 5158, o.sizetype);
  StoreTick(c, 1126, o.fillcolor);
  StoreTick(c, 1134, o.maintainhw);
  o.widpixel = ClampInt(c.ReadInt(1118), kRangeOutputPixels);
  o.heipixel = ClampInt(c.ReadInt(1119), kRangeOutputPixels);
  o.tolerance = ClampToFloat(c.ReadDecimal(1120), kRangeTolerance);
  StoreItem(c, 5160, o.rangemin);
  StoreItem(c, 5161, o.rangemax);
  StoreItem(c, 5162, o.outrange);
  StoreItem(c, 5163, o.cutside);

  // 7. DPI: any other item gives 600.
  StoreTick(c, 1110, s.dpi.on);
  const int dpi = c.Item(5185);
  s.dpi.dst = dpi >= 0 && dpi < 3 ? kDpiValues[dpi] : 600;

  // 8. File saving.
  s.filesave.jpgquality = c.Position(1041);
  StoreTick(c, 1052, s.filesave.retaincolor);
  const int compression = c.FirstTicked(kTiffCompression);
  if (compression >= 0) s.filesave.tiffcompress = compression;
  StoreItem(c, 1252, s.filesave.filetype);
  return {};
}

namespace settings_detail {

bool ApplyPage3Rule(ProcessSettings& s, SettingsPages& pages, int control) {
  ControlStates& c = pages.page3;
  switch (control) {
    case 1035:
      StoreItem(c, 1035, s.fillborder.unit);
      ShowFillBorderSet(s, c, c.Item(1035));
      return false;
    case 5158: EnableSizeControls(c); return false;
    case 1124:
      if (c.Tick(1124)) {
        s.correct.on = 0;
        pages.page1.ticks[1165] = false;
      }
      return false;
    default: return false;
  }
}

}  // namespace settings_detail

}  // namespace velodoc
