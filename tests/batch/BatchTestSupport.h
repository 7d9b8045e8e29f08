#pragma once
// Test doubles of the batch: a recording window, a fake engine that really
// reads its source and writes an output file, and small folder fixtures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/BatchController.h"
#include "app/OutputPaths.h"
#include "core/Files.h"
#include "core/Operations.h"
#include "core/ProcessSettings.h"

namespace velodoc::batchtest {

// A fresh folder below the temporary folder, removed with the object.
class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    static std::atomic<int> counter{0};
    m_path = fs::temp_directory_path() /
             ("velodoc_batch_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const fs::path& path() const { return m_path; }
  std::string str() const { return PathToUtf8(m_path); }

 private:
  fs::path m_path;
};

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A path in single quotes for the shell.
inline std::string Quoted(const fs::path& p) {
  return "'" + PathToUtf8(p) + "'";
}

// What a command run through the shell printed on its standard output, line
// by line, and pclose's status (-1 when the shell could not be started).
struct ShellOutput {
  std::vector<std::string> lines;
  int status = -1;
};

inline ShellOutput RunThroughShell(const std::string& command) {
  ShellOutput run;
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return run;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  run.status = ::pclose(out);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  return run;
}

// Page files the fake engine can "decode": a JPEG from FF D8 to FF D9, a PNG or
// TIFF with its signature and a body, a BMP starting with "BM".
inline std::string GoodPage(const std::string& extension, const std::string& body) {
  if (extension == "jpg") return std::string("\xFF\xD8", 2) + body + std::string("\xFF\xD9", 2);
  if (extension == "png") return std::string("\x89PNG\r\n\x1A\n", 8) + body;
  if (extension == "tif" || extension == "tiff") return std::string("II*\0", 4) + body;
  return "BM" + body;
}

inline bool Decodable(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string s(bytes.begin(), bytes.end());
  std::string ext = FileExtensionOf(name);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "jpg" || ext == "jpeg")
    return s.size() >= 4 && s.compare(0, 2, "\xFF\xD8") == 0 && s.compare(s.size() - 2, 2, "\xFF\xD9") == 0;
  if (ext == "png") return s.size() > 8 && s.compare(0, 8, std::string("\x89PNG\r\n\x1A\n", 8)) == 0;
  if (ext == "tif" || ext == "tiff")
    return s.size() > 4 && (s.compare(0, 4, std::string("II*\0", 4)) == 0 || s.compare(0, 4, "MM\0*") == 0);
  if (ext == "bmp") return s.size() > 2 && s.compare(0, 2, "BM") == 0;
  return false;
}

// Holds workers inside their runs until the test opens it.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> l(m_lock);
    ++m_waiting;
    m_changed.notify_all();
    m_changed.wait(l, [this] { return m_open; });
  }
  void Open() {
    std::lock_guard<std::mutex> l(m_lock);
    m_open = true;
    m_changed.notify_all();
  }
  // Waits until `count` workers are held.
  bool WaitForWaiting(int count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> l(m_lock);
    return m_changed.wait_for(l, timeout, [&] { return m_waiting >= count; });
  }
  int Waiting() {
    std::lock_guard<std::mutex> l(m_lock);
    return m_waiting;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_open = false;
  int m_waiting = 0;
};

// What every engine of a factory shares: the files written, the calls made and
// hooks that tests use to hold or inspect the workers.
struct FakeWorld {
  std::mutex lock;
  std::map<std::string, int> writes;                      // output path -> times written
  std::map<std::string, int> deletions;                   // output path -> times deleted
  std::map<std::string, std::vector<std::string>> calls;  // source path -> the engine's calls
  std::vector<int32_t> createdModes;
  int running = 0, maxRunning = 0;
  std::set<std::thread::id> runThreads;  // the workers that ran an image
  std::atomic<int> engines{0};
  std::atomic<int> alive{0};
  std::atomic<int> runs{0};                       // images that reached a run
  std::function<void(const std::string&)> onRun;  // called on the worker before a run (no lock held)
  InspectionMeasurements measurements;
  int beginBatchCalls = 0;
  BatchRunSetup lastSetup;

  int WriteCount(const std::string& path) {
    std::lock_guard<std::mutex> l(lock);
    auto it = writes.find(path);
    return it == writes.end() ? 0 : it->second;
  }
  std::vector<std::string> CallsOf(const std::string& source) {
    std::lock_guard<std::mutex> l(lock);
    return calls[source];
  }
};

class FakePageEngine : public IPageEngine {
 public:
  explicit FakePageEngine(FakeWorld& world, const BatchRunSetup& setup = {})
      : m_world(world), m_prepare(setup.prepareOutputFolder) {
    ++m_world.engines;
    ++m_world.alive;
  }
  ~FakePageEngine() override {
    std::lock_guard<std::mutex> l(m_world.lock);
    auto& log = m_world.calls[m_source];
    log.insert(log.end(), m_calls.begin(), m_calls.end());
    --m_world.alive;
  }

