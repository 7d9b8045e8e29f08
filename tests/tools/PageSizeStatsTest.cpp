/*
 * Checks the page size statistics from single values up to whole runs. Pixel size and resolution
 * are classed as A4, A3, A2 or 0 for no match, files are measured by their content, and the
 * resulting entries are written as a CSV or xlsx report. The run tests start the tool on a folder,
 * wait for the end and join the worker before they read its entries and report path.
 */
#include <gtest/gtest.h>

#include "ToolTestSupport.h"
#include "tools/PageSizeStats.h"

namespace velodoc {
namespace {

using namespace tooltest;

// At 300 dpi and 3 % the A4 cases reach from 2403x3400 to 2552x3611 inclusive; one pixel less in
// width or one more in height gives 0. The limits scale with the resolution, so 1602x2267 is A4 at
// 200 dpi. Portrait and landscape count alike.
TEST(PageSizeClass, WorkedValues) {
  PageSizeOptions defaults;  // A4 and A3 at 3 %
  PageSizeOptions exact = defaults;
  // Without tolerance 2478x3506 is A4 at 300 dpi, and 2480x3508 already falls outside.
  exact.tolerancePercent = 0;
  PageSizeOptions wide = defaults;
  // At 50 % the sizes overlap: A4 then reaches up to about 3717x5259, which takes in the A3 page
  // of 3506x4956. A4 wins when it is enabled, and the same page becomes A3 once A4 is off.
  wide.tolerancePercent = 50;
  PageSizeOptions wideNoA4 = wide;
  wideNoA4.a4 = false;
  // With A4 disabled, an A4 page is reported as 0 rather than as the nearest enabled size.
  PageSizeOptions a3a2 = defaults;
  a3a2.a4 = false;
  a3a2.a2 = true;
  struct Case {
    int width, height, dpi;
    const PageSizeOptions* options;
    int expected;
  };
  const Case cases[] = {
      {2480, 3508, 300, &defaults, 4}, {3508, 2480, 300, &defaults, 4}, {2403, 3400, 300, &defaults, 4},
      {2552, 3611, 300, &defaults, 4}, {2402, 3400, 300, &defaults, 0}, {2552, 3612, 300, &defaults, 0},
      {3400, 4807, 300, &defaults, 3}, {3611, 5104, 300, &defaults, 3}, {3611, 5105, 300, &defaults, 0},
      {4807, 6806, 300, &a3a2, 2},     {5104, 7227, 300, &a3a2, 2},     {2480, 3508, 300, &a3a2, 0},
      {2480, 3508, 300, &exact, 0},    {2478, 3506, 300, &exact, 4},    {3506, 4956, 300, &wide, 4},
      {3506, 4956, 300, &wideNoA4, 3}, {1602, 2267, 200, &defaults, 4}, {1701, 2408, 200, &defaults, 4},
      {1601, 2267, 200, &defaults, 0}, {1701, 2409, 200, &defaults, 0}, {0, 0, 96, &defaults, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyPageSize(c.width, c.height, c.dpi, *c.options), c.expected)
        << c.width << "x" << c.height << " at " << c.dpi << ", " << c.options->tolerancePercent << " %";
}

TEST(PageSizeReport, TypesNameAndCsvBytes) {
  // The type comes from the end of the name, in any letter case, and a bare "tif" counts too.
  // Names that do not end so are called JPG, even tif.png.
  for (const char* name : {"a.TIF", "a.tiff", "a.TiFf", "x/b.tif", "tif"})
    EXPECT_STREQ(PageSizeType(name), "TIFF") << name;
  for (const char* name : {"a.jpg", "a.JPEG", "tif.png", "notif.jpg"})
    EXPECT_STREQ(PageSizeType(name), "JPG") << name;

  std::tm t{};
  // std::tm counts years from 1900 and months from zero, so this is 5 January 2024. The one-digit
  // parts show that the report name pads each to two digits.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 30;
  t.tm_sec = 7;
  EXPECT_EQ(PageSizeReportName(t, false), "幅面统计结果20240105-093007.csv");
  EXPECT_EQ(PageSizeReportName(t, true), "幅面统计结果20240105-093007.xlsx");

  // The resolutions are stored horizontal first but written vertical first: 300 and 200 in the
  // last entry come out as "200,300". The class selects the column that gets the 1, and class 0
  // leaves all three at 0.
  const std::vector<SizeStatEntry> entries = {{4, "0001.tif", "TIFF", 2480, 3508, 300, 300},
                                              {0, "a,b.jpg", "JPG", 0, 0, 96, 96},
                                              {3, "x.jpg", "JPG", 3508, 4960, 300, 200}};
  // The text opens with the UTF-8 byte order mark, by which spreadsheet programs recognise the
  // encoding of the Chinese header.
  EXPECT_EQ(PageSizeCsv(entries),
            "\xEF\xBB\xBF名称,类型,分辨率,垂直分辨率,水平分辨率,A4,A3,A2\n"
            "0001.tif,TIFF,2480X3508,300,300,1,0,0\n"
            "a,b.jpg,JPG,0X0,96,96,0,0,0\n"
            "x.jpg,JPG,3508X4960,200,300,0,1,0\n");
}

// A JPEG whose JFIF header says "no unit" (or a density of 0).
std::string WithJfifUnit(std::string jpeg, uint8_t unit, uint16_t density) {
  // The offsets below hold only when the JFIF segment directly follows the start marker, which
  // puts its identifier at byte 6.
  EXPECT_EQ(jpeg.substr(6, 4), "JFIF");
  jpeg[13] = static_cast<char>(unit);
  // The horizontal density sits at bytes 14 and 15, the vertical one at 16 and 17, each with the
  // high byte first.
  for (int i : {14, 16}) {
    jpeg[i] = static_cast<char>(density >> 8);
    jpeg[i + 1] = static_cast<char>(density & 0xFF);
  }
  return jpeg;
}

TEST(PageSizeMeasure, ByContentWithTheUnstoredResolution) {
  TempDir dir("pagesize_measure");
  WritePage(dir.path() / "a.jpg", 62, 88, 24, 200);
  WritePage(dir.path() / "b.TIF", 70, 99, 8, 300);
  WritePage(dir.path() / "png.jpg", 40, 30, 8, 150, ImageFormat::kPng);
  // The variants below share these pixels and differ in the header or length, so a different
  // result comes from that change alone.
  const std::string jpeg = ReadFile(dir.path() / "a.jpg");
  WriteFile(dir.path() / "nounit.jpg", WithJfifUnit(jpeg, 0, 1));
  WriteFile(dir.path() / "zero.jpg", WithJfifUnit(jpeg, 1, 0));
  WriteFile(dir.path() / "cut.jpg", jpeg.substr(0, jpeg.size() / 2));
  WriteFile(dir.path() / "junk.tif", "not a picture");
  struct Case {
    const char* name;
    const char* type;
    int width, height, xDpi, yDpi;
  };
  // Without a usable density the resolution falls back to 96. The cut file loses everything,
  // including the 200 dpi in its intact header, and is entered as 0X0 at 96. The type follows the
  // name even where the content is PNG.
  const Case cases[] = {
      {"a.jpg", "JPG", 62, 88, 200, 200},   {"b.TIF", "TIFF", 70, 99, 300, 300},
      {"png.jpg", "JPG", 40, 30, 150, 150}, {"nounit.jpg", "JPG", 62, 88, 96, 96},
      {"zero.jpg", "JPG", 62, 88, 96, 96},  {"cut.jpg", "JPG", 0, 0, 96, 96},
      {"junk.tif", "TIFF", 0, 0, 96, 96},
  };
  PageSizeOptions options;
  for (const Case& c : cases) {
    SizeStatEntry entry;
    // A file that can be read but not decoded still succeeds and gets its row; the missing file
    // further down is the case that returns false.
    ASSERT_TRUE(MeasureFile(PathToUtf8(dir.path() / c.name), entry, options)) << c.name;
    EXPECT_EQ(entry.type, c.type) << c.name;
    EXPECT_EQ(std::make_tuple(entry.width, entry.height, entry.xDpi, entry.yDpi),
              std::make_tuple(c.width, c.height, c.xDpi, c.yDpi))
        << c.name;
    // At 62 pixels and 200 dpi the page is about a third of an inch wide, far from any paper size.
    EXPECT_EQ(entry.sizeClass, 0);
  }
  SizeStatEntry entry;
  EXPECT_FALSE(MeasureFile(PathToUtf8(dir.path() / "gone.jpg"), entry, options));

  // The measure and the full decode agree, also on the damaged file.
  for (const char* name : {"a.jpg", "cut.jpg", "zero.jpg"}) {
    const std::string bytes = ReadFile(dir.path() / name);
    const std::span data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ImageMeasure measure;
    ImageDecoder decoder;
    BmpImage page;
    const bool decoded = decoder.Decode(data, ImageFormat::kJpeg, page);
    ASSERT_EQ(MeasureImage(data, ImageFormat::kJpeg, measure), decoded) << name;
    // After a failed decode there are no values to compare; for cut.jpg it is enough that both
    // calls fail.
    if (decoded)
      EXPECT_EQ(std::make_tuple(measure.width, measure.height, measure.xDpi, measure.xDpiStored),
                std::make_tuple(page.Width(), page.Height(), decoder.XDpi(), decoder.XDpiStored()));
  }
}

class PageSizeRun : public ::testing::Test {
 protected:
  // Leaves includeSubfolders at its default, which does take in subfolders: the report test finds
  // src/s/0002.jpg.
  ToolRunRequest Request() const {
    ToolRunRequest r;
    r.source = dir.str() + "/src";
    r.destination = dir.str() + "/dst";
    return r;
  }
  // The iterator throws when dst does not exist, so a test creates that folder before calling
  // this.
  std::vector<fs::path> Reports() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir.path() / "dst")) found.push_back(entry.path());
    return found;
  }
  TempDir dir{"pagesize_run"};
  CPageSizeStatistics tool;
};

