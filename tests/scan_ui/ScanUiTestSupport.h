#pragma once
// What the scanning window's tests share: a control by its number and a text
// in UTF-8.
#include <QString>
#include <QWidget>
#include <string>

namespace velodoc::testing {

inline std::string S(const QString& q) {
  return q.toStdString();
}

// The control numbered `id` anywhere below `parent`.
template <class T = QWidget>
T* Ctl(const QWidget* parent, int id) {
  return parent->findChild<T*>(QString("ctl%1").arg(id));
}

}  // namespace velodoc::testing
