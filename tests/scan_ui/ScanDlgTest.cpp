// The scanning window over the virtual scanner, offscreen, with the window
// services recorded: opening from the main window, a scan of three pages
// into the tree and the page texts, the file steps and the zoom limits, the
// folder tree's operations, and closing in the middle of a session.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>
#include <fstream>
#include <functional>

#include "../twain/TwainTestSupport.h"
#include "app/VelodocDlg.h"
#include "core/Files.h"
#include "manual/ImagePannel.h"
#include "platform/ui/UiRecorder.h"
#include "scan/check/ScanPathFile.h"
#include "scan/ui/ScanDlg.h"
#include "scan/ui/ScanPreviewPage.h"
#include "scan/ui/ScanSettingPage.h"
#include "tests/scan_ui/ScanUiTestSupport.h"
#include "tests/ui/QtTestApp.h"
#include "tools/RenameDlg.h"

namespace velodoc::testing {
namespace {

// The window's own control (the pages number theirs again).
template <class T = QWidget>
T* Own(const QWidget* dlg, int id) {
  return dlg->findChild<T*>(QString("ctl%1").arg(id), Qt::FindDirectChildrenOnly);
}

class ScanWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ScanGlobals().settings = ScanSessionSettings();
    ScanGlobals().settings.ScanToSelectedFolder = 0;
  }

  // A window on the virtual scanner's output folder, kept in scanpath.txt.
  std::unique_ptr<CScanDlg> Open(const std::string& folder) {
    EXPECT_TRUE(WriteScanPath(ScanPathFileIn(work.Path()), folder));
    auto dlg = std::make_unique<CScanDlg>(&owner, work.Path());
    dlg->OnInitDialog();
    dlg->OnSetupTimer();
    return dlg;
  }

  static QTreeWidget* Tree(CScanDlg& dlg) { return dlg.PreviewPage()->Tree(); }
  static std::string PageText(CScanDlg& dlg) { return S(Own<QLabel>(&dlg, 1337)->text()); }
  static void Select(CScanDlg& dlg, const std::string& name) {
    auto found = Tree(dlg)->findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    Tree(dlg)->setCurrentItem(found[0]);
  }
  static std::string Current(CScanDlg& dlg) {
    return Tree(dlg)->currentItem() ? S(Tree(dlg)->currentItem()->text(0)) : std::string();
  }

  ui::CUiRecorder rec;
  ui::ScopedUiServices useRecorder{rec};
  QWidget owner;  // stands for the main window
  TempFolder work;
};

TEST_F(ScanWindow, OpensFromTheMainWindowWithoutScanPath) {
  CVelodocDlg main;
  std::error_code ec;
  fs::remove(ScanPathFileIn(main.WorkFolder()), ec);
  bool seen = false;
  QTimer::singleShot(0, &main, [&] {
    CScanDlg* dlg = main.ScanDlg();
    ASSERT_NE(dlg, nullptr);
    seen = dlg->isVisible();
    EXPECT_EQ(S(dlg->windowTitle()), "扫描");
    EXPECT_EQ(dlg->objectName(), "CScanDlg");
    EXPECT_EQ(ScanGlobals().settings.ScanFolder,
              DefaultScanFolder(
                  GetExeFolder(),
                  PathFromUtf8(S(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)))));
    EXPECT_EQ(Own<QLabel>(dlg, 5216)->palette().color(QPalette::WindowText), QColor(200, 127, 0));
    EXPECT_TRUE(dlg->View()->HasImage());
    EXPECT_EQ(dlg->View()->Frame().imageWidth, 1);
    EXPECT_TRUE(dlg->SetupTimer()->isActive());
    EXPECT_NE(dlg->findChild<CScanSettingPage*>("CScanSettingPage"), nullptr);
    EXPECT_NE(dlg->findChild<CScanPreviewPage*>("CScanPreviewPage"), nullptr);
    dlg->reject();
  });
  Ctl<QPushButton>(&main, 10)->click();
  EXPECT_TRUE(seen);
}

