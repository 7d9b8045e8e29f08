// The three inspection windows offscreen, driven by objectName with the
// recorder answering boxes and choosers: the settings window's pages, boxes
// and resume file; the result browser's list, summary, exports and copies;
// the live list's rows, counts and open buttons; and the main window's links
// and buttons that open them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>

#include "app/VelodocDlg.h"
#include "core/MainWindowServices.h"
#include "inspection/DetectDlg.h"
#include "inspection/DetectPages.h"
#include "inspection/DetectRealTimeResultDlg.h"
#include "inspection/DetectResultDlg.h"
#include "inspection/DetectResultFile.h"
#include "manual/ManualDlg.h"
#include "platform/ui/LinkCtrl.h"
#include "platform/ui/UiRecorder.h"
#include "tests/app/FakeBatchControl.h"
#include "tests/inspection/InspectionTestSupport.h"
#include "tests/settings/FakeMainWindow.h"
#include "tests/ui/QtTestApp.h"

using namespace velodoc;
using namespace velodoc::testing;
namespace fs = std::filesystem;

namespace {

// toStdString yields UTF-8, which lets the Chinese captions below be compared with plain narrow
// literals.
std::string S(const QString& q) {
  return q.toStdString();
}

// Drops each '\r' that stands directly before a '\n', because QPlainTextEdit hands its text back
// with bare '\n' line ends. A lone '\r' stays: "a\r\nb\rc" becomes "a\nb\rc".
std::string EditShows(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

class InspectionWindows : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The work folder has to be set first: the check folder created next lies inside it, as its
    // "check" subfolder.
    model.SetWorkFolder(temp / "VelodocConfig");
    fs::create_directories(model.CheckFolder());
  }

  // Finds a control and checks its class in one go. A missing control is reported as a failure,
  // but the test goes on; a widget of another class comes back as null, which is why some tests
  // compare the result with nullptr.
  template <class T = QWidget>
  static T* Own(QWidget* w) {
    EXPECT_NE(w, nullptr);
    return qobject_cast<T*>(w);
  }
  // Control ids are unique within one page only, so a page's control is looked up through its page
  // and never through the window.
  template <class T = QWidget>
  static T* OnPage(CDetectDlg& dlg, int page, int id) {
    return qobject_cast<T*>(dlg.Page(page)->Control(id));
  }
  static void Press(QWidget* w) { Own<QAbstractButton>(w)->click(); }

  // Runs `body` while `open` shows a window modally, then closes it.
  static void WhileOpen(QDialog& dlg, const std::function<void()>& open, const std::function<void()>& body) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      EXPECT_EQ(QApplication::activeModalWidget(), &dlg);
      ran = true;
      body();
      dlg.reject();
    });
    open();
    EXPECT_TRUE(ran) << dlg.objectName().toStdString() << " opened";
  }

  // The order of these four members matters: the model is built on the criteria and the scope
  // object on the recorder, and members are constructed from top to bottom and destroyed in
  // reverse. Tests change `settings` directly and expect the model and the windows to see it.
  DetectSettings settings;
  CInspectionModel model{settings};
  ui::CUiRecorder rec;
  ui::ScopedUiServices useRecorder{rec};
};

}  // namespace

// ---------------------------------------------------------------------------
// The settings window

TEST_F(InspectionWindows, SettingsWindowPagesAndControls) {
  CDetectDlg dlg(model);
  // Called directly, this fills the controls as an opening does, but without showing the window or
  // entering a modal loop.
  dlg.OnInitDialog();
  EXPECT_EQ(S(dlg.windowTitle()), "质检");
  const char* titles[] = {"倾斜检测", "白边检测",     "杂色边检测",   "黑边检测", "污点检测",
                          "白页检测", "文本倒置检测", "幅面尺寸检测", "DPI检测"};
  for (int page = 1; page <= 9; ++page) {
    CDetectPage* p = dlg.findChild<CDetectPage*>(QString("page%1").arg(page));
    ASSERT_EQ(p, dlg.Page(page));
    EXPECT_STREQ(p->Title(), titles[page - 1]);
  }
  // 1172 is the window's text-direction box and page 1's skew limit.
  EXPECT_NE(Own<QCheckBox>(dlg.Control(1172)), nullptr);
  EXPECT_NE(OnPage<QLineEdit>(dlg, 1, 1172), nullptr);
  // Id 1294 occurs twice as well, on pages 4 and 5, with a different value in each.
  EXPECT_NE(OnPage<QLineEdit>(dlg, 4, 1294), nullptr);
  EXPECT_NE(OnPage<QLineEdit>(dlg, 5, 1294), nullptr);
  // isHidden() is asked here because the window is not shown yet: isVisible() would be false for
  // every control, while isHidden() is true only for those hidden on purpose.
  for (int id : {1232, 1233}) EXPECT_TRUE(dlg.Control(id)->isHidden()) << "pages 2 and 3 are not offered";
  for (int id : {1231, 1234, 1236, 1237, 1242, 1238, 1239}) EXPECT_FALSE(dlg.Control(id)->isHidden()) << id;

  // From here on isVisible() means something, since a child counts as visible only when its window
  // is shown too.
  dlg.show();
  EXPECT_EQ(dlg.CurrentPage(), 1);
  EXPECT_EQ(S(Own<QLabel>(dlg.Control(6223))->text()), "倾斜检测");
  Press(dlg.Control(1238));
  EXPECT_EQ(dlg.CurrentPage(), 8);
  EXPECT_EQ(S(Own<QLabel>(dlg.Control(6223))->text()), "幅面尺寸检测");
  EXPECT_TRUE(dlg.Page(8)->isVisible());
  EXPECT_FALSE(dlg.Page(1)->isVisible());

  // What each page shows of the criteria at program start.
  EXPECT_EQ(S(OnPage<QLineEdit>(dlg, 1, 1172)->text()), "0.20");
  EXPECT_EQ(OnPage<QComboBox>(dlg, 4, 5183)->count(), 3);
  EXPECT_EQ(S(OnPage<QComboBox>(dlg, 4, 5183)->itemText(1)), "小黑边或污点");
  // The start values 100 here and 50 on page 5 are not what "默认" restores: the save and default
  // test expects 20 for both.
  EXPECT_EQ(S(OnPage<QLineEdit>(dlg, 4, 1294)->text()), "100");
  EXPECT_EQ(S(OnPage<QLineEdit>(dlg, 5, 1295)->text()), "4");
  EXPECT_EQ(S(OnPage<QLineEdit>(dlg, 5, 1294)->text()), "50");
  EXPECT_FALSE(OnPage<QCheckBox>(dlg, 8, 7052)->isChecked());
  EXPECT_TRUE(OnPage<QCheckBox>(dlg, 8, 7054)->isChecked());
  EXPECT_TRUE(OnPage<QCheckBox>(dlg, 8, 7058)->isChecked());
  // Box 7058 is ticked but disabled, so it informs and cannot be changed by a click.
  EXPECT_FALSE(OnPage<QCheckBox>(dlg, 8, 7058)->isEnabled());
  EXPECT_EQ(S(OnPage<QLineEdit>(dlg, 8, 1297)->text()), "10");
  dlg.hide();
}

