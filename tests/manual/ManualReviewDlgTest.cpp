// The manual window opened from the result browser: the run's folder, the
// review filter, the walk between failing files and the inspection page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "inspection/DetectResultFile.h"
#include "manual/ManualCheckPage.h"
#include "manual/ManualDirPage.h"
#include "manual/ManualDlg.h"
#include "platform/ui/UiRecorder.h"
#include "platform/ui/VirtualKeys.h"
#include "tests/manual/ManualTestSupport.h"
#include "tests/ui/QtTestApp.h"

namespace velodoc {
namespace {

namespace fs = std::filesystem;
using testing::MakeManualPage;
using testing::PageKind;
using testing::WritePage;

// Red marks a failing file that is still open, both in the tree and on the inspection page. Green
// marks one that has been set to done.
const QColor kRed(201, 27, 96);
const QColor kGreen(0, 180, 0);

DetectResultItem Skew(const std::string& path, float angle, int32_t manualproc) {
  DetectResultItem item;
  item.path = path;
  item.type = kCheckSkew;
  item.angle = angle;
  item.manualproc = manualproc;
  return item;
}

// A run of four pages (a.png and sub/c.png fail, sub/b.png passes, d.png has
// no result; a.png is listed twice) with its result file, and a manual window
// reviewing it.
class ManualReviewDlgTest : public ::testing::Test {
 protected:
  // The process id keeps test runs at the same time apart, and the folder is wiped first in case
  // an earlier run left it behind. The dialog is built here but not initialised, so a test can
  // still write a configuration before calling Open.
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("velodoc_manual_review_dlg_" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    m_run = m_root / "run";
    for (const char* name : {"a.png", "d.png", "sub/b.png", "sub/c.png"}) {
      fs::create_directories((m_run / name).parent_path());
      WritePage(m_run / name, MakeManualPage(PageKind::kColour));
    }
    m_browser.header.path = m_run.string();
    m_browser.header.validanglemax = 0.2f;
    m_browser.list.Append(Skew("a.png", 0.3f, kManualFails));
    m_browser.list.Append(Skew("sub/b.png", 0.1f, kManualPasses));
    // The backslash is deliberate: this item must still find sub/c.png on disk, which the tests
    // see by the red c.png in the tree.
    m_browser.list.Append(Skew("sub\\c.png", 0.4f, kManualFails));
    m_browser.list.Append(Skew("a.png", 0.3f, kManualFails));
    m_browser.currentFile = (m_root / "run_20260101-000000.xml").string();
    ASSERT_TRUE(WriteDetectResultXml(m_browser.currentFile, m_browser.header, m_browser.list));
    fs::create_directories(m_root / "config");
    m_dlg = std::make_unique<CManualDlg>(nullptr, m_root / "config");
  }
  // The dialog goes first because it works on the files in this folder.
  void TearDown() override {
    m_dlg.reset();
    fs::remove_all(m_root);
  }

