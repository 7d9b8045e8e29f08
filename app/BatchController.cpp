/*
 * Runs a batch over a folder of page images from the UI side: it checks the inputs, scans the
 * source, decides which files still need work, fills the job table and starts the worker threads.
 * Results come back as messages through the pump; the handlers mark jobs done, update the view
 * and, after the last worker reports, join the threads. m_nRunState is the state the UI shows,
 * m_nBatchRunState the atomic one, and m_bPoolAlive stays true until the workers are joined, so a
 * stopped batch still blocks a new start. m_csFileList guards the list and its index, m_csFailed
 * the counts and the failed list. In auto-detect a timer rescans the source and appends new files.
 */
#include "app/BatchController.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/OutputPaths.h"
#include "core/Files.h"
#include "core/Messages.h"
#include "core/Operations.h"
#include "core/PageMemory.h"
#include "core/ProcessSettings.h"

namespace velodoc {

namespace {

constexpr const char* kCaption = "提示";
constexpr const char* kTextNoSource = "请选择要处理的图片所在文件夹.";
constexpr const char* kTextSourceMissing = "要处理的目录 不存在.";
constexpr const char* kTextSourceIsRoot = "要处理的目录 不能是根目录.";
constexpr const char* kTextNoDestination = "请选择要保存到的文件夹.";
constexpr const char* kTextDestinationMissing = "保存到目录 不存在.";
constexpr const char* kTextDestinationIsRoot = "保存到目录 不能是根目录.";
constexpr const char* kTextNested = "保存目录 和 原目录 不能互为 子目录.";
constexpr const char* kTextNoOperation = "至少要选择一种操作.";
// Shown with the application name as its caption. It doesn't end the batch: the workers are
// started after it all the same.
constexpr const char* kTextNothingToDo = "选中的目录 在当前的设置下 没有文件需要处理.";
constexpr const char* kTextStopping = "正结束，请等待";

// localtime_r fills the caller's own struct, so there is no static buffer shared between threads.
std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// The error_code overload doesn't throw on a failing lookup: a missing or unreadable path simply
// gives false.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(PathFromUtf8(path), ec);
}

// The stem drops the last extension. If the link can't be read, a fixed name takes its place, so
// the caption is not left empty.
std::string ExecutableName() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("velodoc") : PathToUtf8(exe.stem());
}

// Any of the 21 operations enabled, or an edge step chosen.
bool AnyOperationEnabled(const ProcessSettings& s) {
  for (const OperationOrderEntry& entry : OperationTable()) {
    if (s.EnableFlag(entry.bit) != 0) return true;
  }
  // The edge step is chosen by a value of its own, so it counts even when no enable flag is set.
  return s.edgeop.choice != 0;
}

}  // namespace

CBatchController::CBatchController(IBatchView& view, IPageEngineFactory& factory,
                                   IInspectionResults* inspection, BatchControllerOptions options)
    : m_view(view), m_factory(factory), m_inspection(inspection), m_options(std::move(options)) {
  if (m_options.processorCount <= 0) {
    // hardware_concurrency may return 0 when the number is unknown. The count must be at least 1
    // because StartWorkers uses it as the upper bound of a clamp whose lower bound is 1.
    m_options.processorCount = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  }
  if (m_options.appName.empty()) m_options.appName = ExecutableName();
  // StartOrStop increments the number before it starts a batch, so the first one started there
  // runs under the seed plus one.
  m_nBatchNo = SeedBatchNumber(LocalNow());
  m_pump.SetHandler([this](BatchMessage& message) { OnMessage(message); });
}

// The reference is taken from *factory before the pointer moves into the member. Moving a
// unique_ptr leaves the object where it is, so m_factory stays valid.
CBatchController::CBatchController(IBatchView& view, std::unique_ptr<IPageEngineFactory> factory,
                                   IInspectionResults* inspection, BatchControllerOptions options)
    : CBatchController(view, *factory, inspection, std::move(options)) {
  m_ownedFactory = std::move(factory);
}

