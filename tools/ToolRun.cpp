/*
 * Runs a batch job: the calling thread checks the folders and fixes the item list, then one worker
 * passes each item to the tool's body and reports to the sink. List and request are changed only
 * after the previous worker is joined, so the worker reads them without a lock; the stop flag is
 * atomic and the failure list has a mutex. The write helpers all pass through one guard that
 * compares the target with the source files.
 */
#include "tools/ToolRun.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <system_error>

#include "app/OutputPaths.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/NumberFormat.h"
#include "core/PathText.h"

namespace velodoc {

namespace {

// Both sides of the source comparison go through this, so different spellings of one path can
// match.
std::string CanonicalText(const fs::path& path) {
  return PathToUtf8(ResolvedPath(path));
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  // snprintf returns the length the full text would have had, so the result is cut to what the
  // buffer holds: 400 becomes 319. A negative return gives an empty text.
  char buffer[320];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return n < 0 ? std::string()
               : std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

}  // namespace

std::string ToolProgressText(int done, int total) {
  return Format("**********处理中请等待,已处理了%d张, 共%d张************", done, total);
}

std::string ToolDoneText(int done, unsigned seconds) {
  return Format("**********处理完成,总共处理了%d张.用了%d秒******", done, static_cast<int>(seconds));
}

std::string ToolDoneTextLong(int done, unsigned seconds) {
  return Format("**********处理完成,总共处理了%d张.用了%d秒************", done, static_cast<int>(seconds));
}

bool ReadTolerancePercent(const std::string& text, float& tolerance) {
  const float read = static_cast<float>(ParseDoubleAsAtof(text.c_str()));
  // Written as a positive test because NaN fails every comparison; testing for below 0 or above 50
  // would let it through.
  if (!(read >= 0.0f && read <= 50.0f)) return false;
  tolerance = read;
  return true;
}

// Destroying a std::thread that is still joinable ends the program, so this waits for the item in
// hand.
CToolRun::~CToolRun() {
  RequestStop();
  Join();
}

void CToolRun::Join() {
  if (m_thread.joinable()) m_thread.join();
}

ToolRunStart CToolRun::Start(const ToolRunRequest& request, IToolRunSink& sink, Body body, EndStep end) {
  // Must come first: everything below resets state the old worker may still read, including the
  // stop flag. It requests no stop, so starting during a run blocks until that run ends.
  Join();
  m_started = std::chrono::steady_clock::now();
  m_request = request;
  m_request.source = NormaliseFolderText(request.source);
  m_request.destination = NormaliseFolderText(request.destination);
  // Work divides by this value, so 0 must not get through.
  if (m_request.progressEvery < 1) m_request.progressEvery = 1;
  m_refusal.clear();
  m_items.clear();
  m_stop.store(false);
  m_sourcesReady = false;
  m_sources.clear();
  {
    std::lock_guard<std::mutex> lock(m_failedLock);
    m_failed.clear();
  }
  if (!CheckFolders()) return ToolRunStart::kRefused;
  if (!m_finder.FindFiles(m_request.extensions, m_request.source) || !m_finder.Root())
    return ToolRunStart::kNothing;
  // BuildList uses this name as the first part of the rebased output paths, so it is set before
  // the list is built.
  m_finder.Root()->name = m_sourceName;
  BuildList();
  if (m_items.empty()) return ToolRunStart::kNothing;
  // Set before the thread exists; set afterwards, it could overwrite the false of a worker that
  // finished quickly.
  m_running.store(true);
  sink.OnProgress(0, Total());
  // Thread arguments are copied by default, so the sink goes by reference; body and end step are
  // moved in and belong to the worker.
  m_thread = std::thread(&CToolRun::Work, this, std::ref(sink), std::move(body), std::move(end));
  return ToolRunStart::kStarted;
}

bool CToolRun::CheckFolders() {
  if (IsRootFolder(m_request.source)) {
    m_refusal = kRefuseRootSource;
    return false;
  }
  m_sourceName = GetFileNameFromPath(m_request.source);
  // Outputs go below the destination plus the source's own name. Source D:/in/scans with
  // destination D:/in would give D:/in/scans again, so it is refused.
  if (!m_request.destination.empty() &&
      SamePath(PathFromUtf8(m_request.destination) / PathFromUtf8(m_sourceName),
               PathFromUtf8(m_request.source))) {
    m_refusal = kRefuseOverSource;
    return false;
  }
  return true;
}

// Items point to nodes owned by m_finder, so they hold only until the next search.
void CToolRun::BuildList() {
  const FileTreeNode* root = m_finder.Root();
  auto add = [&](const FileTreeNode* node) {
    ToolRunItem item;
    item.index = static_cast<int>(m_items.size());
    item.node = node;
    item.outputFolder =
        node->parent == nullptr
            ? m_request.destination
            : m_request.destination + "/" + RebasePath(node->parent->fullPath, root->fullPath, root->name);
    m_items.push_back(std::move(item));
  };
  if (m_request.items == ToolRunItems::kFiles) {
    if (m_request.includeSubfolders) {
      for (const FileTreeNode* node : m_finder.FileList()) add(node);
    } else {
      for (const auto& child : root->children)
        if (child->kind != kNodeFolder) add(child.get());
    }
    return;
  }
  for (const FileTreeNode* folder : m_finder.FolderList()) {
    bool holdsFile = false;
    for (const auto& child : folder->children) holdsFile = holdsFile || child->kind != kNodeFolder;
    if (holdsFile) add(folder);
    // Breaks even when the top folder holds no file itself; the list is then empty and Start
    // returns kNothing.
    if (!m_request.includeSubfolders) break;  // the top folder comes first
  }
}

void CToolRun::Work(IToolRunSink& sink, Body body, EndStep end) {
  const int total = Total();
  bool stopped = false;
  for (const ToolRunItem& item : m_items) {
    // Starts as failed, so a body that throws counts as failed and the loop goes on; an exception
    // leaving the thread would end the program.
    ToolItemOutcome outcome = ToolItemOutcome::kFailed;
    try {
      outcome = body(*this, item);
    } catch (const std::exception& e) {
      Fail(item.node->fullPath, e.what());
    } catch (...) {
      Fail(item.node->fullPath, "unexpected failure");
    }
    // Checked after the item, so a stop requested during the last item still counts as stopped and
    // skips the end step.
    if (StopRequested()) {
      stopped = true;
      break;
    }
    // Counts positions, not successes: with 25 items and every 10th asked for, the sink hears 10
    // and 20 unless those items failed, then 25 from the final report.
    const int done = item.index + 1;
    if (outcome == ToolItemOutcome::kDone && done % m_request.progressEvery == 0)
      sink.OnProgress(done, total);
  }
  std::string notice;
  if (!stopped) {
    sink.OnProgress(total, total);
    if (end) notice = end(*this);
  }
  // Cleared before OnEnd, so a sink asking Running() from inside OnEnd gets false.
  m_running.store(false);
  sink.OnEnd(notice, stopped);
}

unsigned CToolRun::ElapsedSeconds() const {
  const auto elapsed = std::chrono::steady_clock::now() - m_started;
  return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
}

// Takes the finder's whole file list, so files in subfolders are guarded even when only the top
// folder is processed. It has no lock and relies on being called from the worker alone.
void CToolRun::CollectSources() {
  if (m_sourcesReady) return;
  for (const FileTreeNode* node : m_finder.FileList())
    m_sources.insert(CanonicalText(PathFromUtf8(node->fullPath)));
  m_sourcesReady = true;
}

bool CToolRun::IsSource(const fs::path& path) {
  CollectSources();
  return m_sources.count(CanonicalText(path)) != 0;
}

bool CToolRun::WriteGuard(const fs::path& target, std::string& why) {
  if (!IsSource(target)) return true;
  why = "would be written over a source: " + PathToUtf8(target);
  return false;
}

bool CToolRun::CopyFile(const fs::path& source, const fs::path& target, std::string& why) {
  return WriteReplacing(
      target,
      [&source](const fs::path& temporary) {
        // The error code makes a failed copy return false instead of throwing.
        std::error_code ec;
        return fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec) && !ec;
      },
      why);
}

bool CToolRun::WriteReplacing(const fs::path& target, const std::function<bool(const fs::path&)>& write,
                              std::string& why) {
  // The guard runs before the callback, so a refused target causes no writing at all.
  if (!WriteGuard(target, why)) return false;
  if (ReplaceFileAtomically(target, write)) return true;
  why = "cannot write " + PathToUtf8(target);
  return false;
}

void CToolRun::Fail(const std::string& path, const std::string& why) {
  LogWarning("tool: file failed: %s: %s\r\n", path.c_str(), why.c_str());
  std::lock_guard<std::mutex> lock(m_failedLock);
  m_failed.push_back(path + ": " + why);
}

// Returns a copy made under the lock, so the caller holds nothing that a later Fail could move.
std::vector<std::string> CToolRun::FailedItems() const {
  std::lock_guard<std::mutex> lock(m_failedLock);
  return m_failed;
}

}  // namespace velodoc
