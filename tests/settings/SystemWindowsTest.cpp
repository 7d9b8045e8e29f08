// The order editor, the template window and the system-settings window on
// screen (offscreen), opened through the main window's link and buttons; the
// key-capture dialog; and the shortcut filter on a plain window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "app/VelodocDlg.h"
#include "core/ConfigFolder.h"
#include "core/Files.h"
#include "core/Operations.h"
#include "core/ProcessSettings.h"
#include "platform/ui/ColorGroupBox.h"
#include "platform/ui/LinkCtrl.h"
#include "platform/ui/UiRecorder.h"
#include "settings/OperateSortDlg.h"
#include "settings/SettingDlg.h"
#include "settings/SettingsPageWidget.h"
#include "settings/ShotKeyFilter.h"
#include "settings/SysSettingAddShotCutDlg.h"
#include "settings/SystemSettingDlg.h"
#include "settings/TemplateDlg.h"
#include "tests/ui/QtTestApp.h"

using namespace velodoc;
namespace fs = std::filesystem;

namespace {

std::string S(const QString& q) {
  return q.toStdString();
}

// Gives back the raw bytes, with no line-end translation. A file that cannot be opened yields an
// empty string instead of an exception, so a search for expected text then fails in the calling
// check.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs `body` while `dialog` is the active modal window, opened by `open`,
// and closes it with Esc (reject) if the body left it open.
void WhileOpen(QDialog* dialog, const std::function<void()>& open, const std::function<void()>& body) {
  // Set inside the timer callback and checked after open() returns, so a dialog that never
  // appeared fails the test instead of silently skipping the checks in the body.
  bool ran = false;
  // Queued before open() because open() blocks in the dialog's own event loop. The zero timer
  // fires inside that loop, once the dialog is modal. The body may call WhileOpen again, which
  // nests a second modal loop in the first.
  QTimer::singleShot(0, [&] {
    ASSERT_EQ(QApplication::activeModalWidget(), dialog);
    ran = true;
    body();
    // The body may have closed the dialog itself, for instance with Enter or a confirm button.
    // Otherwise it must be closed here, or open() would not return.
    if (dialog->isVisible()) dialog->reject();
  });
  open();
  EXPECT_TRUE(ran) << S(dialog->objectName()) << " opened";
  EXPECT_FALSE(dialog->isVisible());
}

// Finds a control by its object name, so id 1231 is looked up as "ctl1231". The search stops at
// direct children because ids repeat between a window and its pages: 1232 is a button of the
// settings window and also one on the manual keys page.
template <class T = QWidget>
T* Own(QWidget* window, int id) {
  auto* w = window->findChild<T*>(QString("ctl%1").arg(id), Qt::FindDirectChildrenOnly);
  EXPECT_NE(w, nullptr) << S(window->objectName()) << " control " << id;
  return w;
}

// click() runs the connected handlers before it returns, so the effect can be checked on the next
// line. When the button opens a modal dialog, the call returns after that dialog has closed, which
// is why such clicks are passed to WhileOpen as `open`.
void Click(QWidget* window, int id) {
  Own<QAbstractButton>(window, id)->click();
}

// Gives each test fresh settings, a private folder and a recorder in place of real message boxes.
// Tests queue replies in rec.boxAnswers before the click that asks, and read the shown texts back
// from rec.Boxes().
class SystemWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings, the operation order and the view background are reached through free functions
    // and outlive a single test. They are put back here so that no test depends on what an earlier
    // one left.
    TheProcessSettings() = ProcessSettings();
    ResetOperationOrder(OperationOrder());
    ManualViewBackgroundMode() = 0;
    ManualViewBackgroundColor() = 0;
    // The process id and the test name keep parallel runs apart. The folder is still removed
    // first, because a run that died may have left one under the same name.
    base = fs::temp_directory_path() / ("velodoc_sysdlg_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base);
    // The configuration folder sits one level below base. Tests can thus see anything written or
    // deleted beside it, such as base/x.xml for the name "../x", and TearDown still removes it
    // all.
    work = base / kConfigFolderName;
    fs::create_directories(work);
  }
  void TearDown() override { fs::remove_all(base); }

  // The main window with its configuration folder in the test's own place
  // and the keys and options loaded from there.
  std::unique_ptr<CVelodocDlg> MainWindow() {
    auto main = std::make_unique<CVelodocDlg>();
    CSystemSettingDlg& sys = *main->SystemSettingDlg();
    // Must come before the loads, which are handed just the dialog and take the folder from it.
    // The default keys are loaded ahead of the key files, so with an empty folder the tables still
    // hold defaults such as F3 for cropping.
    sys.WorkFolder = work;
    LoadDefaultShotKeys(sys);
    LoadManualShotKeys(sys);
    LoadScanShotKeys(sys);
    LoadOtherSettings(sys);
    return main;
  }
  static QAbstractButton* MainButton(CVelodocDlg& main, int id) {
    return qobject_cast<QAbstractButton*>(main.Control(id));
  }
  // Lists files and folders below the work folder by relative path. A set is used because
  // directory iteration has no defined order, so a whole tree can be compared with one literal.
  std::set<std::string> Tree() const {
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(work); it != fs::recursive_directory_iterator(); ++it)
      names.insert(PathToUtf8(fs::relative(it->path(), work)));
    return names;
  }

  // Declared before useRecorder, which refers to it. Members are destroyed in reverse order, so
  // the recorder outlives the scope that installs it.
  ui::CUiRecorder rec;
  ui::ScopedUiServices useRecorder{rec};
  fs::path base, work;
};