  // The mode, folder, filter and result list are set before InitDialog, which builds the window
  // from them. Review points at the fixture's own browser, so marks set in the window appear in
  // m_browser.list. A test may call this again on the same dialog to change the filter.
  void Open(int32_t filter) {
    m_dlg->ManualMode = kManualFromInspection;
    m_dlg->ModeFolder = m_run.string();
    m_dlg->ReviewFilter = filter;
    m_dlg->Review = &m_browser;
    m_dlg->InitDialog();
    m_dlg->show();
  }
  // The cast is unchecked, so the id must belong to a push button of the main window.
  void Click(int id) { static_cast<QPushButton*>(m_dlg->Control(id))->click(); }
  fs::path Current() const { return m_dlg->Model().CurrentPath(); }
  QTreeWidget* Tree() const { return m_dlg->DirPage().findChild<QTreeWidget*>("ctl1115"); }
  // Lists items from the top down, a folder before its contents. The iterator also visits hidden
  // items, so a name absent here has no item at all.
  std::vector<std::string> TreeTexts() const {
    std::vector<std::string> texts;
    for (QTreeWidgetItemIterator it(Tree()); *it; ++it) texts.push_back((*it)->text(0).toStdString());
    return texts;
  }
  // Searches all levels by the bare name and takes the first match, which is enough because no two
  // files of the run share a name. ItemColour needs a name that is present, since it uses the
  // result without a null check.
  QTreeWidgetItem* TreeItem(const std::string& text) const {
    const auto found = Tree()->findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  QColor ItemColour(const std::string& text) const {
    return TreeItem(text)->data(0, Qt::ForegroundRole).value<QColor>();
  }
  // Selects through the node list, so it also works for a file in a subfolder. A failed assertion
  // here ends only this helper, not the calling test.
  void SelectFile(const std::string& relative) {
    for (FileTreeNode* node : m_dlg->DirPage().ProcessedFinder().FileList())
      if (node->fullPath == (m_run / relative).string()) m_dlg->DirPage().SelectNode(node);
    ASSERT_EQ(Current(), m_run / relative);
  }
  // Reads the result file back from disk, not the list in memory, and returns the states in file
  // order: a.png, sub/b.png, sub/c.png, then the second a.png. As the states appear in these
  // tests, 0 is passing, 1 failing and 2 done.
  std::vector<int32_t> WrittenStates() const {
    DetectResultHeader header;
    CDetectResultList list;
    EXPECT_EQ(ReadDetectResultXml(m_browser.currentFile, header, list), DetectFileRead::kItems);
    std::vector<int32_t> states;
    for (const DetectResultItem& item : list) states.push_back(item.manualproc);
    return states;
  }

  ui::CUiRecorder m_recorder;
  // Declared before m_dlg and after the recorder it refers to. Members are destroyed in reverse
  // order, so the services outlive the dialog and the recorder outlives the services.
  ui::ScopedUiServices m_services{m_recorder};
  fs::path m_root, m_run;
  DetectResultBrowser m_browser;
  std::unique_ptr<CManualDlg> m_dlg;
};

TEST_F(ManualReviewDlgTest, OpensOnTheRunFolderInDirectModeWhateverManualXmlSays) {
  fs::create_directories(m_root / "other");
  WritePage(m_root / "other" / "z.png", MakeManualPage(PageKind::kColour));
  // The saved configuration names another existing folder with a page in it, so opening there
  // would be possible. The run's folder has to win.
  ASSERT_TRUE(SaveManualConfig(ManualConfigPath(m_root / "config"),
                               {(m_root / "other").string(), (m_root / "other").string(), false}));
  Open(kReviewAllFiles);
  EXPECT_EQ(m_dlg->windowTitle().toStdString(), "手动处理(从质检进)--" + (m_run / "a.png").string());
  EXPECT_TRUE(m_dlg->DirPage().DirectMode());
  for (int id : {1130, 1131, 9111}) EXPECT_TRUE(m_dlg->Control(id)->isVisible()) << id;
  for (int id : {5209, 5210, 1119}) EXPECT_FALSE(m_dlg->DirPage().Control(id)->isEnabled()) << id;
  EXPECT_TRUE(static_cast<QRadioButton*>(m_dlg->DirPage().Control(5214))->isChecked());
  EXPECT_EQ(static_cast<QLineEdit*>(m_dlg->DirPage().Control(1118))->text().toStdString(), m_run.string());
  // The tree puts the folder before the files beside it, yet the window opens on a.png, because
  // the file order starts with the files at the top.
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"sub", "b.png", "c.png", "a.png", "d.png"}));
  // Failing files red, the others plain.
  EXPECT_EQ(ItemColour("a.png"), kRed);
  EXPECT_EQ(ItemColour("c.png"), kRed);
  EXPECT_FALSE(ItemColour("b.png").isValid());
  EXPECT_FALSE(ItemColour("d.png").isValid());
  // The processed view is where the point is.
  auto* view = m_dlg->Control(1117);
  EXPECT_TRUE(m_dlg->IsPointInView(view->mapToGlobal(QPoint(0, 0))));
  EXPECT_TRUE(m_dlg->IsPointInView(view->mapToGlobal(QPoint(view->width() - 1, view->height() - 1))));
  // The right edge is exclusive: the pixel at width - 1 is inside and the one at width is outside.
  EXPECT_FALSE(m_dlg->IsPointInView(view->mapToGlobal(QPoint(view->width(), 0))));
  EXPECT_FALSE(m_dlg->IsPointInView(view->mapToGlobal(QPoint(0, -1))));
}

