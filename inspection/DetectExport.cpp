/*
 * Writes a result list as CSV text or as XLSX workbooks. Both exports refuse an empty list before
 * touching the disk, take their titles from DetectExportColumns and fill one row per item through
 * DetectExportRow with the same header type, so titles and cells line up. The XLSX export first
 * has AddPassRateChartSheet write a separate chart workbook, then writes the rows. Failures come
 * back as a status with its message, built by Refused.
 */
#include "inspection/DetectExport.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "core/Files.h"
#include "inspection/DetectReport.h"
#include "platform/xlsx/XlsxWriter.h"

namespace velodoc {

namespace {

constexpr const char* kTextEmptyList = "没有符合条件的数据.";
constexpr const char* kTextCannotCreate = "文件打开失败.";
constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";
constexpr lxw_color_t kChartFill = 0x3DD6ED;

// Builds the failure result; the file path stays empty, and every status other than kEmptyList
// gets the cannot-create text.
DetectExportResult Refused(DetectExportStatus status) {
  DetectExportResult r;
  r.status = status;
  r.message = status == DetectExportStatus::kEmptyList ? kTextEmptyList : kTextCannotCreate;
  return r;
}

const char* ChartRowName(int32_t bit) {
  switch (bit) {
    case kCheckSkew: return "倾斜角度";
    case kCheckBlackBorder: return "黑边";
    case kCheckStains: return "污点";
    case kCheckBlankPage: return "白页";
    case kCheckTextAngle: return "文本倒置";
    case kCheckPaperSize: return "幅面尺寸";
    case kCheckDpi: return "DPI";
    default: return "";
  }
}

// Separators go before every cell but the first, so a line has no trailing comma.
void AppendCsvLine(std::string& out, const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out += ',';
    out += cells[i];
  }
  out += '\n';
}

}  // namespace

std::string PassRateChartFileName(const std::string& name) {
  return name + "_结果图表.xlsx";
}

DetectExportResult ExportDetectResultsCsv(const std::filesystem::path& folder, const std::string& name,
                                          const DetectResultHeader& header, const CDetectResultList& list) {
  if (list.empty()) return Refused(DetectExportStatus::kEmptyList);
  const std::filesystem::path file = folder / PathFromUtf8(name + ".csv");
  std::string text = kUtf8Bom;
  // 64 bytes per item is only a starting size; the string grows when rows are longer.
  text.reserve(list.size() * 64);
  std::vector<std::string> cells = DetectExportColumns(header.type);
  AppendCsvLine(text, cells);
  for (const DetectResultItem& item : list) {
    DetectExportRow(header, header.type, item, cells);
    AppendCsvLine(text, cells);
  }
  // The complete text is built in memory and handed over in one call, so no partly written list
  // can replace the earlier file.
  if (!WriteFileBytesAtomically(file, text.data(), text.size()))
    return Refused(DetectExportStatus::kCannotCreate);
  DetectExportResult r;
  r.file = file;
  r.message = "导出CSV文件 " + PathToUtf8(file) + " 成功.";
  return r;
}

bool AddPassRateChartSheet(const std::filesystem::path& file, const DetectResultHeader& header,
                           const CDetectResultList& list) {
  CXlsxWorkbook workbook(file);
  lxw_worksheet* sheet = workbook.AddWorksheet();
  if (!sheet) return false;
  lxw_format* bold = workbook_add_format(workbook.Handle());
  format_set_bold(bold);
  WriteXlsxString(sheet, 0, 0, "检测项", bold);
  WriteXlsxString(sheet, 0, 1, "合格率", bold);

  const DetectCounts counts = CountDetectResults(header, list);
  // Row 0 holds the titles; row is always the next free one, and so also the number of rows
  // written.
  uint32_t row = 1;
  for (const int32_t bit : kCheckBitOrder) {
    // Bits absent from the type take no row, so the table has no gaps. With two bits set, they
    // fill rows 1 and 2, the total goes to row 3 and row ends at 4.
    if (!(header.type & bit)) continue;
    WriteXlsxString(sheet, row, 0, ChartRowName(bit));
    const CheckCount& c = counts.Of(bit);
    // With nothing measured the cell stays empty, which keeps "no data" apart from a pass rate of
    // 0.
    if (c.measured > 0) worksheet_write_number(sheet, row, 1, static_cast<double>(PassPercent(c)), nullptr);
    ++row;
  }
  if (row > 1) {  // the header has a check bit
    WriteXlsxString(sheet, row, 0, "总结果");
    if (counts.typedItems.measured > 0)
      worksheet_write_number(sheet, row, 1, static_cast<double>(PassPercent(counts.typedItems)), nullptr);
    ++row;
  }

  // The series covers rows 1 to n - 1, n being the rows written with the
  // titles; without a row under the titles there is nothing to chart.
  const uint32_t rows = row;
  if (rows > 1) {
    lxw_chart* chart = workbook_add_chart(workbook.Handle(), LXW_CHART_COLUMN);
    lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
    // Arguments are first row, first column, last row, last column, counted from 0. With rows = 4
    // the categories are A2:A4 and the values B2:B4. The sheet name must match the worksheet's.
    chart_series_set_categories(series, "Sheet1", 1, 0, rows - 1, 0);
    chart_series_set_values(series, "Sheet1", 1, 1, rows - 1, 1);
    chart_series_set_name_range(series, "Sheet1", 0, 1);
    // Zeroed first, so only the colour departs from the library's defaults.
    lxw_chart_fill fill{};
    fill.color = kChartFill;
    chart_series_set_fill(series, &fill);
    chart_title_set_name(chart, "合格率统计");
    chart_axis_set_name(chart->x_axis, "类型");
    chart_axis_set_name(chart->y_axis, "合格率");
    chart_set_style(chart, 1);
    // E2 lies to the right of the two data columns, so the chart does not cover them.
    worksheet_insert_chart(sheet, lxw_name_to_row("E2"), lxw_name_to_col("E2"), chart);
  }
  // The workbook file is produced on closing, so its result decides success.
  return workbook.Close();
}

DetectExportResult ExportDetectResultsXlsx(const std::filesystem::path& folder, const std::string& name,
                                           const DetectResultHeader& header, const CDetectResultList& list) {
  if (list.empty()) return Refused(DetectExportStatus::kEmptyList);
  // The result is not used: a chart workbook that cannot be written does not stop the list export.
  // It also means the chart file may exist although the export below fails.
  AddPassRateChartSheet(folder / PathFromUtf8(PassRateChartFileName(name)), header, list);

  const std::filesystem::path file = folder / PathFromUtf8(name + ".xlsx");
  CXlsxWorkbook workbook(file);
  lxw_worksheet* sheet = workbook.AddWorksheet();
  if (!sheet) return Refused(DetectExportStatus::kCannotCreate);
  // The vector first holds the titles and is then refilled for each item.
  std::vector<std::string> cells = DetectExportColumns(header.type);
  WriteXlsxTextRow(sheet, 0, cells);
  uint32_t row = 1;
  for (const DetectResultItem& item : list) {
    DetectExportRow(header, header.type, item, cells);
    WriteXlsxTextRow(sheet, row++, cells);
  }
  // Success is reported only after closing, when the file has been written.
  if (!workbook.Close()) return Refused(DetectExportStatus::kCannotCreate);
  DetectExportResult r;
  r.file = file;
  r.message = "导出文件 " + PathToUtf8(file) + " 成功.";
  return r;
}

}  // namespace velodoc
