#pragma once
// The page-size statistics tool below its window: every TIFF and JPEG file
// of a folder measured (size and resolution, one file at a time, no page
// kept), classed as A4, A3 or A2 within a tolerance, and the rows written as
// a CSV or XLSX report into the destination folder.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tools/ToolRun.h"

namespace velodoc {

// One measured image.
struct SizeStatEntry {
  int32_t sizeClass = 0;  // 4 A4, 3 A3, 2 A2, 0 none of the ticked sizes
  std::string name;       // the file's name with its extension
  std::string type;       // "TIFF" or "JPG", by the name
  int32_t width = 0;
  int32_t height = 0;
  int32_t xDpi = 96;
  int32_t yDpi = 96;
};

// What a run takes at its start.
struct PageSizeOptions {
  bool tiff = true;  // "tiff", "tif"
  bool jpeg = true;  // "jpg", "jpeg"
  bool a4 = true;
  bool a3 = true;
  bool a2 = false;
  float tolerancePercent = 3.0f;
  bool xlsx = false;  // else CSV
};

// The texts of the tool.
inline constexpr char kRefuseNoFormat[] = "请选择要处理的图片格式.";
inline constexpr char kRefuseNoPaper[] = "请选择要处理的纸张类型.";
inline constexpr char kAskCloseWhileRunning[] = "正在处理，确定要关闭吗？";
inline constexpr char kNoCsvRows[] = "没有符合条件的数据.";
inline constexpr char kNoXlsxRows[] = "没有符合条件的文件.";
inline constexpr char kReportOpenFailed[] = "文件打开失败.";
inline constexpr int kPageSizeProgressEvery = 500;

// The resolution given to a file that does not decode, or that stores none
// (or one below 1).
inline constexpr int32_t kUnstoredDpi = 96;

// "tiff", "tif" and/or "jpg", "jpeg"; empty when neither is asked for.
std::vector<std::string> PageSizeExtensions(const PageSizeOptions& options);

// The class of a page: A4, A3, A2 in turn (each when ticked), judged at xDpi
// alone in single precision; 0 for none. Pure.
int32_t ClassifyPageSize(int32_t width, int32_t height, int32_t xDpi, const PageSizeOptions& options);

// "TIFF" when the path ends in "tif" or "tiff" (any case), else "JPG".
const char* PageSizeType(const std::string& path);

// Measures and classes one file (its name left to the caller); false only
// when the file is not there. A file that does not decode gives 0 x 0 at
// 96 x 96.
bool MeasureFile(const std::string& path, SizeStatEntry& entry, const PageSizeOptions& options);

// "幅面统计结果YYYYMMDD-HHMMSS.csv" (or ".xlsx") for the local time.
std::string PageSizeReportName(const std::tm& localTime, bool xlsx);

// The report's rows: the header "名称,类型,分辨率,垂直分辨率,水平分辨率,A4,A3,A2",
// then name, type, "WxH", yDpi, xDpi and the three class flags per entry.
std::vector<std::vector<std::string>> PageSizeRows(const std::vector<SizeStatEntry>& entries);
// The CSV bytes: UTF-8 with a byte-order mark, "," between unquoted fields,
// every line ended by "\n".
std::string PageSizeCsv(const std::vector<SizeStatEntry>& entries);

// The tool: its run and the entries of the last run. A start waits for the
// run before (also one whose window was closed) before it empties the
// entries; the report is the run's end step, so a stopped run writes none.
class CPageSizeStatistics {
 public:
  ToolRunStart Start(ToolRunRequest request, const PageSizeOptions& options, IToolRunSink& sink);
  CToolRun& Run() { return m_run; }
  // Of the last run, once it ended.
  const std::vector<SizeStatEntry>& Entries() const { return m_entries; }
  const std::string& ReportPath() const { return m_reportPath; }

 private:
  std::string WriteReport();

  PageSizeOptions m_options;
  std::vector<SizeStatEntry> m_entries;
  std::string m_reportPath;
  CToolRun m_run;  // last: joined before the members it uses go
};

}  // namespace velodoc