TEST_F(ScanWindow, ThreePagesFillTheTreeAndThePageTexts) {
  VirtualScanner scanner({}, 3, 400, 300, 24);
  auto dlg = Open(PathToUtf8(scanner.out.Path()));
  ASSERT_EQ(Ctl<QComboBox>(dlg->SettingPage(), 5184)->count(), 1);
  ASSERT_NE(dlg->Session()->ScanObject(), nullptr);
  const size_t before = ScanGlobals().ScannedFiles().size();
  Ctl<QPushButton>(dlg->SettingPage(), 1118)->click();
  ASSERT_TRUE(WaitFor([&] {
    return ScanGlobals().ScanState.load() == 0 && dlg->PreviewPage()->Files().size() == 3 &&
           PageText(*dlg) == "  共 3 页" && Ctl<QPushButton>(dlg->SettingPage(), 1118)->isEnabled();
  })) << dlg->PreviewPage()->Files().size()
      << " " << PageText(*dlg) << " " << ScanGlobals().ScanState.load();
  EXPECT_EQ(ScanGlobals().ScannedFiles().size() - before, 3u);
  EXPECT_TRUE(Ctl<QPushButton>(dlg->SettingPage(), 1118)->isEnabled());
  EXPECT_TRUE(WaitFor([&] { return dlg->View()->Frame().imageWidth > 1; })) << "decoded off the UI thread";

  const auto& files = dlg->PreviewPage()->Files();
  EXPECT_EQ(Current(*dlg), files[2]->name) << "the page that arrived last";
  Select(*dlg, files[0]->name);
  EXPECT_EQ(PageText(*dlg), "0 / 3 页");
  const std::string first = files[0]->name, last = files[2]->name;
  dlg->PreviousFile();
  EXPECT_EQ(Current(*dlg), last);
  EXPECT_EQ(PageText(*dlg), "2 / 3 页");
  dlg->NextFile();
  EXPECT_EQ(Current(*dlg), first);
  // The wheel steps through the files wherever it turns, over the view too
  // (toward the user: the next file).
  auto turn = [&](QWidget* over, int delta) {
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), {}, QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(over, &wheel);
  };
  const float fitted = dlg->View()->Zoom();
  turn(dlg->View(), -120);
  EXPECT_EQ(Current(*dlg), files[1]->name);
  turn(Tree(*dlg)->viewport(), 120);
  turn(dlg.get(), 120);
  EXPECT_EQ(Current(*dlg), last);
  EXPECT_FLOAT_EQ(dlg->View()->Zoom(), fitted);
  dlg->NextFile();

  // The zoom stays within its limits and the label follows.
  for (int i = 0; i < 12; ++i) Own<QPushButton>(dlg.get(), 1125)->click();
  EXPECT_FLOAT_EQ(dlg->View()->Zoom(), kScanZoomMax);
  ASSERT_TRUE(WaitFor([&] { return S(Own<QLabel>(dlg.get(), 1244)->text()) == "当前 1.0 倍"; }))
      << S(Own<QLabel>(dlg.get(), 1244)->text());
  for (int i = 0; i < 12; ++i) Own<QPushButton>(dlg.get(), 1126)->click();
  EXPECT_NEAR(dlg->View()->Zoom(), kScanZoomMin, 1e-6);
  ASSERT_TRUE(WaitFor([&] { return S(Own<QLabel>(dlg.get(), 1244)->text()) == "当前 0.2 倍"; }));

  // "保持比例": another file keeps the zoom; without it the file is fitted.
  Own<QCheckBox>(dlg.get(), 5186)->setChecked(true);
  dlg->NextFile();
  EXPECT_NEAR(dlg->View()->Zoom(), kScanZoomMin, 1e-6);
  dlg->reject();
  dlg->OnInitDialog();
  EXPECT_TRUE(Own<QCheckBox>(dlg.get(), 5186)->isChecked()) << "kept from the last opening";
  dlg->reject();
}