// ---------------------------------------------------------------------------
// The order editor

QTreeWidget* OrderList(COperateSortDlg& ed) {
  return Own<QTreeWidget>(&ed, 1248);
}

// Row and column count from 0: column 0 is the operation's name, column 1 its position as shown,
// which counts from 1. Row 6 therefore shows "7".
std::string Cell(COperateSortDlg& ed, int row, int column) {
  return S(OrderList(ed)->topLevelItem(row)->text(column));
}

// Sends a real mouse click, so the selection and the editor's mark change the way they do for a
// user. The row is scrolled into view first, because the click position is in viewport coordinates
// and would miss a row outside the visible part.
void ClickRow(COperateSortDlg& ed, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTreeWidget* list = OrderList(ed);
  list->scrollToItem(list->topLevelItem(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                    list->visualItemRect(list->topLevelItem(row)).center());
}

std::string Hint(COperateSortDlg& ed) {
  return S(Own<QLabel>(&ed, 1009)->text());
}

}  // namespace

// Follows the deskew operation "校正" from its table place, row 7 shown as 8, through moves, a
// reset, a save and an Esc. It separates three things: the order in memory, which follows each
// move, the captions, which wait for the save, and the mark, which follows the moved row.
TEST_F(SystemWindows, OrderEditorMovesTheMarkedRowAndSaveUpdatesTheCaptions) {
  auto main = MainWindow();
  CSettingDlg* settings = main->SettingDlg();
  COperateSortDlg* ed = settings->OrderEditor();
  // The order editor is opened from the settings window, which is opened from the main window's
  // link. The body therefore runs with the settings window modal and opens the editor in a second,
  // nested loop.
  auto throughTheLink = [&](const std::function<void()>& body) {
    WhileOpen(
        settings, [&] { qobject_cast<CLinkCtrl*>(main->Control(5130))->Click(); }, body);
  };
  throughTheLink([&] {
    WhileOpen(
        ed, [&] { Click(settings, 1132); },
        [&] {
          EXPECT_EQ(S(ed->windowTitle()), "操作顺序编辑");
          QTreeWidget* list = OrderList(*ed);
          EXPECT_EQ(S(list->headerItem()->text(0)), "操作");
          EXPECT_EQ(S(list->headerItem()->text(1)), "顺序");
          EXPECT_EQ(list->columnWidth(0), 120);
          EXPECT_EQ(list->columnWidth(1), 60);
          // Asserted rather than expected, since the loop below dereferences the item of each row
          // up to this count.
          ASSERT_EQ(list->topLevelItemCount(), kOperationCount);
          for (int i = 0; i < kOperationCount; ++i) {
            EXPECT_EQ(Cell(*ed, i, 0), OperationTable()[i].name);
            EXPECT_EQ(Cell(*ed, i, 1), std::to_string(i + 1));
          }
          EXPECT_EQ(Hint(*ed), "");

          // The row that focus makes current is no mark.
          list->setFocus();
          // NoUpdate moves the current index without selecting the row. The up button must then
          // ask for a selection and leave the order alone, which shows that the mark does not come
          // from the current index.
          list->selectionModel()->setCurrentIndex(list->model()->index(3, 0), QItemSelectionModel::NoUpdate);
          Click(ed, 1231);
          EXPECT_EQ(Hint(*ed), "先选择一项");
          EXPECT_TRUE(OrderEqualsTable(OperationOrder()));

          // "校正" from 8 up to 7: the columns follow.
          const std::string passed = Cell(*ed, 6, 0);
          ClickRow(*ed, 7);
          EXPECT_EQ(Hint(*ed), "") << "a row's change takes the hint away";
          Click(ed, 1231);
          EXPECT_EQ(Cell(*ed, 6, 0), "校正");
          EXPECT_EQ(Cell(*ed, 6, 1), "7");
          EXPECT_EQ(Cell(*ed, 7, 0), passed);
          EXPECT_EQ(Cell(*ed, 7, 1), "8");
          EXPECT_EQ(OperationOrder()[6].bit, kOpDeskew) << "the move is in the order at once";
          EXPECT_EQ(ed->SelectionMark(), 6);
          ASSERT_EQ(list->selectedItems().size(), 1);
          EXPECT_EQ(list->selectedItems()[0], list->topLevelItem(6));
          // The click went to the up button, yet the list must hold the focus afterwards, so the
          // keyboard stays on the moved row.
          EXPECT_EQ(ed->focusWidget(), list);

          // Of several selected rows only the mark moves.
          ClickRow(*ed, 2);
          // Ctrl adds row 12 to the selection while row 2 stays in it. The row clicked last is the
          // mark, so the move down takes row 12 to 13 and leaves row 2 where it was.
          ClickRow(*ed, 12, Qt::ControlModifier);
          const std::string twelve = Cell(*ed, 12, 0), two = Cell(*ed, 2, 0);
          Click(ed, 1249);
          EXPECT_EQ(Cell(*ed, 13, 0), twelve);
          EXPECT_EQ(Cell(*ed, 2, 0), two);
          EXPECT_EQ(ed->SelectionMark(), 13);

          // At the last row the order stays and the row is selected again.
          ClickRow(*ed, kOperationCount - 1);
          // A copy, so that the comparison after the click sees a change in the live order, were
          // there one.
          const auto before = OperationOrder();
          Click(ed, 1249);
          EXPECT_EQ(OperationOrder(), before);
          EXPECT_TRUE(list->topLevelItem(kOperationCount - 1)->isSelected());
          EXPECT_EQ(ed->SelectionMark(), kOperationCount - 1);

          // "默认": the table again, no mark.
          Click(ed, 5133);
          EXPECT_TRUE(OrderEqualsTable(OperationOrder()));
          EXPECT_TRUE(list->selectedItems().isEmpty());
          // With the mark cleared by the reset, a move must give the hint again and not act on the
          // row marked earlier.
          Click(ed, 1249);
          EXPECT_EQ(Hint(*ed), "先选择一项");

          // The reset put "校正" back in row 7, so one step up gives index 6. The caption then reads
          // 6 + 1 = 7, in a full-width digit.
          ClickRow(*ed, 7);
          Click(ed, 1231);
          Click(ed, 1);  // "保存"
        });
    EXPECT_EQ(S(qobject_cast<CColorGroupBox*>(settings->Page(0)->Control(1236))->Text()), "倾斜校正【７】");

    // Closed with Esc after a move: the move stays, the captions wait.
    WhileOpen(
        ed, [&] { Click(settings, 1132); },
        [&] {
          // The saved order has "校正" in row 6. One step down takes it to index 7, shown as 8, but
          // without a save the caption below still says 7.
          ClickRow(*ed, 6);
          Click(ed, 1249);
        });
    EXPECT_EQ(OperationOrder()[7].bit, kOpDeskew);
    EXPECT_EQ(S(qobject_cast<CColorGroupBox*>(settings->Page(0)->Control(1236))->Text()), "倾斜校正【７】");
  });
  // Leaving the settings window with Esc brings the table order back, although the editor had
  // saved one move and made another.
  EXPECT_TRUE(OrderEqualsTable(OperationOrder()));
}