// The order matters: the stop state and the abort come first so that the workers can leave, and
// they are joined before the queued messages and the file list go, since the workers run on this
// object.
CBatchController::~CBatchController() {
  m_nBatchRunState.store(kBatchStopped);
  m_jobTable.Abort();
  JoinWorkers();
  m_pump.Clear();
  std::lock_guard<std::mutex> lock(m_csFileList);
  m_fileList.clear();
  m_fileIndex.clear();
}

int CBatchController::Processed() const {
  std::lock_guard<std::mutex> lock(m_csFailed);
  return m_nProcessed;
}

int CBatchController::Failed() const {
  std::lock_guard<std::mutex> lock(m_csFailed);
  return m_nFailed;
}

std::vector<std::string> CBatchController::FailedList() const {
  std::lock_guard<std::mutex> lock(m_csFailed);
  return m_failedList;
}

size_t CBatchController::FileListSize() const {
  std::lock_guard<std::mutex> lock(m_csFileList);
  return m_fileList.size();
}

// The message isn't const because the image handlers move the engine out of it. Unknown messages
// and other timer ids are ignored.
void CBatchController::OnMessage(BatchMessage& message) {
  switch (message.msg) {
    case WM_BATCH_PROGRESS: ShowProgress(static_cast<int>(message.wParam)); break;
    case WM_IMAGE_DONE: OnImageDone(message); break;
    case WM_CHECK_RESULT: OnCheckResult(message); break;
    case WM_WORKERS_DONE: OnWorkersDone(static_cast<int32_t>(message.wParam)); break;
    case WM_TOGGLE_BATCH: StartOrStop(); break;
    case WM_OPEN_MANUAL_DLG: m_view.OpenManualWindow(); break;
    case kWmBatchStatus: m_view.SetStatusText(message.text); break;
    case kWmTimer:
      if (message.wParam == kRescanTimerId) RescanSourceFolder();
      break;
    default: break;
  }
}

// Messages built here carry no engine and no text, so an image or check result sent this way
// returns at the handler's null test.
intptr_t CBatchController::OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
  BatchMessage message;
  message.msg = msg;
  message.wParam = wParam;
  message.lParam = lParam;
  OnMessage(message);
  return 0;
}

void CBatchController::SetRunState(int state) {
  m_nRunState = state;
  m_view.ShowRunState(state);
}

// m_nRunState falls to 0 as soon as a stop is requested or the completion text appears, while
// workers may still be leaving; the m_bPoolAlive test keeps a second batch from starting in that
// gap. Stopping also needs both states to agree, which tells a blank-page search, whose
// m_nRunState is 2 as well, from auto-detect.
void CBatchController::StartOrStop() {
  if (m_nRunState == 0 && !m_bPoolAlive) {
    {
      std::lock_guard<std::mutex> lock(m_csFailed);
      m_failedList.clear();
    }
    ++m_nBatchNo;
    StartBatch(m_view.ReadBatchInputs().processTab ? kModeProcess : kModeInspect);
  } else if ((m_nRunState == 1 || m_nRunState == 2) && m_nBatchRunState.load() == m_nRunState) {
    RequestStop();
  }
  // A blank-page search is not stopped from here; it ends when its files are done.
}

void CBatchController::StartBlankPageSearch() {
  if (m_nRunState == 0 && !m_bPoolAlive) StartBatch(kModeBlankSearch);
}

// The state is stored before the wake so that a waiting worker sees the stop when it wakes.
// m_nRunState is saved first, because the timer has to be killed if it was 2. The pool stays alive
// until OnWorkersDone joins it.
void CBatchController::RequestStop() {
  m_view.SetStartButton(kTextStopping, false);
  const int was = m_nRunState;
  m_nRunState = 0;
  m_nBatchRunState.store(kBatchStopped);
  m_jobTable.WakeAll();
  if (was == 2) m_pump.KillTimer(kRescanTimerId);
  WriteFailedList();
}

