// The settings window on screen (offscreen): what the models cannot show —
// its controls and names, the pages and what they show, the controls that
// act at once, the keys, the boxes and the colour chooser — mostly opened
// through the main window's link "功能设置...".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <functional>
#include <string>

#include "app/VelodocDlg.h"
#include "core/MainWindowServices.h"
#include "core/Operations.h"
#include "core/ProcessSettings.h"
#include "platform/ui/ColorGroupBox.h"
#include "platform/ui/LinkCtrl.h"
#include "platform/ui/UiRecorder.h"
#include "settings/OperateSortDlg.h"
#include "settings/SettingDlg.h"
#include "settings/SettingsPageWidget.h"
#include "tests/settings/FakeMainWindow.h"
#include "tests/ui/QtTestApp.h"

using namespace velodoc;

namespace {

std::string S(const QString& q) {
  return q.toStdString();
}

class SettingsWindow : public ::testing::Test {
 protected:
  // The settings and the order are shared by the whole process, and the window writes to them
  // directly. Without this reset, what one test saves would show up in the next.
  void SetUp() override {
    TheProcessSettings() = ProcessSettings();
    ResetOperationOrder(OperationOrder());
  }

  // `page` counts from 0, while the failure text and the window's own "1/3" count from 1. The page
  // is needed because numbers repeat: 1125 is a check box on page 1 and a line edit on page 2. A
  // missing control or one of another type is reported as a failure and comes back as null.
  template <class T = QWidget>
  static T* Ctl(CSettingDlg& dlg, int page, int id) {
    auto* w = qobject_cast<T*>(dlg.Page(page)->Control(id));
    EXPECT_NE(w, nullptr) << "page " << page + 1 << " control " << id;
    return w;
  }
  template <class T = QWidget>
  static T* Top(CSettingDlg& dlg, int id) {
    return qobject_cast<T*>(dlg.TopBarControl(id));
  }
  template <class T = QWidget>
  static T* Main(CVelodocDlg& main, int id) {
    return qobject_cast<T*>(main.Control(id));
  }
  static void Click(CSettingDlg& dlg, int page, int id) { Ctl<QAbstractButton>(dlg, page, id)->click(); }
  static void Press(CSettingDlg& dlg, int id) { Top<QPushButton>(dlg, id)->click(); }
  static void Choose(CSettingDlg& dlg, int page, int id, int item) {
    auto* list = Ctl<QComboBox>(dlg, page, id);
    list->setCurrentIndex(item);
    // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand to reach code that waits for it.
    emit list->activated(item);
  }
  static void Type(CSettingDlg& dlg, int page, int id, const char* text) {
    Ctl<QLineEdit>(dlg, page, id)->setText(QString::fromUtf8(text));
  }
  // The casts decide how to read the control, since the number does not tell its kind. A control
  // that is none of the three, or is missing, fails the test and gives an empty text.
  static std::string Text(CSettingDlg& dlg, int page, int id) {
    QWidget* w = dlg.Page(page)->Control(id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return S(e->text());
    if (auto* g = qobject_cast<CColorGroupBox*>(w)) return S(g->Text());
    if (auto* l = qobject_cast<QLabel*>(w)) return S(l->text());
    ADD_FAILURE() << "no text on control " << id;
    return {};
  }
  static bool Ticked(CSettingDlg& dlg, int page, int id) {
    return Ctl<QAbstractButton>(dlg, page, id)->isChecked();
  }

  // Opens the settings window through the main window's link, runs `body` in
  // it and closes it with Esc on page 1, as the operator would.
  static void ThroughTheLink(CVelodocDlg& main, const std::function<void(CSettingDlg&)>& body) {
    // Stays false when the link opens nothing and the queued code has not run by the time Click()
    // returns; otherwise the checks in `body` would be skipped without a failure.
    bool ran = false;
    // Queued before the click because Click() returns only after the modal window has closed. The
    // zero timer fires in that window's own event loop, when it is already on screen.
    QTimer::singleShot(0, [&] {
      CSettingDlg* dlg = main.SettingDlg();
      ASSERT_TRUE(dlg->isVisible());
      ASSERT_EQ(QApplication::activeModalWidget(), dlg);
      ran = true;
      body(*dlg);
      // Calling reject() closes the window from whichever page `body` left it on; the Esc key
      // itself does so on page 1 but not on pages 2 and 3.
      dlg->reject();
    });
    qobject_cast<CLinkCtrl*>(main.Control(5130))->Click();
    EXPECT_TRUE(ran) << "the link opened the window";
    EXPECT_FALSE(main.SettingDlg()->isVisible());
  }

  // Opens a window of its own modally and runs `body` in it.
  static void Opened(CSettingDlg& dlg, const std::function<void()>& body) {
    // Queued first for the same reason as above: DoModal() holds the caller until reject(). The
    // window belongs to the test, so what it remembers, such as its page, carries over from one
    // call to the next.
    QTimer::singleShot(0, [&] {
      body();
      dlg.reject();
    });
    dlg.DoModal();
  }

  // Must stay declared before useRecorder, which holds on to it: members are built in this order
  // and destroyed in reverse, so the recorder is there for as long as it is in use.
  ui::CUiRecorder rec;
  ui::ScopedUiServices useRecorder{rec};
};

using velodoc::testing::FakeMainWindow;

}  // namespace

// ---------------------------------------------------------------------------
// Controls and names

TEST_F(SettingsWindow, EveryControlOfThePageRecordsIsOnItsPageOnce) {
  CSettingDlg dlg;
  EXPECT_EQ(S(dlg.objectName()), "CSettingDlg");
  for (int id : {1056, 5157, 1055, 1132, 1137, 1031, 4, 5146})
    EXPECT_NE(dlg.TopBarControl(id), nullptr) << "top bar " << id;
  const char* names[] = {"page1", "page2", "page3"};
  for (int page = 0; page < 3; ++page) {
    EXPECT_EQ(dlg.findChild<CSettingsPage*>(names[page]), dlg.Page(page));
    EXPECT_EQ(S(dlg.Page(page)->objectName()), names[page]);
  }

  // Whatever a page's record names, the page shows with a control of that kind.
  ProcessSettings s;
  s.rmblankpage.type = 1;  // the threshold edit too
  // These records are filled apart from the window and serve as the list of what to look for;
  // `dlg` is not loaded from `s`.
  SettingsPages pages;
  LoadSettingsToControls(s, pages);
  ShowEnhanceMode(pages.page1, 2);
  for (int page = 0; page < 3; ++page) {
    CSettingsPage* p = dlg.Page(page);
    const ControlStates& c = pages.Page(page);
    // Control() returns one pointer and could not reveal a second widget with the same number, so
    // the widgets are counted by object name.
    auto only = [&](int id) {
      EXPECT_EQ(p->findChildren<QWidget*>(QString("ctl%1").arg(id)).size(), 1) << page + 1 << "/" << id;
    };
    for (const auto& [id, _] : c.ticks) {
      only(id);
      auto* b = qobject_cast<QAbstractButton*>(p->Control(id));
      // A plain push button is a QAbstractButton too, so the type alone would not prove that the
      // control can hold a tick.
      EXPECT_TRUE(b && b->isCheckable()) << page + 1 << "/" << id;
    }
    for (const auto& [id, _] : c.texts) {
      only(id);
      QWidget* w = p->Control(id);
      EXPECT_TRUE(qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w)) << page + 1 << "/" << id;
    }
    for (const ChoiceList& list : ChoiceLists(page)) {
      only(list.control);
      auto* combo = qobject_cast<QComboBox*>(p->Control(list.control));
      // These two checks must stop the test, not just report: the loop below uses the pointer and
      // takes list.items by the combo box's own count.
      ASSERT_NE(combo, nullptr) << page + 1 << "/" << list.control;
      ASSERT_EQ(combo->count(), static_cast<int>(list.items.size()));
      for (int i = 0; i < combo->count(); ++i) EXPECT_EQ(S(combo->itemText(i)), list.items[i]);
    }
    for (const auto& [id, _] : c.items) EXPECT_NE(qobject_cast<QComboBox*>(p->Control(id)), nullptr) << id;
    for (const SliderRange& r : SliderRanges(page)) {
      auto* slider = qobject_cast<QSlider*>(p->Control(r.control));
      ASSERT_NE(slider, nullptr) << r.control;
      EXPECT_EQ(slider->minimum(), r.min);
      EXPECT_EQ(slider->maximum(), r.max);
    }
    for (const auto& g : ColouredGroups(page)) {
      EXPECT_NE(qobject_cast<CColorGroupBox*>(p->Control(g.group)), nullptr) << g.group;
      EXPECT_NE(qobject_cast<QCheckBox*>(p->Control(g.box)), nullptr) << g.box;
    }
    // The enabled and shown records may name a control of any kind, so it is enough that the
    // control exists.
    for (const auto& [id, _] : c.enabled) EXPECT_NE(p->Control(id), nullptr) << page + 1 << "/" << id;
    for (const auto& [id, _] : c.shown) EXPECT_NE(p->Control(id), nullptr) << page + 1 << "/" << id;
  }
  EXPECT_NE(qobject_cast<CColourSwatch*>(dlg.Page(1)->Control(5181)), nullptr);
  // Page index 1 is page 2, where 1125 is the edit that shows the colour picked with swatch 5181.
  EXPECT_TRUE(Ctl<QLineEdit>(dlg, 1, 1125)->isReadOnly());

