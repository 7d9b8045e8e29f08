#pragma once
// One run of a threaded batch tool (A3 cutting, cutting in half, multi-page
// TIFF, page-size statistics, archive seals, renaming by folder): the folders
// and the list taken at the start, one worker thread, a body per item, the
// progress to a sink and the rule that no write lands on a source.
//
// How a tool uses it:
//
//   // On the UI thread (the window's start handler, or tool_run's main):
//   ToolRunRequest request;
//   request.source = sourceEditText;            // the folders as the operator chose them
//   request.destination = destinationEditText;
//   request.extensions = {"tiff", "tif", "jpg", "jpeg", "png"};
//   request.includeSubfolders = boxTicked;
//   request.items = ToolRunItems::kFiles;       // or kFoldersWithFiles (one item per folder)
//   Options options = TakeOptionsFromControls(); // copied: the worker never reads a control
//   ToolRunStart started = m_run.Start(request, sink,
//       [options](CToolRun& run, const ToolRunItem& item) { ... return ToolItemOutcome::kDone; },
//       [](CToolRun& run) { ... optional end step, e.g. a report; returns a notice text ... });
//   if (started == ToolRunStart::kRefused) show m_run.Refusal() in a box;
//   else if (started == ToolRunStart::kNothing) nothing to do (each tool says what it shows then).
//
// The body runs on the worker for each item in list order; it reads only
// what it captured and what the run gives it (the item, the run's folders,
// WriteGuard/CopyFile). The sink hears (0, total) from Start on the calling
// thread, then (done, total) from the worker after each item the body did
// not fail (a tool may ask for every Nth), then once more with the total,
// then OnEnd once the end step is done; a window's sink posts messages
// (platform/ui) and a console's prints. RequestStop makes the worker end
// after the item in hand, without the end step.
//
// The thread is joined at the next Start and when the run object goes (it
// is a member of a tool window, itself a member of the main window), so a
// run never outlives the state it reads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app/FileFinder.h"

namespace velodoc {

namespace fs = std::filesystem;

// What the list of a run holds.
enum class ToolRunItems {
  kFiles,             // the listed files (the top folder's own, or the whole tree's)
  kFoldersWithFiles,  // the folders that directly hold a listed file (the top folder alone, or every one)
};

struct ToolRunRequest {
  std::string source;       // the folder to read, as chosen
  std::string destination;  // the folder to write into, as chosen
  std::vector<std::string> extensions;
  bool includeSubfolders = true;
  ToolRunItems items = ToolRunItems::kFiles;
  int progressEvery = 1;  // the sink hears every Nth item (and the last)
};

// One entry of the list with where its outputs go.
struct ToolRunItem {
  int index = 0;                       // from 0, in list order
  const FileTreeNode* node = nullptr;  // the file (or folder) in the run's tree
  // The output folder: destination + "/" + RebasePath(parent's full path,
  // source, source name); for the top folder itself, the destination.
  std::string outputFolder;
};

enum class ToolItemOutcome {
  kDone,    // handled (written, copied, measured, or passed over as the tool does)
  kFailed,  // failed: logged and listed; no progress for it
};

// Told from the worker thread.
class IToolRunSink {
 public:
  virtual ~IToolRunSink() = default;
  // At the start with 0 (on the starting thread), after an item and once
  // more at the end with done == total (on the worker).
  virtual void OnProgress(int done, int total) = 0;
  // The worker's last word: the end step's notice (empty for none) and
  // whether the run was stopped before its end.
  virtual void OnEnd(const std::string& notice, bool stopped) = 0;
};

enum class ToolRunStart {
  kStarted,  // the worker runs
  kNothing,  // no item in the list: nothing started
  kRefused,  // a folder was refused: Refusal() says why
};

// What a tool window asks for when a folder edit is empty.
inline constexpr char kAskSourceFolder[] = "请选择要处理的图片所在文件夹.";
inline constexpr char kAskDestinationFolder[] = "请选择结果要保存到的文件夹.";
// The refusals of a start.
inline constexpr char kRefuseRootSource[] = "要处理的目录 不能是根目录.";
inline constexpr char kRefuseOverSource[] = "结果会覆盖原图片，请选择其他保存目录.";

// The tools' progress and completion lines: "已处理了done张, 共total张" while
// running; the completion with six closing asterisks (A3, cut in half,
// statistics) or twelve (seals, renaming by folder).
std::string ToolProgressText(int done, int total);
std::string ToolDoneText(int done, unsigned seconds);
std::string ToolDoneTextLong(int done, unsigned seconds);

// A tolerance text read as the A3 and statistics windows read it (a leading
// number, else 0); false, `tolerance` unchanged, when it is outside [0, 50]
// (or not a number, as "nan").
bool ReadTolerancePercent(const std::string& text, float& tolerance);
inline constexpr char kRefuseTolerance[] = "请填入合法的百分比,[0,50].";

class CToolRun {
 public:
  using Body = std::function<ToolItemOutcome(CToolRun& run, const ToolRunItem& item)>;
  // The end step after the last item (not after a stop); returns a notice.
  using EndStep = std::function<std::string(CToolRun& run)>;

