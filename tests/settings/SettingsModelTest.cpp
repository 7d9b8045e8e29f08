// The settings window's models: what each page shows of ProcessSettings,
// what typed text stores, the refusals and where they stop the save, and
// the control rules that act at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/Operations.h"
#include "core/ProcessSettings.h"
#include "settings/OrderCaptions.h"
#include "settings/SettingsPages.h"

using namespace velodoc;

namespace {

// Settings in which every field the window shows differs from its default,
// within the window's ranges, and prints exactly with its format.
ProcessSettings Distinct() {
  // Units and list values here must be ones the window can give back, because this object also
  // goes through the load and save round trip. An angle of 30 is one of the three the angle list
  // stores (5, 15, 30), and a resolution of 200 survives, whereas 150 would come back as 600.
  ProcessSettings s;
  auto& bk = s.rmbkcolor;
  bk.on = 1, bk.bright = 120, bk.contrast = -20, bk.curve = 33, bk.allpic = 0, bk.strenstyle = 1;
  bk.keepcontentcolor = 0, bk.rmcolortype = 2, bk.colordelta = 61, bk.colorsatuation = 0.75f;
  bk.colorradius = 4.5f, bk.illstration = 2, bk.illstrationbright = 44, bk.illstrationcontrast = -12;
  bk.strokewidth = 12;
  auto& cr = s.correct;
  cr.on = 0, cr.angle = 30, cr.method = 3, cr.autotryother = 2, cr.fillcolor = 2, cr.textdirecthor = 0;
  cr.keepsize = 1, cr.inter = 1, cr.twocolumn = 1;
  auto& ac = s.autocontrast;
  ac.on = 1, ac.mode = 1, ac.low = 0.5f, ac.high = 1.5f, ac.gamma = 2.5f;
  auto& bb = s.rmblackboard;
  bb.on = 0, bb.ratioarea = 1.5f, bb.whiteframewid = 7.5f, bb.threshold = 99, bb.includecolorpixel = 1;
  bb.fillcolor = 1;
  // With unit set to 1 the four border edits show the millimetre set, so control 1188 is expected
  // to read 11.5 from leftmm.
  auto& bd = s.rmblackborder;
  bd.on = 1, bd.threhold = 140, bd.fillcolor = 1, bd.type = 2, bd.region = 1, bd.unit = 1;
  bd.leftmm = 11.5f, bd.topmm = 12.5f, bd.rightmm = 13.5f, bd.bottommm = 14.5f;
  bd.ignorelefttopmm = 1.5f, bd.ignorerighttopmm = 2.5f, bd.ignoreleftbottommm = 3.5f;
  bd.ignorerightbottommm = 4.5f, bd.ratio = 0.5f, bd.largeratio = 2.5f;
  bd.ignoreseal = 1, bd.senseimprove = 1, bd.protectline = 1;
  auto& ce = s.center;
  ce.on = 0, ce.type = 3, ce.checkscalehor = 3.5f, ce.checkscalever = 4.5f, ce.allobj = 0;
  // Margin 0 selects the pixel set for these edges. That is why the four pixel fields are filled
  // here and control 1221 is expected to show 11 rather than a millimetre value.
  auto& cw = s.cutwhite;
  cw.on = 1, cw.checkscale = 5.5f, cw.threholdtype = 1, cw.threhold = 77, cw.margin = 0;
  cw.leftpixel = 11, cw.rightpixel = 12, cw.toppixel = 13, cw.bottompixel = 14;
  cw.limitcut = 1, cw.maxcuthor = 6.5f, cw.maxcutver = 7.5f, cw.allobj = 0;
  auto& cb = s.cutbybkcolor;
  cb.red = 1, cb.green = 1, cb.blue = 1, cb.white = 1, cb.blackonlytext = 1, cb.margin = 2.5f;
  cb.magrinunit = 0, cb.contentratio = 33.5f, cb.areamaxcancel = 66.5f, cb.skipwhite = 1;
  cb.searchtype = 3, cb.checkwidth = 9;
  auto& bh = s.bindhole;
  bh.on = 1, bh.left = 1, bh.right = 2, bh.top = 3, bh.bottom = 4, bh.areamin = 5.5f, bh.areamax = 66.5f;
  bh.thresholdmin = 7, bh.thresholdmax = 188, bh.radius = 3, bh.ignorelefttop = 21, bh.ignorerighttop = 22;
  bh.ignoreleftbottom = 23, bh.ignorerightbottom = 24, bh.colordelta = 31, bh.fillcolor = 0;
  bh.usedalitedimage = 1, bh.backtype = 2;
  auto& st = s.rmstains;
  st.on = 1, st.areamax = 6.25f, st.threhold = 111, st.usedalitedimage = 1, st.radius = 1.5f,
  st.fillcolor = 1;
  auto& rr = s.rmredseal;
  rr.on = 1, rr.type = 1, rr.area = 150, rr.erase = 40, rr.textstren = 25, rr.colordelta = 35;
  rr.colorsatuation = 0.25f;
  auto& sr = s.strenredseal;
  sr.type = 1, sr.area = 160, sr.strenvalue = 70, sr.colordelta = 45, sr.colorsatuation = 0.5f;
  auto& bp = s.rmblankpage;
  bp.on = 1, bp.type = 1, bp.threhold = 101, bp.contentpercent = 2.5f;
  // Three different components make the display order visible: 10, 20, 30 is shown as "20, 10,
  // 30". Equal values would hide a swap.
  s.modifycolor.on = 1, s.modifycolor.bkcolor = MakeColorRef(10, 20, 30), s.modifycolor.ignorepic = 2;
  auto& rt = s.rotatetextdirect;
  rt.on = 1, rt.threholdtype = 0, rt.threhold = 180, rt.senseimprove = 0;
  auto& fb = s.fillborder;
  fb.on = 1, fb.fillcolor = 1, fb.unit = 1, fb.leftmm = 1.5f, fb.rightmm = 2.5f, fb.topmm = 3.5f;
  fb.bottommm = 4.5f;
  s.dpi.on = 1, s.dpi.dst = 200;
  auto& o = s.output;
  o.on = 1, o.sizetype = 1, o.widpixel = 1000, o.heipixel = 2000, o.fillcolor = 0, o.maintainhw = 0;
  o.tolerance = 12.5f, o.outrange = 1, o.rangemax = 2, o.cutside = 1;
  auto& fs = s.filesave;
  fs.jpgquality = 66, fs.retaincolor = 0, fs.tiffcompress = 2, fs.filetype = 1;
  auto& rc = s.rmcolor;
  rc.on = 1, rc.type = 1, rc.fontsize = 3.5f, rc.colordelta = 55, rc.colorsatuation = 0.75f,
  rc.radius = 0.25f;
  s.binarize.on = 1, s.binarize.ignorepic = 0, s.binarize.ignorered = 0;
  s.correctbypaper.on = 1, s.correctbypaper.paperlighter = 0;
  // The four flags are or-ed into one field, so the round trip has to carry all four bits
  // together.
  s.comparepic.bits = 1 | 2 | 4 | 8;
  return s;
}

// Takes the settings by non-const reference because loading also writes to them: it settles
// edgeop.choice from the enable flags. The returned pages are a snapshot, so a test that changes
// the settings afterwards has to load again to see it.
SettingsPages Loaded(ProcessSettings& s) {
  SettingsPages pages;
  LoadSettingsToControls(s, pages);
  return pages;
}

}  // namespace

