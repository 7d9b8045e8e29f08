#pragma once
// Paths and texts of a batch: output folders mirroring the source tree, the
// folder chain, the failed-file list's name, the progress lines and the small
// path helpers the batch shares with the tools. Paths are UTF-8 strings joined
// with "/".
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/PathText.h"

namespace velodoc {

// The output subfolder of a source folder: the root name, followed by "/" and
// the folder path behind its first length(root) + 1 characters (length(root)
// when the root ends in "/", as "/" does). Empty when either path is empty or
// the root path does not occur in the folder path.
std::string MakeOutputSubfolder(const std::string& folderPath, const std::string& rootPath,
                                const std::string& rootName);
// The tools' name for it: the folder `path` below `root` rebased onto `prefix`.
inline std::string RebasePath(const std::string& path, const std::string& root, const std::string& prefix) {
  return MakeOutputSubfolder(path, root, prefix);
}

// The output folder of a file in folder F (full path, name) of a batch whose
// root is R: saving under the destination, dst + "/" + the output subfolder;
// saving beside the sources, F + "/" + F's name.
std::string OutputFolderOf(const std::string& folderPath, const std::string& folderName, bool saveToNew,
                           const std::string& dstDir, const std::string& rootPath,
                           const std::string& rootName);

// The output name under a converted format (filesave.filetype 1 all TIFF, 2 all
// JPEG): the name up to its last "." followed by "tiff" or "jpg" (a name
// without "." is replaced whole). Other types keep the name.
std::string ConvertedOutputName(const std::string& name, int32_t fileType);

// Output folders. Every folder a batch creates for its outputs carries a
// small hidden file, the marker; a batch writes, replaces and deletes files
// only in folders that carry it, so a real folder that merely looks like an
// output folder (an archive's "卷1/卷1") is never written into.
inline constexpr char kOutputFolderMarker[] = ".velodoc-output";

// True when `folder` is a folder that carries the marker.
bool IsMarkedOutputFolder(const std::string& folder);

// Whether the output folder `folder`, which lies below the existing folder
// `base` (the destination, or the source folder beside which it is made),
// may take outputs: every level below `base` is a folder that carries the
// marker or, with `create`, is created now with it. Without `create` a
// missing level counts as usable (it is made when the first result is
// saved). False, with the reason, when a level is a file, a folder without
// the marker, cannot be created, or `folder` does not lie below `base` by
// whole parts ("/out" is not below "/o", "/out" itself is not below "/out");
// a path with a "." or ".." part is refused whatever it would come to. A
// trailing "/" names the same folder.
bool PrepareOutputFolder(const std::string& base, const std::string& folder, bool create, std::string& why);

// Creates the missing folders of a path, one level after the other. False for
// an empty path or a bare root ("/"), and when a level cannot be created (a file
// of that name, no permission); the levels made before stay.
bool CreateFolderChain(const std::string& path);
// The tools' folder chain: false for a path that is not absolute (or "/"),
// else CreateFolderChain.
bool MakeDirectoryPath(const std::string& path);

// A folder text as the batch uses it: absolute, without "." and ".." steps and
// without a trailing "/" (the root "/" stays "/"). Empty stays empty.
std::string NormaliseFolderText(const std::string& text);

// True for a bare file-system root ("/").
bool IsRootFolder(const std::string& path);

// Textual nesting as the operator sees it: one text begins with the other and
// "/" follows right behind it. Equal texts are not nested.
bool FolderTextsNested(const std::string& a, const std::string& b);

// "image_failed_%04d-%02d-%02d_%llu.txt" for the local date and the number.
std::string FailedListFileName(const std::tm& localDate, uint64_t batchNo);

// The batch number seeded from the local time:
// ((year * 525600 + month * 43200 + hour * 60 + minute) * 60 + second).
uint64_t SeedBatchNumber(const std::tm& localTime);

// The progress line texts.
std::string AutoDetectProgressText(int done, int total, int failed);
std::string ProcessingProgressText(int done, int total, int failed);
std::string InspectionProgressText(int done, int total, int failed);
std::string ProcessingDoneText(int done, int failed, unsigned seconds);
std::string InspectionDoneText(int done, int failed, unsigned seconds);

// Status line of the file in hand.
std::string ProcessingStatusText(const std::string& path);
std::string InspectionStatusText(const std::string& path);

}  // namespace velodoc