// Fills the batch members as it checks them and returns false after a message box at the first
// refusal. The run state is stored once the folders have passed, so StartBatch can read it to
// choose between a normal and an auto-detect run.
bool CBatchController::ValidateBatchInput(int mode, const BatchInputs& in) {
  auto refuse = [this](const char* text) {
    m_view.ShowMessageBox(text, kCaption);
    return false;
  };
  // A search takes its folder without the checks below and fixes its options. Saving to a new
  // folder with the destination left empty turns off the test for existing outputs and the name
  // rule, so earlier runs don't hide pages from it.
  if (mode == kModeBlankSearch) {
    m_bIncludeSubDirs = true;
    m_bReprocessAll = false;
    m_bBatchSaveToNew = true;
    m_strBatchSrcDir = NormaliseFolderText(in.scanDir);
    m_nBatchRunState.store(kBatchBlankSearch);
    m_nRunState = 2;
    return true;
  }
  m_strBatchSrcDir = NormaliseFolderText(in.srcDir);
  if (m_strBatchSrcDir.empty()) return refuse(kTextNoSource);
  if (!IsFolder(m_strBatchSrcDir)) return refuse(kTextSourceMissing);
  if (IsRootFolder(m_strBatchSrcDir)) return refuse(kTextSourceIsRoot);
  m_bIncludeSubDirs = in.includeSubDirs;
  m_bReprocessAll = in.reprocessAll;
  m_bBatchSaveToNew = false;
  if (in.saveToNewDir) {
    m_strBatchDstDir = NormaliseFolderText(in.dstDir);
    m_bBatchSaveToNew = true;
    if (m_strBatchDstDir.empty()) return refuse(kTextNoDestination);
    if (!IsFolder(m_strBatchDstDir)) return refuse(kTextDestinationMissing);
    if (IsRootFolder(m_strBatchDstDir)) return refuse(kTextDestinationIsRoot);
    // The texts first, then the folders themselves (links, "..", bind mounts):
    // trees inside each other are refused, the same folder is allowed.
    if (FolderTextsNested(m_strBatchSrcDir, m_strBatchDstDir)) return refuse(kTextNested);
    const fs::path src = PathFromUtf8(m_strBatchSrcDir), dst = PathFromUtf8(m_strBatchDstDir);
    if (!SamePath(src, dst) && (PathInside(dst, src) || PathInside(src, dst))) return refuse(kTextNested);
  }
  m_nBatchRunState.store(in.autoDetect ? kBatchAutoDetect : kBatchNormal);
  if (mode == kModeProcess && m_options.requireOperation && !AnyOperationEnabled(TheProcessSettings()))
    return refuse(kTextNoOperation);
  return true;
}