TEST_F(ManualReviewDlgTest, AFilteredFileHasNoItemAndTheFileStepsPassOverIt) {
  Open(kReviewFailingFiles);
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"sub", "c.png", "a.png"}));
  // "处理目录：" pressed again reads the folder again with its results.
  static_cast<QRadioButton*>(m_dlg->DirPage().Control(5214))->click();
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"sub", "c.png", "a.png"}));
  EXPECT_EQ(ItemColour("c.png"), kRed);
  EXPECT_EQ(Current(), m_run / "a.png") << "the first file the tree shows";
  // Button 1122 steps forward and 1121 back, and both wrap around. With only a.png and sub/c.png
  // shown, forward goes to sub/c.png and then round to a.png, and backward passes the same two the
  // other way.
  const char* steps[][2] = {
      {"1122", "sub/c.png"}, {"1122", "a.png"}, {"1121", "sub/c.png"}, {"1121", "a.png"}};
  for (const auto& step : steps) {
    Click(std::stoi(step[0]));
    EXPECT_EQ(Current(), m_run / step[1]) << step[0];
  }
  // The passing files alone: the walk finds nothing to go to.
  Open(kReviewPassingFiles);
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"sub", "b.png"}));
  EXPECT_EQ(Current(), m_run / "sub/b.png");
  // The walk looks for failing files only, and this filter hides them all, so neither direction
  // may move the selection.
  Click(1131);
  Click(1130);
  EXPECT_EQ(Current(), m_run / "sub/b.png");
}

TEST_F(ManualReviewDlgTest, TheWalkStopsAtTheEndsAndTheColumnKeysDoNothing) {
  Open(kReviewAllFiles);
  ASSERT_EQ(Current(), m_run / "a.png");
  // Button 1131 goes to the next failing file and 1130 to the one before. Each is pressed twice to
  // show that, unlike the file steps, the walk stays put at its ends.
  const std::pair<int, const char*> steps[] = {
      {1131, "sub/c.png"}, {1131, "sub/c.png"}, {1130, "a.png"}, {1130, "a.png"}};
  for (const auto& [button, expected] : steps) {
    Click(button);
    EXPECT_EQ(Current(), m_run / expected) << button;
  }
  // The shortcut operations "左侧" and "右侧" (the tree's arrows) leave the columns.
  QWidget* left = m_dlg->Control(6223)->parentWidget();
  QWidget* right = m_dlg->DirPage().parentWidget();
  m_dlg->HandleHotKey(ui::kVkLeft, false);
  m_dlg->HandleHotKey(ui::kVkRight, false);
  EXPECT_TRUE(left->isVisible());
  EXPECT_TRUE(right->isVisible());
}

