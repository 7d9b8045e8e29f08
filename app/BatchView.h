#pragma once
// What the main window and the batch controller need of each other, and what
// the controller needs of the inspection results. The window implements
// IBatchView and shows what the controller reports; the controller implements
// IBatchControl and owns the batch: its checks and their messages, the file
// list, the jobs, the worker pool, the counters, the run state, the progress
// texts and the failed-file list. Every call comes on the UI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "inspection/DetectResult.h"

namespace velodoc {

class CBatchMessagePump;
class IInspectionResults;

// The window's inputs of a start, read when the start is asked for.
struct BatchInputs {
  std::string srcDir;            // edit 1000 (the chosen source folder)
  std::string dstDir;            // edit 1008 (the chosen destination folder)
  bool includeSubDirs = true;    // box 1162 "包含子目录"
  bool reprocessAll = true;      // box 1164 "全部重新处理"
  bool saveToNewDir = false;     // radio 1145 "保存到新目录"
  bool autoDetect = false;       // box 5146 "自动检测新文件"
  int concurrency = 0;           // the number of the selected entry of list 1091; 0 when none is selected
  bool processTab = true;        // the processing tab is shown
  std::string continuationFile;  // the inspection window's earlier result file to continue; empty: none
  std::string scanDir;           // the scanning window's scan folder (blank-page search)
};

class IBatchView {
 public:
  virtual ~IBatchView() = default;

  virtual BatchInputs ReadBatchInputs() = 0;
  // A message box with an OK button.
  virtual void ShowMessageBox(const std::string& text, const std::string& caption) = 0;
  // The progress line (control 1009) and the status line (control 1096).
  virtual void SetProgressText(const std::string& text) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  // The run state's display: 0 idle (start button by tab, enabled; status line
  // emptied; live-result button hidden), 1 and 2 busy; the tab buttons are
  // enabled exactly at 0.
  virtual void ShowRunState(int state) = 0;
  // The start button's text and enabled state (the pending stop).
  virtual void SetStartButton(const std::string& text, bool enabled) = 0;
  // Button 15 "实时结果", shown while an inspection runs.
  virtual void ShowLiveResultButton(bool /*shown*/) {}
  // The scanning window's blank-page search (only when that window is shown).
  virtual void ShowBlankPageSearchProgress(int /*total*/, int /*done*/) {}
  virtual void AddBlankPageRow(const std::string& /*path*/, const std::string& /*fileName*/) {}
  // WM_OPEN_MANUAL_DLG.
  virtual void OpenManualWindow() {}
  // The inspection results the window keeps (its inspection model), handed
  // to the controller it builds; null: an inspection keeps nothing.
  virtual IInspectionResults* InspectionResults() { return nullptr; }
};

// The batch controller as the window sees it.
class IBatchControl {
 public:
  virtual ~IBatchControl() = default;

  // The start button and WM_TOGGLE_BATCH: starts a batch when idle (reading
  // IBatchView::ReadBatchInputs), asks a running one to stop.
  virtual void StartOrStop() = 0;
  // The scanning window's blank-page search of BatchInputs::scanDir; only
  // when idle.
  virtual void StartBlankPageSearch() = 0;
  // The button run state: 0 idle (also while a stop is pending), 1 running,
  // 2 watching for new files or searching blank pages for the scanning window.
  virtual int RunState() const = 0;
  // A pool whose end (WM_WORKERS_DONE) has not yet been handled.
  virtual bool PoolAlive() const = 0;
  // Closing the window: true when no worker is alive and it may close now.
  // Otherwise the batch is stopped, `closed` runs on the UI thread once the
  // last worker has left (the window keeps handling its events meanwhile),
  // and the result is false.
  virtual bool RequestClose(std::function<void()> closed) = 0;
  // A batch message that was sent or posted to the window (WM_BATCH_PROGRESS,
  // WM_IMAGE_DONE, WM_READ_SOURCE, WM_WORKERS_DONE, WM_CHECK_RESULT); the
  // result goes back to a sender.
  virtual intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) = 0;
  // The queue the workers post to, which the window drains on its thread;
  // null for a controller that posts its messages to the window itself.
  virtual CBatchMessagePump* MessagePump() { return nullptr; }
};

// Builds the window's controller; the window passes itself.
using BatchControlFactory = std::function<std::unique_ptr<IBatchControl>(IBatchView& view)>;

// The inspection's result list, its run header, the earlier result file to
// continue and the result file. CInspectionResults (app/InspectionResults.h)
// implements it over the inspection model; CInspectionRecorder keeps the
// measurements in memory as they arrive.
class IInspectionResults {
 public:
  virtual ~IInspectionResults() = default;
  virtual std::string InspectedFolder() const = 0;
  virtual void ClearResults() = 0;
  virtual void SetRun(const std::string& folder, int foundCount) = 0;
  // Fills the run header that the inspection settings window keeps.
  virtual void FillRunHeader() = 0;
  // Reads an earlier result file into the result browser and the list; an
  // empty or unreadable name changes nothing.
  virtual void ReadContinuationFile(const std::string& file) = 0;
  // The inspected folder of the run header the result browser loaded last.
  virtual std::string LoadedHeaderFolder() const = 0;
  // The items' paths (relative to the inspected folder).
  virtual std::vector<std::string> ItemPaths() const = 0;
  // One measurement: the image's relative path, exactly one check bit and
  // that bit's values, every other field 0.
  virtual void AddDetectResult(const DetectResultItem& item) = 0;
  // Writes the result file (nothing for an empty list).
  virtual void SaveDetectResults() = 0;
  // Where the run's failed list goes (an inspection writes nothing into its
  // source tree); empty: nowhere.
  virtual std::string FailedListFolder() const { return {}; }
};

// Keeps the inspection items in memory in the order they arrive; reads no
// files and writes none.
class CInspectionRecorder : public IInspectionResults {
 public:
  std::string InspectedFolder() const override { return m_folder; }
  void ClearResults() override { m_items.clear(); }
  void SetRun(const std::string& folder, int foundCount) override {
    m_folder = folder;
    m_nFound = foundCount;
  }
  void FillRunHeader() override { ++m_nHeaderFills; }
  void ReadContinuationFile(const std::string& /*file*/) override {}
  std::string LoadedHeaderFolder() const override { return m_loadedFolder; }
  std::vector<std::string> ItemPaths() const override {
    std::vector<std::string> paths;
    for (const DetectResultItem& item : m_items) paths.push_back(item.path);
    return paths;
  }
  void AddDetectResult(const DetectResultItem& item) override { m_items.push_back(item); }
  void SaveDetectResults() override { ++m_nSaves; }

  const std::vector<DetectResultItem>& Items() const { return m_items; }
  int FoundCount() const { return m_nFound; }
  int SaveCount() const { return m_nSaves; }
  int HeaderFills() const { return m_nHeaderFills; }
  void SetLoadedHeaderFolder(std::string folder) { m_loadedFolder = std::move(folder); }
  void SetItems(std::vector<DetectResultItem> items) { m_items = std::move(items); }

 private:
  std::string m_folder;
  std::string m_loadedFolder;
  int m_nFound = 0;
  int m_nSaves = 0;
  int m_nHeaderFills = 0;
  std::vector<DetectResultItem> m_items;
};

}  // namespace velodoc
