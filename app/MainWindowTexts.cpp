/*
 * Holds the main window's fixed texts and ties them to control numbers. The row number joins
 * LangTextControls to LangTextTable, and the control number joins those rows to the operation and
 * inspection boxes. The tables are constant function-local statics, built on the first call and
 * returned by reference, so the references hold until the program ends. The inspection flags are
 * the one changeable state: they are kept in TheDetectSettings() and reached from a control number
 * through CheckItemBit.
 */
#include "app/MainWindowTexts.h"

#include "core/DetectSettings.h"
#include "core/Operations.h"

namespace velodoc {

const std::array<std::array<const char*, 2>, kLangTextRows>& LangTextTable() {
  // A row's position is its number, so moving one parts the texts from their controls in
  // LangTextControls. A row too many does not compile, but a missing one does and leaves null
  // pointers at the end.
  static const std::array<std::array<const char*, 2>, kLangTextRows> table = {{
      {"维洛图文工坊", "Velodoc Image Workshop"},
      {"扫描", "Scan"},
      {"系统设置", "System"},
      {"配置", "Config"},
      {"更多功能...", "More..."},
      {"PDF转换", "Pdf Covert"},
      {"帮助...", "Help..."},
      {"文件目录选择", "Directroy Select"},
      {"保存到原目录", "Save to source"},
      {"保存到新目录", "Save to new"},
      {"包含子目录", "Include subdir"},
      {"全部重新处理", "Reprocess all"},
      {"自动检测新文件", "Find new files"},
      {"要处理的目录:", "Process dir:"},
      {"要保存的目录:", "Save to dir:"},
      {"打开", "Open"},
      {"处理", "Process"},
      {"质检", "Check"},
      {"快捷选中:", "Quick select:"},
      {"执行顺序:", "Excution order:"},
      {"并发处理张数:", "Cocurrency:"},
      {"<a>功能设置...</a>", "<a>Setting...</a>"},
      {"<a>手动处理</a>", "<a>Manual</a>"},
      {"去底色", "Rm BkColor"},
      {"倾斜校正", "Angle Correct"},
      {"去黑底", "Rm Blackborad"},
      {"去黑边", "Rm BlackBorder"},
      {"去装订孔", "Rm Bindhole"},
      {"居中", "Center"},
      {"红章加强", "Stren Redseal"},
      {"按文本方向旋正", "Rotate by text"},
      {"倾斜检测", "Angle check"},
      {"黑边检测", "Blackborder check"},
      {"污点检测", "Stains check"},
      {"白页检测", "BlankPage check"},
      {"文本倒置检测", "Text Angle check"},
      {"幅面检测", "Size check"},
      {"DPI检测", "DPI check"},
      {"<a>质检设置</a>", "<a>Check Setup</a>"},
      {"<a>质检结果</a>", "<a>Check Result</a>"},
  }};
  return table;
}

const std::vector<LangTextRow>& LangTextControls() {
  // The order differs from that of OperationBoxes: row 23 is control 5145 and row 24 is 5144,
  // while that table lists 5144 first. Match the two by control number, not by position.
  static const std::vector<LangTextRow> rows = {
      {1, {10}},    {2, {14}},    {3, {1047}},  {4, {11}},    {5, {13}},    {6, {12}},    {7, {1276}},
      {8, {7042}},  {9, {1145}},  {10, {1162}}, {11, {1164}}, {12, {5146}}, {13, {1203}}, {14, {1152}},
      {15, {3, 7}}, {16, {8}},    {17, {9}},    {18, {1174}}, {19, {1198}}, {20, {1322}}, {21, {5130}},
      {22, {1129}}, {23, {5145}}, {24, {5144}}, {25, {5188}}, {26, {5149}}, {27, {1115}}, {28, {1058}},
      {29, {9118}}, {30, {1141}}, {31, {5148}}, {32, {5150}}, {33, {5151}}, {34, {5152}}, {35, {1116}},
      {36, {1117}}, {37, {1298}}, {38, {5131}}, {39, {5132}},
  };
  return rows;
}

const char* OrderTextName(int32_t bit) {
  // The whole value is compared, so pass one operation at a time. The names are separate from the
  // box texts: kOpCenterContent is "自动居中" here and "居中" on its box.
  switch (bit) {
    case kOpRemoveBackground: return "去底色";
    case kOpDeskew: return "倾斜校正";
    case kOpEnhance: return "图像增强";
    case kOpRemoveBlackBackground: return "去黑底";
    case kOpRemoveBlackBorder: return "去黑边";
    case kOpCenterContent: return "自动居中";
    case kOpCutWhiteEdges: return "白纸黑字切白边";
    case kOpCutByBackground: return "根据背景色切边";
    case kOpRemoveBindingHoles: return "去装订孔";
    case kOpRemoveStains: return "去污点";
    case kOpRemoveRedStamp: return "去红印章";
    case kOpStrengthenRedStamp: return "加强红印章";
    case kOpRemoveBlankPage: return "去除空白页";
    case kOpChangeBackground: return "修改背景色";
    case kOpRotateByText: return "文字(90,180,270)度旋正";
    case kOpFillBorders: return "用颜色填充边";
    case kOpChangeDpi: return "修改DPI";
    case kOpFixedOutputSize: return "固定输出尺寸";
    case kOpRemoveColour: return "去除彩色";
    case kOpBinarizeText: return "文字二值化";
    case kOpDeskewByPaper: return "按纸张区域纠偏";
    default: return "";
  }
}

const std::vector<OperationBox>& OperationBoxes() {
  // "去黑底" and "去黑边" clear each other, so ticking either drops the other. "居中" clears two cutting
  // operations that have no box here, so no entry clears "居中" in return.
  static const std::vector<OperationBox> boxes = {
      {5144, "倾斜校正", kOpDeskew, {}},
      {5145, "去底色", kOpRemoveBackground, {}},
      {5188, "去黑底", kOpRemoveBlackBackground, {kOpRemoveBlackBorder}},
      {5149, "去黑边", kOpRemoveBlackBorder, {kOpRemoveBlackBackground}},
      {1115, "去装订孔", kOpRemoveBindingHoles, {}},
      {1058, "居中", kOpCenterContent, {kOpCutByBackground, kOpCutWhiteEdges}},
      {9118, "红章加强", kOpStrengthenRedStamp, {}},
      {1141, "按文本方向旋正", kOpRotateByText, {}},
  };
  return boxes;
}

const std::vector<CheckItemBox>& CheckItemBoxes() {
  // Control 1117 reads "幅面尺寸检测" here and "幅面检测" in LangTextTable, so the text cannot serve as a
  // key between the two tables.
  static const std::vector<CheckItemBox> boxes = {
      {5148, "倾斜检测"},     {5150, "黑边检测"},     {5151, "污点检测"}, {5152, "白页检测"},
      {1116, "文本倒置检测"}, {1117, "幅面尺寸检测"}, {1298, "DPI检测"},
  };
  return boxes;
}

namespace {

// The check bit of an inspection box (0 for another control).
int32_t CheckItemBit(int control) {
  switch (control) {
    case 5148: return kCheckSkew;
    case 5150: return kCheckBlackBorder;
    case 5151: return kCheckStains;
    case 5152: return kCheckBlankPage;
    case 1116: return kCheckTextAngle;
    case 1117: return kCheckPaperSize;
    case 1298: return kCheckDpi;
    // The two functions below hand this 0 on to the settings as it is.
    default: return 0;
  }
}

}  // namespace

int CheckItemFlag(int control) {
  return TheDetectSettings().CheckEnabled(CheckItemBit(control)) ? 1 : 0;
}

// Any value other than 0, negative ones included, switches the check on.
void SetCheckItemFlag(int control, int value) {
  TheDetectSettings().SetCheckEnabled(CheckItemBit(control), value != 0);
}

}  // namespace velodoc
