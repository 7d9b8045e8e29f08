#pragma once
// The inspection's model: what the three inspection windows keep, held here
// so that the batch, batch_run and the windows share it without a window.
//
//   settings window (CDetectDlg)     RunHeader(), ResumeResultPath()
//   result browser (CDetectResultDlg) Browser(): its header, list and current file
//   live result list                 Results() judged against RunHeader()
//
// Results() is the run's list (CDetectResultList): it starts empty, only a
// run start empties it, and it stays after the run's file is written, so the
// live list shows the last run until the next one starts.
//
// A run, as the batch drives it (app/InspectionResults.h; all on the UI
// thread):
//   start     Results().Clear() when the folder differs from Settings().path;
//             Settings().searchcnt and .path take the file count and the
//             folder; FillDetectResultHeader(RunHeader()); the jobs are made;
//             ReadCheckResultFile(Browser(), ResumeResultPath(), Results())
//             when a resume file is chosen; Results().Clear() when
//             Browser().header.path differs from the folder; the listed
//             images count as done; then the workers start.
//   per image AddDetectResult() once per check bit, in bit order.
//   end       SaveDetectResults(), whether the run ended or was stopped.
//
// Thread rules: UI thread only. Workers hand their measurements over in a
// message; nothing here takes a lock.
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "core/DetectSettings.h"
#include "inspection/DetectResult.h"
#include "inspection/DetectResultFile.h"

namespace velodoc {

// The result browser's data: the header and the list of the file it read
// last, and that file's path.
struct DetectResultBrowser {
  DetectResultHeader header;
  CDetectResultList list;
  std::string currentFile;
};

// Reads a result file into the browser's header and `list` (the browser's
// own list, or the run's list when a run continues a file) and records `path`
// as the browser's current file, also when reading fails. A file that
// cannot be read or parsed changes nothing else; a missing header keeps the
// browser's header, missing "items" keep the list.
DetectFileRead ReadCheckResultFile(DetectResultBrowser& browser, const std::string& path,
                                   CDetectResultList& list);

class CInspectionModel {
 public:
  using Clock = std::function<std::tm()>;  // the local date and time of a write

  // The criteria are the process-wide ones unless a test gives its own; the
  // clock is the local time unless a test gives its own.
  explicit CInspectionModel(DetectSettings& settings = TheDetectSettings(), Clock clock = {});

  // The configuration folder; result files go to its "check" subfolder.
  void SetWorkFolder(const std::filesystem::path& folder) { m_workFolder = folder; }
  const std::filesystem::path& WorkFolder() const { return m_workFolder; }
  std::filesystem::path CheckFolder() const;

  DetectSettings& Settings() { return m_settings; }
  const DetectSettings& Settings() const { return m_settings; }

  // The settings window's run header: filled at each run start (and by the
  // live list's refresh); new results are judged against it.
  DetectResultHeader& RunHeader() { return m_runHeader; }
  // The result file the next run continues; empty: none.
  std::string& ResumeResultPath() { return m_resumeResultPath; }

  DetectResultBrowser& Browser() { return m_browser; }
  const DetectResultBrowser& Browser() const { return m_browser; }

  CDetectResultList& Results() { return m_results; }
  const CDetectResultList& Results() const { return m_results; }

  // One measurement (exactly one check bit) merged into the run's list and
  // judged against the run header.
  void AddDetectResult(const DetectResultItem& measurement);

  // A header from the current criteria and the run's list.
  void FillDetectResultHeader(DetectResultHeader& header) const;

  // Writes the run's list into a new file in CheckFolder() (created when
  // missing) named by DetectResultFileName; nothing when the list is empty or
  // no configuration folder is known. Returns the file written, or an empty
  // path when none was (a failed write is logged; the list stays).
  std::filesystem::path SaveDetectResults();
  // The file the last SaveDetectResults wrote; empty when it wrote none.
  const std::filesystem::path& LastResultFile() const { return m_lastResultFile; }

 private:
  DetectSettings& m_settings;
  Clock m_clock;
  std::filesystem::path m_workFolder;
  DetectResultHeader m_runHeader;
  std::string m_resumeResultPath;
  DetectResultBrowser m_browser;
  CDetectResultList m_results;
  std::filesystem::path m_lastResultFile;
};

}  // namespace velodoc
