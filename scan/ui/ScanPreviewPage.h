#pragma once
// The scanning window's folder column: the tree of the scan folder's
// sub-folders and image files, with expanding, collapsing, opening the
// chosen item's folder, deleting, renaming and choosing the target folder.
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/FileFinder.h"
#include "platform/ui/NumberedControls.h"

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace velodoc {

class CScanPreviewPage : public QWidget {
 public:
  explicit CScanPreviewPage(QWidget* parent = nullptr);
  ~CScanPreviewPage() override;

  // Called with a chosen file's or folder's full path.
  std::function<void(const std::string&)> onShowSelected;
  // Called with the folder name "设置为扫描目录" gives.
  std::function<void(const std::string&)> onSetSubFolder;

  // Empties and refills the tree from ScanFolder, then selects the item of
  // `select` (exact path), else the first file.
  void FillFolderTree(const std::string& select);
  void ExpandAll();
  void CollapseAll();
  void OpenContainingFolder();
  void DeleteSelectedFile();
  void SetAsScanFolder();
  void RenameSelectedFile();

  QTreeWidget* Tree() const { return m_tree; }
  // The tree's files in order, and the node of an item.
  const std::vector<FileTreeNode*>& Files() const { return m_files; }
  FileTreeNode* NodeOf(QTreeWidgetItem* item) const;
  QTreeWidgetItem* ItemOf(const FileTreeNode* node) const;
  // The full path of the selected file (empty for none or a folder).
  std::string SelectedFilePath() const;
  QWidget* Control(int id) const { return m_controls.Find(id); }

 private:
  void SelectionChanged();
  FileTreeNode* SelectedNode() const;

  ui::CNumberedControls m_controls;
  QLineEdit* m_path = nullptr;
  QTreeWidget* m_tree = nullptr;
  CFileFinder m_finder;
  std::vector<FileTreeNode*> m_files;  // the finder's file list less the deleted files
  std::map<const FileTreeNode*, QTreeWidgetItem*> m_items;
  bool m_refilling = false;
};

}  // namespace velodoc