TEST_F(ManualReviewDlgTest, TheInspectionPageTogglesTheMarkAndRewritesTheFile) {
  Open(kReviewAllFiles);
  Click(9111);
  ASSERT_EQ(m_dlg->CurrentPage(), 13);
  auto* page = m_dlg->findChild<CManualCheckPage*>("CManualCheckPage");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  auto* state = page->findChild<QLabel*>("ctl1292");
  auto* toggle = page->findChild<QPushButton*>("ctl1231");
  auto* text = page->findChild<QPlainTextEdit*>("ctl1289");
  EXPECT_EQ(page->findChild<QLineEdit*>("ctl1293")->text().toStdString(), m_browser.currentFile);
  EXPECT_NE(text->toPlainText().toStdString().find("失败"), std::string::npos);

  struct {
    const char* state;
    const char* button;
    QColor colour;
    std::vector<int32_t> written;  // a.png's first item takes the mark, its twin keeps its own
  } clicks[] = {
      {"已完成", "标记为未处理", kGreen, {2, 0, 1, 1}},
      {"未处理", "标记为已完成", kRed, {1, 0, 1, 1}},
  };
  EXPECT_EQ(state->text().toStdString(), "未处理");
  EXPECT_EQ(toggle->text().toStdString(), "标记为已完成");
  EXPECT_EQ(page->StateColour(), kRed);
  for (const auto& c : clicks) {
    toggle->click();
    EXPECT_EQ(state->text().toStdString(), c.state);
    EXPECT_EQ(toggle->text().toStdString(), c.button);
    EXPECT_EQ(page->StateColour(), c.colour);
    EXPECT_EQ(state->palette().color(QPalette::WindowText), c.colour);
    EXPECT_EQ(ItemColour("a.png"), c.colour);
    EXPECT_EQ(WrittenStates(), c.written);
    EXPECT_EQ(m_browser.list[0].manualproc, c.written[0]);
  }

  // A passing file: the button changes nothing but the file is written again.
  SelectFile("sub/b.png");
  EXPECT_EQ(state->text().toStdString(), "未处理");
  // Deleting the file first proves that the click wrote it: the states below could otherwise come
  // from an earlier write.
  fs::remove(m_browser.currentFile);
  toggle->click();
  EXPECT_EQ(state->text().toStdString(), "未处理");
  EXPECT_EQ(WrittenStates(), (std::vector<int32_t>{1, 0, 1, 1}));
  // A file without a result keeps the page as it was and writes nothing.
  SelectFile("d.png");
  fs::remove(m_browser.currentFile);
  toggle->click();
  EXPECT_FALSE(fs::exists(m_browser.currentFile));
}

TEST_F(ManualReviewDlgTest, AKeyReleaseStepsOnceAndNotFromAnEditOrTheInspectionPage) {
  Open(kReviewAllFiles);
  ManualPageSettings pages;
  // Two turns give the history something to step through, and going back to entry 0 leaves room
  // for two steps forward.
  for (int i = 0; i < 2; ++i) m_dlg->Model().AddOperation(BuildTurn(90.0f, pages));
  m_dlg->Model().OnHistoryClick(0);
  // Widgets receive the keyboard focus only in an active window, and the focus is asserted for
  // every case below.
  QApplication::setActiveWindow(m_dlg.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
  auto* page = m_dlg->findChild<CManualCheckPage*>("CManualCheckPage");
  struct {
    const char* where;
    QWidget* focus;
    bool autoRepeat;
    int current;  // the history entry afterwards: "=" steps forward
  } cases[] = {
      {"the tree", Tree(), false, 1},
      {"a repeat", Tree(), true, 1},
      {"an edit", m_dlg->DirPage().Control(1118), false, 1},
      {"the inspection page", page->findChild<QPushButton*>("ctl1231"), false, 1},
      {"the history list", m_dlg->Control(1126), false, 2},
  };
  // The inspection page has to be showing, or its button could not take the focus.
  m_dlg->ShowPage(13);
  for (const auto& c : cases) {
    c.focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), c.focus) << c.where;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Equal, Qt::NoModifier, "=", c.autoRepeat);
    QApplication::sendEvent(c.focus, &release);
    EXPECT_EQ(m_dlg->Model().History().current, c.current) << c.where;
  }
}

}  // namespace
}  // namespace velodoc
