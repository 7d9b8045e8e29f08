// The scanning window's switched pages and its dialogs, offscreen with the
// window services recorded: plans through the plan dialog, timed scanning on
// a fake clock, the processing steps, the blank-page search of the main
// window, the page-count check, the "更多" page's keys and "手动处理".
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>

#include "../twain/TwainTestSupport.h"
#include "app/BatchView.h"
#include "app/VelodocApp.h"
#include "app/VelodocDlg.h"
#include "core/Files.h"
#include "core/Messages.h"
#include "core/ScanStepFlags.h"
#include "manual/ManualDlg.h"
#include "platform/ui/UiRecorder.h"
#include "platform/xlsx/XlsxWriter.h"
#include "scan/ui/ScanAutoByTimerDlg.h"
#include "scan/ui/ScanCheckPageDlg.h"
#include "scan/ui/ScanDlg.h"
#include "scan/ui/ScanPreviewPage.h"
#include "scan/ui/ScanProcPage.h"
#include "scan/ui/ScanSetModuleDlg.h"
#include "scan/ui/ScanSettingMorePage.h"
#include "scan/ui/ScanSettingPage.h"
#include "scan/ui/ScanWhitePage.h"
#include "scan/ui/ScanWindowValues.h"
#include "settings/SettingDlg.h"
#include "settings/SystemSettingDlg.h"
#include "tests/scan_ui/ScanUiTestSupport.h"
#include "tests/ui/QtTestApp.h"

namespace velodoc::testing {
namespace {

// Runs `act` on the modal window of type T once it is open, then closes it.
template <class T>
void WhenModal(std::function<void(T&)> act) {
  // The zero timer fires inside the modal window's own event loop, so this must be called before
  // the click that opens the window. `act` is copied into the timer, and values it reports back
  // have to be captured by reference from the test.
  QTimer::singleShot(0, [act] {
    auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    act(*dialog);
    dialog->reject();
  });
}

// Reads the top-level rows only and joins their first `columns` texts with single spaces, so three
// columns give strings such as "V1 20 20".
std::vector<std::string> Rows(const QTreeWidget* list, int columns) {
  std::vector<std::string> rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    std::string row;
    for (int c = 0; c < columns; ++c) row += (c ? " " : "") + S(list->topLevelItem(i)->text(c));
    rows.push_back(row);
  }
  return rows;
}

// Shared ground for the tests. A test's own dialog is a local and is destroyed before these
// members, so the owner widget, the recorder and the temporary folders outlive it. `useRecorder`
// comes after `rec` because it refers to it and has to go first.
class ScanPages : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings, step flags and window values are process-wide, so each test resets them;
    // otherwise a plan, interval or ticked step from the test before would show up in the next
    // one.
    ScanGlobals().settings = ScanSessionSettings();
    ScanGlobals().settings.ScanToSelectedFolder = 0;
    TheScanStepFlags() = ScanStepFlags();
    TheScanWindowValues() = ScanWindowValues();
  }

  // Sets the scan folder before the window is built and runs its initialisation directly, without
  // showing it. Tests that need focus or real visibility call show() themselves. The plans file is
  // later looked for in the work folder passed here.
  std::unique_ptr<CScanDlg> Open(const fs::path& folder) {
    ScanGlobals().settings.ScanFolder = PathToUtf8(folder);
    auto dlg = std::make_unique<CScanDlg>(&owner, work.Path());
    dlg->OnInitDialog();
    return dlg;
  }

  ui::CUiRecorder rec;
  ui::ScopedUiServices useRecorder{rec};
  QWidget owner;  // stands for the main window
  TempFolder work;
  TempFolder scan;
};

