// Qt keys as Windows virtual-key codes, the edit-control test and the
// selection mark of a list.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "platform/ui/Keys.h"
#include "platform/ui/SelectionMark.h"
#include "tests/ui/QtTestApp.h"

using namespace velodoc::ui;

// The keypad modifier decides between two codes for one Qt key: 0 is 48 on the main keys and 96 on
// the pad, and the period has a code on the pad alone. Shift and Control leave a letter's code as
// it is. Keys that share a key cap share a code, as equals and plus do with 187. A result of 0
// means that the key has no code here.
TEST(Keys, QtKeysBecomeVirtualKeyCodes) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int code;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier, pad = Qt::KeypadModifier;
  const Case cases[] = {
      {Qt::Key_A, none, 65},
      {Qt::Key_Z, Qt::ShiftModifier, 90},
      {Qt::Key_S, Qt::ControlModifier, 83},
      {Qt::Key_0, none, 48},
      {Qt::Key_9, none, 57},
      {Qt::Key_0, pad, 96},
      {Qt::Key_9, pad, 105},
      {Qt::Key_Plus, pad, 107},
      {Qt::Key_Minus, pad, 109},
      {Qt::Key_Period, pad, 110},
      {Qt::Key_Equal, none, 187},
      {Qt::Key_Plus, none, 187},
      {Qt::Key_Minus, none, 189},
      {Qt::Key_Underscore, none, 189},
      {Qt::Key_Space, none, 32},
      {Qt::Key_Return, none, 13},
      {Qt::Key_Enter, pad, 13},
      {Qt::Key_Escape, none, 27},
      {Qt::Key_Delete, none, 46},
      {Qt::Key_F1, none, 112},
      {Qt::Key_F12, none, 123},
      {Qt::Key_Left, none, 37},
      {Qt::Key_Up, none, 38},
      {Qt::Key_Right, none, 39},
      {Qt::Key_Down, pad, 40},
      {Qt::Key_Control, none, 17},
      {Qt::Key_F13, none, 0},
      {Qt::Key_Period, none, 0},
      {Qt::Key_Home, none, 0},
      {Qt::Key_Shift, none, 0},
      {Qt::Key_Exclam, none, 0},
      {Qt::Key_unknown, none, 0},
  };
  // Hex makes a failing key easy to find, since Qt numbers its special keys from 0x01000000 up.
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromQt(c.key, c.modifiers), c.code) << std::hex << c.key;
}

// A combo box counts only while it is editable, and a null widget is answered with false.
TEST(Keys, EditControls) {
  QLineEdit line;
  QPlainTextEdit text;
  QSpinBox spin;
  QComboBox editable, plain;
  editable.setEditable(true);
  QPushButton button;
  line.setReadOnly(true);
  EXPECT_TRUE(IsEditControl(&line)) << "read-only edits too";
  EXPECT_TRUE(IsEditControl(&text));
  EXPECT_TRUE(IsEditControl(&spin));
  EXPECT_TRUE(IsEditControl(&editable));
  EXPECT_FALSE(IsEditControl(&plain));
  EXPECT_FALSE(IsEditControl(&button));
  EXPECT_FALSE(IsEditControl(nullptr));
}

TEST(Keys, TheSelectionMarkIsTheRowSelectedLast) {
  QListWidget list;
  for (int i = 0; i < 6; ++i) list.addItem(QString::number(i));
  list.setSelectionMode(QAbstractItemView::ExtendedSelection);
  CSelectionMark mark(&list);
  int changes = 0;
  mark.onChange = [&] { ++changes; };
  list.show();
  // A current row that focus sets is no mark.
  list.selectionModel()->setCurrentIndex(list.model()->index(2, 0), QItemSelectionModel::NoUpdate);
  EXPECT_EQ(mark.Mark(), -1);
  // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to the
  // list.
  auto click = [&](int row, Qt::KeyboardModifiers m) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, m, list.visualItemRect(list.item(row)).center());
  };
  click(4, Qt::NoModifier);
  EXPECT_EQ(mark.Mark(), 4);
  // Control adds row 1 to row 4, so two rows are selected and the newer one is the mark.
  click(1, Qt::ControlModifier);
  EXPECT_EQ(mark.Mark(), 1);
  EXPECT_EQ(list.selectedItems().size(), 2);
  click(1, Qt::ControlModifier);  // deselected, still the mark
  EXPECT_EQ(mark.Mark(), 1);
  EXPECT_GT(changes, 0);
  // Row 4 alone is selected at this point; with false the call adds row 5 to it, which makes two.
  mark.Set(5, false);
  EXPECT_EQ(mark.Mark(), 5);
  EXPECT_EQ(list.selectedItems().size(), 2) << "row 4 stays selected";
  // With true the new row replaces the selection, leaving row 0 alone.
  mark.Set(0, true);
  EXPECT_EQ(list.selectedItems().size(), 1);
  mark.Clear();
  EXPECT_EQ(mark.Mark(), -1);
}
