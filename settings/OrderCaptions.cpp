/*
 * Composes group captions from a base text and a bracketed full-width number and writes them into
 * the texts of the settings pages. ShowResourceCaptions uses the fixed positions of its own table,
 * while UpdateOrderCaptions finds each order entry's group by its bit in OrderCaptionTable. Both
 * write to the same texts, so the update has to run second if the current order is to show.
 */
#include "settings/OrderCaptions.h"

namespace velodoc {

namespace {

// Caption("去黑边", 12) gives "去黑边【１２】".
std::string Caption(const char* base, int position) {
  return std::string(base) + "【" + FullWidthNumber(position) + "】";
}

}  // namespace

const std::vector<OrderCaptionEntry>& OrderCaptionTable() {
  static const std::vector<OrderCaptionEntry> table = {
      {0, 1235, "去底色", kOpRemoveBackground},
      {0, 1288, "图像增强", kOpEnhance},
      {0, 1238, "去除在黑色背景板上扫的图片的黑边", kOpRemoveBlackBackground},
      {0, 1119, "去黑边", kOpRemoveBlackBorder},
      {0, 1236, "倾斜校正", kOpDeskew},
      {0, 1283, "内容居中", kOpCenterContent},
      {0, 1316, "白色背景切白边", kOpCutWhiteEdges},
      {1, 1314, "根据背景色切边 (选中的颜色的区域不切掉）", kOpCutByBackground},
      {1, 1106, "去装订孔（黑或白色的装订孔）", kOpRemoveBindingHoles},
      {1, 1239, "去污点 (处理全图区域)", kOpRemoveStains},
      {1, 1240, "去除红色印章", kOpRemoveRedStamp},
      {1, 1278, "加强红色印章", kOpStrengthenRedStamp},
      {1, 1281, "删除空白页", kOpRemoveBlankPage},
      {1, 1285, "修改背景色", kOpChangeBackground},
      {1, 1301, "按文字方向旋正", kOpRotateByText},
      {2, 1242, "用颜色填充边", kOpFillBorders},
      {2, 1273, "去除彩色", kOpRemoveColour},
      {2, 1272, "修改DPI", kOpChangeDpi},
      {2, 1241, "输出尺寸", kOpFixedOutputSize},
  };
  return table;
}

std::string FullWidthNumber(int number) {
  static const char* const kDigits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
  const std::string plain = std::to_string(number);
  std::string wide;
  // A full-width digit takes several bytes, so strings are appended instead of characters being
  // replaced in place. Other characters are copied as they are: -12 gives "-１２".
  for (char ch : plain) wide += ch >= '0' && ch <= '9' ? kDigits[ch - '0'] : std::string(1, ch);
  return wide;
}

void ShowResourceCaptions(SettingsPages& pages) {
  struct ResourceCaption {
    int page, group;
    const char* base;
    int position;
  };
  static const ResourceCaption kCaptions[] = {
      {0, 1235, "去底色", 1},
      {0, 1288, "图像增强", 2},
      {0, 1238, "去除在黑色背景板上扫的图片的黑边", 4},
      {0, 1119, "去黑边", 5},
      {0, 1236, "倾斜校正", 8},
      {0, 1283, "内容居中", 9},
      {0, 1316, "白色背景切白边", 10},
      {1, 1314, "根据背景色切边 (选中颜色区域不切掉）", 11},
      {1, 1106, "去装订孔（黑或白色的装订孔）", 6},
      {1, 1239, "去污点 (处理全图区域)", 7},
      {1, 1240, "去除红色印章", 12},
      {1, 1278, "加强红色印章", 13},
      {1, 1281, "删除空白页", 14},
      {1, 1285, "修改背景色", 15},
      {1, 1301, "按文字方向旋正", 16},
      {2, 1242, "用颜色填充边", 3},
      {2, 1273, "去除彩色", 17},
      {2, 1274, "文字二值化", 18},
      {2, 1276, "按纸张区域纠偏", 19},
      {2, 1241, "输出尺寸", 20},
      {2, 1272, "修改DPI", 21},
      {2, 1351, "文件保存", 22},
  };
  for (const ResourceCaption& c : kCaptions) pages.Page(c.page).texts[c.group] = Caption(c.base, c.position);
}

void UpdateOrderCaptions(const std::vector<OperationOrderEntry>& order, SettingsPages& pages) {
  // The position comes from the index in `order`, not from the table: an operation at index 3
  // shows "４". If a bit occurred twice, the later position would stay.
  for (size_t i = 0; i < order.size(); ++i)
    for (const OrderCaptionEntry& e : OrderCaptionTable())
      if (e.bit == order[i].bit) pages.Page(e.page).texts[e.group] = Caption(e.base, static_cast<int>(i) + 1);
}

}  // namespace velodoc
