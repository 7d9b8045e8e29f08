// The worker side of a batch: the two worker procedures and the job bodies
// that take one image from its source to its result or to the failed list.
#include <filesystem>
#include <system_error>

#include "app/BatchController.h"
#include "app/OutputPaths.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Messages.h"
#include "core/PageMemory.h"

namespace velodoc {

namespace {

std::unique_ptr<IPageEngine> CreateEngine(IPageEngineFactory& factory, const BatchRunSetup& setup) {
  try {
    std::unique_ptr<IPageEngine> engine = factory.CreateEngine(setup);
    if (engine) engine->SetMode(setup.mode);
    return engine;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void BatchWorkerProc(CBatchController& c) {
  CBatchJobTable& table = c.m_jobTable;
  const std::shared_ptr<const BatchRunSetup> setup = c.m_setup;
  for (;;) {
    const int32_t state = c.m_nBatchRunState.load();
    if (state != kBatchNormal && state != kBatchBlankSearch) break;
    std::optional<TakenJob> job = table.TakeNextPending();
    if (!job) break;
    c.ProcessJobByIndex(job->index, CreateEngine(c.m_factory, *setup));
    // One image in flight: the next job only once the UI thread has booked this one.
    if (!table.WaitUntilDone(job->index)) break;
  }
  if (table.WorkerLeft()) {
    ReleasePageBuffers();
    c.m_pump.Post(WM_WORKERS_DONE, static_cast<uintptr_t>(table.Mode()));
  }
}

void ScanWorkerProc(CBatchController& c) {
  CBatchJobTable& table = c.m_jobTable;
  const std::shared_ptr<const BatchRunSetup> setup = c.m_setup;
  while (c.m_nBatchRunState.load() == kBatchAutoDetect) {
    std::optional<TakenJob> job = table.TakeNextPending();
    if (!job) {
      table.WaitForWork(kIdleWorkerPoll);
      continue;
    }
    c.ProcessJobByPath(job->path, CreateEngine(c.m_factory, *setup));
    if (!table.WaitUntilDone(job->index)) break;
  }
  if (table.WorkerLeft()) {
    ReleasePageBuffers();
    c.m_pump.Post(WM_WORKERS_DONE, static_cast<uintptr_t>(table.Mode()));
  }
}

void CBatchController::PostStatus(const std::string& path) {
  BatchMessage message;
  message.msg = kWmBatchStatus;
  message.text = m_bProcessTab ? ProcessingStatusText(path) : InspectionStatusText(path);
  m_pump.Post(std::move(message));
}

void CBatchController::ProcessJobByIndex(int index, std::unique_ptr<IPageEngine> engine) {
  // In a normal batch the file list does not change while workers run.
  if (index < 0 || static_cast<size_t>(index) >= m_fileList.size()) return;
  const FileTreeNode* node = m_fileList[static_cast<size_t>(index)];
  if (node->kind == kNodeFolder) {
    m_jobTable.MarkJobDone(node->fullPath);
    return;
  }
  PostStatus(node->fullPath);
  const FileTreeNode* folder = node->parent;
  JobPlace place;
  place.sourcePath = node->fullPath;
  place.outName = node->name;
  place.outDir = OutputFolderOf(folder->fullPath, folder->name, m_bSaveToNewDir, m_szDstDir,
                                m_pRootNode->fullPath, m_pRootNode->name);
  std::string why;
  const JobEnd end = RunJob(place, index, engine, why);
  if (end == JobEnd::kHandedBack) return;
  LogInfo("page failed: %s: %s", place.sourcePath.c_str(), why.c_str());
  FailJobByIndex(place, end == JobEnd::kUndecodable);
}

void CBatchController::ProcessJobByPath(const std::string& path, std::unique_ptr<IPageEngine> engine) {
  // Copy what the job needs of the node: a rescan may replace the list and
  // free its nodes as soon as the lock is released.
  bool found = false, isFolder = false;
  JobPlace place;
  std::string folderPath, folderName;
  {
    std::lock_guard<std::mutex> lock(m_csFileList);
    auto it = m_fileIndex.find(path);
    if (it != m_fileIndex.end()) {
      const FileTreeNode* node = m_fileList[it->second];
      found = true;
      isFolder = node->kind == kNodeFolder;
      place.sourcePath = node->fullPath;
      place.outName = node->name;
      if (node->parent) {
        folderPath = node->parent->fullPath;
        folderName = node->parent->name;
      }
    }
  }
  if (!found || isFolder) {
    m_jobTable.MarkJobDone(path);
    return;
  }
  PostStatus(place.sourcePath);
  place.outDir = OutputFolderOf(folderPath, folderName, m_bSaveToNewDir, m_strBatchDstDir,
                                m_pRootNode->fullPath, m_pRootNode->name);
  std::string why;
  if (RunJob(place, -1, engine, why) == JobEnd::kHandedBack) return;
  LogInfo("page failed: %s: %s", place.sourcePath.c_str(), why.c_str());
  FailJobByPath(path);
}

bool CBatchController::ReadyOutputFolder(const std::string& outDir, bool create, std::string& why) {
  // Below the destination, or the one level beside the source folder.
  const size_t slash = outDir.rfind('/');
  const std::string base =
      m_bSaveToNewDir ? m_szDstDir : (slash == std::string::npos ? std::string() : outDir.substr(0, slash));
  std::lock_guard<std::mutex> lock(m_csOutputFolders);
  return PrepareOutputFolder(base, outDir, create, why);
}

bool CBatchController::OutputIsSafe(const JobPlace& place) const {
  const fs::path source = PathFromUtf8(place.sourcePath);
  const fs::path outDir = PathFromUtf8(place.outDir);
  if (SamePath(outDir, source.parent_path())) return false;
  if (SamePath(outDir / PathFromUtf8(place.outName), source)) return false;
  const std::string converted = ConvertedOutputName(place.outName, m_setup->settings.filesave.filetype);
  return converted == place.outName || !SamePath(outDir / PathFromUtf8(converted), source);
}

CBatchController::JobEnd CBatchController::RunJob(const JobPlace& place, int index,
                                                  std::unique_ptr<IPageEngine>& engine, std::string& why) {
  if (!engine) {
    why = "no engine for the image";
    return JobEnd::kUnreadable;
  }
  const BatchRunSetup& setup = *m_setup;
  if (setup.mode == kModeProcess) {
    // A result or a deletion must never land on a source, nor in a folder
    // that a batch did not make; below the destination the folder is made now.
    if (!OutputIsSafe(place)) {
      why = "its output would be the source itself";
      return JobEnd::kUnsafeOutput;
    }
    if (!ReadyOutputFolder(place.outDir, m_bSaveToNewDir, why)) return JobEnd::kUnsafeOutput;
  } else if (setup.mode == kModeBlankSearch && m_bSaveToNewDir) {
    std::string ignored;  // the search saves nothing: a folder that cannot be made does not matter
    ReadyOutputFolder(place.outDir, true, ignored);
  }
  const std::string& src = place.sourcePath;
  engine->SetSourcePath(src);
  why = "cannot be decoded";
  try {
    if (!engine->ReadWholeFile(src)) {
      why = "cannot be read";
      return JobEnd::kUnreadable;
    }
    bool decoded = false;
    if (setup.mode == kModeProcess && setup.orderDiffers) {
      engine->SetUserOrder(true);
      decoded = engine->RunOrderedOperations(src, place.outDir, place.outName, index, true);
    } else {
      engine->SetUserOrder(false);
      decoded = engine->LoadImageFile(src, true);
      if (decoded) {
        if (setup.mode == kModeInspect) {
          engine->InspectImage(place.outDir, place.outName, index);
        } else {
          if (setup.settings.correct.method == 2) engine->MakeLevelledCopy(1.0f, 1.0f);
          // A frame that cannot be finished fails the image like an undecodable one.
          decoded = engine->RunOperations(src, place.outDir, place.outName, index);
        }
      }
    }
    if (!decoded) return JobEnd::kUndecodable;
  } catch (...) {
    return JobEnd::kUndecodable;  // the engine could not take the file
  }
  why.clear();
  if (setup.mode == kModeProcess) {
    // The worker writes its own result; a page whose result cannot be
    // written, or whose earlier output cannot be removed, has failed.
    bool saved = false;
    try {
      if (setup.settings.rmblankpage.on && engine->FoundBlankPage()) {
        saved = engine->DeleteBlankPageOutput();
        if (saved) LogInfo("blank page removed: %s", src.c_str());
      } else {
        saved = engine->WriteResults();
      }
      if (!saved) why = engine->SaveError();
    } catch (const std::exception& ex) {
      why = ex.what();
    } catch (...) {
    }
    if (!saved) {
      if (why.empty()) why = "its result was not written";
      return JobEnd::kNotWritten;
    }
  }
  HandBack(std::move(engine), index);
  return JobEnd::kHandedBack;
}

void CBatchController::HandBack(std::unique_ptr<IPageEngine> engine, int index) {
  BatchMessage message;
  message.lParam = index;
  message.msg = m_setup->mode == kModeInspect ? WM_CHECK_RESULT : WM_IMAGE_DONE;
  message.wParam = reinterpret_cast<uintptr_t>(engine.get());
  message.engine = std::move(engine);
  m_pump.Post(std::move(message));
}

void CBatchController::FailJobByIndex(const JobPlace& place, bool copySource) {
  int processed = 0;
  {
    std::lock_guard<std::mutex> lock(m_csFailed);
    if (copySource && IsMarkedOutputFolder(place.outDir)) {
      // The unchanged source beside the results, never over an existing file
      // and only into an output folder of a batch.
      const fs::path target = PathFromUtf8(place.outDir) / PathFromUtf8(place.outName);
      std::error_code ec;
      if (!fs::exists(fs::symlink_status(target, ec))) {
        fs::copy_file(PathFromUtf8(place.sourcePath), target, fs::copy_options::none, ec);
      }
    }
    ++m_nProcessed;
    ++m_nFailed;
    m_jobTable.MarkJobDone(place.sourcePath);
    m_failedList.push_back(place.sourcePath);
    WriteFailedListLocked();
    processed = m_nProcessed;
  }
  m_pump.Post(WM_BATCH_PROGRESS, static_cast<uintptr_t>(processed));
}

void CBatchController::FailJobByPath(const std::string& path) {
  int processed = 0;
  {
    std::lock_guard<std::mutex> lock(m_csFailed);
    ++m_nProcessed;
    ++m_nFailed;
    m_jobTable.MarkJobDone(path);
    m_failedList.push_back(path);
    processed = m_nProcessed;
  }
  m_pump.Post(WM_BATCH_PROGRESS, static_cast<uintptr_t>(processed));
}

}  // namespace velodoc
