/*
 * Turns a run header and its items into counts and text for the screen and the exports. One pass
 * over the list yields the counts per check and per item on which the summary is built; the export
 * functions need no counts and the live line is handed its numbers. kCheckBitOrder fixes the order
 * of count slots, summary sections, column titles and cells, which keeps them aligned.
 */
#include "inspection/DetectReport.h"

#include <cstdio>

#include "core/NumberFormat.h"

namespace velodoc {

namespace {

// An unknown bit gives the array's length, one past the last slot; Of turns that into a count of
// zeros.
size_t BitIndex(int32_t bit) {
  for (size_t i = 0; i < std::size(kCheckBitOrder); ++i)
    if (kCheckBitOrder[i] == bit) return i;
  return std::size(kCheckBitOrder);
}

const char* SummaryTitle(int32_t bit) {
  switch (bit) {
    case kCheckSkew: return "倾斜检测:\r\n";
    case kCheckBlackBorder: return "黑边检测:\r\n";
    case kCheckStains: return "污点检测:\r\n";
    case kCheckBlankPage: return "白页检测:\r\n";
    case kCheckTextAngle: return "文本倒置检测:\r\n";
    case kCheckPaperSize: return "幅面尺寸检测:\r\n";
    case kCheckDpi: return "DPI检测:\r\n";
    default: return "";
  }
}

}  // namespace

// 1 of 3 gives 100 / 3 = 33.33. With nothing measured this would be 0 / 0, not a number, which is
// why FormatPassPercent tests first.
float PassPercent(const CheckCount& count) {
  return static_cast<float>(count.passed) * 100.0f / static_cast<float>(count.measured);
}

const CheckCount& DetectCounts::Of(int32_t bit) const {
  static const CheckCount none;
  const size_t i = BitIndex(bit);
  return i < checks.size() ? checks[i] : none;
}

// An item counts only for the checks whose bit it carries. One that passes skew and fails DPI adds
// 1 of 1 to skew, 0 of 1 to DPI and 0 of 1 to both item counts; one without bits adds 1 of 1 to
// `items` alone.
DetectCounts CountDetectResults(const DetectResultHeader& header, const CDetectResultList& list) {
  DetectCounts counts;
  for (const DetectResultItem& item : list) {
    bool passed = true;
    for (size_t i = 0; i < std::size(kCheckBitOrder); ++i) {
      const int32_t bit = kCheckBitOrder[i];
      if (!(item.type & bit)) continue;
      const bool ok = IsCheckPassed(header, item, bit);
      ++counts.checks[i].measured;
      counts.checks[i].passed += ok ? 1 : 0;
      passed = passed && ok;
    }
    ++counts.items.measured;
    counts.items.passed += passed ? 1 : 0;
    if (item.type != 0) {
      ++counts.typedItems.measured;
      counts.typedItems.passed += passed ? 1 : 0;
    }
  }
  return counts;
}

std::string FormatPassPercent(const CheckCount& count) {
  if (count.measured <= 0) return "-";
  return FormatFloat2(PassPercent(count)) + "%";
}

std::string FormatDetectSummary(const DetectResultHeader& header, const CDetectResultList& list) {
  const DetectCounts counts = CountDetectResults(header, list);
  std::string text;
  for (const int32_t bit : kCheckBitOrder) {
    // The header chooses the sections and the items' own bits fill them: a check of the run that
    // no item carries still shows, with 0 measured and the rate "-".
    if (!(header.type & bit)) continue;
    const CheckCount& c = counts.Of(bit);
    text += SummaryTitle(bit);
    // This total is the header's file count, while the closing section uses the list's length;
    // they differ when some files have no item.
    text += "      总数: " + FormatInt(header.searchcnt);
    text += "    已检测数: " + FormatInt(c.measured);
    text += "    Pass: " + FormatInt(c.passed);
    text += "    Fail: " + FormatInt(c.measured - c.passed);
    text += "    合格率: " + FormatPassPercent(c);
    text += "\r\n\r\n";
  }
  const CheckCount& all = counts.items;
  text += "总计:\r\n";
  text += "      总数: " + FormatInt(all.measured);
  text += "    Pass: " + FormatInt(all.passed);
  text += "    Fail: " + FormatInt(all.measured - all.passed);
  text += "    总合格率: " + FormatPassPercent(all);
  text += "\r\n\r\n";
  return text;
}

std::string FormatLiveCounts(int passed, int failed) {
  const int items = passed + failed;
  if (items <= 0) return {};
  // 3 passed and 1 failed give 0.75 here, where the browser's summary would show 75.00%.
  const float rate = static_cast<float>(passed) / static_cast<float>(items);
  return "已检测:" + FormatInt(items) + ", 合格=" + FormatInt(passed) + ", 失败=" + FormatInt(failed) +
         ", 合格率=" + FormatFloat2(rate);
}

const char* PaperSizeName(int32_t sizetype) {
  switch (sizetype) {
    case kPaperA4: return "A4";
    case kPaperA3: return "A3";
    case kPaperA2: return "A2";
    default: return "其它";
  }
}

// Must yield as many titles as DetectExportRow yields cells, in the same order: skew and DPI
// together give 1 + 2 + 2 = 5. The row writes a verdict for each bit of kCheckBitOrder found in
// `type`, so each such bit needs a verdict title here.
std::vector<std::string> DetectExportColumns(int32_t type) {
  std::vector<std::string> columns = {"文件路径"};
  auto add = [&columns](std::initializer_list<const char*> titles) {
    for (const char* t : titles) columns.emplace_back(t);
  };
  for (const int32_t bit : kCheckBitOrder) {
    if (!(type & bit)) continue;
    switch (bit) {
      case kCheckSkew: add({"倾斜角度", "倾斜检测结果"}); break;
      case kCheckBlackBorder: add({"黑边面积", "黑边检测结果"}); break;
      case kCheckStains: add({"污点面积", "污点检测结果"}); break;
      case kCheckBlankPage: add({"白页检测结果"}); break;
      case kCheckTextAngle: add({"文本倒置角度", "文本倒置检测结果"}); break;
      case kCheckPaperSize: add({"幅面类型", "宽", "高", "幅面尺寸检测结果"}); break;
      case kCheckDpi: add({"DPI", "DPI检测结果"}); break;
      default: break;
    }
  }
  return columns;
}

void DetectExportRow(const DetectResultHeader& header, int32_t type, const DetectResultItem& item,
                     std::vector<std::string>& cells) {
  cells.clear();
  cells.push_back(item.path);
  for (const int32_t bit : kCheckBitOrder) {
    if (!(type & bit)) continue;
    switch (bit) {
      case kCheckSkew: cells.push_back(FormatFloat2(item.angle)); break;
      case kCheckBlackBorder: cells.push_back(FormatFloat2(item.blackborderarea)); break;
      case kCheckStains: cells.push_back(FormatFloat2(item.stainsarea)); break;
      case kCheckTextAngle: cells.push_back(FormatInt(item.textangle)); break;
      case kCheckPaperSize:
        cells.emplace_back(PaperSizeName(item.sizetype));
        cells.push_back(FormatInt(item.w));
        cells.push_back(FormatInt(item.h));
        break;
      case kCheckDpi: cells.push_back(FormatInt(item.dpi)); break;
      default: break;  // the blank page has its verdict only
    }
    cells.emplace_back(IsCheckPassed(header, item, bit) ? kExportPassed : kExportFailed);
  }
}

}  // namespace velodoc
