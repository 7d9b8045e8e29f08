#pragma once
// The opener's side of the single-file rename, for every window that opens
// the rename dialog on a node of its tree: the move through the rename
// executor first, then the node's name and path, only when the move
// succeeded.
#include <string>

#include "app/FileFinder.h"
#include "tools/RenameExecutor.h"

namespace velodoc {

// Moves the node's file to `newName` in its folder; on success the node takes
// the new name and full path (the opener then sets its tree item's text), on
// failure the node is as it was and the opener shows kRenameFailedText.
RenameResult RenameTreeItem(FileTreeNode& node, const std::string& newName,
                            RenameFileOps& ops = SystemFileOps());

inline constexpr const char* kRenameFailedText = "重命名失败.";

}  // namespace velodoc