TEST_F(InspectionWindows, SaveAndDefaultOfEachPage) {
  FakeMainWindow main;
  // Registering the fake lets the window reach it as the main window, and the fake counts the
  // syncs asked of it. Declared after `main`, the registration ends before the fake is destroyed.
  MainWindowServicesRegistration registered(main);
  CDetectDlg dlg(model);
  dlg.OnInitDialog();
  auto type = [&](int page, int id, const char* text) { OnPage<QLineEdit>(dlg, page, id)->setText(text); };
  auto tick = [&](int page, int id, bool on) { OnPage<QCheckBox>(dlg, page, id)->setChecked(on); };
  // Buttons 1124 and 5133 are shared by all pages and act on the current one, so each save or
  // restore below needs its page shown first. The ASSERT leaves only this lambda, not the test.
  auto show = [&](int page) {
    dlg.ShowPage(page);
    ASSERT_EQ(dlg.CurrentPage(), page);
  };
  auto save = [&] {
    Press(dlg.Control(1124));
    EXPECT_EQ(S(Own<QLabel>(dlg.Control(1009))->text()), "保存设置完成.");
  };
  auto restore = [&] {
    Press(dlg.Control(5133));
    EXPECT_EQ(S(Own<QLabel>(dlg.Control(1009))->text()), "已恢复成默认.");
  };

  show(1);
  type(1, 1172, "0.35");
  save();
  EXPECT_FLOAT_EQ(settings.validanglemax, 0.35f);
  restore();
  EXPECT_FLOAT_EQ(settings.validanglemax, 0.2f);
  EXPECT_EQ(S(OnPage<QLineEdit>(dlg, 1, 1172)->text()), "0.20");

  show(4);
  // The index of the chosen entry is stored as it is: entry 2 gives type 2, and the default type 0
  // selects the first entry again.
  OnPage<QComboBox>(dlg, 4, 5183)->setCurrentIndex(2);
  type(4, 1294, "");
  save();
  EXPECT_EQ(settings.blackbordertype, 2);
  EXPECT_EQ(settings.blackbordervalidareamax, 0) << "no number stores 0";
  restore();
  EXPECT_EQ(settings.blackbordertype, 0);
  EXPECT_EQ(settings.blackbordervalidareamax, 20);
  EXPECT_EQ(S(OnPage<QLineEdit>(dlg, 4, 1294)->text()), "20");
  EXPECT_EQ(OnPage<QComboBox>(dlg, 4, 5183)->currentIndex(), 0);

  show(5);
  type(5, 1295, "7");
  type(5, 1294, "60");
  save();
  EXPECT_EQ(settings.stainsingleareamax, 7);
  EXPECT_EQ(settings.stainsvalidareamax, 60);
  restore();
  EXPECT_EQ(settings.stainsingleareamax, 4);
  EXPECT_EQ(settings.stainsvalidareamax, 20);

  show(8);
  struct Tolerance {
    // The stored tolerance is held to 1 to 50: "0" rises to 1, "80" falls to 50, and "25" stays.
    // Text without a number also ends at 1, unlike page 4, where an empty limit is stored as 0.
    const char* typed;
    int stored;
  } tolerances[] = {{"0", 1}, {"80", 50}, {"abc", 1}, {"25", 25}};
  // Boxes 7052 and 7053 stand for A2 and A3, and 7054 for A4, the one size the default accepts.
  // The exact flag expected after the saves also shows that the fixed tick of 7058 adds no further
  // size.
  tick(8, 7052, true);
  tick(8, 7053, true);
  tick(8, 7054, false);
  for (const Tolerance& t : tolerances) {
    type(8, 1297, t.typed);
    save();
    EXPECT_EQ(settings.sizetolerance, t.stored) << t.typed;
    EXPECT_EQ(S(OnPage<QLineEdit>(dlg, 8, 1297)->text()), t.typed) << "the page keeps what was typed";
  }
  EXPECT_EQ(settings.sizevalidflag, kPaperA2 | kPaperA3);
  Press(dlg.Control(1173));  // the paper-size item on
  // The item must really be on here, or finding it off after the restore would prove nothing.
  ASSERT_TRUE(settings.sizecheck);
  // Taken after the press, because pressing an inspection box already syncs the main window once;
  // only what the restore adds may count.
  const int syncsBefore = main.checkSyncs;
  restore();
  EXPECT_FALSE(settings.sizecheck);
  EXPECT_EQ(settings.sizevalidflag, kPaperA4);
  EXPECT_EQ(settings.sizetolerance, 10);
  EXPECT_FALSE(Own<QCheckBox>(dlg.Control(1173))->isChecked()) << "box 1173 shows the item off at once";
  EXPECT_GT(main.checkSyncs, syncsBefore) << "and so does the main window";
  EXPECT_TRUE(OnPage<QCheckBox>(dlg, 8, 7054)->isChecked());
  EXPECT_FALSE(OnPage<QCheckBox>(dlg, 8, 7052)->isChecked());

  // Pages without criteria store nothing; page 6's "默认" restores the
  // blank-page detector's ratios.
  settings.blankcontentratio = 3.0f;
  // Both ratios are moved away from their defaults of 1.0 and 0.1, so that "left alone" and
  // "restored" give different numbers below.
  settings.blanktextratio = 0.5f;
  // A copy by value, so later changes to `settings` do not reach it.
  const DetectSettings before = settings;
  for (int page : {6, 7, 9}) {
    show(page);
    save();
  }
  EXPECT_FLOAT_EQ(settings.blankcontentratio, before.blankcontentratio);
  EXPECT_EQ(settings.CheckBits(), before.CheckBits());
  EXPECT_EQ(settings.sizevalidflag, before.sizevalidflag);
  show(6);
  restore();
  EXPECT_FLOAT_EQ(settings.blankcontentratio, 1.0f);
  EXPECT_FLOAT_EQ(settings.blanktextratio, 0.1f);
}

