#pragma once
// Keys as the Windows virtual-key codes the shortcut files hold: the Qt key
// of an event mapped to its code, and the test for edit controls that keep
// the keys typed into them.
#include <Qt>

class QKeyEvent;
class QWidget;

namespace velodoc::ui {

inline constexpr int kVkEnter = 13;
inline constexpr int kVkControl = 17;
inline constexpr int kVkEscape = 27;
inline constexpr int kVkSpace = 32;
inline constexpr int kVkLeft = 37;
inline constexpr int kVkUp = 38;
inline constexpr int kVkRight = 39;
inline constexpr int kVkDown = 40;
inline constexpr int kVkDelete = 46;
inline constexpr int kVkNumpad0 = 96;
inline constexpr int kVkAdd = 107;
inline constexpr int kVkSubtract = 109;
inline constexpr int kVkDecimal = 110;
inline constexpr int kVkF1 = 112;
inline constexpr int kVkOemPlus = 187;   // "=" and "+"
inline constexpr int kVkOemMinus = 189;  // "-" and "_"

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