  void SetMode(int32_t mode) override { m_mode = mode; }
  int32_t Mode() const override { return m_mode; }
  void SetSourcePath(const std::string& path) override { m_source = path; }
  const std::string& SourcePath() const override { return m_source; }
  void SetUserOrder(bool on) override { m_calls.push_back(on ? "UserOrder:1" : "UserOrder:0"); }

  bool ReadWholeFile(const std::string& path) override {
    m_calls.push_back("ReadWholeFile");
    if (GetFileNameFromPath(path).find("unreadable") != std::string::npos) return false;
    return ReadFileBytes(PathFromUtf8(path), m_bytes, 1u << 30);
  }
  bool LoadImageFile(const std::string& path, bool /*firstLoad*/) override {
    m_calls.push_back("LoadImageFile");
    m_decoded = Decodable(GetFileNameFromPath(path), m_bytes);
    return m_decoded;
  }
  bool RunOrderedOperations(const std::string& path, const std::string& outDir, const std::string& outName,
                            int job, bool firstLoad) override {
    if (!LoadImageFile(path, firstLoad)) return false;
    m_calls.push_back("RunOrderedOperations");
    Run(outDir, outName, job);
    return true;
  }
  bool RunOperations(const std::string& /*path*/, const std::string& outDir, const std::string& outName,
                     int job) override {
    m_calls.push_back("RunOperations");
    Run(outDir, outName, job);
    // A page whose name says so fails in its run (a later frame, say).
    return GetFileNameFromPath(m_source).find("failsrun") == std::string::npos;
  }
  void InspectImage(const std::string& outDir, const std::string& outName, int job) override {
    m_calls.push_back("InspectImage");
    Run(outDir, outName, job);
  }
  void MakeLevelledCopy(float, float) override { m_calls.push_back("MakeLevelledCopy"); }

  // As the savers do: the folder made ready by the batch's rule (or one
  // level created), then the result through a temporary file.
  bool WriteResults() override {
    m_calls.push_back("WriteResults");
    if (m_prepare) {
      if (!m_prepare(m_outDir, m_error)) return false;
    } else {
      std::error_code ec;
      fs::create_directory(PathFromUtf8(m_outDir), ec);
    }
    const std::string target = m_outDir + "/" + m_outName;
    const std::string result = "RESULT\n" + std::string(m_bytes.begin(), m_bytes.end());
    if (!WriteFileBytesAtomically(PathFromUtf8(target), result.data(), result.size())) {
      m_error = target + ": cannot be written";
      return false;
    }
    std::lock_guard<std::mutex> l(m_world.lock);
    ++m_world.writes[target];
    return true;
  }
  bool DeleteBlankPageOutput() override {
    m_calls.push_back("DeleteBlankPageOutput");
    const std::string target = m_outDir + "/" + m_outName;
    std::error_code ec;
    fs::remove(PathFromUtf8(target), ec);
    if (ec) {
      m_error = target + ": " + ec.message();
      return false;
    }
    std::lock_guard<std::mutex> l(m_world.lock);
    ++m_world.deletions[target];
    return true;
  }
  std::string SaveError() const override { return m_error; }
  bool FoundBlankPage() const override {
    return GetFileNameFromPath(m_source).find("blank") != std::string::npos;
  }
  InspectionMeasurements Measurements() const override { return m_world.measurements; }

 private:
  void Run(const std::string& outDir, const std::string& outName, int /*job*/) {
    m_outDir = outDir;
    m_outName = outName;
    {
      std::lock_guard<std::mutex> l(m_world.lock);
      m_world.maxRunning = std::max(m_world.maxRunning, ++m_world.running);
      m_world.runThreads.insert(std::this_thread::get_id());
    }
    ++m_world.runs;
    if (m_world.onRun) m_world.onRun(m_source);
    std::lock_guard<std::mutex> l(m_world.lock);
    --m_world.running;
  }

  FakeWorld& m_world;
  int32_t m_mode = 0;
  std::string m_source;
  std::vector<uint8_t> m_bytes;
  bool m_decoded = false;
  std::string m_outDir, m_outName;
  std::vector<std::string> m_calls;
  std::function<bool(const std::string&, std::string&)> m_prepare;
  std::string m_error;
};

class FakeEngineFactory : public IPageEngineFactory {
 public:
  FakeWorld world;
  void BeginBatch(const BatchRunSetup& setup) override {
    world.lastSetup = setup;
    ++world.beginBatchCalls;
  }
  std::unique_ptr<IPageEngine> CreateEngine(const BatchRunSetup& setup) override {
    {
      std::lock_guard<std::mutex> l(world.lock);
      world.createdModes.push_back(setup.mode);
    }
    return std::make_unique<FakePageEngine>(world, setup);
  }
};