// Must run with no pool alive. The setup comes before the scan, the file list before the jobs, and
// the jobs before the workers; each of these steps reads what the one before it left.
void CBatchController::StartBatch(int mode) {
  if (m_bPoolAlive) return;  // the previous pool still uses the list, the tree and the table
  m_dwStartTick = std::chrono::steady_clock::now();
  m_strBatchSrcDir.clear();
  m_strBatchDstDir.clear();
  const BatchInputs in = m_view.ReadBatchInputs();
  if (!ValidateBatchInput(mode, in)) return;

  // Kept apart from m_strBatchSrcDir: in a blank-page search that one holds the scan folder, while
  // these hold the folders entered for processing.
  m_szSrcDir = NormaliseFolderText(in.srcDir);
  m_szDstDir = NormaliseFolderText(in.dstDir);
  m_bSaveToNewDir = in.saveToNewDir;
  // An inspection only reads its pages: its failed list goes where its results do.
  {
    std::lock_guard<std::mutex> lock(m_csFailed);
    if (mode == kModeInspect) {
      m_failedListFolder = m_inspection ? m_inspection->FailedListFolder() : std::string();
    } else {
      m_failedListFolder = m_bSaveToNewDir ? m_szDstDir : m_szSrcDir;
    }
  }
  m_bProcessTab = in.processTab;
  m_nConcurrency = in.concurrency;

  auto setup = std::make_shared<BatchRunSetup>();
  setup->mode = mode;
  setup->settings = TheProcessSettings();
  setup->order = OperationOrder();
  setup->orderDiffers = !OrderEqualsTable(setup->order);
  setup->prepareOutputFolder = [this](const std::string& folder, std::string& why) {
    return ReadyOutputFolder(folder, true, why);
  };
  // BuildFileList needs this setup in place: OutputExists reads the save format from it to find
  // outputs written under a converted name.
  m_setup = setup;
  m_factory.BeginBatch(*m_setup);

  m_finder.FindFiles(BatchImageExtensions(), m_strBatchSrcDir);
  m_nTotal = 0;
  {
    std::lock_guard<std::mutex> lock(m_csFailed);
    m_nProcessed = 0;
    m_nFailed = 0;
  }
  // The old rescan tree is taken out under the lock, after the list that may point into it is
  // cleared, and freed once the lock is released, so that freeing a large tree holds nobody up.
  std::unique_ptr<CFileFinder> oldRescan;
  {
    std::lock_guard<std::mutex> lock(m_csFileList);
    m_fileList.clear();
    m_fileIndex.clear();
    oldRescan = std::move(m_pRescanFinder);
  }
  oldRescan.reset();
  m_pRootNode = m_finder.Root();
  m_pRootNode->name = GetFileNameFromPath(m_strBatchSrcDir);

  // Source = destination: the output tree is the source's subfolder named like
  // it; its files are outputs, never sources.
  m_outputTreePrefix.clear();
  if (m_bBatchSaveToNew && !m_strBatchDstDir.empty() &&
      SamePath(PathFromUtf8(m_strBatchSrcDir), PathFromUtf8(m_strBatchDstDir))) {
    // For a source /data/scans the prefix is /data/scans/scans/. The closing slash keeps a sibling
    // such as /data/scans/scans2 from matching.
    m_outputTreePrefix = m_strBatchSrcDir + "/" + m_pRootNode->name + "/";
  }
  BuildFileList(mode);

  if (m_nBatchRunState.load() == kBatchAutoDetect) m_pump.SetTimer(kRescanTimerId, kRescanPeriod);

  const int busy = m_nBatchRunState.load() == kBatchAutoDetect ? 2 : 1;
  if (mode == kModeProcess) {
    // The state must be set before ShowProgress, which chooses its text by it. With no files in a
    // normal run, 0 < 0 is false, so ShowProgress(0) goes straight to the completion text; in
    // auto-detect an empty folder just waits for files.
    SetRunState(busy);
    m_bCompletionShown = false;
    ShowProgress(0);
    m_jobTable.SetMode(kModeProcess);
    if (m_nTotal == 0 && busy == 1) m_view.ShowMessageBox(kTextNothingToDo, m_options.appName);
    StartBatchWorkers(m_nConcurrency);
  } else if (mode == kModeInspect) {
    SetRunState(busy);
    m_bCompletionShown = false;
    ShowProgress(0);
    if (m_inspection) {
      // Results of another folder are dropped; those of the same folder are kept.
      if (m_strBatchSrcDir != m_inspection->InspectedFolder()) m_inspection->ClearResults();
      m_inspection->SetRun(m_strBatchSrcDir, m_nTotal);
      m_inspection->FillRunHeader();
    }
    m_jobTable.SetMode(kModeInspect);
    // The jobs are filled here rather than by StartBatchWorkers, because the images of a continued
    // inspection must be marked done between filling the table and starting the workers.
    FillJobs();
    if (m_inspection) {
      // Continuing earlier results: their images are done before any worker runs.
      m_inspection->ReadContinuationFile(in.continuationFile);
      if (m_inspection->LoadedHeaderFolder() != m_szSrcDir) m_inspection->ClearResults();
      if (!in.continuationFile.empty()) {
        const std::vector<std::string> done = m_inspection->ItemPaths();
        if (!done.empty()) {
          // The stored paths are relative to the source folder. Joined to it again, they must
          // equal the full paths the table was filled with.
          for (const std::string& relative : done) m_jobTable.MarkJobDone(m_szSrcDir + "/" + relative);
          ShowProgress(m_jobTable.CountDoneJobs());
        }
      }
    }
    if (m_nTotal == 0 && busy == 1) m_view.ShowMessageBox(kTextNothingToDo, m_options.appName);
    StartWorkers(m_nConcurrency);
  } else {
    if (m_nBatchRunState.load() == kBatchBlankSearch) m_view.ShowBlankPageSearchProgress(m_nTotal, 0);
    m_jobTable.SetMode(kModeBlankSearch);
    StartBatchWorkers(m_nConcurrency);
  }
}

