// The exports of a result file: the CSV bytes, the two workbooks read back
// from their packages, refusals, replacing files, and (when LibreOffice is
// installed) both workbooks converted back to rows.
#include <gtest/gtest.h>

#include <clocale>

#include "inspection/DetectExport.h"
#include "tests/inspection/InspectionTestSupport.h"

using namespace velodoc;
using namespace velodoc::testing;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so a test may change header or list without
// affecting the others.
class DetectExport : public TempFolderTest {
 protected:
  DetectResultHeader header = SkewAndSizeHeader("/scans/Book1");
  CDetectResultList list = SkewAndSizeItems();
  const std::string name = "Book1_20240301-101500";
};

// The text starts with the UTF-8 byte order mark and its lines end in a bare line feed. It serves
// both as the exact bytes of the CSV and, once parsed, as the expected rows of the result
// workbook.
const char* const kCsvText =
    "\xEF\xBB\xBF"
    "文件路径,倾斜角度,倾斜检测结果,幅面类型,宽,高,幅面尺寸检测结果\n"
    "a.jpg,0.10,通过,A4,2480,3508,通过\n"
    "sub/b.jpg,0.13,通过,A3,3508,4961,失败\n"
    "sub/c.tif,0.30,失败,其它,0,0,失败\n"
    "d.png,-0.05,通过,其它,0,0,失败\n"
    "e.bmp,0.00,通过,其它,0,0,失败\n";

// Sorted because directory iteration has no specified order. Comparing the full listing also
// reveals leftover temporary files.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(PathToUtf8(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST_F(DetectExport, CsvBytes) {
  const DetectExportResult r = ExportDetectResultsCsv(temp, name, header, list);
  ASSERT_EQ(r.status, DetectExportStatus::kDone);
  EXPECT_EQ(r.file, temp / (name + ".csv"));
  EXPECT_EQ(r.message, "导出CSV文件 " + PathToUtf8(temp) + "/" + name + ".csv 成功.");
  EXPECT_EQ(ReadAll(r.file), kCsvText);

  // The same bytes under a decimal-comma locale.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    // A decimal comma would turn 0.10 into 0,10 and split it into two CSV fields. The block is
    // skipped where the locale is not installed, as setlocale() then returns null.
    ASSERT_EQ(ExportDetectResultsCsv(temp, name, header, list).status, DetectExportStatus::kDone);
    // The locale is process-wide, so it is put back before other tests format numbers.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(ReadAll(r.file), kCsvText);
  }

  // An export replaces the file there, through a temporary name.
  WriteText(r.file, "old");
  ASSERT_EQ(ExportDetectResultsCsv(temp, name, header, list).status, DetectExportStatus::kDone);
  EXPECT_EQ(ReadAll(r.file), kCsvText);
  EXPECT_EQ(FilesIn(temp), std::vector<std::string>{name + ".csv"});
}

TEST_F(DetectExport, RefusalsWriteNothing) {
  // Both formats must refuse in the same way, with the same status and message, so one body runs
  // for each.
  for (bool csv : {true, false}) {
    auto exportTo = [&](const fs::path& folder, const CDetectResultList& l) {
      return csv ? ExportDetectResultsCsv(folder, name, header, l)
                 : ExportDetectResultsXlsx(folder, name, header, l);
    };
    DetectExportResult r = exportTo(temp, CDetectResultList());
    EXPECT_EQ(r.status, DetectExportStatus::kEmptyList);
    EXPECT_EQ(r.message, "没有符合条件的数据.");
    // A missing target folder is reported, not created; the emptiness check at the end would find
    // it otherwise.
    r = exportTo(temp / "missing", list);
    EXPECT_EQ(r.status, DetectExportStatus::kCannotCreate) << csv;
    EXPECT_EQ(r.message, "文件打开失败.");
    // A folder in the way of the file is not replaced.
    fs::create_directories(temp / "taken" / (name + (csv ? ".csv" : ".xlsx")) / "keep");
    r = exportTo(temp / "taken", list);
    EXPECT_EQ(r.status, DetectExportStatus::kCannotCreate) << csv;
    EXPECT_TRUE(fs::exists(temp / "taken" / (name + (csv ? ".csv" : ".xlsx")) / "keep"));
    // Clears the obstacle so that the second format starts from an empty folder and the final
    // check sees just what the exports left.
    fs::remove_all(temp / "taken");
  }
  EXPECT_TRUE(fs::is_empty(temp));
}

TEST_F(DetectExport, ResultWorkbookHoldsTheCsvRowsAsStrings) {
  const DetectExportResult r = ExportDetectResultsXlsx(temp, name, header, list);
  ASSERT_EQ(r.status, DetectExportStatus::kDone);
  EXPECT_EQ(r.message, "导出文件 " + PathToUtf8(temp) + "/" + name + ".xlsx 成功.");
  // One call writes two workbooks, though the message names the first alone. In byte order '.'
  // sorts before '_', which puts the result workbook ahead of the chart workbook.
  EXPECT_EQ(FilesIn(temp), (std::vector<std::string>{name + ".xlsx", name + "_结果图表.xlsx"}));
  const auto sheet = ReadFirstSheet(r.file);
  ASSERT_TRUE(sheet);
  // As a number, 0.10 would lose its trailing zero and no longer match the CSV text.
  EXPECT_TRUE(sheet->allStrings) << "numbers are written as strings";
  EXPECT_EQ(sheet->rows, CsvRows(kCsvText));
  const auto book = ReadPackagePart(r.file, "xl/workbook.xml");
  ASSERT_TRUE(book);
  EXPECT_NE(book->find("name=\"Sheet1\""), std::string::npos);
}