TEST_F(InspectionWindows, StatusTextGoesWhenItsTimerFires) {
  CDetectDlg dlg(model);
  dlg.OnInitDialog();
  dlg.show();
  auto* status = Own<QLabel>(dlg.Control(1009));
  EXPECT_FALSE(status->isVisible());
  Press(dlg.Control(1124));
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(dlg.StatusTimer()->isActive());
  EXPECT_EQ(dlg.StatusTimer()->interval(), 3000);
  EXPECT_TRUE(dlg.StatusTimer()->isSingleShot());
  // Emitting the signal by hand spares the test the three seconds. It does not stop the timer as a
  // real timeout of a single-shot timer would, so the inactive timer found below is the work of
  // the window's own handler.
  ASSERT_TRUE(QMetaObject::invokeMethod(dlg.StatusTimer(), "timeout"));
  EXPECT_FALSE(status->isVisible());
  EXPECT_TRUE(status->text().isEmpty());
  EXPECT_FALSE(dlg.StatusTimer()->isActive());
  dlg.hide();
}

TEST_F(InspectionWindows, TheDpiPageShowsTheOnlyAcceptedResolution) {
  CDetectDlg dlg(model);
  dlg.OnInitDialog();
  // Box 1300 is the 300 DPI one. Id 7058 appears on this page too, again as a fixed tick.
  const std::pair<int, bool> boxes[] = {{1299, false}, {1300, true}, {1301, false}, {7058, true}};
  for (auto [id, ticked] : boxes) {
    EXPECT_EQ(OnPage<QCheckBox>(dlg, 9, id)->isChecked(), ticked) << id;
    EXPECT_FALSE(OnPage<QCheckBox>(dlg, 9, id)->isEnabled()) << id << ": nothing here can be changed";
  }
  // Even a tick that got through stores nothing: every run accepts 300 only.
  OnPage<QCheckBox>(dlg, 9, 1299)->setChecked(true);
  // setChecked() changes even a disabled box, whereas click() would be ignored; that is how a tick
  // gets through here.
  OnPage<QCheckBox>(dlg, 9, 1301)->setChecked(true);
  dlg.ShowPage(9);
  Press(dlg.Control(1124));
  DetectResultHeader header;
  // The header filled from the model is what a result carries, so it tells whether the forced
  // ticks had any effect beyond the page.
  model.FillDetectResultHeader(header);
  EXPECT_EQ(header.dpivalidflag, 2);
  dlg.OnInitDialog();
  EXPECT_FALSE(OnPage<QCheckBox>(dlg, 9, 1299)->isChecked()) << "reopening shows 300 only again";
}

TEST_F(InspectionWindows, InspectionBoxesFollowTheCriteriaAndTheMainWindow) {
  FakeMainWindow main;
  MainWindowServicesRegistration registered(main);
  CDetectDlg dlg(model);
  // Set before the window is filled, so that box 9119 starts ticked while the paper-size box
  // starts off, and the presses below go in both directions.
  settings.dpicheck = true;
  dlg.OnInitDialog();
  EXPECT_EQ(main.checkSyncs, 1) << "opening sets the main window's boxes too";
  const std::pair<int, int32_t> boxes[] = {
      {1165, kCheckSkew},      {1168, kCheckBlackBorder}, {1170, kCheckStains}, {1171, kCheckBlankPage},
      {1172, kCheckTextAngle}, {1173, kCheckPaperSize},   {9119, kCheckDpi}};
  for (auto [id, bit] : boxes)
    EXPECT_EQ(Own<QCheckBox>(dlg.Control(id))->isChecked(), settings.CheckEnabled(bit));
  for (auto [id, bit] : boxes) {
    // Read before the press, since each box is expected to flip from whatever state it had, in the
    // criteria as well as on screen.
    const bool was = settings.CheckEnabled(bit);
    Press(dlg.Control(id));
    EXPECT_EQ(settings.CheckEnabled(bit), !was) << id;
    EXPECT_EQ(Own<QCheckBox>(dlg.Control(id))->isChecked(), !was) << id;
  }
  // One sync from opening the window and one from each of the seven presses.
  EXPECT_EQ(main.checkSyncs, 8);
}