namespace {

// IsMarkedOutputFolder, once per folder of the map.
bool IsMarked(const std::string& folder, std::unordered_map<std::string, bool>& marked) {
  // try_emplace reports whether the folder is new to the map, so the disk is asked once per
  // folder. The map lives for one pass, and a folder marked later is noticed by the next rescan.
  auto [it, fresh] = marked.try_emplace(folder, false);
  if (fresh) it->second = IsMarkedOutputFolder(folder);
  return it->second;
}

}  // namespace

// Looks in the folder where this page's output would go, under its own name and under the
// converted one. A lookup that fails counts as no output, which keeps the page in the batch.
bool CBatchController::OutputExists(const FileTreeNode& node, const FileTreeNode& root,
                                    const std::string& dst, MarkedFolders& marked) const {
  const FileTreeNode& folder = *node.parent;
  const std::string outDir =
      OutputFolderOf(folder.fullPath, folder.name, m_bBatchSaveToNew, dst, root.fullPath, root.name);
  std::error_code ec;
  // An output written under a converted format counts as well.
  const std::string converted =
      ConvertedOutputName(node.name, m_setup ? m_setup->settings.filesave.filetype : 0);
  const bool exists = fs::exists(PathFromUtf8(outDir + "/" + node.name), ec) ||
                      (converted != node.name && fs::exists(PathFromUtf8(outDir + "/" + converted), ec));
  // Only a file in an output folder of a batch is an earlier output; any
  // other leaves the page to the job, which fails it without touching it.
  return exists && IsMarked(outDir, marked);
}

// An empty prefix means that source and destination differ and the rule is off. A path shorter
// than the prefix compares unequal.
bool CBatchController::InsideOutputTree(const FileTreeNode& node) const {
  return !m_outputTreePrefix.empty() &&
         node.fullPath.compare(0, m_outputTreePrefix.size(), m_outputTreePrefix) == 0;
}

// Decides whether one scanned node becomes a job. The plain name tests come first; the marker and
// output tests, which go to the disk, come after them.
bool CBatchController::KeepCandidate(const FileTreeNode& node, const FileTreeNode& root, bool nameRule,
                                     bool outputTreeRule, bool outputExistsTest,
                                     MarkedFolders& marked) const {
  if (node.kind == kNodeFolder) return false;
  const FileTreeNode* folder = node.parent;
  if (!folder) return false;
  if (folder->name.find("_tmpformultiframe") != std::string::npos) return false;
  // Output folders that earlier runs made beside their sources: named like
  // their parent and marked. A real folder named like its parent is a
  // source folder like any other.
  if (nameRule && folder->parent && folder->name == folder->parent->name &&
      IsMarked(folder->fullPath, marked))
    return false;
  if (outputTreeRule && InsideOutputTree(node) && IsMarked(folder->fullPath, marked)) return false;
  if (outputExistsTest && OutputExists(node, root, m_strBatchDstDir, marked)) return false;
  return true;
}

// Without subfolders these are the root's direct children, folders included; KeepCandidate drops
// the folders.
std::vector<FileTreeNode*> CBatchController::CandidateFiles(const CFileFinder& finder,
                                                            const FileTreeNode& root) const {
  if (m_bIncludeSubDirs) return finder.FileList();
  std::vector<FileTreeNode*> candidates;
  for (const auto& child : root.children) candidates.push_back(child.get());
  return candidates;
}

// False when everything is to be reprocessed, and also when saving to a new folder with no
// destination set, as in a blank-page search, where there is no output to look for.
bool CBatchController::SkipsExistingOutputs() const {
  return !m_bReprocessAll && !(m_bBatchSaveToNew && m_strBatchDstDir.empty());
}

