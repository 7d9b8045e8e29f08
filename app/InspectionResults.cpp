#include "app/InspectionResults.h"

namespace velodoc {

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
  for (const DetectResultItem& item : m_model.Results()) paths.push_back(item.path);
  return paths;
}

}  // namespace velodoc