TEST_F(InspectionWindows, ResumeFileChosenClearedAndKept) {
  CDetectDlg dlg(model);
  dlg.OnInitDialog();
  const fs::path chosen = model.CheckFolder() / "Book1_20240102-030405.xml";
  // One queued answer serves one chooser. A chooser that finds the queue empty counts as
  // cancelled, which the later press without an answer relies on.
  rec.fileAnswers.push_back({chosen});
  Press(dlg.Control(1119));
  const auto choosers = rec.Choosers();
  ASSERT_EQ(choosers.size(), 1u);
  const ui::FileChooserRequest& r = choosers[0].file;
  EXPECT_FALSE(r.save);
  EXPECT_EQ(r.filter, "质检结果(*.xml)|*.xml|所有文件(*.*)|*.*||");
  // The "name|pattern" pairs turn into Qt's list separated by ";;". "*.*" becomes "*", which also
  // matches names without a dot.
  EXPECT_EQ(ui::QtFileFilter(r.filter), "质检结果(*.xml) (*.xml);;所有文件(*.*) (*)");
  EXPECT_EQ(r.defaultExt, "xml");
  // The chooser starts in the work folder, although the file chosen here lies in the check folder
  // below it.
  EXPECT_EQ(r.initialFolder, model.WorkFolder());
  EXPECT_EQ(model.ResumeResultPath(), PathToUtf8(chosen));
  EXPECT_EQ(S(Own<QLineEdit>(dlg.Control(1302))->text()), PathToUtf8(chosen));
  EXPECT_TRUE(Own<QLineEdit>(dlg.Control(1302))->isReadOnly());

  // Reopening shows page 1 and the file chosen before.
  dlg.ShowPage(5);
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.CurrentPage(), 1);
  EXPECT_EQ(S(Own<QLineEdit>(dlg.Control(1302))->text()), PathToUtf8(chosen));

  // Cancelling the chooser leaves no file, in the model and in the edit.
  Press(dlg.Control(1119));
  // A cancelled chooser is not a "keep": it drops the file chosen earlier.
  EXPECT_TRUE(model.ResumeResultPath().empty());
  EXPECT_TRUE(Own<QLineEdit>(dlg.Control(1302))->text().isEmpty());

  rec.fileAnswers.push_back({chosen});
  Press(dlg.Control(1119));
  Press(dlg.Control(1120));
  EXPECT_TRUE(model.ResumeResultPath().empty());
  EXPECT_TRUE(Own<QLineEdit>(dlg.Control(1302))->text().isEmpty());
  EXPECT_TRUE(rec.Boxes().empty()) << "the settings window shows no box";
}

// ---------------------------------------------------------------------------
// The result browser

namespace {

class Browser : public InspectionWindows {
 protected:
  void SetUp() override {
    InspectionWindows::SetUp();
    run = temp / "Book1";
    // Each file holds its own relative name as content, so a copy can be matched to its source by
    // reading it.
    for (const char* f : {"a.jpg", "sub/b.jpg", "sub/c.tif", "d.png", "e.bmp"}) WriteText(run / f, f);
    const fs::path check = model.CheckFolder();
    // The browser learns the run's folder from the header written into the file, not from the
    // file's name. A failed ASSERT in SetUp also keeps the test body from running.
    ASSERT_TRUE(WriteDetectResultXml(check / "Book1_20240102-030405.xml", SkewAndSizeHeader(PathToUtf8(run)),
                                     SkewAndSizeItems()));
    // A run with a header but no items, for the cases where a rate has no divisor and an export
    // has no data.
    DetectResultHeader other = SkewAndSizeHeader("/elsewhere");
    ASSERT_TRUE(WriteDetectResultXml(check / "第二批_20250101-000000.xml", other, CDetectResultList()));
    // These files probe the listing: an undated name and an upper-case extension are listed, while
    // a text file, a file in a subfolder and one in the work folder itself are not. The 2099 date
    // in "old" would take the first row if subfolders were searched.
    WriteText(check / "zz_undated.xml", "<?xml version=\"1.0\"?><detectresult/>");
    WriteText(check / "hand.XML", "not xml at all");
    WriteText(check / "notes.txt", "");
    WriteText(check / "old/Book1_20990101-000000.xml", "");
    WriteText(model.WorkFolder() / "template.xml", "<config/>");
  }

  // Goes through the list widget, so the window's own selection handler does the reading. Choosing
  // the row that is already current signals no change and reads nothing again. The ASSERT ends
  // only this helper.
  void Select(CDetectResultDlg& dlg, int row) {
    auto* list = Own<QListWidget>(dlg.Control(1285));
    list->setCurrentRow(row);
    ASSERT_EQ(dlg.SelectionMark(), row);
  }

  fs::path run;
};

std::vector<std::string> RowsOf(QListWidget* list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list->count(); ++i) rows.push_back(S(list->item(i)->text()));
  return rows;
}

}  // namespace

TEST_F(Browser, ListsTheCheckFolderNewestFirst) {
  CDetectResultDlg dlg(model);
  dlg.OnInitDialog();
  EXPECT_EQ(S(dlg.windowTitle()), "质检结果");
  EXPECT_EQ(S(Own<QLabel>(dlg.Control(1284))->text()), PathToUtf8(model.WorkFolder() / "check"));
  EXPECT_EQ(
      RowsOf(Own<QListWidget>(dlg.Control(1285))),
      (std::vector<std::string>{"第二批_20250101-000000", "Book1_20240102-030405", "hand", "zz_undated"}))
      << "dated names newest first, then the undated by name; other folders and templates not listed";
  auto* format = Own<QComboBox>(dlg.Control(1252));
  auto* filter = Own<QComboBox>(dlg.Control(1253));
  EXPECT_EQ(format->count(), 2);
  EXPECT_EQ(S(format->currentText()), "xlsx");
  EXPECT_EQ(S(format->itemText(1)), "csv");
  EXPECT_EQ(filter->count(), 3);
  EXPECT_EQ(S(filter->currentText()), "所有文件");
  EXPECT_EQ(S(filter->itemText(1)), "不合格文件");
  EXPECT_EQ(S(filter->itemText(2)), "合格文件");
  EXPECT_TRUE(Own<QPlainTextEdit>(dlg.Control(1289))->toPlainText().isEmpty());
  // Filling the window a second time must replace the rows, not append to them.
  dlg.OnInitDialog();
  EXPECT_EQ(Own<QListWidget>(dlg.Control(1285))->count(), 4) << "every opening rebuilds the list once";
}