// The name rule is for outputs written beside their sources, so it is off when saving to a new
// folder; an inspection doesn't apply it either. The disk tests run before the lock is taken,
// which then covers just the swap of the list and its index.
void CBatchController::BuildFileList(int mode) {
  const FileTreeNode& root = *m_pRootNode;
  const std::vector<FileTreeNode*> candidates = CandidateFiles(m_finder, root);
  const bool nameRule = !m_bBatchSaveToNew && mode != kModeInspect;
  const bool outputTreeRule = mode == kModeProcess;
  const bool existsTest = SkipsExistingOutputs();
  std::vector<FileTreeNode*> list;
  MarkedFolders marked;
  for (FileTreeNode* node : candidates) {
    if (KeepCandidate(*node, root, nameRule, outputTreeRule, existsTest, marked)) list.push_back(node);
  }
  std::lock_guard<std::mutex> lock(m_csFileList);
  m_fileList = std::move(list);
  RebuildFileIndex();
  m_nTotal = static_cast<int>(m_fileList.size());
}

// The caller holds m_csFileList. Must follow each replacement of the list, since a rescan tells
// known files from new ones by this index. If a path occurs twice, the first position is kept.
void CBatchController::RebuildFileIndex() {
  m_fileIndex.clear();
  m_fileIndex.reserve(m_fileList.size());
  for (size_t i = 0; i < m_fileList.size(); ++i) m_fileIndex.emplace(m_fileList[i]->fullPath, i);
}

void CBatchController::StartBatchWorkers(int requested) {
  FillJobs();
  StartWorkers(requested);
}

void CBatchController::FillJobs() {
  std::vector<std::string> paths;
  {
    std::lock_guard<std::mutex> lock(m_csFileList);
    paths.reserve(m_fileList.size());
    // The paths are copied under the lock, so the table doesn't depend on nodes that a later
    // rescan replaces.
    for (const FileTreeNode* node : m_fileList) paths.push_back(node->fullPath);
  }
  m_jobTable.Fill(paths);
}

void CBatchController::StartWorkers(int requested) {
  JoinWorkers();
  // A start without a chosen count runs with one worker; never more workers
  // than processors.
  const int count = std::clamp(requested, 1, m_options.processorCount);
  // The table gets the worker count before any thread exists, because OnWorkersDone compares the
  // finished workers with it. With 8 processors, a request of 0 gives 1 worker, 4 gives 4 and 20
  // gives 8.
  m_jobTable.StartPool(count, m_jobTable.Mode());
  m_bPoolAlive = true;
  KeepPageBuffers();
  // Read once, so that all workers of the pool run the same procedure even if the state changes
  // while they are being created.
  const bool watch = m_nBatchRunState.load() == kBatchAutoDetect;
  m_workers.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    m_workers.emplace_back([this, watch] {
      if (watch) {
        ScanWorkerProc(*this);
      } else {
        BatchWorkerProc(*this);
      }
    });
  }
}

// Blocks until the threads end. On the UI thread it must not be called while workers still wait
// for that thread; OnWorkersDone checks for this first.
void CBatchController::JoinWorkers() {
  for (std::thread& worker : m_workers) {
    if (worker.joinable()) worker.join();
  }
  m_workers.clear();
}

// State 2 shows running counts and never completes by itself, since more files may arrive.
// Otherwise done below the total gives a progress line, and reaching the total ends the run for
// the UI, though the pool remains alive until the workers report.
void CBatchController::ShowProgress(int done) {
  // A progress message that arrives after the completion text leaves it alone.
  if (m_bCompletionShown && m_nRunState == 0) return;
  const int failed = Failed();
  std::string text;
  if (m_nRunState == 2) {
    m_nTotal = static_cast<int>(FileListSize());
    text = AutoDetectProgressText(done, m_nTotal, failed);
  } else if (done < m_nTotal) {
    text = m_bProcessTab ? ProcessingProgressText(done, m_nTotal, failed)
                         : InspectionProgressText(done, m_nTotal, failed);
    if (!m_bProcessTab) m_view.ShowLiveResultButton(true);
  } else {
    SetRunState(0);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_dwStartTick);
    // Whole seconds, rounded down: 2999 ms shows as 2. The 32-bit millisecond count wraps after
    // about 49.7 days.
    const unsigned seconds = static_cast<uint32_t>(elapsed.count()) / 1000u;
    text =
        m_bProcessTab ? ProcessingDoneText(done, failed, seconds) : InspectionDoneText(done, failed, seconds);
    if (!m_bProcessTab) m_view.ShowLiveResultButton(false);
    m_bCompletionShown = true;
    m_view.SetProgressText(text);
    WriteFailedList();
    return;
  }
  m_view.SetProgressText(text);
}

