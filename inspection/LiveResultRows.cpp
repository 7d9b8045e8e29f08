/*
 * Judges the run's list against a freshly filled run header and keeps one flag per item, by list
 * index, for the live window to show.
 */
#include "inspection/LiveResultRows.h"

#include "inspection/DetectReport.h"

namespace velodoc {

void CLiveResultRows::Refresh(CInspectionModel& model) {
  // Must come before the loop, which judges by this header.
  model.FillDetectResultHeader(model.RunHeader());
  const DetectResultHeader& header = model.RunHeader();
  const CDetectResultList& list = model.Results();
  m_passed.resize(list.size());
  m_passCount = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const bool passed = IsCheckItemPassed(header, list[i]);
    m_passed[i] = passed ? 1 : 0;
    m_passCount += passed ? 1 : 0;
  }
}

std::string CLiveResultRows::CountsText() const {
  return FormatLiveCounts(PassedCount(), FailedCount());
}

}  // namespace velodoc
