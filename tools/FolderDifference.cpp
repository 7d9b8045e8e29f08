/*
 * CheckFolders vets the three paths before anything is listed or written. Then the files of B
 * become a set of keys, and each file of A whose key is missing there is copied below the target
 * folder. A failed copy is recorded and the run goes on, so onlyInA equals copied plus the number
 * of failedCopies.
 */
#include "tools/FolderDifference.h"

#include <filesystem>
#include <unordered_set>

#include "core/Files.h"
#include "core/Logger.h"
#include "core/PathText.h"

namespace velodoc {

namespace {

// The refusal of a check, or none.
std::string CheckFolders(const std::string& a, const std::string& b, const std::string& c) {
  // Emptiness has to be tested first: an empty text is found in every other one, so the
  // containment checks would answer with the wrong refusal.
  if (a.empty() || b.empty() || c.empty()) return kDiffRefusals[0];
  if (a == b) return kDiffRefusals[1];
  const std::string nameA = GetFileNameFromPath(a), nameB = GetFileNameFromPath(b);
  if (nameA != nameB) return kDiffRefusals[2];
  if (a.find(b) != std::string::npos || b.find(a) != std::string::npos) return kDiffRefusals[3];
  if (c == a || c == b) return kDiffRefusals[4];
  if (c.find(a) != std::string::npos || c.find(b) != std::string::npos) return kDiffRefusals[5];
  std::string rel;
  // When C directly holds A or B, the path below C is just the folder's name, and C/<name> would
  // be the source itself.
  if ((GetRelativePath(c, a, rel) && rel == nameA) || (GetRelativePath(c, b, rel) && rel == nameB))
    return kDiffRefusals[6];
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link of that name counts as existing too.
  if (fs::exists(fs::symlink_status(PathFromUtf8(c + "/" + nameA), ec))) return kDiffRefusals[7];
  return {};
}

// What makes a file of B the counterpart of a file of A.
std::string MatchKey(const FileTreeNode& file, const std::string& relative) {
  return std::to_string(file.kind) + ':' + std::to_string(file.depth) + ':' + relative;
}

// The file's path below the root; never absolute (a root given with a
// trailing "/" leaves one more in front).
std::string RelativeTo(const std::string& root, const FileTreeNode& file) {
  std::string rel;
  GetRelativePath(root, file.fullPath, rel);
  const size_t start = rel.find_first_not_of('/');
  return start == std::string::npos ? std::string() : rel.substr(start);
}

}  // namespace

const std::vector<std::string>& FolderDifferenceExtensions() {
  static const std::vector<std::string> extensions{"jpg", "tif", "tiff", "png"};
  return extensions;
}

std::string FolderDifferenceReport(int copied) {
  return "执行完成，共发现 " + std::to_string(copied) + "个 文件只存在A中,并复制了它们到目标位置";
}

FolderDifferenceResult RunFolderDifference(const std::string& a, const std::string& b, const std::string& c,
                                           CFileFinder& finderA, CFileFinder& finderB) {
  FolderDifferenceResult result;
  result.refusal = CheckFolders(a, b, c);
  if (!result.refusal.empty()) return result;
  // A failed listing returns with listed false and no refusal text, which is how the caller tells
  // it from a refused run.
  if (!finderA.FindFiles(FolderDifferenceExtensions(), a) ||
      !finderB.FindFiles(FolderDifferenceExtensions(), b))
    return result;
  result.listed = true;
  // This refusal needs the listing, so it comes with listed already true. An empty B is accepted
  // and makes every image of A a difference.
  if (finderA.FileList().empty()) {
    result.refusal = kDiffRefusals[8];
    return result;
  }

  std::unordered_set<std::string> inB;
  inB.reserve(finderB.FileList().size());
  for (const FileTreeNode* file : finderB.FileList()) inB.insert(MatchKey(*file, RelativeTo(b, *file)));

  const fs::path target = PathFromUtf8(c + "/" + GetFileNameFromPath(a));
  for (const FileTreeNode* file : finderA.FileList()) {
    const std::string rel = RelativeTo(a, *file);
    if (inB.count(MatchKey(*file, rel))) continue;
    ++result.onlyInA;
    const fs::path to = target / PathFromUtf8(rel);
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    // With copy_options::none an existing target is an error and stays untouched. If the folders
    // could not be created, the copy is skipped and their error is the one reported.
    if (!ec) fs::copy_file(PathFromUtf8(file->fullPath), to, fs::copy_options::none, ec);
    if (ec) {
      LogDebug("folder difference: %s not copied: %s\r\n", file->fullPath.c_str(), ec.message().c_str());
      result.failedCopies.push_back(file->fullPath + ": " + ec.message());
      continue;
    }
    ++result.copied;
  }
  return result;
}

}  // namespace velodoc
