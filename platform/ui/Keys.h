#pragma once
// Keys as the Windows virtual-key codes the shortcut files hold (their
// numbers in platform/ui/VirtualKeys.h): the Qt key of an event mapped to its
// code, and the test for edit controls that keep the keys typed into them.
#include <Qt>

#include "platform/ui/VirtualKeys.h"

class QKeyEvent;
class QWidget;

namespace velodoc::ui {

// The virtual-key code of a Qt key: A–Z 65–90, 0–9 48–57 (on the keypad
// 96–105), keypad + 107, − 109 and . 110, "="/"+" 187, "-"/"_" 189, Space 32,
// Enter 13, Esc 27, Delete 46, F1–F12 112–123, the arrows 37–40, Ctrl 17;
// 0 for every other key.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
int VirtualKeyOf(const QKeyEvent& event);

// True for the controls an operator types into (line and text edits, spin
// boxes, editable lists), read-only ones included.
bool IsEditControl(const QWidget* widget);

}  // namespace velodoc::ui
