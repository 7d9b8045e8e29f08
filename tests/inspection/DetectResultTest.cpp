// The judgement, the item text, merging measurements, the run header and the
// settings window's criteria rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "inspection/DetectCriteria.h"
#include "inspection/DetectResult.h"

using namespace velodoc;

namespace {

// Pins down how measured pages are judged and how measurements are gathered, using values in
// memory only. A run header carries the limits, and an item carries measured values plus a bit
// mask of the checks made on it; each known bit gets its own verdict, and one failure fails the
// item. The same verdicts appear in the item's text, and merging a measurement into the list
// judges the joined item anew. The last tests cover where the limits come from: the header is
// filled from the settings, and the settings from page defaults and typed text.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// With these flags size class 4 and 300 DPI pass. type is left at 0, which a later test relies on
// to show that the item's own bits decide.
DetectResultHeader RunHeader() {
  DetectResultHeader h;
  h.validanglemax = 0.2f;
  h.blackbordervalidareamax = 20.0f;
  h.stainsvalidareamax = 50.0f;
  h.sizevalidflag = 4;
  h.dpivalidflag = 2;
  return h;
}

// Gives an item that claims the checks in bit but has default values for all measurements; the
// caller then sets those that matter.
DetectResultItem Measured(int32_t bit, const std::string& path = "a.jpg") {
  DetectResultItem item;
  item.path = path;
  item.type = bit;
  return item;
}

}  // namespace

TEST(DetectVerdict, EachCheckAgainstItsLimit) {
  struct Case {
    const char* what;
    int32_t bit;
    // A plain function pointer is enough because the lambdas capture nothing; their auto&
    // parameters take on these two types.
    void (*set)(DetectResultHeader&, DetectResultItem&);
    bool passes;
  };
  // The skew and area checks need a value strictly below the limit: 0.19 passes against 0.2, but
  // 0.2 itself fails. This is also why a limit of 0 fails an area of 0. The sign of the angle does
  // not count, so -0.3 is judged as 0.3, and a NaN on either side fails.
  const Case cases[] = {
      {"skew -0.3 against 0.2", 0x1, [](auto&, auto& i) { i.angle = -0.3f; }, false},
      {"skew 0.19", 0x1, [](auto&, auto& i) { i.angle = 0.19f; }, true},
      {"skew exactly at the limit", 0x1, [](auto&, auto& i) { i.angle = 0.2f; }, false},
      {"skew NaN", 0x1, [](auto&, auto& i) { i.angle = kNaN; }, false},
      {"skew limit NaN", 0x1, [](auto& h, auto&) { h.validanglemax = kNaN; }, false},
      {"negative limit acts as its absolute value", 0x1,
       [](auto& h, auto& i) {
         // Judged as 0.5, so 0.4 is within it. Compared as -0.5, no angle could pass.
         h.validanglemax = -0.5f;
         i.angle = 0.4f;
       },
       true},
      {"border limit 0 fails area 0", 0x4, [](auto& h, auto&) { h.blackbordervalidareamax = 0; }, false},
      {"border below the limit", 0x4, [](auto&, auto& i) { i.blackborderarea = 19.99f; }, true},
      {"border area NaN", 0x4, [](auto&, auto& i) { i.blackborderarea = kNaN; }, false},
      {"stains limit 0 fails area 0", 0x8, [](auto& h, auto&) { h.stainsvalidareamax = 0; }, false},
      {"stains negative area within", 0x8, [](auto&, auto& i) { i.stainsarea = -49.0f; }, true},
      {"blank page", 0x10, [](auto&, auto& i) { i.isblankpage = 1; }, false},
      {"not blank", 0x10, [](auto&, auto&) {}, true},
      {"text upright", 0x20, [](auto&, auto&) {}, true},
      {"text at 180", 0x20, [](auto&, auto& i) { i.textangle = 180; }, false},
      {"size class 0", 0x40, [](auto& h, auto&) { h.sizevalidflag = 7; }, false},
      {"size class 3", 0x40,
       [](auto& h, auto& i) {
         // 3 shares bits with 7 and still fails, so a non-zero AND of class and flag is not enough
         // to pass.
         h.sizevalidflag = 7;
         i.sizetype = 3;
       },
       false},
      {"A4 with flag 4", 0x40, [](auto&, auto& i) { i.sizetype = 4; }, true},
      {"A4 with flag 6", 0x40,
       [](auto& h, auto& i) {
         // 6 is 4 + 2 and so contains class 4.
         h.sizevalidflag = 6;
         i.sizetype = 4;
       },
       true},
      {"A4 with flag 3", 0x40,
       [](auto& h, auto& i) {
         // 3 is 1 + 2; the bit for class 4 is missing.
         h.sizevalidflag = 3;
         i.sizetype = 4;
       },
       false},
      {"300 DPI with flag 2", 0x80, [](auto&, auto& i) { i.dpi = 300; }, true},
      {"301 DPI", 0x80, [](auto&, auto& i) { i.dpi = 301; }, false},
      {"72 DPI", 0x80, [](auto&, auto& i) { i.dpi = 72; }, false},
      {"1200 DPI", 0x80, [](auto&, auto& i) { i.dpi = 1200; }, false},
      {"200 DPI with flag 2", 0x80, [](auto&, auto& i) { i.dpi = 200; }, false},
      {"200 DPI with flag 1", 0x80,
       [](auto& h, auto& i) {
         h.dpivalidflag = 1;
         i.dpi = 200;
       },
       true},
      {"600 DPI with flag 4", 0x80,
       [](auto& h, auto& i) {
         h.dpivalidflag = 4;
         i.dpi = 600;
       },
       true},
  };
  for (const Case& c : cases) {
    // A fresh header and item for each case, since set may change both.
    DetectResultHeader h = RunHeader();
    DetectResultItem item = Measured(c.bit);
    c.set(h, item);
    EXPECT_EQ(IsCheckPassed(h, item, c.bit), c.passes) << c.what;
    // The item has a single bit, so the verdict on the whole item must equal that of the one
    // check.
    EXPECT_EQ(IsCheckItemPassed(h, item), c.passes) << c.what;
  }
}