  // No button is a default button: Enter presses none.
  for (QPushButton* b : dlg.findChildren<QPushButton*>()) {
    EXPECT_FALSE(b->isDefault()) << S(b->objectName());
    // Qt turns autoDefault on for push buttons inside a dialog, and such a button can be pressed
    // by Enter without being the default one. Both properties therefore have to be off.
    EXPECT_FALSE(b->autoDefault()) << S(b->objectName());
  }

  // Tooltips keep their line breaks and show for 20 seconds.
  EXPECT_EQ(S(Ctl(dlg, 0, 1358)->toolTip()),
            "0表示黑，255表示白。当默认值效果不理想，\r\n如果黑边颜色比较淡，需要调大该值。\r\n"
            "如果黑边接近黑色，则可以尝试调小。");
  EXPECT_EQ(Ctl(dlg, 0, 6223)->toolTipDuration(), 20000);
  for (int id : {1253, 1245})
    EXPECT_EQ(S(Ctl(dlg, 1, id)->toolTip()), "图片大部分不清晰，文本很多小断裂时勾选");
}

// ---------------------------------------------------------------------------
// Pages, caption and visibility

TEST_F(SettingsWindow, PagesWrapAroundAndThePageIsKeptBetweenOpenings) {
  CSettingDlg dlg;
  auto* stack = dlg.findChild<QStackedWidget*>();
  Opened(dlg, [&] {
    EXPECT_EQ(S(Top<QLabel>(dlg, 5157)->text()), "1/3");
    EXPECT_TRUE(dlg.Page(0)->isVisible());
    EXPECT_TRUE(Ctl(dlg, 0, 1110)->isVisible()) << "the order note belongs to page 1";
    Press(dlg, 1056);  // "上一页" from the first goes to the last
    EXPECT_EQ(S(Top<QLabel>(dlg, 5157)->text()), "3/3");
    EXPECT_TRUE(dlg.Page(2)->isVisible());
    EXPECT_FALSE(dlg.Page(0)->isVisible());
    // isVisible() is also false for a control whose page is hidden, so this holds without the note
    // being hidden by itself.
    EXPECT_FALSE(Ctl(dlg, 0, 1110)->isVisible());
    for (int id : {1056, 5157, 1055, 1132, 1137, 1031, 4, 5146})
      EXPECT_TRUE(dlg.TopBarControl(id)->isVisible());
    Press(dlg, 1055);  // "下一页" from the last goes to the first
    // This field counts from 0 and the label from 1: 0 goes with "1/3" and 2 with "3/3".
    EXPECT_EQ(dlg.CurrentSettingsPage, 0);
    Press(dlg, 1055);
    EXPECT_EQ(S(Top<QLabel>(dlg, 5157)->text()), "2/3");
    EXPECT_EQ(stack->currentWidget(), dlg.Page(1));
  });
  Opened(dlg, [&] {
    EXPECT_EQ(S(Top<QLabel>(dlg, 5157)->text()), "2/3") << "reopens on the page shown last";
    EXPECT_TRUE(dlg.Page(1)->isVisible());
  });

  // The scan-processing mode: its caption, and the enable boxes that the
  // scanning window's steps replace are not shown.
  dlg.SettingsWindowMode = 1;
  // The last opening ended on index 1, and the window would reopen there; the checks below need
  // page 1 on screen to say anything about its controls.
  dlg.CurrentSettingsPage = 0;
  Opened(dlg, [&] {
    EXPECT_EQ(S(dlg.windowTitle()), "扫描处理设置");
    for (int id : {1124, 1112, 1102, 1276, 1107}) EXPECT_FALSE(Ctl(dlg, 0, id)->isVisible()) << id;
    for (int id : {1125, 1165}) EXPECT_TRUE(Ctl(dlg, 0, id)->isVisible()) << id;
    Press(dlg, 1055);
    for (int id : {1269, 1115, 1465, 1113, 9118, 1122, 1137, 1141})
      EXPECT_FALSE(Ctl(dlg, 1, id)->isVisible()) << id;
    Press(dlg, 1055);
    EXPECT_FALSE(Ctl(dlg, 2, 1109)->isVisible());
    for (int id : {1111, 1110, 1114, 1117, 1124}) EXPECT_TRUE(Ctl(dlg, 2, id)->isVisible()) << id;
  });
}