  CToolRun() = default;
  ~CToolRun();  // joins the worker
  CToolRun(const CToolRun&) = delete;
  CToolRun& operator=(const CToolRun&) = delete;

  // On the UI thread. Joins the previous worker, checks the folders, lists
  // the items once and starts the worker. The sink must outlive the run.
  ToolRunStart Start(const ToolRunRequest& request, IToolRunSink& sink, Body body, EndStep end = {});

  // True from a start until the worker has told OnEnd.
  bool Running() const { return m_running.load(); }
  void RequestStop() { m_stop.store(true); }
  bool StopRequested() const { return m_stop.load(); }
  // Waits for the worker (nothing when none).
  void Join();

  // ---- Of the last start ----
  const std::string& Refusal() const { return m_refusal; }
  const std::string& Source() const { return m_request.source; }
  const std::string& Destination() const { return m_request.destination; }
  const std::string& SourceName() const { return m_sourceName; }
  int Total() const { return static_cast<int>(m_items.size()); }
  const std::vector<ToolRunItem>& Items() const { return m_items; }
  CFileFinder& Finder() { return m_finder; }
  // Whole seconds since the start.
  unsigned ElapsedSeconds() const;

  // ---- For the body, on the worker ----

  // True when `path` is a source file of the run's tree (canonically).
  bool IsSource(const fs::path& path);
  // False, with the reason, when writing `target` would land on a source
  // file of the run; the caller fails that item.
  bool WriteGuard(const fs::path& target, std::string& why);
  // Copies a file unchanged through a temporary name beside the target,
  // replacing a file of that name; guarded as above.
  bool CopyFile(const fs::path& source, const fs::path& target, std::string& why);
  // Writes `target` through a temporary name beside it; guarded as above.
  bool WriteReplacing(const fs::path& target, const std::function<bool(const fs::path&)>& write,
                      std::string& why);

  // Items that failed, "PATH: reason", in the order they failed (read after
  // the end).
  std::vector<std::string> FailedItems() const;
  // Records a failed item (the body calls it before returning kFailed, or
  // for a failure it goes on from).
  void Fail(const std::string& path, const std::string& why);

 private:
  bool CheckFolders();
  void BuildList();
  void Work(IToolRunSink& sink, Body body, EndStep end);
  void CollectSources();

  ToolRunRequest m_request;
  std::string m_sourceName;
  std::string m_refusal;
  CFileFinder m_finder;
  std::vector<ToolRunItem> m_items;
  std::chrono::steady_clock::time_point m_started{};

  bool m_sourcesReady = false;  // the canonical sources, gathered at the first write
  std::unordered_set<std::string> m_sources;

  mutable std::mutex m_failedLock;
  std::vector<std::string> m_failed;

  std::thread m_thread;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stop{false};
};

}  // namespace velodoc