TEST_F(PageSizeRun, ProgressEveryFiveHundredFiles) {
  fs::create_directories(dir.path() / "dst");
  // Progress is told at the start, after each 500th file and once more at the end. When the total
  // is a multiple of 500 the last pair therefore appears twice.
  const std::pair<int, std::vector<std::pair<int, int>>> cases[] = {
      {499, {{0, 499}, {499, 499}}},
      {500, {{0, 500}, {500, 500}, {500, 500}}},
      {1000, {{0, 1000}, {500, 1000}, {1000, 1000}, {1000, 1000}}},
  };
  // Kept across the cases, so each one adds just the files still lacking: 499, then 1, then 500.
  int made = 0;
  for (const auto& [files, expected] : cases) {
    for (; made < files; ++made) WriteFile(dir.path() / "src" / ("f" + std::to_string(made) + ".jpg"), "x");
    // A new sink per case keeps the progress lists apart. The worker is joined before the sink
    // goes out of scope.
    RecordingSink sink;
    ASSERT_EQ(tool.Start(Request(), PageSizeOptions{}, sink), ToolRunStart::kStarted);
    sink.WaitForEnd();
    tool.Run().Join();
    EXPECT_EQ(sink.progress, expected) << files;
    // The tool is reused, so this also shows that a new run does not add to the entries of the one
    // before.
    EXPECT_EQ(tool.Entries().size(), static_cast<size_t>(files)) << "every file a row, 0X0";
    EXPECT_NE(sink.notice.find("导出CSV文件 "), std::string::npos);
  }
}

