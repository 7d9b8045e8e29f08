#pragma once
// The processing-steps page's rows over the step flags: each flag's box, its
// label, its "设置" button and the settings page that button opens, in the
// page's order, with the groups in which a ticked box clears the others.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/ScanStepFlags.h"

namespace velodoc {

struct ScanStepRow {
  uint8_t ScanStepFlags::*flag;
  int box;              // the check box's number
  const char* label;    // its text
  int settingsButton;   // the "设置" beside it
  int settingsPage;     // 0 first, 1 second page of the settings window
  int exclusionGroup;   // 0: independent; rows of one group exclude each other
  bool separatorAfter;  // a thin line under the row
};

// The sixteen rows, top to bottom.
const std::vector<ScanStepRow>& ScanStepRows();

// A click on row `index`: its flag takes `checked`; a tick clears the other
// flags of its group. Out of range: nothing.
void SetScanStep(ScanStepFlags& flags, std::size_t index, bool checked);

}  // namespace velodoc
