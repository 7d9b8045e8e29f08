#pragma once
// The process-wide inspection criteria. So far the enable flags of the seven
// inspection items, read and written by the main window's inspection boxes.
// They are never stored: each program start begins with only the skew item on.
#include <cstdint>

namespace velodoc {

struct DetectSettings {
  uint8_t angleCheck = 1;        // skew (check bit 0x1)
  uint8_t blackBorderCheck = 0;  // black border (0x4)
  uint8_t stainsCheck = 0;       // stains (0x8)
  uint8_t blankPageCheck = 0;    // blank page (0x10)
  uint8_t textAngleCheck = 0;    // text upside down or sideways (0x20)
  uint8_t sizeCheck = 0;         // paper size (0x40)
  int32_t dpiCheck = 0;          // DPI (0x80)
};

// The one process-wide instance; written on the UI thread only.
DetectSettings& TheDetectSettings();

}  // namespace velodoc