TEST_F(SettingsWindow, TheLinkOpensTheBatchSettingsOnPageOne) {
  CVelodocDlg main;
  // Scan mode and the third page are set on purpose, so that the checks prove that the link puts
  // back both the mode and the page.
  main.SettingDlg()->SettingsWindowMode = 1;
  main.SettingDlg()->CurrentSettingsPage = 2;
  ThroughTheLink(main, [&](CSettingDlg& dlg) {
    EXPECT_EQ(S(dlg.windowTitle()), "批量操作设置");
    EXPECT_EQ(S(Top<QLabel>(dlg, 5157)->text()), "1/3");
    for (int id : {1124, 1112, 1102, 1276, 1107}) EXPECT_TRUE(Ctl(dlg, 0, id)->isVisible()) << id;
    Press(dlg, 1055);
    for (int id : {1269, 1115, 1465, 1113, 9118, 1122, 1137, 1141})
      EXPECT_TRUE(Ctl(dlg, 1, id)->isVisible()) << id;
  });
  // The first opening ended on page 2. Opened through the link, the window starts at index 0
  // again, unlike the plain DoModal() calls in the test above, which keep the page.
  ThroughTheLink(main, [&](CSettingDlg& dlg) { EXPECT_EQ(dlg.CurrentSettingsPage, 0); });
}