TEST_F(ScanPages, PlansThroughThePlanDialog) {
  auto dlg = Open(scan.Path());
  CScanSettingPage* page = dlg->SettingPage();
  // Changes the resolution away from the built-in plan's 300, so that the plan added below can be
  // recognised by the 600 it captures from the page.
  Ctl<QComboBox>(page, 5185)->setCurrentText("600");
  auto addAndDelete = [](CScanSetModuleDlg& plans) {
    EXPECT_EQ(S(plans.windowTitle()), "扫描参数模板");
    auto* list = Ctl<QListWidget>(&plans, 1333);
    ASSERT_EQ(list->count(), 1);
    list->setCurrentRow(0);
    Ctl<QPushButton>(&plans, 1231)->click();  // the built-in plan stays
    auto* name = Ctl<QLineEdit>(&plans, 1283);
    // Three names in turn: only blanks, which count as empty; a name already in the list; and one
    // with blanks around it, which is trimmed and added as "灰度600". Only the last one makes the
    // list grow, from 1 to 2.
    for (const char* typed : {"  ", "方案1", "  灰度600 "}) {
      name->setText(typed);
      Ctl<QPushButton>(&plans, 1233)->click();
    }
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(S(list->item(1)->text()), "灰度600");
  };
  // Armed before the click, because click() does not return until the plan dialog is closed.
  WhenModal<CScanSetModuleDlg>(addAndDelete);
  Ctl<QPushButton>(page, 1253)->click();
  std::vector<std::string> boxes;
  for (const auto& box : rec.Boxes()) boxes.push_back(box.text + "|" + box.caption);
  // The order follows the actions: the refused deletion first, then the two refused names. The
  // accepted name adds no box.
  EXPECT_EQ(boxes, (std::vector<std::string>{"默认的方案不能删除|提示", "名字不能为空|提示",
                                             "方案名字已经存在，请换一个名字|提示"}));
  auto* combo = Ctl<QComboBox>(page, 5191);
  // Closing the dialog refills the page's plan list, and the selection stays on the built-in plan
  // although a new one was added.
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentIndex(), 0);
  std::vector<ScanPlan> stored;
  ASSERT_TRUE(LoadScanPlans(work.Path() / kScanConfigFile, stored));
  // The combo holds two plans but the file gives back one: the built-in plan is not among those
  // read.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "灰度600");
  EXPECT_EQ(stored[0].dpi, 600);

  // Keypad 3 with two plans: no selection, nothing applied; keypad 1 applies the built-in plan.
  page->HandleScanHotkey(0x63, false);
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_EQ(ScanGlobals().settings.ScanDpi, 600);
  page->HandleScanHotkey(0x61, false);
  EXPECT_EQ(ScanGlobals().settings.ScanDpi, 300);

  // The next opening reads the plan back; deleting it writes a file without plans.
  dlg->OnInitDialog();
  page = dlg->SettingPage();
  ASSERT_EQ(Ctl<QComboBox>(page, 5191)->count(), 2);
  WhenModal<CScanSetModuleDlg>([](CScanSetModuleDlg& plans) {
    Ctl<QListWidget>(&plans, 1333)->setCurrentRow(1);
    Ctl<QPushButton>(&plans, 1231)->click();
    EXPECT_EQ(Ctl<QListWidget>(&plans, 1333)->count(), 1);
  });
  Ctl<QPushButton>(page, 1253)->click();
  EXPECT_EQ(Ctl<QComboBox>(page, 5191)->count(), 1);
  // Emptied so that the plan from the earlier load cannot be mistaken for one still in the
  // rewritten file.
  stored.clear();
  ASSERT_TRUE(LoadScanPlans(work.Path() / kScanConfigFile, stored));
  EXPECT_TRUE(stored.empty());
}

// A plan shows what it holds, also where the settings would read back
// another item; a box ticked on the page stays ticked when the page shows
// the settings again.
TEST_F(ScanPages, PlansShowTheirOwnItems) {
  ScanPlan jpeg2000;
  jpeg2000.name = "J";
  jpeg2000.compress = "JPEG-2000";
  // Differs from the built-in plan, which scans on automatically, so switching plans must visibly
  // change that control too. `rle` is copied from this plan and inherits the 0.
  jpeg2000.autocontinous = 0;
  ScanPlan rle = jpeg2000;
  rle.name = "R";
  rle.filetype = "tif";
  rle.compress = "RLE";
  // The built-in plan leads the saved list but does not come back as a second entry: below, 0x62
  // selects "J" at index 1 and 0x63 selects "R" at index 2.
  ASSERT_TRUE(SaveScanPlans(work.Path() / kScanConfigFile, {BuiltInPlan(), jpeg2000, rle}));
  auto dlg = Open(scan.Path());
  CScanSettingPage* page = dlg->SettingPage();
  auto* compression = Ctl<QComboBox>(page, 5194);
  // Key, expected compression item, expected automatic scanning. The built-in plan comes last, so
  // it has to undo what the two stored plans set.
  const std::tuple<int, const char*, bool> cases[] = {
      {0x62, "JPEG-2000", false}, {0x63, "RLE", false}, {0x61, "JPEG", true}};
  for (const auto& [key, item, autoScan] : cases) {
    page->HandleScanHotkey(key, false);
    EXPECT_EQ(S(compression->currentText()), item);
    EXPECT_EQ(page->CaptureControls().autoScan, autoScan) << item;
    // Goes the other way as well: a plan captured from the controls must hold the same
    // compression, or saving a plan again would alter it.
    EXPECT_EQ(CapturePlan(page->CaptureControls()).compress, item);
  }

  auto* sourceUi = Ctl<QCheckBox>(page, 5186);
  sourceUi->click();
  ASSERT_EQ(ScanGlobals().settings.ScanUseSourceUi, 1);
  page->SyncControls();
  EXPECT_TRUE(sourceUi->isChecked());
  EXPECT_EQ(ScanGlobals().settings.ScanUseSourceUi, 1);
}