TEST(DetectVerdict, WholeItemJudgesOnlyItsOwnBits) {
  const DetectResultHeader h = RunHeader();
  DetectResultItem item = Measured(0);
  // Both values would fail their checks if anything looked at them without the matching bit.
  item.angle = 5.0f;
  item.isblankpage = 1;
  EXPECT_TRUE(IsCheckItemPassed(h, item)) << "an item without bits passes";
  std::string text;
  FormatCheckItemText(h, item, text);
  EXPECT_EQ(text, "");

  item.type = 0x2 | 0x100;  // no check has these bits
  EXPECT_TRUE(IsCheckItemPassed(h, item));

  item.type = 0x20;  // the header's type lacks 0x20: still judged on textangle
  item.textangle = 90;
  EXPECT_EQ(h.type, 0);
  EXPECT_FALSE(IsCheckItemPassed(h, item));

  // textangle is still 90 and isblankpage still 1 from the steps above, but their bits are gone,
  // so only skew and DPI are judged.
  item.type = 0x1 | 0x80;
  item.angle = 0.1f;
  item.dpi = 300;
  EXPECT_TRUE(IsCheckItemPassed(h, item));
  item.dpi = 600;
  EXPECT_FALSE(IsCheckItemPassed(h, item)) << "one failing check fails the item";
}

TEST(DetectItemText, SectionsInBitOrderWithTheirOwnVerdicts) {
  DetectResultHeader h = RunHeader();
  DetectResultItem item = Measured(0x10);
  item.isblankpage = 1;
  // Text already in the string must survive, which shows that the function appends.
  std::string text = "前文";
  FormatCheckItemText(h, item, text);
  EXPECT_EQ(text, "前文白页检测:\r\n    结果: 失败\r\n\r\n") << "appended; nothing else";

  // Eight bits are set but only seven sections are expected, as no check belongs to 0x2.
  item.type = 0xFF;
  item.angle = 0.126f;
  item.blackborderarea = 25.0f;
  item.stainsarea = 3.456f;
  item.isblankpage = 0;
  item.textangle = 0;
  item.sizetype = 2;
  item.dpi = 300;
  // Needed because the formatter appends; the first text would otherwise stay in front.
  text.clear();
  FormatCheckItemText(h, item, text);
  EXPECT_EQ(text,
            "倾斜检测:\r\n    角度: 0.13    合格线: 0.20    结果: 合格\r\n\r\n"
            "黑边检测:\r\n    面积: 25.00    合格线: 20.00    结果: 失败\r\n\r\n"
            "污点检测:\r\n    面积: 3.46    合格线: 50.00    结果: 合格\r\n\r\n"
            "白页检测:\r\n    结果: 合格\r\n\r\n"
            "文本倒置检测:\r\n    结果: 合格\r\n\r\n"
            "幅面尺寸检测:\r\n    结果: 失败\r\n\r\n"
            "Dpi检测:\r\n    Dpi: 300    结果: 合格\r\n\r\n");
}

