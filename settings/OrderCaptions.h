#pragma once
// The group captions of the settings window that show each operation's
// position in the processing order, "去底色【１】" and so on.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Operations.h"
#include "settings/SettingsPages.h"

namespace velodoc {

// One group whose caption follows the order: its page (0..2), group box,
// caption without the position and operation.
struct OrderCaptionEntry {
  int page;
  int group;
  const char* base;
  int32_t bit;
};
const std::vector<OrderCaptionEntry>& OrderCaptionTable();

// A number in full-width digits: 12 gives "１２".
std::string FullWidthNumber(int number);

// The captions a freshly opened window shows: the default order's
// positions, except that "输出尺寸" shows 20 and "修改DPI" 21; the groups of
// binarisation, deskew by paper area and file saving keep theirs for good.
void ShowResourceCaptions(SettingsPages& pages);

// Writes each operation's position in `order` (from 1) into its group's
// caption as "%s【%s】"; the groups of operations missing from the order keep
// their captions.
void UpdateOrderCaptions(const std::vector<OperationOrderEntry>& order, SettingsPages& pages);

}  // namespace velodoc
