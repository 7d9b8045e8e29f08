#pragma once
// What the result browser and the live list say about a header and its
// items: the counts per check, the browser's summary, the live list's counts
// line, and the columns and cells of the CSV and XLSX exports. Pure functions;
// numbers in the C locale.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "inspection/DetectResult.h"

namespace velodoc {

// Items measured for one check (carrying its bit) and those of them that
// pass it.
struct CheckCount {
  int measured = 0;
  int passed = 0;
};

// The counts of a list against a header: one per check bit, in the order of
// kCheckBitOrder, and for whole items (IsCheckItemPassed): over every item,
// and over the items that carry any bit.
struct DetectCounts {
  std::array<CheckCount, std::size(kCheckBitOrder)> checks{};
  CheckCount items;       // measured = every item; an item without bits passes
  CheckCount typedItems;  // only the items whose type is not 0

  const CheckCount& Of(int32_t bit) const;
};

DetectCounts CountDetectResults(const DetectResultHeader& header, const CDetectResultList& list);

// passed × 100 / measured, in single precision (measured must not be 0).
float PassPercent(const CheckCount& count);

// passed × 100 / measured in single precision as "%.2f%%"; "-" when nothing
// was measured.
std::string FormatPassPercent(const CheckCount& count);

// The browser's summary of a file: one section per check bit of the header's
// type, in bit order (its title, the run's file count, the items measured,
// passing and failing and the rate), then the total over all items. Lines end
// with "\r\n"; each section ends with an empty line.
std::string FormatDetectSummary(const DetectResultHeader& header, const CDetectResultList& list);

// The summary when no file is selected.
inline constexpr const char* kTextNoFileSelected = "没有选中文件";

// The live list's counts: "已检测:%d, 合格=%d, 失败=%d, 合格率=%.2f" with the
// pass rate as a fraction (single precision); empty for no items.
std::string FormatLiveCounts(int passed, int failed);

// The export verdicts.
inline constexpr const char* kExportPassed = "通过";
inline constexpr const char* kExportFailed = "失败";

// The export's column titles for a header's type: "文件路径", then per
// check bit in bit order its columns.
std::vector<std::string> DetectExportColumns(int32_t type);

// One item's cells under those columns: its path as stored, then per check
// bit of `type` the values ("%.2f", "%d", the size name) and the verdict of
// that check against the header, from the item's values whether or not the
// item carries the bit. `cells` is replaced.
void DetectExportRow(const DetectResultHeader& header, int32_t type, const DetectResultItem& item,
                     std::vector<std::string>& cells);

// "A4", "A3", "A2" for the size classes 4, 2, 1; "其它" otherwise.
const char* PaperSizeName(int32_t sizetype);

}  // namespace velodoc
