// What the browser and the live list say about a run: the summary, the live
// counts line, and the export's columns and cells.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "inspection/DetectReport.h"
#include "inspection/ResultFileList.h"
#include "tests/inspection/InspectionTestSupport.h"

using namespace velodoc;
using velodoc::testing::Item;
using velodoc::testing::SkewAndSizeHeader;
using velodoc::testing::SkewAndSizeItems;

TEST(DetectSummary, SectionsPerHeaderBitThenTheTotal) {
  DetectResultHeader h = SkewAndSizeHeader("/scans/Book1");
  h.type = kCheckSkew | kCheckPaperSize | kCheckDpi;  // DPI enabled, nothing measured for it
  // The sections take their total of 6 from the header, while the closing total of 5 counts the
  // items in the list. Its rate is 3 of 5, or 60.00%. DPI has a section because its header bit is
  // set, even with nothing measured.
  EXPECT_EQ(FormatDetectSummary(h, SkewAndSizeItems()),
            "倾斜检测:\r\n"
            "      总数: 6    已检测数: 4    Pass: 3    Fail: 1    合格率: 75.00%\r\n\r\n"
            "幅面尺寸检测:\r\n"
            "      总数: 6    已检测数: 2    Pass: 1    Fail: 1    合格率: 50.00%\r\n\r\n"
            "DPI检测:\r\n"
            "      总数: 6    已检测数: 0    Pass: 0    Fail: 0    合格率: -\r\n\r\n"
            "总计:\r\n"
            "      总数: 5    Pass: 3    Fail: 2    总合格率: 60.00%\r\n\r\n")
      << "an item without bits passes the total; a rate over no items is \"-\"";
}

TEST(DetectSummary, EmptyListAndHeaderWithoutBits) {
  DetectResultHeader h = SkewAndSizeHeader("/x");
  // Without header bits no check section appears and just the closing block is left.
  h.type = 0;
  EXPECT_EQ(FormatDetectSummary(h, CDetectResultList()),
            "总计:\r\n      总数: 0    Pass: 0    Fail: 0    总合格率: -\r\n\r\n");
  // Thirds are rounded as "%.2f" of the single-precision rate.
  h.type = kCheckBlankPage;
  CDetectResultList list;
  // The flag 1 marks a blank page, which fails the check, so two of three pass: 66.67%.
  for (int blank : {0, 0, 1}) {
    DetectResultItem i = Item("p" + std::to_string(list.size()), kCheckBlankPage, 0);
    i.isblankpage = blank;
    list.Append(i);
  }
  EXPECT_NE(
      FormatDetectSummary(h, list).find("白页检测:\r\n      总数: 6    已检测数: 3    Pass: 2    Fail: 1    "
                                        "合格率: 66.67%\r\n"),
      std::string::npos);
}

