#pragma once
// The catalogue of the 21 operations: their bits, display names, the fixed
// table in its default order and the operator's order (never stored).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velodoc {

enum OperationBit : int32_t {
  kOpRemoveBackground = 0x1,       // 去底色
  kOpDeskew = 0x2,                 // 校正
  kOpEnhance = 0x4,                // 图像增强
  kOpRemoveBlackBackground = 0x8,  // 去黑底
  kOpRemoveBlackBorder = 0x10,     // 去黑边
  kOpCenterContent = 0x20,         // 内容居中
  kOpCutWhiteEdges = 0x40,         // 白色背景切白边
  kOpCutByBackground = 0x80,       // 根据背景色切边
  kOpRemoveBindingHoles = 0x100,   // 去装订孔
  kOpRemoveStains = 0x200,         // 去污点
  kOpRemoveRedStamp = 0x400,       // 去除红色印章
  kOpStrengthenRedStamp = 0x800,   // 加强红色印章
  kOpRemoveBlankPage = 0x1000,     // 去白页
  kOpChangeBackground = 0x2000,    // 修改背景色
  kOpRotateByText = 0x4000,        // 按文字方向旋正
  kOpFillBorders = 0x8000,         // 用颜色填充边
  kOpChangeDpi = 0x10000,          // 修改DPI
  kOpFixedOutputSize = 0x20000,    // 固定输定尺寸
  kOpRemoveColour = 0x40000,       // 去除彩色
  kOpBinarizeText = 0x80000,       // 文字二值化
  kOpDeskewByPaper = 0x100000,     // 按纸张区域纠偏
};

struct OperationOrderEntry {
  std::string name;  // display name (UTF-8)
  int32_t bit = 0;
  bool operator==(const OperationOrderEntry&) const = default;
};

inline constexpr int kOperationCount = 21;

// The fixed table in the default order.
const std::array<OperationOrderEntry, kOperationCount>& OperationTable();

// The display name of one operation bit, empty for an unknown bit.
std::string OperationDisplayName(int32_t bit);

// The operator's order: process-wide, lives until the program ends.
std::vector<OperationOrderEntry>& OperationOrder();

// Refills a list with the table's 21 entries in table order.
void ResetOperationOrder(std::vector<OperationOrderEntry>& order);

// True when the list holds the table's bits position by position (names are
// not compared); a list of another length differs.
bool OrderEqualsTable(const std::vector<OperationOrderEntry>& order);

}  // namespace velodoc
