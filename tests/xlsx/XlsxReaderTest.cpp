/*
 * Checks the workbook reader against three kinds of input: files from the project's own writer, a
 * file that libxlsxwriter streams in constant-memory mode, and packages zipped from hand-written
 * XML. Each workbook is built in a temporary folder, finished, and only then opened, because the
 * file is not complete earlier. The writing calls count rows and columns from 0 while the reader
 * counts from 1, so a cell written at (1, 0) is read at (2, 1). The last test needs no file and
 * checks number formatting alone.
 */
#include <gtest/gtest.h>

#include "../batch/BatchTestSupport.h"
#include "XlsxTestSupport.h"
#include "platform/xlsx/XlsxReader.h"
#include "platform/xlsx/XlsxWriter.h"

namespace velodoc {
namespace {

using batchtest::TempDir;
using namespace xlsxtest;

// The reader is destroyed on return, so the tests that use this helper also require a sheet to
// stay readable without its reader. Null means that the package did not open or that it has no
// sheet of exactly this name.
std::unique_ptr<CXlsxSheet> OpenSheet1(const fs::path& path) {
  CXlsxReader reader;
  if (!reader.Open(path)) return nullptr;
  return reader.OpenSheet("Sheet1");
}

TEST(XlsxReader, ReadsWhatTheWriterWrote) {
  TempDir dir("xlsx");
  const fs::path path = dir.path() / "counts.xlsx";
  {
    // The inner scope ends the workbook object before the file is read back. Close is asserted
    // inside it, so a failed write stops the test here and not at a puzzling cell comparison.
    CXlsxWorkbook book(path);
    lxw_worksheet* sheet = book.AddWorksheet();
    ASSERT_TRUE(WriteXlsxTextRow(sheet, 0, {"文件夹", "页数"}));
    ASSERT_TRUE(WriteXlsxString(sheet, 1, 0, "V1"));
    worksheet_write_number(sheet, 1, 1, 20, nullptr);
    worksheet_write_number(sheet, 2, 0, 1001, nullptr);
    worksheet_write_number(sheet, 2, 1, 18.5, nullptr);
    worksheet_write_number(sheet, 4, 2, -3, nullptr);  // row 5, column C; row 4 stays empty
    ASSERT_TRUE(book.Close());
  }
  const auto sheet = OpenSheet1(path);
  ASSERT_NE(sheet, nullptr);
  // The last row is a row number, not a count of stored rows: the cell written at index 4 makes it
  // 5, although row 4 holds nothing.
  EXPECT_EQ(sheet->LastRow(), 5u);
  EXPECT_EQ(sheet->CellText(1, 1), "文件夹");
  EXPECT_EQ(sheet->CellText(1, 2), "页数");
  EXPECT_EQ(sheet->CellText(2, 1), "V1");
  EXPECT_EQ(sheet->CellText(3, 1), "1001");
  EXPECT_EQ(sheet->CellText(3, 2), "18.5");
  EXPECT_EQ(sheet->CellText(4, 1), "");
  // A position past the last row reads as empty text, the same as a gap inside the sheet.
  EXPECT_EQ(sheet->CellText(9, 9), "");

  int64_t n = 0;
  EXPECT_TRUE(sheet->CellInteger(2, 2, n));
  EXPECT_EQ(n, 20);
  EXPECT_TRUE(sheet->CellInteger(5, 3, n));
  EXPECT_EQ(n, -3);
  EXPECT_TRUE(sheet->CellInteger(3, 1, n));
  EXPECT_EQ(n, 1001);
  // A fraction is refused rather than rounded, so 18.5 gives neither 18 nor 19.
  EXPECT_FALSE(sheet->CellInteger(3, 2, n)) << "18.5 has a fraction";
  EXPECT_FALSE(sheet->CellInteger(2, 1, n)) << "text";
  // The false result lets a caller tell an empty cell from one that holds 0.
  EXPECT_FALSE(sheet->CellInteger(4, 2, n)) << "empty";
}

TEST(XlsxReader, ReadsInlineStringsOfTheStreamingWriter) {
  TempDir dir("xlsx");
  const fs::path path = dir.path() / "inline.xlsx";
  lxw_workbook_options options{};
  // In this mode libxlsxwriter puts each string into its cell instead of the shared string table,
  // so the reader has to take the inline path.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(PathToUtf8(path).c_str(), &options);
  ASSERT_NE(book, nullptr);
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  worksheet_write_string(sheet, 0, 0, "V2 扫描", nullptr);
  worksheet_write_number(sheet, 0, 1, 17, nullptr);
  // Closing writes the file and frees the workbook with its sheets, so neither pointer may be used
  // after this line.
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

  const auto read = OpenSheet1(path);
  ASSERT_NE(read, nullptr);
  // The kind is checked as well as the text, because a number cell also yields text, as the 17
  // below does.
  EXPECT_EQ(read->Cell(1, 1).kind, XlsxCell::kString);
  EXPECT_EQ(read->CellText(1, 1), "V2 扫描");
  EXPECT_EQ(read->CellText(1, 2), "17");
}

TEST(XlsxReader, FindsTheSheetByNameThroughTheRelationships) {
  TempDir dir("xlsx");
  const fs::path path = dir.path() / "named.xlsx";
  {
    CXlsxWorkbook book(path);
    lxw_worksheet* other = workbook_add_worksheet(book.Handle(), "Other");
    // Sheet1 is added second, so a reader that simply took the first sheet would return "other".
    lxw_worksheet* sheet1 = workbook_add_worksheet(book.Handle(), "Sheet1");
    ASSERT_TRUE(WriteXlsxString(other, 0, 0, "other"));
    ASSERT_TRUE(WriteXlsxString(sheet1, 0, 0, "mine"));
    ASSERT_TRUE(book.Close());
  }
  CXlsxReader reader;
  ASSERT_TRUE(reader.Open(path));
  const auto sheet = reader.OpenSheet("Sheet1");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->CellText(1, 1), "mine");
  EXPECT_EQ(reader.OpenSheet("sheet1"), nullptr) << "sheet names are exact";
  EXPECT_EQ(reader.OpenSheet("Sheet2"), nullptr);