TEST_F(ScanWindow, InsertAndReplaceFromTheTreeSelection) {
  VirtualScanner scanner({}, 1, 40, 20, 24);
  auto dlg = Open(PathToUtf8(scanner.out.Path()));
  auto scan = [&](int id, size_t files) {
    Ctl<QPushButton>(dlg->SettingPage(), id)->click();
    ASSERT_TRUE(WaitFor([&] {
      return ScanGlobals().ScanState.load() == 0 && dlg->PreviewPage()->Files().size() == files &&
             Ctl<QPushButton>(dlg->SettingPage(), 1118)->isEnabled();
    }));
  };
  scan(1118, 1);
  scan(1118, 2);
  const std::string firstName = dlg->PreviewPage()->Files()[0]->name;
  Select(*dlg, firstName);
  scan(1120, 3);  // insert-scan before the selected page: one more file
  Select(*dlg, firstName);
  scan(1121, 3);  // replace-scan over the selected page: as many files as before
  dlg->reject();
}

TEST_F(ScanWindow, FolderTreeAndItsOperations) {
  TempFolder scan;
  fs::create_directories(scan.Path() / "S" / "T");
  for (const char* name : {"a.jpg", "b.png", "S/c.tif", "notes.txt"})
    std::ofstream(scan.Path() / name) << "x";
  auto dlg = Open(PathToUtf8(scan.Path()));
  QTreeWidget* tree = Tree(*dlg);
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  EXPECT_EQ(S(tree->topLevelItem(0)->text(0)), "S");
  EXPECT_EQ(S(tree->topLevelItem(1)->text(0)), "a.jpg");
  EXPECT_EQ(S(tree->topLevelItem(2)->text(0)), "b.png");
  EXPECT_EQ(Current(*dlg), "a.jpg");
  dlg->PreviewPage()->FillFolderTree(PathToUtf8(scan.Path() / "S" / "c.tif"));
  EXPECT_EQ(Current(*dlg), "c.tif");

  // Expand and collapse reach every folder, S and T inside it.
  auto expanded = [&] {
    QTreeWidgetItem* s = tree->topLevelItem(0);
    return std::pair{s->isExpanded(), s->child(0)->isExpanded()};
  };
  Ctl<QPushButton>(dlg->PreviewPage(), 5204)->click();
  EXPECT_EQ(expanded(), std::pair(true, true));
  Ctl<QPushButton>(dlg->PreviewPage(), 5205)->click();
  EXPECT_EQ(expanded(), std::pair(false, false));

  // "设置为扫描目录": a file directly in the folder empties the name; T inside S gives S/T.
  auto* subFolder = Ctl<QLineEdit>(dlg->SettingPage(), 5198);
  Select(*dlg, "T");
  Ctl<QPushButton>(dlg->PreviewPage(), 5210)->click();
  EXPECT_EQ(S(subFolder->text()), "S/T");
  EXPECT_EQ(ScanGlobals().settings.ScanSubFolder, "S/T");
  Select(*dlg, "a.jpg");
  Ctl<QPushButton>(dlg->PreviewPage(), 5210)->click();
  EXPECT_EQ(S(subFolder->text()), "");

  // "打开所在文件夹" through the window services; an empty folder item does nothing.
  Ctl<QPushButton>(dlg->PreviewPage(), 5208)->click();
  ASSERT_EQ(rec.Opened().size(), 1u);
  EXPECT_EQ(rec.Opened()[0], scan.Path());
  Select(*dlg, "T");
  Ctl<QPushButton>(dlg->PreviewPage(), 5208)->click();
  EXPECT_EQ(rec.Opened().size(), 1u);

  // "刪除" leaves folders alone and deletes a file without a question.
  Ctl<QPushButton>(dlg->PreviewPage(), 1231)->click();
  EXPECT_TRUE(fs::exists(scan.Path() / "S" / "T"));
  Select(*dlg, "b.png");
  Ctl<QPushButton>(dlg->PreviewPage(), 1231)->click();
  EXPECT_FALSE(fs::exists(scan.Path() / "b.png"));
  EXPECT_TRUE(rec.Boxes().empty());
  EXPECT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(dlg->PreviewPage()->Files().size(), 2u);
  dlg->reject();

  // Without the main window the folder name and the names stay as they are.
  CScanDlg alone(nullptr, work.Path());
  alone.OnInitDialog();
  Select(alone, "c.tif");
  Ctl<QPushButton>(alone.PreviewPage(), 5210)->click();
  Ctl<QPushButton>(alone.PreviewPage(), 1232)->click();  // no rename dialog to answer
  EXPECT_EQ(S(Ctl<QLineEdit>(alone.SettingPage(), 5198)->text()), "");
  EXPECT_TRUE(fs::exists(scan.Path() / "S" / "c.tif"));
}