// The space bar, the default scan key, presses no button of the window:
// with "插扫" focused it starts a scan, and a key held down scans once.
TEST_F(ScanPages, TheSpaceBarScansWhateverButtonHasTheFocus) {
  // Declared before the window because the page keeps only a pointer to this key table; the table
  // has to live longer than the page.
  SystemSettingsState keys;
  keys.WorkFolder = work.Path();
  LoadDefaultShotKeys(keys);
  auto dlg = Open(scan.Path());
  CScanSettingPage* page = dlg->SettingPage();
  page->scanKeys = &keys.ScanShotKeyTable;
  std::vector<int> modes;
  // Replaces the real start of a scan with a record of the requested mode, so no scanner is
  // needed.
  page->onStartScan = [&](int mode) { modes.push_back(mode); };
  auto* insert = Ctl<QPushButton>(page, 1120);
  dlg->show();
  insert->setFocus();
  ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == insert; }));
  // A first press, an auto-repeat of it, then a fresh press. The repeat is ignored, which leaves
  // two scans out of three key events.
  for (bool repeat : {false, true, false}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, 0, 0x20, 0, " ", repeat);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, 0, 0x20, 0, " ", repeat);
    QCoreApplication::sendEvent(insert, &press);
    QCoreApplication::sendEvent(insert, &release);
  }
  EXPECT_EQ(modes, (std::vector<int>{1, 1}));
  // The button must not have taken the press for itself, or it would be left down or would click
  // on release.
  EXPECT_FALSE(insert->isDown());
}