  // A sheet part with another name, reached from a folder above.
  Parts parts = WorkbookParts("");
  // The target is relative to the folder of the workbook part: xl/ plus ../data/./grid.xml comes
  // to data/grid.xml.
  parts =
      WithPart(parts, "xl/_rels/workbook.xml.rels",
               R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
               R"(<Relationship Id="rId1" Type="x/worksheet" Target="../data/./grid.xml"/></Relationships>)");
  // Index 4 is the sheet part in the list from WorkbookParts, and WithPart replaced the
  // relationships in place, so the index still holds. With the usual sheet part gone, only
  // following the relationship can find the data.
  parts.erase(parts.begin() + 4);
  parts.push_back({"data/grid.xml", SheetXml(R"(<row r="2"><c r="A2" t="str"><v>far</v></c></row>)")});
  ASSERT_TRUE(WriteZip(dir.path() / "moved.xlsx", parts));
  const auto moved = OpenSheet1(dir.path() / "moved.xlsx");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->CellText(2, 1), "far");
}

TEST(XlsxReader, ReadsTheFormsOfHandWrittenParts) {
  TempDir dir("xlsx");
  // Cells refer to these items by position: 0 is "plain", 1 joins the runs "ri" and "ch" and
  // leaves out the phonetic "x", and 2 is a single blank that must survive.
  const std::string shared = SharedStringsXml(
      R"(<si><t>plain</t></si><si><r><t>ri</t></r><r><rPr/><t>ch</t></r><rPh><t>x</t></rPh></si>)"
      R"(<si><t xml:space="preserve"> </t></si>)");
  // Rows and cells without references follow their predecessors; elements
  // may carry a namespace prefix.
  const std::string sheet =
      R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
      R"(<x:row><x:c t="s"><x:v>0</x:v></x:c><x:c t="s"><x:v>1</x:v></x:c><x:c t="s"><x:v>2</x:v></x:c></x:row>)"
      R"(<x:row><x:c><x:v>1001.0</x:v></x:c><x:c><x:v>1.5E1</x:v></x:c><x:c><x:v>-0</x:v></x:c>)"
      R"(<x:c t="b"><x:v>1</x:v></x:c><x:c t="inlineStr"><x:is><x:t>inline</x:t></x:is></x:c>)"
      R"(<x:c s="3"/><x:c><x:f>1+1</x:f><x:v>2</x:v></x:c></x:row>)"
      R"(<x:row r="7"><x:c r="D7"><x:v>4</x:v></x:c></x:row></x:sheetData></x:worksheet>)";
  ASSERT_TRUE(WriteZip(dir.path() / "hand.xlsx", WorkbookParts(sheet, shared)));
  const auto read = OpenSheet1(dir.path() / "hand.xlsx");
  ASSERT_NE(read, nullptr);
  // The second row element has no number and becomes row 2; the third names row 7, so rows 3 to 6
  // are a gap.
  EXPECT_EQ(read->LastRow(), 7u);
  // Row 2 shows the conversions: 1001.0 loses its empty fraction, 1.5E1 becomes 15, -0 becomes 0,
  // a boolean gives its digit, and the formula cell gives its stored value 2, not "1+1".
  const std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::string>> texts = {
      {{1, 1}, "plain"}, {{1, 2}, "rich"},   {{1, 3}, " "}, {{2, 1}, "1001"}, {{2, 2}, "15"}, {{2, 3}, "0"},
      {{2, 4}, "1"},     {{2, 5}, "inline"}, {{2, 6}, ""},  {{2, 7}, "2"},    {{7, 4}, "4"},  {{3, 1}, ""},
  };
  for (const auto& [at, text] : texts)
    EXPECT_EQ(read->CellText(at.first, at.second), text) << at.first << "," << at.second;
  int64_t n = 0;
  // The value decides, not the spelling: 1001.0 and 1.5E1 are both whole numbers.
  EXPECT_TRUE(read->CellInteger(2, 1, n));
  EXPECT_EQ(n, 1001);
  EXPECT_TRUE(read->CellInteger(2, 2, n));
  EXPECT_EQ(n, 15);
  EXPECT_FALSE(read->CellInteger(2, 4, n)) << "a boolean is no number";
  EXPECT_FALSE(read->CellInteger(2, 6, n)) << "a styled cell without a value";
}

TEST(XlsxReader, NumberTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1001", "1001"},  {"1001.0", "1001"}, {"18.5", "18.5"},  {"0.1", "0.1"},
      {"-2.50", "-2.5"}, {"1E3", "1000"},    {"1e-3", "0.001"}, {"123456789012", "123456789012"},
  };
  for (const auto& [stored, text] : cases) {
    std::string out;
    EXPECT_TRUE(XlsxNumberText(stored, out)) << stored;
    EXPECT_EQ(out, text) << stored;
  }
  std::string out;
  // The whole text must be one finite number. "1,5" must not be read as 1, a leading blank is
  // refused, 1e999 is beyond the range of a double, and inf and nan are rejected although common C
  // parsers accept them.
  for (const char* bad : {"", "abc", "1,5", "inf", "nan", "1e999", " 1"})
    EXPECT_FALSE(XlsxNumberText(bad, out)) << bad;
}

}  // namespace
}  // namespace velodoc
