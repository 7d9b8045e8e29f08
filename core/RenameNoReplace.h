#pragma once
// Moving a file to a new name without ever replacing what that name holds:
// renameat2 with RENAME_NOREPLACE. The one move of every renaming tool; a
// file system that cannot refuse to replace gives an error, never a plain
// rename.
#include <filesystem>
#include <string>

namespace velodoc {

// Moves `from` (relative to folder descriptor `fromDir`, or AT_FDCWD) to `to`
// (relative to `toDir`). 0 on success, else the errno: EEXIST when `to`
// names an entry, EINVAL when the file system cannot refuse to replace.
int RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to);

// The same for two paths.
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace velodoc
