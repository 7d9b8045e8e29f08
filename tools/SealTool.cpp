/*
 * Runs the seal tool as a per-file callback on a CToolRun. StartSealRun fixes the extensions and
 * hands the run a callback around StampFile, with one first-page cache for the whole run.
 * StampFile makes the output folder, asks the cache whether the item is its folder's first page,
 * and then either copies the file or stamps it through an engine of its own.
 */
#include "tools/SealTool.h"

#include "app/OutputPaths.h"
#include "core/Files.h"
#include "core/ScanStepFlags.h"
#include "engine/ImageProcessor.h"
#include "tools/SealNames.h"

namespace velodoc {

namespace {

ToolItemOutcome CopyUnchanged(CToolRun& run, const ToolRunItem& item) {
  std::string why;
  if (run.CopyFile(PathFromUtf8(item.node->fullPath),
                   PathFromUtf8(item.outputFolder) / PathFromUtf8(item.node->name), why))
    return ToolItemOutcome::kDone;
  run.Fail(item.node->fullPath, why);
  return ToolItemOutcome::kFailed;
}

}  // namespace

const std::vector<std::string>& SealToolExtensions() {
  static const std::vector<std::string> extensions{"jpg", "tif", "tiff", "png"};
  return extensions;
}

std::string SealStartRefusal(const std::string& source, const std::string& destination) {
  if (source.empty()) return kSealNoSource;
  if (destination.empty()) return kSealNoDestination;
  return {};
}

const FileTreeNode* CFirstPages::Of(const FileTreeNode* folder) {
  // A null answer is remembered too, so a folder without numbered pages is scanned once. The map
  // has no lock and keeps bare node pointers, so the tree must outlive it.
  if (const auto known = m_known.find(folder); known != m_known.end()) return known->second;
  std::vector<int32_t> numbers;
  numbers.reserve(folder->children.size());
  // Subfolders get -1 instead of being skipped; that keeps the positions in numbers equal to those
  // in children, which the index below relies on.
  for (const auto& child : folder->children)
    numbers.push_back(child->kind == kNodeFolder ? -1 : PageNumberFromName(child->name));
  const int index = FirstPageIndex(numbers);
  const FileTreeNode* first = index < 0 ? nullptr : folder->children[static_cast<size_t>(index)].get();
  m_known.emplace(folder, first);
  return first;
}

ToolItemOutcome StampFile(CToolRun& run, const ToolRunItem& item, const SealRunOptions& options,
                          CFirstPages& firstPages) {
  const FileTreeNode* folder = item.node->parent;
  // Comes before the choice between copy and stamp because both write into this folder.
  if (!CreateFolderChain(item.outputFolder)) {
    run.Fail(item.node->fullPath, "cannot create the output folder " + item.outputFolder);
    return ToolItemOutcome::kFailed;
  }
  // Compared by node, not by name. When no child has a usable number, Of gives null, which matches
  // no item, so the whole folder is copied.
  if (!folder || firstPages.Of(folder) != item.node) return CopyUnchanged(run, item);

  const fs::path path = PathFromUtf8(item.node->fullPath);
  CImageProcessor engine(options.settings, std::vector<OperationOrderEntry>{}, ScanStepFlags());
  engine.SetSourcePath(path);
  engine.Target().isOtherSource = [&run](const fs::path& target) { return run.IsSource(target); };
  const ArchiveNumber number = SplitArchiveNumber(folder->name);
  const SealOutcome sealed = engine.MakeSealImage(
      path, PathFromUtf8(item.outputFolder), item.node->name, number.strArchivePrefix, number.nArchiveVolume,
      number.nArchiveSerial, options.nFormat, folder->name, options.seal);
  if (sealed.stamped) return ToolItemOutcome::kDone;
  // The page goes along unchanged, and the run says why it is not stamped.
  run.Fail(item.node->fullPath, "not stamped, copied unchanged: " + sealed.reason);
  CopyUnchanged(run, item);
  return ToolItemOutcome::kDone;
}

ToolRunStart StartSealRun(CToolRun& run, ToolRunRequest request, const SealRunOptions& options,
                          IToolRunSink& sink) {
  request.extensions = SealToolExtensions();
  request.items = ToolRunItems::kFiles;
  // Shared ownership lets the cache live as long as the callback, past the return of this
  // function; copies of the callback still use the same cache.
  auto firstPages = std::make_shared<CFirstPages>();
  return run.Start(request, sink, [options, firstPages](CToolRun& r, const ToolRunItem& item) {
    return StampFile(r, item, options, *firstPages);
  });
}

}  // namespace velodoc
