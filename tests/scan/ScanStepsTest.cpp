#include <gtest/gtest.h>

#include <set>

#include "scan/ScanSteps.h"

namespace velodoc::testing {
namespace {

// Ticking each box with every other flag set clears exactly the other boxes
// of its group.
TEST(ScanSteps, ATickClearsTheRestOfItsGroupOnly) {
  const auto& rows = ScanStepRows();
  ASSERT_EQ(rows.size(), 16u);
  const std::set<int> groupOf[] = {{}, {5188, 5189, 1115, 5203}, {1058, 5194, 1098}, {5197, 5198}};
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].label);
    ScanStepFlags flags;
    for (const ScanStepRow& row : rows) flags.*row.flag = 1;
    SetScanStep(flags, i, true);
    for (size_t j = 0; j < rows.size(); ++j) {
      const bool cleared =
          j != i && rows[i].exclusionGroup != 0 && rows[j].exclusionGroup == rows[i].exclusionGroup;
      EXPECT_EQ(flags.*rows[j].flag, cleared ? 0 : 1) << rows[j].label;
    }
    for (size_t j = 0; j < rows.size(); ++j)
      if (rows[j].exclusionGroup == rows[i].exclusionGroup && rows[i].exclusionGroup != 0)
        EXPECT_TRUE(groupOf[rows[i].exclusionGroup].count(rows[j].box)) << rows[j].label;
    SetScanStep(flags, i, false);  // unticking clears only its own flag
    EXPECT_EQ(flags.*rows[i].flag, 0);
  }
}

}  // namespace
}  // namespace velodoc::testing
