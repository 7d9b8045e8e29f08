// The three renaming windows offscreen, with every box and chooser answered
// by the recorder: the rename dialog's refusals, the batch rename tool over a
// real folder, rename by folder on its worker, and the main window's menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "app/VelodocDlg.h"
#include "core/Files.h"
#include "platform/ui/UiRecorder.h"
#include "tests/tools/RenameTestFolder.h"
#include "tests/ui/QtTestApp.h"
#include "tools/BatchRenameDirDlg.h"
#include "tools/BatchRenameDlg.h"
#include "tools/RenameDlg.h"

namespace velodoc {
namespace {

using test::RenameTestFolder;

std::string Text(QWidget* w) {
  // Reads a line edit or a label; any other widget, and a null one, gives an empty text.
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
  return {};
}

std::vector<std::string> BoxTexts(const ui::CUiRecorder& recorder) {
  std::vector<std::string> texts;
  for (const auto& box : recorder.Boxes()) {
    // Every box is checked for its caption on the way, so callers compare texts only.
    EXPECT_EQ(box.caption, "提示");
    texts.push_back(box.text);
  }
  return texts;
}

// Acts on the next modal window once it is up.
void WhenModal(const std::function<void(QWidget*)>& act) {
  // The timer fires once an event loop runs, which is the modal window's own. So this has to be
  // called before the call that opens the window, as that call blocks until the window closes.
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    act(modal);
  });
}