// With the target folder following the tree (as it starts), choosing a file
// in a sub-folder names that folder and keeps the file chosen.
TEST_F(ScanWindow, TheSubFolderFollowsTheTreeSelection) {
  TempFolder scan;
  fs::create_directories(scan.Path() / "S");
  for (const char* name : {"a.jpg", "S/c.tif"}) std::ofstream(scan.Path() / name) << "x";
  ScanGlobals().settings.ScanToSelectedFolder = 1;
  auto dlg = Open(PathToUtf8(scan.Path()));
  EXPECT_EQ(Current(*dlg), "a.jpg");
  Select(*dlg, "c.tif");
  EXPECT_EQ(Current(*dlg), "c.tif");
  EXPECT_EQ(S(Ctl<QLineEdit>(dlg->SettingPage(), 5198)->text()), "S");
  EXPECT_EQ(ScanGlobals().settings.ScanSubFolder, "S");
  Select(*dlg, "a.jpg");
  EXPECT_EQ(Current(*dlg), "a.jpg");
  EXPECT_EQ(ScanGlobals().settings.ScanSubFolder, "");
  dlg->reject();
}

// Renames the selected file through the rename dialog, typing each name in
// turn and confirming; the dialog is cancelled when it is still open after.
void RenameTo(CScanDlg& dlg, std::vector<std::string> names) {
  QTimer::singleShot(0, [names] {
    auto* rename = qobject_cast<CRenameDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(rename, nullptr);
    for (const std::string& name : names) {
      rename->NewNameEdit()->setText(QString::fromStdString(name));
      rename->OnConfirm();
    }
    if (rename->isVisible()) rename->reject();
  });
  Ctl<QPushButton>(dlg.PreviewPage(), 1232)->click();
}

TEST_F(ScanWindow, RenameMovesTheFileAndNeverReplaces) {
  TempFolder scan;
  for (const char* name : {"a.jpg", "b.png"}) std::ofstream(scan.Path() / name) << name;
  auto dlg = Open(PathToUtf8(scan.Path()));
  Select(*dlg, "a.jpg");
  RenameTo(*dlg, {"b.png"});  // taken: refused, nothing moves
  EXPECT_TRUE(fs::exists(scan.Path() / "a.jpg"));
  ASSERT_EQ(rec.Boxes().size(), 1u);
  RenameTo(*dlg, {"z.jpg"});
  EXPECT_FALSE(fs::exists(scan.Path() / "a.jpg"));
  EXPECT_TRUE(fs::exists(scan.Path() / "z.jpg"));
  EXPECT_EQ(Current(*dlg), "z.jpg");
  EXPECT_EQ(dlg->PreviewPage()->SelectedFilePath(), PathToUtf8(scan.Path() / "z.jpg"));
  std::ifstream kept(scan.Path() / "b.png");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "b.png");
  dlg->reject();
}

TEST_F(ScanWindow, FolderChoiceKeepsTheFolder) {
  TempFolder first, chosen;
  auto dlg = Open(PathToUtf8(first.Path()));
  CScanSettingPage* page = dlg->SettingPage();
  const fs::path file = ScanPathFileIn(work.Path());
  rec.folderAnswers.push_back(std::nullopt);  // cancelled: nothing changes
  Ctl<QPushButton>(page, 3)->click();
  EXPECT_EQ(ScanGlobals().settings.ScanFolder, PathToUtf8(first.Path()));
  rec.folderAnswers.push_back(chosen.Path());
  Ctl<QPushButton>(page, 3)->click();
  ASSERT_EQ(rec.Choosers().size(), 2u);
  EXPECT_EQ(rec.Choosers()[1].title, "请选择目录");
  const std::string folder = PathToUtf8(chosen.Path());
  EXPECT_EQ(ScanGlobals().settings.ScanFolder, folder);
  EXPECT_EQ(S(Ctl<QLineEdit>(page, 1000)->text()), folder);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes.size(), kScanPathFileBytes);
  EXPECT_EQ(bytes, EncodeScanPath(folder));
  EXPECT_EQ(S(QSettings("Velodoc", "Scan").value("SavePath").toString()), folder);
  EXPECT_EQ(dlg->Session()->ScanObject(), nullptr) << "no source in this test";
}