TEST_F(DetectExport, ChartWorkbook) {
  ASSERT_EQ(ExportDetectResultsXlsx(temp, name, header, list).status, DetectExportStatus::kDone);
  const fs::path chartBook = temp / (name + "_结果图表.xlsx");
  const auto sheet = ReadFirstSheet(chartBook);
  ASSERT_TRUE(sheet);
  using Rows = std::vector<std::vector<std::string>>;
  // Skew passes for 3 of 4 measured items, giving 75, and paper size for 1 of 2, giving 50. The
  // total is 2 of the 4 items with bits; counting the item without bits as well would give 3 of 5,
  // or 60.
  EXPECT_EQ(sheet->rows,
            (Rows{{"检测项", "合格率"}, {"倾斜角度", "75"}, {"幅面尺寸", "50"}, {"总结果", "50"}}))
      << "the total counts only the items with bits";

  const auto chart = ReadPackagePart(chartBook, "xl/charts/chart1.xml");
  ASSERT_TRUE(chart);
  // The three data rows occupy sheet rows 2 to 4, below the titles, so the category and value
  // ranges must span exactly those; B1 names the series. Each piece is searched for separately, so
  // their order in the XML does not matter.
  for (const char* piece :
       {"<c:barDir val=\"col\"/>", "合格率统计", "<c:f>Sheet1!$A$2:$A$4</c:f>", "<c:f>Sheet1!$B$2:$B$4</c:f>",
        "<c:f>Sheet1!$B$1</c:f>", "3DD6ED", "类型", "合格率", "<c:style val=\"1\"/>"})
    EXPECT_NE(chart->find(piece), std::string::npos) << piece;
  const auto drawing = ReadPackagePart(chartBook, "xl/drawings/drawing1.xml");
  ASSERT_TRUE(drawing);
  // Drawing anchors count from zero: column 4 is E and row 1 is the second row.
  EXPECT_NE(drawing->find("<xdr:from><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"),
            std::string::npos)
      << "at E2";
  const auto styles = ReadPackagePart(chartBook, "xl/styles.xml");
  ASSERT_TRUE(styles);
  EXPECT_NE(styles->find("<b/>"), std::string::npos) << "the bold titles";
}

TEST_F(DetectExport, ChartRowsWithoutMeasurementsAndWithoutBits) {
  header.type = kCheckSkew | kCheckDpi;
  // Called directly on a path that does not exist yet, so it has to create the workbook itself.
  ASSERT_TRUE(AddPassRateChartSheet(temp / "c.xlsx", header, list));
  auto sheet = ReadFirstSheet(temp / "c.xlsx");
  ASSERT_TRUE(sheet);
  using Rows = std::vector<std::vector<std::string>>;
  // The DPI row ends after its label, with no zero in the rate cell, and the total still follows
  // it.
  EXPECT_EQ(sheet->rows, (Rows{{"检测项", "合格率"}, {"倾斜角度", "75"}, {"DPI"}, {"总结果", "50"}}))
      << "no item measured for DPI: its rate stays empty";

  header.type = 0;
  ASSERT_TRUE(AddPassRateChartSheet(temp / "none.xlsx", header, list));
  sheet = ReadFirstSheet(temp / "none.xlsx");
  ASSERT_TRUE(sheet);
  // With no header bits even the total row is left out, although the list holds items.
  EXPECT_EQ(sheet->rows, (Rows{{"检测项", "合格率"}}));
  EXPECT_FALSE(ReadPackagePart(temp / "none.xlsx", "xl/charts/chart1.xml")) << "no rows, no chart";
}

TEST_F(DetectExport, WorkbooksConvertBackToTheCsvRows) {
  const auto soffice = FindSoffice();
  if (!soffice) GTEST_SKIP() << "LibreOffice (libreoffice-calc-nogui) is not installed";
  ASSERT_EQ(ExportDetectResultsXlsx(temp, name, header, list).status, DetectExportStatus::kDone);
  ASSERT_EQ(ExportDetectResultsCsv(temp, name, header, list).status, DetectExportStatus::kDone);
  // A separate folder, because the converted file has the same name as the CSV export it is
  // compared with.
  const fs::path converted = temp / "converted";
  fs::create_directories(converted);
  ASSERT_TRUE(ConvertToCsv(*soffice, {temp / (name + ".xlsx"), temp / (name + "_结果图表.xlsx")}, converted,
                           temp / "profile"));
  // Parsed rows are compared instead of bytes, so differences in quoting or line ends between the
  // two writers do not matter.
  EXPECT_EQ(CsvRows(ReadAll(converted / (name + ".csv"))), CsvRows(ReadAll(temp / (name + ".csv"))));
  using Rows = std::vector<std::vector<std::string>>;
  EXPECT_EQ(CsvRows(ReadAll(converted / (name + "_结果图表.csv"))),
            (Rows{{"检测项", "合格率"}, {"倾斜角度", "75"}, {"幅面尺寸", "50"}, {"总结果", "50"}}));
}