TEST_F(ScanPages, TimedScanningOnAFakeClock) {
  auto dlg = Open(scan.Path());
  CScanSettingPage* page = dlg->SettingPage();
  std::vector<int> scans;
  page->onStartScan = [&scans](int mode) { scans.push_back(mode); };
  // The countdown starts 700 ms before the last tick value: after 14 steps of 50 the clock reads
  // 0xFFFFFFFF, and the 15th brings it to 49. Elapsed time must therefore be taken as an unsigned
  // difference; comparing against a deadline would go wrong here.
  uint32_t now = 0xFFFFFFFFu - 700;  // the tick wraps during the countdown
  // The countdown state is the shared one in the window values, not a copy in the dialog, so it
  // can be checked after the dialog is gone. The clock is passed in so that the test decides how
  // much time passes.
  auto timed = std::make_unique<CScanAutoByTimerDlg>(page, TheScanWindowValues().timedScan, dlg.get(),
                                                     [&now] { return now; });
  EXPECT_EQ(S(timed->windowTitle()), "定时扫描");
  auto* interval = Ctl<QLineEdit>(timed.get(), 1335);
  auto* left = Ctl<QLabel>(timed.get(), 1336);
  EXPECT_EQ(S(interval->text()), "5000");
  EXPECT_FALSE(timed->Timer()->isActive());

  interval->setText("1000");
  auto* start = Ctl<QPushButton>(timed.get(), 1231);
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {  // the space bar presses no button
    QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, " ");
    QCoreApplication::sendEvent(start, &space);
  }
  EXPECT_FALSE(timed->Timer()->isActive());
  start->click();
  EXPECT_TRUE(timed->Timer()->isActive());
  EXPECT_EQ(timed->Timer()->interval(), 50);
  // Each WM_TIMED_SCAN reaches the settings page, which scans as "扫描" does.
  std::vector<uint32_t> fired;
  uint32_t previousLeft = 1000;
  // Ticks are made by hand: advance the clock, run the handler, then let the event queue deliver
  // the scan message. A real timer tick arriving in between sees an unchanged clock and brings no
  // scan nearer.
  for (uint32_t t = 50; t <= 2200; t += 50) {
    now += 50;
    timed->OnTimer();
    QCoreApplication::processEvents();
    const uint32_t shown = Ctl<QLabel>(timed.get(), 1336)->text().toUInt();
    if (scans.size() > fired.size()) {
      fired.push_back(t);
      EXPECT_EQ(shown, 0u);
      // A new interval begins with the firing tick, so the remaining time may jump back up to 1000
      // once; at other ticks it may only fall or stay.
      previousLeft = 1000;
    } else {
      EXPECT_LE(shown, previousLeft) << t;
      previousLeft = shown;
    }
  }
  // At 1000 the interval is just used up and nothing fires yet; the next tick, 1050, scans. The
  // following interval counts from 1050, not from 1000, which puts the second scan at 2100.
  EXPECT_EQ(fired, (std::vector<uint32_t>{1050, 2100}));
  EXPECT_EQ(scans, (std::vector<int>{1, 1}));

  // Esc released stops and leaves the window open; Enter released starts a full interval.
  QKeyEvent escape(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(timed.get(), &escape);
  EXPECT_FALSE(timed->Timer()->isActive());
  EXPECT_EQ(S(left->text()), "0");
  interval->clear();  // reads 0: half a second
  QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(timed.get(), &enter);
  EXPECT_TRUE(timed->Timer()->isActive());
  now += 50;
  timed->OnTimer();
  // The empty field was taken as 500 ms, and one step of 50 leaves 450. The same 500 is what the
  // reopened dialog shows below, not an empty field.
  EXPECT_EQ(S(left->text()), "450");
  timed.reset();  // closing ends the countdown
  EXPECT_FALSE(TheScanWindowValues().timedScan.Running());

  // "自动定时扫描" opens it modally with the interval entered last.
  WhenModal<CScanAutoByTimerDlg>(
      [](CScanAutoByTimerDlg& again) { EXPECT_EQ(S(Ctl<QLineEdit>(&again, 1335)->text()), "500"); });
  Ctl<QPushButton>(page, 1254)->click();
}

TEST_F(ScanPages, ProcessingStepsExcludeTheirGroupsAndOpenTheSettings) {
  auto dlg = Open(scan.Path());
  CScanProcPage* steps = dlg->ProcPage();
  ASSERT_NE(steps, nullptr);
  // Asks whether the page would show if its window were shown. The window itself stays hidden
  // here, so isVisible() would be false for any page.
  EXPECT_FALSE(steps->isVisibleTo(dlg.get())) << "no button shows the page";
  auto box = [&](int id) { return Ctl<QCheckBox>(steps, id); };
  // A reference to the live flags, so each expectation reads what the latest click left behind.
  const ScanStepFlags& flags = TheScanStepFlags();
  box(5189)->click();  // "去黑边"
  box(5203)->click();  // "去污点" clears it
  // Ticking one step of a group clears both the flag and the box of its rival. The stains and red
  // seal groups do not touch each other: the stains flag is still 1 after the seal boxes were
  // clicked.
  EXPECT_EQ(flags.ScanStepRmBlackBorder, 0);
  EXPECT_EQ(flags.ScanStepRmStains, 1);
  EXPECT_FALSE(box(5189)->isChecked());
  box(5197)->click();  // "去除红色印章"
  box(5198)->click();  // "加强红色印章" clears it
  EXPECT_EQ(flags.ScanStepRmRedSeal, 0);
  EXPECT_EQ(flags.ScanStepStrenRedSeal, 1);
  EXPECT_EQ(flags.FlagFor(0x800), 1);
  EXPECT_EQ(flags.FlagFor(0x400), 0);
  box(1165)->click();  // "倾斜校正" is independent
  EXPECT_EQ(flags.ScanStepRmStains, 1);
  box(5198)->click();  // unticking clears only its own flag
  EXPECT_EQ(flags.ScanStepStrenRedSeal, 0);
  EXPECT_EQ(flags.ScanStepCorrect, 1);

  // Both buttons open the same settings window in mode 1 but on different pages, 0 and 1. The -1
  // start values make a window that never opened fail the checks.
  for (const auto& [button, page] : {std::pair{5200, 0}, std::pair{5206, 1}}) {
    int mode = -1, shown = -1;
    WhenModal<CSettingDlg>([&](CSettingDlg& settings) {
      mode = settings.SettingsWindowMode;
      shown = settings.CurrentSettingsPage;
      EXPECT_EQ(S(settings.windowTitle()), kCaptionScanSettings);
    });
    Ctl<QPushButton>(steps, button)->click();
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(shown, page);
  }
}