TEST_F(Browser, SelectingShowsTheSummaryDeletingForgetsIt) {
  CDetectResultDlg dlg(model);
  dlg.OnInitDialog();
  Select(dlg, 1);
  EXPECT_EQ(model.Browser().currentFile, PathToUtf8(model.CheckFolder() / "Book1_20240102-030405.xml"));
  EXPECT_EQ(model.Browser().list.size(), 5u);
  // The last block counts items, the others count judgements: 4 for skew and 2 for size make 6
  // over 5 items, so they overlap. One skew and one size failure fall on different files, which
  // leaves 3 of 5 passing, 60.00%.
  const std::string summary =
      "倾斜检测:\r\n"
      "      总数: 6    已检测数: 4    Pass: 3    Fail: 1    合格率: 75.00%\r\n\r\n"
      "幅面尺寸检测:\r\n"
      "      总数: 6    已检测数: 2    Pass: 1    Fail: 1    合格率: 50.00%\r\n\r\n"
      "总计:\r\n"
      "      总数: 5    Pass: 3    Fail: 2    总合格率: 60.00%\r\n\r\n";
  EXPECT_EQ(dlg.SummaryText(), summary);
  EXPECT_EQ(S(Own<QPlainTextEdit>(dlg.Control(1289))->toPlainText()), EditShows(summary));
  EXPECT_EQ(S(Own<QLineEdit>(dlg.Control(1000))->text()), PathToUtf8(run));

  // A run without items: no rate is "nan".
  Select(dlg, 0);
  // Zero of zero has no rate, so a dash stands in its place.
  EXPECT_EQ(dlg.SummaryText().find("nan"), std::string::npos);
  EXPECT_NE(dlg.SummaryText().find("合格率: -\r\n"), std::string::npos);

  // An unreadable file keeps what was read before.
  Select(dlg, 2);
  // The header is still the one of row 0, read just before: a file that fails to parse replaces
  // nothing.
  EXPECT_EQ(model.Browser().header.path, "/elsewhere");

  Select(dlg, 1);
  // Button 1287 deletes the file from disk at once, without asking: no box is recorded by the end
  // of the test.
  Press(dlg.Control(1287));
  EXPECT_FALSE(fs::exists(model.CheckFolder() / "Book1_20240102-030405.xml"));
  EXPECT_EQ(RowsOf(Own<QListWidget>(dlg.Control(1285))),
            (std::vector<std::string>{"第二批_20250101-000000", "hand", "zz_undated"}));
  EXPECT_EQ(dlg.SelectionMark(), -1);
  EXPECT_EQ(dlg.SummaryText(), "没有选中文件");
  EXPECT_EQ(model.Browser().list.size(), 5u) << "what was read stays in memory";
  EXPECT_TRUE(rec.Boxes().empty());
}

TEST_F(Browser, ButtonsWithoutASelection) {
  CDetectResultDlg dlg(model);
  dlg.OnInitDialog();
  // Deleting, exporting, reviewing, copying and opening the folder share the same precondition:
  // each shows one box and stops before any chooser opens or any file is touched.
  for (int id : {1287, 8, 9, 10, 1288}) Press(dlg.Control(id));
  const auto boxes = rec.Boxes();
  ASSERT_EQ(boxes.size(), 5u);
  for (const auto& b : boxes) {
    EXPECT_EQ(b.text, "先选中一个列表中的文件");
    EXPECT_EQ(b.caption, "提示");
    EXPECT_EQ(b.owner, &dlg);
  }
  EXPECT_TRUE(rec.Choosers().empty());
  EXPECT_EQ(fs::exists(model.CheckFolder() / "Book1_20240102-030405.xml"), true);
}

TEST_F(Browser, ExportsThroughTheButtons) {
  CDetectResultDlg dlg(model);
  dlg.OnInitDialog();
  const fs::path out = temp / "exports";
  fs::create_directories(out);
  Select(dlg, 1);
  // Three answers for three presses; std::nullopt stands for a cancelled chooser.
  rec.folderAnswers = {out, out, std::nullopt};
  Press(dlg.Control(8));  // xlsx
  Own<QComboBox>(dlg.Control(1252))->setCurrentIndex(1);
  Press(dlg.Control(8));  // csv
  Press(dlg.Control(8));  // cancelled
  const auto choosers = rec.Choosers();
  ASSERT_EQ(choosers.size(), 3u);
  EXPECT_EQ(choosers[0].title, "请选择要保存的目录");
  EXPECT_EQ(choosers[1].start, out) << "the chooser starts at the folder chosen before";
  const std::string name = "Book1_20240102-030405";
  const auto boxes = rec.Boxes();
  // Three presses but two boxes: the cancelled export ends without a message.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "导出文件 " + PathToUtf8(out / (name + ".xlsx")) + " 成功.");
  EXPECT_EQ(boxes[1].text, "导出CSV文件 " + PathToUtf8(out / (name + ".csv")) + " 成功.");
  // The xlsx export writes a second workbook beside the first, named with the suffix "_结果图表".
  EXPECT_TRUE(fs::exists(out / (name + "_结果图表.xlsx")));
  const auto sheet = ReadFirstSheet(out / (name + ".xlsx"));
  ASSERT_TRUE(sheet);
  // Both formats must carry the same table, so the sheet's rows are compared with the parsed CSV
  // rather than with a fixed list.
  EXPECT_EQ(sheet->rows, CsvRows(ReadAll(out / (name + ".csv"))));

  Select(dlg, 0);  // no items
  rec.folderAnswers = {out};
  Press(dlg.Control(8));
  EXPECT_EQ(rec.Boxes().back().text, "没有符合条件的数据.");
}

