/*
 * Passes the batch's result calls on to the inspection model, whose settings, results and browser
 * header hold the data; only the override for the failed list's folder is kept here.
 */
#include "app/InspectionResults.h"

#include "core/Files.h"

namespace velodoc {

std::string CInspectionResults::FailedListFolder() const {
  if (!m_failedListFolder.empty()) return m_failedListFolder;
  const std::filesystem::path folder = m_model.CheckFolder();
  return folder.empty() ? std::string() : PathToUtf8(folder);
}

void CInspectionResults::SetRun(const std::string& folder, int foundCount) {
  m_model.Settings().searchcnt = foundCount;
  m_model.Settings().path = folder;
}

void CInspectionResults::ReadContinuationFile(const std::string& file) {
  if (file.empty()) return;
  ReadCheckResultFile(m_model.Browser(), file, m_model.Results());
}

std::vector<std::string> CInspectionResults::ItemPaths() const {
  std::vector<std::string> paths;
  paths.reserve(m_model.Results().size());
  // Copies in list order, duplicates included, so later changes to the results do not affect it.
  for (const DetectResultItem& item : m_model.Results()) paths.push_back(item.path);
  return paths;
}

}  // namespace velodoc