// The window: answers the inputs the test set and records what it is shown.
class RecordingView : public IBatchView {
 public:
  BatchInputs inputs;
  std::vector<std::pair<std::string, std::string>> boxes;  // text, caption
  std::vector<std::string> progress;
  std::vector<std::string> status;
  std::vector<int> runStates;
  std::vector<std::pair<std::string, bool>> startButton;
  std::vector<std::pair<int, int>> searchProgress;
  std::vector<std::string> blankRows;
  int liveShown = 0, liveHidden = 0;

  BatchInputs ReadBatchInputs() override { return inputs; }
  void ShowMessageBox(const std::string& text, const std::string& caption) override {
    boxes.emplace_back(text, caption);
  }
  void SetProgressText(const std::string& text) override { progress.push_back(text); }
  void SetStatusText(const std::string& text) override { status.push_back(text); }
  void ShowRunState(int state) override { runStates.push_back(state); }
  void SetStartButton(const std::string& text, bool enabled) override {
    startButton.emplace_back(text, enabled);
  }
  void ShowLiveResultButton(bool shown) override { ++(shown ? liveShown : liveHidden); }
  void ShowBlankPageSearchProgress(int total, int done) override { searchProgress.emplace_back(total, done); }
  void AddBlankPageRow(const std::string& path, const std::string& fileName) override {
    blankRows.push_back(path + "|" + fileName);
  }
  std::string LastProgress() const { return progress.empty() ? std::string() : progress.back(); }
};

// Keeps the process-wide settings and order as a test found them.
class SettingsGuard {
 public:
  SettingsGuard() : m_settings(TheProcessSettings()), m_order(OperationOrder()) {}
  ~SettingsGuard() {
    TheProcessSettings() = m_settings;
    OperationOrder() = m_order;
  }

 private:
  ProcessSettings m_settings;
  std::vector<OperationOrderEntry> m_order;
};

// Makes `folder` (created when missing) an output folder of an earlier batch.
inline void MarkAsOutputFolder(const fs::path& folder) {
  WriteFile(folder / kOutputFolderMarker, "earlier batch\n");
}

// `count` good JPEG pages p0.jpg, p1.jpg, ... in `folder`.
inline void WritePages(const fs::path& folder, int count) {
  for (int i = 0; i < count; ++i)
    WriteFile(folder / ("p" + std::to_string(i) + ".jpg"), GoodPage("jpg", "x"));
}

// A controller over a recording view and a fake engine.
struct Harness {
  explicit Harness(BatchControllerOptions options = {}, bool withInspection = false)
      : controller(view, factory, withInspection ? &inspection : nullptr, Defaults(std::move(options))) {}

  static BatchControllerOptions Defaults(BatchControllerOptions options) {
    if (options.processorCount == 0) options.processorCount = 8;
    if (options.appName.empty()) options.appName = "velodoc";
    return options;
  }

  // Processing into `dst` (empty: beside the sources), which is created.
  void Folders(const std::string& src, const std::string& dst) {
    if (!dst.empty()) fs::create_directories(PathFromUtf8(dst));
    view.inputs.srcDir = src;
    view.inputs.dstDir = dst;
    view.inputs.saveToNewDir = !dst.empty();
    if (view.inputs.concurrency == 0) view.inputs.concurrency = 4;
  }

  // Starts a batch from `src` into `dst` with `workers` workers that each hold
  // their page at the gate; true once that many are waiting there.
  bool StartHeld(Gate& gate, const std::string& src, const std::string& dst, int workers) {
    factory.world.onRun = [&gate](const std::string&) { gate.Wait(); };
    Folders(src, dst);
    view.inputs.concurrency = workers;
    controller.StartOrStop();
    return gate.WaitForWaiting(workers);
  }

  // Dispatches until the pool has ended and nothing is queued.
  bool RunUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    return RunUntil([this] { return !controller.PoolAlive() && controller.Pump().QueuedCount() == 0; },
                    timeout);
  }
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      controller.Pump().PumpFor(std::chrono::milliseconds(20));
    }
    return true;
  }

  SettingsGuard guard;
  RecordingView view;
  FakeEngineFactory factory;
  CInspectionRecorder inspection;
  CBatchController controller;
};

// The failed-file lists in a folder, every line of every one.
inline std::vector<std::string> FailedListLines(const fs::path& folder) {
  std::vector<std::string> lines;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = PathToUtf8(entry.path().filename());
    if (name.rfind("image_failed_", 0) != 0) continue;
    const std::string text = ReadFile(entry.path());
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find("\r\n", start);
      if (end == std::string::npos) {
        lines.push_back(text.substr(start));
        break;
      }
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
  }
  return lines;
}

}  // namespace velodoc::batchtest
