/*
 * Collects a run's measurements, saves them as a result file and reads saved files back for the
 * browser. Measurements are merged one at a time into m_results and judged against m_runHeader,
 * which therefore needs its limits before the first one arrives. Saving builds a separate header
 * from the settings and the list as they are then.
 */
#include "inspection/InspectionModel.h"

#include <system_error>

#include "core/ConfigFolder.h"
#include "core/Files.h"
#include "core/Logger.h"

namespace velodoc {

namespace {

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

DetectFileRead ReadCheckResultFile(DetectResultBrowser& browser, const std::string& path,
                                   CDetectResultList& list) {
  browser.currentFile = path;
  return ReadDetectResultXml(PathFromUtf8(path), browser.header, list);
}

// An empty clock falls back to the local time; passing one lets the caller decide the time in the
// file name.
CInspectionModel::CInspectionModel(DetectSettings& settings, Clock clock)
    : m_settings(settings), m_clock(clock ? std::move(clock) : Clock(LocalTimeNow)) {}

std::filesystem::path CInspectionModel::CheckFolder() const {
  // Without this test an empty work folder would give the relative path kCheckFolder, resolved
  // against the current directory.
  return m_workFolder.empty() ? std::filesystem::path() : m_workFolder / kCheckFolder;
}

void CInspectionModel::AddDetectResult(const DetectResultItem& measurement) {
  m_results.Merge(measurement, m_runHeader);
}

void CInspectionModel::FillDetectResultHeader(DetectResultHeader& header) const {
  // The qualifier is needed: the member of the same name hides the free function.
  velodoc::FillDetectResultHeader(header, m_settings, m_results);
}

std::filesystem::path CInspectionModel::SaveDetectResults() {
  // Cleared first and set only after a successful write, so every early return leaves it empty.
  m_lastResultFile.clear();
  if (m_results.empty()) return {};
  const std::filesystem::path folder = CheckFolder();
  if (folder.empty()) {
    LogInfo("inspection results not written: no configuration folder");
    return {};
  }
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);  // one level; a failure shows in the write
  const std::filesystem::path file = folder / PathFromUtf8(DetectResultFileName(m_settings.path, m_clock()));
  DetectResultHeader header;
  FillDetectResultHeader(header);
  if (!WriteDetectResultXml(file, header, m_results)) {
    LogInfo("inspection results not written: %s", PathToUtf8(file).c_str());
    return {};
  }
  m_lastResultFile = file;
  return file;
}

}  // namespace velodoc
