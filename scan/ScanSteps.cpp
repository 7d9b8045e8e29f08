/*
 * Keeps the check-box rows in one fixed table and applies a click to the flags through it. Each
 * row holds a pointer to a ScanStepFlags member, so no step needs code of its own. Ticking a box
 * clears the rest of its group; unticking changes one flag only.
 */
#include "scan/ScanSteps.h"

namespace velodoc {

namespace {

constexpr int kIndependent = 0;
constexpr int kBorderGroup = 1;
constexpr int kCutGroup = 2;
constexpr int kRedSealGroup = 3;

}  // namespace

// Built on the first call and kept until the program ends, so references to it stay valid. A row's
// position is the index SetScanStep takes, so moving a row changes which flag an index sets.
const std::vector<ScanStepRow>& ScanStepRows() {
  using F = ScanStepFlags;
  static const std::vector<ScanStepRow> rows{
      {&F::ScanStepRmBkColor, 5187, "去底色", 5200, 0, kIndependent, true},
      {&F::ScanStepRmBlackboard, 5188, "去黑底", 5204, 0, kBorderGroup, false},
      {&F::ScanStepRmBlackBorder, 5189, "去黑边", 5205, 0, kBorderGroup, false},
      {&F::ScanStepBindHole, 1115, "去装订孔", 5206, 1, kBorderGroup, false},
      {&F::ScanStepRmStains, 5203, "去污点", 5207, 1, kBorderGroup, true},
      {&F::ScanStepCorrect, 1165, "倾斜校正", 5208, 0, kIndependent, true},
      {&F::ScanStepCenter, 1058, "居中", 1046, 0, kCutGroup, false},
      {&F::ScanStepCutByBkColor, 5194, "根据彩色背景切四个边", 1049, 0, kCutGroup, false},
      {&F::ScanStepCutWhite, 1098, "白色背景切白边", 1053, 0, kCutGroup, true},
      {&F::ScanStepAutoContrast, 1124, "图像增强", 1057, 1, kIndependent, true},
      {&F::ScanStepRmRedSeal, 5197, "去除红色印章 （白纸黑字）", 1066, 1, kRedSealGroup, false},
      {&F::ScanStepStrenRedSeal, 5198, "加强红色印章 （白纸黑字）", 1071, 1, kRedSealGroup, true},
      {&F::ScanStepRmBlankPage, 5199, "删除空白页", 1074, 1, kIndependent, false},
      {&F::ScanStepModifyColor, 1137, "修改背景色", 1079, 1, kIndependent, false},
      {&F::ScanStepRotateTextDirect, 5201, "按文字方向旋正(90, 180, 270度)", 1085, 1, kIndependent, false},
      {&F::ScanStepOutputSize, 5202, "固定输出尺寸", 1089, 1, kIndependent, false},
  };
  return rows;
}

void SetScanStep(ScanStepFlags& flags, std::size_t index, bool checked) {
  const auto& rows = ScanStepRows();
  if (index >= rows.size()) return;
  const ScanStepRow& row = rows[index];
  flags.*row.flag = checked ? 1 : 0;
  // A group may end up with no box ticked. Ticking index 7 (group 2) sets its flag and clears
  // those of rows 6 and 8.
  if (!checked || row.exclusionGroup == kIndependent) return;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (i != index && rows[i].exclusionGroup == row.exclusionGroup) flags.*rows[i].flag = 0;
}

}  // namespace velodoc
