#pragma once
// What the windows share in their looks: texts written in UTF-8 as QStrings,
// the dialog font ("MS Shell Dlg" 9 pt) and the "微软雅黑" font, each falling
// back to the CJK fonts the install brings, a label's text colour, text with
// "\r\n" line ends as an edit shows it, and the push buttons that Enter never
// presses.
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <string>

namespace velodoc::ui {

inline QString U(const char* s) {
  return QString::fromUtf8(s);
}

inline void UseDialogFont(QWidget& window) {
  QFont f = window.font();
  f.setFamilies({"MS Shell Dlg", "WenQuanYi Micro Hei", "Noto Sans CJK SC"});
  f.setPointSize(9);
  window.setFont(f);
}

// "微软雅黑" of medium weight at a size in pixels.
inline QFont YaHeiFont(int pixels) {
  QFont f;
  f.setFamilies({"微软雅黑", "WenQuanYi Micro Hei", "Noto Sans CJK SC"});
  f.setPixelSize(pixels);
  f.setWeight(QFont::Medium);
  return f;
}

inline void SetTextColour(QWidget* w, const QColor& c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, c);
  w->setPalette(pal);
}

// A text whose lines end in "\r\n" with "\n" line ends, as an edit shows it.
inline QString TextForEdit(const std::string& text) {
  QString q = QString::fromStdString(text);
  q.replace("\r\n", "\n");
  return q;
}

// A push button of `parent` that is never the default one, with the style's
// standard icon (none for SP_CustomBase).
inline QPushButton* PlainButton(QWidget& parent, const char* text,
                                QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
  auto* b = icon == QStyle::SP_CustomBase
                ? new QPushButton(U(text), &parent)
                : new QPushButton(parent.style()->standardIcon(icon), U(text), &parent);
  b->setAutoDefault(false);
  b->setDefault(false);
  return b;
}

}  // namespace velodoc::ui
