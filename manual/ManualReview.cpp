/*
 * Joins an inspection run to the file tree by path and then answers review questions from the
 * joined copies. AttachInspectionResults has to run first, because the filter and the walk both
 * read a node's attachment through AttachedResult. A node without one is visible under filter 0
 * alone, and the walk passes over it. Pass or fail is judged at each call against the header
 * given, so nothing here stores a verdict.
 */
#include "manual/ManualReview.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

namespace velodoc {

namespace fs = std::filesystem;

namespace {

// Works on the text alone, without touching the disk: "/scan/./a//" becomes "/scan/a/" and then
// "/scan/a". The size test keeps the root "/" from turning into an empty string.
std::string NormalPath(const std::string& path) {
  std::string normal = fs::path(path).lexically_normal().generic_string();
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

}  // namespace

// The cast is unchecked, so it relies on `attached` holding a DetectResultItem whenever it is set.
// The node keeps ownership, and attaching again can end the pointer's life.
DetectResultItem* AttachedResult(const FileTreeNode& node) {
  return static_cast<DetectResultItem*>(node.attached.get());
}

void AttachInspectionResults(const std::vector<FileTreeNode*>& files, const std::string& sourceFolder,
                             const CDetectResultList& list) {
  std::unordered_map<std::string, FileTreeNode*> byPath;
  // emplace keeps the first node when two share a normal path.
  for (FileTreeNode* file : files) byPath.emplace(NormalPath(file->fullPath), file);
  for (const DetectResultItem& item : list) {
    std::string relative = item.path;
    // Outside Windows a backslash is an ordinary file name character to std::filesystem, so it
    // must be replaced before the path is normalised.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const auto it = byPath.find(NormalPath(sourceFolder + "/" + relative));
    // The copy lets the node outlive `list`. Items without a node are skipped, and a node that no
    // item names keeps what it had.
    if (it != byPath.end()) it->second->attached = std::make_shared<DetectResultItem>(item);
  }
}

bool IsNodeShown(const FileTreeNode& node, int32_t filter, const DetectResultHeader& header) {
  if (filter == kReviewAllFiles) return true;
  const DetectResultItem* result = AttachedResult(node);
  if (!result) return false;
  const bool passed = IsCheckItemPassed(header, *result);
  return filter == kReviewFailingFiles ? !passed : passed;
}

namespace {

// The index the walk tests first; -1 when there is none.
long FailingWalkStart(const std::vector<FileTreeNode*>& files, const FileTreeNode* selected, bool forward) {
  if (!selected) return -1;
  const long count = static_cast<long>(files.size());
  if (selected->kind != kNodeFolder) {
    const auto it = std::find(files.begin(), files.end(), selected);
    if (it == files.end()) return -1;
    // File 5 gives 6 forwards and 4 backwards. Past either end this gives the file count or -1,
    // and both stop the caller's loop at once.
    return static_cast<long>(it - files.begin()) + (forward ? 1 : -1);
  }
  // Compares the direct parent, so files in subfolders do not count as being in the folder.
  auto inFolder = [selected](const FileTreeNode* file) { return file->parent == selected; };
  if (forward) {
    const auto it = std::find_if(files.begin(), files.end(), inFolder);
    return it == files.end() ? -1 : static_cast<long>(it - files.begin());
  }
  const auto it = std::find_if(files.rbegin(), files.rend(), inFolder);
  // With 10 files and the folder's at 2 to 4, the reverse search stops after 5 steps: 10 - 1 - 5
  // is 4, and one less starts the walk at 3.
  return it == files.rend() ? -1 : count - 1 - static_cast<long>(it - files.rbegin()) - 1;
}

}  // namespace

const FileTreeNode* FindFailingPage(const std::vector<FileTreeNode*>& files, const FileTreeNode* selected,
                                    bool forward, const DetectResultHeader& header,
                                    const std::function<bool(const FileTreeNode&)>& shown) {
  const long count = static_cast<long>(files.size());
  // The index is signed so that a backward walk can reach -1 and end. The walk is not confined to
  // the selected folder; it runs on through the rest of `files`.
  for (long i = FailingWalkStart(files, selected, forward); i >= 0 && i < count; i += forward ? 1 : -1) {
    const FileTreeNode* node = files[static_cast<size_t>(i)];
    const DetectResultItem* result = AttachedResult(*node);
    if (result && !IsCheckItemPassed(header, *result) && shown(*node)) return node;
  }
  return nullptr;
}

int32_t ToggledManualProc(int32_t manualproc) {
  if (manualproc == kManualFails) return kManualProcessed;
  if (manualproc == kManualProcessed) return kManualFails;
  return manualproc;
}

}  // namespace velodoc
