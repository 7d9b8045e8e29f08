#pragma once
// The folder difference: the images of folder A that folder B (named like A,
// meant to hold part of it) lacks at the same relative path are copied into
// C/<name of A>/... in A's folder structure.
#include <string>

#include "app/FileFinder.h"

namespace velodoc {

// The nine refusals, in the order they are checked.
inline constexpr const char* kDiffRefusals[] = {
    "目录不能为空.",           "A 和 B不能为同一目录.",           "B必须与A同名.",
    "A与B不能有互相包含.",     "C 与B、A 必须为不同的文件夹.",    "C 不能位于 B、A 当中.",
    "C 不能位于 B、A 父目录.", "选择的C 下面已存在同名的文件夹.", "A不能为空。.",
};

// The extensions compared: "jpg", "tif", "tiff", "png".
const std::vector<std::string>& FolderDifferenceExtensions();

struct FolderDifferenceResult {
  std::string refusal;                    // the box's text when the run was refused, else empty
  bool listed = false;                    // both folders were listed
  int onlyInA = 0;                        // images of A without a counterpart in B
  int copied = 0;                         // of them, the copies made
  std::vector<std::string> failedCopies;  // "source: reason"
};

// The report of a run that copied `copied` files.
std::string FolderDifferenceReport(int copied);

// Runs the checks on the three path texts (folders joined with "/") and,
// when they pass, lists A and B with the two finders (which keep their trees
// until the next run), finds the images only in A (same kind, depth and
// relative path, letter case counting) and copies them, never over an
// existing file.
FolderDifferenceResult RunFolderDifference(const std::string& a, const std::string& b, const std::string& c,
                                           CFileFinder& finderA, CFileFinder& finderB);

}  // namespace velodoc