TEST_F(Browser, CopiesTheFailingFiles) {
  CDetectResultDlg dlg(model);
  dlg.OnInitDialog();
  Select(dlg, 1);
  const fs::path out = temp / "failing";
  fs::create_directories(out);
  // The four presses meet a fresh folder, the same folder now holding the copies, the run folder
  // itself, and the run folder's parent. In the last case temp/Book1/... are the sources
  // themselves, so nothing may be copied.
  rec.folderAnswers = {out, out, run, temp};
  for (int i = 0; i < 4; ++i) Press(dlg.Control(10));
  const auto boxes = rec.Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  // sub/b.jpg (its size) and sub/c.tif (its skew) fail.
  EXPECT_EQ(boxes[0].text, "导出成功，共复制了 2 个文件。");
  EXPECT_EQ(boxes[1].text, "导出成功，共复制了 0 个文件。\n另有 2 个文件未复制。");
  EXPECT_EQ(boxes[2].text, "保存的路径不能和源路径一样");
  EXPECT_EQ(boxes[3].text, "导出成功，共复制了 0 个文件。\n另有 2 个文件未复制。")
      << "the sources' own folder";
  for (const auto& b : boxes) EXPECT_EQ(b.caption, "提示");
  // Copies go below a folder named after the run and keep their subfolders, so equal names from
  // different subfolders do not collide.
  EXPECT_EQ(ReadAll(out / "Book1/sub/b.jpg"), "sub/b.jpg");
  EXPECT_EQ(ReadAll(out / "Book1/sub/c.tif"), "sub/c.tif");
  EXPECT_FALSE(fs::exists(out / "Book1/a.jpg"));
  EXPECT_FALSE(fs::exists(out / "Book1/d.png"));
  EXPECT_EQ(ReadAll(run / "sub/c.tif"), "sub/c.tif");
}

TEST_F(Browser, OpensTheRunFolderOnlyWhenItIsAFolder) {
  CDetectResultDlg dlg(model);
  dlg.OnInitDialog();
  Select(dlg, 1);
  Press(dlg.Control(1288));
  EXPECT_EQ(rec.Opened(), std::vector<fs::path>{run});
  // A header naming a file (or nothing that exists) opens nothing.
  DetectResultHeader h = SkewAndSizeHeader(PathToUtf8(run / "a.jpg"));
  // Replaces the same result file while its old content is still in memory; the row must be
  // selected anew before the changed path takes effect.
  ASSERT_TRUE(WriteDetectResultXml(model.CheckFolder() / "Book1_20240102-030405.xml", h, SkewAndSizeItems()));
  // The detour over row 0 is needed: row 1 is current already, and setting it again would signal
  // no change and leave the old header loaded.
  Select(dlg, 0);
  Select(dlg, 1);
  Press(dlg.Control(1288));
  // Still the one folder opened earlier, so the second press added nothing.
  EXPECT_EQ(rec.Opened().size(), 1u);
}

TEST_F(Browser, TheReviewOpensItsManualWindowOnTheRunWithTheFilter) {
  CDetectResultDlg dlg(model);
  dlg.OnInitDialog();
  Press(dlg.Control(9));
  EXPECT_EQ(rec.Boxes().size(), 1u) << "no row selected";
  // The refused press must not even have created the manual window.
  EXPECT_EQ(dlg.ReviewWindow(), nullptr);
  Select(dlg, 1);
  Own<QComboBox>(dlg.Control(1253))->setCurrentIndex(1);  // "不合格文件"
  std::string caption;
  std::vector<std::string> tree;
  // Queued before the press, the timer fires inside the modal loop that the press enters. The
  // window exists only from then on, so it is looked up as the active modal one, and reject() lets
  // the press return.
  QTimer::singleShot(0, [&] {
    auto* manual = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!manual) return;
    caption = S(manual->windowTitle());
    auto* files = manual->findChild<QTreeWidget*>("ctl1115");
    // The iterator visits a folder before its children, which gives the order "sub", "b.jpg",
    // "c.tif".
    for (QTreeWidgetItemIterator it(files); *it; ++it) tree.push_back(S((*it)->text(0)));
    manual->reject();
  });
  Press(dlg.Control(9));
  ASSERT_NE(dlg.ReviewWindow(), nullptr);
  EXPECT_EQ(dlg.ReviewWindow()->ManualMode, kManualFromInspection);
  EXPECT_EQ(dlg.ReviewWindow()->ModeFolder, PathToUtf8(run));
  EXPECT_EQ(caption, "手动处理(从质检进)");  // the failing files hold no picture
  EXPECT_EQ(tree, (std::vector<std::string>{"sub", "b.jpg", "c.tif"}));
}

// ---------------------------------------------------------------------------
// The live list

namespace {

class LiveList : public InspectionWindows {
 protected:
  // The angle -0.15 is the one whose verdict turns later: judged without its sign, it passes at
  // 0.20 and fails at 0.12. Its path uses a backslash, and "notes.txt" is there as an item that is
  // no image.
  void SetUp() override {
    InspectionWindows::SetUp();
    run = temp / "Book1";
    settings.path = PathToUtf8(run);
    settings.searchcnt = 4;
    // Three pass and one fails at the start limit (0.2 degrees).
    for (auto [path, angle] :
         {std::pair{"a.jpg", 0.1f}, {"sub\\b.tif", -0.15f}, {"c.png", 0.3f}, {"notes.txt", 0.0f}})
      model.Results().Append(Item(path, kCheckSkew, angle));
  }

