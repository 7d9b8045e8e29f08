/*
 * Turns the item paths of a result file into files below the run's source folder and copies the
 * failing ones elsewhere. RelativeItemPath splits and filters the text, ItemSourceFile joins the
 * result to the run folder and checks where it ends up, and the functions for opening an image or
 * a folder build on that. CopyFailingFiles uses the same relative path for the target, so the
 * copies keep the source's subfolders.
 */
#include "inspection/ItemFiles.h"

#include <system_error>

#include "core/Files.h"
#include "core/Logger.h"
#include "core/NumberFormat.h"
#include "core/PathText.h"

namespace velodoc {

namespace {

constexpr const char* kTextSameAsSource = "保存的路径不能和源路径一样";

// Both characters count on every platform, because std::filesystem on a POSIX system takes "\" as
// part of a name and would read "..\x" as one name, not as a ".." step.
bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

bool IsDriveName(const std::string& part) {
  return part.size() >= 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

}  // namespace

std::optional<std::filesystem::path> RelativeItemPath(const std::string& itemPath) {
  if (itemPath.empty() || IsSeparator(itemPath.front())) return std::nullopt;
  std::filesystem::path relative;
  size_t start = 0;
  bool first = true;
  // Runs once more when start equals the length, so a trailing separator yields one empty part,
  // skipped below: "a\.//b/" splits into "a", ".", "", "b" and "" and becomes a/b.
  while (start <= itemPath.size()) {
    size_t end = start;
    while (end < itemPath.size() && !IsSeparator(itemPath[end])) ++end;
    const std::string part = itemPath.substr(start, end - start);
    if (part == "..") return std::nullopt;
    // On Windows, appending a path with a drive can replace the folder in front of it, so a drive
    // is refused before anything is joined.
    if (first && IsDriveName(part)) return std::nullopt;
    first = false;
    if (!part.empty() && part != ".") relative /= PathFromUtf8(part);
    start = end + 1;
  }
  if (relative.empty()) return std::nullopt;
  return relative;
}

std::optional<std::filesystem::path> ItemSourceFile(const std::string& runFolder,
                                                    const std::string& itemPath) {
  if (runFolder.empty()) return std::nullopt;
  const std::optional<std::filesystem::path> relative = RelativeItemPath(itemPath);
  if (!relative) return std::nullopt;
  const std::filesystem::path folder = PathFromUtf8(runFolder);
  std::filesystem::path file = (folder / *relative).lexically_normal();
  if (!PathInside(file, folder)) return std::nullopt;
  return file;
}

std::optional<std::filesystem::path> ItemImageToOpen(const std::string& runFolder,
                                                     const std::string& itemPath) {
  std::optional<std::filesystem::path> file = ItemSourceFile(runFolder, itemPath);
  if (!file || !HasBatchImageExtension(PathToUtf8(file->filename()))) return std::nullopt;
  return file;
}

std::optional<std::filesystem::path> ItemFolderToOpen(const std::string& runFolder,
                                                      const std::string& itemPath) {
  std::optional<std::filesystem::path> file = ItemSourceFile(runFolder, itemPath);
  if (!file) return std::nullopt;
  return file->parent_path();
}

std::string RunFolderName(const std::string& runFolder) {
  const size_t cut = runFolder.find_last_of("/\\");
  return cut == std::string::npos ? runFolder : runFolder.substr(cut + 1);
}

FailingFilesCopy CopyFailingFiles(const DetectResultHeader& header, const CDetectResultList& list,
                                  const std::filesystem::path& copyFolder) {
  FailingFilesCopy result;
  // An empty source path skips this test, but ItemSourceFile then refuses every item, so nothing
  // is copied.
  if (!header.path.empty() && SamePath(copyFolder, PathFromUtf8(header.path))) {
    result.refused = true;
    result.message = kTextSameAsSource;
    return result;
  }
  std::filesystem::path targetRoot = copyFolder;
  const std::string folderName = RunFolderName(header.path);
  if (!folderName.empty()) targetRoot /= PathFromUtf8(folderName);

  for (const DetectResultItem& item : list) {
    if (IsCheckItemPassed(header, item)) continue;
    const std::optional<std::filesystem::path> source = ItemSourceFile(header.path, item.path);
    const std::optional<std::filesystem::path> relative = RelativeItemPath(item.path);
    std::filesystem::path target;
    if (source && relative) target = (targetRoot / *relative).lexically_normal();
    // An empty target means the item path was refused above. The check is against copyFolder
    // because the folder name comes from the header too: a source path ending in ".." would lead
    // out of it.
    if (target.empty() || !PathInside(target, copyFolder)) {
      LogInfo("not copied, refused item path: %s", item.path.c_str());
      ++result.notCopied;
      continue;
    }
    std::error_code ec;
    // Folders that already exist are no error; a failure here skips the copy and is logged below.
    std::filesystem::create_directories(target.parent_path(), ec);
    // Without overwriting: an existing target, the source itself included,
    // is never replaced.
    if (!ec) std::filesystem::copy_file(*source, target, std::filesystem::copy_options::none, ec);
    if (ec) {
      LogInfo("not copied: %s (%s)", PathToUtf8(*source).c_str(), ec.message().c_str());
      ++result.notCopied;
      continue;
    }
    ++result.copied;
  }
  result.message = "导出成功，共复制了 " + FormatInt(result.copied) + " 个文件。";
  if (result.notCopied > 0) result.message += "\n另有 " + FormatInt(result.notCopied) + " 个文件未复制。";
  return result;
}

}  // namespace velodoc