TEST_F(ScanWindow, KeypadKeysApplyPlansAndSubFolderSteps) {
  ScanPlan dense;
  dense.name = "B";
  dense.dpi = 600;
  ASSERT_TRUE(SaveScanPlans(work.Path() / kScanConfigFile, {BuiltInPlan(), dense}));
  TempFolder scan;
  auto dlg = Open(PathToUtf8(scan.Path()));
  CScanSettingPage* page = dlg->SettingPage();
  auto* plans = Ctl<QComboBox>(page, 5191);
  ASSERT_EQ(plans->count(), 2);
  page->HandleScanHotkey(0x62, false);  // keypad 2: the second plan
  EXPECT_EQ(plans->currentIndex(), 1);
  EXPECT_EQ(ScanGlobals().settings.ScanDpi, 600);
  EXPECT_EQ(S(Ctl<QComboBox>(page, 5185)->currentText()), "600");
  page->HandleScanHotkey(0x63, false);  // keypad 3: no third plan
  EXPECT_EQ(plans->currentIndex(), -1);
  EXPECT_EQ(ScanGlobals().settings.ScanDpi, 600);

  // "+1": a numbered name steps and its folder is made; another name is refused.
  auto* name = Ctl<QLineEdit>(page, 5198);
  name->setText("Box09");
  Ctl<QPushButton>(page, 1256)->click();
  EXPECT_EQ(S(name->text()), "Box10");
  EXPECT_EQ(ScanGlobals().settings.ScanSubFolder, "Box10");
  EXPECT_TRUE(fs::is_directory(scan.Path() / "Box10"));
  EXPECT_EQ(Current(*dlg), "Box10");
  name->setText("Scan");
  Ctl<QPushButton>(page, 1256)->click();
  ASSERT_EQ(rec.Boxes().size(), 1u);
  EXPECT_EQ(rec.Boxes()[0].text, "当前文件夹不是以数字结尾");
  EXPECT_EQ(rec.Boxes()[0].caption, "提示");

  // The number edits take digits only, the code length one of them.
  auto* length = Ctl<QLineEdit>(page, 5201);
  auto* start = Ctl<QLineEdit>(page, 5200);
  length->clear();
  QTest::keyClicks(length, "x37");
  EXPECT_EQ(S(length->text()), "3");
  start->clear();
  QTest::keyClicks(start, "-1a2");
  EXPECT_EQ(S(start->text()), "12");
  EXPECT_EQ(ScanGlobals().settings.ScanStartCode, 12u);
  EXPECT_EQ(S(Ctl<QLineEdit>(page, 5204)->text()), "Scan/012.jpg");
  dlg->reject();
}

// The tree's items depth first, one a line indented by level; each level's
// names sorted when `sorted` (a rename keeps its item's place).
std::string TreeText(const QTreeWidget& tree, bool sorted) {
  std::function<std::string(QTreeWidgetItem*, int)> level = [&](QTreeWidgetItem* parent, int depth) {
    std::vector<std::string> lines;
    const int n = parent ? parent->childCount() : tree.topLevelItemCount();
    for (int i = 0; i < n; ++i) {
      QTreeWidgetItem* item = parent ? parent->child(i) : tree.topLevelItem(i);
      lines.push_back(std::string(2 * depth, ' ') + S(item->text(0)) + "\n" + level(item, depth + 1));
    }
    if (sorted) std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line;
    return out;
  };
  return level(nullptr, 0);
}