// ---------------------------------------------------------------------------
// Templates

TEST_F(SystemWindows, TemplatesAreCreatedAppliedAndDeletedThroughButton1047) {
  // Saves a template from one state, changes that state completely, then applies the template and
  // checks that the saved values return. The same pass covers refused names, overwriting, deletion
  // and files that are listed but carry nothing usable.
  auto main = MainWindow();
  CTemplateDlg* dlg = main->TemplateDlg();
  // Three files that are no ordinary template: one with another root element, one with a
  // concurrency the main window does not offer, and one in a subfolder, which must neither be
  // listed nor touched.
  std::ofstream(work / "scanconfig.xml") << "<?xml version=\"1.0\"?><scanconfig><plan/></scanconfig>";
  std::ofstream(work / "c3.xml") << "<config><other concurrent=\"3\"/></config>";
  fs::create_directories(work / "check");
  std::ofstream(work / "check" / "result.xml") << "<detectresult/>";

  main->SetSourceFolder("/data/扫描");
  main->SetDestFolder("/data/结果");
  main->SetSaveToNewFolder(1);
  main->ReprocessAllBox()->setChecked(false);
  ASSERT_TRUE(main->SelectConcurrency(4));
  TheProcessSettings().rmblackborder.on = 1;
  TheProcessSettings().bindhole.on = 1;
  // A fraction is used to pin the conversion: 10.7 is written as left="10" and comes back as 10.0.
  // Rounding would have given 11.
  TheProcessSettings().rmblackborder.left = 10.7f;

  auto rows = [&] {
    std::vector<std::string> r;
    auto* list = Own<QListWidget>(dlg, 1260);
    for (int i = 0; i < list->count(); ++i) r.push_back(S(list->item(i)->text()));
    return r;
  };
  auto type = [&](const char* name) { Own<QLineEdit>(dlg, 1283)->setText(QString::fromUtf8(name)); };
  // Selects by clicking the row, so the window's own selection handling runs. The ASSERT leaves
  // just this lambda, before found[0] could be read from an empty list.
  auto select = [&](const char* name) {
    auto* list = Own<QListWidget>(dlg, 1260);
    const auto found = list->findItems(QString::fromUtf8(name), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
  };
  // Guards against back() on an empty list when no box has been shown yet.
  auto lastBox = [&] { return rec.Boxes().empty() ? std::string() : rec.Boxes().back().text; };

  WhileOpen(
      dlg, [&] { MainButton(*main, 1047)->click(); },
      [&] {
        EXPECT_EQ(S(dlg->windowTitle()), "配置              ");
        EXPECT_EQ(S(Own<QLabel>(dlg, 1284)->text()), PathToUtf8(work));
        EXPECT_TRUE(Own<QCheckBox>(dlg, 5145)->isChecked());
        EXPECT_TRUE(Own<QCheckBox>(dlg, 1182)->isChecked());
        EXPECT_FALSE(Own<QCheckBox>(dlg, 1182)->isEnabled());
        // Names appear without ".xml" and in sorted order, and the "check" subfolder adds no row.
        EXPECT_EQ(rows(), (std::vector<std::string>{"c3", "scanconfig"}));

        // Refused names write nothing anywhere.
        for (const char* bad : {"../x", "a/b", ".hidden"}) {
          type(bad);
          Click(dlg, 1124);
          EXPECT_EQ(lastBox(), "名字中存在非法字符") << bad;
          EXPECT_EQ(rec.Boxes().back().caption, "提示");
        }
        type("");
        Click(dlg, 1124);
        EXPECT_EQ(lastBox(), "文件名不能为空");
        // These are the places the refused names would have reached: "../x" lands in the parent
        // folder, and "a/b" needs a folder named "a".
        EXPECT_FALSE(fs::exists(base / "x.xml"));
        EXPECT_FALSE(fs::exists(work / "a"));

        type("t1");
        Click(dlg, 1124);
        EXPECT_EQ(lastBox(), "保存成功。文件为 " + PathToUtf8(work / "t1.xml"));
        EXPECT_EQ(S(Own<QLineEdit>(dlg, 1283)->text()), "");
        // The suffix is appended to the whole name. Code that replaced an extension would turn
        // "x.y" into x.xml instead of x.y.xml.
        type("x.y");
        Click(dlg, 1124);
        EXPECT_EQ(rows(), (std::vector<std::string>{"c3", "scanconfig", "t1", "x.y"}));
        EXPECT_TRUE(fs::is_regular_file(work / "x.y.xml"));
        const std::string t1 = Read(work / "t1.xml");
        EXPECT_NE(t1.find("pathsrc=\"/data/扫描\""), std::string::npos);
        EXPECT_NE(t1.find("left=\"10\""), std::string::npos);
        EXPECT_NE(t1.find("concurrent=\"4\""), std::string::npos);

        // Overwriting asks; Cancel writes nothing, OK rewrites and keeps the list.
        select("x.y");
        // Makes the settings differ from what t1.xml holds. Without it, a file rewritten after
        // Cancel would look the same as one left alone.
        TheProcessSettings().dpi.dst = 200;
        rec.boxAnswers = {ui::IDCANCEL};
        type("t1");
        Click(dlg, 1124);
        EXPECT_EQ(lastBox(), "同名文件已存在，是否覆盖它?");
        EXPECT_EQ(Read(work / "t1.xml"), t1);
        EXPECT_EQ(S(Own<QLineEdit>(dlg, 1283)->text()), "") << "emptied after Cancel too";
        rec.boxAnswers = {ui::IDOK};
        type("t1");
        Click(dlg, 1124);
        EXPECT_NE(Read(work / "t1.xml").find("dst=\"200\""), std::string::npos);
        EXPECT_EQ(rows(), (std::vector<std::string>{"c3", "scanconfig", "t1", "x.y"}));
        EXPECT_EQ(dlg->SelectionMark(), 3) << "the row keeps its place";
      });

  // Another state, then the template applied.
  TheProcessSettings() = ProcessSettings();
  main->SyncOperationChecks();
  main->SetSourceFolder("/elsewhere");
  main->SetSaveToNewFolder(0);
  main->ReprocessAllBox()->setChecked(true);
  main->SelectConcurrency(8);
  WhileOpen(
      dlg, [&] { MainButton(*main, 1047)->click(); },
      [&] {
        // The previous opening ended with "x.y" selected. The empty path field shows that the
        // selection is not carried into a new opening.
        EXPECT_EQ(S(Own<QLineEdit>(dlg, 1000)->text()), "");
        Click(dlg, 6);  // nothing selected: nothing happens
        Click(dlg, 7);
        EXPECT_EQ(lastBox(), "请先选中一项.");
        select("t1");
        EXPECT_EQ(S(Own<QLineEdit>(dlg, 1000)->text()), PathToUtf8(work / "t1.xml"));
        Click(dlg, 6);
        EXPECT_EQ(lastBox(), "配置为 " + PathToUtf8(work / "t1.xml") + " 成功");
        EXPECT_TRUE(qobject_cast<QCheckBox*>(main->Control(5149))->isChecked());
        EXPECT_TRUE(qobject_cast<QCheckBox*>(main->Control(1115))->isChecked());
        const std::string order = S(main->ControlText(1211));
        EXPECT_NE(order.find("去黑边"), std::string::npos) << order;
        EXPECT_NE(order.find("去装订孔"), std::string::npos) << order;
        EXPECT_EQ(TheProcessSettings().rmblackborder.left, 10.0f);
        EXPECT_EQ(TheProcessSettings().dpi.dst, 200);
        EXPECT_EQ(S(main->ControlText(1000)), "/data/扫描");
        EXPECT_EQ(S(main->ControlText(1008)), "/data/结果");
        EXPECT_TRUE(qobject_cast<QRadioButton*>(main->Control(1145))->isChecked());
        EXPECT_FALSE(main->Control(1008)->isHidden());
        EXPECT_FALSE(main->ReprocessAllBox()->isChecked());
        EXPECT_EQ(main->SelectedConcurrency(), 4);

        // "scanconfig" is listed but inert; concurrent 3 has no entry.
        const size_t boxes = rec.Boxes().size();
        const ProcessSettings before = TheProcessSettings();
        select("scanconfig");
        Click(dlg, 6);
        EXPECT_EQ(rec.Boxes().size(), boxes);
        EXPECT_EQ(TheProcessSettings(), before);
        select("c3");
        Click(dlg, 6);
        // The value 3 finds no entry, so the earlier choice of 4 stays, while the file as a whole
        // still counts as applied.
        EXPECT_EQ(main->SelectedConcurrency(), 4);
        EXPECT_EQ(lastBox(), "配置为 " + PathToUtf8(work / "c3.xml") + " 成功");

        select("x.y");
        Click(dlg, 7);
        EXPECT_FALSE(fs::exists(work / "x.y.xml"));
        EXPECT_EQ(rows(), (std::vector<std::string>{"c3", "scanconfig", "t1"}));
      });
  EXPECT_TRUE(fs::exists(work / "check" / "result.xml"));
}

// ---------------------------------------------------------------------------
// The system-settings window

TEST_F(SystemWindows, PagesLanguageBackgroundAndAutosaveThroughButton14) {
  // Pages are numbered 0 manual keys, 1 scan keys, 2 work folder and 3 language and other options.
  // Buttons 1232, 10, 1233 and 11 open them in that order. The test checks that changes on page 3
  // take effect at once and that restoring defaults undoes them.
  auto main = MainWindow();
  CSystemSettingDlg* dlg = main->SystemSettingDlg();
  auto page = [&](int i) { return static_cast<CNumberedPage*>(dlg->Page(i)); };
  auto ctl = [&](int p, int id) {
    QWidget* w = page(p)->Control(id);
    EXPECT_NE(w, nullptr) << p << "/" << id;
    return w;
  };
  auto button = [&](int p, int id) { return qobject_cast<QAbstractButton*>(ctl(p, id)); };

  WhileOpen(
      dlg, [&] { MainButton(*main, 14)->click(); },
      [&] {
        EXPECT_EQ(S(dlg->windowTitle()), "系统设置");
        const char* names[] = {"CSysSettingShotKeyPage", "CSysSettingScanKeyPage", "CSysSettingWorkPathPage",
                               "CSystemSettingLanguagePage"};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(S(page(i)->objectName()), names[i]);
        // The returned pointers are dropped on purpose: Own itself reports a missing control.
        for (int id : {1233, 1232, 10, 11, 5146, 5133, 1231}) Own(dlg, id);
        EXPECT_EQ(S(Own<QPushButton>(dlg, 1231)->text()), "\u522A除工作目录下所有文件");
        EXPECT_EQ(dlg->CurrentPage(), 2);
        EXPECT_TRUE(page(2)->isVisible());
        EXPECT_FALSE(page(0)->isVisible());
        EXPECT_EQ(S(qobject_cast<QLineEdit*>(ctl(2, 1278))->text()), PathToUtf8(work));
        // Restore (5133) and delete (1231) depend on the page. The folder page hides both, page 3
        // shows both, and the manual keys page shows restore alone.
        EXPECT_TRUE(Own(dlg, 5133)->isHidden());
        EXPECT_TRUE(Own(dlg, 1231)->isHidden());

        Click(dlg, 11);
        EXPECT_TRUE(page(3)->isVisible());
        EXPECT_FALSE(Own(dlg, 5133)->isHidden());
        EXPECT_FALSE(Own(dlg, 1231)->isHidden());
        EXPECT_TRUE(button(3, 1157)->isChecked());
        EXPECT_TRUE(button(3, 1349)->isChecked());
        button(3, 1168)->click();  // "English": the main window at once
        EXPECT_EQ(main->Language(), 1);
        EXPECT_EQ(S(main->windowTitle()), "Velodoc Image Workshop 7.6.05");
        button(3, 5186)->click();
        EXPECT_EQ(main->ManualAutoSave(), 1);
        // The radio button sets the flag in the main window and writes the file in the same step,
        // with no confirmation needed.
        EXPECT_NE(Read(work / "other" / "other.xml").find("<manual autosave=\"1\""), std::string::npos);
        button(3, 1043)->click();
        EXPECT_EQ(ManualViewBackgroundMode(), 2);
        auto* colours = qobject_cast<QComboBox*>(ctl(3, 1252));
        ASSERT_EQ(colours->count(), 4);
        EXPECT_EQ(S(colours->itemText(0)), "护眼绿色");
        colours->setCurrentIndex(3);
        // setCurrentIndex does not emit activated, which Qt sends when the user picks an entry. It
        // is emitted by hand so that the page's handler runs.
        emit colours->activated(3);
        EXPECT_EQ(ManualViewBackgroundColor(), 3);

        Click(dlg, 1233);
        EXPECT_TRUE(Own(dlg, 5133)->isHidden()) << "nothing to restore on the folder page";
      });

  // A new opening shows what is in effect; "恢复默认" on the other page.
  WhileOpen(
      dlg, [&] { MainButton(*main, 14)->click(); },
      [&] {
        EXPECT_EQ(dlg->CurrentPage(), 2) << "each opening starts at the folder page";
        Click(dlg, 11);
        EXPECT_TRUE(button(3, 1168)->isChecked());
        EXPECT_TRUE(button(3, 5186)->isChecked());
        EXPECT_TRUE(button(3, 1043)->isChecked());
        EXPECT_EQ(qobject_cast<QComboBox*>(ctl(3, 1252))->currentIndex(), 3);
        Click(dlg, 5133);
        EXPECT_TRUE(button(3, 1157)->isChecked());
        EXPECT_TRUE(button(3, 1349)->isChecked());
        EXPECT_FALSE(button(3, 5186)->isChecked());
        EXPECT_EQ(qobject_cast<QComboBox*>(ctl(3, 1252))->currentIndex(), 0);
        EXPECT_EQ(main->Language(), 0);
        EXPECT_EQ(S(main->windowTitle()), "维洛图文工坊 7.6.05");
        EXPECT_NE(Read(work / "other" / "other.xml").find("<manual autosave=\"0\""), std::string::npos);
      });

  // After a restart the flag is read back.
  SaveOtherSettingsFile(work, 1);
  auto again = MainWindow();
  EXPECT_EQ(again->ManualAutoSave(), 1);
}

// Changes keys through the capture dialog and follows each change into the page's text, the table
// in memory and the file on disk. The manual and scan pages have separate tables and files, so a
// change to one must leave the other alone.
TEST_F(SystemWindows, KeyPagesEditTheTablesAndTheirFilesAtOnce) {
  auto main = MainWindow();
  CSystemSettingDlg* dlg = main->SystemSettingDlg();
  CShotKeyPage* manual = dlg->ManualKeysPage();
  CShotKeyPage* scan = dlg->ScanKeysPage();
  auto box = [](CShotKeyPage* p, int id) { return S(qobject_cast<QLineEdit*>(p->Control(id))->text()); };
  // Presses a command's edit button and, in the capture dialog, releases
  // `key` and chooses the list item `combine`, then confirms.
  auto capture = [&](CShotKeyPage* p, int button, int key, int combine, Qt::KeyboardModifiers m = {}) {
    CSysSettingAddShotCutDlg* cap = &p->CaptureDialog();
    WhileOpen(
        cap, [&] { qobject_cast<QAbstractButton*>(p->Control(button))->click(); },
        [&] {
          QTest::keyRelease(cap->CombineList(), static_cast<Qt::Key>(key), m);
          cap->CombineList()->setCurrentIndex(combine);
          emit cap->CombineList()->activated(combine);
          Click(cap, 1231);
        });
  };

  WhileOpen(
      dlg, [&] { MainButton(*main, 14)->click(); },
      [&] {
        Click(dlg, 1232);
        EXPECT_EQ(dlg->CurrentPage(), 0);
        EXPECT_FALSE(Own(dlg, 5133)->isHidden());
        EXPECT_TRUE(Own(dlg, 1231)->isHidden());
        EXPECT_EQ(box(manual, 1274), "F3");
        EXPECT_EQ(box(manual, 1276), "左键");
        EXPECT_EQ(box(manual, 1280), "F");
        EXPECT_EQ(box(manual, 1283), "S + Ctrl");
        EXPECT_EQ(box(manual, 1287), "D + Ctrl");

        // Ctrl+5 for "裁剪", on disk at once.
        capture(manual, 1232, Qt::Key_5, 1);
        EXPECT_EQ(box(manual, 1274), "5 + Ctrl");
        // The fields are operation, ascii, key and combine, as in the file. Operation 2 is
        // cropping, 53 is the character code of "5" and 17 is what the list's Ctrl item gives.
        // ascii is 1 for character keys and 0 for function keys.
        EXPECT_EQ(*FindCommandEntry(dlg->ManualShotKeyTable, kShotKeyCrop), (ShotKeyEntry{2, 1, 53, 17}));
        EXPECT_NE(
            Read(ManualShotKeyPath(work)).find("<key operation=\"2\" ascii=\"1\" key=\"53\" combine=\"17\""),
            std::string::npos);
        EXPECT_FALSE(fs::exists(ScanShotKeyPath(work)));

        // A digit without Ctrl is the option pages' own.
        capture(manual, 1233, Qt::Key_7, 0);
        EXPECT_EQ(rec.Boxes().back().text, "该快捷已被使用，请选择别的。");
        EXPECT_EQ(box(manual, 1275), "F4");
        // The key a command already has is refused too.
        capture(manual, 1124, Qt::Key_S, 0);
        EXPECT_EQ(rec.Boxes().back().text, "该快捷已被使用，请选择别的。");

        // The scan page: a captured space is another key than the default's.
        Click(dlg, 10);
        EXPECT_EQ(box(scan, 1281), "空格");
        EXPECT_EQ(box(scan, 1282), "F11");
        EXPECT_EQ(box(scan, 1276), "F12");
        // A refusal would show a box, so an unchanged count proves that the space was accepted
        // even though another command already displays it.
        const size_t boxes = rec.Boxes().size();
        capture(scan, 1280, Qt::Key_Space, 0);
        EXPECT_EQ(rec.Boxes().size(), boxes);
        EXPECT_EQ(box(scan, 1282), "空格");
        EXPECT_EQ(*FindCommandEntry(dlg->ScanShotKeyTable, kShotKeyInsertScan), (ShotKeyEntry{17, 1, 32, 0}));
        Click(dlg, 5133);  // this page's defaults, written at once
        EXPECT_EQ(box(scan, 1282), "F11");
        // 122 is the code of F11, in line with 114 for F3 and 116 for F5. ascii 0 goes with it
        // because it is a function key.
        EXPECT_NE(Read(ScanShotKeyPath(work)).find("operation=\"17\" ascii=\"0\" key=\"122\""),
                  std::string::npos);
        EXPECT_NE(box(manual, 1274), "F3") << "the other page keeps its keys";
      });

  // A second window object (the scanning window's), opened at the scan keys,
  // reads what the first wrote; its language radio switches the main window.
  CSystemSettingDlg second;
  // This object has key tables of its own, so "5 + Ctrl" can reach it just through the file the
  // first window wrote in the same folder.
  second.WorkFolder = work;
  second.OpenAtScanKeys = true;
  LoadDefaultShotKeys(second);
  LoadManualShotKeys(second);
  WhileOpen(
      &second, [&] { second.DoModal(); },
      [&] {
        EXPECT_EQ(second.CurrentPage(), 1);
        EXPECT_EQ(box(second.ManualKeysPage(), 1274), "5 + Ctrl");
        Click(&second, 11);
        qobject_cast<QAbstractButton*>(second.OtherPage()->Control(1168))->click();
      });
  EXPECT_EQ(main->Language(), 1);
  EXPECT_EQ(second.UiLanguage, 0) << "the language in effect is the main window's";
}

// Fills the folder with key files, options, a template and two links, then empties it. Cancel must
// keep the contents. OK must leave the folder itself in place and empty, with memory and the
// links' targets unchanged.
TEST_F(SystemWindows, DeletingTheFolderContentsAsksFirstAndLeavesLinksTargets) {
  auto main = MainWindow();
  CSystemSettingDlg* dlg = main->SystemSettingDlg();
  // Lies beside the work folder but still under base, so TearDown removes it even if the test
  // fails halfway.
  const fs::path outside = base / "outside";
  fs::create_directories(outside / "pages");
  std::ofstream(outside / "pages" / "p1.jpg") << "jpeg";
  SaveManualShotKeys(*dlg);
  SaveScanShotKeys(*dlg);
  SaveOtherSettingsFile(work, 1);
  // The flag is set in memory as well as on disk. After the deletion it must still be 1, which
  // would show nothing if it had been 0 from the start.
  main->SetManualAutoSave(1);
  std::ofstream(work / "模板.xml") << "<config/>";
  // One link points to a folder and one to a file. Emptying the work folder must remove the links
  // themselves: following the first would delete outside/pages/p1.jpg, whose content is checked
  // below.
  fs::create_symlink(outside, work / "linked");
  fs::create_symlink(outside / "pages" / "p1.jpg", work / "page.xml");

  WhileOpen(
      dlg, [&] { MainButton(*main, 14)->click(); },
      [&] {
        Click(dlg, 11);
        rec.boxAnswers = {ui::IDCANCEL};
        Click(dlg, 1231);
        ASSERT_FALSE(rec.Boxes().empty());
        EXPECT_EQ(rec.Boxes().back().text, kTextDeleteWorkFolderQuestion);
        // The type also carries bits other than the buttons, so it is masked before the
        // comparison.
        EXPECT_EQ(rec.Boxes().back().type & ui::kMbButtonMask, ui::MB_OKCANCEL);
        EXPECT_TRUE(fs::exists(work / "模板.xml")) << "Cancel deletes nothing";
        rec.boxAnswers = {ui::IDOK};
        Click(dlg, 1231);
        EXPECT_TRUE(fs::is_directory(work));
        EXPECT_TRUE(fs::is_empty(work));
        EXPECT_EQ(Read(outside / "pages" / "p1.jpg"), "jpeg");
        EXPECT_EQ(main->ManualAutoSave(), 1) << "nothing in memory changes";

        // One key change then recreates only its own file.
        Click(dlg, 1232);
        CShotKeyPage* manual = dlg->ManualKeysPage();
        CSysSettingAddShotCutDlg* cap = &manual->CaptureDialog();
        WhileOpen(
            cap, [&] { qobject_cast<QAbstractButton*>(manual->Control(1236))->click(); },
            [&] {
              QTest::keyRelease(cap->KeyEdit(), Qt::Key_F7);
              Click(cap, 1231);
            });
      });
  // The scan keys and the autosave flag are still in memory, yet their files do not return. A key
  // change writes the file of its own table and the folder that holds it.
  EXPECT_EQ(Tree(), (std::set<std::string>{"ShotKey", "ShotKey/ManualShotKey.xml"}));
}

// ---------------------------------------------------------------------------
// The capture dialog and the shortcut filter

TEST_F(SystemWindows, TheCaptureDialogJudgesEveryReleaseAndTakesCtrlFromItsList) {
  CSysSettingAddShotCutDlg dlg;
  // Starts from a function key: 114 with ascii 0 is displayed as F3. The fields are both input and
  // result, and the caller reads them after the dialog closes.
  dlg.key = 114, dlg.ascii = 0, dlg.combine = 16;
  int result = -1;
  WhileOpen(
      &dlg, [&] { result = dlg.DoModal(); },
      [&] {
        EXPECT_EQ(S(dlg.windowTitle()), "快捷键");
        QComboBox* list = dlg.CombineList();
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(S(list->itemText(0)), "无");
        EXPECT_EQ(S(list->itemText(1)), "CTRL");
        EXPECT_EQ(list->currentIndex(), -1) << "combine 16 selects nothing";
        EXPECT_EQ(S(dlg.KeyEdit()->text()), "F3");
        EXPECT_TRUE(dlg.KeyEdit()->isReadOnly());

        list->setFocus();
        // A combo box normally jumps to the entry starting with a typed letter, so "C" would
        // select "CTRL". The index staying at -1 shows that the dialog took the key first, and
        // combine staying at 16 shows that the held Ctrl was not used.
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);  // Ctrl held: the list decides
        EXPECT_EQ(S(dlg.KeyEdit()->text()), "C");
        EXPECT_EQ(dlg.key, 'C');
        EXPECT_EQ(dlg.ascii, 1);
        EXPECT_EQ(dlg.combine, 16);
        EXPECT_EQ(list->currentIndex(), -1) << "the key reached no control";

        // The last argument marks the release as auto-repeat. The event is built by hand and
        // delivered directly, because QTest's key functions do not set that flag.
        QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(list, &repeat);
        EXPECT_EQ(dlg.key, 'C') << "auto-repeat ignored";
        // The keypad 5 is rejected though the digit 5 is accepted elsewhere, so the modifier
        // counts as well as the key. Each rejected release must leave the earlier "C" in place.
        for (auto [key, m] :
             {std::pair{Qt::Key_5, Qt::KeypadModifier}, std::pair{Qt::Key_Home, Qt::NoModifier},
              std::pair{Qt::Key_Escape, Qt::NoModifier}})
          QTest::keyRelease(dlg.KeyEdit(), key, m);
        EXPECT_EQ(dlg.key, 'C') << "keys outside the accepted sets change nothing";
        QTest::keyRelease(&dlg, Qt::Key_F5);
        EXPECT_EQ(S(dlg.KeyEdit()->text()), "F5");
        EXPECT_EQ(dlg.ascii, 0);

        list->setCurrentIndex(1);
        emit list->activated(1);
        EXPECT_EQ(dlg.combine, 17);
        // Enter acts on the press, even with the list as target, and closes the dialog as
        // accepted. WhileOpen then finds it closed and does not reject it.
        QTest::keyPress(list, Qt::Key_Return);  // Enter confirms
      });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dlg.key, 116);
  EXPECT_EQ(dlg.combine, 17);
}

