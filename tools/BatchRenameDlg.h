#pragma once
// "批量重命名": the chosen folder's subfolders and images as a tree; the
// selected item's folder renumbered from the selected entry, or given a new
// prefix; one file renamed through "重命名"; the containing folder opened.
// Every change of a name goes through the rename executor (BatchRenameModel).
#include <QDialog>
#include <filesystem>
#include <map>

#include "platform/ui/NumberedControls.h"
#include "tools/BatchRenameModel.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velodoc {

class CBatchRenameDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CBatchRenameDlg(QWidget* parent = nullptr);
  ~CBatchRenameDlg() override;

  int DoModal();
  void OnInitDialog();

  void OnChooseFolder();
  // Rolls back or completes an interrupted renaming first (and says so),
  // then shows the folder's tree and selects its first file.
  void FillTree(const std::filesystem::path& folder);
  void OnTreeSelChanged();
  void OnRenumber();
  void OnChangePrefix();
  void OnRenameSelected();
  void OnOpenFolder();

  QTreeWidget* Tree() const { return m_tree; }
  QWidget* Control(int id) const;
  const BatchRenameModel& Model() const { return m_model; }
  // The tree item that shows a node, null when none.
  QTreeWidgetItem* ItemOf(const FileTreeNode* node) const;

 private:
  void ShowTree();
  // Renumber or prefix with the text of an edit; the box; the new tree.
  void RunOperation(int editId, std::string (BatchRenameModel::*operation)(const std::string&));
  FileTreeNode* NodeOf(QTreeWidgetItem* item) const;

  BatchRenameModel m_model;
  std::filesystem::path m_folder;  // kept from one showing to the next
  ui::CNumberedControls m_controls;
  std::map<QTreeWidgetItem*, FileTreeNode*> m_nodes;
  int m_shownGeneration = -1;

  QLineEdit* m_folderEdit = nullptr;  // 1000
  QTreeWidget* m_tree = nullptr;      // 1367
  QCheckBox* m_subPages = nullptr;    // 5186, hidden
  QPushButton* m_renumber = nullptr;  // 1375
};

}  // namespace velodoc
