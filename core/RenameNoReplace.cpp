/*
 * The two-path form passes AT_FDCWD for both folders to the descriptor form, which makes the one
 * system call.
 */
#include "core/RenameNoReplace.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

namespace velodoc {

int RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
  if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // 0 means success to callers, so a failure is kept nonzero here.
  return errno != 0 ? errno : EIO;
}

int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return RenameNoReplace(AT_FDCWD, from.string(), AT_FDCWD, to.string());
}

}  // namespace velodoc
