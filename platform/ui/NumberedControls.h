#pragma once
// A window's controls by the numbers the window's texts give them. Each
// control registered gets the objectName "ctl<number>", by which tests find
// it, and is found again by its number.
#include <QString>
#include <QWidget>
#include <map>

namespace velodoc::ui {

class CNumberedControls {
 public:
  // Names the control and keeps it under `id`; returns it.
  template <class Control>
  Control* Register(int id, Control* control) {
    control->setObjectName(QString("ctl%1").arg(id));
    m_controls[id] = control;
    return control;
  }

  // The control numbered `id`, null when there is none.
  QWidget* Find(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
  }

  const std::map<int, QWidget*>& All() const { return m_controls; }

 private:
  std::map<int, QWidget*> m_controls;
};

}  // namespace velodoc::ui
