#pragma once
// The plan dialog ("扫描参数模板"): the settings page's plans by name, adding
// the page's current settings under a new name and deleting a plan other than
// the built-in one. When it closes after a change, the page's plan list is
// refilled and scanconfig.xml written.
#include <QDialog>

#include "platform/ui/NumberedControls.h"

class QListWidget;

namespace velodoc::ui {
class CSelectionMark;
}

namespace velodoc {

class CScanSettingPage;

class CScanSetModuleDlg : public QDialog {
 public:
  CScanSetModuleDlg(CScanSettingPage& page, QWidget* parent);

  void FillList();
  void AddPlan();     // "把设置添加为新的一项"
  void DeletePlan();  // "删除当前选中项"
  bool Changed() const { return m_changed; }

  QWidget* Control(int id) const { return m_controls.Find(id); }

 protected:
  void done(int result) override;

 private:
  CScanSettingPage& m_page;
  ui::CNumberedControls m_controls;
  QListWidget* m_list = nullptr;
  ui::CSelectionMark* m_mark = nullptr;
  bool m_changed = false;
};

}  // namespace velodoc
