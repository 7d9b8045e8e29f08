/*
 * Asks for a new name for one tree item and, in a separate function, carries the rename out. The
 * opener sets m_oldName and m_parentNode, calls DoModal and reads m_newName once the dialog is
 * accepted. It then passes that name to RenameTreeItemShown, which renames and updates the shown
 * text. The dialog itself changes neither the disk nor the tree.
 */
#include "tools/RenameDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>

#include "platform/ui/UiServices.h"
#include "platform/ui/WindowLooks.h"
#include "tools/BatchRenamePlans.h"
#include "tools/RenameTreeItem.h"

namespace velodoc {

using ui::U;

CRenameDlg::CRenameDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CRenameDlg");
  setWindowTitle(U("重命名"));
  ui::UseDialogFont(*this);
  auto* grid = new QGridLayout(this);
  auto* oldLabel = new QLabel(U("原名"), this);
  oldLabel->setObjectName("ctl1317");
  m_oldEdit = new QLineEdit(this);
  m_oldEdit->setObjectName("ctl1278");
  m_oldEdit->setReadOnly(true);
  auto* newLabel = new QLabel(U("改为"), this);
  newLabel->setObjectName("ctl1318");
  m_newEdit = new QLineEdit(this);
  m_newEdit->setObjectName("ctl1365");
  m_newEdit->setMinimumWidth(260);
  grid->addWidget(oldLabel, 0, 0);
  grid->addWidget(m_oldEdit, 0, 1);
  grid->addWidget(newLabel, 1, 0);
  grid->addWidget(m_newEdit, 1, 1);
  auto* buttons = new QHBoxLayout;
  auto* confirm = new QPushButton(U("确定"), this);
  confirm->setObjectName("ctl1231");
  confirm->setDefault(true);  // Enter runs the same checks
  auto* cancel = ui::PlainButton(*this, "取消");
  cancel->setObjectName("ctl1232");
  buttons->addStretch(1);
  buttons->addWidget(confirm);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 2, 0, 1, 2);
  connect(confirm, &QPushButton::clicked, this, [this] { OnConfirm(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

int CRenameDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CRenameDlg::OnInitDialog() {
  // Clears the result of an earlier opening, so a cancelled dialog leaves m_newName empty.
  m_newName.clear();
  m_oldEdit->setText(QString::fromStdString(m_oldName));
  m_newEdit->setText(QString::fromStdString(m_oldName));
  m_newEdit->setFocus();
}

void CRenameDlg::OnConfirm() {
  const std::string text = m_newEdit->text().toStdString();
  std::vector<std::string> siblings;
  // The names are collected at confirmation, so they match the tree as it stands then. The item's
  // own present name is among them.
  if (m_parentNode) {
    for (const auto& child : m_parentNode->children) siblings.push_back(child->name);
  }
  // Without a parent node a null pointer is passed instead of an empty list. An empty answer means
  // the name is accepted; otherwise it is the text to show, and the dialog stays open for another
  // try.
  const std::string refusal = CheckNewName(text, m_parentNode ? &siblings : nullptr);
  if (!refusal.empty()) {
    ui::MessageBox(this, refusal, ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  m_newName = text;
  accept();
}

bool RenameTreeItemShown(QWidget* owner, FileTreeNode& node, QTreeWidgetItem* item,
                         const std::string& newName) {
  if (!RenameTreeItem(node, newName).Done()) {
    ui::MessageBox(owner, kRenameFailedText, ui::kCaptionNotice, ui::MB_OK);
    return false;
  }
  // The text comes from the node, not from newName, so the item shows what the tree now holds. A
  // null item is allowed.
  if (item) item->setText(0, QString::fromStdString(node.name));
  return true;
}

}  // namespace velodoc
