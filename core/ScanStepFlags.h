#pragma once
// The step flags of the scanning window's processing page: one byte per
// operation, all 0 at start. An engine in the blank-page search mode reads
// them in place of the processing settings' enable flags.
#include <cstdint>

namespace velodoc {

struct ScanStepFlags {
  uint8_t ScanStepRmBkColor = 0;         // 0x1
  uint8_t ScanStepRmBlackboard = 0;      // 0x8
  uint8_t ScanStepRmBlackBorder = 0;     // 0x10
  uint8_t ScanStepBindHole = 0;          // 0x100
  uint8_t ScanStepRmStains = 0;          // 0x200
  uint8_t ScanStepCorrect = 0;           // 0x2
  uint8_t ScanStepCenter = 0;            // 0x20
  uint8_t ScanStepCutByBkColor = 0;      // 0x80
  uint8_t ScanStepCutWhite = 0;          // 0x40
  uint8_t ScanStepAutoContrast = 0;      // 0x4
  uint8_t ScanStepRmRedSeal = 0;         // 0x400
  uint8_t ScanStepStrenRedSeal = 0;      // 0x800
  uint8_t ScanStepRmBlankPage = 0;       // 0x1000
  uint8_t ScanStepModifyColor = 0;       // 0x2000
  uint8_t ScanStepRotateTextDirect = 0;  // 0x4000
  uint8_t ScanStepOutputSize = 0;        // 0x20000

  // The flag of one operation bit; 0 for the operations without a flag
  // (0x8000, 0x10000, 0x40000, 0x80000, 0x100000) and unknown bits.
  int FlagFor(int32_t bit) const;
};

// The process-wide flags (UI thread writes; engines copy them when built).
ScanStepFlags& TheScanStepFlags();

}  // namespace velodoc
