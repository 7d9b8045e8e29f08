/*
 * Drives the tool windows through their real Qt controls, found by numeric id, and checks their
 * defaults, what survives from one showing to the next, what they refuse and how they close during
 * a run. A test's checks run in a lambda that is queued before the modal loop starts, so they see
 * the window while it is open. The fixture's recorder supplies the folder and box answers, which
 * must be set before the click that needs them, and keeps the box texts. Tests compare those texts
 * as one ordered list after the window has closed, so an extra box fails as surely as a missing
 * one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "ToolTestSupport.h"
#include "app/VelodocDlg.h"
#include "platform/ui/UiRecorder.h"
#include "tests/ui/QtTestApp.h"
#include "tools/ToolDlgs.h"

namespace velodoc {
namespace {

using namespace tooltest;
using velodoc::testing::WaitFor;

template <class Control>
Control* Ctl(CToolDlg& dlg, int id) {
  // The cast gives null for a control of another class too, so both a wrong id and a wrong type
  // are reported here with the id.
  auto* control = qobject_cast<Control*>(dlg.Control(id));
  EXPECT_NE(control, nullptr) << id;
  return control;
}

// Opens the window modally, runs `inside` on it, then closes it with Esc.
void WhileShown(CToolDlg& dlg, const std::function<void()>& inside) {
  // The timer has to be queued before DoModal, which does not return until the window closes.
  // Capturing by reference is sound for the same reason: `inside` outlives the modal loop.
  QTimer::singleShot(0, &dlg, [&] {
    inside();
    if (dlg.isVisible()) dlg.reject();
    if (dlg.isVisible()) dlg.done(0);  // a guard that kept it open
  });
  dlg.DoModal();
}

class ToolWindows : public ::testing::Test {
 protected:
  // Chooses the two folders through the window's buttons.
  void ChooseFolders(CToolDlg& dlg, const fs::path& source, const fs::path& target) {
    // The order matters: button 3 takes the first answer as the source and button 7004 the second
    // as the target.
    recorder.folderAnswers = {source, target};
    Ctl<QPushButton>(dlg, 3)->click();
    Ctl<QPushButton>(dlg, 7004)->click();
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const ui::RecordedBox& box : recorder.Boxes()) texts.push_back(box.text);
    return texts;
  }

  ui::CUiRecorder recorder;
  // Declared after the recorder it refers to, so it is destroyed first.
  ui::ScopedUiServices services{recorder};
  TempDir dir{"toolwindows"};
};

TEST_F(ToolWindows, MenuEntriesOpenTheirWindows) {
  CVelodocDlg main;
  const std::pair<int, const char*> entries[] = {
      {32815, "A3裁剪成A4"}, {32822, "纸张对半切分"}, {32824, "合成多页TIFF"}, {32805, "幅面统计"}};
  for (const auto& [id, caption] : entries) {
    QString shown;
    // Runs inside the modal loop that OnCommand starts. If the command opens no window, `shown`
    // stays empty and the caption check fails; if it does, the reject lets OnCommand return.
    QTimer::singleShot(0, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        shown = modal->windowTitle();
        qobject_cast<QDialog*>(modal)->reject();
      }
    });
    main.OnCommand(id);
    EXPECT_EQ(shown.toStdString(), caption) << id;
  }
}

TEST_F(ToolWindows, DefaultsAndWhatSurvivesAShowing) {
  fs::create_directories(dir.path() / "empty");
  fs::create_directories(dir.path() / "out");
  CA3CutToA4Dlg a3;
  WhileShown(a3, [&] {
    EXPECT_EQ(Ctl<QComboBox>(a3, 1252)->currentIndex(), 1);
    EXPECT_TRUE(Ctl<QCheckBox>(a3, 1323)->isChecked());
    EXPECT_FALSE(Ctl<QCheckBox>(a3, 1324)->isVisible());
    EXPECT_EQ(Ctl<QLineEdit>(a3, 1352)->text(), "240");
    EXPECT_EQ(Ctl<QLineEdit>(a3, 7061)->text(), "5.00");
    EXPECT_TRUE(Ctl<QCheckBox>(a3, 1162)->isChecked());
    Ctl<QComboBox>(a3, 1252)->setCurrentIndex(0);
    EXPECT_FALSE(Ctl<QCheckBox>(a3, 1323)->isEnabled());
    ChooseFolders(a3, dir.path() / "empty", dir.path() / "out");
    // Just over the accepted tolerance, so this start is refused with a box. The later 7.5 is
    // accepted and comes back as "7.50" in the second showing.
    Ctl<QLineEdit>(a3, 7061)->setText("50.01");
    Ctl<QPushButton>(a3, 1002)->click();
    Ctl<QLineEdit>(a3, 7061)->setText("7.5");
    Ctl<QPushButton>(a3, 1002)->click();  // nothing listed: nothing shown
  });
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kRefuseTolerance}));
  WhileShown(a3, [&] {
    EXPECT_EQ(Ctl<QLineEdit>(a3, 7061)->text(), "7.50");
    EXPECT_EQ(Ctl<QComboBox>(a3, 1252)->currentIndex(), 1) << "the position returns to its default";
    EXPECT_TRUE(Ctl<QLineEdit>(a3, 1000)->text().isEmpty());
  });

  CCutInHalfDlg half;
  WhileShown(half, [&] {
    EXPECT_EQ(Ctl<QLineEdit>(half, 1112)->text(), "0.0");
    // Text that is not a number counts as zero, hence the "0.0" at the next showing, while the
    // combo box keeps index 2.
    Ctl<QLineEdit>(half, 1112)->setText("abc");
    Ctl<QComboBox>(half, 1253)->setCurrentIndex(2);
    Ctl<QPushButton>(half, 1002)->click();  // refused (no folders), the settings kept
  });
  WhileShown(half, [&] {
    EXPECT_EQ(Ctl<QLineEdit>(half, 1112)->text(), "0.0");
    EXPECT_EQ(Ctl<QComboBox>(half, 1253)->currentIndex(), 2);
  });

  CImgStatisticBySizeDlg stats;
  recorder.Clear();
  WhileShown(stats, [&] {
    EXPECT_EQ(Ctl<QLineEdit>(stats, 7061)->text(), "3.00");
    EXPECT_TRUE(Ctl<QRadioButton>(stats, 7058)->isChecked());
    EXPECT_FALSE(Ctl<QCheckBox>(stats, 7052)->isChecked());
    Ctl<QPushButton>(stats, 1002)->click();
    ChooseFolders(stats, dir.path() / "empty", dir.path() / "out");
    Ctl<QCheckBox>(stats, 7050)->setChecked(false);
    Ctl<QCheckBox>(stats, 7051)->setChecked(false);
    Ctl<QPushButton>(stats, 1002)->click();
    // One format is enough to pass the format check, so the third start gets as far as the paper
    // check.
    Ctl<QCheckBox>(stats, 7051)->setChecked(true);
    for (int id : {7052, 7053, 7054}) Ctl<QCheckBox>(stats, id)->setChecked(false);
    Ctl<QPushButton>(stats, 1002)->click();
  });
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kAskSourceFolder, kRefuseNoFormat, kRefuseNoPaper}));
}

TEST_F(ToolWindows, EscWhileRunningAndTheStartButtonUntilTheEnd) {
  for (int i = 0; i < 3; ++i)
    WritePage(dir.path() / "src" / ("p" + std::to_string(i) + ".jpg"), 60, 40, 24, 300);
  fs::create_directories(dir.path() / "dst");
  fs::create_directories(dir.path() / "out");
  CCutInHalfDlg half;
  WhileShown(half, [&] {
    ChooseFolders(half, dir.path() / "src", dir.path() / "dst");
    Ctl<QPushButton>(half, 1002)->click();
    EXPECT_FALSE(Ctl<QPushButton>(half, 1002)->isEnabled());
    half.reject();  // the end has not been handled yet: still running
    EXPECT_TRUE(half.isVisible());
    EXPECT_TRUE(WaitFor([&] { return !half.Busy(); }));
    EXPECT_TRUE(Ctl<QPushButton>(half, 1002)->isEnabled());
    // Only the start of the text is compared, because the elapsed time follows it.
    EXPECT_EQ(Ctl<QLabel>(half, 1009)->text().toStdString().rfind("**********处理完成,总共处理了3张.用了", 0),
              0u);
  });
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kRefuseCloseWhileRunning}));
  // The halves land in a subfolder named after the source folder, which also leaves dst itself
  // without images for the next part.
  EXPECT_TRUE(fs::exists(dir.path() / "dst/src/p0B.jpg"));

  // The TIFF window: nothing to merge leaves the start button enabled.
  recorder.Clear();
  CMultiPageTiffDlg tiff;
  WhileShown(tiff, [&] {
    ChooseFolders(tiff, dir.path() / "dst", dir.path() / "out");  // no images directly in dst
    Ctl<QCheckBox>(tiff, 1162)->setChecked(false);
    Ctl<QPushButton>(tiff, 1002)->click();
    EXPECT_TRUE(Ctl<QPushButton>(tiff, 1002)->isEnabled());
  });
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kNothingToMerge}));

  // Statistics: a confirmed close stops the run, which writes no report. The
  // folder holds enough pages that the run is still measuring at the close.
  recorder.Clear();
  for (int i = 0; i < 400; ++i)
    WritePage(dir.path() / "many" / ("p" + std::to_string(i) + ".jpg"), 60, 40, 24, 300);
  CImgStatisticBySizeDlg stats;
  recorder.boxAnswers = {ui::IDOK};
  WhileShown(stats, [&] {
    ChooseFolders(stats, dir.path() / "many", dir.path() / "dst");
    Ctl<QPushButton>(stats, 1002)->click();
    stats.reject();
    EXPECT_FALSE(stats.isVisible());
  });
  // The run can outlast its window, so it must end before dst is examined and before `stats` is
  // destroyed.
  EXPECT_TRUE(WaitFor([&] { return !stats.Busy(); }));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{kAskCloseWhileRunning}));
  // The "src" folder left by the first part has no extension, while a report file would have one.
  for (const auto& entry : fs::directory_iterator(dir.path() / "dst"))
    EXPECT_EQ(entry.path().extension(), "") << entry.path();
}

}  // namespace
}  // namespace velodoc
