/*
 * Renames one file as a one-entry plan and touches the node only after the executor reports
 * success.
 */
#include "tools/RenameTreeItem.h"

#include "core/Files.h"

namespace velodoc {

RenameResult RenameTreeItem(FileTreeNode& node, const std::string& newName, RenameFileOps& ops) {
  const size_t slash = node.fullPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : node.fullPath.substr(0, slash);
  RenameResult result = ExecuteRenamePlan(PathFromUtf8(folder), {{node.name, newName}}, ops);
  if (!result.Done()) return result;
  node.name = newName;
  // For "/a/b.jpg" and "c.jpg" slash is 2, so "/a/" is kept.
  node.fullPath = slash == std::string::npos ? newName : node.fullPath.substr(0, slash + 1) + newName;
  return result;
}

}  // namespace velodoc