TEST(RenameDlg, RefusesEmptyIllegalAndTakenNames) {
  ui::CUiRecorder recorder;
  ui::ScopedUiServices scoped(recorder);
  // The sibling names come from this tree built by hand; no folder on disk is involved.
  FileTreeNode folder;
  for (const char* name : {"a.jpg", "b.jpg"}) {
    auto child = std::make_unique<FileTreeNode>();
    child->name = name;
    folder.children.push_back(std::move(child));
  }
  CRenameDlg dialog;
  dialog.m_oldName = "a.jpg";
  dialog.m_parentNode = &folder;
  // Called directly, without showing the window. The old name has to be set before, as it is what
  // fills the edit.
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.NewNameEdit()->text().toStdString(), "a.jpg");
  // Each name typed gives one box, in this order: the unchanged a.jpg counts as taken, then come
  // the empty name, two that are paths, and the sibling b.jpg.
  for (const char* typed : {"a.jpg", "", "..", "x/y", "b.jpg"}) {
    dialog.NewNameEdit()->setText(QString::fromUtf8(typed));
    dialog.OnConfirm();
  }
  EXPECT_EQ(BoxTexts(recorder), (std::vector<std::string>{"名字已存在", "不能为空", "名字中存在非法字符",
                                                          "名字中存在非法字符", "名字已存在"}));
  // A refused name must not reach m_newName, which a caller reads as the result.
  EXPECT_TRUE(dialog.m_newName.empty());
  // Differs from a.jpg in case alone and is accepted: names are compared exactly.
  dialog.NewNameEdit()->setText("A.jpg");
  dialog.OnConfirm();
  EXPECT_EQ(dialog.m_newName, "A.jpg");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(BatchRenameDlg, RenumbersRenamesAndOpensThroughTheTree) {
  RenameTestFolder folder("window", {"p0001.jpg", "p0002.jpg", "p0004.jpg", "p0005.jpg", "x.bmp"});
  ui::CUiRecorder recorder;
  ui::ScopedUiServices scoped(recorder);
  CBatchRenameDlg dialog;
  dialog.OnInitDialog();
  // The answer is queued first, because OnChooseFolder asks for the folder at once.
  recorder.folderAnswers.push_back(folder.path());
  dialog.OnChooseFolder();
  // Four of the five files: x.bmp is not listed.
  ASSERT_EQ(dialog.Tree()->topLevelItemCount(), 4);
  EXPECT_EQ(dialog.Tree()->currentItem()->text(0).toStdString(), "p0001.jpg");
  EXPECT_EQ(Text(dialog.Control(1370)), "4");
  EXPECT_TRUE(dialog.Control(1375)->isEnabled());

  dialog.Tree()->setCurrentItem(dialog.Tree()->topLevelItem(2));  // p0004.jpg
  EXPECT_EQ(Text(dialog.Control(1369)), "p0004.jpg");
  // Counts from the selected file to the end: 4 with the first selected, 2 with p0004.jpg, the
  // third.
  EXPECT_EQ(Text(dialog.Control(1370)), "2");
  EXPECT_EQ(Text(dialog.Control(1379)), "0");
  EXPECT_EQ(Text(dialog.Control(1111)), "0004");
  EXPECT_EQ(Text(dialog.Control(1372)), "0004");
  EXPECT_EQ(Text(dialog.Control(1371)), "4");
  EXPECT_EQ(Text(dialog.Control(1373)), folder.path().filename().string());

  auto* number = static_cast<QLineEdit*>(dialog.Control(1372));
  // From 0002 on, p0004 and p0005 would become p0002 and p0003, and p0002 belongs to a file
  // outside the selection. From 0003 on they become p0003 and p0004; p0004 is free by then, its
  // file being part of the same run.
  number->setText("0002");
  dialog.OnRenumber();
  number->setText("0003");
  dialog.OnRenumber();
  EXPECT_EQ(BoxTexts(recorder), (std::vector<std::string>{"失败，因为文件 p0002.jpg 会重名.", "处理完成"}));
  EXPECT_EQ(folder.Listing(),
            (std::set<std::string>{"p0001.jpg", "p0002.jpg", "p0003.jpg", "p0004.jpg", "x.bmp"}));
  // The tree is filled again after the run, and the selection goes back to the first file.
  EXPECT_EQ(dialog.Tree()->topLevelItem(3)->text(0).toStdString(), "p0004.jpg");
  EXPECT_EQ(dialog.Tree()->currentItem()->text(0).toStdString(), "p0001.jpg");

  // One file through "重命名": x.bmp is not in the tree but is never replaced.
  recorder.Clear();
  // The rename dialog knows only the names in the tree and so accepts x.bmp; the refusal comes
  // from the move on disk. Hence the one box, and p0001.jpg keeps its name.
  WhenModal([](QWidget* modal) {
    auto* rename = qobject_cast<CRenameDlg*>(modal);
    ASSERT_NE(rename, nullptr);
    rename->NewNameEdit()->setText("x.bmp");
    rename->OnConfirm();
  });
  dialog.OnRenameSelected();
  EXPECT_EQ(BoxTexts(recorder), (std::vector<std::string>{"重命名失败."}));
  EXPECT_EQ(dialog.Tree()->currentItem()->text(0).toStdString(), "p0001.jpg");
  WhenModal([](QWidget* modal) {
    auto* rename = qobject_cast<CRenameDlg*>(modal);
    ASSERT_NE(rename, nullptr);
    rename->NewNameEdit()->setText("first.jpg");
    rename->OnConfirm();
  });
  dialog.OnRenameSelected();
  EXPECT_EQ(dialog.Tree()->currentItem()->text(0).toStdString(), "first.jpg");
  // The content shows that it was p0001.jpg that moved.
  EXPECT_EQ(folder.Contents().at("first.jpg"), RenameTestFolder::ContentOf("p0001.jpg"));

  dialog.OnOpenFolder();
  ASSERT_EQ(recorder.Opened().size(), 1u);
  EXPECT_EQ(recorder.Opened()[0], folder.path());
}

