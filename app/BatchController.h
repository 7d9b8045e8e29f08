#pragma once
// The batch controller: runs a batch over a folder of page images on a pool of
// worker threads, in one of three modes (processing, inspection, the scanning
// window's blank-page search), optionally watching the folder for new files.
// It owns the file list, the job table, the counters, the progress line, the
// failed-file list and the pool. It has no widgets: the window shows what it
// reports through IBatchView and feeds it the messages of its pump.
//
// Threads: every public function runs on the UI thread. Workers read the
// source, run the engine and write the result themselves; the UI thread keeps
// the books when their messages arrive. Lock order: m_csFailed and
// m_csFileList are each taken before the job table's lock, never after it, and
// never one inside the other; no thread waits for the UI thread while it holds
// one of them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/BatchJobTable.h"
#include "app/BatchMessages.h"
#include "app/BatchView.h"
#include "app/FileFinder.h"
#include "app/PageEngine.h"

namespace velodoc {

// The rescan timer of an auto-detect batch.
inline constexpr unsigned kRescanTimerId = 10;
inline constexpr std::chrono::milliseconds kRescanPeriod{1000};
// An idle auto-detect worker looks for new jobs at least this often.
inline constexpr std::chrono::milliseconds kIdleWorkerPoll{100};

struct BatchControllerOptions {
  int processorCount = 0;        // 0: the machine's logical processors
  bool requireOperation = true;  // a processing start needs an enabled operation
  std::string appName;  // caption of the notices that carry the program's name; empty: the executable's name
};

class CBatchController : public IBatchControl {
 public:
  CBatchController(IBatchView& view, IPageEngineFactory& factory, IInspectionResults* inspection = nullptr,
                   BatchControllerOptions options = {});
  // The same over engines that the controller owns (not null).
  CBatchController(IBatchView& view, std::unique_ptr<IPageEngineFactory> factory,
                   IInspectionResults* inspection = nullptr, BatchControllerOptions options = {});
  // Stops a pool that is still alive and joins it without waiting for the UI
  // (queued messages and their engines are dropped). Hosts close through
  // RequestClose so that the workers' last images are still counted.
  ~CBatchController() override;
  CBatchController(const CBatchController&) = delete;
  CBatchController& operator=(const CBatchController&) = delete;

  CBatchMessagePump& Pump() { return m_pump; }
  CBatchMessagePump* MessagePump() override { return &m_pump; }
  // The one switch of the batch's messages (the pump calls it).
  void OnMessage(BatchMessage& message);
  // A message that reached the window goes through the same switch. It
  // carries no engine: engines travel only inside the pump's messages.
  intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

  // The start button and WM_TOGGLE_BATCH: starts when idle, asks a running
  // batch to stop.
  void StartOrStop() override;
  void StartBlankPageSearch() override;
  // Mode 0 processing, 1 inspection, 2 blank-page search (the scanning window
  // calls it with 2 while the run state is 0).
  void StartBatch(int mode);
  bool ValidateBatchInput(int mode, const BatchInputs& inputs);
  void ShowProgress(int done);
  void WriteFailedList();
  void RescanSourceFolder();

  // Closing the window: true when no worker is alive and it may close now.
  // Otherwise the batch is stopped, `closed` runs once the last worker has
  // left (while the UI thread keeps dispatching), and the result is false.
  bool RequestClose(std::function<void()> closed) override;

  // A pool whose WM_WORKERS_DONE has not yet been handled.
  bool PoolAlive() const override { return m_bPoolAlive; }

  // What the window and the scanning window read.
  int RunState() const override { return m_nRunState; }
  int32_t BatchRunStateValue() const { return m_nBatchRunState.load(); }
  int Total() const { return m_nTotal; }
  int Processed() const;
  int Failed() const;
  std::vector<std::string> FailedList() const;
  uint64_t BatchNumber() const { return m_nBatchNo; }
  void SetBatchNumber(uint64_t number) { m_nBatchNo = number; }
  const CBatchJobTable& JobTable() const { return m_jobTable; }
  int WorkerThreads() const { return static_cast<int>(m_workers.size()); }
  const std::string& BatchSrcDir() const { return m_strBatchSrcDir; }
  const std::string& BatchDstDir() const { return m_strBatchDstDir; }
  size_t FileListSize() const;

 private:
  friend void BatchWorkerProc(CBatchController& controller);
  friend void ScanWorkerProc(CBatchController& controller);

  // The window's run state and its display.
  void SetRunState(int state);
  void RequestStop();