// ---------------------------------------------------------------------------
// Loading and saving

TEST(SettingsModel, SavingWhatWasLoadedStoresTheSameSettings) {
  // The loop variable is a copy on purpose, since the expected value is adjusted below before it
  // is compared.
  for (ProcessSettings start : {ProcessSettings(), DefaultProcessSettings(), Distinct()}) {
    ProcessSettings s = start;
    // Saving only reads the pages, so they can be const here. The settings object is the one that
    // changes.
    const SettingsPages pages = Loaded(s);
    // Loading may already have changed the edge choice in s. Taking that value over leaves the
    // comparison to judge the other fields; without it, a start value whose choice was settled by
    // loading would count as a difference.
    start.edgeop.choice = s.edgeop.choice;
    const SaveResult result = SaveSettingsFromControls(s, pages);
    EXPECT_TRUE(result.Completed()) << result.message;
    // A completed save carries a message too, so an empty message is not the sign of success.
    // Completed() is.
    EXPECT_EQ(result.message, "保存完毕,可以用这设置进行批量处理了");
    EXPECT_TRUE(s == start);
  }
}

TEST(SettingsModel, EachEditShowsItsFieldInItsFormat) {
  ProcessSettings s = Distinct();
  const SettingsPages pages = Loaded(s);
  // Pages count from 0 here, so page 0 is page1. A control number is only meaningful together with
  // its page: 1248 is a cut edge on page 0 and a colour saturation on page 1.
  struct Case {
    int page, control;
    const char* text;
  };
  // The expected texts pin the number of decimals as well as the value. Whole-number fields print
  // no decimals, and a saturation of 0.5 on page 1 prints as "0.50". Several rows also prove which
  // unit's set is shown: 1221 reads 11 because the cut edges are in pixels, and 2/1144 reads 1.5
  // because the filled borders use the millimetre fields.
  const Case cases[] = {
      {0, 1171, "61"},  {0, 1177, "0.75"}, {0, 1213, "4.5"},        {0, 1019, "120"},  {0, 1021, "-20"},
      {0, 1158, "-12"}, {0, 1188, "11.5"}, {0, 1195, "13.5"},       {0, 1232, "12.5"}, {0, 1237, "14.5"},
      {0, 1363, "1.5"}, {0, 1233, "2.5"},  {0, 1364, "3.5"},        {0, 1239, "4.5"},  {0, 1221, "11"},
      {0, 1248, "12"},  {0, 1255, "13"},   {0, 1259, "14"},         {0, 5155, "3.5"},  {0, 1202, "4.5"},
      {1, 1169, "1"},   {1, 1175, "2"},    {1, 1181, "3"},          {1, 1197, "4"},    {1, 1364, "21"},
      {1, 1367, "24"},  {1, 1349, "6.25"}, {1, 1350, "1.5"},        {1, 1250, "0.25"}, {1, 1248, "0.50"},
      {1, 9122, "2.5"}, {1, 1123, "101"},  {1, 1125, "20, 10, 30"}, {1, 5172, "70"},   {2, 1144, "1.5"},
      {2, 1149, "2.5"}, {2, 1155, "3.5"},  {2, 1161, "4.5"},        {2, 1177, "0.75"}, {2, 1120, "12.5"},
      {2, 1068, "66"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pages.Page(c.page).Text(c.control), c.text) << c.page << "/" << c.control;

  // Needs a named variable because Loaded takes a reference it may write through. The text swaps
  // the first two components, so the default colour holds 254 first and 249 second.
  ProcessSettings d;
  EXPECT_EQ(Loaded(d).page2.Text(1125), "249, 254, 197") << "green first";
}

TEST(SettingsModel, TypedTextIsStoredWithTheClamps) {
  using Get = std::function<double(const ProcessSettings&)>;
  // The field is read through a function so that int and float members share one table. A float
  // widens to double without change, so a stored 0.1f has to be written 0.1f in the table: the
  // double 0.1 is a different number and would not compare equal.
  struct Case {
    int page, control;
    const char* typed;
    Get field;
    double stored;
    int unit = -1;  // the unit chosen before typing, where it matters
  };
  // Three behaviours are mixed here. Some fields are held to a range (85 becomes 80, 0 becomes
  // 0.1). Others keep what was typed, such as 300 for the black-border threshold. Text is read up
  // to the first character that does not fit, so "0,5" gives 0, "abc" gives 0 and "7.9" gives 7 in
  // a whole-number field. Ranges can depend on the unit: 25 for the left filled border becomes 20
  // in unit 0 and stays 25 in unit 1. A value too large for a float, 1e300, ends at the largest
  // finite float.
  const Case cases[] = {
      {0, 1138, "85", [](auto& s) { return s.cutwhite.checkscale; }, 80},
      {0, 1138, "0", [](auto& s) { return s.cutwhite.checkscale; }, 0.1f},
      {0, 1213, "7", [](auto& s) { return s.rmbkcolor.colorradius; }, 6},
      {0, 1213, "-1", [](auto& s) { return s.rmbkcolor.colorradius; }, 0},
      {0, 1186, "3.5", [](auto& s) { return s.rmblackboard.ratioarea; }, 3},
      {0, 1192, "0", [](auto& s) { return s.rmblackboard.whiteframewid; }, 0.1f},
      {0, 1192, "150", [](auto& s) { return s.rmblackboard.whiteframewid; }, 100},
      {0, 5155, "60", [](auto& s) { return s.center.checkscalehor; }, 50},
      {0, 1202, "0.05", [](auto& s) { return s.center.checkscalever; }, 0.1f},
      {0, 1193, "abc", [](auto& s) { return s.rmblackboard.threshold; }, 0},
      {0, 1358, "300", [](auto& s) { return s.rmblackborder.threhold; }, 300},
      {0, 5179, "0,5", [](auto& s) { return s.autocontrast.low; }, 0},
      {0, 15181, " 2.25", [](auto& s) { return s.autocontrast.gamma; }, 2.25},
      {0, 1171, "1", [](auto& s) { return s.rmbkcolor.colordelta; }, 1},
      {0, 1171, "100", [](auto& s) { return s.rmbkcolor.colordelta; }, 100},
      {0, 1177, "0", [](auto& s) { return s.rmbkcolor.colorsatuation; }, 0},
      {0, 1177, "1", [](auto& s) { return s.rmbkcolor.colorsatuation; }, 1},
      {0, 1221, "7.9", [](auto& s) { return s.cutwhite.leftmm; }, 7.9f, 1},
      {0, 1221, "7.9", [](auto& s) { return s.cutwhite.leftpixel; }, 7, 0},
      {1, 1352, "300", [](auto& s) { return s.rmstains.threhold; }, 254},
      {1, 1352, "-5", [](auto& s) { return s.rmstains.threhold; }, 0},
      {1, 1349, "-5", [](auto& s) { return s.rmstains.areamax; }, 0},
      {1, 1251, "500", [](auto& s) { return s.rmredseal.colordelta; }, 500},
      {1, 1248, "7", [](auto& s) { return s.strenredseal.colorsatuation; }, 7},
      {1, 1166, "-3", [](auto& s) { return s.cutbybkcolor.margin; }, 0},
      {1, 1208, "0", [](auto& s) { return s.cutbybkcolor.contentratio; }, 0.1f},
      {1, 1209, "101", [](auto& s) { return s.cutbybkcolor.areamaxcancel; }, 100},
      {1, 1204, "1e9", [](auto& s) { return s.bindhole.areamax; }, 1e9f},
      {2, 1118, "0", [](auto& s) { return s.output.widpixel; }, 1},
      {2, 1118, "40000", [](auto& s) { return s.output.widpixel; }, 32768},
      {2, 1119, "-7", [](auto& s) { return s.output.heipixel; }, 1},
      {2, 1120, "101", [](auto& s) { return s.output.tolerance; }, 100},
      {2, 1144, "0.005", [](auto& s) { return s.fillborder.left; }, 0, 0},
      {2, 1144, "25", [](auto& s) { return s.fillborder.left; }, 20, 0},
      {2, 1161, "0.01", [](auto& s) { return s.fillborder.bottom; }, 0.01f, 0},
      {2, 1144, "25", [](auto& s) { return s.fillborder.leftmm; }, 25, 1},
      {2, 1149, "-2", [](auto& s) { return s.fillborder.rightmm; }, 0, 1},
      {2, 1214, "1e300", [](auto& s) { return s.rmcolor.fontsize; }, 3.4028234663852886e38},
  };
  // Each case starts from fresh settings and pages, so a value stored by one row cannot satisfy
  // another.
  for (const Case& c : cases) {
    ProcessSettings s;
    SettingsPages pages = Loaded(s);
    // A unit of -1 means the row does not depend on one and the default stays.
    if (c.unit >= 0) {
      // The unit lists of cut white edges and filled borders act at once.
      const int list = c.page == 0 ? 1142 : 1035;
      // The item has to be set before the rule runs, because the rule reads the list, stores the
      // unit and refills the edge texts with that unit's stored values.
      pages.Page(c.page).items[list] = c.unit;
      ApplyControlRule(s, pages, c.page, list);
    }
    // Typing comes after the unit choice. The other way round, the refill would overwrite the
    // typed text and the save would store the old value.
    pages.Page(c.page).texts[c.control] = c.typed;
    EXPECT_TRUE(SaveSettingsFromControls(s, pages).Completed()) << c.control << " " << c.typed;
    EXPECT_EQ(c.field(s), c.stored) << "page " << c.page + 1 << " control " << c.control << " " << c.typed;
  }
}

// A refused value ends the save at once, without undoing what was stored earlier. The test places
// a change before, between and after each page's two checked edits and reads off which ones
// arrived, so it fixes the order in which the save visits the fields. Reordering fields in the
// save can break it even when every range is unchanged.
TEST(SettingsModel, RefusalsEndTheSaveWithWhatWasStoredBeforeThem) {
  struct Case {
    int page, control;
    const char* typed;
  };
  // The values lie just outside the accepted ends: 1 and 100 pass for the colour difference, 0 and
  // 101 do not; 0 and 1 pass for the saturation. "abc" is refused because it reads as 0. The limit
  // belongs to these controls, not to colour differences in general: 500 is refused here on page 3
  // but stored by control 1251 on page 2.
  const Case refused[] = {{0, 1171, "0"},    {0, 1171, "101"}, {0, 1177, "-0.01"}, {0, 1177, "1.01"},
                          {0, 1171, "abc"},  {2, 1171, "0"},   {2, 1171, "101"},   {2, 1177, "-0.01"},
                          {2, 1177, "1.01"}, {2, 1171, "500"}};
  for (const Case& c : refused) {
    // Default settings supply the numbers expected below for fields that were not reached: 25,
    // 0.1, 160, 4, 5, 20 and 2480.
    ProcessSettings s;
    SettingsPages pages = Loaded(s);
    // Changes on every page: before and after the refused edit.
    pages.page1.ticks[1165] = false;                // correct.on, before both refusals of page 1
    pages.page1.positions[1012] = 7;                // brightness, before them
    pages.page1.texts[1171] = "30";                 // colour difference, between them
    pages.page1.texts[1213] = "3";                  // colour radius, after them
    pages.page2.texts[1352] = "99";                 // stain threshold
    pages.page3.texts[1155] = "9";                  // filled top border, before page 3's refusals
    pages.page3.texts[1214] = "7";                  // colour removal's font size, before them
    pages.page3.texts[1171] = "33";                 // its colour difference, between them
    pages.page3.texts[1118] = "999";                // output width, after them
    // Must come last, since it replaces one of the valid texts set above for the same control.
    pages.Page(c.page).texts[c.control] = c.typed;  // the refused value

    const SaveResult r = SaveSettingsFromControls(s, pages);
    const std::string what = std::to_string(c.page + 1) + "/" + std::to_string(c.control) + " " + c.typed;
    // Asserted rather than expected, because the refused page and control checked next have a
    // meaning only when the save was refused.
    ASSERT_FALSE(r.Completed()) << what;
    EXPECT_EQ(r.refusedPage, c.page) << what;
    EXPECT_EQ(r.refusedControl, c.control) << what;
    // The wording depends on the kind of value alone, so pages 1 and 3 share both messages.
    EXPECT_EQ(r.message, c.control == 1171 ? "色差范围为0到100." : "饱和度范围[0,1].") << what;
    EXPECT_EQ(s.correct.on, 0) << what;
    EXPECT_EQ(s.rmbkcolor.bright, 7) << what;
    // When the refusal comes from page 3, pages 1 and 2 have been stored completely. When it comes
    // from page 1, nothing of page 2 or 3 has been.
    const bool page1Passed = c.page == 2;
    // The colour difference is checked and stored before the saturation. With 1177 set to "1.01"
    // the typed 30 is already in the field when the save stops; with 1171 set to "101" the default
    // 25 remains.
    EXPECT_EQ(s.rmbkcolor.colordelta, page1Passed || c.control == 1177 ? 30 : 25) << what;
    // The radius follows both checks of page 1, so either refusal there leaves it at 0.1.
    EXPECT_EQ(s.rmbkcolor.colorradius, page1Passed ? 3.0f : 0.1f) << what;
    EXPECT_EQ(s.rmstains.threhold, page1Passed ? 99 : 160) << what;
    // The border and the font size precede page 3's checks, so they arrive whichever of that
    // page's two edits is refused.
    EXPECT_EQ(s.fillborder.top, page1Passed ? 9.0f : 4.0f) << what;
    EXPECT_EQ(s.rmcolor.fontsize, page1Passed ? 7.0f : 5.0f) << what;
    // The same order as on page 1: a refused saturation finds 33 stored, while a refused
    // difference such as 500 leaves 20.
    EXPECT_EQ(s.rmcolor.colordelta, page1Passed && c.control == 1177 ? 33 : 20) << what;
    // The output width comes after both of page 3's checks, so the typed 999 arrives in none of
    // the cases.
    EXPECT_EQ(s.output.widpixel, 2480) << what;
  }
}

// ---------------------------------------------------------------------------
// Lists

TEST(SettingsModel, ListsShowTheirFieldsAndStoreTheirItems) {
  // The angle list by ranges of the stored value.
  const std::pair<int, int> angles[] = {{5, 0}, {6, 1}, {15, 1}, {16, 2}, {30, 2}, {31, 0}, {-4, 0}};
  // Item 1 covers 6 to 15 and item 2 covers 16 to 30. Values outside both fall back to item 0, so
  // 31 is shown the same way as 5.
  for (auto [angle, item] : angles) {
    ProcessSettings s;
    s.correct.angle = angle;
    EXPECT_EQ(Loaded(s).page1.Item(1025), item) << angle;
  }
  // Saving turns the item into a fixed angle, so a stored 6 shown as item 1 comes back as 15. With
  // no item selected this list stores 5, unlike the lists further down, which then leave their
  // field alone.
  const std::pair<int, int> stored[] = {{0, 5}, {1, 15}, {2, 30}, {-1, 5}};
  for (auto [item, angle] : stored) {
    ProcessSettings s;
    SettingsPages pages = Loaded(s);
    pages.page1.items[1025] = item;
    SaveSettingsFromControls(s, pages);
    EXPECT_EQ(s.correct.angle, angle) << item;
  }

  // A DPI no item shows is shown as "600 DPI" and stored as 600.
  ProcessSettings s;
  s.dpi.dst = 150;
  SettingsPages pages = Loaded(s);
  EXPECT_EQ(pages.page3.Item(5185), 3);
  // Nothing was edited in between: loading and saving alone is enough to turn 150 into 600.
  SaveSettingsFromControls(s, pages);
  EXPECT_EQ(s.dpi.dst, 600);

  // Values a template may hold that no item shows: the list shows none and
  // saving leaves the field.
  s = ProcessSettings();
  s.correct.method = 7;
  s.rmbkcolor.strokewidth = 6;
  s.rmblackborder.type = 9;
  s.cutbybkcolor.searchtype = 4;
  s.output.rangemax = -1;
  // The pages still describe the previous settings, so they are loaded again after the reset.
  pages = Loaded(s);
  EXPECT_EQ(pages.page1.Item(1044), -1);
  EXPECT_EQ(pages.page1.Item(5184), -1);
  EXPECT_EQ(pages.page1.Item(5183), -1);
  EXPECT_EQ(pages.page2.Item(1064), -1);
  EXPECT_EQ(pages.page3.Item(5161), -1);
  // With -1 in all five lists the save still has to complete, since an empty selection is not a
  // refusal.
  ASSERT_TRUE(SaveSettingsFromControls(s, pages).Completed());
  EXPECT_EQ(s.correct.method, 7);
  EXPECT_EQ(s.rmbkcolor.strokewidth, 6);
  EXPECT_EQ(s.rmblackborder.type, 9);
  EXPECT_EQ(s.cutbybkcolor.searchtype, 4);
  EXPECT_EQ(s.output.rangemax, -1);

  // Sliders hold template values within their ranges.
  s = ProcessSettings();
  s.rmbkcolor.bright = 300;
  s.strenredseal.strenvalue = 0;
  // Loading holds the values to the slider ranges, 300 to the upper end 255 and 0 to the lower end
  // 1. The label takes the held value, not the stored one.
  pages = Loaded(s);
  EXPECT_EQ(pages.page1.Position(1012), 255);
  EXPECT_EQ(pages.page1.Text(1019), "255");
  EXPECT_EQ(pages.page2.Position(5171), 1);
}

// ---------------------------------------------------------------------------
// Control rules

TEST(SettingsModel, StepButtonsStopAt150AndMinus50) {
  ProcessSettings s;
  // The start values sit one or two steps from their limits, so four clicks run past each of them:
  // 148 goes 149, 150 and stays, and -49 goes to -50 and stays. The darkening value stops earlier,
  // at 80.
  s.rmbkcolor.bright = 148;
  s.rmbkcolor.contrast = -49;
  s.rmbkcolor.curve = 79;
  SettingsPages pages = Loaded(s);
  for (int i = 0; i < 4; ++i) {
    ApplyControlRule(s, pages, 0, 5149);  // brightness +
    ApplyControlRule(s, pages, 0, 5151);  // contrast -
    ApplyControlRule(s, pages, 0, 5154);  // darkening +
  }
  EXPECT_EQ(pages.page1.Position(1012), 150);
  EXPECT_EQ(pages.page1.Text(1019), "150");
  EXPECT_EQ(pages.page1.Position(1015), -50);
  EXPECT_EQ(pages.page1.Text(1021), "-50");
  EXPECT_EQ(pages.page1.Position(1017), 80);
  // Above 150 (the slider reaches 255) "+" adds nothing; "-" still steps.
  pages.page1.positions[1012] = 200;
  ApplyControlRule(s, pages, 0, 5149);
  EXPECT_EQ(pages.page1.Position(1012), 200);
  // The upper stop must not pull a larger position down to 150. One "-" from 200 gives 199.
  ApplyControlRule(s, pages, 0, 5150);
  EXPECT_EQ(pages.page1.Position(1012), 199);
  // Resets all three sliders and their labels, again in the pages only.
  ApplyControlRule(s, pages, 0, 5156);  // "原图"
  for (int slider : {1012, 1015, 1017}) EXPECT_EQ(pages.page1.Position(slider), 0);
  EXPECT_EQ(pages.page1.Text(1023), "0");
  EXPECT_EQ(s.rmbkcolor.bright, 148) << "the steps store nothing";
}

TEST(SettingsModel, EdgeBoxesExcludeEachOtherAndSetTheChoiceAtOnce) {
  ProcessSettings s;
  // Two edge operations enabled together cannot both be shown, so loading has to pick one.
  s.center.on = 1;
  s.cutwhite.on = 1;
  SettingsPages pages = Loaded(s);
  EXPECT_EQ(s.edgeop.choice, 1) << "centring wins when the window opens";
  EXPECT_TRUE(pages.page1.Tick(1276));
  EXPECT_FALSE(pages.page1.Tick(1107));

  // The first three members are the click; the rest is the state expected after it, with the ticks
  // of boxes 1276, 1107 and 1269 in that order.
  struct Step {
    int page, control;
    bool tick;
    int choice;
    bool centre, cutWhite, byColour;
  };
  // The rows form one sequence, each starting from the ticks and the choice the previous row left.
  // The fifth row expects 2 only because the fourth one set it, so rows cannot be moved or removed
  // on their own.
  const Step steps[] = {
      {1, 1269, true, 3, false, false, true},   // "根据背景色切4个边"
      {0, 1107, true, 2, false, true, false},   // "白色背景切白边"
      {0, 1183, true, 1, false, false, false},  // "横向居中" alone: its box stays unticked
      {0, 1107, true, 2, false, true, false},
      {0, 1107, false, 2, false, false, false},  // unticking keeps the choice
      {0, 1199, false, 2, false, false, false},  // neither direction ticked: nothing
      {0, 1276, true, 1, true, false, false},
      {0, 1276, false, 1, false, false, false},
  };
  for (const Step& st : steps) {
    // The box gets its new tick before the rule runs, since the rule reads the state the click has
    // produced.
    pages.Page(st.page).ticks[st.control] = st.tick;
    // The third row left 1183 ticked. It has to be cleared here so that neither direction is
    // ticked, and the rule then leaves choice 2 standing.
    if (st.control == 1199) pages.page1.ticks[1183] = false;
    ApplyControlRule(s, pages, st.page, st.control);
    EXPECT_EQ(s.edgeop.choice, st.choice) << st.control;
    EXPECT_EQ(pages.page1.Tick(1276), st.centre) << st.control;
    EXPECT_EQ(pages.page1.Tick(1107), st.cutWhite) << st.control;
    EXPECT_EQ(pages.page2.Tick(1269), st.byColour) << st.control;
  }
  EXPECT_EQ(s.center.on, 1) << "the enable flags wait for the save";

  // The two other exclusive pairs.
  const std::pair<int, int> pairs[][2] = {{{0, 1112}, {0, 1102}}, {{1, 1113}, {1, 9118}}};
  // Both boxes of a pair are on the same page, so the page of the first serves for the second as
  // well.
  for (const auto& pair : pairs) {
    for (int first = 0; first < 2; ++first) {
      const auto [page, a] = pair[first];
      const int b = pair[1 - first].second;
      // Both boxes are ticked for a moment, as they are when one is clicked while the other is on.
      // The rule has to clear the other one, not the one just clicked.
      pages.Page(page).ticks[b] = true;
      pages.Page(page).ticks[a] = true;
      ApplyControlRule(s, pages, page, a);
      EXPECT_FALSE(pages.Page(page).Tick(b)) << a << " unticks " << b;
      // The reverse case: clearing a box must not touch its partner, so both may end up unticked
      // but never by this rule.
      pages.Page(page).ticks[a] = false;
      pages.Page(page).ticks[b] = true;
      ApplyControlRule(s, pages, page, a);
      EXPECT_TRUE(pages.Page(page).Tick(b)) << "unticking " << a << " leaves " << b;
    }
  }
}

TEST(SettingsModel, ImmediateControlsWriteTheirFieldsAtOnce) {
  ProcessSettings s;
  // Switched on beforehand so that the clearing by the first rule is visible in the field.
  s.correctbypaper.on = 1;
  SettingsPages pages = Loaded(s);

  // "倾斜校正" ticked clears deskew by paper area and asks for the main
  // window's boxes; "按纸张区域纠偏" ticked clears deskew.
  pages.page1.ticks[1165] = true;
  // The result tells the caller that the main window's boxes need refreshing. The rule for 1124 on
  // page 3 returns false although it changes a field, so the result must not be read as "something
  // was stored".
  EXPECT_TRUE(ApplyControlRule(s, pages, 0, 1165));
  EXPECT_EQ(s.correctbypaper.on, 0);
  EXPECT_FALSE(pages.page3.Tick(1124));
  pages.page3.ticks[1124] = true;
  EXPECT_FALSE(ApplyControlRule(s, pages, 2, 1124));
  EXPECT_EQ(s.correct.on, 0);
  EXPECT_FALSE(pages.page1.Tick(1165));
  pages.page1.ticks[1125] = true;
  // This rule asks for the refresh too, yet leaves its own enable flag to the save.
  EXPECT_TRUE(ApplyControlRule(s, pages, 0, 1125));
  EXPECT_EQ(s.rmbkcolor.on, 0) << "the box is stored by the save";

  // The unit lists of cut white edges and filled borders store their unit and
  // show that unit's set, converting nothing; the black-border unit only shows.
  pages.page1.texts[1221] = "99";
  pages.page1.items[1142] = 0;
  // The rule refills the edits from the stored values, so the typed 99 is lost and the stored
  // pixel value 25 appears.
  ApplyControlRule(s, pages, 0, 1142);
  EXPECT_EQ(s.cutwhite.margin, 0);
  EXPECT_EQ(pages.page1.Text(1221), "25");
  EXPECT_EQ(pages.page1.Text(1259), "25");
  pages.page1.items[1142] = 1;
  ApplyControlRule(s, pages, 0, 1142);
  // Going back shows the stored millimetre value. 25 pixels were not converted into 3.0; the two
  // sets are independent.
  EXPECT_EQ(pages.page1.Text(1221), "3.0");

  pages.page3.items[1035] = 1;
  ApplyControlRule(s, pages, 2, 1035);
  EXPECT_EQ(s.fillborder.unit, 1);
  EXPECT_EQ(pages.page3.Text(1144), "10.0");
  EXPECT_EQ(pages.page3.Text(1161), "8.0");

  pages.page1.items[1374] = 1;
  ApplyControlRule(s, pages, 0, 1374);
  // Item 1 is selected but the field still holds 0, in contrast to the two unit lists above.
  EXPECT_EQ(s.rmblackborder.unit, 0);
  EXPECT_EQ(pages.page1.Text(1188), "15.0");
  EXPECT_EQ(pages.page1.Text(1363), "0.0");

  // The swatch's colour.
  ChooseSwatchColour(s, pages.page2, MakeColorRef(1, 2, 3));
  EXPECT_EQ(s.modifycolor.bkcolor, MakeColorRef(1, 2, 3));
  EXPECT_EQ(pages.page2.Text(1125), "2, 1, 3");
}

TEST(SettingsModel, ControlsThatShowOrEnableOthers) {
  ProcessSettings s;
  s.rmblankpage.type = 2;
  SettingsPages pages = Loaded(s);
  // References into pages, so the checks see each rule's changes without fetching the page again.
  ControlStates& p1 = pages.page1;
  ControlStates& p2 = pages.page2;
  ControlStates& p3 = pages.page3;

  // Blank pages: switching the type shows the stored values, not what was typed.
  EXPECT_TRUE(p2.Tick(1063));
  EXPECT_FALSE(p2.enabled[1123]);
  p2.texts[9122] = "9.9";
  // No tick is set beforehand: for these choices the rule itself ticks the chosen button and
  // clears its neighbour.
  ApplyControlRule(s, pages, 1, 1056);
  EXPECT_TRUE(p2.Tick(1056));
  EXPECT_FALSE(p2.Tick(1063));
  // Each type has a stored percentage of its own, 1.0 here and 0.1 for the other, so the rule must
  // refill the edit when the type changes.
  EXPECT_EQ(p2.Text(9122), "1.0");
  EXPECT_EQ(p2.Text(1123), "128");
  EXPECT_TRUE(p2.enabled[1123]);
  p2.texts[9122] = "9.9";
  ApplyControlRule(s, pages, 1, 1063);
  EXPECT_EQ(p2.Text(9122), "0.1");
  EXPECT_FALSE(p2.enabled[1123]);

  // Pictures: item 0 disables the picture sliders and stroke list; 1 and 2
  // choose a stroke width.
  EXPECT_FALSE(p1.enabled[5184]);
  p1.items[5185] = 1;
  ApplyControlRule(s, pages, 0, 5185);
  EXPECT_TRUE(p1.enabled[1054]);
  // The order is not by width: item 1 brings stroke 8 and item 2 brings stroke 5.
  EXPECT_EQ(p1.Item(5184), 2);  // "8"
  p1.items[5185] = 2;
  ApplyControlRule(s, pages, 0, 5185);
  EXPECT_EQ(p1.Item(5184), 1);  // "5"

  // Image type and colour strategy.
  EXPECT_TRUE(p1.Tick(1133));
  EXPECT_TRUE(p1.Tick(7044));
  EXPECT_FALSE(p1.enabled[1171]) << "colours kept: the strategy is not used";
  p1.ticks[1242] = true;
  // Choosing 1242 gives up keeping the colours, which is what makes the strategy and its colour
  // difference usable.
  ApplyControlRule(s, pages, 0, 1242);
  EXPECT_FALSE(p1.Tick(7044));
  EXPECT_TRUE(p1.enabled[1171]);
  EXPECT_TRUE(p1.enabled[6222]);
  p1.ticks[1129] = true;
  // This image type disables both the keep-colours button and the strategy edit, even though
  // keep-colours was already unticked.
  ApplyControlRule(s, pages, 0, 1129);
  EXPECT_FALSE(p1.Tick(1133));
  EXPECT_FALSE(p1.enabled[7044]);
  EXPECT_FALSE(p1.enabled[1171]);
  p1.ticks[5221] = true;
  ApplyControlRule(s, pages, 0, 5221);
  // The result is a position in the given list, not a control number. Position 2 is 5221, which
  // also proves that 6224 and 5219 are unticked.
  EXPECT_EQ(p1.FirstTicked({6224, 5219, 5221, 6222}), 2);

  // Enhancement modes.
  ApplyControlRule(s, pages, 0, 1326);
  EXPECT_TRUE(p1.Tick(1326));
  EXPECT_FALSE(p1.Tick(9103));
  EXPECT_FALSE(p1.shown[5179]);
  EXPECT_TRUE(p1.shown[15181]);
  EXPECT_EQ(p1.Text(21047), "[0, 1]之间图像变亮，大于1颜色变深");
  // The gamma edit is hidden, but the label beside it stays visible with another text.
  ApplyControlRule(s, pages, 0, 1334);
  EXPECT_FALSE(p1.shown[15181]);
  EXPECT_TRUE(p1.shown[21047]);
  EXPECT_EQ(p1.Text(21047), "自动适配GAMMA值");

  // Thresholds, text region and size type.
  p1.items[1143] = 1;
  ApplyControlRule(s, pages, 0, 1143);
  EXPECT_TRUE(p1.enabled[1139]);
  p1.items[5182] = 1;
  ApplyControlRule(s, pages, 0, 5182);
  // Choosing item 1 of the region list greys out the border edits.
  EXPECT_FALSE(p1.enabled[1188]);
  // State left by loading: with the default size type the pixel width is disabled and the range
  // list is usable. Item 1 of 5158 reverses this below.
  EXPECT_FALSE(p3.enabled[1118]);
  EXPECT_TRUE(p3.enabled[5161]);
  p3.items[5158] = 1;
  ApplyControlRule(s, pages, 2, 5158);
  EXPECT_TRUE(p3.enabled[1118]);
  EXPECT_FALSE(p3.enabled[1120]);
  EXPECT_FALSE(p3.enabled[5160]);

  // A moved slider's label.
  p2.positions[5165] = 33;
  ApplyControlRule(s, pages, 1, 5165);
  EXPECT_EQ(p2.Text(5162), "33");
  ProcessSettings unchanged;
  // The type was changed before loading, so the comparison object needs the same change.
  unchanged.rmblankpage.type = 2;
  EXPECT_TRUE(s == unchanged) << "none of these stores a field";
}

// ---------------------------------------------------------------------------
// Order captions

TEST(SettingsModel, GroupCaptionsCarryTheOrderInFullWidthDigits) {
  // Each decimal digit is replaced on its own, so 21 becomes two full-width characters.
  EXPECT_EQ(FullWidthNumber(8), "８");
  EXPECT_EQ(FullWidthNumber(21), "２１");

  SettingsPages pages;
  ShowResourceCaptions(pages);
  EXPECT_EQ(pages.page1.Text(1236), "倾斜校正【８】");
  EXPECT_EQ(pages.page3.Text(1272), "修改DPI【２１】");
  EXPECT_EQ(pages.page3.Text(1241), "输出尺寸【２０】");

  std::vector<OperationOrderEntry> order;
  ResetOperationOrder(order);
  // The number is the operation's place in the list, counted from 1. The resource captions put the
  // resolution at 21 and the output size at 20; the default order swaps them, which proves that
  // the captions were rewritten from the list.
  UpdateOrderCaptions(order, pages);
  EXPECT_EQ(pages.page1.Text(1235), "去底色【１】");
  EXPECT_EQ(pages.page1.Text(1236), "倾斜校正【８】");
  EXPECT_EQ(pages.page2.Text(1314), "根据背景色切边 (选中的颜色的区域不切掉）【１１】");
  EXPECT_EQ(pages.page3.Text(1272), "修改DPI【２０】");
  EXPECT_EQ(pages.page3.Text(1241), "输出尺寸【２１】");
  EXPECT_EQ(pages.page3.Text(1274), "文字二值化【１８】") << "keeps its resource caption";
  EXPECT_EQ(pages.page3.Text(1351), "文件保存【２２】");

  // "修改DPI" moved to the top.
  auto dpi = std::find_if(order.begin(), order.end(), [](auto& e) { return e.bit == kOpChangeDpi; });
  // Moves one entry to the front and shifts those that stood before it down by one, so 去底色 goes
  // from 1 to 2 while the output size, which stood after it, stays at 21. The entry must have been
  // found, or dpi + 1 would run past the end.
  std::rotate(order.begin(), dpi, dpi + 1);
  UpdateOrderCaptions(order, pages);
  EXPECT_EQ(pages.page3.Text(1272), "修改DPI【１】");
  EXPECT_EQ(pages.page1.Text(1235), "去底色【２】");
  EXPECT_EQ(pages.page3.Text(1241), "输出尺寸【２１】");
}
