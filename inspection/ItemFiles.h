#pragma once
// The image files that result items name. Item paths come from result files,
// which may have been written elsewhere or edited by hand, so every use goes
// through one check: a path is taken only relative to the run's source
// folder ("\" separates folders too, as in files from another system), never
// absolute and never with a ".." step, and the file it names must lie under
// that folder.
//
// Copying the failing files copies without overwriting, so no copy ever
// lands on a source image.
#include <filesystem>
#include <optional>
#include <string>

#include "inspection/DetectResult.h"

namespace velodoc {

// The item path as a relative path (folders split at "/" and "\"); nothing
// when it is empty, absolute ("/…", "\…", a drive such as "D:…") or holds a
// ".." step.
std::optional<std::filesystem::path> RelativeItemPath(const std::string& itemPath);

// The item's file: the run's source folder joined with the relative item
// path, when that lies inside the folder; nothing for a refused path or an
// empty folder.
std::optional<std::filesystem::path> ItemSourceFile(const std::string& runFolder,
                                                    const std::string& itemPath);

// What the live list opens: "打开选中文件" the item's file, only an image file
// ("jpg", "tif", "tiff", "png", "bmp" in any case); "打开所在文件夹" the
// folder holding the item's file (the run's folder for a path without a
// folder).
std::optional<std::filesystem::path> ItemImageToOpen(const std::string& runFolder,
                                                     const std::string& itemPath);
std::optional<std::filesystem::path> ItemFolderToOpen(const std::string& runFolder,
                                                      const std::string& itemPath);

// The last folder name of a run's source folder: the text behind its last
// "/" or "\".
std::string RunFolderName(const std::string& runFolder);

struct FailingFilesCopy {
  bool refused = false;  // the copy folder is the run's source folder: nothing was tried
  int copied = 0;        // copies made
  int notCopied = 0;     // failing items not copied: target exists, source missing, path refused
  std::string message;   // the box the browser shows, caption "提示"
};

// Copies every item that fails against the header, in list order, from
// "<run folder>/<item path>" to "<copy folder>/<run folder's name>/<item
// path>", creating the target's folders. A target that exists is left alone
// and the item counts as not copied. Refused when the copy folder is the run's
// source folder (the same folder by any path, a link to it included).
FailingFilesCopy CopyFailingFiles(const DetectResultHeader& header, const CDetectResultList& list,
                                  const std::filesystem::path& copyFolder);

}  // namespace velodoc