  // Start helpers.
  void BuildFileList(int mode);
  // Whether a folder (of the tree, or an output folder) carries the
  // output-folder marker, by its path, looked up once per folder and build of
  // the list.
  using MarkedFolders = std::unordered_map<std::string, bool>;
  bool KeepCandidate(const FileTreeNode& node, const FileTreeNode& root, bool nameRule, bool outputTreeRule,
                     bool outputExistsTest, MarkedFolders& marked) const;
  // The files a list is built from: every file of the tree with subfolders,
  // else the root's own entries.
  std::vector<FileTreeNode*> CandidateFiles(const CFileFinder& finder, const FileTreeNode& root) const;
  // Whether a file whose output exists is left out: not when every page is
  // processed again, nor in a batch that saves nothing (the blank-page search).
  bool SkipsExistingOutputs() const;
  bool InsideOutputTree(const FileTreeNode& node) const;
  bool OutputExists(const FileTreeNode& node, const FileTreeNode& root, const std::string& dst,
                    MarkedFolders& marked) const;
  void StartBatchWorkers(int requested);
  void FillJobs();
  void StartWorkers(int requested);
  void JoinWorkers();
  void RebuildFileIndex();
  void AppendNewJobs(std::vector<FileTreeNode*> list, std::unique_ptr<CFileFinder> finder);

  // Message handlers.
  void OnImageDone(BatchMessage& message);
  void OnCheckResult(BatchMessage& message);
  void OnWorkersDone(int32_t mode);

  // Worker side (JobProcessor.cpp).
  struct JobPlace {
    std::string sourcePath;
    std::string outDir;
    std::string outName;
  };
  enum class JobEnd { kHandedBack, kUnreadable, kUndecodable, kUnsafeOutput, kNotWritten };
  void ProcessJobByIndex(int index, std::unique_ptr<IPageEngine> engine);
  void ProcessJobByPath(const std::string& path, std::unique_ptr<IPageEngine> engine);
  // Runs the job and, in processing, writes its result; `why` says why a job
  // that was not handed back failed.
  JobEnd RunJob(const JobPlace& place, int index, std::unique_ptr<IPageEngine>& engine, std::string& why);
  void HandBack(std::unique_ptr<IPageEngine> engine, int index);
  void FailJobByIndex(const JobPlace& place, bool copySource);
  void FailJobByPath(const std::string& path);
  void PostStatus(const std::string& path);
  void WriteFailedListLocked();
  bool OutputIsSafe(const JobPlace& place) const;
  // The output-folder rule on a worker (PrepareOutputFolder below the
  // destination, or beside the source folder), under m_csOutputFolders so
  // that no worker sees a folder that another is still marking.
  bool ReadyOutputFolder(const std::string& outDir, bool create, std::string& why);

  std::unique_ptr<IPageEngineFactory> m_ownedFactory;  // the engines, when the controller owns them
  IBatchView& m_view;
  IPageEngineFactory& m_factory;
  IInspectionResults* m_inspection;
  BatchControllerOptions m_options;
  CBatchMessagePump m_pump;

  // Fields of a batch.
  std::string m_strBatchSrcDir;  // folder enumerated (normalised); the scan folder for a search
  std::string m_strBatchDstDir;  // destination validated at the start; empty when saving beside
  CFileFinder m_finder;
  std::vector<FileTreeNode*> m_fileList;                     // guarded by m_csFileList
  std::unordered_map<std::string_view, size_t> m_fileIndex;  // path -> first index in m_fileList
  FileTreeNode* m_pRootNode = nullptr;
  int m_nTotal = 0;
  int m_nProcessed = 0;  // guarded by m_csFailed
  int m_nFailed = 0;     // guarded by m_csFailed
  int m_nRunState = 0;
  CBatchJobTable m_jobTable;
  bool m_bIncludeSubDirs = true;
  bool m_bReprocessAll = true;
  bool m_bBatchSaveToNew = false;
  std::chrono::steady_clock::time_point m_dwStartTick;
  std::string m_szSrcDir, m_szDstDir;  // the window's chosen folders at the last start
  bool m_bSaveToNewDir = false;        // the window's save target at the last start
  std::atomic<int32_t> m_nBatchRunState{kBatchStopped};
  mutable std::mutex m_csFileList;
  std::unique_ptr<CFileFinder> m_pRescanFinder;
  mutable std::mutex m_csFailed;
  std::vector<std::string> m_failedList;  // guarded by m_csFailed
  std::string m_failedListFolder;         // where m_failedList is written; guarded by m_csFailed
  uint64_t m_nBatchNo = 0;
  bool m_bProcessTab = true;

  // Further state of this implementation.
  int m_nConcurrency = 0;
  std::string m_outputTreePrefix;  // source = destination: the output tree inside the source
  std::mutex m_csOutputFolders;    // creating and marking output folders
  std::shared_ptr<const BatchRunSetup> m_setup;
  std::vector<std::thread> m_workers;
  bool m_bPoolAlive = false;
  bool m_bCompletionShown = false;  // the completion text of this batch is on the line
  std::function<void()> m_onClosed;
};

// Thread procedures of the pool.
void BatchWorkerProc(CBatchController& controller);
void ScanWorkerProc(CBatchController& controller);

}  // namespace velodoc
