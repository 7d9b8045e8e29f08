#pragma once
// The run mode of a batch pool, copied into every engine of it.
#include <cstdint>

namespace velodoc {

enum BatchMode : int32_t {
  kModeProcess = 0,      // processing
  kModeInspect = 1,      // quality inspection
  kModeBlankSearch = 2,  // blank-page search of the scanning window
};

}  // namespace velodoc
