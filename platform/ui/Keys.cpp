/*
 * Translates Qt keys to Windows virtual-key codes, with the keypad modifier choosing between the
 * two codes of a digit or sign, and recognises the widgets that take typed text.
 */
#include "platform/ui/Keys.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace velodoc::ui {

int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  // The offset within the run is added to the code of its first key: 7 gives 48 + 7 = 55, on the
  // keypad 96 + 7 = 103.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return (keypad ? kVkNumpad0 : '0') + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return kVkF1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    // Qt reports a shifted character as a key of its own, so off the keypad plus and equals must
    // share one code, as minus and underscore do.
    case Qt::Key_Plus: return keypad ? kVkAdd : kVkOemPlus;
    case Qt::Key_Equal: return kVkOemPlus;
    case Qt::Key_Minus: return keypad ? kVkSubtract : kVkOemMinus;
    case Qt::Key_Underscore: return kVkOemMinus;
    case Qt::Key_Period: return keypad ? kVkDecimal : 0;
    case Qt::Key_Space: return kVkSpace;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkEnter;
    case Qt::Key_Escape: return kVkEscape;
    case Qt::Key_Delete: return kVkDelete;
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return kVkDown;
    case Qt::Key_Control: return kVkControl;
    default: return 0;
  }
}

int VirtualKeyOf(const QKeyEvent& event) {
  return VirtualKeyFromQt(event.key(), event.modifiers());
}

bool IsEditControl(const QWidget* widget) {
  if (!widget) return false;
  // QTextEdit and QPlainTextEdit are unrelated classes, so each needs its own test; subclasses
  // match as well.
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
      qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
    return true;
  const auto* combo = qobject_cast<const QComboBox*>(widget);
  return combo && combo->isEditable();
}

}  // namespace velodoc::ui
