/*
 * StartFolderRename gives the run a callback that turns one listed file into one named copy. The
 * number in the name comes from RankFolderFiles, which sorts a whole folder at once, so the
 * callback keeps the ranks until a file from another folder arrives.
 */
#include "tools/FolderRename.h"

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>

#include "app/OutputPaths.h"
#include "core/Files.h"
#include "core/Utf16.h"
#include "tools/BatchRenamePlans.h"
#include "tools/NameOrder.h"

namespace velodoc {

const std::vector<std::string>& FolderRenameExtensions() {
  static const std::vector<std::string> extensions = {"jpg", "jpeg", "tif", "tiff", "png", "bmp"};
  return extensions;
}

std::vector<int32_t> RankFolderFiles(const FileTreeNode& folder, bool pinyinOrder) {
  std::vector<RenameEntry> entries;
  for (size_t i = 0; i < folder.children.size(); ++i) {
    const FileTreeNode& child = *folder.children[i];
    if (child.kind == kNodeFolder) continue;
    // The child's position travels with the entry, because sorting loses it and the ranks are
    // returned by position.
    entries.push_back(MakeRenameEntry(Utf8ToUtf16(child.name), static_cast<int32_t>(i), pinyinOrder));
  }
  std::stable_sort(entries.begin(), entries.end(), CompareNaturalOrder);
  // Slots of subfolders keep the -1. For the children [folder, b.png, a.png] the result is [-1, 1,
  // 0].
  std::vector<int32_t> ranks(folder.children.size(), -1);
  for (size_t rank = 0; rank < entries.size(); ++rank)
    ranks[entries[rank].index] = static_cast<int32_t>(rank);
  return ranks;
}

ToolRunStart StartFolderRename(CToolRun& run, ToolRunRequest request, const FolderRenameOptions& options,
                               IToolRunSink& sink) {
  request.extensions = FolderRenameExtensions();
  request.items = ToolRunItems::kFiles;
  // The ranks of the folder in hand: the list gives each folder's files
  // together, so one folder's ranks are kept at a time.
  struct FolderRanks {
    const FileTreeNode* folder = nullptr;
    std::vector<int32_t> ranks;
    bool outputReady = false;  // the folder's output folder exists
  };
  // The callback is still called after this function has returned, so it shares ownership of the
  // cache and holds its own copy of the options.
  auto cache = std::make_shared<FolderRanks>();
  return run.Start(request, sink, [options, cache](CToolRun& tool, const ToolRunItem& item) {
    const FileTreeNode& file = *item.node;
    const FileTreeNode* folder = file.parent;
    if (cache->folder != folder) {
      cache->folder = folder;
      cache->ranks = RankFolderFiles(*folder, options.pinyinOrder);
      cache->outputReady = false;
    }
    // The file is found by its address, since ranks are indexed by position among all children,
    // subfolders included.
    const auto at = std::find_if(folder->children.begin(), folder->children.end(),
                                 [&file](const auto& child) { return child.get() == &file; });
    const int32_t rank = cache->ranks[static_cast<size_t>(at - folder->children.begin())];
    // The flag is set by the creation itself. A failure leaves it false, so the folder's next file
    // tries again, while a success spares the later files the call.
    if (!cache->outputReady && !(cache->outputReady = CreateFolderChain(item.outputFolder))) {
      tool.Fail(file.fullPath, "cannot create the output folder " + item.outputFolder);
      return ToolItemOutcome::kFailed;
    }
    // The top folder carries the source folder's own name (the run gave it).
    const std::string name = MakeNewName(folder->name, options.dotSeparator, rank, options.width, file.name);
    std::string why;
    if (tool.CopyFile(PathFromUtf8(file.fullPath), PathFromUtf8(item.outputFolder) / PathFromUtf8(name), why))
      return ToolItemOutcome::kDone;
    tool.Fail(file.fullPath, why);
    return ToolItemOutcome::kFailed;
  });
}

}  // namespace velodoc
