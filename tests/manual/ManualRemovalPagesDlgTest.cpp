/*
 * Drives the removal and background colour pages through their real controls and shortcut keys,
 * then checks what reached the global settings, the history and the recorded boxes. Button 5132
 * applies a page, adding a history entry unless a value is refused, and 5133 restores its
 * defaults. Since a loaded page already counts as one entry, Steps() is 1 before anything runs and
 * 2 after the first step.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimerEvent>

#include "manual/ManualDlg.h"
#include "manual/ManualRemovalOptionPages.h"
#include "platform/ui/UiRecorder.h"
#include "tests/manual/ManualPagesFixture.h"
#include "tests/ui/QtTestApp.h"

namespace velodoc {
namespace {

namespace fs = std::filesystem;
using testing::MakeManualPage;
using testing::PageKind;
using testing::WritePage;

using RemovalPagesTest = testing::ManualPagesTest;

// Apply stores the values one by one and stops at the first refusal. Brightness 90 is stored in
// every case; a delta of 0 or 101 is refused and leaves 25, while 60 is stored before saturation
// 1.5 is refused. The saturation keeps its start value 0.15.
TEST_F(RemovalPagesTest, TheColourDeltaAndSaturationRefusalsKeepWhatWasReadBefore) {
  Load();
  struct Case {
    const char* delta;
    const char* saturation;
    const char* box;
    int32_t storedDelta;
  };
  for (const Case c : {Case{"0", "0.5", "色差范围为0到100.", 25}, Case{"101", "0.5", "色差范围为0到100.", 25},
                       Case{"60", "1.5", "饱和度范围[0,1].", 60}}) {
    // Without this reset, values stored by the previous case could pass for this one's.
    TheManualPageSettings() = ManualPageSettings{};
    m_recorder.Clear();
    Page(4);
    At<QSlider>(4, rmbkcolor::kBright)->setValue(90);
    Type(4, rmbkcolor::kColourDelta, c.delta);
    Type(4, rmbkcolor::kSaturation, c.saturation);
    Click(4, 5132);
    const auto boxes = m_recorder.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.delta;
    EXPECT_EQ(boxes[0].text, c.box);
    EXPECT_EQ(boxes[0].caption, "提示");
    EXPECT_EQ(Steps(), 1);
    const ManualPageSettings& s = TheManualPageSettings();
    EXPECT_EQ(s.rmbkcolor.bright, 90);
    EXPECT_EQ(s.rmbkcolor.colordelta, c.storedDelta);
    EXPECT_FLOAT_EQ(s.rmbkcolor.colorsatuation, 0.15f);
  }
}

TEST_F(RemovalPagesTest, RadiationIsClampedShownAtStartAndAfterTheDefaults) {
  Load();
  Page(4);
  EXPECT_EQ(Text(4, rmbkcolor::kRadiation), "0.5");
  EXPECT_EQ(Text(4, rmbkcolor::kSaturation), "0.15");
  Type(4, rmbkcolor::kRadiation, "7");
  // The test binds its own keys, 'A' to apply and 'D' to the defaults, so it doesn't depend on a
  // configuration file.
  m_dlg->ShotKeys() = {{12, 0, 'A', 0}, {13, 0, 'D', 0}};
  m_dlg->HandleHotKey('A', false);
  ASSERT_EQ(Steps(), 2);
  EXPECT_EQ(Newest().type, kManualRemoveBkColor);
  // The typed 7 is lowered to 6 without a box, in the step as well as in the settings.
  EXPECT_FLOAT_EQ(Newest().rmBkColor.radiation, 6.0f);
  EXPECT_FLOAT_EQ(TheManualPageSettings().rmbkcolor.radiation, 6.0f);
  m_dlg->HandleHotKey('D', false);
  // The default radiation, 3.0, differs from the 0.5 shown when the window opens.
  EXPECT_EQ(Text(4, rmbkcolor::kRadiation), "3.0");
  EXPECT_EQ(Steps(), 2);  // the defaults run nothing
}

TEST_F(RemovalPagesTest, TheColourChoiceAndTheIllustrationChoiceEnableTheirControls) {
  Load(PageKind::kColour);
  Page(4);
  EXPECT_TRUE(At(4, rmbkcolor::kColourDelta)->isEnabled());
  At<QRadioButton>(4, rmbkcolor::kKeepColours)->click();
  for (int id : {6224, 5219, 5221, 6222, 1171, 1177, 1213}) EXPECT_FALSE(At(4, id)->isEnabled()) << id;
  At<QRadioButton>(4, rmbkcolor::kByPolicy)->click();
  for (int id : {6224, 5219, 5221, 6222, 1171, 1177, 1213}) EXPECT_TRUE(At(4, id)->isEnabled()) << id;

  // A grey page turns the colour edits and policies off; the radiation stays.
  Load(PageKind::kGrey);
  // Loading the grey page is enough to update the controls; the page isn't shown again. Control
  // 1213 is left out of this list because it stays enabled.
  for (int id : {6224, 5219, 5221, 6222, 1171, 1177}) EXPECT_FALSE(At(4, id)->isEnabled()) << id;
  EXPECT_TRUE(At(4, 1213)->isEnabled());

  auto* illustration = At<QComboBox>(4, rmbkcolor::kIllustration);
  auto* stroke = At<QComboBox>(4, rmbkcolor::kStrokeWidth);
  EXPECT_EQ(stroke->currentText().toStdString(), "5");
  EXPECT_FALSE(stroke->isEnabled());
  struct Case {
    int choice;
    const char* stroke;
  };
  for (const Case c : {Case{1, "8"}, Case{2, "5"}}) {
    illustration->setCurrentIndex(c.choice);
    // Setting the index from code doesn't emit activated, which Qt sends for a user's choice, so
    // the test emits it itself.
    emit illustration->activated(c.choice);
    EXPECT_EQ(stroke->currentText().toStdString(), c.stroke);
    EXPECT_TRUE(At(4, rmbkcolor::kIllustrationBright)->isEnabled());
  }
  illustration->setCurrentIndex(1);
  emit illustration->activated(1);
  // Opening again puts the illustration choice back to 0 and the stroke width to a disabled 5,
  // although choice 1 had set it to 8.
  m_dlg->InitDialog();  // the next opening
  EXPECT_EQ(stroke->currentText().toStdString(), "5");
  EXPECT_EQ(illustration->currentIndex(), 0);
  EXPECT_FALSE(stroke->isEnabled());
}

TEST_F(RemovalPagesTest, ThePreviewLeavesTheHistoryTheDisplayCopyAndTheNextStepAlone) {
  Load();
  auto* page = static_cast<CManualRmbkcolorPage*>(Page(4));
  EXPECT_TRUE(page->PreviewTimer().isActive());
  EXPECT_EQ(page->PreviewTimer().interval(), 300);
  const ImageBuffer display = m_dlg->Model().DisplayCopy();
  const ManualPageSettings before = TheManualPageSettings();

  // Three positions before a tick: one preview, of the last.
  auto* bright = At<QSlider>(4, rmbkcolor::kBright);
  // The three changes happen without the event loop running, so no tick can come between them and
  // one pending preview covers them all.
  for (int v : {120, 0, 150}) bright->setValue(v);
  Type(4, rmbkcolor::kSaturation, "1.5");
  ASSERT_TRUE(page->PreviewFlags().pending);
  // Sending the timer its own event runs the timeout at once, without waiting the 300 ms.
  QTimerEvent tick(page->PreviewTimer().timerId());  // the timer fires once
  QApplication::sendEvent(&page->PreviewTimer(), &tick);
  EXPECT_FALSE(page->PreviewFlags().pending || page->PreviewFlags().changed);
  const ImageBuffer preview = m_dlg->Model().PreviewCopy();
  ASSERT_FALSE(preview.Empty());
  EXPECT_NE(preview.pixels, display.pixels);
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(m_dlg->Model().DisplayCopy().pixels, display.pixels);
  EXPECT_EQ(TheManualPageSettings().rmbkcolor.bright, before.rmbkcolor.bright);
  EXPECT_EQ(TheManualPageSettings().rmbkcolor.colorsatuation, before.rmbkcolor.colorsatuation);

  // Nothing pending: a tick does nothing. Showing the page marks changed.
  page->PreviewTick();
  m_dlg->ShowPage(5);
  m_dlg->ShowPage(4);
  EXPECT_TRUE(page->PreviewFlags().changed);

  // The step after a preview is the step without one.
  Type(4, rmbkcolor::kSaturation, "0.15");
  Click(4, 5132);
  ASSERT_EQ(Steps(), 2);
  const std::vector<uint8_t> afterPreview = Newest().snapshot.pixels;
  // Returning to the original gives the second apply the same input as the first. Its step
  // replaces the earlier one, so the count is 2 again; the first result was copied beforehand for
  // that reason.
  m_dlg->Model().OnHistoryClick(0);
  Click(4, 5132);
  ASSERT_EQ(Steps(), 2);
  EXPECT_EQ(Newest().snapshot.pixels, afterPreview);
}

TEST_F(RemovalPagesTest, BlackBackgroundBordersAndStainsThroughTheirKeys) {
  Load();
  // Each letter is bound twice. The second argument of HandleHotKey chooses between the bindings:
  // on page 6, true reaches the stains and false the black borders.
  m_dlg->ShotKeys() = {{12, 0, 'A', 0}, {13, 0, 'D', 0}, {14, 0, 'A', 17}, {15, 0, 'D', 17}};
  Page(5);
  Type(5, rmblackboard::kDetectWidth, "0");
  Type(5, rmblackboard::kRadiation, "-1");
  Type(5, rmblackboard::kThreshold, "300");
  Click(5, 5132);
  ASSERT_EQ(Newest().type, kManualBlackBackground);
  // Limits differ by field: a detect width of 0 is raised to 0.1 and a radiation of -1 to 0, but
  // this page takes a threshold of 300 as typed. The stains page below holds its threshold to 0 to
  // 254.
  EXPECT_FLOAT_EQ(Newest().blackBackground.detectwidth, 0.1f);
  EXPECT_FLOAT_EQ(Newest().blackBackground.radiation, 0.0f);
  EXPECT_EQ(Newest().blackBackground.threshold, 300);

  Page(6);
  Type(6, rmstains::kThreshold, "300");
  Type(6, rmstains::kArea, "-2");
  Type(6, rmblackborder::kThreshold, "77");
  m_dlg->HandleHotKey('A', true);
  ASSERT_EQ(Newest().type, kManualStains);
  EXPECT_EQ(Newest().stains.threshold, 254);
  EXPECT_FLOAT_EQ(Newest().stains.areamax, 0.0f);
  m_dlg->HandleHotKey('A', false);
  ASSERT_EQ(Newest().type, kManualBlackBorders);
  EXPECT_EQ(Newest().blackBorders.threshold, 77);
  Type(6, rmstains::kThreshold, "-5");
  m_dlg->HandleHotKey('A', true);
  EXPECT_EQ(Newest().stains.threshold, 0);

  // Ctrl + defaults restores the stains only.
  m_dlg->HandleHotKey('D', true);
  EXPECT_EQ(Text(6, rmstains::kThreshold), "160");
  EXPECT_EQ(Text(6, rmstains::kArea), "4.00");
  EXPECT_EQ(Text(6, rmblackborder::kThreshold), "77");
  m_dlg->HandleHotKey('D', false);
  EXPECT_EQ(Text(6, rmblackborder::kThreshold), "160");
}

TEST_F(RemovalPagesTest, AReleaseInsideTheBackgroundColourPageStaysThere) {
  QApplication::setActiveWindow(m_dlg.get());
  // A widget gets keyboard focus only in an active window, so the test waits for that before
  // setting it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_dlg.get()));
  struct Case {
    int page;
    int control;
    int pageAfter;
  };
  // The key "2" chooses page 5 unless the focus is in a page that keeps keys.
  for (const Case c : {Case{12, modifycolor::kPictures, 12}, Case{4, rmbkcolor::kBright, 5},
                       Case{7, bindhole::kSensitive, 5}}) {
    Page(c.page);
    QWidget* focus = At(c.page, c.control);
    focus->setFocus();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_2, Qt::NoModifier, "2");
    // The release goes straight to the focused control. Page 12 keeps it and stays; from pages 4
    // and 7 it travels on to the window, which switches to page 5.
    QApplication::sendEvent(focus, &release);
    EXPECT_EQ(m_dlg->CurrentPage(), c.pageAfter) << c.page;
  }
}

TEST_F(RemovalPagesTest, TheBackgroundSwatchStoresAtOnceAndThePageLeavesKeysAlone) {
  Load();
  CManualOptionPage* page = Page(12);
  EXPECT_TRUE(page->LeavesKeysAlone());
  EXPECT_EQ(Text(12, modifycolor::kColourText), "249, 254, 197");
  // Answers are queued ahead, one for each chooser that opens.
  m_recorder.colorAnswers.push_back(ColorRef{0x0000FF});  // red
  Click(12, modifycolor::kSwatch);
  ASSERT_EQ(m_recorder.Choosers().size(), 1u);
  EXPECT_FALSE(m_recorder.Choosers()[0].color.hasInitial);
  // The chosen colour is in the settings before apply is clicked.
  EXPECT_EQ(TheManualPageSettings().modifycolor.bkcolor, 0x0000FFu);
  EXPECT_EQ(Text(12, modifycolor::kColourText), "0, 255, 0");
  // An empty answer stands for a cancelled chooser and must leave the stored colour alone.
  m_recorder.colorAnswers.push_back(std::nullopt);
  Click(12, modifycolor::kSwatch);
  EXPECT_EQ(TheManualPageSettings().modifycolor.bkcolor, 0x0000FFu);
  Click(12, 5132);
  ASSERT_EQ(Newest().type, kManualBkColor);
  EXPECT_EQ(Newest().bkColor.bkcolor, 0x0000FFu);
  Click(12, 5133);
  EXPECT_EQ(Text(12, modifycolor::kColourText), "249, 254, 197");
}

}  // namespace
}  // namespace velodoc
