#pragma once
// The Windows virtual-key codes the shortcut files hold, as plain numbers:
// the models that read and write those files use them without Qt.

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
inline constexpr int kVkF3 = 114;
inline constexpr int kVkF4 = 115;
inline constexpr int kVkF11 = 122;
inline constexpr int kVkF12 = 123;
inline constexpr int kVkOemPlus = 187;   // "=" and "+"
inline constexpr int kVkOemMinus = 189;  // "-" and "_"

}  // namespace velodoc::ui
