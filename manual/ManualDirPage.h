#pragma once
// The folder page of the manual window: the processed and the source folder,
// direct or compare processing, and the tree of the image files of one of the
// two folders; selecting a file opens it in the window.
#include <QWidget>
#include <string>
#include <unordered_map>

#include "app/FileFinder.h"
#include "platform/ui/NumberedControls.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace velodoc {

class CManualDlg;

class CManualDirPage : public QWidget {
 public:
  CManualDirPage(CManualDlg& window, QWidget* parent);

  // Checks the mode's radio, shows the source controls only when comparing,
  // and leaves the source tree for the processed one in direct mode.
  void SetDirectMode(bool direct);
  bool DirectMode() const { return m_direct; }
  // Enumerates an existing folder into the processed or the source finder,
  // prunes empty folders and, with `fill`, shows the tree. A missing folder
  // changes nothing.
  void LoadFolderTree(const std::string& folder, bool processed, bool fill);
  void FillTree(const CFileFinder& finder);
  void ClearTree();
  // The tree shows the processed folder ("处理目录：" checked).
  void ShowProcessedTree();
  // The folder fields.
  void ShowFolders(const std::string& processed, const std::string& source);

  // Whether the tree shows the processed folder ("处理目录：" checked).
  bool ShowsProcessed() const;
  CFileFinder& ShownFinder() { return ShowsProcessed() ? m_processed : m_source; }
  CFileFinder& ProcessedFinder() { return m_processed; }
  CFileFinder& SourceFinder() { return m_source; }
  // The files of the finder on show that the tree holds, in the finder's
  // order (the review filter keeps the others out of the tree).
  std::vector<FileTreeNode*> TreeFiles();
  // The file last opened from the tree; null before the first.
  FileTreeNode* LastSelectedNode() const { return m_lastSelected; }
  // The node of the selected tree item, null without one.
  FileTreeNode* SelectedNode() const;
  // Selects the node's item, which opens a file.
  void SelectNode(const FileTreeNode* node);

  // The review: the folder buttons and the mode radios are locked, the tree
  // shows the processed folder.
  void LockFolderChoice(bool locked);
  // The colour of a file's item by its inspection state (1 red, 2 green).
  void ShowItemState(const FileTreeNode* node, int32_t manualproc);

  // "打开所在文件夹": the folder holding the selected file or folder.
  void OpenContainingFolder();

  QWidget* Control(int id) const { return m_controls.Find(id); }

 private:
  void OnSelectionChanged();
  void ChooseFolder(bool processed);
  void OnTreeRadio(bool processed);
  void OnModeRadio(bool direct);

  CManualDlg& m_window;
  ui::CNumberedControls m_controls;
  QTreeWidget* m_tree = nullptr;
  CFileFinder m_processed;
  CFileFinder m_source;
  std::unordered_map<const FileTreeNode*, QTreeWidgetItem*> m_items;
  FileTreeNode* m_lastSelected = nullptr;
  bool m_direct = true;
  bool m_treeReady = true;
};

}  // namespace velodoc