TEST_F(SettingsWindow, EnhancementModeShowsItsControlsAndReturnsToTheStoredOne) {
  CSettingDlg dlg;
  Opened(dlg, [&] {
    EXPECT_TRUE(Ctl(dlg, 0, 5179)->isVisible());
    EXPECT_FALSE(Ctl(dlg, 0, 15181)->isVisible());
    Click(dlg, 0, 1326);  // "gamma校正"
    EXPECT_TRUE(Ticked(dlg, 0, 1326));
    EXPECT_FALSE(Ticked(dlg, 0, 9103));
    EXPECT_FALSE(Ctl(dlg, 0, 5179)->isVisible());
    EXPECT_FALSE(Ctl(dlg, 0, 1327)->isVisible());
    EXPECT_TRUE(Ctl(dlg, 0, 15181)->isVisible());
    EXPECT_EQ(Text(dlg, 0, 21047), "[0, 1]之间图像变亮，大于1颜色变深");
    bool gammaLabel = false;
    // The caption is found through its buddy, the edit 15181, and not by a number. If no label has
    // that buddy, gammaLabel stays false and the test fails.
    for (QLabel* l : dlg.Page(0)->findChildren<QLabel*>())
      if (l->buddy() == Ctl(dlg, 0, 15181)) gammaLabel = l->isVisible() && S(l->text()) == "gamma值";
    EXPECT_TRUE(gammaLabel);
    Click(dlg, 0, 1326);  // clicking a ticked radio keeps it ticked
    EXPECT_TRUE(Ticked(dlg, 0, 1326));
    // Back on page 1 the stored mode shows again.
    Press(dlg, 1055);
    Press(dlg, 1056);
    // The click on 1326 was never saved, so turning the page away and back drops it and ticks
    // 9103, the stored mode.
    EXPECT_TRUE(Ticked(dlg, 0, 9103));
    EXPECT_TRUE(Ctl(dlg, 0, 5179)->isVisible());
    EXPECT_FALSE(Ctl(dlg, 0, 15181)->isVisible());
  });
}

// ---------------------------------------------------------------------------
// Saving, refusals and the main window