// The live line gives the rate as a fraction with two decimals, not as a percentage: 1 of 3 is
// 0.33 and 2 of 3 is 0.67. With no results yet the text is empty, so no rate over zero is shown.
TEST(DetectSummary, LiveCountsLine) {
  struct Case {
    int passed, failed;
    const char* text;
  } cases[] = {
      {3, 1, "已检测:4, 合格=3, 失败=1, 合格率=0.75"}, {0, 0, ""},
      {1, 2, "已检测:3, 合格=1, 失败=2, 合格率=0.33"}, {2, 1, "已检测:3, 合格=2, 失败=1, 合格率=0.67"},
      {0, 5, "已检测:5, 合格=0, 失败=5, 合格率=0.00"}, {7, 0, "已检测:7, 合格=7, 失败=0, 合格率=1.00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatLiveCounts(c.passed, c.failed), c.text) << c.passed << "/" << c.failed;
}

TEST(DetectExportColumns, FollowTheHeaderBitsInBitOrder) {
  using V = std::vector<std::string>;
  // The two set bits give two columns for skew and four for paper size, after the path column that
  // is present even for type 0.
  EXPECT_EQ(DetectExportColumns(0x41),
            (V{"文件路径", "倾斜角度", "倾斜检测结果", "幅面类型", "宽", "高", "幅面尺寸检测结果"}));
  EXPECT_EQ(DetectExportColumns(0), V{"文件路径"});
  // Blank page adds a verdict column alone, as it has no measured value to print.
  EXPECT_EQ(DetectExportColumns(0xFF),
            (V{"文件路径", "倾斜角度", "倾斜检测结果", "黑边面积", "黑边检测结果", "污点面积", "污点检测结果",
               "白页检测结果", "文本倒置角度", "文本倒置检测结果", "幅面类型", "宽", "高", "幅面尺寸检测结果",
               "DPI", "DPI检测结果"}))
      << "0x2 has no columns";
}

TEST(DetectExportRow, ValuesAndVerdictsWhetherOrNotTheItemCarriesTheBit) {
  using V = std::vector<std::string>;
  const DetectResultHeader h = SkewAndSizeHeader("/x");
  // Reused for all three rows and compared whole each time, so DetectExportRow() must replace
  // earlier contents and not append to them.
  std::vector<std::string> cells;
  // 0.126 is printed as 0.13.
  DetectExportRow(h, h.type, Item("sub/b.jpg", 0x41, 0.126f, kPaperA3, 3508, 4961), cells);
  EXPECT_EQ(cells, (V{"sub/b.jpg", "0.13", "通过", "A3", "3508", "4961", "失败"}));
  // No bits: still judged on its values, so size class 0 fails.
  DetectExportRow(h, h.type, Item("e.bmp", 0, 0.0f), cells);
  EXPECT_EQ(cells, (V{"e.bmp", "0.00", "通过", "其它", "0", "0", "失败"}));

  // The header bits decide which cells appear: the item's own type is 0, yet all sixteen are
  // filled. An area of 19.999 prints as 20.00 and passes, while a NaN area prints as nan and
  // fails.
  DetectResultHeader all = h;
  all.type = 0xFF;
  DetectResultItem i = Item("p,q.jpg", 0, -0.3f, 3, 1, 2);
  i.blackborderarea = 19.999f;
  i.stainsarea = std::numeric_limits<float>::quiet_NaN();
  i.isblankpage = 1;
  i.textangle = 180;
  i.dpi = 300;
  DetectExportRow(all, all.type, i, cells);
  EXPECT_EQ(cells, (V{"p,q.jpg", "-0.30", "失败", "20.00", "通过", "nan", "失败", "失败", "180", "失败",
                      "其它", "1", "2", "失败", "300", "通过"}))
      << "the path stays as stored, comma included";
  // Sizes match on exact values, not on bits: 3 combines the values of A2 and A1's neighbour A3,
  // yet it names neither.
  for (auto [type, name] : {std::pair{4, "A4"}, {2, "A3"}, {1, "A2"}, {0, "其它"}, {3, "其它"}, {8, "其它"}})
    EXPECT_STREQ(PaperSizeName(type), name);
}

// Three views of the same five items. Per check, just the items measured for it count. Over whole
// items, the one without bits counts as passed, giving 3 of 5. Among items with bits it drops out,
// leaving 2 of 4.
TEST(DetectCounts, PerCheckWholeItemsAndItemsWithBits) {
  const DetectCounts c = CountDetectResults(SkewAndSizeHeader("/x"), SkewAndSizeItems());
  EXPECT_EQ(c.Of(kCheckSkew).measured, 4);
  EXPECT_EQ(c.Of(kCheckSkew).passed, 3);
  EXPECT_EQ(c.Of(kCheckPaperSize).measured, 2);
  EXPECT_EQ(c.Of(kCheckPaperSize).passed, 1);
  EXPECT_EQ(c.Of(kCheckDpi).measured, 0);
  EXPECT_EQ(c.items.measured, 5);
  EXPECT_EQ(c.items.passed, 3);
  EXPECT_EQ(c.typedItems.measured, 4);
  EXPECT_EQ(c.typedItems.passed, 2);
  EXPECT_EQ(FormatPassPercent(c.typedItems), "50.00%");
  // A default count has nothing measured, so the text is a dash and no division by zero takes
  // place.
  EXPECT_EQ(FormatPassPercent(CheckCount{}), "-");
}

// Date and time digits are joined into one number, so 20240102-030405 becomes 20240102030405, too
// large for 32 bits. The part after the last underscore must be exactly eight digits, a hyphen and
// six digits. An empty name before the underscore is accepted, but a missing underscore or a
// trailing "_copy" leaves the name undated.
TEST(DetectResultNameTime, TheDateAfterTheLastUnderscore) {
  struct Case {
    const char* name;
    long long time;  // -1: undated
  } cases[] = {
      {"Book1_20240102-030405", 20240102030405},
      {"第一_批_20991231-235959", 20991231235959},
      {"_20240102-030405", 20240102030405},
      {"Book1_20240102-030405_copy", -1},
      {"Book1_2024012-030405", -1},
      {"Book1_20240102030405", -1},
      {"Book1_2024o102-030405", -1},
      {"20240102-030405", -1},
      {"Book1_20240102-0304056", -1},
  };
  for (const Case& c : cases) {
    const auto t = DetectResultNameTime(c.name);
    EXPECT_EQ(t.value_or(-1), c.time) << c.name;
  }
}
