#pragma once
// The processing-steps page: a box per step flag in the order the steps are
// listed, each with a "设置" that opens the scanning window's settings window
// at the page of its parameters. The scanning window builds it hidden.
#include <QWidget>
#include <functional>

#include "platform/ui/NumberedControls.h"

namespace velodoc {

class CScanProcPage : public QWidget {
 public:
  explicit CScanProcPage(QWidget* parent = nullptr);

  // Opens the settings window in its scanning mode at page 0 or 1.
  std::function<void(int page)> onOpenSettings;

  // The boxes from the flags.
  void ShowFlags();

  QWidget* Control(int id) const { return m_controls.Find(id); }

 private:
  ui::CNumberedControls m_controls;
};

}  // namespace velodoc
