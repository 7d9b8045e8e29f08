/*
 * Keeps the one settings object that callers share by reference.
 */
#include "inspection/DetectSettings.h"

namespace velodoc {

DetectSettings& TheDetectSettings() {
  static DetectSettings settings;
  return settings;
}

}  // namespace velodoc
