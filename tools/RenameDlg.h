#pragma once
// "重命名": asks for a new name for one item of another window's tree, checks
// it and hands it back; the opener renames (RenameTreeItemShown below, for
// every opener).
#include <QDialog>
#include <string>

#include "app/FileFinder.h"

class QLineEdit;
class QTreeWidgetItem;

namespace velodoc {

class CRenameDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CRenameDlg(QWidget* parent = nullptr);

  std::string m_oldName;                       // set by the opener
  std::string m_newName;                       // the accepted name (after Accepted)
  const FileTreeNode* m_parentNode = nullptr;  // the item's folder in the opener's tree

  int DoModal();
  void OnInitDialog();
  // 确定 (and Enter): the checks, then Accepted with m_newName.
  void OnConfirm();

  QLineEdit* NewNameEdit() const { return m_newEdit; }

 private:
  QLineEdit* m_oldEdit = nullptr;  // 1278
  QLineEdit* m_newEdit = nullptr;  // 1365
};

// The opener's side after Accepted: the move first, then the node and the
// item's text; "重命名失败." (caption "提示") when the move failed. True when
// renamed.
bool RenameTreeItemShown(QWidget* owner, FileTreeNode& node, QTreeWidgetItem* item,
                         const std::string& newName);

}  // namespace velodoc
