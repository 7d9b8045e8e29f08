/*
 * Builds the third settings page in its constructor, as two columns of groups filled row by row
 * through the base class's builder calls. Numbers given to the controls tie them to the tables of
 * page index 2 and to that page's record. They are unique only within a page: 5162 is a list here
 * but a slider's value label on page 2.
 */
#include "settings/SettingPage3Dlg.h"

#include <QLabel>

namespace velodoc {

CSettingPage3Dlg::CSettingPage3Dlg(QWidget* parent) : CSettingsPage(2, "page3", parent) {
  SwallowEnterAndEscape();

  // --- Column 1: filled borders, colour removal, binarisation, deskew by paper.
  NewColumn();
  Group(1242);
  Check(1111, "用颜色填充边");
  NewRow();
  Label("填充色：");
  List(1036);
  Stretch();
  NewRow();
  Label("填充边的单位：");
  List(1035);
  Stretch();
  NewRow();
  Label("左");
  Edit(1144, 44);
  Label("右");
  Edit(1149, 44);
  Label("上");
  Edit(1155, 44);
  Label("下");
  Edit(1161, 44);
  Stretch();

  Group(1273);
  Check(1114, "去除彩色");
  NewRow();
  Label("处理对象:");
  List(5186);
  Stretch();
  NewRow();
  Label("字体小于:");
  Edit(1214);
  Label("毫米");
  Stretch();
  NewRow();
  Label("大于以下参数时视为有用彩色像素：");
  NewRow();
  // Adds edits 1171 and 1177, the numbers StoreColourLimits reads and can refuse when saving.
  ColourLimitsRow();

  Group(1274);
  Check(1117, "文字二值化");
  NewRow();
  Check(1123, "忽略插图和相片");
  Check(1122, "忽略红色部分(红色印章等)");
  Stretch();

  Group(1276);
  Check(1124, "按纸张区域纠偏");
  NewRow();
  Radio(1133, "纸张区域颜色更淡");
  Radio(1135, "背景区域颜色更淡");
  Stretch();
  NewRow();
  Label("其它参数使用＂校正＂中的值");
  EndColumn();

  // --- Column 2: output size, DPI, file saving.
  NewColumn();
  Group(1241);
  Check(1109, "固定输出尺寸 (小了填充，大了切边)");
  NewRow();
  Label("尺寸类型:");
  List(5158);
  Stretch();
  NewRow();
  Label("宽:");
  Edit(1118);
  Label("高:");
  Edit(1119);
  Label("像素");
  Stretch();
  NewRow();
  Label("允许误差：");
  Edit(1120);
  Label("%，超过时");
  List(5162);
  Stretch();
  NewRow();
  Label("处理范围 ");
  List(5160);
  Label("到");
  List(5161);
  Stretch();
  NewRow();
  Label("尺寸不够时填充：");
  // This pair shares its parent group box with 1131 and 1134. Qt's own exclusivity would treat all
  // four as one set, so RadioGroups(2) keeps the two pairs apart.
  Radio(1126, "白色");
  Radio(1127, "黑色");
  Stretch();
  NewRow();
  Label("尺寸超出时切掉：");
  List(5163);
  Stretch();
  NewRow();
  Label("是否保持原来图片的横竖方向：");
  NewRow();
  Radio(1131, "不保持，按设置输出宽高");
  Radio(1134, "保持横竖向");
  Stretch();

  Group(1272);
  Check(1110, "修改DPI");
  NewRow();
  Label("保存的DPI：");
  List(5185);
  Stretch();

  // This group has no enable box and no entry in ColouredGroups(2), so UpdateGroupColours leaves
  // its colours alone.
  Group(1351);
  Label("JPEG压缩质量");
  Slider(1041);
  Label("", 1068)->setMinimumWidth(28);
  NewRow();
  Label("TIF文件压缩算法：");
  Radio(1067, "保持现有的");
  Radio(1075, "JPEG(有损)");
  Radio(1081, "LZW(无损)");
  Stretch();
  NewRow();
  Label("24、32位图片输出结果：");
  Radio(1048, "转成8位黑白");
  Radio(1052, "保持位深度");
  Stretch();
  NewRow();
  Label("图片格式：");
  List(1252);
  Stretch();
  EndColumn();
}

}  // namespace velodoc