TEST_F(SettingsWindow, SaveStopsAtARefusalAndConfirmsAFullSave) {
  CVelodocDlg main;
  ThroughTheLink(main, [&](CSettingDlg& dlg) {
    Click(dlg, 0, 1165);  // "倾斜校正" off
    Click(dlg, 0, 1125);  // "去底色" on
    Type(dlg, 0, 1171, "101");
    Press(dlg, 1031);
    // The recorder keeps the boxes in the order shown, so the expected count grows from 1 to 3
    // over the three saves, and the newest box is the last.
    auto boxes = rec.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "色差范围为0到100.");
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(boxes[0].owner, &dlg);
    // A save stores fields as it goes and does not take them back: deskew and background removal
    // are already written when 101 is refused for being above 100.
    EXPECT_EQ(TheProcessSettings().correct.on, 0) << "stored before the refusal";
    EXPECT_EQ(TheProcessSettings().rmbkcolor.on, 1);
    EXPECT_TRUE(Main<QCheckBox>(main, 5144)->isChecked()) << "a refused save leaves the main window";

    Type(dlg, 0, 1171, "100");
    Press(dlg, 1055);
    Press(dlg, 1055);
    Type(dlg, 2, 1177, "1.01");
    Press(dlg, 1031);
    boxes = rec.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "饱和度范围[0,1].");
    // The second save got past page 1, since 100 is still within the range, and the value stays
    // stored although 1.01 on page 3 was refused afterwards.
    EXPECT_EQ(TheProcessSettings().rmbkcolor.colordelta, 100);

    Type(dlg, 2, 1177, "1");
    Press(dlg, 1031);
    boxes = rec.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, "保存完毕,可以用这设置进行批量处理了");
    EXPECT_EQ(boxes[2].caption, "提示");
    // The save sets the main window's boxes before the box shows.
    EXPECT_FALSE(Main<QCheckBox>(main, 5144)->isChecked());
    EXPECT_TRUE(Main<QCheckBox>(main, 5145)->isChecked());
  });
  // Deskew was switched off and background removal on, so the order text names that one operation.
  EXPECT_EQ(S(main.ControlText(1211)), "去底色");
}

TEST_F(SettingsWindow, SavingWithoutAMainWindowSkipsIt) {
  CSettingDlg dlg;
  FakeMainWindow fake;
  Opened(dlg, [&] {
    Press(dlg, 1031);
    EXPECT_EQ(rec.Boxes().size(), 1u);
    {
      // The fake is registered up to the closing brace. The save before it runs with no main
      // window and must still show its box.
      MainWindowServicesRegistration registered(fake);
      Press(dlg, 1031);
      Click(dlg, 0, 1125);  // "去底色" sets the main window's boxes again at once
      Click(dlg, 0, 1124);  // "图像增强" does not
    }
    Click(dlg, 0, 1165);
  });
  // One sync comes from the save and one from the click on 1125. The first save came before the
  // registration, and the click on 1165 and the closing come after it has ended, so the fake sees
  // none of them.
  EXPECT_EQ(fake.syncs, 2);
  EXPECT_EQ(fake.repaints, 1);
  EXPECT_EQ(MainWindowServices(), nullptr);
}

