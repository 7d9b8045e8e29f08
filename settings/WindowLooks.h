#pragma once
// What the settings windows share in their looks: texts written in UTF-8 as
// QStrings, and the dialog font ("MS Shell Dlg" 9 pt, falling back to the
// CJK fonts the install brings).
#include <QFont>
#include <QString>
#include <QWidget>

namespace velodoc::settings_ui {

inline QString U(const char* s) {
  return QString::fromUtf8(s);
}

inline void UseDialogFont(QWidget& window) {
  QFont f = window.font();
  f.setFamilies({"MS Shell Dlg", "WenQuanYi Micro Hei", "Noto Sans CJK SC"});
  f.setPointSize(9);
  window.setFont(f);
}

}  // namespace velodoc::settings_ui
