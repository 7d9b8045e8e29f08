#pragma once
// The batch rename tool below its window: the chosen folder's tree of
// subfolders and "jpg", "tif", "tiff", "png" files, the selection that picks
// the current folder and the start entry, the entries of that folder taken
// apart, and the renumber and prefix operations carried out by the rename
// executor. The window shows it; tool_run drives it without a window.
#include <string>
#include <vector>

#include "app/FileFinder.h"
#include "tools/BatchRenamePlans.h"
#include "tools/RenameExecutor.h"

namespace velodoc {

class BatchRenameModel {
 public:
  explicit BatchRenameModel(RenameFileOps& ops = SystemFileOps()) : m_ops(&ops) {}

  // FillTree's part below the window: every folder of the tree that holds a
  // journal of an interrupted run is rolled back or completed first (what was
  // done is returned, one outcome per such folder; RecoveryMessage gives its
  // text), then the tree is built and its empty folders pruned. The
  // selection is cleared.
  std::vector<RecoveryOutcome> Load(const std::string& folder);

  const CFileFinder& Finder() const { return m_finder; }
  FileTreeNode* Root() const { return m_finder.Root(); }
  // The first file of the walk, or null.
  FileTreeNode* FirstFile() const;
  // The node named `name` among a folder's children, or null.
  static FileTreeNode* Child(const FileTreeNode* folder, const std::string& name);

  // A selection change: a folder node starts at its first entry, a file node
  // at its own place in its folder. Null clears the selection.
  void Select(FileTreeNode* node, bool allowSubPages);
  FileTreeNode* Selected() const { return m_selected; }
  FileTreeNode* CurrentFolder() const { return m_folderNode; }
  size_t StartIndex() const { return m_startIndex; }
  const std::vector<RenumberEntry>& Entries() const { return m_entries; }
  RenameGroupCounts Counts() const { return CountRenameGroups(m_entries, m_startIndex); }
  // The name shown for the current folder: its own, or for the chosen folder
  // the last part of the chosen path.
  std::string CurrentFolderName() const;

  // The two operations: the box text to show ("处理完成" when every entry got
  // its new name); empty when nothing is selected and nothing was done.
  // After a run that touched the disk the tree is loaded again and the first
  // file selected, as FillTree does.
  std::string Renumber(const std::string& typed);
  std::string ChangePrefix(const std::string& typed);

  const std::string& FolderPath() const { return m_folderPath; }
  // Counts the loads: a window whose tree shows an older one builds it anew.
  int Generation() const { return m_generation; }

 private:
  std::string Carry(RenamePlan plan);

  RenameFileOps* m_ops;
  CFileFinder m_finder;
  std::string m_folderPath;
  FileTreeNode* m_selected = nullptr;
  FileTreeNode* m_folderNode = nullptr;
  size_t m_startIndex = 0;
  bool m_allowSubPages = false;
  std::vector<RenumberEntry> m_entries;
  int m_generation = 0;
};

// The extensions the batch rename tool lists: "jpg", "tif", "tiff", "png".
const std::vector<std::string>& BatchRenameExtensions();

}  // namespace velodoc