TEST_F(SettingsWindow, ImmediateFieldsStayWhenTheWindowClosesUnsaved) {
  CVelodocDlg main;
  // Answers are used in turn: the first chooser returns a colour, and the second returns nothing,
  // which stands for a cancel.
  rec.colorAnswers = {MakeColorRef(10, 200, 30), std::nullopt};
  ThroughTheLink(main, [&](CSettingDlg& dlg) {
    Click(dlg, 0, 1107);      // "白色背景切白边": the edge choice at once
    Choose(dlg, 0, 1142, 0);  // margins in pixels, at once
    EXPECT_EQ(Text(dlg, 0, 1221), "25");
    Press(dlg, 1055);
    Ctl<CColourSwatch>(dlg, 1, 5181)->Click();
    // The text starts with the second argument of MakeColorRef: 10, 200, 30 is shown as "200, 10,
    // 30", while the stored colour compared below is the one the chooser gave.
    EXPECT_EQ(Text(dlg, 1, 1125), "200, 10, 30");
    Ctl<CColourSwatch>(dlg, 1, 5181)->Click();  // cancelled: nothing changes
    EXPECT_EQ(Text(dlg, 1, 1125), "200, 10, 30");
    Press(dlg, 1055);
    Choose(dlg, 2, 1035, 1);  // filled borders in mm, at once
    EXPECT_EQ(Text(dlg, 2, 1144), "10.0");
    Click(dlg, 2, 1124);  // "按纸张区域纠偏" clears deskew at once
    EXPECT_EQ(TheProcessSettings().correct.on, 0);
    EXPECT_FALSE(Ticked(dlg, 0, 1165));
    Type(dlg, 2, 1118, "999");  // not saved
  });
  const ProcessSettings& s = TheProcessSettings();
  EXPECT_EQ(s.edgeop.choice, 2);
  EXPECT_EQ(s.cutwhite.on, 0) << "the box itself waits for the save";
  // The margin and the border unit below hold the index of the chosen list item: 0 for pixels
  // here, 1 for millimetres there.
  EXPECT_EQ(s.cutwhite.margin, 0);
  EXPECT_EQ(s.modifycolor.bkcolor, MakeColorRef(10, 200, 30));
  EXPECT_EQ(s.fillborder.unit, 1);
  EXPECT_EQ(s.correct.on, 0);
  // The click on 1124 cleared deskew at once, but its own flag is written by a save, and none took
  // place.
  EXPECT_EQ(s.correctbypaper.on, 0);
  // The 999 typed into 1118 is gone; the width keeps its default.
  EXPECT_EQ(s.output.widpixel, 2480);
  // The cancelled chooser is recorded as well, hence two.
  ASSERT_EQ(rec.Choosers().size(), 2u);
  EXPECT_FALSE(rec.Choosers()[0].color.hasInitial) << "the chooser opens on no colour";
  // Closing sets the main window's boxes as well as its order text.
  EXPECT_FALSE(Main<QCheckBox>(main, 5144)->isChecked());
  // Deskew was cleared at once and no other tick was saved, so no operation is left to name.
  EXPECT_EQ(S(main.ControlText(1211)), "无");

  // The next opening computes the edge choice again from the enable flags.
  ThroughTheLink(main, [&](CSettingDlg& dlg) {
    EXPECT_FALSE(Ticked(dlg, 0, 1107));
    EXPECT_EQ(Text(dlg, 0, 1221), "25");
    EXPECT_EQ(Text(dlg, 1, 1125), "200, 10, 30");
  });
  // `s` refers to the shared settings, so it shows what the second opening wrote: with cutwhite.on
  // still 0, the choice goes from 2 back to 0.
  EXPECT_EQ(s.edgeop.choice, 0);
}