TEST_F(SystemWindows, ShortcutFilterRunsCommandsOutsideEditControls) {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* edit = new QLineEdit(&window);
  auto* button = new QPushButton("b", &window);
  layout->addWidget(edit);
  layout->addWidget(button);
  ShotKeyTable table = DefaultManualShotKeys();
  std::vector<int32_t> ran;
  new CShotKeyFilter(
      &window, [&] { return &table; }, [&](int32_t op) { ran.push_back(op); });
  window.show();
  // Qt reports an application-wide focus widget just while a window is active. The test therefore
  // waits for activation and asserts the focus before sending keys.
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  button->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), button);

  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int32_t operation;  // 0: nothing runs
  };
  // Pairs show what decides a match: S saves while Ctrl+S saves as, and 5 runs the digits command
  // while Ctrl+5 and keypad 5 run nothing. The remaining rows cover a function key, an arrow key
  // and keys without a command.
  const Case cases[] = {
      {Qt::Key_S, Qt::NoModifier, kShotKeySave},   {Qt::Key_S, Qt::ControlModifier, kShotKeySaveAs},
      {Qt::Key_F3, Qt::NoModifier, kShotKeyCrop},  {Qt::Key_Down, Qt::NoModifier, kShotKeyNextPage},
      {Qt::Key_5, Qt::NoModifier, kShotKeyDigits}, {Qt::Key_5, Qt::ControlModifier, 0},
      {Qt::Key_5, Qt::KeypadModifier, 0},          {Qt::Key_Q, Qt::NoModifier, 0},
      {Qt::Key_Exclam, Qt::NoModifier, 0},
  };
  for (const Case& c : cases) {
    ran.clear();
    QTest::keyRelease(button, c.key, c.modifiers);
    // Compares the whole list of commands run, so a command that ran twice for one release fails
    // just as a missing one does.
    EXPECT_EQ(ran, c.operation ? std::vector<int32_t>{c.operation} : std::vector<int32_t>{})
        << std::hex << c.key << " " << c.modifiers;
  }

  ran.clear();
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_S, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(button, &repeat);
  EXPECT_TRUE(ran.empty()) << "auto-repeat";
  edit->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), edit);
  // The same plain S that saves when the button has the focus, so the focused control is the one
  // difference between the two cases.
  QTest::keyRelease(edit, Qt::Key_S);
  EXPECT_TRUE(ran.empty()) << "an edit control keeps its keys";
  // Another window's keys are its own.
  QWidget other;
  other.show();
  QTest::keyRelease(&other, Qt::Key_S);
  EXPECT_TRUE(ran.empty());
}
