/*
 * Measures image files, sorts them into paper sizes and writes a table of the results. Start
 * resets the shared state and launches a run; its item callback adds a row to m_entries through
 * MeasureFile, and its closing callback, WriteReport, turns the rows into a CSV or xlsx file and
 * returns the text to show. PageSizeRows feeds both formats, so their columns agree. The entries
 * carry no lock, which is why Start joins the previous run before touching them.
 */
#include "tools/PageSizeStats.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "core/Files.h"
#include "core/PaperSize.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/xlsx/XlsxWriter.h"
#include "tools/ImageContent.h"

namespace velodoc {

namespace {

// A file larger than this is measured as one that does not decode: 1 GiB.
constexpr uint64_t kMaxMeasuredFileBytes = uint64_t{1} << 30;

// Only the text is lowered, and only its ASCII letters, so the tail must be given in lower case.
bool EndsWithNoCase(const std::string& text, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[text.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

std::string WithPath(const char* format, const std::string& path) {
  // The 64 extra bytes hold the words around the path, about 25 bytes with the terminator in the
  // formats used here.
  std::vector<char> buffer(path.size() + 64);
  std::snprintf(buffer.data(), buffer.size(), format, path.c_str());
  return buffer.data();
}

std::tm LocalNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // localtime_r fills this local struct, while localtime would share a static one between threads.
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

std::vector<std::string> PageSizeExtensions(const PageSizeOptions& options) {
  std::vector<std::string> extensions;
  if (options.tiff) extensions.insert(extensions.end(), {"tiff", "tif"});
  if (options.jpeg) extensions.insert(extensions.end(), {"jpg", "jpeg"});
  // With neither kind switched on the list is empty.
  return extensions;
}

// The sides are in inches, so at 300 dpi A4 is nominally 2478 by 3507 pixels. The sizes are tried
// from the smallest up and the first fit wins, so a page within tolerance of two gets the smaller
// sheet. A size that is switched off is not tried, and 0 means that none fitted. The horizontal
// resolution serves for both sides.
int32_t ClassifyPageSize(int32_t width, int32_t height, int32_t xDpi, const PageSizeOptions& options) {
  const float d = static_cast<float>(xDpi), t = options.tolerancePercent;
  if (options.a4 && PaperSidesFit(width, height, d, t, 8.26f, 11.69f)) return 4;
  if (options.a3 && PaperSidesFit(width, height, d, t, 11.69f, 16.52f)) return 3;
  if (options.a2 && PaperSidesFit(width, height, d, t, 16.52f, 23.39f)) return 2;
  return 0;
}

const char* PageSizeType(const std::string& path) {
  // Goes by the end of the name alone, unlike the measuring, which goes by content; a name with
  // any other ending gives "JPG".
  return EndsWithNoCase(path, "tif") || EndsWithNoCase(path, "tiff") ? "TIFF" : "JPG";
}

// Returns false only when the file is not found. A file that exists but is too large, unreadable
// or undecodable still returns true, with the width and height of a fresh entry, and so gets a
// row. The name is left for the caller to fill in.
bool MeasureFile(const std::string& path, SizeStatEntry& entry, const PageSizeOptions& options) {
  const fs::path file = PathFromUtf8(path);
  std::error_code ec;
  // The error_code form does not throw; a failed query counts as a missing file.
  if (!fs::exists(file, ec)) return false;
  entry = SizeStatEntry{};
  entry.type = PageSizeType(path);
  std::vector<uint8_t> bytes;
  ImageMeasure measure;
  // The format by content, whatever the name says; a file of none fails.
  const bool read = ReadFileBytes(file, bytes, kMaxMeasuredFileBytes);
  const ImageFormat format = read ? ImageFormatOfContent(bytes) : ImageFormat::kUnknown;
  if (format != ImageFormat::kUnknown && MeasureImage(bytes, format, measure)) {
    entry.width = measure.width;
    entry.height = measure.height;
    // A resolution missing from the file is replaced before the classification below, which works
    // with the replacement.
    entry.xDpi = measure.xDpiStored ? measure.xDpi : kUnstoredDpi;
    entry.yDpi = measure.yDpiStored ? measure.yDpi : kUnstoredDpi;
  }
  entry.sizeClass = ClassifyPageSize(entry.width, entry.height, entry.xDpi, options);
  return true;
}

std::string PageSizeReportName(const std::tm& t, bool xlsx) {
  char buffer[96];
  // tm_year counts from 1900 and tm_mon from 0. For 5 March 2024, 09:07:02, the stamp reads
  // 20240305-090702.
  std::snprintf(buffer, sizeof buffer, "幅面统计结果%04d%02d%02d-%02d%02d%02d.%s", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, xlsx ? "xlsx" : "csv");
  return buffer;
}

std::vector<std::vector<std::string>> PageSizeRows(const std::vector<SizeStatEntry>& entries) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(entries.size() + 1);
  // The titles must keep the order of the cells pushed below, where the vertical resolution comes
  // before the horizontal one.
  rows.push_back({"名称", "类型", "分辨率", "垂直分辨率", "水平分辨率", "A4", "A3", "A2"});
  for (const SizeStatEntry& e : entries) {
    auto flag = [&e](int32_t sizeClass) { return std::string(e.sizeClass == sizeClass ? "1" : "0"); };
    rows.push_back({e.name, e.type, std::to_string(e.width) + "X" + std::to_string(e.height),
                    std::to_string(e.yDpi), std::to_string(e.xDpi), flag(4), flag(3), flag(2)});
  }
  return rows;
}

std::string PageSizeCsv(const std::vector<SizeStatEntry>& entries) {
  // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding of the Chinese
  // titles.
  std::string csv = "\xEF\xBB\xBF";
  for (const std::vector<std::string>& row : PageSizeRows(entries)) {
    for (size_t i = 0; i < row.size(); ++i) csv.append(i ? "," : "").append(row[i]);
    csv += '\n';
  }
  return csv;
}

ToolRunStart CPageSizeStatistics::Start(ToolRunRequest request, const PageSizeOptions& options,
                                        IToolRunSink& sink) {
  m_run.Join();  // the run before still uses the entries until its end
  m_entries.clear();
  m_reportPath.clear();
  m_options = options;
  request.extensions = PageSizeExtensions(options);
  request.items = ToolRunItems::kFiles;
  request.progressEvery = kPageSizeProgressEvery;
  // Both callbacks capture this, so the object has to outlive the run.
  return m_run.Start(
      request, sink,
      [this](CToolRun&, const ToolRunItem& item) {
        SizeStatEntry entry;
        if (MeasureFile(item.node->fullPath, entry, m_options)) {
          entry.name = item.node->name;
          m_entries.push_back(std::move(entry));
        }
        return ToolItemOutcome::kDone;  // a file gone meanwhile still counts
      },
      [this](CToolRun&) { return WriteReport(); });
}

std::string CPageSizeStatistics::WriteReport() {
  // Without rows no file is made and m_reportPath stays empty; the notice for the chosen format is
  // the whole result.
  if (m_entries.empty()) return m_options.xlsx ? kNoXlsxRows : kNoCsvRows;
  const std::string path = m_run.Destination() + "/" + PageSizeReportName(LocalNow(), m_options.xlsx);
  const fs::path target = PathFromUtf8(path);
  std::string why;
  if (!m_options.xlsx) {
    const std::string csv = PageSizeCsv(m_entries);
    // The guard is asked first, and a refusal skips the write. Either failure gives the same
    // notice, and the guard's reason is not passed on.
    if (!m_run.WriteGuard(target, why) || !WriteFileBytesAtomically(target, csv.data(), csv.size()))
      return kReportOpenFailed;
    m_reportPath = path;
    return WithPath("导出CSV文件 %s 成功.", path);
  }
  if (!m_run.WriteGuard(target, why)) return kReportOpenFailed;
  CXlsxWorkbook workbook(target);  // written beside the target and renamed into place
  lxw_worksheet* sheet = workbook.AddWorksheet();
  if (!workbook.IsOpen() || sheet == nullptr) return kReportOpenFailed;
  const std::vector<std::vector<std::string>> rows = PageSizeRows(m_entries);
  // Row 0 holds the titles, and numbers go in as text, just as PageSizeRows made them.
  for (size_t r = 0; r < rows.size(); ++r) WriteXlsxTextRow(sheet, static_cast<uint32_t>(r), rows[r]);
  if (!workbook.Close()) return kReportOpenFailed;
  // Set only after Close has succeeded, so that a path stored here belongs to a finished report.
  m_reportPath = path;
  return WithPath("导出文件 %s 成功.", path);
}

}  // namespace velodoc
