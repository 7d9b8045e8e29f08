/*
 * Runs the whole manual window over real files in a temporary folder and checks its caption,
 * current file, status text, controls and the bytes on disk. A test writes pages and usually a
 * manual.xml, then calls Open, which initialises the window from them; anything that must affect
 * an opening has to be in place before that call. Controls are found by number and worked by
 * clicks, wheel events and keys, while the recorder stands in for choosers and for opening
 * folders. Opening the same window again is part of what is tested, so state from the last opening
 * must not leak into the next.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <fstream>
#include <iterator>

#include "core/Messages.h"
#include "manual/ManualDirPage.h"
#include "manual/ManualDlg.h"
#include "manual/ManualOptionPage.h"
#include "platform/ui/UiRecorder.h"
#include "platform/ui/VirtualKeys.h"
#include "settings/SystemSettings.h"
#include "tests/manual/ManualTestSupport.h"
#include "tests/settings/FakeMainWindow.h"
#include "tests/ui/QtTestApp.h"

namespace velodoc {
namespace {

namespace fs = std::filesystem;
using testing::MakeManualPage;
using testing::PageKind;
using testing::WritePage;

std::string Read(const fs::path& p) {
  // A file that cannot be opened reads as an empty string, with no error raised.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A window over a fresh configuration folder and a folder of pages, with the
// recorder answering every box and chooser.
class ManualDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart; the removal clears what an
    // earlier process with the same id may have left.
    m_root = fs::temp_directory_path() / ("velodoc_manual_dlg_" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    fs::create_directories(m_root / "config");
    m_dlg = std::make_unique<CManualDlg>(nullptr, m_root / "config");
  }
  void TearDown() override {
    // The window goes before its folder is deleted, and while the recorder and its services, which
    // are fixture members, still exist.
    m_dlg.reset();
    fs::remove_all(m_root);
  }

  // `names` below `folder`, each a small colour page (wider for a later name).
  void WritePages(const fs::path& folder, const std::vector<std::string>& names, int width = 160) {
    for (const std::string& name : names) {
      // A name may contain a sub-folder, as "a/1.png" does, so the parent is created for each
      // file.
      fs::create_directories((folder / name).parent_path());
      WritePage(folder / name, MakeManualPage(PageKind::kColour, width, 120));
    }
  }
  void WriteConfig(const fs::path& processed, const fs::path& source, bool direct) {
    // The order changes here: the parameters take the processed folder first, the configuration
    // the source folder first. A failed assertion leaves this helper but not the calling test.
    ASSERT_TRUE(
        SaveManualConfig(ManualConfigPath(m_root / "config"), {source.string(), processed.string(), direct}));
  }
  void Open() {
    // Some tests call this repeatedly on one window, so initialising has to reset what the last
    // opening left behind.
    m_dlg->InitDialog();
    m_dlg->show();
  }
  // A disabled button ignores click(), so the action runs only if the window has enabled the
  // control.
  void Click(int id) { static_cast<QPushButton*>(m_dlg->Control(id))->click(); }
  std::string Caption() const { return m_dlg->windowTitle().toStdString(); }
  fs::path Current() const { return m_dlg->Model().CurrentPath(); }
  // Adds a quarter turn as an undoable step; for pages that are not square it also changes the
  // width, which some tests use to tell steps apart.
  void Turn() { m_dlg->Model().AddOperation(BuildTurn(90.0f, m_pages)); }
  QLabel* Status() { return static_cast<QLabel*>(m_dlg->Control(5142)); }

  ui::CUiRecorder m_recorder;
  ui::ScopedUiServices m_services{m_recorder};
  ManualPageSettings m_pages;
  fs::path m_root;
  std::unique_ptr<CManualDlg> m_dlg;
};

TEST_F(ManualDlgTest, WithoutManualXmlOpensDirectAndEmpty) {
  Open();
  EXPECT_EQ(Caption(), "手动处理");
  EXPECT_TRUE(m_dlg->DirPage().DirectMode());
  auto* page = m_dlg->findChild<CManualDirPage*>("CManualDirPage");
  ASSERT_NE(page, nullptr);
  // The folder page numbers its controls separately from the window: 1118 is a text field here and
  // a picture view in the window.
  EXPECT_TRUE(page->findChild<QLineEdit*>("ctl1118")->text().isEmpty());
  EXPECT_TRUE(page->findChild<QLineEdit*>("ctl1120")->text().isEmpty());
  EXPECT_EQ(static_cast<QListWidget*>(m_dlg->Control(1126))->count(), 0);
  EXPECT_FALSE(m_dlg->Control(1128)->isEnabled());
  EXPECT_FALSE(m_dlg->Control(1118)->isVisible());
  EXPECT_FALSE(m_dlg->Control(1127)->isVisible());
  EXPECT_FALSE(m_dlg->Control(1129)->isVisible());
  EXPECT_FALSE(m_dlg->Control(1131)->isVisible());
  for (int id : {5142, 6223, 5214})
    EXPECT_EQ(m_dlg->Control(id)->palette().color(QPalette::WindowText), QColor(200, 127, 0)) << id;
  EXPECT_EQ(static_cast<QLabel*>(m_dlg->Control(6223))->text().toStdString(), "去底色");
}

TEST_F(ManualDlgTest, TheSystemSettingsChooseTheViewsBackgroundAtEachOpening) {
  struct {
    int mode, colour;
    QColor corner;  // beside the one-pixel placeholder, near the top-left corner
  } cases[] = {{0, 3, QColor(200, 200, 200)}, {2, 3, QColor(0, 0, 0)}, {2, 0, QColor(199, 237, 204)}};
  // Mode 0 paints the pattern and ignores the colour index, so index 3 has no effect in the first
  // case; mode 2 paints the plain colour, 3 being black and 0 the green.
  for (const auto& c : cases) {
    ManualViewBackgroundMode() = c.mode;
    ManualViewBackgroundColor() = c.colour;
    Open();
    for (int id : {1117, 1118}) {
      auto* view = static_cast<manual::CImagePannel*>(m_dlg->Control(id));
      view->resize(100, 100);
      view->Compose();
      EXPECT_EQ(view->Composed().pixelColor(2, 2), c.corner) << c.mode << " " << c.colour << " " << id;
    }
  }
  // The settings outlive the window, so they are put back for the tests that run after this one.
  ManualViewBackgroundMode() = 0;
  ManualViewBackgroundColor() = 0;
}

TEST_F(ManualDlgTest, TwoSubFoldersOpenTheFirstFileAndWrapAtBothEnds) {
  const fs::path folder = m_root / "pages";
  WritePages(folder, {"a/1.png", "a/2.png", "b/3.png"});
  WriteConfig(folder, {}, true);
  Open();
  auto* tree = m_dlg->DirPage().findChild<QTreeWidget*>("ctl1115");
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  // A new opening without manual.xml starts on an empty tree again.
  fs::remove(ManualConfigPath(m_root / "config"));
  Open();
  EXPECT_EQ(tree->topLevelItemCount(), 0);
  WriteConfig(folder, {}, true);
  Open();
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(tree->topLevelItem(1)->childCount(), 1);
  EXPECT_EQ(Current(), folder / "a/1.png");
  EXPECT_EQ(Caption(), "手动处理--" + (folder / "a/1.png").string());
  // One row means a file just opened, with its original as the whole history.
  EXPECT_EQ(static_cast<QListWidget*>(m_dlg->Control(1126))->count(), 1);

  // 1121 goes back and 1122 forward through all files in tree order, across sub-folders. Going
  // back from the first file wraps to b/3.png, and going forward from there returns to a/1.png.
  struct {
    int button;
    const char* expected;
  } steps[] = {{1121, "b/3.png"}, {1122, "a/1.png"}, {1122, "a/2.png"}, {1122, "b/3.png"}, {1122, "a/1.png"}};
  for (const auto& step : steps) {
    Click(step.button);
    EXPECT_EQ(Current(), folder / step.expected) << step.button;
  }
}

TEST_F(ManualDlgTest, AnOpeningForgetsTheLastFileAndShowsBothColumns) {
  const fs::path folder = m_root / "pages";
  WritePages(folder, {"1.png"});
  WriteConfig(folder, {}, true);
  Open();
  ASSERT_EQ(Current(), folder / "1.png");
  // The columns are reached as the parents of controls known to lie in them.
  QWidget* left = m_dlg->Control(6223)->parentWidget();
  QWidget* right = m_dlg->DirPage().parentWidget();
  Click(1124);  // "没有操作不需保存" on the status line, which goes with the left column
  // 5218 toggles the left column and 5219 the right one. Both are hidden when the window is opened
  // again, so that opening has to bring them back.
  Click(5218);
  Click(5219);
  EXPECT_FALSE(left->isVisible());
  EXPECT_FALSE(Status()->isVisible());
  EXPECT_FALSE(right->isVisible());
  Click(5218);
  EXPECT_TRUE(Status()->isVisible());
  Click(5218);
  // Without manual.xml the next opening has no file: a step has nothing to
  // run on and nothing can be saved into the last file.
  fs::remove(ManualConfigPath(m_root / "config"));
  // Only the configuration is gone; the page is still on disk, so a save into a remembered path
  // would change these bytes.
  const std::string before = Read(folder / "1.png");
  Open();
  EXPECT_TRUE(left->isVisible());
  EXPECT_TRUE(right->isVisible());
  EXPECT_TRUE(Current().empty());
  Turn();
  // With a picture loaded the history would hold the original and the step; a count of 0 shows
  // that the step was refused.
  EXPECT_EQ(m_dlg->Model().History().Count(), 0);
  EXPECT_EQ(static_cast<QListWidget*>(m_dlg->Control(1126))->count(), 0);
  Click(1124);
  EXPECT_TRUE(Read(folder / "1.png") == before) << "the last file was written";
}

TEST_F(ManualDlgTest, TheFolderButtonsShowTheirTreeAndWriteManualXml) {
  const fs::path processed = m_root / "done", source = m_root / "orig";
  WritePages(processed, {"a/1.png", "b/2.png"});
  WritePages(source, {"a/1.png"}, 100);
  Open();
  CManualDirPage& page = m_dlg->DirPage();
  auto radio = [&page](int id) { return static_cast<QRadioButton*>(page.Control(id)); };
  // Reads manual.xml from disk on each call, so the checks see what was saved and not what the
  // window holds in memory.
  auto written = [this] {
    ManualConfig config;
    EXPECT_TRUE(LoadManualConfig(ManualConfigPath(m_root / "config"), config));
    return config;
  };
  auto* tree = page.findChild<QTreeWidget*>("ctl1115");
  radio(5210)->click();
  EXPECT_FALSE(written().direct);
  // The answers are used in order: the source folder for 1121, then the processed one for 1119.
  // The second press of 1119 finds none left, which counts as a cancelled choice.
  m_recorder.folderAnswers = {source, processed};
  static_cast<QPushButton*>(page.Control(1121))->click();
  EXPECT_TRUE(radio(5213)->isChecked());
  EXPECT_EQ(written().sourceFolder, source.string());
  static_cast<QPushButton*>(page.Control(1119))->click();
  EXPECT_TRUE(radio(5214)->isChecked());
  EXPECT_FALSE(radio(5213)->isChecked());
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(Current(), processed / "a/1.png");
  // Source pages are 100 wide and processed ones 160, so the width proves that the second view
  // holds the source twin.
  EXPECT_EQ(static_cast<manual::CImagePannel*>(m_dlg->Control(1118))->Frame().imageWidth, 100);
  EXPECT_EQ(written().processedFolder, processed.string());
  EXPECT_EQ(m_recorder.Choosers().at(0).title, "请选择目录");
  // A cancelled choice empties the stored folder, keeps the field and writes nothing.
  static_cast<QPushButton*>(page.Control(1119))->click();
  // The stored folder is now empty although the field still shows it, so it has to be set again
  // before the tree can be read further down.
  EXPECT_TRUE(m_dlg->Config().processedFolder.empty());
  EXPECT_EQ(static_cast<QLineEdit*>(page.Control(1118))->text().toStdString(), processed.string());
  EXPECT_EQ(written().processedFolder, processed.string());
  // Direct processing from the source tree: one view and the processed tree again.
  m_dlg->Config().processedFolder = processed.string();
  radio(5213)->click();
  // Changing to direct processing while the source tree is on show must also change the tree,
  // because direct mode has no source side.
  radio(5209)->click();
  EXPECT_TRUE(radio(5214)->isChecked());
  EXPECT_FALSE(page.Control(1120)->isVisible());
  EXPECT_FALSE(m_dlg->Control(1118)->isVisible());
  EXPECT_FALSE(m_dlg->Control(1128)->isEnabled());
  EXPECT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_TRUE(written().direct);
}

TEST_F(ManualDlgTest, AutosaveWritesTheStepBeforeTheNextFile) {
  const fs::path folder = m_root / "pages";
  WritePages(folder, {"1.png", "2.png"});
  WriteConfig(folder, {}, true);
  testing::FakeMainWindow main;
  // The registration refers to the fake main window, so the fake is declared first and destroyed
  // last.
  MainWindowServicesRegistration registered(main);
  // The pass without autosave comes first and leaves the file as it was, so both passes start from
  // the same page. Opening again returns to 1.png.
  for (int autoSave : {0, 1}) {
    main.autoSave = autoSave;
    Open();
    const std::string before = Read(folder / "1.png");
    Turn();
    Click(1122);
    EXPECT_EQ(Current(), folder / "2.png");
    EXPECT_EQ(Read(folder / "1.png") != before, autoSave == 1) << autoSave;
  }
}

TEST_F(ManualDlgTest, NothingToSaveAtTheOriginalAndTheStatusClears) {
  const fs::path folder = m_root / "pages";
  WritePages(folder, {"1.png"});
  WriteConfig(folder, {}, true);
  Open();
  const std::string before = Read(folder / "1.png");
  // The first pass has no steps at all; the second has one that was undone. Both stand at the
  // original, and both must refuse to save.
  for (bool stepped : {false, true}) {
    if (stepped) {
      Turn();
      m_dlg->Model().Undo();  // "原图" current again
    }
    Click(1124);
    EXPECT_EQ(Status()->text().toStdString(), kStatusNothingToSave) << stepped;
    EXPECT_TRUE(Status()->isVisible());
    EXPECT_EQ(m_dlg->StatusTimer().interval(), 3000);
    ASSERT_TRUE(m_dlg->StatusTimer().isActive());
    // The timeout is invoked by name so that the test need not wait three seconds; QTimer's signal
    // is private and cannot be emitted from outside.
    QMetaObject::invokeMethod(&m_dlg->StatusTimer(), "timeout");
    EXPECT_TRUE(Status()->text().isEmpty());
    EXPECT_FALSE(Status()->isVisible());
  }
  Click(1125);
  // Saving under another name is refused as well, before a chooser appears.
  EXPECT_TRUE(m_recorder.Choosers().empty());
  EXPECT_EQ(Read(folder / "1.png"), before);
}

TEST_F(ManualDlgTest, SaveAsOfANameWithoutExtension) {
  const fs::path file = m_root / "page";
  WritePages(m_root, {"page"});
  Open();
  // The window was opened without a configuration, so the file is loaded directly; the last
  // argument marks it as a processed file, not a source one.
  m_dlg->LoadFile(file, "page", true);
  ASSERT_EQ(Current(), file);
  Turn();
  m_recorder.fileAnswers.push_back({m_root / "saved.png"});
  Click(1125);
  const auto choosers = m_recorder.Choosers();
  ASSERT_EQ(choosers.size(), 1u);
  EXPECT_TRUE(choosers[0].file.save);
  // The filter is built from the file's own extension; with an empty one just the dot remains, and
  // no default extension is offered.
  EXPECT_EQ(choosers[0].file.filter, "(*.)|*.||");
  EXPECT_EQ(choosers[0].file.initialName, "page");
  EXPECT_TRUE(choosers[0].file.defaultExt.empty());
  EXPECT_EQ(Status()->text().toStdString(), kStatusSaved);
  EXPECT_TRUE(fs::exists(m_root / "saved.png"));
}

TEST_F(ManualDlgTest, RestoreCopiesTheSourceOverTheProcessedFile) {
  const fs::path processed = m_root / "done", source = m_root / "orig";
  // The two widths tell the copies apart: after the restore both the file and the display must be
  // those of the 100-pixel source.
  WritePages(source, {"a/1.png"}, 100);
  WritePages(processed, {"a/1.png"}, 160);
  WriteConfig(processed, source, false);
  Open();
  ASSERT_EQ(Current(), processed / "a/1.png");
  EXPECT_TRUE(m_dlg->Control(1118)->isVisible());
  Turn();
  Click(1132);
  EXPECT_EQ(Read(processed / "a/1.png"), Read(source / "a/1.png"));
  EXPECT_EQ(m_dlg->Model().DisplayCopy().width, 100);
  // The original and the turn are still there: a restore replaces the file and the display but
  // removes no steps.
  EXPECT_EQ(m_dlg->Model().History().Count(), 2);  // the history stays
  EXPECT_EQ(Current(), processed / "a/1.png");
}

// The slash at the end of one path makes the strings differ though the folder is the same, so
// comparing text would not notice. Likewise "donex" starts with the letters of "done" without
// lying inside it, so a plain prefix test would be wrong.
TEST_F(ManualDlgTest, RestoreCopiesNothingForOneFolderOrAFileOutside) {
  const fs::path folder = m_root / "done";
  WritePages(folder, {"1.png"});
  const std::string before = Read(folder / "1.png");
  // Both fields name one folder: the file would be copied onto itself.
  WriteConfig(folder, folder.string() + "/", false);
  Open();
  ASSERT_EQ(Current(), folder / "1.png");
  Click(1132);
  EXPECT_EQ(Read(folder / "1.png"), before);
  // A single entry shows that no temporary or second copy was left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  // A file outside the source folder maps to no processed file.
  EXPECT_TRUE(m_dlg->ToProcessedPath(m_root / "donex" / "1.png").empty());
}

TEST_F(ManualDlgTest, AFailedDecodeShowsEmptyViewsAndNoPath) {
  const fs::path folder = m_root / "pages";
  WritePages(folder, {"1.png"});
  // The name passes as a picture and the content does not, so the file is listed in the tree and
  // fails when it is decoded.
  std::ofstream(folder / "2.png") << "not a picture";
  WriteConfig(folder, {}, true);
  Open();
  ASSERT_EQ(Current(), folder / "1.png");
  Click(1122);
  EXPECT_EQ(Caption(), "手动处理");
  EXPECT_TRUE(Current().empty());
  EXPECT_FALSE(static_cast<manual::CImagePannel*>(m_dlg->Control(1117))->HasImage());
  Click(1124);  // nothing to save into
  // Without a file even the "nothing to save" text is not shown, unlike a save at the original of
  // a loaded page.
  EXPECT_TRUE(Status()->text().isEmpty());
}

TEST_F(ManualDlgTest, ZoomTextAndTheLock) {
  const fs::path folder = m_root / "pages";
  WritePages(folder, {"1.png", "2.png"}, 1600);
  WriteConfig(folder, {}, true);
  Open();
  auto* view = static_cast<manual::CImagePannel*>(m_dlg->Control(1117));
  view->SetZoom(0.5f);
  // Both parameters are 0, so the label's number has to come from the view itself.
  m_dlg->OnMessage(WM_VIEW_ZOOMED, 0, 0);
  EXPECT_EQ(static_cast<QLabel*>(m_dlg->Control(1244))->text().toStdString(), "当前 0.5 倍");
  // With this box checked the next file keeps the zoom of the last one.
  static_cast<QCheckBox*>(m_dlg->Control(5186))->click();
  Click(1122);
  EXPECT_EQ(Current(), folder / "2.png");
  EXPECT_FLOAT_EQ(view->Zoom(), 0.5f);
}

TEST_F(ManualDlgTest, OpenContainingFolderGoesThroughTheServices) {
  const fs::path folder = m_root / "pages";
  WritePages(folder, {"a/1.png"});
  WriteConfig(folder, {}, true);
  Open();
  m_dlg->DirPage().findChild<QPushButton*>("ctl5206")->click();
  ASSERT_EQ(m_recorder.Opened().size(), 1u);
  // The recorder gets the folder that holds the current file, which is the sub-folder and not the
  // root of the tree.
  EXPECT_EQ(m_recorder.Opened()[0], folder / "a");
}

void SendWheel(QWidget& target, QPoint angle, Qt::KeyboardModifiers mods) {
  // The event is aimed at the middle of the widget. Qt passes a wheel event on to the parent when
  // the widget ignores it, so the event may end at the window.
  const QPointF at(target.width() / 2, target.height() / 2);
  QWheelEvent e(at, target.mapToGlobal(at), QPoint(), angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&target, &e);
}

TEST_F(ManualDlgTest, TheWheelTurnsTheFileAndCtrlZoomsTheView) {
  const fs::path folder = m_root / "pages";
  WritePages(folder, {"1.png", "2.png", "3.png"}, 1600);
  WriteConfig(folder, {}, true);
  Open();
  m_dlg->resize(1200, 800);
  auto* view = static_cast<manual::CImagePannel*>(m_dlg->Control(1117));
  QWidget* list = m_dlg->Control(1126);
  struct {
    QWidget* over;
    QPoint angle;
    const char* expected;
  } turns[] = {
      {list, {0, -120}, "2.png"},                             // towards the user: the next file
      {list, {0, 60}, "2.png"},                               // half a notch waits for the other half
      {list, {0, 60}, "1.png"},   {list, {120, 0}, "1.png"},  // a horizontal wheel turns nothing
      {view, {0, 120}, "3.png"},                              // over the view too, wrapping
  };
  // The turns depend on each other. From 1.png a notch back leads to 2.png, two halves forward
  // return to 1.png, the horizontal one changes nothing, and a notch forward wraps to 3.png.
  for (const auto& turn : turns) {
    SendWheel(*turn.over, turn.angle, Qt::NoModifier);
    EXPECT_EQ(Current(), folder / turn.expected) << turn.angle.x() << "," << turn.angle.y();
  }
  m_dlg->FitViews();
  const float fitted = view->Zoom();
  // Zooming in is bounded at 1.0, so the page must be fitted below that or the notch could not
  // enlarge it.
  ASSERT_LT(fitted, 1.0f);
  SendWheel(*view, {0, 120}, Qt::ControlModifier);
  EXPECT_GT(view->Zoom(), fitted);
  EXPECT_EQ(Current(), folder / "3.png");
  SendWheel(*list, {0, -120}, Qt::ControlModifier);  // Ctrl elsewhere: neither zoom nor file
  EXPECT_EQ(Current(), folder / "3.png");
}

TEST_F(ManualDlgTest, CompareModeLoadsTheMappedPairFromEitherTree) {
  const fs::path processed = m_root / "done", source = m_root / "orig";
  // The folders differ on purpose of the mapping: b/9.png exists on the source side alone, so it
  // has no processed file to load.
  WritePages(source, {"a/1.png", "b/9.png"}, 100);
  WritePages(processed, {"a/1.png"}, 160);
  WriteConfig(processed, source, false);
  Open();
  auto* sourceView = static_cast<manual::CImagePannel*>(m_dlg->Control(1118));
  EXPECT_TRUE(m_dlg->Control(1128)->isEnabled());
  EXPECT_TRUE(sourceView->isVisible());
  EXPECT_EQ(sourceView->Frame().imageWidth, 100);
  // The source tree: its file maps to the processed one, which is loaded.
  auto* page = m_dlg->findChild<CManualDirPage*>("CManualDirPage");
  page->findChild<QRadioButton*>("ctl5213")->click();
  EXPECT_EQ(Current(), processed / "a/1.png");
  EXPECT_EQ(Caption(), "手动处理--" + (processed / "a/1.png").string());
  // A source file without a processed twin loads nothing.
  m_dlg->LoadFile(source / "b/9.png", "9.png", false);
  EXPECT_EQ(Current(), processed / "a/1.png");
  // One view at a time with 1128.
  Click(1128);
  EXPECT_FALSE(sourceView->isVisible());
  // A processed file without its source shows no source, not the last one.
  // Pressing the checked tree radio again reads the folder again and keeps
  // both radio pairs as they were.
  Click(1128);
  // This file is written after the tree was read, so the next button can reach it only if pressing
  // the radio reads the folder again.
  WritePages(processed, {"a/2.png"}, 160);
  for (int i = 0; i < 2; ++i) page->findChild<QRadioButton*>("ctl5214")->click();
  EXPECT_TRUE(m_dlg->DirPage().ShowsProcessed());
  EXPECT_FALSE(page->findChild<QRadioButton*>("ctl5213")->isChecked());
  EXPECT_TRUE(page->findChild<QRadioButton*>("ctl5210")->isChecked());
  ASSERT_EQ(Current(), processed / "a/1.png");
  Click(1122);
  EXPECT_EQ(Current(), processed / "a/2.png");
  // The file just reached, a/2.png, has no source twin; the view must not go on showing the source
  // of a/1.png.
  EXPECT_FALSE(sourceView->HasImage());
}

TEST_F(ManualDlgTest, FromTheScanWindowTheFolderIsTheScanFolderAndManualXmlMayCompare) {
  const fs::path scans = m_root / "scans", source = m_root / "orig";
  WritePages(source, {"1.png"}, 100);
  WritePages(scans, {"1.png"}, 160);
  WriteConfig(m_root / "elsewhere", source, false);
  // The mode and its folder must be set before Open. The scan folder then replaces the processed
  // folder of manual.xml, while the source folder and the compare setting still come from there.
  m_dlg->ManualMode = kManualFromScan;
  m_dlg->ModeFolder = scans.string();
  Open();
  EXPECT_EQ(Caption(), "手动处理(从扫描进)--" + (scans / "1.png").string());
  EXPECT_FALSE(m_dlg->DirPage().DirectMode());
  EXPECT_EQ(static_cast<QLineEdit*>(m_dlg->DirPage().Control(1118))->text().toStdString(), scans.string());
  EXPECT_EQ(static_cast<manual::CImagePannel*>(m_dlg->Control(1118))->Frame().imageWidth, 100);
  EXPECT_FALSE(m_dlg->Control(1131)->isVisible());
}

TEST_F(ManualDlgTest, TheHistoryListShowsAndChoosesSteps) {
  const fs::path folder = m_root / "pages";
  WritePages(folder, {"1.png"});
  WriteConfig(folder, {}, true);
  Open();
  Turn();
  auto* list = static_cast<QListWidget*>(m_dlg->Control(1126));
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentRow(), 1);
  // A quarter turn swaps the sides of the 160 x 120 page, so the width tells which step is
  // displayed.
  const int turned = m_dlg->Model().DisplayCopy().width;
  emit list->itemClicked(list->item(0));
  EXPECT_EQ(m_dlg->Model().History().current, 0);
  EXPECT_NE(m_dlg->Model().DisplayCopy().width, turned);
  Click(1124);
  // The turn is still in the history, but the current step is the original, and that is what
  // decides whether there is something to save.
  EXPECT_EQ(Status()->text().toStdString(), kStatusNothingToSave);
}

TEST_F(ManualDlgTest, DigitKeysSelectPagesAndTheTableRunsCommands) {
  const fs::path folder = m_root / "pages";
  WritePages(folder, {"1.png", "2.png"}, 1600);
  WriteConfig(folder, {}, true);
  Open();
  EXPECT_EQ(m_dlg->CurrentPage(), 4);
  auto* view = static_cast<manual::CImagePannel*>(m_dlg->Control(1117));
  // Ctrl+9 fits, Ctrl+1 saves, "=" turns to the next file.
  m_dlg->ShotKeys() = {{8, 1, '9', 17}, {10, 1, '1', 17}, {7, 0, ui::kVkOemPlus, 0}};
  // The digit is not the page number: 2 selects page 5 and the numeric pad's 5 selects page 2,
  // while 0 leaves the page as it is. Page 9 has no button of its own, so none stays checked.
  struct {
    int key;
    bool ctrl;
    int page;
    int marked;  // the page button checked afterwards, 0 for none
  } keys[] = {
      {'2', false, 5, 9107}, {ui::kVkNumpad0 + 5, false, 2, 1100},
      {'0', false, 2, 1100}, {'1', true, 4, 1103},  // Ctrl+1 only selects its page: nothing is saved
      {'9', true, 9, 0},
  };
  // A zoom set by hand, so that a fit run by Ctrl+9 can be seen as a change.
  view->SetZoom(0.3f);
  for (const auto& k : keys) {
    m_dlg->HandleHotKey(k.key, k.ctrl);
    EXPECT_EQ(m_dlg->CurrentPage(), k.page) << k.key;
    for (int id : {1103, 9107, 1110, 1111, 1100, 1109, 1108, 9103}) {
      EXPECT_EQ(static_cast<QPushButton*>(m_dlg->Control(id))->isChecked(), id == k.marked)
          << k.key << " " << id;
    }
  }
  EXPECT_TRUE(Status()->text().isEmpty()) << "Ctrl+1 ran its command";
  EXPECT_NE(view->Zoom(), 0.3f) << "Ctrl+9 fitted the view";
  // "=" is redo before it is the table's "下页"; a released key reaches the window from any child.
  Turn();
  m_dlg->Model().Undo();
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Equal, Qt::NoModifier, "=");
  // The key is sent to the history list, not to the window. There is an undone step, so it redoes
  // that step and the file stays the same.
  QApplication::sendEvent(m_dlg->Control(1126), &release);
  EXPECT_EQ(m_dlg->Model().History().current, 1);
  EXPECT_EQ(Current(), folder / "1.png");
  m_dlg->HandleHotKey(ui::kVkDecimal, false);
  EXPECT_EQ(m_dlg->Model().History().current, 0);
}

// A page that records what the window hands it.
class RecordingPage : public CManualOptionPage {
 public:
  // The window is the Qt parent, which puts the page inside it, but the page does not become one
  // of the fourteen that ShowPage chooses from.
  RecordingPage(CManualDlg& owner, bool leavesKeys)
      : CManualOptionPage(owner, "RecordingPage", &owner), m_leavesKeys(leavesKeys) {}
  void LoadSettings() override { calls += "load "; }
  void PageShown() override { calls += "shown "; }
  bool LeavesKeysAlone() const override { return m_leavesKeys; }
  // The flag tells the two key variants apart, and each call is added to one string, so both which
  // calls came and their order can be checked.
  void ApplyKey(bool second) override { calls += second ? "apply2 " : "apply "; }
  void DefaultsKey(bool second) override { calls += second ? "defaults2 " : "defaults "; }
  std::string calls;

 private:
  bool m_leavesKeys;
};

TEST_F(ManualDlgTest, OnePageOnShowAndTheApplyKeysReachIt) {
  Open();
  const char* names[] = {"CManualCenterPage",     "CManualCorrectPage",      "CManualCutedgePage",
                         "CManualRmbkcolorPage",  "CManualRmblackboardPage", "CManualRmstainsPage",
                         "CManualBindHolePage",   "CManualAutocontrastPage", "CManualEraseStainsPage",
                         "CManualOutputSizePage", "CManualTailPage",         "CManualBkColorPage",
                         "CManualCheckPage",      "CManualPencilPage"};
  for (int n = 1; n <= 14; ++n) {
    m_dlg->ShowPage(n);
    // Looking at all fourteen pages for each choice shows that the page on show before has been
    // hidden.
    for (int other = 1; other <= 14; ++other) {
      EXPECT_EQ(m_dlg->OptionPage(other)->isVisible(), other == n) << n << " " << other;
    }
    EXPECT_EQ(m_dlg->OptionPage(n)->objectName().toStdString(), names[n - 1]);
  }
  // Pages count from 1 to 14; a number on either side of that gives a null pointer.
  EXPECT_EQ(m_dlg->OptionPage(0), nullptr);
  EXPECT_EQ(m_dlg->OptionPage(15), nullptr);

  // Keys 12 to 15 go to the page on show; a page that leaves keys alone keeps a release inside it.
  for (bool leaves : {false, true}) {
    RecordingPage page(*m_dlg, leaves);
    page.show();
    m_dlg->ShotKeys() = {{12, 0, 'A', 0}, {13, 0, 'D', 0}, {14, 0, 'A', 17}, {15, 0, 'D', 17}};
    for (auto [key, ctrl] : {std::pair{'A', false}, {'D', false}, {'A', true}, {'D', true}}) {
      m_dlg->HandleHotKey(key, ctrl);
    }
    EXPECT_EQ(page.calls, "");  // the window's page 4 took them, not this one
    auto* button = new QPushButton(&page);
    button->show();
    // A widget gets the keyboard focus only while its window is active, so the test waits for that
    // before it sets the focus.
    QApplication::setActiveWindow(m_dlg.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
    button->setFocus();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_2, Qt::NoModifier, "2");
    // Starting from page 4 makes the outcome clear: the released 2 selects page 5 if the window
    // takes it, and 4 remains if the page keeps its keys.
    m_dlg->ShowPage(4);
    QApplication::sendEvent(button, &release);
    EXPECT_EQ(m_dlg->CurrentPage(), leaves ? 4 : 5) << leaves;
  }
}

}  // namespace
}  // namespace velodoc
