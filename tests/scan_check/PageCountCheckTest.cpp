/*
 * Compares the page counts entered in a workbook with the images found under a scan folder, using
 * real files in a temporary folder. Small helpers write the workbook and the page files;
 * ReadPageCounts turns the sheet into rows, CountScannedFolders counts the images, and
 * PageCountListLines joins the two by folder name. A failed reading carries a message and no rows,
 * so the tests that compare lines assert OpensList first.
 */
#include <gtest/gtest.h>

#include <functional>

#include "../batch/BatchTestSupport.h"
#include "platform/xlsx/XlsxWriter.h"
#include "scan/check/PageCountCheck.h"

namespace velodoc {
namespace {

using batchtest::TempDir;
using batchtest::WriteFile;

// A workbook written by the project's writer; `fill` writes the sheet.
std::string Workbook(const fs::path& path, const std::function<void(lxw_worksheet*)>& fill,
                     const char* sheetName = nullptr) {
  CXlsxWorkbook book(path);
  // With a null name libxlsxwriter calls the first sheet Sheet1, the one the reader needs;
  // "Blatt1" below makes the reading fail.
  fill(workbook_add_worksheet(book.Handle(), sheetName));
  // The file is complete only after closing, so this comes before the path is handed to a reader.
  EXPECT_TRUE(book.Close());
  return PathToUtf8(path);
}

// Headings in row 1, then a folder name and a page count per row.
std::string CountsWorkbook(const fs::path& path, const std::vector<std::pair<std::string, double>>& rows) {
  return Workbook(path, [&rows](lxw_worksheet* sheet) {
    WriteXlsxTextRow(sheet, 0, {"文件夹", "页数"});
    for (size_t i = 0; i < rows.size(); ++i) {
      // The writer counts rows and columns from 0: rows[0] lands in A2 and B2, below the headings.
      WriteXlsxString(sheet, static_cast<uint32_t>(i + 1), 0, rows[i].first);
      worksheet_write_number(sheet, static_cast<uint32_t>(i + 1), 1, rows[i].second, nullptr);
    }
  });
}

// Names run from p0 to p(count-1), so a second call with the same folder and extension overwrites
// files instead of adding any. Every file holds just "x", so only its name and place can decide
// whether it counts.
void Pages(const fs::path& folder, int count, const std::string& extension = "jpg") {
  for (int i = 0; i < count; ++i) WriteFile(folder / ("p" + std::to_string(i) + "." + extension), "x");
}

std::vector<std::vector<std::string>> Lines(const std::vector<PageCountListLine>& lines) {
  std::vector<std::vector<std::string>> out;
  for (const auto& l : lines) out.push_back({l.folder, l.pages, l.scanned});
  return out;
}

TEST(PageCountCheck, SetsTheSheetsCountsBesideTheScannedFolders) {
  TempDir dir("pagecount");
  const fs::path scan = dir.path() / "Scan";
  Pages(scan / "V1", 20);
  Pages(scan / "V2", 16, "tif");
  Pages(scan / "V2" / "sub", 1, "png");  // counted with V2
  Pages(scan / "V2", 2, "bmp");          // not counted
  Pages(scan / "V2", 2, "jpeg");         // not counted
  Pages(scan / "empty" / "deeper", 1, "txt");
  Pages(scan, 1);  // a page of the scan folder itself belongs to no folder

  // V2 comes to 16 tif + 1 png = 17 against 18 in the sheet, and V3 has no folder, which gives 0.
  const std::string book = CountsWorkbook(dir.path() / "counts.xlsx", {{"V1", 20}, {"V2", 18}, {"V3", 25}});
  // The default layout takes names from column A and counts from column B, starting at row 2; the
  // text heading in B1 would otherwise fail as a count.
  const PageCountReading reading = ReadPageCounts(book, {});
  ASSERT_TRUE(reading.OpensList()) << reading.message;
  const std::vector<ScannedFolderCount> scanned = CountScannedFolders(PathToUtf8(scan));
  ASSERT_EQ(scanned.size(), 2u) << "the folder without images is pruned";
  EXPECT_EQ(
      Lines(PageCountListLines(reading.rows, scanned)),
      (std::vector<std::vector<std::string>>{{"V1", "20", "20"}, {"V2", "18", "17"}, {"V3", "25", "0"}}));

  // Without a scan folder, or one without images, nothing is scanned.
  EXPECT_TRUE(CountScannedFolders("").empty());
  EXPECT_TRUE(CountScannedFolders(PathToUtf8(scan / "empty")).empty());
  // A row stays listed when nothing was scanned, with "0" beside it.
  EXPECT_EQ(PageCountListLines(reading.rows, {})[0].scanned, "0");
}

TEST(PageCountCheck, NamesMatchExactly) {
  TempDir dir("pagecount");
  const fs::path scan = dir.path() / "Scan";
  Pages(scan / "1001", 3, "png");
  Pages(scan / "V1", 2);
  const std::string book = Workbook(dir.path() / "names.xlsx", [](lxw_worksheet* sheet) {
    // The numeric cell must come out as "1001", without decimals, to match the folder.
    worksheet_write_number(sheet, 1, 0, 1001, nullptr);  // a folder name entered as a number
    worksheet_write_number(sheet, 1, 1, 3, nullptr);
    // Case, a trailing space and full-width digits each prevent a match, so all three rows show 0
    // although V1 holds 2 pages.
    const char* names[] = {"v1", "V1 ", "１００１"};
    for (uint32_t i = 0; i < 3; ++i) {
      WriteXlsxString(sheet, 2 + i, 0, names[i]);
      worksheet_write_number(sheet, 2 + i, 1, 2, nullptr);
    }
  });
  const PageCountReading reading = ReadPageCounts(book, {});
  ASSERT_TRUE(reading.OpensList()) << reading.message;
  EXPECT_EQ(Lines(PageCountListLines(reading.rows, CountScannedFolders(PathToUtf8(scan)))),
            (std::vector<std::vector<std::string>>{
                {"1001", "3", "3"}, {"v1", "2", "0"}, {"V1 ", "2", "0"}, {"１００１", "2", "0"}}));
}

TEST(PageCountCheck, RowsAndColumnsAsChosen) {
  TempDir dir("pagecount");
  const std::string book = Workbook(dir.path() / "cols.xlsx", [](lxw_worksheet* sheet) {
    WriteXlsxTextRow(sheet, 3, {"", "7", "A"});  // row 4: count in B as text is not read
    worksheet_write_number(sheet, 3, 3, 5, nullptr);
    WriteXlsxString(sheet, 4, 2, "B");
    worksheet_write_number(sheet, 4, 3, 6, nullptr);
  });
  // The layout is folder column, count column, start row, all counted from 1: C, D and row 4 here,
  // which is index 3 for the writer.
  const PageCountReading reading = ReadPageCounts(book, {3, 4, 4});
  ASSERT_TRUE(reading.OpensList()) << reading.message;
  ASSERT_EQ(reading.rows.size(), 2u);
  EXPECT_EQ(reading.rows[0].folderName, "A");
  EXPECT_EQ(reading.rows[0].pageCount, 5);
  EXPECT_EQ(reading.rows[1].folderName, "B");

  // A start row on the last row reads it; one past it reads nothing and tells nothing.
  EXPECT_EQ(ReadPageCounts(book, {3, 4, 5}).rows.size(), 1u);
  // An empty message does not mean there is a list: OpensList is false here as well.
  const PageCountReading past = ReadPageCounts(book, {3, 4, 6});
  EXPECT_TRUE(past.rows.empty());
  EXPECT_TRUE(past.message.empty());
  EXPECT_FALSE(past.OpensList());
}

TEST(PageCountCheck, FailuresTellAndListNothing) {
  TempDir dir("pagecount");
  const fs::path d = dir.path();
  // Row 2 is valid in each of these workbooks and only the count in row 3 varies, so a bad count
  // there must also discard the V1 row already read.
  auto withCount = [&d](const std::string& name, const std::function<void(lxw_worksheet*)>& count) {
    return Workbook(d / name, [&count](lxw_worksheet* sheet) {
      WriteXlsxString(sheet, 1, 0, "V1");
      worksheet_write_number(sheet, 1, 1, 20, nullptr);
      WriteXlsxString(sheet, 2, 0, "V2");
      count(sheet);  // row 3, column B
    });
  };
  const std::string good =
      withCount("good.xlsx", [](lxw_worksheet* s) { worksheet_write_number(s, 2, 1, 18, nullptr); });
  // Proves that the shared content is readable, so the cases below fail because of their changed
  // count or layout.
  ASSERT_TRUE(ReadPageCounts(good, {}).OpensList());
  WriteFile(d / "text.xlsx", "V1;20\n");

  struct Case {
    std::string path;
    PageCountSheetLayout layout;
    std::string why;
  };
  // Counts must be whole numbers in numeric cells: 18.5 is refused rather than rounded, and 3e9 is
  // above 2147483647, the largest signed 32-bit value. A folder name without a count fails too.
  const std::vector<Case> cases = {
      {PathToUtf8(d / "missing.xlsx"), {}, "no such file"},
      {PathToUtf8(d / "text.xlsx"), {}, "not a workbook"},
      {Workbook(
           d / "other.xlsx", [](lxw_worksheet* s) { WriteXlsxString(s, 1, 0, "V1"); }, "Blatt1"),
       {},
       "no Sheet1"},
      {good, {0, 2, 2}, "folder column 0"},
      {good, {1, 0, 2}, "page column 0"},
      {good, {1, 2, 0}, "start row 0"},
      {good, {1, 2, -1}, "start row below 0"},
      {withCount("words.xlsx", [](lxw_worksheet* s) { WriteXlsxString(s, 2, 1, "十八"); }),
       {},
       "a count in words"},
      {withCount("digits.xlsx", [](lxw_worksheet* s) { WriteXlsxString(s, 2, 1, "18"); }),
       {},
       "a count as text"},
      {withCount("decimal.xlsx", [](lxw_worksheet* s) { worksheet_write_number(s, 2, 1, 18.5, nullptr); }),
       {},
       "18.5"},
      {withCount("empty.xlsx", [](lxw_worksheet* s) { WriteXlsxString(s, 2, 2, "other column"); }),
       {},
       "no count"},
      {withCount("huge.xlsx", [](lxw_worksheet* s) { worksheet_write_number(s, 2, 1, 3e9, nullptr); }),
       {},
       "beyond 32 bits"},
  };
  for (const Case& c : cases) {
    const PageCountReading reading = ReadPageCounts(c.path, c.layout);
    EXPECT_EQ(reading.message, "EXCEL文件读取失败.") << c.why;
    EXPECT_TRUE(reading.rows.empty()) << c.why;
    EXPECT_FALSE(reading.OpensList()) << c.why;
  }
  // An empty path gets its own message, asking for a file first.
  const PageCountReading none = ReadPageCounts("", {});
  EXPECT_EQ(none.message, "先选择文件.");
  EXPECT_FALSE(none.OpensList());
  EXPECT_STREQ(kPageCountCaption, "提示");
}

}  // namespace
}  // namespace velodoc