TEST(DetectResultList, SkewThenDpiMergeIntoOneJudgedItem) {
  const DetectResultHeader h = RunHeader();
  CDetectResultList list;
  DetectResultItem skew = Measured(0x1, "sub/0001.jpg");
  skew.angle = 0.1f;
  list.Merge(skew, h);
  DetectResultItem dpi = Measured(0x80, "sub/0001.jpg");
  // The skew of 0.1 passes, but 200 DPI does not match flag 2. The joined type is 0x1 | 0x80 =
  // 129.
  dpi.dpi = 200;
  dpi.w = 2480;
  dpi.h = 3508;
  list.Merge(dpi, h);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].type, 129);
  EXPECT_FLOAT_EQ(list[0].angle, 0.1f);
  EXPECT_EQ(list[0].dpi, 200);
  EXPECT_EQ(list[0].w, 2480) << "w and h come with the DPI measurement";
  EXPECT_EQ(list[0].h, 3508);
  EXPECT_EQ(list[0].manualproc, kManualFails) << "judged on both checks: 200 DPI fails";

  dpi.dpi = 300;
  // The bit 0x80 was set already, so the type stays the same. Only the value is replaced, and the
  // stored angle is judged again along with it.
  list.Merge(dpi, h);
  EXPECT_EQ(list[0].manualproc, kManualPasses) << "a later measurement re-judges the item";

  // A size measurement carries dpi 0 and takes the stored dpi with it.
  DetectResultItem size = Measured(0x40, "sub/0001.jpg");
  // Size class 4 passes by itself. The item still fails, because its DPI bit remains set while the
  // stored value is now 0.
  size.sizetype = 4;
  size.w = 2481;
  size.h = 3509;
  list.Merge(size, h);
  EXPECT_EQ(list[0].type, 0xC1);
  EXPECT_EQ(list[0].dpi, 0);
  EXPECT_EQ(list[0].w, 2481);
  EXPECT_EQ(list[0].manualproc, kManualFails);

  // A type that is not one bit copies nothing but still joins the bits.
  DetectResultItem odd = Measured(0x3, "sub/0001.jpg");
  // Far from the stored 0.1, so a wrongly copied angle would show. The type still becomes 0xC1 |
  // 0x3 = 0xC3.
  odd.angle = 9.0f;
  list.Merge(odd, h);
  EXPECT_FLOAT_EQ(list[0].angle, 0.1f);
  EXPECT_EQ(list[0].type, 0xC3);
}

TEST(DetectResultList, PathsAreFoundExactlyAndTheFirstOfTwinsWins) {
  const DetectResultHeader h = RunHeader();
  CDetectResultList list;
  for (const char* path : {"a.jpg", "A.jpg", "a.jpg ", "b/a.jpg"}) {
    DetectResultItem m = Measured(0x10, path);
    list.Merge(m, h);
  }
  EXPECT_EQ(list.size(), 4u) << "case, blanks and folders all count";
  // Positions follow the order in which the paths were first merged, so the second path is at 1.
  EXPECT_EQ(list.Find("A.jpg"), 1u);
  EXPECT_EQ(list.Find("c.jpg"), CDetectResultList::npos);

  // Items read from a file may repeat a path: merging goes to the first.
  CDetectResultList read;
  // Append does not look for an equal path, unlike Merge, so both items stay in the list.
  read.Append(Measured(0x1, "twin.jpg"));
  read.Append(Measured(0x1, "twin.jpg"));
  DetectResultItem blank = Measured(0x10, "twin.jpg");
  blank.isblankpage = 1;
  read.Merge(blank, h);
  EXPECT_EQ(read[0].type, 0x11);
  EXPECT_EQ(read[1].type, 0x1);

  read.Clear();
  EXPECT_EQ(read.Find("twin.jpg"), CDetectResultList::npos);
  read.Merge(blank, h);
  EXPECT_EQ(read.Find("twin.jpg"), 0u) << "the index is rebuilt after a clear";
}