TEST_F(SettingsWindow, RestoreDefaultsKeepsItsThreeFieldsAndThePageShown) {
  ProcessSettings& s = TheProcessSettings();
  // Of the values set here, the unit, cutside and filetype must survive the restore, while the
  // rest must not. They are set before the main window is built, because its box 1115 is checked
  // for the hole setting right after.
  s.fillborder.unit = 1;
  s.fillborder.leftmm = 33;
  s.output.cutside = 1;
  s.filesave.filetype = 2;
  s.rmbkcolor.bright = 99;
  s.bindhole.on = 1;
  CVelodocDlg main;
  EXPECT_TRUE(Main<QCheckBox>(main, 1115)->isChecked());
  ThroughTheLink(main, [&](CSettingDlg& dlg) {
    Press(dlg, 1056);  // page 3
    Press(dlg, 4);
    EXPECT_EQ(S(Top<QLabel>(dlg, 5157)->text()), "3/3") << "the page shown stays";
    EXPECT_EQ(Ctl<QComboBox>(dlg, 2, 1035)->currentIndex(), 1);
    // The margins are back at their defaults, not at 33, and appear in millimetres because the
    // unit was kept.
    EXPECT_EQ(Text(dlg, 2, 1144), "10.0");
    EXPECT_EQ(Text(dlg, 2, 1149), "10.0");
    EXPECT_EQ(Text(dlg, 2, 1155), "8.0");
    EXPECT_EQ(Text(dlg, 2, 1161), "8.0");
    EXPECT_EQ(Ctl<QComboBox>(dlg, 2, 5163)->currentIndex(), 1);
    EXPECT_EQ(Ctl<QComboBox>(dlg, 2, 1252)->currentIndex(), 2);
    EXPECT_EQ(Ctl<QSlider>(dlg, 0, 1012)->value(), 40);
    EXPECT_TRUE(rec.Boxes().empty());
  });
  EXPECT_EQ(s.rmbkcolor.colorradius, 2.0f);
  EXPECT_EQ(s.fillborder.unit, 1);
  EXPECT_EQ(s.output.cutside, 1);
  EXPECT_EQ(s.filesave.filetype, 2);
  EXPECT_FALSE(Main<QCheckBox>(main, 1115)->isChecked()) << "closing shows the defaults in the main window";
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(SettingsWindow, EnterAndEscOnPagesTwoAndThreeCloseNothing) {
  CSettingDlg dlg;
  // A marker value: had Enter pressed the restore button, 99 would be replaced by the default.
  TheProcessSettings().rmbkcolor.bright = 99;
  bool closedByEsc = false;
  // Opened() is not used here because it always calls reject() itself, while this test has to see
  // the Esc key close the window.
  QTimer::singleShot(0, [&] {
    // Page 1: Enter in an edit presses no button ("恢复默认" least of all).
    QTest::keyClick(Ctl(dlg, 0, 1171), Qt::Key_Return);
    QTest::keyClick(Ctl(dlg, 0, 1171), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(TheProcessSettings().rmbkcolor.bright, 99);
    EXPECT_TRUE(rec.Boxes().empty());
    // Indices 1 and 2 are pages 2 and 3; the button pressed at the start of each round brings the
    // page up before its keys are sent.
    for (int page : {1, 2}) {
      Press(dlg, 1055);
      QWidget* edit = Ctl(dlg, page, page == 1 ? 1352 : 1118);
      for (auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(edit, key);
      // Esc is sent once more to a control other than the edit, so the rule is not tied to one
      // kind of focus.
      QTest::keyClick(Ctl(dlg, page, page == 1 ? 1064 : 5158), Qt::Key_Escape);
      EXPECT_TRUE(dlg.isVisible()) << "page " << page + 1;
    }
    Press(dlg, 1055);
    QTest::keyClick(Ctl(dlg, 0, 1171), Qt::Key_Escape);  // page 1: Esc closes
    closedByEsc = !dlg.isVisible();
    // Ends the modal loop even if Esc did nothing; DoModal() then returns and the check after it
    // reports the failure instead of the test hanging.
    if (!closedByEsc) dlg.reject();
  });
  dlg.DoModal();
  EXPECT_TRUE(closedByEsc);
  EXPECT_TRUE(rec.Boxes().empty());
  EXPECT_EQ(TheProcessSettings().rmbkcolor.bright, 99);
}

// ---------------------------------------------------------------------------
// Colours, captions and numbers

TEST_F(SettingsWindow, GroupsAreColouredByTheirEnableBoxes) {
  CSettingDlg dlg;
  const ColorRef orange = MakeColorRef(200, 127, 0), green = MakeColorRef(0, 180, 0);
  const ColorRef grey = MakeColorRef(220, 220, 220), black = MakeColorRef(0, 0, 0);
  // Returns the frame colour first and the text colour second, the order used in the pairs below.
  auto colours = [&](int page, int group) {
    auto* g = Ctl<CColorGroupBox>(dlg, page, group);
    return std::pair(g->m_crFrame, g->m_crText);
  };
  Opened(dlg, [&] {
    EXPECT_EQ(colours(0, 1236), std::pair(orange, green)) << "deskew is on at start";
    EXPECT_EQ(colours(0, 1235), std::pair(grey, black));
    Click(dlg, 0, 1125);
    EXPECT_EQ(colours(0, 1235), std::pair(orange, green));
    Click(dlg, 0, 1276);
    // 1276 and 1107 exclude each other, so ticking the second takes the colour away from the group
    // of the first.
    Click(dlg, 0, 1107);  // unticks "内容居中": its group goes grey again
    EXPECT_EQ(colours(0, 1283), std::pair(grey, black));
    EXPECT_EQ(colours(0, 1316), std::pair(orange, green));
    Click(dlg, 0, 1183);  // "横向居中" unticks "白色背景切白边"
    EXPECT_EQ(colours(0, 1316), std::pair(grey, black));
    Press(dlg, 1055);
    Click(dlg, 1, 1113);
    EXPECT_EQ(colours(1, 1240), std::pair(orange, green));
    // The same exclusion on page 2: ticking 9118 unticks 1113, and the colours pass from group
    // 1240 to 1278.
    Click(dlg, 1, 9118);
    EXPECT_EQ(colours(1, 1240), std::pair(grey, black));
    EXPECT_EQ(colours(1, 1278), std::pair(orange, green));
    Press(dlg, 1055);
    EXPECT_EQ(colours(2, 1351), std::pair(green, black)) << "文件保存 keeps a new box's colours";
    Click(dlg, 2, 1124);
    EXPECT_EQ(colours(2, 1276), std::pair(orange, green));
    // The controls of page 1 exist while page 3 is on screen, so their colours can be read without
    // turning back.
    EXPECT_EQ(colours(0, 1236), std::pair(grey, black)) << "deskew unticked from page 3";
  });
}

TEST_F(SettingsWindow, CaptionsShowTheResourcesUntilTheDefaultOrderIsApplied) {
  // The order is reversed before the window exists, so the next check proves that the constructor
  // itself refills it.
  std::reverse(OperationOrder().begin(), OperationOrder().end());
  CSettingDlg dlg;  // building the window refills the order
  EXPECT_TRUE(OrderEqualsTable(OperationOrder()));
  // Reversed again after construction: captions that followed the order in use could not show the
  // numbers expected below.
  std::reverse(OperationOrder().begin(), OperationOrder().end());
  Opened(dlg, [&] {
    EXPECT_EQ(Text(dlg, 0, 1236), "倾斜校正【８】");
    // These two captions tell the sources apart: the resources number them 21 and 20, the table
    // order 20 and 21. Deskew is 8 in both and proves nothing about the switch.
    EXPECT_EQ(Text(dlg, 2, 1272), "修改DPI【２１】");
    EXPECT_EQ(Text(dlg, 2, 1241), "输出尺寸【２０】");
    Press(dlg, 1137);  // "默认顺序"
    EXPECT_TRUE(OrderEqualsTable(OperationOrder()));
    EXPECT_EQ(Text(dlg, 0, 1236), "倾斜校正【８】");
    EXPECT_EQ(Text(dlg, 0, 1235), "去底色【１】");
    EXPECT_EQ(Text(dlg, 1, 1314), "根据背景色切边 (选中的颜色的区域不切掉）【１１】");
    EXPECT_EQ(Text(dlg, 2, 1272), "修改DPI【２０】");
    EXPECT_EQ(Text(dlg, 2, 1241), "输出尺寸【２１】");
    EXPECT_EQ(Text(dlg, 2, 1274), "文字二值化【１８】");
    EXPECT_EQ(Text(dlg, 2, 1351), "文件保存【２２】");
    // "调整顺序" opens the order editor; closed without "保存", the captions stay.
    QTimer::singleShot(0, [&] {
      EXPECT_EQ(QApplication::activeModalWidget(), dlg.OrderEditor());
      dlg.OrderEditor()->reject();
    });
    // The order editor is modal too, so this press returns after the queued reject(); the settings
    // window must then be the active one again.
    Press(dlg, 1132);
    EXPECT_EQ(QApplication::activeModalWidget(), &dlg);
    EXPECT_EQ(Text(dlg, 2, 1272), "修改DPI【２０】");
  });
  Opened(dlg,
         [&] { EXPECT_EQ(Text(dlg, 2, 1272), "修改DPI【２１】") << "a new opening shows the resources"; });
}

TEST_F(SettingsWindow, NumbersAreShownAndReadTheSameUnderADecimalCommaLocale) {
  // A QLocale built without arguments copies the current default, which is put back at the end.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // Kept as a string of its own, because the text setlocale() returns may be overwritten by the
  // next call.
  const std::string cBefore = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // where the system has it
  CSettingDlg dlg;
  Opened(dlg, [&] {
    EXPECT_EQ(Text(dlg, 0, 1186), "0.5");
    EXPECT_EQ(Text(dlg, 0, 1177), "0.15");
    Type(dlg, 0, 1186, "1.25");
    // Reading stops at the comma, so "2,5" is stored as 2.0 under the German locale as well;
    // "1.25" is read in full.
    Type(dlg, 0, 1192, "2,5");  // read as far as it is a number, as everywhere
    Press(dlg, 1031);
  });
  // Both locales hold for the whole process and would otherwise affect the tests that run later.
  std::setlocale(LC_ALL, cBefore.c_str());
  QLocale::setDefault(before);
  EXPECT_EQ(TheProcessSettings().rmblackboard.ratioarea, 1.25f);
  EXPECT_EQ(TheProcessSettings().rmblackboard.whiteframewid, 2.0f);
}
