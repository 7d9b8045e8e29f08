#pragma once
// The result browser's exports of one result file's header and list: a CSV
// file, or an XLSX workbook of the same rows with a second workbook holding
// the pass rates and their column chart. Columns follow the header's type;
// every item gets one row, in list order, judged against the header.
//
// Each file is written to a temporary name beside it and renamed into place,
// so a failed export leaves the file that was there.
#include <filesystem>
#include <string>

#include "inspection/DetectResult.h"

namespace velodoc {

enum class DetectExportStatus {
  kDone,
  kEmptyList,     // "没有符合条件的数据."
  kCannotCreate,  // "文件打开失败."
};

struct DetectExportResult {
  DetectExportStatus status = DetectExportStatus::kDone;
  std::filesystem::path file;  // the file written (the result workbook for XLSX)
  std::string message;         // the box the browser shows, caption "提示"
};

// "<folder>/<name>.csv": the column titles and one line per item, fields
// joined by "," without quoting, each line ending in "\n"; UTF-8 with a
// byte-order mark, so spreadsheets read the Chinese texts.
DetectExportResult ExportDetectResultsCsv(const std::filesystem::path& folder, const std::string& name,
                                          const DetectResultHeader& header, const CDetectResultList& list);

// "<folder>/<name>_结果图表.xlsx" first (AddPassRateChartSheet), then
// "<folder>/<name>.xlsx": one worksheet "Sheet1", row 0 the column titles,
// then one row per item, every cell a string.
DetectExportResult ExportDetectResultsXlsx(const std::filesystem::path& folder, const std::string& name,
                                           const DetectResultHeader& header, const CDetectResultList& list);

// The chart workbook: "Sheet1" with the bold titles "检测项" and "合格率",
// one row per check bit of the header's type (its name, and the pass
// percentage over the items carrying the bit, left empty when none does),
// then "总结果" over the items with any bit; a column chart of those rows
// ("合格率统计", axes "类型" and "合格率", fill 3DD6ED, style 1) at E2. A
// header without bits gives the titles alone and no chart. False when the
// workbook could not be written (the browser reports nothing then).
bool AddPassRateChartSheet(const std::filesystem::path& file, const DetectResultHeader& header,
                           const CDetectResultList& list);

// The chart workbook's file name for an export name.
std::string PassRateChartFileName(const std::string& name);

}  // namespace velodoc
