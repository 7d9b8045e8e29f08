#pragma once
// The archive seal tool below its window: in every folder of the run the
// first page (the smallest page number of its name) is stamped with the
// archive seal and the other pages are copied byte for byte, into the output
// tree that mirrors the source folder. The seal's numbers come from the
// folder's own name.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ProcessSettings.h"
#include "engine/SealImage.h"
#include "tools/ToolRun.h"

namespace velodoc {

// "jpg", "tif", "tiff", "png".
const std::vector<std::string>& SealToolExtensions();

inline constexpr char kSealNoSource[] = "请选择要处理的图片所在文件夹.";
inline constexpr char kSealNoDestination[] = "请选择要保存到的文件夹.";
// The box text that refuses a start with these folders, or empty.
std::string SealStartRefusal(const std::string& source, const std::string& destination);

// Everything a run reads, copied when it starts.
struct SealRunOptions {
  SealSettings seal;
  int32_t nFormat = kSealTwoColumns;  // the format list's selection
  ProcessSettings settings;           // the file-saving settings the saver applies
};

// The first pages of the run's folders, found when a folder's first file
// comes up (the worker's alone).
class CFirstPages {
 public:
  // The folder's first page, or null when no child has a page number.
  const FileTreeNode* Of(const FileTreeNode* folder);

 private:
  std::unordered_map<const FileTreeNode*, const FileTreeNode*> m_known;
};

// Starts a run (extensions and list kind are set here): one item per file.
ToolRunStart StartSealRun(CToolRun& run, ToolRunRequest request, const SealRunOptions& options,
                          IToolRunSink& sink);

// One file of the run: the folder's first page stamped (or, when it cannot
// be, copied unchanged and listed with the reason), any other copied.
ToolItemOutcome StampFile(CToolRun& run, const ToolRunItem& item, const SealRunOptions& options,
                          CFirstPages& firstPages);

}  // namespace velodoc
