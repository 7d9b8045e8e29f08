/*
 * Checks the values a new ProcessSettings holds, what RestoreDefaultSettings puts back, and the
 * enable flag of each operation. Start values and restored defaults are separate sets that differ
 * in places, so the field table lists both. Restoring overwrites what was changed, except for a
 * few choices that survive it. The flags are reached by operation bit, with OperationTable
 * supplying the bits.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/Operations.h"
#include "core/ProcessSettings.h"

using namespace velodoc;

namespace {
// One row per field: how to read it, its value in a new record and its value after a restore.
struct FieldCase {
  const char* name;
  // Widening to double lets int and float fields share one table. The expected value of a float
  // field that is not exact in binary needs the f suffix: 0.15f widens to about 0.150000006, which
  // is not the double 0.15.
  std::function<double(const ProcessSettings&)> get;
  double start;
  double restored;
};

// A sample across every group, the two fields whose start values differ from
// their defaults included.
const FieldCase kFields[] = {
    {"rmbkcolor.bright", [](auto& s) { return s.rmbkcolor.bright; }, 40, 40},
    {"rmbkcolor.colorsatuation", [](auto& s) { return s.rmbkcolor.colorsatuation; }, 0.15f, 0.15f},
    {"rmbkcolor.colorradius", [](auto& s) { return s.rmbkcolor.colorradius; }, 0.1f, 2.0f},
    {"rmbkcolor.strokewidth", [](auto& s) { return s.rmbkcolor.strokewidth; }, 5, 5},
    {"correct.angle", [](auto& s) { return s.correct.angle; }, 5, 5},
    {"correct.autotryother", [](auto& s) { return s.correct.autotryother; }, 1, 1},
    {"correct.fillcolor", [](auto& s) { return s.correct.fillcolor; }, 1, 1},
    {"autocontrast.gamma", [](auto& s) { return s.autocontrast.gamma; }, 1.5f, 1.5f},
    {"rmblackboard.whiteframewid", [](auto& s) { return s.rmblackboard.whiteframewid; }, 2.0, 2.0},
    {"rmblackborder.threhold", [](auto& s) { return s.rmblackborder.threhold; }, 160, 160},
    {"rmblackborder.leftmm", [](auto& s) { return s.rmblackborder.leftmm; }, 15.0, 15.0},
    {"rmblackborder.largeratio", [](auto& s) { return s.rmblackborder.largeratio; }, 1.0, 1.0},
    {"center.checkscalehor", [](auto& s) { return s.center.checkscalehor; }, 2.0, 2.0},
    {"cutwhite.margin", [](auto& s) { return s.cutwhite.margin; }, 1, 1},
    {"cutwhite.toppixel", [](auto& s) { return s.cutwhite.toppixel; }, 25, 25},
    {"cutwhite.maxcutver", [](auto& s) { return s.cutwhite.maxcutver; }, 4.0, 4.0},
    {"cutbybkcolor.contentratio", [](auto& s) { return s.cutbybkcolor.contentratio; }, 50.0, 50.0},
    {"cutbybkcolor.checkwidth", [](auto& s) { return s.cutbybkcolor.checkwidth; }, 1, 1},
    {"bindhole.thresholdmax", [](auto& s) { return s.bindhole.thresholdmax; }, 160, 160},
    {"bindhole.fillcolor", [](auto& s) { return s.bindhole.fillcolor; }, 2, 2},
    {"rmstains.areamax", [](auto& s) { return s.rmstains.areamax; }, 4.0, 4.0},
    {"rmstains.radius", [](auto& s) { return s.rmstains.radius; }, 0.3f, 0.3f},
    {"rmredseal.erase", [](auto& s) { return s.rmredseal.erase; }, 20, 20},
    {"strenredseal.strenvalue", [](auto& s) { return s.strenredseal.strenvalue; }, 30, 30},
    {"rmblankpage.type", [](auto& s) { return s.rmblankpage.type; }, 2, 2},
    {"rmblankpage.textpercent", [](auto& s) { return s.rmblankpage.textpercent; }, 0.1f, 0.1f},
    {"modifycolor.bkcolor", [](auto& s) { return s.modifycolor.bkcolor; }, 12974590, 12974590},
    {"rotatetextdirect.threhold", [](auto& s) { return s.rotatetextdirect.threhold; }, 200, 200},
    {"fillborder.top", [](auto& s) { return s.fillborder.top; }, 4.0, 4.0},
    {"fillborder.bottommm", [](auto& s) { return s.fillborder.bottommm; }, 8.0, 8.0},
    {"dpi.dst", [](auto& s) { return s.dpi.dst; }, 300, 300},
    {"output.heipixel", [](auto& s) { return s.output.heipixel; }, 3508, 3508},
    {"output.rangemax", [](auto& s) { return s.output.rangemax; }, 1, 1},
    {"filesave.jpgquality", [](auto& s) { return s.filesave.jpgquality; }, 85, 85},
    {"filesave.retaincolor", [](auto& s) { return s.filesave.retaincolor; }, 1, 1},
    {"rmcolor.colordelta", [](auto& s) { return s.rmcolor.colordelta; }, 20, 20},
    {"rmcolor.radius", [](auto& s) { return s.rmcolor.radius; }, 0.5f, 0.1f},
    {"binarize.ignorered", [](auto& s) { return s.binarize.ignorered; }, 1, 1},
    {"correctbypaper.paperlighter", [](auto& s) { return s.correctbypaper.paperlighter; }, 1, 1},
};
}  // namespace

TEST(ProcessSettings, StartValuesAndDefaults) {
  // Never passed through a restore, so it shows the values of construction alone.
  ProcessSettings start;
  ProcessSettings restored;
  restored.rmbkcolor.bright = -7;  // anything the operator changed
  // Must come back as 0.1, the default, and not as 0.5, the start value; a restore that merely
  // assigned a new record would fail here.
  restored.rmcolor.radius = 3.0f;
  RestoreDefaultSettings(restored);
  for (const auto& f : kFields) {
    // Adds the field name to a failure, since the expectations below are the same lines for every
    // row.
    SCOPED_TRACE(f.name);
    EXPECT_DOUBLE_EQ(f.get(start), f.start);
    EXPECT_DOUBLE_EQ(f.get(restored), f.restored);
  }
}

// The first pass looks at a newly constructed record, the second at one that was restored after
// every flag had been switched on.
TEST(ProcessSettings, OnlyDeskewEnabledAtStartAndAfterRestore) {
  ProcessSettings s;
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& e : OperationTable())
      EXPECT_EQ(s.EnableFlag(e.bit), e.bit == kOpDeskew ? 1 : 0) << e.name;
    // With all flags set, the restore has to clear each one but deskew; otherwise the second pass
    // would prove nothing about clearing.
    for (const auto& e : OperationTable()) s.SetEnableFlag(e.bit, 1);
    RestoreDefaultSettings(s);
  }
}

// Three choices survive the restore, while neighbours in the same groups do not: leftmm goes from
// 33 back to 10 although unit beside it stays 1.
TEST(ProcessSettings, RestoreKeepsTheThreeChoices) {
  ProcessSettings s;
  s.fillborder.unit = 1;    // 毫米
  s.output.cutside = 1;     // 切掉留白大的一侧
  s.filesave.filetype = 2;  // 全转为JPG
  s.fillborder.leftmm = 33.0f;
  // A choice outside the three kept ones, set as the contrast: it must return to 0.
  s.edgeop.choice = 3;
  RestoreDefaultSettings(s);
  EXPECT_EQ(s.fillborder.unit, 1);
  EXPECT_EQ(s.output.cutside, 1);
  EXPECT_EQ(s.filesave.filetype, 2);
  EXPECT_EQ(s.edgeop.choice, 0);
  EXPECT_FLOAT_EQ(s.fillborder.leftmm, 10.0f);
  EXPECT_FLOAT_EQ(s.fillborder.rightmm, 10.0f);
  EXPECT_FLOAT_EQ(s.fillborder.topmm, 8.0f);
  EXPECT_FLOAT_EQ(s.fillborder.bottommm, 8.0f);
}

// Writing and reading must agree on the field behind each bit, so both values are written and read
// back for every table entry.
TEST(ProcessSettings, EnableFlagsRoundTripForEveryOperation) {
  ProcessSettings s;
  for (const auto& e : OperationTable()) {
    s.SetEnableFlag(e.bit, 1);
    EXPECT_EQ(s.EnableFlag(e.bit), 1) << e.name;
    s.SetEnableFlag(e.bit, 0);
    EXPECT_EQ(s.EnableFlag(e.bit), 0) << e.name;
  }
  // The bit above the highest one in the table belongs to no operation and reads as 0.
  EXPECT_EQ(s.EnableFlag(0x200000), 0);
}