TEST(BatchRenameDirDlg, CopiesOnItsWorkerWithTheOptionsOfTheStart) {
  RenameTestFolder folder("dirwindow", {"1.jpg", "10.jpg", "2.jpg"});
  RenameTestFolder out("dirwindow_out", {});
  ui::CUiRecorder recorder;
  ui::ScopedUiServices scoped(recorder);
  CBatchRenameDirDlg dialog;
  bool ran = false;
  // All of this runs inside DoModal below; the flag shows that it ran at all.
  WhenModal([&](QWidget*) {
    ran = true;
    EXPECT_EQ(Text(dialog.Control(1369)), "3");
    EXPECT_EQ(dialog.Control(7)->objectName().toStdString(), "ctl7");
    dialog.OnStart();
    EXPECT_EQ(BoxTexts(recorder), (std::vector<std::string>{"请选择要处理的图片所在文件夹."}));
    // Two answers are queued, and the choosers take them in order: source first, then target.
    recorder.folderAnswers.push_back(folder.path());
    recorder.folderAnswers.push_back(out.path());
    dialog.OnBrowseSource();
    dialog.OnBrowseTarget();
    // Read as 2: the leading space and the plus sign are accepted and reading stops at the x.
    // NumberWidth below confirms it.
    static_cast<QLineEdit*>(dialog.Control(1369))->setText(" +2x");
    static_cast<QComboBox*>(dialog.Control(1252))->setCurrentIndex(1);
    recorder.Clear();
    dialog.OnStart();
    EXPECT_FALSE(dialog.Control(1002)->isEnabled());
    dialog.reject();  // refused until the run has ended
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(BoxTexts(recorder), (std::vector<std::string>{"正在处理，完成后再关"}));
    // The start button coming back is the sign that the worker has ended.
    ASSERT_TRUE(testing::WaitFor([&] { return dialog.Control(1002)->isEnabled(); }));
    // Finding the text at position 0 makes this a test of the beginning only; what follows it is
    // left open.
    EXPECT_EQ(Text(dialog.Control(1009)).rfind("**********处理完成,总共处理了3张.", 0), 0u);
    const auto posted = recorder.Messages();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.front().msg, 1125u);
    // Now accepted, and needed: DoModal returns only when the window closes.
    dialog.reject();
  });
  dialog.DoModal();
  EXPECT_TRUE(ran);
  EXPECT_EQ(dialog.NumberWidth(), 2);
  const std::string name = folder.path().filename().string();
  // 10.jpg gets number 3 because names are ordered by their numbers: 1, 2, 10. Ordered as plain
  // text it would come second. Width 2 turns 3 into 03.
  std::ifstream in(out.path() / name / (name + ".03.jpg"));
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, RenameTestFolder::ContentOf("10.jpg"));
  // The source folder keeps its names, as the files are copied.
  EXPECT_EQ(folder.Listing(), (std::set<std::string>{"1.jpg", "10.jpg", "2.jpg"}));
  EXPECT_EQ(ReadNumberWidth("-5"), -5);
  EXPECT_EQ(ReadNumberWidth("abc"), 0);
  // A number too large for an int stops at the largest int instead of wrapping round.
  EXPECT_EQ(ReadNumberWidth("99999999999"), 2147483647);
}

TEST(MainWindowRenameTools, OpenFromTheMoreMenu) {
  ui::CUiRecorder recorder;
  ui::ScopedUiServices scoped(recorder);
  CVelodocDlg window;
  for (const int command : {32817, 32819}) {
    bool opened = false;
    WhenModal([&opened, &window, command](QWidget* modal) {
      // The window that opened must be the main window's own dialog for that command, not just
      // some modal window.
      opened = command == 32817 ? modal == static_cast<QWidget*>(window.BatchRenameDlg())
                                : modal == static_cast<QWidget*>(window.BatchRenameDirDlg());
      // trigger() returns only after the dialog has closed, so the variables captured by reference
      // are still alive here.
      static_cast<QDialog*>(modal)->reject();
    });
    window.Command(command)->trigger();
    EXPECT_TRUE(opened) << command;
  }
}

}  // namespace
}  // namespace velodoc
