/*
 * Drives the main window the way an operator does: widgets are found by their numbered object
 * names, clicked, and their texts and states read back. A recorder answers the folder choosers and
 * collects the message boxes. The batch tests put FakeBatchControl behind the window, whose worker
 * advances only on Release, so the state between two images can be checked; its counters move when
 * the window handles posted messages, hence the waits. Modal windows block the caller, so the code
 * that inspects them is queued on a timer before they open.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <fstream>
#include <functional>
#include <thread>

#include "app/CpuCores.h"
#include "app/MainWindowTexts.h"
#include "app/VelodocApp.h"
#include "app/VelodocDlg.h"
#include "core/DetectSettings.h"
#include "core/Files.h"
#include "core/Messages.h"
#include "core/Operations.h"
#include "core/ProcessSettings.h"
#include "manual/ManualDlg.h"
#include "platform/ui/ColorGroupBox.h"
#include "platform/ui/LinkCtrl.h"
#include "platform/ui/UiRecorder.h"
#include "tests/app/FakeBatchControl.h"
#include "tests/ui/QtTestApp.h"

using namespace velodoc;
using velodoc::testing::FakeBatchControl;
namespace fs = std::filesystem;

namespace {

std::string S(const QString& q) {
  return q.toStdString();
}

// Every control the window numbers.
const int kNumberedControls[] = {10,   14,   11,   1047, 13,   12,   5147, 1276, 7042, 1145, 1162, 1164,
                                 5146, 1203, 1000, 3,    1152, 1008, 7,    1009, 15,   8,    9,    1191,
                                 1174, 5144, 5145, 5188, 5149, 1115, 1058, 9118, 1141, 5148, 5150, 5151,
                                 5152, 1116, 1117, 1298, 1198, 1270, 1211, 5130, 1267, 5131, 1269, 5132,
                                 1274, 1271, 1272, 1322, 1091, 1129, 1268, 1002, 1096};
// These boxes show on the processing tab and are hidden on the inspection tab; the list below is
// the reverse. TabSwitch relies on both lists.
const int kOperationBoxes[] = {5144, 5145, 5188, 5149, 1115, 1058, 9118, 1141};
const int kInspectionBoxes[] = {5148, 5150, 5151, 5152, 1116, 1117, 1298};

using velodoc::testing::WaitFor;

// Gives each test default settings, an empty folder of its own and recorded UI services. Tests
// that need no batch build CVelodocDlg directly; the others go through MakeWindow, which also
// fills in `fake`.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings and the operation order are global objects that the windows edit in place, so
    // without this reset the flags ticked in one test would show up in the next.
    TheProcessSettings() = ProcessSettings();
    TheDetectSettings() = DetectSettings();
    ResetOperationOrder(OperationOrder());
    // Process id and test name together keep test processes running at the same time out of each
    // other's folders.
    temp = fs::temp_directory_path() / ("velodoc_mainwin_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(temp);
    fs::create_directories(temp);
  }
  void TearDown() override { fs::remove_all(temp); }

  // A window with the fake controller.
  std::unique_ptr<CVelodocDlg> MakeWindow() {
    // The window calls this factory with itself as the view and owns the result. `fake` is only a
    // borrowed pointer, taken before ownership is handed over, and it dangles once the window is
    // destroyed.
    return std::make_unique<CVelodocDlg>(nullptr, [this](IBatchView& view) {
      auto f = std::make_unique<FakeBatchControl>(view);
      fake = f.get();
      return f;
    });
  }

  // Yields null when no child has that number or when it is not a T, so a wrong type here ends in
  // a null dereference at the caller.
  template <class T>
  static T* Ctl(CVelodocDlg& dlg, int id) {
    return dlg.findChild<T*>(QString("ctl%1").arg(id));
  }
  static QCheckBox* Box(CVelodocDlg& dlg, int id) { return Ctl<QCheckBox>(dlg, id); }
  static void ClickLink(CVelodocDlg& dlg, int id) { Ctl<CLinkCtrl>(dlg, id)->Click(); }
  static std::string Text(CVelodocDlg& dlg, int id) { return S(dlg.ControlText(id)); }

  // Declared ahead of useRecorder, which holds a reference to it: members are destroyed in reverse
  // order, so the recorder outlives its registration.
  ui::CUiRecorder rec;
  ui::ScopedUiServices useRecorder{rec};
  // Stays null in tests that do not call MakeWindow.
  FakeBatchControl* fake = nullptr;
  fs::path temp;
};

}  // namespace

// ---------------------------------------------------------------------------
// Start-up

TEST_F(MainWindow, EveryNumberedControlIsThereOnce) {
  CVelodocDlg dlg;
  // Counting all matches catches a number given to two widgets as well as a missing one; findChild
  // would return the first and hide the duplicate.
  for (int id : kNumberedControls) {
    const auto found = dlg.findChildren<QWidget*>(QString("ctl%1").arg(id));
    EXPECT_EQ(found.size(), 1) << "control " << id;
  }
  // Menu commands are actions, not widgets, so the search above would not find them.
  for (int id : {32796, 32802, 32805, 32815, 32822, 32817, 32819, 32824, 32774})
    EXPECT_NE(dlg.findChild<QAction*>(QString("ctl%1").arg(id)), nullptr) << "command " << id;
}

TEST_F(MainWindow, CaptionAndStartUpState) {
  CVelodocDlg dlg;
  EXPECT_EQ(S(dlg.windowTitle()), "维洛图文工坊 7.6.05");
  EXPECT_EQ(S(CVelodocDlg::CaptionText()), "维洛图文工坊 7.6.05");
  EXPECT_EQ(Text(dlg, 1002), "开始处理");
  // The idle progress line is a single space, unlike the status line below, which is really empty.
  EXPECT_EQ(Text(dlg, 1009), " ");
  EXPECT_EQ(Text(dlg, 1096), "");
  EXPECT_EQ(Text(dlg, 1211), "倾斜校正") << "at start-up only deskew is on";
  EXPECT_TRUE(Ctl<QPushButton>(dlg, 1002)->isDefault());
  EXPECT_TRUE(Ctl<QWidget>(dlg, 15)->isHidden());
  EXPECT_TRUE(Box(dlg, 1162)->isChecked());
  EXPECT_TRUE(Box(dlg, 1164)->isChecked());
  EXPECT_FALSE(Box(dlg, 5146)->isChecked());
  EXPECT_TRUE(Ctl<QRadioButton>(dlg, 7042)->isChecked());
  EXPECT_FALSE(Ctl<QRadioButton>(dlg, 1145)->isChecked());
  // Label, edit and button of the destination stay hidden as long as 1145, saving into a new
  // folder, is not selected.
  for (int id : {1152, 1008, 7}) EXPECT_TRUE(Ctl<QWidget>(dlg, id)->isHidden()) << id;
  EXPECT_TRUE(Ctl<QLineEdit>(dlg, 1000)->isReadOnly());
  EXPECT_TRUE(Ctl<QLineEdit>(dlg, 1008)->isReadOnly());
  EXPECT_EQ(dlg.RunState(), 0);
  EXPECT_TRUE(dlg.IsProcessTab());
  EXPECT_FALSE(dlg.WorkFolder().empty());
  EXPECT_TRUE(fs::is_directory(dlg.WorkFolder()));
  for (int id : {1164, 5146, 1091}) EXPECT_FALSE(Ctl<QWidget>(dlg, id)->toolTip().isEmpty()) << id;
  EXPECT_EQ(S(Ctl<QWidget>(dlg, 1091)->toolTip()), "建议不要大于实际CPU核数");
  EXPECT_TRUE(rec.Boxes().empty());
}

TEST_F(MainWindow, StartUpTextsComeFromTheChineseTable) {
  CVelodocDlg dlg;
  // The table is indexed by row and then by language: column 0 is Chinese, column 1 English.
  // LangTextControls names the controls that take their text from each row.
  const auto& table = LangTextTable();
  for (const LangTextRow& row : LangTextControls())
    for (int id : row.controls) EXPECT_EQ(Text(dlg, id), table[row.row][0]) << "row " << row.row;
  EXPECT_EQ(Text(dlg, 1198), "执行顺序:") << "the table's ASCII colon replaces the built one";
  EXPECT_EQ(Text(dlg, 1117), "幅面检测");
  EXPECT_EQ(Text(dlg, 11), "更多功能...");
}

TEST_F(MainWindow, ConcurrencyListAndItsDefault) {
  CVelodocDlg dlg;
  auto* list = Ctl<QComboBox>(dlg, 1091);
  ASSERT_EQ(list->count(), 7);
  const int entries[] = {1, 2, 4, 6, 8, 10, 12};
  // The number is kept twice, as visible text and as item data; both must agree for each of the
  // seven entries.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(S(list->itemText(i)), std::to_string(entries[i]));
    EXPECT_EQ(list->itemData(i).toInt(), entries[i]);
  }
  // The default depends on the machine, so the expected value is computed from the same two core
  // counts instead of being written down.
  EXPECT_EQ(dlg.SelectedConcurrency(),
            DefaultConcurrency(QueryCpuCoreCount(), std::thread::hardware_concurrency()));
  EXPECT_GT(dlg.SelectedConcurrency(), 0) << "the list never stays without a selection";
  EXPECT_TRUE(dlg.SelectConcurrency(12));
  EXPECT_EQ(dlg.SelectedConcurrency(), 12);
  // Only listed values can be selected, and 5 lies between the entries 4 and 6.
  EXPECT_FALSE(dlg.SelectConcurrency(5));
}

TEST_F(MainWindow, ChineseGlyphsAreInTheWindowsFonts) {
  CVelodocDlg dlg;
  // A widget can carry a font of its own, so the window, a link and a group box are checked
  // separately.
  for (QWidget* w : {static_cast<QWidget*>(&dlg), Ctl<QWidget>(dlg, 1129), Ctl<QWidget>(dlg, 1276)}) {
    const QFontMetrics fm(w->font());
    for (char32_t c : std::u32string_view(U"维洛图文工坊开始处理质检")) {
      EXPECT_TRUE(fm.inFontUcs4(c)) << S(w->objectName()) << " lacks U+" << std::hex << uint32_t(c);
    }
    // A private-use code point serves as the counter-check: if it were reported as present, the
    // loop above would prove nothing.
    EXPECT_FALSE(fm.inFontUcs4(0x10FFFD)) << "the check tells a missing glyph";
  }
}

// ---------------------------------------------------------------------------
// Folders and save target

TEST_F(MainWindow, FolderChoosersFillTheEditsAndStartAtTheLastChoice) {
  CVelodocDlg dlg;
  const fs::path src = temp / "源目录";
  const fs::path dst = temp / "out";
  fs::create_directories(src);
  fs::create_directories(dst);
  std::ofstream(temp / "file.jpg") << "x";

  // The recorder hands these out in order, one per chooser: a folder, a cancel, a plain file, then
  // the destination.
  rec.folderAnswers = {src, std::nullopt, temp / "file.jpg", dst};
  Ctl<QPushButton>(dlg, 3)->click();
  EXPECT_EQ(dlg.m_szSrcDir, src);
  EXPECT_EQ(S(Ctl<QLineEdit>(dlg, 1000)->text()), src.string());
  Ctl<QPushButton>(dlg, 3)->click();  // cancelled
  Ctl<QPushButton>(dlg, 3)->click();  // not a folder
  // Both the cancel and the plain file must leave the earlier choice standing, in the member as
  // well as in the edit.
  EXPECT_EQ(dlg.m_szSrcDir, src);
  EXPECT_EQ(S(Ctl<QLineEdit>(dlg, 1000)->text()), src.string());
  Ctl<QPushButton>(dlg, 7)->click();
  EXPECT_EQ(dlg.m_szDstDir, dst);
  EXPECT_EQ(S(Ctl<QLineEdit>(dlg, 1008)->text()), dst.string());

  const auto choosers = rec.Choosers();
  ASSERT_EQ(choosers.size(), 4u);
  EXPECT_EQ(choosers[0].title, "请选择目录");
  // Nothing had been chosen yet, so the first chooser gets no starting folder.
  EXPECT_EQ(choosers[0].start, fs::path());
  EXPECT_EQ(choosers[1].start, src) << "reopening starts at the folder chosen before";
  EXPECT_EQ(choosers[3].title, "请选择要保存的目录");
  EXPECT_EQ(choosers[0].owner, &dlg);
}

TEST_F(MainWindow, SaveTargetShowsAndHidesTheDestination) {
  CVelodocDlg dlg;
  // Asks isHidden, not isVisible: this window is never shown, so isVisible would be false for its
  // children whatever the save target is.
  auto destShown = [&] {
    for (int id : {1152, 1008, 7})
      if (Ctl<QWidget>(dlg, id)->isHidden()) return false;
    return true;
  };
  Ctl<QRadioButton>(dlg, 1145)->click();
  EXPECT_TRUE(dlg.m_bSaveToNewDir);
  EXPECT_TRUE(destShown());
  EXPECT_FALSE(Ctl<QRadioButton>(dlg, 7042)->isChecked());
  Ctl<QRadioButton>(dlg, 1145)->click();  // clicking the selected one keeps it
  EXPECT_TRUE(Ctl<QRadioButton>(dlg, 1145)->isChecked());
  Ctl<QRadioButton>(dlg, 7042)->click();
  EXPECT_FALSE(dlg.m_bSaveToNewDir);
  EXPECT_FALSE(destShown());
  EXPECT_TRUE(Ctl<QRadioButton>(dlg, 7042)->isChecked());

  // The setter has to bring the member, the radio buttons and the destination controls along just
  // as a click does.
  dlg.SetSaveToNewFolder(1);
  EXPECT_TRUE(dlg.m_bSaveToNewDir);
  EXPECT_TRUE(destShown());
  EXPECT_TRUE(Ctl<QRadioButton>(dlg, 1145)->isChecked());
  dlg.SetSaveToNewFolder(0);
  EXPECT_FALSE(dlg.m_bSaveToNewDir);
  EXPECT_FALSE(destShown());
  EXPECT_TRUE(Ctl<QRadioButton>(dlg, 7042)->isChecked());
}

// ---------------------------------------------------------------------------
// Operation boxes and the order text

TEST_F(MainWindow, BlackBackgroundAndBlackBordersExcludeEachOther) {
  CVelodocDlg dlg;
  ProcessSettings& s = TheProcessSettings();
  Box(dlg, 5149)->click();  // 去黑边
  EXPECT_EQ(s.rmblackborder.on, 1);
  // Deskew was on first, yet the new step is listed before it: the text follows the operation
  // order, not the order of the clicks.
  EXPECT_EQ(Text(dlg, 1211), "去黑边  -->  倾斜校正");
  // Ticking one of the pair clears the other's flag and its box. The reverse direction follows two
  // clicks later.
  Box(dlg, 5188)->click();  // 去黑底
  EXPECT_EQ(s.rmblackboard.on, 1);
  EXPECT_EQ(s.rmblackborder.on, 0);
  EXPECT_FALSE(Box(dlg, 5149)->isChecked());
  EXPECT_EQ(Text(dlg, 1211), "去黑底  -->  倾斜校正");
  Box(dlg, 5149)->click();
  EXPECT_EQ(s.rmblackboard.on, 0);
  EXPECT_FALSE(Box(dlg, 5188)->isChecked());
  Box(dlg, 5149)->click();  // unticking clears only its own flag
  EXPECT_EQ(s.rmblackborder.on, 0);
  EXPECT_EQ(s.rmblackboard.on, 0);
  EXPECT_EQ(Text(dlg, 1211), "倾斜校正");
}

TEST_F(MainWindow, CentringClearsTheTwoEdgeCuts) {
  CVelodocDlg dlg;
  ProcessSettings& s = TheProcessSettings();
  // Written straight into the settings, past the boxes, so the window has to be told to rebuild
  // its text.
  s.cutwhite.on = 1;
  s.cutbybkcolor.on = 1;
  dlg.RefreshOrderText();
  EXPECT_EQ(Text(dlg, 1211), "倾斜校正  -->  白纸黑字切白边  -->  根据背景色切边");
  Box(dlg, 1058)->click();
  EXPECT_EQ(s.center.on, 1);
  EXPECT_EQ(s.cutwhite.on, 0);
  EXPECT_EQ(s.cutbybkcolor.on, 0);
  EXPECT_EQ(s.edgeop.choice, 0) << "the boxes leave the edge-step choice alone";
  EXPECT_EQ(Text(dlg, 1211), "倾斜校正  -->  自动居中");
  Box(dlg, 1058)->click();
  EXPECT_EQ(Text(dlg, 1211), "倾斜校正") << "unticking does not bring the edge cuts back";
}

TEST_F(MainWindow, EachOperationBoxSetsItsOwnFlag) {
  CVelodocDlg dlg;
  // Deskew is on by default and would make its box start ticked, turning the first click below
  // into an unticking.
  TheProcessSettings().correct.on = 0;
  dlg.SyncOperationChecks();
  for (const OperationBox& box : OperationBoxes()) {
    EXPECT_FALSE(Box(dlg, box.control)->isChecked()) << box.control;
    // The second click switches the operation off again, so each box is tested with the others off
    // and the pairs that exclude each other cannot interfere.
    Box(dlg, box.control)->click();
    EXPECT_NE(TheProcessSettings().EnableFlag(box.bit), 0) << box.control;
    Box(dlg, box.control)->click();
    EXPECT_EQ(TheProcessSettings().EnableFlag(box.bit), 0) << box.control;
  }
}

TEST_F(MainWindow, OrderTextFollowsTheOperatorsOrder) {
  CVelodocDlg dlg;
  ProcessSettings& s = TheProcessSettings();
  struct Case {
    std::vector<int32_t> on;
    bool reversed;
    const char* text;
  };
  const Case cases[] = {
      {{}, false, "无"},
      {{kOpRemoveBackground, kOpDeskew, kOpCenterContent}, false, "去底色  -->  倾斜校正  -->  自动居中"},
      {{kOpRemoveBackground, kOpDeskew, kOpCenterContent}, true, "自动居中  -->  倾斜校正  -->  去底色"},
      {{kOpRotateByText, kOpFixedOutputSize, kOpBinarizeText, kOpDeskewByPaper, kOpChangeDpi},
       false,
       "文字(90,180,270)度旋正  -->  文字二值化  -->  按纸张区域纠偏  -->  修改DPI  -->  固定输出尺寸"},
      {{kOpRemoveRedStamp, kOpStrengthenRedStamp, kOpRemoveBlankPage, kOpRemoveStains},
       false,
       "去污点  -->  去红印章  -->  加强红印章  -->  去除空白页"},
  };
  // The bits of a case are a set: fixed output size is given second in the fourth case but comes
  // out last, because the text walks the operation order. Cases two and three switch on the same
  // bits and differ only in that order, which gives mirrored texts.
  for (const Case& c : cases) {
    s = ProcessSettings();
    s.correct.on = 0;
    for (int32_t bit : c.on) s.SetEnableFlag(bit, 1);
    // Restores the default order each time round, otherwise the reversal made for the third case
    // would carry over into the fourth.
    ResetOperationOrder(OperationOrder());
    if (c.reversed) std::reverse(OperationOrder().begin(), OperationOrder().end());
    // Flags and order were changed behind the window's back, so the sync call is what makes the
    // text current.
    dlg.SyncDeskewAndBkColorChecks();
    EXPECT_EQ(Text(dlg, 1211), c.text);
  }
}

TEST_F(MainWindow, FlagsSetElsewhereShowAfterASync) {
  CVelodocDlg dlg;
  // As after applying a template that enables binding-hole removal.
  TheProcessSettings().bindhole.on = 1;
  // One call must refresh the tick of the box as well as the order text.
  dlg.SyncDeskewAndBkColorChecks();
  EXPECT_TRUE(Box(dlg, 1115)->isChecked());
  EXPECT_EQ(Text(dlg, 1211), "去装订孔  -->  倾斜校正");
}

// ---------------------------------------------------------------------------
// Inspection boxes, tabs and language

TEST_F(MainWindow, InspectionBoxesAndTheirItemText) {
  CVelodocDlg dlg;
  Ctl<QPushButton>(dlg, 9)->click();
  EXPECT_EQ(Text(dlg, 1211), "倾斜检测") << "at start-up only the skew item is on";
  Box(dlg, 5150)->click();
  Box(dlg, 1298)->click();
  EXPECT_TRUE(TheDetectSettings().blackbordercheck);
  EXPECT_TRUE(TheDetectSettings().dpicheck);
  EXPECT_EQ(Text(dlg, 1211), "倾斜检测  、  黑边检测  、  DPI检测");
  // All three are on at this point, 5148 by default and the other two from the clicks above, so
  // one click on each leaves none and the text falls back to the word for nothing.
  for (int id : {5148, 5150, 1298}) Box(dlg, id)->click();
  EXPECT_EQ(Text(dlg, 1211), "无");
  for (int id : kInspectionBoxes) EXPECT_FALSE(Box(dlg, id)->isChecked());

  // Sets the remaining four items in the settings themselves; the boxes and the text catch up only
  // through the sync that follows.
  DetectSettings& d = TheDetectSettings();
  d.stainscheck = d.blankcheck = d.textanglecheck = d.sizecheck = true;
  dlg.SyncCheckItemChecks();
  EXPECT_EQ(Text(dlg, 1211), "污点检测  、  白页检测  、  文本倒置检测  、  幅面尺寸检测");
  for (int id : {5151, 5152, 1116, 1117}) EXPECT_TRUE(Box(dlg, id)->isChecked()) << id;
  EXPECT_EQ(TheProcessSettings().correct.on, 1) << "the inspection boxes leave the operations alone";
}

TEST_F(MainWindow, TabSwitch) {
  CVelodocDlg dlg;
  auto* tab8 = Ctl<QPushButton>(dlg, 8);
  auto* tab9 = Ctl<QPushButton>(dlg, 9);
  // As above, isHidden gives the widget's own state although the window is never shown.
  auto shown = [&](int id) { return !Ctl<QWidget>(dlg, id)->isHidden(); };
  const int full = dlg.TabHeight();
  // The inactive tab has 82 percent of the full height, cut down to a whole pixel: a full height
  // of 40 would give 32.8 and so 32.
  const int low = static_cast<int>(full * 0.82);
  ASSERT_GT(full, 0);
  EXPECT_EQ(tab8->height(), full);
  EXPECT_EQ(tab9->height(), low);
  // Both tabs stand on the same bottom line, so the lower one has to move its top down and not
  // just shrink.
  EXPECT_EQ(tab8->y() + tab8->height(), tab9->y() + tab9->height());
  auto* folders = Ctl<CColorGroupBox>(dlg, 1276);
  auto* options = Ctl<CColorGroupBox>(dlg, 1191);
  EXPECT_EQ(folders->m_crFrame, MakeColorRef(25, 149, 221));
  EXPECT_EQ(folders->m_crText, MakeColorRef(25, 149, 221));
  EXPECT_EQ(options->m_crFrame, MakeColorRef(25, 149, 221));

  tab9->click();
  EXPECT_FALSE(dlg.IsProcessTab());
  EXPECT_EQ(tab9->height(), full);
  EXPECT_EQ(tab8->height(), low);
  EXPECT_EQ(tab8->y() + tab8->height(), dlg.TabBottom());
  EXPECT_EQ(tab9->y() + tab9->height(), dlg.TabBottom());
  EXPECT_EQ(Text(dlg, 1002), "开始质检");
  EXPECT_EQ(Text(dlg, 1198), "质检项：");
  EXPECT_EQ(Text(dlg, 5132), "<a>质检结果...</a>");
  EXPECT_EQ(Text(dlg, 1211), "倾斜检测");
  for (int id : {5132, 1274, 5131, 1269}) EXPECT_TRUE(shown(id)) << id;
  for (int id : {5130, 1267}) EXPECT_FALSE(shown(id)) << id;
  for (int id : kOperationBoxes) EXPECT_FALSE(shown(id)) << id;
  for (int id : kInspectionBoxes) EXPECT_TRUE(shown(id)) << id;
  // These belong to processing and are disabled on this tab, while the operation boxes are hidden
  // altogether. Including subfolders, 1162, applies to inspections too and stays enabled.
  for (int id : {7042, 1145, 1164, 5146, 1008, 7}) EXPECT_FALSE(Ctl<QWidget>(dlg, id)->isEnabled()) << id;
  EXPECT_TRUE(Ctl<QWidget>(dlg, 1162)->isEnabled());
  EXPECT_EQ(folders->m_crFrame, MakeColorRef(201, 27, 96));
  EXPECT_EQ(folders->m_crText, MakeColorRef(201, 27, 96));
  EXPECT_EQ(options->m_crFrame, MakeColorRef(201, 27, 96));
  EXPECT_EQ(Ctl<QLabel>(dlg, 1211)->palette().color(QPalette::WindowText), QColor(201, 27, 96));

  tab8->click();
  EXPECT_TRUE(dlg.IsProcessTab());
  EXPECT_EQ(tab8->height(), full);
  EXPECT_EQ(Text(dlg, 1002), "开始处理");
  // A tab click writes its own text with a full-width colon, whereas the table used at start-up
  // has an ASCII one. The two are not interchangeable in comparisons.
  EXPECT_EQ(Text(dlg, 1198), "执行顺序：");
  EXPECT_EQ(Text(dlg, 5132), "<a>处理结果...</a>");
  EXPECT_EQ(Text(dlg, 1211), "倾斜校正");
  for (int id : {5132, 1274, 5131, 1269}) EXPECT_FALSE(shown(id)) << id;
  for (int id : {5130, 1267}) EXPECT_TRUE(shown(id)) << id;
  for (int id : kOperationBoxes) EXPECT_TRUE(shown(id)) << id;
  for (int id : kInspectionBoxes) EXPECT_FALSE(shown(id)) << id;
  for (int id : {7042, 1145, 1164, 5146, 1008, 7}) EXPECT_TRUE(Ctl<QWidget>(dlg, id)->isEnabled()) << id;
  // On the processing tab the order text is green and does not share the blue of the frames; on
  // the inspection tab text and frames have the same colour.
  EXPECT_EQ(Ctl<QLabel>(dlg, 1211)->palette().color(QPalette::WindowText), QColor(0, 180, 0));
}

TEST_F(MainWindow, LanguageSwitch) {
  CVelodocDlg dlg;
  dlg.SetUiLanguage(1);
  dlg.ApplyUiLanguage();
  EXPECT_EQ(dlg.Language(), 1);
  EXPECT_EQ(S(dlg.windowTitle()), "Velodoc Image Workshop 7.6.05");
  const auto& table = LangTextTable();
  // The same walk as in the start-up test, now against the English column.
  for (const LangTextRow& row : LangTextControls())
    for (int id : row.controls) EXPECT_EQ(Text(dlg, id), table[row.row][1]) << "row " << row.row;
  EXPECT_EQ(Text(dlg, 3), "Open");
  EXPECT_EQ(Text(dlg, 7), "Open");
  EXPECT_EQ(Text(dlg, 5130), "<a>Setting...</a>");
  EXPECT_EQ(Text(dlg, 1002), "开始处理") << "the start button's texts are Chinese in both languages";

  // Switching tabs while the window is English still writes the Chinese start and heading texts,
  // but leaves the boxes' English captions alone.
  Ctl<QPushButton>(dlg, 9)->click();
  EXPECT_EQ(Text(dlg, 1002), "开始质检");
  EXPECT_EQ(Text(dlg, 1198), "质检项：");
  EXPECT_EQ(Text(dlg, 5148), "Angle check");

  dlg.SetUiLanguage(0);
  dlg.ApplyUiLanguage();
  EXPECT_EQ(S(dlg.windowTitle()), "维洛图文工坊 7.6.05");
  EXPECT_EQ(Text(dlg, 5148), "倾斜检测");
  // Still on the inspection tab, but without the dots that the tab click writes: applying a
  // language puts the table's text back over it.
  EXPECT_EQ(Text(dlg, 5132), "<a>质检结果</a>");
}

// ---------------------------------------------------------------------------
// Buttons, links and menus

TEST_F(MainWindow, MenusHoldTheirCommands) {
  CVelodocDlg dlg;
  EXPECT_EQ(S(dlg.MoreMenu()->title()), "更多功能");
  EXPECT_EQ(S(dlg.HelpMenu()->title()), "帮助");
  const std::vector<std::pair<int, const char*>> more = {
      {32796, "求两个文件夹的差"}, {32802, "加归档印章"}, {32805, "幅面统计"},       {32815, "A3剪成A4"},
      {32822, "纸张对半切分"},     {32817, "批量重命名"}, {32819, "按文件夹重命名"}, {32824, "合成多页TIFF"}};
  // Compared by position, so the commands' order in the menu is part of the check, and each entry
  // must be the very action that Command returns for its number.
  const auto actions = dlg.MoreMenu()->actions();
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(more.size()));
  for (size_t i = 0; i < more.size(); ++i) {
    EXPECT_EQ(S(actions[static_cast<qsizetype>(i)]->text()), more[i].second);
    EXPECT_EQ(actions[static_cast<qsizetype>(i)], dlg.Command(more[i].first));
  }
  ASSERT_EQ(dlg.HelpMenu()->actions().size(), 1);
  EXPECT_EQ(S(dlg.HelpMenu()->actions()[0]->text()), "版本信息");

  // The window has to be on screen here: the checks below need a pop-up that is really visible and
  // a button with a global position.
  dlg.show();
  Ctl<QPushButton>(dlg, 11)->click();
  EXPECT_TRUE(dlg.MoreMenu()->isVisible()) << "the pop-up opens under its button";
  // The bottom left corner of the button in screen coordinates, which is where the menu must open.
  const QPoint under = Ctl<QPushButton>(dlg, 11)->mapToGlobal(QPoint(0, Ctl<QPushButton>(dlg, 11)->height()));
  EXPECT_EQ(dlg.MoreMenu()->pos(), under);
  dlg.MoreMenu()->hide();
  Ctl<QPushButton>(dlg, 12)->click();
  EXPECT_TRUE(dlg.HelpMenu()->isVisible());
  dlg.HelpMenu()->hide();
}

// The objectName of the modal window that `open` opens, closed again at once.
std::string ModalWindowOpenedBy(const std::function<void()>& open) {
  std::string name;
  // Queued first because `open` does not return while the modal window is up; the timer fires
  // inside that window's event loop. `open` must therefore enter such a loop, as the callback
  // refers to the local `name`.
  QTimer::singleShot(0, [&] {
    // Without an active modal dialog the cast gives null and the name stays empty, which the
    // callers see as a mismatch.
    if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      name = S(w->objectName());
      w->reject();
    }
  });
  open();
  return name;
}

TEST_F(MainWindow, ToolWindowsOpenFromTheirCommands) {
  CVelodocDlg dlg;
  EXPECT_EQ(ModalWindowOpenedBy([&] { Ctl<QPushButton>(dlg, 13)->click(); }), "CPdfConverterDlg");
  EXPECT_EQ(ModalWindowOpenedBy([&] { dlg.Command(32796)->trigger(); }), "CMoreFeaturesDlg");
  EXPECT_EQ(ModalWindowOpenedBy([&] { dlg.Command(32802)->trigger(); }), "CGenerateSealDlg");
  EXPECT_EQ(ModalWindowOpenedBy([&] { dlg.Command(32774)->trigger(); }), "CVersionDlg");
  // The manual window opens in the main window's mode from the link and the message.
  dlg.ManualDlg()->ManualMode = kManualFromScan;
  EXPECT_EQ(ModalWindowOpenedBy([&] { ClickLink(dlg, 1129); }), "CManualDlg");
  // The mode was set to the scan value beforehand, so this proves that opening through the link
  // overwrites it.
  EXPECT_EQ(dlg.ManualDlg()->ManualMode, kManualFromMain);
  EXPECT_EQ(S(dlg.ManualDlg()->windowTitle()), "手动处理");
  EXPECT_EQ(ModalWindowOpenedBy([&] { dlg.OnMessage(WM_OPEN_MANUAL_DLG, 0, 0); }), "CManualDlg");
  EXPECT_TRUE(rec.Boxes().empty());
}

// ---------------------------------------------------------------------------
// The batch through the window

TEST_F(MainWindow, StartHandsTheControlsToTheControllerAndShowsProgress) {
  auto dlg = MakeWindow();
  ASSERT_NE(fake, nullptr);
  const fs::path src = temp / "in", dst = temp / "out";
  fs::create_directories(src);
  fs::create_directories(dst);
  rec.folderAnswers = {src, dst};
  Ctl<QPushButton>(*dlg, 3)->click();
  Ctl<QRadioButton>(*dlg, 1145)->click();
  Ctl<QPushButton>(*dlg, 7)->click();
  // 1164 starts ticked, so one click turns reprocessing off. 5146 starts unticked and is clicked
  // twice, which ends where it began; hence reprocessAll and autoDetect are both false below.
  Box(*dlg, 1164)->click();
  Box(*dlg, 5146)->click();
  Box(*dlg, 5146)->click();
  dlg->SelectConcurrency(4);

  Ctl<QPushButton>(*dlg, 1002)->click();
  ASSERT_EQ(fake->starts.size(), 1u);
  // A reference into the vector, valid because no second start in this test makes it grow.
  const BatchInputs& r = fake->starts[0];
  EXPECT_TRUE(r.processTab);
  EXPECT_EQ(r.srcDir, PathToUtf8(src));
  EXPECT_EQ(r.dstDir, PathToUtf8(dst));
  EXPECT_TRUE(r.saveToNewDir);
  EXPECT_TRUE(r.includeSubDirs);
  EXPECT_FALSE(r.reprocessAll);
  EXPECT_FALSE(r.autoDetect);
  EXPECT_EQ(r.concurrency, 4);

  EXPECT_EQ(dlg->RunState(), 1);
  EXPECT_EQ(Text(*dlg, 1002), "处理中,点击停止");
  EXPECT_FALSE(Ctl<QWidget>(*dlg, 8)->isEnabled());
  EXPECT_FALSE(Ctl<QWidget>(*dlg, 9)->isEnabled());
  EXPECT_EQ(Text(*dlg, 1009), "**********处理中请等待,处理进度 0 / 3 张, 失败0张************");

  // One permit lets the worker finish one image and then block again, so the text with 1 of 3
  // holds still while it is compared.
  fake->Release(1);
  ASSERT_TRUE(WaitFor([&] { return fake->imagesDone == 1; }));
  EXPECT_EQ(Text(*dlg, 1009), "**********处理中请等待,处理进度 1 / 3 张, 失败0张************");
  fake->Release(2);
  // Lets the batch run out before the window and its controller are destroyed.
  ASSERT_TRUE(WaitFor([&] { return fake->workersDoneMessages == 1; }));
}

TEST_F(MainWindow, RefusalsWhileABatchRuns) {
  auto dlg = MakeWindow();
  Ctl<QPushButton>(*dlg, 1002)->click();
  ASSERT_EQ(dlg->RunState(), 1);
  EXPECT_FALSE(Ctl<QPushButton>(*dlg, 9)->isEnabled());
  // click does nothing on a disabled button, so it is enabled by force to reach the window's own
  // check of the run state.
  Ctl<QPushButton>(*dlg, 9)->setEnabled(true);  // even a click that gets through
  Ctl<QPushButton>(*dlg, 9)->click();
  EXPECT_TRUE(dlg->IsProcessTab()) << "a tab click while running changes nothing";
  ClickLink(*dlg, 5131);
  dlg->Command(32796)->trigger();
  const auto boxes = rec.Boxes();
  // One box from the link and one from the command; the ignored tab click adds none.
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& b : boxes) {
    EXPECT_EQ(b.text, "处理完成后才能使用此功能。");
    EXPECT_EQ(b.caption, "提示");
    EXPECT_EQ(b.type, static_cast<unsigned>(ui::MB_OK));
    EXPECT_EQ(b.owner, dlg.get());
  }
  // The other commands are not refused.
  EXPECT_EQ(ModalWindowOpenedBy([&] { dlg->Command(32802)->trigger(); }), "CGenerateSealDlg");
  EXPECT_EQ(rec.Boxes().size(), 2u);
  fake->Release(3);
  ASSERT_TRUE(WaitFor([&] { return !fake->WorkersAlive() && fake->workersDoneMessages == 1; }));
}

TEST_F(MainWindow, AfterAStoppedBatchTheFolderDifferenceCloses) {
  auto dlg = MakeWindow();
  Ctl<QPushButton>(*dlg, 1002)->click();
  // The run state is 1 now, so the same button stops. No permit was released, so the worker leaves
  // without finishing an image.
  Ctl<QPushButton>(*dlg, 1002)->click();  // stopped with its jobs left pending
  ASSERT_TRUE(WaitFor([&] { return !fake->WorkersAlive() && fake->workersDoneMessages == 1; }));
  bool closedByEsc = false;
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    w->reject();
    // reject may be refused by the window, which would leave it visible; that is the failure this
    // test looks for.
    closedByEsc = !w->isVisible();
    // Forces the window shut in that case, so that the trigger call below returns and the test
    // fails instead of hanging.
    if (w->isVisible()) w->done(0);
  });
  dlg->Command(32796)->trigger();
  EXPECT_TRUE(closedByEsc);
  EXPECT_TRUE(rec.Boxes().empty());
}

TEST_F(MainWindow, CompletionReturnsTheWindowToIdle) {
  auto dlg = MakeWindow();
  Ctl<QPushButton>(*dlg, 1002)->click();
  fake->Release(3);
  // Waiting for the third image alone would be too early: the controller ignores a new start until
  // the message about the workers has been handled.
  ASSERT_TRUE(WaitFor([&] { return fake->workersDoneMessages == 1; }));
  EXPECT_EQ(Text(*dlg, 1009), "**********处理完成,总共处理了 3 张, 其中失败0张.用了 0 秒************");
  EXPECT_EQ(dlg->RunState(), 0);
  EXPECT_EQ(Text(*dlg, 1002), "开始处理");
  EXPECT_TRUE(Ctl<QWidget>(*dlg, 1002)->isEnabled());
  EXPECT_TRUE(Ctl<QWidget>(*dlg, 8)->isEnabled());

  // The next start is the same window, again.
  Ctl<QPushButton>(*dlg, 1002)->click();
  EXPECT_EQ(fake->starts.size(), 2u);
  fake->Release(3);
  // Expects 2 because this counter runs on over both batches, while imagesDone begins at 0 with
  // every start.
  ASSERT_TRUE(WaitFor([&] { return fake->workersDoneMessages == 2; }));
}

TEST_F(MainWindow, InspectionRunOnTheInspectionTab) {
  auto dlg = MakeWindow();
  Ctl<QPushButton>(*dlg, 9)->click();
  Ctl<QPushButton>(*dlg, 1002)->click();
  ASSERT_EQ(fake->starts.size(), 1u);
  EXPECT_FALSE(fake->starts[0].processTab);
  EXPECT_EQ(Text(*dlg, 1002), "质检中,点击停止");
  // Already visible before any image is released, since the controller asks for the button along
  // with the first progress text.
  EXPECT_FALSE(Ctl<QWidget>(*dlg, 15)->isHidden()) << "the live-result button shows while inspecting";
  fake->Release(3);
  ASSERT_TRUE(WaitFor([&] { return fake->workersDoneMessages == 1; }));
  EXPECT_EQ(Text(*dlg, 1009), "**********质检完成,总共检测了 3 张, 其中失败0张.用了 0 秒************");
  EXPECT_EQ(Text(*dlg, 1002), "开始质检");
  EXPECT_TRUE(Ctl<QWidget>(*dlg, 15)->isHidden());
}

TEST_F(MainWindow, StopMidBatch) {
  auto dlg = MakeWindow();
  // Must be set before the start, because the worker thread reads it while it runs.
  fake->total = 5;
  Box(*dlg, 5146)->click();  // watching for new files: run state 2
  Ctl<QPushButton>(*dlg, 1002)->click();
  EXPECT_EQ(dlg->RunState(), 2);
  EXPECT_EQ(Text(*dlg, 1002), "处理中,点击停止");
  fake->Release(1);
  ASSERT_TRUE(WaitFor([&] { return fake->imagesDone == 1; }));
  dlg->SetStatusText("/in/a.jpg");
  EXPECT_EQ(Text(*dlg, 1096), "/in/a.jpg");

  Ctl<QPushButton>(*dlg, 1002)->click();
  EXPECT_EQ(fake->stopRequests, 1);
  // A stop sets the run state to 0 at once, but the button stays disabled with its ending text
  // until the worker has reported that it left.
  EXPECT_EQ(dlg->RunState(), 0);
  EXPECT_EQ(Text(*dlg, 1002), "正结束，请等待");
  EXPECT_FALSE(Ctl<QWidget>(*dlg, 1002)->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return fake->workersDoneMessages == 1; }));
  EXPECT_EQ(Text(*dlg, 1002), "开始处理");
  EXPECT_TRUE(Ctl<QWidget>(*dlg, 1002)->isEnabled());
  EXPECT_EQ(Text(*dlg, 1096), "") << "idle empties the status line";
  // finishInHand is zero here, so the image being waited for is dropped and the count stays at the
  // one that was released.
  EXPECT_EQ(fake->imagesDone, 1);
}

TEST_F(MainWindow, ToggleMessageStartsAndStops) {
  auto dlg = MakeWindow();
  // Posting returns before the window has handled the message, so the effect has to be waited for.
  ASSERT_TRUE(ui::PostMessage(dlg.get(), WM_TOGGLE_BATCH));
  ASSERT_TRUE(WaitFor([&] { return fake->starts.size() == 1; }));
  EXPECT_EQ(dlg->RunState(), 1);
  // The same message must work from a thread other than the window's; the second one finds a
  // running batch and so stops it.
  std::thread other([&] { ui::PostMessage(dlg.get(), WM_TOGGLE_BATCH); });
  other.join();
  ASSERT_TRUE(WaitFor([&] { return fake->stopRequests == 1; }));
  ASSERT_TRUE(WaitFor([&] { return fake->workersDoneMessages == 1; }));
  EXPECT_EQ(dlg->RunState(), 0);
}

TEST_F(MainWindow, CloseMidBatchStopsAndWaitsWithoutFreezing) {
  auto dlg = MakeWindow();
  fake->total = 5;
  // Timeline: the batch starts and one image is released at 0 ms, the close comes at 100 ms, the
  // inner timer fires near 120 ms, and the worker leaves only after its 150 ms, near 250 ms. The
  // inner timer can thus find it alive only if events are handled during the wait.
  fake->finishInHand = std::chrono::milliseconds(150);
  bool handledWhileWaiting = false;
  // Both timers need the event loop that exec runs below; exec returns when the close has gone
  // through.
  QTimer::singleShot(0, dlg.get(), [&] {
    Ctl<QPushButton>(*dlg, 1002)->click();
    fake->Release(1);
  });
  QTimer::singleShot(100, dlg.get(), [&] {
    ASSERT_TRUE(fake->WorkersAlive());
    // The close waits for the worker; this timer must still fire meanwhile.
    QTimer::singleShot(20, dlg.get(), [&] { handledWhileWaiting = fake->WorkersAlive(); });
    dlg->close();
  });
  dlg->exec();
  EXPECT_EQ(fake->stopRequests, 1);
  EXPECT_FALSE(fake->WorkersAlive());
  EXPECT_TRUE(handledWhileWaiting) << "the window kept handling events while it waited";
  // One image from the released permit plus the one in hand at the stop.
  EXPECT_EQ(fake->imagesDone, 2) << "the image in hand was finished and its message handled";
  EXPECT_EQ(fake->workersDoneMessages, 1);
  // With 2 of 5 done the batch did not complete, so the progress text remains and no completion
  // text replaces it.
  EXPECT_EQ(Text(*dlg, 1009), "**********处理中请等待,处理进度 2 / 5 张, 失败0张************");
}

TEST_F(MainWindow, DestroyingTheWindowMidBatchWaitsForTheWorkers) {
  auto dlg = MakeWindow();
  fake->finishInHand = std::chrono::milliseconds(50);
  Ctl<QPushButton>(*dlg, 1002)->click();
  ASSERT_TRUE(fake->WorkersAlive());
  // `fake` belongs to the window and must not be used after this line, so the only thing to check
  // is that the call returns.
  dlg.reset();  // joins without a hang: the worker's messages are still handled
  SUCCEED();
}

// ---------------------------------------------------------------------------
// The application object

TEST_F(MainWindow, ApplicationObjectRunsTheWindowAndForgetsItAfterwards) {
  EXPECT_EQ(MainDlg(), nullptr);
  CVelodocDlg* seen = nullptr;
  // InitInstance runs the window's event loop, so the look at MainDlg and the close have to be
  // queued before it is called.
  QTimer::singleShot(0, [&] {
    seen = MainDlg();
    // Without a window there is nothing to close, and `seen` then stays null for the check below.
    if (seen) seen->close();
  });
  EXPECT_FALSE(theApp.InitInstance());
  EXPECT_NE(seen, nullptr);
  EXPECT_EQ(MainDlg(), nullptr);
}