// Writes a white 60 x 40 grey page. With `text` set, rows 20 to 39 are darkened, so half the page
// is covered and it cannot pass as blank. Parent folders are created as needed, which the page in
// "S" relies on.
void SavePage(const fs::path& path, bool text) {
  QImage page(60, 40, QImage::Format_Grayscale8);
  page.fill(255);
  if (text)
    for (int y = 20; y < 40; ++y) std::fill_n(page.scanLine(y), 60, 40);
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(page.save(QString::fromStdString(PathToUtf8(path))));
}

TEST_F(ScanPages, TwoBlankPageSearchesOfTheMainWindow) {
  SavePage(scan.Path() / "a_text.png", true);
  SavePage(scan.Path() / "b_blank.png", false);
  SavePage(scan.Path() / "S" / "c_blank.png", false);
  SavePage(scan.Path() / "S" / "d_text.png", true);
  CVelodocDlg main(nullptr, MakeProgramBatch);
  CScanDlg* dlg = main.ScanDlg();
  ASSERT_NE(dlg, nullptr);
  dlg->OnInitDialog();
  // Set after the initialisation this time, so the folder tree has to be filled by hand to show
  // these pages.
  ScanGlobals().settings.ScanFolder = PathToUtf8(scan.Path());
  dlg->PreviewPage()->FillFolderTree({});
  dlg->show();
  Ctl<QPushButton>(dlg, 1119)->click();
  CScanWhitePage* blank = dlg->WhitePage();
  EXPECT_TRUE(blank->isVisible());
  EXPECT_FALSE(dlg->SettingPage()->isVisible());
  EXPECT_TRUE(blank->ButtonTimer()->isActive());
  EXPECT_EQ(blank->ButtonTimer()->interval(), 100);
  auto* find = Ctl<QPushButton>(blank, 1231);

  // Runs one search from the button. `rows` is the total expected in the list afterwards, not the
  // number found by this search, since rows add up.
  auto search = [&](size_t rows) {
    ASSERT_TRUE(WaitFor([&] { return find->isEnabled(); }, 1000)) << "the button timer enables it when idle";
    find->click();
    EXPECT_EQ(TheScanStepFlags().ScanStepRmBlankPage, 1);
    EXPECT_NE(main.RunState(), 0);
    // Called directly rather than waiting up to 100 ms for the button timer, by which time a short
    // search could be over.
    blank->UpdateFindButton();
    EXPECT_FALSE(find->isEnabled()) << "disabled while the search runs";
    find->click();  // refused while it runs
    // Waits for both conditions, because the run ending and the last rows reaching the list are
    // separate events.
    ASSERT_TRUE(
        WaitFor([&] { return main.RunState() == 0 && blank->List()->topLevelItemCount() >= int(rows); }));
    // The label counts pages examined, not blank pages found: four files, two of them blank.
    EXPECT_EQ(S(Ctl<QLabel>(blank, 1010)->text()), "4/4");
  };
  search(2);
  std::vector<std::string> first = Rows(blank->List(), 2);
  // Sorted so that the check does not depend on the order in which the pages are reported.
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::string>{"b_blank.png 未查看", "c_blank.png 未查看"}));
  search(4);
  EXPECT_EQ(blank->List()->topLevelItemCount(), 4) << "the second search's rows follow the first's";
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(blank->Entries()[i].path.substr(0, PathToUtf8(scan.Path()).size()), PathToUtf8(scan.Path()));

  // Choosing a row shows its page through the tree and marks it viewed.
  blank->List()->setCurrentItem(blank->List()->topLevelItem(1));
  const std::string chosen = S(blank->List()->topLevelItem(1)->text(0));
  // The tree selection follows the list, also for a page that may lie in the sub-folder.
  EXPECT_EQ(S(dlg->PreviewPage()->Tree()->currentItem()->text(0)), chosen);
  EXPECT_EQ(S(blank->List()->topLevelItem(1)->text(1)), "已查看");

  // A page deleted since the tree was filled selects nothing but is viewed too.
  fs::remove(PathFromUtf8(blank->Entries()[2].path));
  dlg->PreviewPage()->FillFolderTree({});
  blank->List()->setCurrentItem(blank->List()->topLevelItem(2));
  EXPECT_EQ(S(blank->List()->topLevelItem(2)->text(1)), "已查看");

  // Rows found while the window is hidden are dropped; a new opening starts empty.
  dlg->hide();
  // One blank page is still on disk, so this search has a row to report; had it been kept, the
  // list would grow to 5.
  main.BatchControl()->StartBlankPageSearch();
  ASSERT_TRUE(WaitFor([&] { return main.RunState() == 0; }));
  EXPECT_EQ(blank->List()->topLevelItemCount(), 4);
  dlg->OnInitDialog();
  EXPECT_EQ(dlg->WhitePage()->List()->topLevelItemCount(), 0);
}

