/*
 * Turns an operation bit into the matching step flag's value and holds the process-wide set that
 * the flags are read from.
 */
#include "core/ScanStepFlags.h"

#include "core/Operations.h"

namespace velodoc {

// The whole value is compared, not tested bit by bit, so a combined mask such as 0x1 | 0x2 matches
// no case and gives 0.
int ScanStepFlags::FlagFor(int32_t bit) const {
  switch (bit) {
    case kOpRemoveBackground: return ScanStepRmBkColor;
    case kOpRemoveBlackBackground: return ScanStepRmBlackboard;
    case kOpRemoveBlackBorder: return ScanStepRmBlackBorder;
    case kOpRemoveBindingHoles: return ScanStepBindHole;
    case kOpRemoveStains: return ScanStepRmStains;
    case kOpDeskew: return ScanStepCorrect;
    case kOpCenterContent: return ScanStepCenter;
    case kOpCutByBackground: return ScanStepCutByBkColor;
    case kOpCutWhiteEdges: return ScanStepCutWhite;
    case kOpEnhance: return ScanStepAutoContrast;
    case kOpRemoveRedStamp: return ScanStepRmRedSeal;
    case kOpStrengthenRedStamp: return ScanStepStrenRedSeal;
    case kOpRemoveBlankPage: return ScanStepRmBlankPage;
    case kOpChangeBackground: return ScanStepModifyColor;
    case kOpRotateByText: return ScanStepRotateTextDirect;
    case kOpFixedOutputSize: return ScanStepOutputSize;
    default: return 0;
  }
}

// Built on the first call; later calls return the same object, so a write through the reference
// shows in later reads.
ScanStepFlags& TheScanStepFlags() {
  static ScanStepFlags flags;
  return flags;
}

}  // namespace velodoc
