#pragma once
// What the main window and the batch controller need of each other. The
// window gathers its controls into a start request and shows what the
// controller reports; the controller owns the batch: its checks and their
// messages, the file list, the jobs, the worker pool, the counters, the
// progress texts and the failed-file list. Everything here runs on the UI
// thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace velodoc {

// The window's controls as they stand when the start button is pressed.
struct BatchStartRequest {
  int mode = 0;                     // 0 processing (processing tab), 1 inspection (inspection tab)
  std::filesystem::path sourceDir;  // edit 1000 "要处理的目录"
  std::filesystem::path destDir;    // edit 1008 "保存到目录"
  bool saveToNewDir = false;        // radio 1145 "保存到新目录"
  bool includeSubDirs = true;       // box 1162 "包含子目录"
  bool reprocessAll = true;         // box 1164 "全部重新处理"
  bool autoDetect = false;          // box 5146 "自动检测新文件"
  int workerCount = 0;              // the number of the selected entry of list 1091
};

// The main window as the controller sees it.
class CBatchView {
 public:
  virtual ~CBatchView() = default;

  // The button run state: 0 idle, 1 running, 2 watching for new files or
  // searching blank pages for the scanning window.
  virtual int RunState() const = 0;
  // Stores the state and shows it on the start button and the tabs.
  virtual void SetRunState(int state) = 0;
  // Stores the state and changes nothing on screen (a stop request, the
  // blank-page search).
  virtual void StoreRunState(int state) = 0;
  // A stop was requested: the start button reads "正结束，请等待" and is
  // disabled until SetRunState makes the window idle again.
  virtual void ShowStopPending() = 0;

  virtual bool IsProcessTab() const = 0;
  virtual void SetProgressText(const std::string& text) = 0;  // progress line 1009
  virtual void SetStatusText(const std::string& text) = 0;    // status line 1096
  virtual void ShowLiveResultButton(bool show) = 0;           // button 15 "实时结果"

  // Owner of the controller's message boxes.
  virtual QWidget* BoxOwner() = 0;

  // The last worker of a pool has left (called after the controller handled
  // WM_WORKERS_DONE); a window that waits for its workers to close goes on.
  virtual void BatchWorkersLeft() = 0;
};

// The batch controller as the window sees it.
class CBatchControl {
 public:
  virtual ~CBatchControl() = default;

  // The start button (or WM_TOGGLE_BATCH) while the window is idle: checks
  // the request (each refusal is the controller's message box) and starts
  // the pool; does nothing while workers of the previous pool are alive.
  virtual void Start(const BatchStartRequest& request) = 0;
  // The start button (or WM_TOGGLE_BATCH) while a batch runs: asks the
  // workers to stop (through ShowStopPending and StoreRunState(0)); a
  // blank-page search is not stopped from here.
  virtual void RequestStop() = 0;
  // True while a worker of the last pool has not left.
  virtual bool WorkersAlive() const = 0;
  // The batch messages the workers and engines send to the window:
  // WM_BATCH_PROGRESS, WM_IMAGE_DONE, WM_READ_SOURCE, WM_WORKERS_DONE and
  // WM_CHECK_RESULT. The result goes back to a sender.
  virtual intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) = 0;
};

// Builds the window's controller; the window passes itself.
using BatchControlFactory = std::function<std::unique_ptr<CBatchControl>(CBatchView& view)>;

}  // namespace velodoc
