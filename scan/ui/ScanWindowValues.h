#pragma once
// What the scanning window's pages keep for the whole run, while their
// windows are made anew at every opening: the timed-scan interval, the
// page-count check's workbook, columns and last rows, and the background of
// the window's view. Never stored.
#include <string>
#include <vector>

#include "scan/ScanPageRules.h"
#include "scan/check/PageCountCheck.h"

namespace velodoc {

struct ScanWindowValues {
  TimedScanCountdown timedScan;  // interval 5000 ms at start
  std::string PageCountWorkbookPath;
  PageCountSheetLayout pageCountLayout;  // columns 1 and 2, from row 2
  std::vector<PageCountRow> PageCountList;
  int ScanViewBackgroundMode = 0;   // 0 checkerboard, 2 plain colour
  int ScanViewBackgroundColor = 0;  // "护眼绿色", "白色", "灰色", "黑色"
};

// The one record of the process (UI thread only).
inline ScanWindowValues& TheScanWindowValues() {
  static ScanWindowValues values;
  return values;
}

}  // namespace velodoc