void CBatchController::WriteFailedList() {
  std::lock_guard<std::mutex> lock(m_csFailed);
  WriteFailedListLocked();
}

// The caller holds m_csFailed. Nothing is written when no file failed, or when the folder is
// empty, as in an inspection without a results object.
void CBatchController::WriteFailedListLocked() {
  if (m_failedList.empty()) return;
  if (m_failedListFolder.empty()) return;
  const std::string file = m_failedListFolder + "/" + FailedListFileName(LocalNow(), m_nBatchNo);
  std::string content;
  for (const std::string& path : m_failedList) content += path + "\r\n";
  WriteFileBytesAtomically(PathFromUtf8(file), content.data(),
                           content.size());  // skipped silently on failure
}

// Takes the engine over from the message, so it is freed when this returns. The job is marked
// before the done jobs are counted, so the progress includes this image.
void CBatchController::OnImageDone(BatchMessage& message) {
  std::unique_ptr<IPageEngine> engine = std::move(message.engine);
  if (!engine) return;
  {
    std::lock_guard<std::mutex> lock(m_csFailed);
    ++m_nProcessed;
  }
  const std::string source = engine->SourcePath();
  m_jobTable.MarkJobDone(source);
  if (engine->Mode() == kModeBlankSearch) {
    m_view.ShowBlankPageSearchProgress(m_nTotal, m_jobTable.CountDoneJobs());
    if (engine->FoundBlankPage()) m_view.AddBlankPageRow(source, GetFileNameFromPath(source));
  } else {
    ShowProgress(m_jobTable.CountDoneJobs());
  }
}

// An engine of another mode is counted as processed and then dropped. For an inspection, progress
// is updated even without a results object; the measurements are then discarded.
void CBatchController::OnCheckResult(BatchMessage& message) {
  std::unique_ptr<IPageEngine> engine = std::move(message.engine);
  if (!engine) return;
  {
    std::lock_guard<std::mutex> lock(m_csFailed);
    ++m_nProcessed;
  }
  if (engine->Mode() != kModeInspect) return;
  const std::string source = engine->SourcePath();
  m_jobTable.MarkJobDone(source);
  ShowProgress(m_jobTable.CountDoneJobs());
  std::string relative;
  GetRelativePath(m_strBatchSrcDir, source, relative);
  const InspectionMeasurements m = engine->Measurements();
  if (!m_inspection) return;
  DetectResultItem values;
  values.angle = m.skewAngle;
  values.blackborderarea = m.borderArea;
  values.stainsarea = m.stainArea;
  values.isblankpage = m.blankPage;
  values.textangle = m.textAngle;
  values.sizetype = m.sizeClass;
  values.w = m.width;
  values.h = m.height;
  values.dpi = m.dpi;
  // One row is added for each check bit set, in the fixed order: a page with two findings gives
  // two rows, a page with none gives no row.
  for (const int32_t bit : kCheckBitOrder)
    if (m.checkBits & bit) m_inspection->AddDetectResult(CheckMeasurement(relative, bit, values));
}