  void Select(CDetectRealTimeResultDlg& dlg, int row) {
    auto* view = Own<QTreeView>(dlg.Control(1303));
    // The Rows flag widens the selection from the one cell to its whole row; ClearAndSelect drops
    // the row selected before.
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(dlg.SelectionMark(), row);
  }

  static std::string Cell(CDetectRealTimeResultDlg& dlg, int row, int col) {
    return S(dlg.Rows()->index(row, col).data().toString());
  }
  static std::string Counts(CDetectRealTimeResultDlg& dlg) {
    return S(Own<QPlainTextEdit>(dlg.Control(1290))->toPlainText());
  }

  fs::path run;
};

}  // namespace

TEST_F(LiveList, RowsCountsAndReJudging) {
  CDetectRealTimeResultDlg dlg(model);
  dlg.OnInitDialog();
  EXPECT_EQ(S(dlg.windowTitle()), "实时质检结果");
  EXPECT_TRUE(Own<QTreeView>(dlg.Control(1303))->isHeaderHidden());
  EXPECT_EQ(S(dlg.Rows()->headerData(0, Qt::Horizontal).toString()), "路径");
  EXPECT_EQ(S(dlg.Rows()->headerData(1, Qt::Horizontal).toString()), "结果");
  ASSERT_EQ(dlg.Rows()->rowCount(), 4);
  EXPECT_EQ(Cell(dlg, 1, 0), "sub\\b.tif");
  EXPECT_EQ(Cell(dlg, 0, 1), "合格");
  EXPECT_EQ(Cell(dlg, 2, 1), "失败");
  // The rate is a fraction with two decimals, 3 / 4 = 0.75, not a percentage as in the result
  // browser.
  EXPECT_EQ(Counts(dlg), "已检测:4, 合格=3, 失败=1, 合格率=0.75");
  EXPECT_EQ(model.RunHeader().path, PathToUtf8(run)) << "the run header is refilled from the criteria";

  Select(dlg, 2);
  EXPECT_EQ(dlg.ItemText(), "倾斜检测:\r\n    角度: 0.30    合格线: 0.20    结果: 失败\r\n\r\n");
  EXPECT_EQ(S(Own<QPlainTextEdit>(dlg.Control(1289))->toPlainText()), EditShows(dlg.ItemText()));

  // A new limit saved in the settings window, then "刷新列表": every row is
  // judged again.
  CDetectDlg criteria(model);
  criteria.OnInitDialog();
  OnPage<QLineEdit>(criteria, 1, 1172)->setText("0.12");
  Press(criteria.Control(1124));
  ASSERT_FLOAT_EQ(settings.validanglemax, 0.12f);
  EXPECT_EQ(Cell(dlg, 1, 1), "合格") << "nothing changes before the refresh";
  Press(dlg.Control(1291));
  EXPECT_EQ(Cell(dlg, 1, 1), "失败");
  // At 0.12 the angles 0.1 and 0.0 pass, while -0.15 and 0.3 fail: 2 / 4 = 0.50.
  EXPECT_EQ(Counts(dlg), "已检测:4, 合格=2, 失败=2, 合格率=0.50");
  EXPECT_EQ(dlg.SelectionMark(), -1) << "a refresh empties the list and its selection";

  // Results that arrive while the window is open show after the next refresh.
  model.Results().Append(Item("late.jpg", kCheckSkew, 0.0f));
  // The rows are a copy made at the last fill, so an appended result leaves the open list as it
  // was.
  EXPECT_EQ(dlg.Rows()->rowCount(), 4);
  Press(dlg.Control(1291));
  EXPECT_EQ(dlg.Rows()->rowCount(), 5);
  EXPECT_EQ(Counts(dlg), "已检测:5, 合格=3, 失败=2, 合格率=0.60");
}

TEST_F(LiveList, OpensImagesAndFoldersUnderTheRunFolderOnly) {
  // Appended before the window is filled, so it becomes row 4.
  model.Results().Append(Item("../outside.jpg", kCheckSkew, 0.0f));
  CDetectRealTimeResultDlg dlg(model);
  dlg.OnInitDialog();
  Select(dlg, 1);
  Press(dlg.Control(1288));
  Press(dlg.Control(1292));
  Select(dlg, 3);  // no image
  Press(dlg.Control(1288));
  Press(dlg.Control(1292));
  Select(dlg, 4);  // leaves the run folder
  Press(dlg.Control(1288));
  Press(dlg.Control(1292));
  // Row 1 opens its image and then its folder, with the backslash read as a separator. Row 3 is no
  // image but still opens its folder, which is the run folder. Row 4 adds nothing, and no box
  // explains why.
  EXPECT_EQ(rec.Opened(), (std::vector<fs::path>{run / "sub/b.tif", run / "sub", run}));
  EXPECT_TRUE(rec.Boxes().empty());
}

TEST_F(LiveList, AnEmptyList) {
  model.Results().Clear();
  CDetectRealTimeResultDlg dlg(model);
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.Rows()->rowCount(), 0);
  // With nothing inspected the count line stays empty, so no rate of 0 / 0 is ever shown.
  EXPECT_EQ(Counts(dlg), "");
  Press(dlg.Control(1288));
  Press(dlg.Control(1292));
  const auto boxes = rec.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& b : boxes) {
    EXPECT_EQ(b.text, "先选中一个项");
    EXPECT_EQ(b.caption, "提示");
  }
  EXPECT_TRUE(rec.Opened().empty());
}

// ---------------------------------------------------------------------------
// The main window opens them

