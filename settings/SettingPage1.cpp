/*
 * Builds the first settings page: three columns of grouped controls, followed by their tooltips.
 * The base class's helpers place widgets in the order of the calls, with NewColumn, Group and
 * NewRow starting each new section, so moving a call moves its control. Only ids, fixed texts and
 * layout are set here; values and group captions arrive later in the records that CSettingDlg
 * writes to the page.
 */
#include "settings/SettingPage1.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace velodoc {

namespace {

// Works on a copy of the widget's palette and replaces only WindowText, the role a QLabel draws
// its text in, so its other colours stay.
void SetTextColour(QWidget* w, const QColor& c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, c);
  w->setPalette(pal);
}

}  // namespace

CSettingPage1::CSettingPage1(QWidget* parent) : CSettingsPage(0, "page1", parent) {
  auto step = [this](int id, const char* sign) { Button(id, sign)->setFixedSize(22, 22); };
  // The label starts empty, and the minimum width keeps the row from shifting as numbers of
  // different length are shown.
  auto valueLabel = [this](int id) { Label("", id)->setMinimumWidth(28); };

  // --- Column 1: background colour.
  NewColumn();
  Group(1235);
  Check(1125, "去底色");
  NewRow();
  Label("亮度:");
  // The ids do not follow one pattern: here minus is 5150 and plus is 5149, while in the next two
  // rows minus has the lower number (5151 and 5152, 5153 and 5154).
  step(5150, "-");
  Slider(1012);
  step(5149, "+");
  valueLabel(1019);
  NewRow();
  Label("对比度:");
  step(5151, "-");
  Slider(1015);
  step(5152, "+");
  valueLabel(1021);
  NewRow();
  Label("调暗:");
  step(5153, "-");
  Slider(1017);
  step(5154, "+");
  valueLabel(1023);
  NewRow();
  Button(5156, "原图");
  Stretch();
  NewRow();
  Label("处理图片类型:");
  Radio(1129, "仅黑白 (8位、1位)");
  Radio(1133, "所有的 (包括24位)");
  Stretch();
  NewRow();
  Label("处理强度:");
  Radio(1140, "均衡");
  Radio(1141, "智能调节");
  Stretch();
  NewRow();
  Label("彩色图片的处理：");
  NewRow();
  Radio(7044, "尽量保持原图色彩");
  Radio(1242, "按 \"彩色策略\" 进行去底色");
  Stretch();
  NewRow();
  Label("彩色策略：");
  // One choice of four spans this row and the next: 6224, 5219, 5221 and 6222 belong together
  // although a row break divides them.
  Radio(6224, "直接处理");
  Radio(5219, "红色部分不变，其它转灰度");
  Stretch();
  NewRow();
  Radio(5221, "彩色部分不去色，其它转灰度");
  Radio(6222, "全转成灰度");
  Stretch();
  NewRow();
  // The bounds in such labels are plain text and do not limit the edit beside them. The ranges
  // applied on saving come from core/SettingRanges.h, so a change there needs the text changed
  // too.
  Label("色差 [1, 100]");
  Edit(1171);
  Label("饱和度 [0, 1]");
  Edit(1177);
  Stretch();
  NewRow();
  Label("彩色辐射范围([0, 6]):");
  Edit(1213);
  Stretch();
  NewRow();
  Label("插图和相片：");
  List(5185);
  Stretch();
  NewRow();
  Label("检测笔画宽度：");
  List(5184);
  Stretch();
  NewRow();
  Label("插图亮度：");
  Slider(1054);
  valueLabel(9111);
  NewRow();
  Label("插图对比度：");
  Slider(1072);
  valueLabel(1158);
  EndColumn();
  NewRow();
  // The same orange as kOrange in SettingDlg.cpp, but a separate constant, so a new colour has to
  // be set in both places.
  SetTextColour(Label("中括号【】中的数字表示操作所执行的顺序", 1110), QColor(200, 127, 0));

  // --- Column 2: deskew, enhancement, black background.
  NewColumn();
  Group(1236);
  // Page 3 reaches this box by number: ticking deskew by paper area there unticks 1165 and clears
  // its stored setting.
  Check(1165, "倾斜校正");
  NewRow();
  Label("校正方法");
  List(1044);
  Stretch();
  NewRow();
  Label("失败时是否切换方法：");
  List(1028);
  Stretch();
  NewRow();
  Label("支持旋转角度范围");
  List(1025);
  Stretch();
  NewRow();
  Label("旋转填充底色:");
  List(1027);
  Stretch();
  NewRow();
  Label("哪种排版方向更多：");
  Radio(5217, "横向文字");
  Radio(5220, "竖向文字");
  Stretch();
  NewRow();
  Check(1121, "保持原图宽高");
  Check(1122, "使用插值");
  Stretch();
  NewRow();
  Label("分栏：");
  Radio(5218, "无或其它");
  Radio(6223, "等分两栏");
  Stretch();

  Group(1288);
  Check(1124, "图像增强");
  NewRow();
  // ShowSettingsPage rewrites the enhancement controls from the stored mode whenever page 1 is
  // shown, so their ids must stay in step with ShowEnhanceMode.
  Radio(9103, "自动对比度");
  Radio(1334, "自动gamma校正");
  Radio(1326, "gamma校正");
  Stretch();
  NewRow();
  Label("阴影剪贴", 1327);
  Edit(5179);
  Label("%", 1330);
  Label("高光剪贴", 1331);
  Edit(5180);
  Label("%", 1051);
  Stretch();
  NewRow();
  // The label is created in a statement of its own so that it stands before the edit, which is
  // made while setBuddy's argument is evaluated.
  QLabel* gamma = Label("gamma值");
  gamma->setBuddy(Edit(15181));
  Label("", 21047);
  Stretch();

  Group(1238);
  Check(1112, "去除黑色背景板");
  NewRow();
  Label("黑边阈值小于");
  Edit(1193);
  Label("检测宽度:");
  Edit(1192);
  Stretch();
  NewRow();
  Label("辐射范围([0, 3]):");
  Edit(1186);
  Label("填充色：");
  List(5187);
  Stretch();
  NewRow();
  Check(1123, "彩色像素也算黑底");
  EndColumn();

  // --- Column 3: black borders, centring, cutting white edges.
  NewColumn();
  Group(1119);
  Check(1102, "去黑边");
  NewRow();
  Label("黑边阈值小于");
  Edit(1358);
  Label("填充色：");
  List(5186);
  Stretch();
  NewRow();
  Label("辐射范围：");
  Label("小黑边");
  Edit(1252);
  Label("大黑边");
  Edit(1253);
  Stretch();
  NewRow();
  Label("黑边类型");
  List(5183);
  Stretch();
  NewRow();
  Label("文本位置");
  List(5182);
  Stretch();
  NewRow();
  Label("黑边位置：");
  List(1374);
  Stretch();
  NewRow();
  Label("左");
  Edit(1188, 44);
  Label("右");
  Edit(1195, 44);
  Label("上");
  Edit(1232, 44);
  Label("下");
  Edit(1237, 44);
  Stretch();
  NewRow();
  Label("忽略四角的页码区域");
  NewRow();
  Label("左上");
  Edit(1363, 44);
  Label("右上");
  Edit(1233, 44);
  Label("左下");
  Edit(1364, 44);
  Label("右下");
  Edit(1239, 44);
  Stretch();
  NewRow();
  Check(1134, "忽略骑缝章(红色)");
  Check(1135, "加强文本检测");
  Stretch();
  NewRow();
  Check(1131, "保护直线");
  Check(1130, "生成对比图片");
  Stretch();

  Group(1283);
  Check(1276, "内容居中");
  NewRow();
  Check(1183, "横向居中");
  Edit(5155);
  Label("% 高 为内容 [0.1, 50]");
  Stretch();
  NewRow();
  Check(1199, "竖向居中");
  Edit(1202);
  Label("% 宽 为内容 [0.1, 50]");
  Stretch();
  NewRow();
  Label("检测对象");
  Radio(7045, "所有");
  Radio(7100, "文本");
  Stretch();

  Group(1316);
  Check(1107, "白色背景切白边");
  NewRow();
  Label("有效像素大于");
  Edit(1138);
  Label("%宽或高为内容 [0.1，80]");
  Stretch();
  NewRow();
  Label("阈值：");
  List(1143);
  Edit(1139);
  Stretch();
  NewRow();
  Label("边距的单位:");
  List(1142);
  Stretch();
  NewRow();
  Label("保留边距：");
  Label("左");
  Edit(1221, 44);
  Label("右");
  Edit(1248, 44);
  Label("上");
  Edit(1255, 44);
  Label("下");
  Edit(1259, 44);
  Stretch();
  NewRow();
  // Here 1120 is a check box, whereas on page 3 it is the edit for the output tolerance. An id
  // identifies a control only together with its page.
  Check(1120, "启用");
  Label("最多切掉,左或右：");
  Edit(1222);
  Label("上或下：");
  Edit(1223);
  Stretch();
  NewRow();
  Label("检测对象");
  // Same captions as in the centring group, but with ids of their own (7046 and 7101 against 7045
  // and 7100), so each group keeps its own choice.
  Radio(7046, "所有");
  Radio(7101, "文本");
  Stretch();
  EndColumn();

  // Tooltips: line breaks in the texts hold.
  Tip(6224, "直接对彩色图像进行上面3项处理");
  Tip(5219, "把彩色图像中的红色部分以外的转成黑白，再进行上面3项处理，红色部分不处理");
  Tip(5221, "把彩色图像中的彩色部分以外的转成黑白，再进行上面3项处理，彩色部分不处理");
  Tip(6222, "把彩色图像全转黑白，再进行上面3项处理");
  Tip(1192, "从4边最边沿开始，在多宽的范围内查找黑底");
  Tip(1358,
      "0表示黑，255表示白。当默认值效果不理想，\r\n如果黑边颜色比较淡，需要调大该值。\r\n如果黑边接近黑色，"
      "则可以尝试调小。");
  // The text speaks of the first three methods by position, so it depends on the item order of
  // list 1044.
  Tip(1044, "前3种方法试合所有情况，尤其是文本类。\r\n按直线方法则适合表格类，图纸，证件等带有线条的图像。");
  Tip(6223, "处理按两栏排版的文档时可以选此项");
  Tip(1135, "图片大部分不清晰，文本很多小断裂时勾选");
}

}  // namespace velodoc