// Headings in row 1, then V1 20, V2 18, V3 25.
std::string CountsWorkbook(const fs::path& path) {
  CXlsxWorkbook book(path);
  lxw_worksheet* sheet = workbook_add_worksheet(book.Handle(), nullptr);
  WriteXlsxTextRow(sheet, 0, {"文件夹", "页数"});
  const std::pair<const char*, double> rows[] = {{"V1", 20}, {"V2", 18}, {"V3", 25}};
  for (uint32_t i = 0; i < 3; ++i) {
    // The writer counts rows and columns from 0, so `i + 1` leaves the first row to the headings.
    // The page under test counts from 1, where the same data starts at row 2.
    WriteXlsxString(sheet, i + 1, 0, rows[i].first);
    worksheet_write_number(sheet, i + 1, 1, rows[i].second, nullptr);
  }
  // The workbook has to be closed before the path is handed out, since closing is what writes the
  // file.
  EXPECT_TRUE(book.Close());
  return PathToUtf8(path);
}

TEST_F(ScanPages, PageCountCheckListsTheSheetBesideTheScannedFolders) {
  for (int i = 0; i < 20; ++i)
    std::ofstream(fs::path(scan.Path() / "V1") / (std::to_string(i) + ".jpg")) << "x";
  fs::create_directories(scan.Path() / "V2" / "sub");
  fs::create_directories(scan.Path() / "V1");
  for (int i = 0; i < 20; ++i) std::ofstream(scan.Path() / "V1" / (std::to_string(i) + ".jpg")) << "x";
  for (int i = 0; i < 16; ++i) std::ofstream(scan.Path() / "V2" / (std::to_string(i) + ".tif")) << "x";
  // The one file in the sub-folder shows that counting goes down the tree: 16 + 1 gives the 17
  // expected for V2, with tif and png both counted.
  std::ofstream(scan.Path() / "V2" / "sub" / "last.png") << "x";
  auto dlg = Open(scan.Path());
  CScanSettingMorePage* more = dlg->MorePage();
  Ctl<QPushButton>(dlg.get(), 1124)->click();
  // Tests the page's own hidden state, because the window was never shown and isVisible() would be
  // false.
  EXPECT_FALSE(more->isHidden());
  // The starting values fit the usual sheet: folder names in column 1, page counts in column 2,
  // data from row 2 below the headings.
  EXPECT_EQ(S(Ctl<QLineEdit>(more, 1342)->text()), "1");
  EXPECT_EQ(S(Ctl<QLineEdit>(more, 1343)->text()), "2");
  EXPECT_EQ(S(Ctl<QLineEdit>(more, 1344)->text()), "2");

  auto* check = Ctl<QPushButton>(more, 1233);
  check->click();  // no workbook yet
  ASSERT_EQ(rec.Boxes().size(), 1u);
  EXPECT_EQ(rec.Boxes()[0].text + "|" + rec.Boxes()[0].caption, "先选择文件.|提示");

  // The answer is queued before the click, as the recorder stands in for the file chooser and
  // replies at once.
  rec.fileAnswers.push_back({PathFromUtf8(CountsWorkbook(work.Path() / "counts.xlsx"))});
  Ctl<QPushButton>(more, 1231)->click();
  ASSERT_EQ(rec.Choosers().size(), 1u);
  EXPECT_EQ(rec.Choosers()[0].file.filter, "EXCEL(*.xlsx;)|*.xlsx;||");
  EXPECT_EQ(S(Ctl<QLineEdit>(more, 1341)->text()), PathToUtf8(work.Path() / "counts.xlsx"));
  std::vector<std::string> shown;
  WhenModal<CScanCheckPageDlg>([&shown](CScanCheckPageDlg& list) {
    EXPECT_EQ(S(list.windowTitle()), "页码检查");
    shown = Rows(list.List(), 3);
  });
  check->click();
  // Each row is the folder name, the count from the sheet and the count on disk. V3 has no scanned
  // folder and is listed with 0 rather than left out.
  EXPECT_EQ(shown, (std::vector<std::string>{"V1 20 20", "V2 18 17", "V3 25 0"}));
  EXPECT_EQ(rec.Boxes().size(), 1u);

  // A start row past the sheet reads nothing and opens nothing; column 0 cannot be read.
  Ctl<QLineEdit>(more, 1344)->setText("9");
  check->click();
  // The three rows of the previous check must be gone, not merely unshown. Nothing is armed to
  // close a list window here, so one that opened would hold the test up.
  EXPECT_TRUE(TheScanWindowValues().PageCountList.empty());
  EXPECT_EQ(rec.Boxes().size(), 1u);
  // Back to a valid start row, so that column 0 alone causes the failure.
  Ctl<QLineEdit>(more, 1344)->setText("2");
  Ctl<QLineEdit>(more, 1342)->setText("0");
  check->click();
  ASSERT_EQ(rec.Boxes().size(), 2u);
  EXPECT_EQ(rec.Boxes()[1].text, "EXCEL文件读取失败.");
  EXPECT_TRUE(TheScanWindowValues().PageCountList.empty());

  // The page keeps its values for the next opening.
  dlg->OnInitDialog();
  EXPECT_EQ(S(Ctl<QLineEdit>(dlg->MorePage(), 1342)->text()), "0");
  EXPECT_EQ(S(Ctl<QLineEdit>(dlg->MorePage(), 1341)->text()), PathToUtf8(work.Path() / "counts.xlsx"));
}

