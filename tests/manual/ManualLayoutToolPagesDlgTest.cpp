/*
 * Works the real manual dialog through its controls, keys and mouse events and checks the
 * operations, settings and widgets that result. A test usually loads a picture, which leaves one
 * step in the history, shows a page, changes something there and then reads the newest operation
 * and the step count. The page settings are shared through TheManualPageSettings and outlive a
 * dialog, so tests may change them directly and reopen the dialog to have its controls filled from
 * them. Message boxes and colour choosers go to the recorder, which can hand back queued answers.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "manual/ManualLayoutPages.h"
#include "manual/ManualToolPages.h"
#include "tests/manual/ManualPagesFixture.h"
#include "tests/ui/QtTestApp.h"

namespace velodoc {
namespace {

using testing::ManualPagesTest;

class LayoutToolPagesTest : public ManualPagesTest {
 protected:
  // The view point over a picture pixel (top-down row).
  QPoint Over(int x, int y) const {
    const manual::ViewFrame& f = m_dlg->ProcessedView().Frame();
    return {static_cast<int>(static_cast<float>(x) * f.zoom) - f.offsetX,
            static_cast<int>(static_cast<float>(y) * f.zoom) - f.offsetY};
  }
  // Sends press, move and release directly to the view. sendEvent returns after the handler has
  // run, so the caller can check the steps at once.
  void Drag(QPoint from, QPoint to) {
    QWidget& view = m_dlg->ProcessedView();
    auto send = [&view](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QMouseEvent e(type, QPointF(at), QPointF(view.mapToGlobal(at)), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(&view, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // A move names no changed button but reports the left one as held; the release names the left
    // button and reports none held.
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  QColor SwatchColour(int page, int id) {
    return At<QPushButton>(page, id)->palette().color(QPalette::Button);
  }
  // The new dialog is built before the assignment destroys the old one. Control pointers taken
  // earlier dangle afterwards and must be fetched again.
  void Reopen() {
    m_dlg = std::make_unique<CManualDlg>(nullptr, m_root / "config");
    m_dlg->InitDialog();
    m_dlg->show();
  }
};

TEST_F(LayoutToolPagesTest, CentringClampsItsRatiosAndBothBoxesOffGiveTypeZero) {
  Load();
  Page(1);
  At<QCheckBox>(1, center::kAcross)->setChecked(false);
  At<QCheckBox>(1, center::kDown)->setChecked(false);
  Type(1, center::kAcrossScale, "0");
  Type(1, center::kDownScale, "60");
  Click(1, kApply);
  // One step from loading and one from applying. Restoring the defaults below adds none.
  ASSERT_EQ(Steps(), 2);
  EXPECT_EQ(Newest().type, kManualCenter);
  EXPECT_EQ(Newest().center.type, 0);
  EXPECT_FLOAT_EQ(Newest().center.checkscalehor, 0.1f);
  EXPECT_FLOAT_EQ(Newest().center.checkscalever, 50.0f);
  Click(1, kDefaults);
  EXPECT_EQ(Text(1, center::kDownScale), "2.0");
  EXPECT_TRUE(At<QCheckBox>(1, center::kAcross)->isChecked());
  EXPECT_EQ(Steps(), 2);
}

TEST_F(LayoutToolPagesTest, TheFineTurnsAndTheDeskewDefaults) {
  Load();
  Page(2);
  EXPECT_EQ(Text(2, correct::kStep), "0.1");
  struct Case {
    int button;
    const char* step;
    const char* name;
    float angle;
  };
  // The last case leaves the step empty: a 90 degree turn does not read it.
  for (const Case c :
       {Case{1307, "0.1", "逆时针微调", -0.1f}, Case{1307, "abc", "逆时针微调", 0.0f},
        Case{1232, "1e39", "顺时针微调", 0.0f}, Case{kApplySecond, "", "顺时针旋转90度", 90.0f}}) {
    Type(2, correct::kStep, c.step);
    Click(2, c.button);
    EXPECT_EQ(Newest().name, c.name) << c.step;
    EXPECT_FLOAT_EQ(Newest().turn.angle, c.angle) << c.step;
  }
  TheManualPageSettings().filesave.jpgquality = 60;
  At<QComboBox>(2, correct::kMethod)->setCurrentIndex(2);
  Click(2, kDefaults);
  EXPECT_EQ(TheManualPageSettings().filesave.jpgquality, 85);
  EXPECT_EQ(At<QComboBox>(2, correct::kMethod)->currentIndex(), 0);
  EXPECT_EQ(Text(2, correct::kStep), "0.1");
  // The fixed-output page shown again keeps its slider; its own defaults
  // show the stored quality.
  QSlider* quality = At<QSlider>(10, output::kJpegQuality);
  quality->setValue(40);
  Page(10);
  EXPECT_EQ(quality->value(), 40);
  Click(10, kDefaults);
  EXPECT_EQ(quality->value(), 85);
}

TEST_F(LayoutToolPagesTest, TheMillimetreMarginsShowWithoutDecimalsAfterTheUnitSwitch) {
  Load();
  Page(3);
  EXPECT_EQ(Text(3, cutwhite::kMargins[0]), "25");
  QComboBox* unit = At<QComboBox>(3, cutwhite::kMarginUnit);
  unit->setCurrentIndex(cutwhite::kMillimetres);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // test emits it to run the unit switch.
  emit unit->activated(cutwhite::kMillimetres);
  for (int id : cutwhite::kMargins) EXPECT_EQ(Text(3, id), "3") << id;
  EXPECT_EQ(TheManualPageSettings().cutwhite.marginunit, cutwhite::kMillimetres);
  // The opening format differs from the one used by the switch: the same margin now reads "3.0".
  Reopen();
  Page(3);
  EXPECT_EQ(Text(3, cutwhite::kMargins[2]), "3.0");
  // The threshold edit follows its combo, at opening too.
  EXPECT_FALSE(At(3, cutwhite::kThreshold)->isEnabled());
  // No activated signal is sent here, so the edit has to follow the index change by itself.
  At<QComboBox>(3, cutwhite::kThresholdType)->setCurrentIndex(1);
  EXPECT_TRUE(At(3, cutwhite::kThreshold)->isEnabled());
}

TEST_F(LayoutToolPagesTest, TheKeysApplyTheWhiteEdgesAndWithCtrlTheBackgroundColourCut) {
  Load();
  // Binds A and D twice, as a plain key and with Ctrl, since page 3 holds two groups that each
  // have an apply and a defaults action.
  m_dlg->ShotKeys() = {{12, 0, 'A', 0}, {13, 0, 'D', 0}, {14, 0, 'A', 17}, {15, 0, 'D', 17}};
  Page(3);
  m_dlg->HandleHotKey('A', false);
  EXPECT_EQ(Newest().type, kManualCutWhite);
  m_dlg->HandleHotKey('A', true);
  EXPECT_EQ(Newest().type, kManualCutByBkColor);
  // Both groups get a typed value first, which shows that each defaults key restores its own group
  // only.
  Type(3, cutbybkcolor::kGiveUp, "7");
  Type(3, cutwhite::kScale, "9");
  m_dlg->HandleHotKey('D', true);
  EXPECT_EQ(Text(3, cutbybkcolor::kGiveUp), "50.0");
  EXPECT_EQ(Text(3, cutwhite::kScale), "9");  // the other group keeps what was typed
  m_dlg->HandleHotKey('D', false);
  EXPECT_EQ(Text(3, cutwhite::kScale), "2.0");
  // The loaded picture and the two applies; the defaults keys made no step.
  EXPECT_EQ(Steps(), 3);
}

TEST_F(LayoutToolPagesTest, OnlyTheOperationPagesAnswerTheApplyAndDefaultsKeys) {
  Load();
  m_dlg->ShotKeys() = {{12, 0, 'A', 0}, {13, 0, 'D', 0}, {14, 0, 'A', 17}, {15, 0, 'D', 17}};
  ManualPageSettings& s = TheManualPageSettings();
  // None of these is a default, so a defaults key that reached one of these pages would change the
  // value checked at the end.
  s.output.widpixel = 1000;
  s.erase.tool = 0;
  s.pencil.size = 7;
  s.modifycolor.bkcolor = 0x0000FF;
  // A step is added when the newest entry is another (the history holds ten).
  auto adds = [this](bool ctrl) {
    // Compares addresses because the step count stops growing once the history is full. The loaded
    // step, eight plain applies and two with Ctrl would make eleven.
    const ManualOperation* before = &Newest();
    m_dlg->HandleHotKey('A', ctrl);
    return &Newest() != before;
  };
  for (int page = 1; page <= 14; ++page) {
    Page(page);
    EXPECT_EQ(adds(false), page <= 8) << page;
    EXPECT_EQ(adds(true), page == 3 || page == 6) << page;  // the second group's
    m_dlg->HandleHotKey('D', false);
    m_dlg->HandleHotKey('D', true);
  }
  // The pages from 9 on keep their fields: they have no defaults key.
  EXPECT_EQ(s.output.widpixel, 1000);
  EXPECT_EQ(s.erase.tool, 0);
  EXPECT_EQ(s.pencil.size, 7);
  EXPECT_EQ(s.modifycolor.bkcolor, 0x0000FFu);
}

TEST_F(LayoutToolPagesTest, ContrastRefusesAnythingButDigitsAndInnerPoints) {
  Load();
  Page(8);
  struct Case {
    const char* shadows;
    bool refused;
  };
  for (const Case c : {Case{".5", true}, Case{"1e2", true}, Case{"0.5", false}, Case{"", false}}) {
    // The recorder is emptied for each case, so the count below covers this apply alone.
    m_recorder.Clear();
    const int32_t before = Steps();
    Type(8, autocontrast::kShadows, c.shadows);
    Click(8, kApply);
    const auto boxes = m_recorder.Boxes();
    ASSERT_EQ(boxes.size(), c.refused ? 1u : 0u) << c.shadows;
    // A refused apply shows its message and leaves the history as it was.
    EXPECT_EQ(Steps(), before + (c.refused ? 0 : 1)) << c.shadows;
    if (c.refused) {
      EXPECT_EQ(boxes[0].text, "请输入正确的数字.");
      EXPECT_EQ(boxes[0].caption, "提示");
      EXPECT_EQ(boxes[0].owner, m_dlg.get());
    }
  }
  EXPECT_FLOAT_EQ(Newest().contrast.low, 0.0f);  // the empty edit
  EXPECT_FLOAT_EQ(TheManualPageSettings().autocontrast.low, 0.0f);
}

TEST_F(LayoutToolPagesTest, TheFixedOutputPageKeepsAnEmptyWidthAndSavesWithAStatus) {
  TheManualPageSettings().output.sizetype = output::kFixedPixelsMode;
  // The size mode was changed behind the dialog's back, so a new dialog is needed for the page to
  // pick it up and enable the two edits.
  Reopen();
  Page(10);
  EXPECT_TRUE(At(10, output::kWidth)->isEnabled());
  EXPECT_TRUE(At(10, output::kHeight)->isEnabled());
  EXPECT_FALSE(At(10, output::kModes[output::kPaperMode])->isVisible());
  EXPECT_FALSE(At(10, output::kPaper)->isVisible());
  // An empty width keeps the stored 2480, whereas 40000 is a number and is cut to the upper bound
  // of 32768.
  Type(10, output::kWidth, "");
  Type(10, output::kHeight, "40000");
  At<QSlider>(10, output::kJpegQuality)->setValue(10);  // below the slider's 30
  Click(10, kApply);
  // A reference to the live settings, so the checks after the defaults click see the new state.
  const ManualPageSettings& s = TheManualPageSettings();
  EXPECT_EQ(s.output.widpixel, 2480);
  EXPECT_EQ(s.output.heipixel, 32768);
  EXPECT_EQ(s.filesave.jpgquality, 30);
  EXPECT_EQ(At<QLabel>(10, output::kJpegText)->text(), "30");
  auto* status = static_cast<QLabel*>(m_dlg->Control(5142));
  EXPECT_EQ(status->text().toStdString(), "保存设置完成");
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(m_dlg->StatusTimer().isActive());
  // Another size mode locks the edits again.
  At<QRadioButton>(10, output::kModes[0])->click();
  EXPECT_FALSE(At(10, output::kWidth)->isEnabled());
  Click(10, kDefaults);
  EXPECT_EQ(Text(10, output::kHeight), "3508");
  EXPECT_EQ(s.filesave.jpgquality, 30);  // not reset here
}

TEST_F(LayoutToolPagesTest, ThePencilDefaultTakesTheEraseColour) {
  Page(9);
  // The lowest byte of a ColorRef is red, so 0x0000FF must appear as QColor(255, 0, 0). The answer
  // has to be queued before the click that opens the chooser.
  m_recorder.colorAnswers.push_back(ColorRef{0x0000FF});  // red
  Click(9, erase::kSwatch);
  EXPECT_EQ(TheManualPageSettings().erase.fillcolor, 0x0000FFu);
  EXPECT_EQ(SwatchColour(9, erase::kSwatch), QColor(255, 0, 0));
  ASSERT_EQ(m_recorder.Choosers().size(), 1u);
  EXPECT_FALSE(m_recorder.Choosers()[0].color.hasInitial);
  Page(14);
  EXPECT_EQ(SwatchColour(14, pencil::kSwatch), QColor(0, 0, 0));  // black at start
  // The slider stores its value as it moves, with no apply in between.
  At<QSlider>(14, pencil::kSize)->setValue(9);
  EXPECT_EQ(TheManualPageSettings().pencil.size, 9);
  EXPECT_EQ(At<QLabel>(14, pencil::kSizeText)->text(), "9");
  Click(14, kDefaults);
  // The pencil's default colour is whatever the erase fill is at that moment, here the red chosen
  // above, while its size goes back to a fixed 2.
  EXPECT_EQ(TheManualPageSettings().pencil.color, 0x0000FFu);
  EXPECT_EQ(TheManualPageSettings().pencil.size, 2);
  EXPECT_EQ(SwatchColour(14, pencil::kSwatch), QColor(255, 0, 0));
  EXPECT_EQ(At<QSlider>(14, pencil::kSize)->value(), 2);
  // The erase page's defaults: a white fill and tool 1 again.
  At<QRadioButton>(9, erase::kTools[0])->click();
  EXPECT_EQ(TheManualPageSettings().erase.tool, 0);
  Click(9, kDefaults);
  EXPECT_EQ(TheManualPageSettings().erase.fillcolor, 0xFFFFFFu);
  EXPECT_TRUE(At<QRadioButton>(9, erase::kTools[1])->isChecked());
}

TEST_F(LayoutToolPagesTest, TheViewsDragsFollowThePageOnShow) {
  Load();
  struct Case {
    int page;
    int32_t tool;
    int32_t type;  // 0: no step
  };
  // On page 9 the tool decides the step: 1 erases inside the box, 2 outside it, and 3 gives
  // nothing. The other pages ignore the tool, and a drag on page 4 adds no step.
  for (const Case c : {Case{9, 1, kManualEraseInside}, Case{9, 2, kManualEraseOutside},
                       Case{11, 1, kManualCrop}, Case{14, 1, kManualPencil}, Case{4, 1, 0}, Case{9, 3, 0}}) {
    TheManualPageSettings().erase.tool = c.tool;
    Page(c.page);
    const int32_t before = Steps();
    Drag(Over(20, 20), Over(60, 50));
    ASSERT_EQ(Steps(), before + (c.type ? 1 : 0)) << c.page << "/" << c.tool;
    if (c.type == 0) continue;
    EXPECT_EQ(Newest().type, c.type);
    if (c.type != kManualPencil) {
      // The box is kept in picture pixels, so the drag from (20, 20) to (60, 50) must survive the
      // way through zoom and offset.
      EXPECT_EQ(Newest().box.left, 20);
      EXPECT_EQ(Newest().box.bottom, 50);
    } else {
      // Move and release happen at the same point, which is stored once: two points from three
      // events.
      EXPECT_EQ(Newest().points.size(), 2u);
    }
  }
  // A box without width makes no step.
  Page(11);
  const int32_t before = Steps();
  Drag(Over(30, 20), Over(30, 60));
  EXPECT_EQ(Steps(), before);
}

TEST_F(LayoutToolPagesTest, ThePencilStrokeShowsWhileItIsDragged) {
  Load();
  // A stroke 6 wide in a colour of its own, so that the pixel halfway along the line can be told
  // from the picture.
  TheManualPageSettings().pencil = {6, MakeColorRef(255, 0, 0)};
  Page(14);
  manual::CImagePannel& view = m_dlg->ProcessedView();
  const QPoint from = Over(20, 60), to = Over(120, 60);
  // The events are sent one by one because Drag would also release the button and end the stroke.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(view.mapToGlobal(from)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(view.mapToGlobal(to)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &press);
  QApplication::sendEvent(&view, &move);
  // Composing by hand makes the current stroke readable without waiting for a paint event.
  view.Compose();
  const QPoint middle = (from + to) / 2;
  EXPECT_EQ(view.Composed().pixelColor(middle), QColor(255, 0, 0));
  EXPECT_EQ(Steps(), 1);  // the step comes with the release
}

TEST_F(LayoutToolPagesTest, PickingAColourSetsTheEraseFillAndItsSwatchAtOnce) {
  Load();
  Page(9);
  // With tool 0 the mouse picks a colour. Press and release at one point are enough, and since
  // picking only changes a setting, the history keeps its single loaded step.
  At<QRadioButton>(9, erase::kTools[0])->click();
  Drag(Over(80, 100), Over(80, 100));  // a pixel of red 200, green and blue 255
  EXPECT_EQ(TheManualPageSettings().erase.fillcolor, MakeColorRef(200, 255, 255));
  EXPECT_EQ(SwatchColour(9, erase::kSwatch), QColor(200, 255, 255));
  EXPECT_EQ(Steps(), 1);
}

TEST_F(LayoutToolPagesTest, TheToolPagesSetTheCursorOverTheViewAndKeepTheirKeys) {
  Load();
  QWidget& view = m_dlg->ProcessedView();
  // The cursor depends on where the pointer really is, so it has to be over the view. A platform
  // that does not keep the position set here cannot run the rest.
  QCursor::setPos(view.mapToGlobal(view.rect().center()));
  if (!m_dlg->IsPointInView(QCursor::pos())) GTEST_SKIP() << "the platform keeps no pointer position";
  struct Case {
    int page;
    int32_t tool;
    Qt::CursorShape shape;
  };
  // Qt reports BitmapCursor for a cursor made from an image, which is what the picking tool shows.
  // Boxes get the cross, and the pencil and page 4 keep the arrow.
  for (const Case c :
       {Case{11, 1, Qt::CrossCursor}, Case{9, 2, Qt::CrossCursor}, Case{9, 0, Qt::BitmapCursor},
        Case{14, 1, Qt::ArrowCursor}, Case{4, 0, Qt::ArrowCursor}}) {
    TheManualPageSettings().erase.tool = c.tool;
    Page(c.page);
    m_dlg->PromptToolCursor();
    EXPECT_EQ(view.cursor().shape(), c.shape) << c.page << "/" << c.tool;
  }
  // A page chosen by its button or by a key sets the cursor without a move.
  static_cast<QPushButton*>(m_dlg->Control(1119))->click();  // "裁剪"
  EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);
  m_dlg->HandleHotKey('1', false);  // page 4
  EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
  // Tool 0 is set before the key is pressed because the cursor is chosen as page 9 comes up.
  TheManualPageSettings().erase.tool = 0;
  m_dlg->HandleHotKey('9', false);  // page 9 picks
  EXPECT_EQ(view.cursor().shape(), Qt::BitmapCursor);
  // Page 10 is the exception among the later pages: like pages 1 to 8, it does not leave the keys
  // alone.
  for (int n = 1; n <= 14; ++n) {
    EXPECT_EQ(m_dlg->OptionPage(n)->LeavesKeysAlone(), n == 9 || n >= 11) << n;
  }
}

}  // namespace
}  // namespace velodoc
