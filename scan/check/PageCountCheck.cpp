/*
 * Compares the page counts listed in a workbook with the image files found on disk. ReadPageCounts
 * turns the sheet into rows or a message, CountScannedFolders counts files per top-level folder,
 * and PageCountListLines joins the two by folder name. The functions share no state, so the two
 * inputs can be gathered in either order before the join.
 */
#include "scan/check/PageCountCheck.h"

#include <algorithm>
#include <limits>

#include "app/FileFinder.h"
#include "core/Files.h"
#include "core/Utf16.h"
#include "platform/xlsx/XlsxReader.h"

namespace velodoc {
namespace {

constexpr size_t kFolderNameMaxUnits = 259;

}  // namespace

PageCountReading ReadPageCounts(const std::string& workbookPath, const PageCountSheetLayout& layout) {
  PageCountReading reading;
  if (workbookPath.empty()) {
    reading.message = kPageCountNoWorkbook;
    return reading;
  }
  auto fail = [&reading] {
    reading.rows.clear();
    reading.message = kPageCountReadFailed;
    return reading;
  };
  // Tested before the casts to uint32_t below, which would turn a negative number into a huge row
  // or column.
  if (layout.folderColumn < 1 || layout.pageColumn < 1 || layout.startRow < 1) return fail();
  CXlsxReader reader;
  if (!reader.Open(PathFromUtf8(workbookPath))) return fail();
  const auto sheet = reader.OpenSheet("Sheet1");
  if (!sheet) return fail();
  const auto folderColumn = static_cast<uint32_t>(layout.folderColumn);
  const auto pageColumn = static_cast<uint32_t>(layout.pageColumn);
  for (uint32_t row = static_cast<uint32_t>(layout.startRow); row <= sheet->LastRow(); ++row) {
    int64_t pages = 0;
    // One bad page cell rejects the whole sheet, and fail() drops the rows already read. The range
    // is tested on the 64-bit value so that the cast below keeps the number: 2147483648 fails
    // instead of turning negative.
    if (!sheet->CellInteger(row, pageColumn, pages) || pages < std::numeric_limits<int32_t>::min() ||
        pages > std::numeric_limits<int32_t>::max())
      return fail();
    reading.rows.push_back({LimitUtf16Units(sheet->CellText(row, folderColumn), kFolderNameMaxUnits),
                            static_cast<int32_t>(pages)});
  }
  return reading;
}

std::vector<ScannedFolderCount> CountScannedFolders(const std::string& scanFolder) {
  std::vector<ScannedFolderCount> folders;
  if (scanFolder.empty()) return folders;
  CFileFinder finder;
  finder.FindFiles({"jpg", "tif", "tiff", "png"}, scanFolder);
  const bool found = !finder.FileList().empty();
  finder.PruneEmptyFolders(finder.Root());
  if (!found || !finder.Root()) return folders;
  // Files lying directly in the scan folder belong to no child folder and are not counted.
  for (const auto& child : finder.Root()->children)
    if (child->kind == kNodeFolder)
      folders.push_back({child->name, CFileFinder::CountFilesInTree(child.get())});
  return folders;
}

std::vector<PageCountListLine> PageCountListLines(const std::vector<PageCountRow>& rows,
                                                  const std::vector<ScannedFolderCount>& scanned) {
  std::vector<PageCountListLine> lines;
  lines.reserve(rows.size());
  for (const PageCountRow& row : rows) {
    // The names must match byte for byte. Two rows with the same folder name both get that
    // folder's count.
    const auto match = std::find_if(scanned.begin(), scanned.end(),
                                    [&row](const ScannedFolderCount& f) { return f.name == row.folderName; });
    lines.push_back({row.folderName, std::to_string(row.pageCount),
                     match == scanned.end() ? "0" : std::to_string(match->count)});
  }
  return lines;
}

}  // namespace velodoc