TEST_F(ScanPages, MorePageOptionsAndKeys) {
  SystemSettingsState mainSettings;
  mainSettings.WorkFolder = work.Path();
  LoadDefaultShotKeys(mainSettings);
  auto dlg = std::make_unique<CScanDlg>(&owner, work.Path());
  // Has to be set before the initialisation, which fills the key labels from it; that is why this
  // test does not use Open().
  dlg->MainSystemSettings = &mainSettings;
  dlg->OnInitDialog();
  CScanSettingMorePage* more = dlg->MorePage();
  EXPECT_EQ(S(Ctl<QLabel>(more, 1338)->text()), "空格");
  EXPECT_EQ(S(Ctl<QLabel>(more, 1339)->text()), "F11");
  EXPECT_EQ(S(Ctl<QLabel>(more, 1340)->text()), "F12");

  auto* disconnect = Ctl<QCheckBox>(more, 5216);
  EXPECT_TRUE(disconnect->isChecked());
  disconnect->click();
  EXPECT_FALSE(dlg->DisconnectScannerOnClose);

  std::vector<std::pair<int, int>> backgrounds;
  more->onBackground = [&](int style, int colour) { backgrounds.push_back({style, colour}); };
  Ctl<QRadioButton>(more, 1043)->click();
  auto* colours = Ctl<QComboBox>(more, 1252);
  ASSERT_EQ(colours->count(), 4);
  colours->setCurrentIndex(3);
  // Changing the index in code does not emit `activated`, which Qt reserves for a choice by the
  // user, so the signal is sent by hand.
  emit colours->activated(3);
  // The style button reports style 2 with the current colour 0, and the colour choice then reports
  // the same style with colour 3.
  EXPECT_EQ(backgrounds, (std::vector<std::pair<int, int>>{{2, 0}, {2, 3}}));
  EXPECT_EQ(TheScanWindowValues().ScanViewBackgroundMode, 2);
  EXPECT_EQ(TheScanWindowValues().ScanViewBackgroundColor, 3);

  // Keypad keys released on the page switch plans, but not from its edit boxes.
  dlg->show();
  Ctl<QPushButton>(dlg.get(), 1124)->click();
  // Sends only the release, with 0x62 as the native key code, since plans are switched when the
  // key is let go.
  auto release = [](QWidget* to) {
    QKeyEvent key(QEvent::KeyRelease, Qt::Key_2, Qt::KeypadModifier, 0, 0x62, 0);
    QCoreApplication::sendEvent(to, &key);
  };
  auto* plans = Ctl<QComboBox>(dlg->SettingPage(), 5191);
  // Control numbers are looked up within a page: 5198 is an edit box here but a check box on the
  // processing page.
  for (int id : {1000, 5198}) {  // the settings page's edit boxes keep theirs too
    auto* edit = Ctl<QLineEdit>(dlg->SettingPage(), id);
    // Brings the settings page to the front first, because a widget on a hidden page cannot take
    // the focus.
    Ctl<QPushButton>(dlg.get(), 5204)->click();
    edit->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == edit; }));
    release(edit);
    EXPECT_EQ(plans->currentIndex(), 0) << id;
  }
  Ctl<QPushButton>(dlg.get(), 1124)->click();
  auto* pageColumn = Ctl<QLineEdit>(more, 1343);
  pageColumn->setFocus();
  ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == pageColumn; }));
  release(pageColumn);
  EXPECT_EQ(plans->currentIndex(), 0) << "the edit box keeps its key";
  disconnect->setFocus();
  ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == disconnect; }));
  release(disconnect);
  // Only the built-in plan exists, so index 1 is past the end and the selection is dropped. The
  // change also proves that the key does work when no edit box holds it.
  EXPECT_EQ(plans->currentIndex(), -1) << "keypad 2 with one plan";

  // "快捷键设置" opens its own system settings at the scan keys, then shows the main window's keys again.
  WhenModal<CSystemSettingDlg>([](CSystemSettingDlg& keys) {
    EXPECT_EQ(keys.CurrentPage(), CSystemSettingDlg::kScanKeysPage);
    // The first table entry is the one shown in label 1338. It is saved explicitly because the
    // helper then closes the dialog with reject(), and the label must still change to "Q".
    keys.ScanShotKeyTable[0].key = 'Q';
    keys.ScanShotKeyTable[0].ascii = 1;
    SaveScanShotKeys(keys);
  });
  Ctl<QPushButton>(more, 1232)->click();
  EXPECT_EQ(S(Ctl<QLabel>(more, 1338)->text()), "Q");
  dlg->reject();
}

