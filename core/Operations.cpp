/*
 * Holds the fixed operation table and a second, editable list that starts as a copy of it.
 * Reordering touches only the list, so the table remains the reference for names, for resetting
 * and for comparing.
 */
#include "core/Operations.h"

namespace velodoc {

const std::array<OperationOrderEntry, kOperationCount>& OperationTable() {
  // The sequence of the rows is the default order and does not follow the bit values.
  static const std::array<OperationOrderEntry, kOperationCount> table = {{
      {"去底色", kOpRemoveBackground},
      {"图像增强", kOpEnhance},
      {"用颜色填充边", kOpFillBorders},
      {"去黑底", kOpRemoveBlackBackground},
      {"去黑边", kOpRemoveBlackBorder},
      {"去装订孔", kOpRemoveBindingHoles},
      {"去污点", kOpRemoveStains},
      {"校正", kOpDeskew},
      {"内容居中", kOpCenterContent},
      {"白色背景切白边", kOpCutWhiteEdges},
      {"根据背景色切边", kOpCutByBackground},
      {"去除红色印章", kOpRemoveRedStamp},
      {"加强红色印章", kOpStrengthenRedStamp},
      {"去白页", kOpRemoveBlankPage},
      {"修改背景色", kOpChangeBackground},
      {"按文字方向旋正", kOpRotateByText},
      {"去除彩色", kOpRemoveColour},
      {"文字二值化", kOpBinarizeText},
      {"按纸张区域纠偏", kOpDeskewByPaper},
      {"修改DPI", kOpChangeDpi},
      {"固定输定尺寸", kOpFixedOutputSize},
  }};
  return table;
}

// Matches one exact bit: a combined mask such as 0x3 finds no row and gives an empty name.
std::string OperationDisplayName(int32_t bit) {
  for (const auto& e : OperationTable())
    if (e.bit == bit) return e.name;
  return {};
}

std::vector<OperationOrderEntry>& OperationOrder() {
  // Filled from the table on the first call only. Callers get the list itself, with no lock around
  // it, so their changes are seen by every later caller.
  static std::vector<OperationOrderEntry> order(OperationTable().begin(), OperationTable().end());
  return order;
}

void ResetOperationOrder(std::vector<OperationOrderEntry>& order) {
  order.assign(OperationTable().begin(), OperationTable().end());
}

bool OrderEqualsTable(const std::vector<OperationOrderEntry>& order) {
  const auto& table = OperationTable();
  if (order.size() != table.size()) return false;
  for (size_t i = 0; i < table.size(); ++i)
    if (order[i].bit != table[i].bit) return false;
  return true;
}

}  // namespace velodoc