TEST(DetectRunHeader, FilledFromTheCriteriaAndTheList) {
  DetectSettings s;
  s.path = "/scans/第一卷";
  s.searchcnt = 12;
  s.blackbordercheck = true;
  s.dpicheck = true;
  s.blackbordervalidareamax = 0;  // a typed text that was no number
  CDetectResultList list;
  list.Append(Measured(0x1));
  DetectResultHeader h;
  // Stale values set on purpose: the fill must replace 7 and 99 and not keep or combine them.
  h.dpivalidflag = 7;
  h.detectcnt = 99;
  FillDetectResultHeader(h, s, list);
  EXPECT_EQ(h.version, 1);
  EXPECT_EQ(h.path, "/scans/第一卷");
  EXPECT_EQ(h.searchcnt, 12);
  // Counted from the list, which holds one item, while searchcnt is taken from the settings.
  EXPECT_EQ(h.detectcnt, 1);
  // The skew check is on without being set here, because it is on in new settings.
  EXPECT_EQ(h.type, 0x1 | 0x4 | 0x80);
  EXPECT_FLOAT_EQ(h.validanglemax, 0.2f);
  EXPECT_EQ(h.blackbordervalidareamax, 0.0f);
  EXPECT_EQ(h.stainsvalidareamax, 50.0f);
  EXPECT_EQ(h.sizevalidflag, 4);
  EXPECT_EQ(h.dpivalidflag, 2) << "only 300 DPI, whatever was there";

  // Its border area is still the default 0, which is not below a limit of 0.
  DetectResultItem clean = Measured(0x4);
  EXPECT_FALSE(IsCheckItemPassed(h, clean)) << "limit 0 fails a page without any border";
}

TEST(DetectCriteria, StartValuesDefaultsAndSaveConversions) {
  DetectSettings s;
  EXPECT_EQ(s.CheckBits(), 0x1) << "at start only the skew item is on";
  EXPECT_EQ(s.blackbordervalidareamax, 100);
  EXPECT_EQ(s.stainsvalidareamax, 50);

  s.sizecheck = true;
  s.sizevalidflag = 3;
  s.sizetolerance = 33;
  // Belongs to another page and must survive the reset of page 8.
  s.validanglemax = 3.0f;
  ApplyDetectPageDefaults(s, 8);
  EXPECT_FALSE(s.sizecheck) << "the paper-size page's default turns the item off";
  EXPECT_EQ(s.sizevalidflag, 4);
  EXPECT_EQ(s.sizetolerance, 10);
  EXPECT_EQ(s.validanglemax, 3.0f) << "only the page shown";
  // Pages 4 and 5 set both limits to 20, which differs from the start values of 100 and 50 checked
  // above.
  ApplyDetectPageDefaults(s, 4);
  ApplyDetectPageDefaults(s, 5);
  EXPECT_EQ(s.blackbordervalidareamax, 20);
  EXPECT_EQ(s.stainsvalidareamax, 20);
  const DetectSettings before = s;
  // None of these page numbers, 0 and 10 included, may change the checks that are on or the path.
  for (int page : {2, 3, 7, 9, 0, 10}) ApplyDetectPageDefaults(s, page);
  EXPECT_EQ(s.CheckBits(), before.CheckBits());
  EXPECT_EQ(s.path, before.path);

  struct Text {
    const char* typed;
    int32_t tolerance;
    int32_t limit;
  };
  // The tolerance is held between 1 and 50, so 80 becomes 50 and -5 becomes 1. The plain limit has
  // no such bounds and keeps 80 and -5. Both read leading digits, and text without any counts as
  // 0.
  for (const Text& t : {Text{"0", 1, 0}, Text{"80", 50, 80}, Text{"abc", 1, 0}, Text{"12mm", 12, 12},
                        Text{"-5", 1, -5}, Text{"", 1, 0}}) {
    EXPECT_EQ(SizeToleranceFromText(t.typed), t.tolerance) << t.typed;
    EXPECT_EQ(IntegerLimitFromText(t.typed), t.limit) << t.typed;
  }
  EXPECT_FLOAT_EQ(SkewLimitFromText("0.35"), 0.35f);
  EXPECT_EQ(SkewLimitFromText("度"), 0.0f);
  EXPECT_EQ(SizeValidFlagFromBoxes(false, false, false), 0);
  // 5 is 1 + 4; the unticked middle box would add 2.
  EXPECT_EQ(SizeValidFlagFromBoxes(true, false, true), 5);
}