TEST_F(ScanPages, ManualProcessingOpensOnTheScanFolder) {
  auto dlg = Open(scan.Path());
  // Gives the scan folder and the sub-folder different paths, so the check below can tell which
  // one was passed on.
  ScanGlobals().settings.ScanSubFolder = "Box01";
  int mode = -1;
  std::string folder;
  // The hook takes the place of the modal run and receives the dialog already set up, so its mode
  // and folder can be read without showing it.
  dlg->runManualDlg = [&](CManualDlg& manual) {
    mode = manual.ManualMode;
    folder = manual.ModeFolder;
    return 0;
  };
  Ctl<QPushButton>(dlg.get(), 5208)->click();
  EXPECT_EQ(mode, kManualFromScan);
  EXPECT_EQ(folder, PathToUtf8(scan.Path())) << "the scan folder, not the sub-folder";

  // Its own modal run opens it with the caption of that mode.
  dlg->runManualDlg = nullptr;
  std::string caption;
  WhenModal<CManualDlg>([&caption](CManualDlg& manual) { caption = S(manual.windowTitle()); });
  Ctl<QPushButton>(dlg.get(), 5208)->click();
  EXPECT_EQ(caption, "手动处理(从扫描进)");
}

}  // namespace
}  // namespace velodoc::testing