TEST_F(PageSizeRun, ReportsAsCsvOrXlsx) {
  // A tenth of the usual 300 dpi pixel sizes at a tenth of the resolution: 248x351 at 30 dpi is A4
  // and 350x495 is A3, with little image data to write.
  WritePage(dir.path() / "src/0001.tif", 248, 351, 8, 30);
  WritePage(dir.path() / "src/s/0002.jpg", 350, 495, 24, 30);
  fs::create_directories(dir.path() / "dst");
  RecordingSink csvSink;
  ASSERT_EQ(tool.Start(Request(), PageSizeOptions{}, csvSink), ToolRunStart::kStarted);
  csvSink.WaitForEnd();
  tool.Run().Join();
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(csvSink.notice, "导出CSV文件 " + tool.ReportPath() + " 成功.");
  // The report must match the formatted entries byte for byte, so the checks on PageSizeCsv cover
  // the file as well.
  EXPECT_EQ(ReadFile(tool.ReportPath()), PageSizeCsv(tool.Entries()));
  ASSERT_EQ(tool.Entries().size(), 2u);
  EXPECT_EQ(tool.Entries()[0].sizeClass, 4);
  EXPECT_EQ(tool.Entries()[1].sizeClass, 3);
  fs::remove(tool.ReportPath());

  PageSizeOptions xlsx;
  xlsx.xlsx = true;
  RecordingSink xlsxSink;
  ASSERT_EQ(tool.Start(Request(), xlsx, xlsxSink), ToolRunStart::kStarted);
  xlsxSink.WaitForEnd();
  tool.Run().Join();
  EXPECT_EQ(xlsxSink.notice, "导出文件 " + tool.ReportPath() + " 成功.");
  // An xlsx file is a ZIP archive, and those begin with the letters PK.
  EXPECT_EQ(ReadFile(tool.ReportPath()).substr(0, 2), "PK");
  fs::remove(tool.ReportPath());
}

}  // namespace
}  // namespace velodoc
