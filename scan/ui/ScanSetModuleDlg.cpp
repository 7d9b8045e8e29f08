/*
 * Edits the settings page's own plan vector in place through the free functions AddPlan and
 * DeletePlan, which return a text to show on refusal and an empty one on success. After a success
 * the list is rebuilt from the vector; after a refusal it stays as it is. Saving waits until the
 * dialog closes: those functions are handed m_changed, and done() reads it to refill the page's
 * combo and write the plans.
 */
#include "scan/ui/ScanSetModuleDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/SelectionMark.h"
#include "platform/ui/UiServices.h"
#include "scan/ScanPlans.h"
#include "scan/ui/ScanSettingPage.h"

namespace velodoc {

CScanSetModuleDlg::CScanSetModuleDlg(CScanSettingPage& page, QWidget* parent)
    : QDialog(parent), m_page(page) {
  setObjectName("CScanSetModuleDlg");
  setWindowTitle("扫描参数模板");
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel("参数方案列表, 数字键盘1到9可快捷到对应方案项", this));
  m_list = m_controls.Register(1333, new QListWidget(this));
  top->addWidget(m_list, 1);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel("名称", this));
  nameRow->addWidget(m_controls.Register(1283, new QLineEdit(this)), 1);
  top->addLayout(nameRow);
  auto* buttons = new QHBoxLayout;
  auto* add = m_controls.Register(1233, new QPushButton("把设置添加为新的一项", this));
  auto* remove = m_controls.Register(1231, new QPushButton("删除当前选中项", this));
  for (QPushButton* b : {add, remove}) {
    // Push buttons in a QDialog are auto-default, so without this Enter in the name edit would
    // press one of them.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  top->addLayout(buttons);
  connect(add, &QPushButton::clicked, this, [this] { AddPlan(); });
  connect(remove, &QPushButton::clicked, this, [this] { DeletePlan(); });
  // Must exist before FillList, which clears it.
  m_mark = new ui::CSelectionMark(m_list);
  FillList();
}

void CScanSetModuleDlg::FillList() {
  m_list->clear();
  // DeletePlan passes the mark on as the plan to delete, so one kept from the old rows could name
  // another plan.
  m_mark->Clear();
  for (const ScanPlan& plan : m_page.Plans()) m_list->addItem(QString::fromStdString(plan.name));
}

void CScanSetModuleDlg::AddPlan() {
  const std::string name = static_cast<QLineEdit*>(Control(1283))->text().toStdString();
  const std::string refusal = velodoc::AddPlan(m_page.Plans(), name, m_page.CaptureControls(), m_changed);
  if (!refusal.empty()) {
    ui::Services().MessageBox(this, refusal, ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  FillList();
}

void CScanSetModuleDlg::DeletePlan() {
  const std::string refusal = velodoc::DeletePlan(m_page.Plans(), m_mark->Mark(), m_changed);
  if (!refusal.empty()) {
    ui::Services().MessageBox(this, refusal, ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  FillList();
}

void CScanSetModuleDlg::done(int result) {
  // Accept, reject and the window's close button all end here. Clearing the flag first keeps a
  // repeated call from saving twice.
  if (m_changed) {
    m_changed = false;
    m_page.FillPlanCombo();
    m_page.SavePlans();
  }
  QDialog::done(result);
}

}  // namespace velodoc
