#pragma once
// The scanning window's folder column: the tree of the scan folder's
// sub-folders and image files, with expanding, collapsing, opening the
// chosen item's folder, deleting, renaming and choosing the target folder.
#include <QIcon>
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
  // Without the main window "设置为扫描目录" and "重命名" do nothing.
  bool mainWindowPresent = false;

  // Empties and refills the tree from ScanFolder, then selects the item of
  // `select` (exact path), else the first file.
  void FillFolderTree(const std::string& select);
  // A page that arrived from the scanner: added to the tree where a refill
  // would show it, or the tree refilled when `refill` is set or the path
  // lies outside it; then selected without being shown (the window shows
  // arriving pages itself).
  void AddArrivedFile(const std::string& path, bool refill);
  // The number of entries of the tree directly in `folder`; false when the
  // tree does not hold that folder.
  bool EntriesIn(const std::string& folder, int& count) const;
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
  bool AddToTree(const std::string& path);
  QTreeWidgetItem* InsertItem(FileTreeNode* node, int index);

  ui::CNumberedControls m_controls;
  QLineEdit* m_path = nullptr;
  QTreeWidget* m_tree = nullptr;
  CFileFinder m_finder;
  std::vector<FileTreeNode*> m_files;  // the finder's file list less the deleted files
  std::map<const FileTreeNode*, QTreeWidgetItem*> m_items;
  QIcon m_fileIcon, m_folderIcon;
  bool m_refilling = false;
  bool m_filled = false;  // the finder holds the tree shown
  bool m_quiet = false;   // a selection is not shown
};

}  // namespace velodoc