TEST_F(ScanWindow, ArrivingPagesJoinTheTreeAndTheCount) {
  VirtualScanner scanner({}, 1, 40, 20, 24);
  const fs::path out = scanner.out.Path();
  fs::create_directories(out / "S");
  for (const char* name : {"S/c.jpg", "b.jpg"}) std::ofstream(out / name) << "x";
  auto dlg = Open(PathToUtf8(out));
  QTreeWidget* tree = Tree(*dlg);
  CScanPreviewPage refill;  // what a fill of the folder shows now
  bool renamed = false;
  // One page into the sub-folder `into`; then the tree, the selection, the
  // count and the view as a fresh fill and count of the folder give them.
  auto scanInto = [&](const std::string& into, const std::string& count) {
    SCOPED_TRACE(into + ": " + count);
    if (S(Ctl<QLineEdit>(dlg->SettingPage(), 5198)->text()) != into)
      Ctl<QLineEdit>(dlg->SettingPage(), 5198)->setText(QString::fromStdString(into));
    const size_t before = ScanGlobals().ScannedFiles().size();
    Ctl<QPushButton>(dlg->SettingPage(), 1118)->click();
    ASSERT_TRUE(WaitFor([&] {
      return ScanGlobals().ScanState.load() == 0 && ScanGlobals().ScannedFiles().size() == before + 1 &&
             Ctl<QPushButton>(dlg->SettingPage(), 1118)->isEnabled() && dlg->PreviewDecoder().Idle();
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg->PreviewPage()->SelectedFilePath(), ScanGlobals().LastScannedFile()) << "the latest page";
    EXPECT_EQ(dlg->View()->Frame().imageWidth, 40) << "and it is shown";
    EXPECT_EQ(PageText(*dlg), count);
    dlg->UpdatePageCountText();
    EXPECT_EQ(PageText(*dlg), count) << "as a count of the folder gives";
    refill.FillFolderTree({});
    EXPECT_EQ(TreeText(*tree, renamed), TreeText(*refill.Tree(), renamed));
    EXPECT_EQ(dlg->PreviewPage()->Files().size(), refill.Files().size());
  };
  scanInto("", "  共 3 页");  // S, b.jpg and the page
  scanInto("", "  共 4 页");

  Select(*dlg, "b.jpg");
  Ctl<QPushButton>(dlg->PreviewPage(), 1231)->click();
  scanInto("", "  共 4 页");

  Select(*dlg, dlg->PreviewPage()->Files().back()->name);
  RenameTo(*dlg, {"a.jpg"});
  renamed = true;
  scanInto("", "  共 5 页");
  scanInto("S", "S  共 2 页");
  scanInto("N/M", "N/M  共 1 页");  // two folders the tree did not have
  dlg->reject();
}

TEST_F(ScanWindow, ClosingInTheMiddleOfASession) {
  for (const bool disconnect : {true, false}) {
    SCOPED_TRACE(disconnect);
    VirtualScanner scanner({"delay_ms=150"}, 8, 40, 20, 24);
    auto dlg = Open(PathToUtf8(scanner.out.Path()));
    dlg->DisconnectScannerOnClose = disconnect;
    const size_t before = ScanGlobals().ScannedFiles().size();
    Ctl<QPushButton>(dlg->SettingPage(), 1118)->click();
    ASSERT_TRUE(WaitFor([&] { return ScanGlobals().ScannedFiles().size() > before; }));
    // A device choice meanwhile is refused: the scanning object stays, the list shows it.
    auto* devices = Ctl<QComboBox>(dlg->SettingPage(), 5184);
    const TwainAppCMD* scanning = dlg->Session()->ScanObject();
    emit devices->activated(0);
    EXPECT_EQ(dlg->Session()->ScanObject(), scanning);
    EXPECT_EQ(devices->currentIndex(), 0);
    dlg->reject();
    EXPECT_EQ(ScanGlobals().ScanState.load(), 0);
    const size_t saved = ScanGlobals().ScannedFiles().size() - before;
    EXPECT_LT(saved, 8u);
    if (disconnect) {
      EXPECT_EQ(dlg->Session()->ScanObject(), nullptr);
    } else {
      ASSERT_NE(dlg->Session()->ScanObject(), nullptr);
      EXPECT_EQ(dlg->Session()->ScanObject()->m_DSMState, 4);
    }
    // Nothing more arrives after the window closed.
    QCoreApplication::processEvents();
    EXPECT_EQ(ScanGlobals().ScannedFiles().size() - before, saved);
    // The next opening reconnects to the default source.
    dlg->OnInitDialog();
    dlg->OnSetupTimer();
    ASSERT_NE(dlg->Session()->ScanObject(), nullptr);
    EXPECT_EQ(dlg->Session()->ScanObject()->m_DSMState, 4);
  }
}

}  // namespace
}  // namespace velodoc::testing
