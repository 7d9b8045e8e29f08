#pragma once
// The rename-by-folder tool below its window: copies the images of a source
// folder (and of its subfolders) into DST/<source name>/..., each copy named
// after the folder that holds it with a sequence number from its rank in the
// natural (or pinyin) order of the folder's file names. Sources are never
// touched: the run object refuses a destination over the source, and every
// copy is guarded and written through a temporary name.
#include <cstdint>
#include <string>
#include <vector>

#include "app/FileFinder.h"
#include "tools/ToolRun.h"

namespace velodoc {

// The extensions the tool lists: "jpg", "jpeg", "tif", "tiff", "png", "bmp".
const std::vector<std::string>& FolderRenameExtensions();

// Every option, taken when the run starts.
struct FolderRenameOptions {
  int32_t width = 3;          // digits of the number (see MakeNewName)
  bool pinyinOrder = true;    // rank by the pinyin sort keys of the names
  bool dotSeparator = false;  // "." between folder name and number, else "_"
};

// The rank (from 0) of every file child of a folder by its position among
// the folder's children; subfolders get -1. Equal keys keep the order of the
// child list (the sort is stable).
std::vector<int32_t> RankFolderFiles(const FileTreeNode& folder, bool pinyinOrder);

// Starts a run over the request's folders (its extensions and list kind are
// set here); the sink hears one count per copied file.
ToolRunStart StartFolderRename(CToolRun& run, ToolRunRequest request, const FolderRenameOptions& options,
                               IToolRunSink& sink);

}  // namespace velodoc
