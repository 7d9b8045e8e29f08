/*
 * Lays out the second settings page once, in its constructor, as three columns of groups whose
 * rows hold the controls. Each builder call puts a widget into the current row and, when given a
 * number, registers it with the base class, which later copies its state to and from the page's
 * record. Column, group and row calls move the insertion point, so their order is the layout. List
 * items and slider ranges are looked up by number in the fixed tables of page index 1.
 */
#include "settings/SettingPage2Dlg.h"

#include <QLabel>
#include <QLineEdit>

namespace velodoc {

CSettingPage2Dlg::CSettingPage2Dlg(QWidget* parent) : CSettingsPage(1, "page2", parent) {
  SwallowEnterAndEscape();
  // The number must be the label that SliderRanges(1) pairs with the slider, because the position
  // text is written under that number. The minimum width reserves room for the digits.
  auto valueLabel = [this](int id) { Label("", id)->setMinimumWidth(28); };

  // --- Column 1: cutting by background colour, binding holes.
  NewColumn();
  Group(1314);
  // One of three edge operations that exclude each other across pages: ChooseEdgeOperation unticks
  // this box for any choice but 3.
  Check(1269, "根据背景色切4个边");
  NewRow();
  const std::pair<int, const char*> colours[] = {{1073, "红"}, {1078, "黄"}, {1084, "绿"}, {1088, "青"},
                                                 {1093, "蓝"}, {1095, "紫"}, {1098, "白"}};
  // RadioGroups(1) does not list these boxes, so the shared click step leaves the other colours'
  // ticks alone.
  for (const auto& [id, text] : colours) Check(id, text);
  Stretch();
  NewRow();
  Check(1252, "黑 (仅内容)");
  Check(1102, "黑 (所有)");
  Stretch();
  NewRow();
  Label("搜索方式");
  List(1064);
  Stretch();
  NewRow();
  Label("保留边距");
  Edit(1166);
  List(1062);
  Stretch();
  NewRow();
  Label("选中颜色像素小于");
  Edit(1208);
  // The range is caption text only: Edit sets no validator, and SavePage2Settings returns no
  // result that could refuse a value.
  Label("% 宽或高  时切掉 [0.1, 100]");
  Stretch();
  NewRow();
  Label("切边后面积小于");
  Edit(1209);
  Label("% 原面积 放弃处理");
  Stretch();
  NewRow();
  Check(1105, "白色背景的图片跳过");
  Stretch();
  NewRow();
  Label("检测宽度");
  Edit(1167);
  Label("像素");
  Stretch();

  Group(1106);
  Check(1115, "去除装订孔");
  NewRow();
  Label("检测的范围 (单位: %宽或高):");
  NewRow();
  Label("左");
  Edit(1169, 44);
  Label("右");
  Edit(1175, 44);
  Label("上");
  Edit(1181, 44);
  Label("下");
  Edit(1197, 44);
  Stretch();
  NewRow();
  Label("面积范围 ");
  Edit(1201);
  Label("到");
  Edit(1204);
  Label("平方毫米");
  Stretch();
  NewRow();
  Label("装订孔阈值");
  Edit(1207);
  Label("到");
  Edit(1212);
  Label("范围[0, 255]");
  Stretch();
  NewRow();
  Label("填充颜色");
  List(1242);
  Label("装订孔色差小于");
  Edit(1244);
  Stretch();
  NewRow();
  Label("辐射半径");
  Edit(1218);
  Label("毫米");
  Stretch();
  NewRow();
  Label("忽略四角的页码区域");
  NewRow();
  Label("左上");
  Edit(1364, 44);
  Label("右上");
  Edit(1365, 44);
  Label("左下");
  Edit(1366, 44);
  Label("右下");
  Edit(1367, 44);
  Label("% 宽或高");
  Stretch();
  NewRow();
  Check(1227, "生成对比图片");
  Check(1253, "加强文本检测");
  Stretch();
  EndColumn();

  // --- Column 2: stains and red stamps.
  NewColumn();
  Group(1239);
  Check(1465, "去污点 （正确率不高，有可能破坏内容）");
  NewRow();
  Label("污点阈值小于");
  Edit(1352);
  Label("范围[0, 254])");
  Stretch();
  NewRow();
  Label("污点面积小于");
  Edit(1349);
  Label("平方毫米");
  Stretch();
  NewRow();
  Label("辐射半径");
  Edit(1350);
  Label("毫米");
  Stretch();
  NewRow();
  Label("填充色：");
  List(5170);
  Stretch();
  NewRow();
  Check(1245, "强化文字检测");
  Check(1224, "生成对比图片");
  Stretch();

  Group(1240);
  Check(1113, "去除红色印章 (只适合白纸黑字文件)");
  NewRow();
  Label("去除类型：");
  List(5159);
  Stretch();
  NewRow();
  Label("印章大小：");
  Label("大于");
  Edit(1120);
  Label("平方毫米");
  Stretch();
  NewRow();
  Label("红色参数大于：");
  Label("色差 [1, 100]");
  Edit(1251);
  Label("饱和度 [0, 1]");
  Edit(1250);
  Stretch();
  NewRow();
  Label("擦除力度：");
  Slider(5165);
  valueLabel(5162);
  NewRow();
  Label("强化文字：");
  Slider(5166);
  valueLabel(5163);

  Group(1278);
  Check(9118, "加强红色印章 (只适合白纸黑字文件)");
  NewRow();
  Label("加强类型：");
  List(5164);
  Stretch();
  NewRow();
  Label("印章大小：");
  Label("大于");
  Edit(1121);
  Label("平方毫米");
  Stretch();
  NewRow();
  Label("红色参数大于：");
  Label("色差 [1, 100]");
  Edit(1247);
  Label("饱和度 [0, 1]");
  Edit(1248);
  Stretch();
  NewRow();
  Label("强化值：");
  Slider(5171);
  valueLabel(5172);
  EndColumn();

  // --- Column 3: blank pages, background colour, upright rotation.
  NewColumn();
  Group(1281);
  Check(1122, "删除空白页");
  NewRow();
  Radio(1056, "按阈值");
  Radio(1063, "按文字");
  Stretch();
  NewRow();
  Label("内容面积小于");
  Edit(9122);
  Label("%");
  Label("表示白页");
  Stretch();
  NewRow();
  Label("阈值小于");
  Edit(1123);
  Label("表示内容");
  Stretch();

  Group(1285);
  Check(1137, "修改背景色(只适合白色背景图片）");
  NewRow();
  Label("选择背景色：");
  Swatch(5181);
  Label("RGB");
  // The operator cannot type here; the text is set from the page record, and the colour is picked
  // on swatch 5181.
  Edit(1125, 110)->setReadOnly(true);
  Stretch();
  NewRow();
  Label("相片和插图：");
  List(5169);
  Stretch();

  Group(1301);
  Check(1141, "处理90度，180度，270度文字倒置");
  NewRow();
  Label("阈值：");
  List(1322);
  Stretch();
  NewRow();
  Label("文本阈值小于");
  Edit(9128);
  Label("范围[0, 254]");
  Stretch();
  NewRow();
  Check(1254, "提高文本检测灵敏度");
  Stretch();
  NewRow();
  QLabel* note =
      Label("只对包含汉字的图像有效，如果字体比较模糊，可以尝试和 “图像增强”一起执行，或尝试调高阈值。");
  // Without wrapping, this long sentence would set the minimum width of the whole column.
  note->setWordWrap(true);
  EndColumn();

  // Tip finds its control by number, so these calls must follow the Check calls that register 1253
  // and 1245.
  Tip(1253, "图片大部分不清晰，文本很多小断裂时勾选");
  Tip(1245, "图片大部分不清晰，文本很多小断裂时勾选");
}

}  // namespace velodoc
