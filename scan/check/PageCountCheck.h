#pragma once
// The page-count check of the scanning window's "更多" page: the folder names
// and page counts listed in sheet "Sheet1" of a workbook, set beside the
// number of images found in each folder directly under the scan folder.
#include <cstdint>
#include <string>
#include <vector>

namespace velodoc {

inline constexpr const char* kPageCountCaption = "提示";
inline constexpr const char* kPageCountNoWorkbook = "先选择文件.";
inline constexpr const char* kPageCountReadFailed = "EXCEL文件读取失败.";

struct PageCountRow {
  std::string folderName;  // UTF-8, at most 259 UTF-16 units
  int32_t pageCount = 0;
};

// Where the check reads: 1-based columns and the first row read.
struct PageCountSheetLayout {
  int32_t folderColumn = 1;
  int32_t pageColumn = 2;
  int32_t startRow = 2;
};

struct PageCountReading {
  std::vector<PageCountRow> rows;  // in sheet order
  std::string message;             // a box captioned kPageCountCaption; empty for none

  // The check opens its list only when it read rows and met no failure.
  bool OpensList() const { return message.empty() && !rows.empty(); }
};

// Reads every row from the start row to the sheet's last row: the folder
// column as text, the page column as a whole number. No workbook chosen gives
// kPageCountNoWorkbook. A workbook that cannot be read, no "Sheet1", a row or
// column below 1 or a page count that is not a whole 32-bit number gives
// kPageCountReadFailed and no rows. A start row beyond the last row gives no
// rows and no message.
PageCountReading ReadPageCounts(const std::string& workbookPath, const PageCountSheetLayout& layout);

// A folder directly under the scan folder with the images anywhere below it.
struct ScannedFolderCount {
  std::string name;
  int count = 0;
};

// The folders directly under the scan folder that hold "jpg", "tif", "tiff"
// or "png" files somewhere below them, in the file finder's order; none for
// an empty scan folder.
std::vector<ScannedFolderCount> CountScannedFolders(const std::string& scanFolder);

// One line of the check's list: "文件夹", "页数", "已扫描".
struct PageCountListLine {
  std::string folder;
  std::string pages;
  std::string scanned;
};

// A line per row in order; "已扫描" is the count of the first scanned folder of
// exactly the row's name, or "0".
std::vector<PageCountListLine> PageCountListLines(const std::vector<PageCountRow>& rows,
                                                  const std::vector<ScannedFolderCount>& scanned);

}  // namespace velodoc
