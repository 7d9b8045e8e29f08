#pragma once
// The multi-page TIFF tool below its window: the images of each folder
// merged, in listing order, into one multi-page TIFF named after the folder
// (the top folder's file in the destination itself, a subfolder's in the
// mirror of its parent), one decoded page in memory at a time.
#include <string>

#include "tools/ToolRun.h"

namespace velodoc {

// The extensions the tool lists.
const std::vector<std::string>& MultiPageTiffExtensions();

// The compression settings taken at the start (filesave.tiffcompress and
// filesave.jpgquality).
struct MultiPageTiffOptions {
  int tiffCompress = 0;  // 1 JPEG at jpegQuality, 2 LZW, 0 a TIFF source's own, else the kit's choice
  int jpegQuality = 85;
};

// The compression a page gets: from the settings, or (0) the compression its
// TIFF source had; the kit's writer then checks it against the page's depth.
int MultiPageCompression(const MultiPageTiffOptions& options, int sourceTiffCompression);

// The lines and texts of the tool.
std::string MultiPageProgressText(int done, int total);  // "*********处理进度 %d / %d ************"
std::string MultiPageDoneText(int done, int total);      // "*********全部完成 %d / %d ************"
inline constexpr char kNothingToMerge[] = "没有要处理的文件.";

ToolRunStart StartMultiPageTiff(CToolRun& run, ToolRunRequest request, const MultiPageTiffOptions& options,
                                IToolRunSink& sink);

// One folder (an item of a kFoldersWithFiles run): its images, each decoded
// by content, appended one by one to <output folder>/<folder name>.tif
// through a temporary name. A folder none of whose images decodes leaves no
// file (an earlier one stays) and still counts; a file that does not decode
// adds no page and fails nothing.
ToolItemOutcome WriteFolderTiff(CToolRun& run, const ToolRunItem& item, const MultiPageTiffOptions& options);

}  // namespace velodoc
