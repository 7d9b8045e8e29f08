#pragma once
// The live result list's rows: the verdict of every item of the run's list
// against the settings window's run header, taken when the list opens and
// on "刷新列表" only (results that arrive later show after the next
// refresh). The window's view reads the paths from the run's list and the
// verdicts from here; no row is copied.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "inspection/InspectionModel.h"

namespace velodoc {

class CLiveResultRows {
 public:
  // Refills the run header from the current criteria (FillDetectResultHeader)
  // and judges every item of the run's list against it.
  void Refresh(CInspectionModel& model);

  // The rows taken at the last refresh.
  size_t size() const { return m_passed.size(); }
  bool empty() const { return m_passed.empty(); }
  bool Passed(size_t row) const { return row < m_passed.size() && m_passed[row] != 0; }
  int PassedCount() const { return m_passCount; }
  int FailedCount() const { return static_cast<int>(m_passed.size()) - m_passCount; }

  // "已检测:%d, 合格=%d, 失败=%d, 合格率=%.2f"; empty without rows.
  std::string CountsText() const;

 private:
  std::vector<uint8_t> m_passed;
  int m_passCount = 0;
};

// The verdict words of the windows.
inline constexpr const char* kVerdictPassed = "合格";
inline constexpr const char* kVerdictFailed = "失败";

}  // namespace velodoc