namespace {

// Drives the real main window with a fake batch control, so a run can be started and held while
// links and buttons are tried.
class MainWindowOpens : public ::testing::Test {
 protected:
  void SetUp() override {
    // These criteria are shared by the whole process. They are reset before the window is built,
    // so that a box ticked in one test does not carry over into the next.
    TheDetectSettings() = DetectSettings();
    dlg = std::make_unique<CVelodocDlg>(nullptr, [this](IBatchView& view) {
      auto f = std::make_unique<FakeBatchControl>(view);
      // The window owns the fake; this plain pointer only lets the test reach it and is valid no
      // longer than the window.
      fake = f.get();
      return f;
    });
  }
  void TearDown() override {
    // A test may end in mid-run. The fake is released first, while the window that owns it still
    // exists.
    if (fake && fake->RunState() != 0) fake->Release(100);
    dlg.reset();
  }
  void ClickLink(int id) { dlg->findChild<CLinkCtrl*>(QString("ctl%1").arg(id))->Click(); }

  ui::CUiRecorder rec;
  ui::ScopedUiServices useRecorder{rec};
  std::unique_ptr<CVelodocDlg> dlg;
  FakeBatchControl* fake = nullptr;
};

}  // namespace

// Runs `body` while `open` shows `window` modally, then closes it; false
// when nothing opened.
bool OpensModally(QDialog* window, const std::function<void()>& open,
                  const std::function<void()>& body = {}) {
  bool ran = false;
  // The timer is queued before `open` runs, so it fires inside the modal loop if one starts.
  QTimer::singleShot(0, [&] {
    if (QApplication::activeModalWidget() == window) {
      ran = true;
      if (body) body();
    }
    // Closes whatever modal window is up, even an unexpected one; otherwise `open` would never
    // return and the test would hang instead of failing.
    if (QWidget* modal = QApplication::activeModalWidget()) static_cast<QDialog*>(modal)->reject();
  });
  open();
  // When `open` showed nothing, the timer is still waiting. It has to fire here, because its
  // lambda refers to `ran` and `body`, which end with this function.
  QCoreApplication::processEvents();
  return ran;
}

TEST_F(MainWindowOpens, TheSettingsWindowByLinkAndCommand) {
  CDetectDlg* detect = dlg->DetectDlg();
  // Clicks box 1173 on and off again, so the criteria are left as they were found.
  auto boxesFollow = [&] {
    // The window's boxes are the main window's boxes.
    detect->findChild<QCheckBox*>("ctl1173")->click();
    EXPECT_TRUE(dlg->findChild<QCheckBox*>("ctl1117")->isChecked());
    detect->findChild<QCheckBox*>("ctl1173")->click();
    EXPECT_FALSE(dlg->findChild<QCheckBox*>("ctl1117")->isChecked());
  };
  EXPECT_TRUE(OpensModally(
      detect, [&] { ClickLink(5131); }, boxesFollow))
      << "link 5131";
  EXPECT_TRUE(OpensModally(detect, [&] { dlg->OnCommand(32809); })) << "command 32809";
  EXPECT_TRUE(rec.Boxes().empty());

  // Button 1002 starts a run, and the fake keeps it going: state 1 holds for the rest of the test.
  dlg->findChild<QPushButton*>("ctl1002")->click();
  ASSERT_EQ(dlg->RunState(), 1);
  EXPECT_FALSE(OpensModally(detect, [&] { ClickLink(5131); }));
  EXPECT_FALSE(OpensModally(detect, [&] { dlg->OnCommand(32809); }));
  const auto boxes = rec.Boxes();
  // The link and the command are refused with one box each.
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& b : boxes) EXPECT_EQ(b.text, "处理完成后才能使用此功能。");
}

TEST_F(MainWindowOpens, TheBrowserOnTheInspectionTabWhenIdle) {
  CDetectResultDlg* browser = dlg->DetectResultDlg();
  // On the processing tab the same link opens no browser, and it does so silently: no box is
  // recorded by the end of this test.
  EXPECT_FALSE(OpensModally(browser, [&] { ClickLink(5132); })) << "the processing tab";
  // Button 9 switches to the inspection tab.
  dlg->findChild<QPushButton*>("ctl9")->click();
  ASSERT_FALSE(dlg->IsProcessTab());
  EXPECT_TRUE(OpensModally(
      browser, [&] { ClickLink(5132); },
      [&] {
        EXPECT_EQ(S(browser->findChild<QLabel*>("ctl1284")->text()),
                  PathToUtf8(dlg->InspectionModel().CheckFolder()));
      }));
  dlg->findChild<QPushButton*>("ctl1002")->click();
  ASSERT_EQ(dlg->RunState(), 1);
  // Unlike the settings window, the browser is refused during a run without any message.
  EXPECT_FALSE(OpensModally(browser, [&] { ClickLink(5132); })) << "not while a run writes its file";
  EXPECT_TRUE(rec.Boxes().empty());
}

TEST_F(MainWindowOpens, TheLiveListFromButton15MidRun) {
  dlg->findChild<QPushButton*>("ctl9")->click();
  dlg->findChild<QPushButton*>("ctl1002")->click();
  ASSERT_EQ(dlg->RunState(), 1);
  dlg->ShowLiveResultButton(true);
  DetectResultItem item;
  item.path = "a.jpg";
  item.type = kCheckSkew;
  item.angle = 0.5f;
  // Added before the button is pressed, because the list is filled when it opens. 0.5 exceeds the
  // start limit of 0.2, hence one failure and a rate of 0 / 1 = 0.00.
  dlg->InspectionModel().AddDetectResult(item);
  CDetectRealTimeResultDlg* live = dlg->RealTimeResultDlg();
  EXPECT_TRUE(OpensModally(
      live, [&] { dlg->findChild<QPushButton*>("ctl15")->click(); },
      [&] {
        EXPECT_EQ(live->Rows()->rowCount(), 1);
        EXPECT_EQ(S(live->findChild<QPlainTextEdit*>("ctl1290")->toPlainText()),
                  "已检测:1, 合格=0, 失败=1, 合格率=0.00");
      }));
}
