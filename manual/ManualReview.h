#pragma once
// The manual window's review of an inspection run: the run's results attached
// to the file nodes of the processed tree, the review filter that decides
// which files the tree shows, the walk from failing page to failing page and
// the inspection page's toggle. Plain C++ over the folder finder's nodes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/FileFinder.h"
#include "core/ProcessSettings.h"  // ColorRef
#include "inspection/DetectResult.h"

namespace velodoc {

// The review filter chosen in the result browser.
enum ReviewFilter : int32_t {
  kReviewAllFiles = 0,
  kReviewFailingFiles = 1,
  kReviewPassingFiles = 2,
};

// The text colour of a reviewed file that awaits manual processing
// (manualproc 1) and of one marked processed (2), in the tree and on the
// inspection page.
inline constexpr ColorRef kReviewFailingColour = 0x601BC9;
inline constexpr ColorRef kReviewProcessedColour = 0x00B400;

// The result copy attached to a file node; null for none.
DetectResultItem* AttachedResult(const FileTreeNode& node);

// For every item of `list`, the file node of `files` at the run's source
// folder joined with the item's path ("\" between folders read as "/") gets
// a copy of the item, replacing an earlier copy. Paths are compared in their
// normal form, so a trailing "/" of the folder does not matter.
void AttachInspectionResults(const std::vector<FileTreeNode*>& files, const std::string& sourceFolder,
                             const CDetectResultList& list);

// Whether the filter lets the tree show a node: every node with filter 0;
// otherwise only nodes with a result, failing ones with filter 1, passing
// ones with filter 2 (judged against `header`).
bool IsNodeShown(const FileTreeNode& node, int32_t filter, const DetectResultHeader& header);

// The next (or, backwards, the previous) failing file from the node selected
// in the tree, without wrapping; null when there is none. `selected` is a
// file of `files` (the walk starts beside it) or a folder: forwards the walk
// starts at the first file of that folder, backwards before its last file
// (which is itself not tested). A file counts when it has a result that fails
// against `header` and `shown` holds for it.
const FileTreeNode* FindFailingPage(const std::vector<FileTreeNode*>& files, const FileTreeNode* selected,
                                    bool forward, const DetectResultHeader& header,
                                    const std::function<bool(const FileTreeNode&)>& shown);

// The inspection page's toggle of a manualproc: 1 and 2 swap, 0 stays.
int32_t ToggledManualProc(int32_t manualproc);

}  // namespace velodoc