void CBatchController::OnWorkersDone(int32_t mode) {
  // Only the report of a pool whose workers have all left counts: joining on
  // any other (a stray message to the window) would wait on the UI thread for
  // workers that wait for the UI thread.
  if (!m_bPoolAlive || m_jobTable.FinishedCount() < m_jobTable.WorkerCount()) return;
  JoinWorkers();
  m_bPoolAlive = false;
  // Saved after the join, when no worker of this pool is running any more.
  if (mode == kModeInspect && m_inspection) m_inspection->SaveDetectResults();
  SetRunState(0);
  if (m_onClosed) {
    // The callback is moved out and the member emptied before the call. A callback that asks
    // RequestClose again finds no pool alive and gets true.
    std::function<void()> closed = std::move(m_onClosed);
    m_onClosed = nullptr;
    closed();
  }
}

// True means the caller may close at once. False means the workers are still leaving, and `closed`
// is called from OnWorkersDone after they are joined. A run that has shown its completion text but
// still has a pool takes the second branch, because m_nRunState is already 0.
bool CBatchController::RequestClose(std::function<void()> closed) {
  if (!m_bPoolAlive) return true;
  m_onClosed = std::move(closed);
  if ((m_nRunState == 1 || m_nRunState == 2) && m_nBatchRunState.load() == m_nRunState) {
    RequestStop();
  } else if (m_nBatchRunState.load() != kBatchStopped) {
    // A blank-page search: its workers leave after the image in hand.
    m_nBatchRunState.store(kBatchStopped);
    m_jobTable.WakeAll();
  }
  m_pump.KillTimer(kRescanTimerId);
  return false;
}

// Scans into a finder of its own, so the current list and its nodes stay valid while candidates
// are tested. The new tree is dropped on return unless it holds a new file.
void CBatchController::RescanSourceFolder() {
  auto finder = std::make_unique<CFileFinder>();
  if (!finder->FindFiles(BatchImageExtensions(), m_strBatchSrcDir)) return;
  m_nTotal = 0;
  FileTreeNode& root = *finder->Root();
  root.name = GetFileNameFromPath(m_strBatchSrcDir);
  const std::vector<FileTreeNode*> candidates = CandidateFiles(*finder, root);
  // The UI thread is the only writer of the file list and its index, so it
  // reads them here without the lock.
  const bool existsTest = SkipsExistingOutputs();
  std::vector<FileTreeNode*> list;
  bool anyNew = false;
  MarkedFolders marked;
  for (FileTreeNode* node : candidates) {
    // A file of the list stays in it even once its output exists, so that the
    // counts keep meaning the batch's files; only new files must have no output.
    const bool known = m_fileIndex.count(node->fullPath) != 0;
    // The output tree rule applies in any mode here, and the test for an existing output is left
    // out for files already in the list.
    if (!KeepCandidate(*node, root, !m_bBatchSaveToNew, true, existsTest && !known, marked)) continue;
    list.push_back(node);
    anyNew = anyNew || !known;
  }
  m_nTotal = static_cast<int>(list.size());
  // A timer message may still be handled after a stop, so the state is tested before any job is
  // added.
  if (m_nBatchRunState.load() != kBatchStopped && anyNew) {
    AppendNewJobs(std::move(list), std::move(finder));
    ShowProgress(m_jobTable.CountDoneJobs());
  }
}

// The new paths are picked against the old index, before it is rebuilt. Jobs and list then change
// under one lock, so a worker that takes a new job and looks it up under that lock finds its node.
// The whole list moves to the new finder's nodes, known files included, and the replaced finder is
// freed after the lock is released.
void CBatchController::AppendNewJobs(std::vector<FileTreeNode*> list, std::unique_ptr<CFileFinder> finder) {
  std::vector<std::string> fresh;
  for (const FileTreeNode* node : list) {
    if (m_fileIndex.count(node->fullPath) == 0) fresh.push_back(node->fullPath);
  }
  std::unique_ptr<CFileFinder> replaced;
  {
    std::lock_guard<std::mutex> lock(m_csFileList);
    if (!fresh.empty()) m_jobTable.AppendJobs(fresh);
    m_fileList = std::move(list);
    RebuildFileIndex();
    replaced = std::move(m_pRescanFinder);
    m_pRescanFinder = std::move(finder);
  }
  // No node of the replaced finder is referenced any more: the path job body
  // copies what it needs under the lock.
}

}  // namespace velodoc
