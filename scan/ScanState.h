#pragma once
// The scanning subsystem's process-wide state: the scan state, the naming
// and capability settings with their counters, and the scanned-file list
// with its lock. A session works on a copy of the settings taken when it
// starts; the settings page may edit the process-wide ones meanwhile.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velodoc {

// What the settings page sets and a session reads.
struct ScanSessionSettings {
  std::string ScanFolder;  // UTF-8, "/" between folders
  std::string ScanSubFolder;
  std::string ScanFilePrefix;
  std::string ScanFileSuffix;
  uint32_t ScanStartCode = 1;
  uint32_t ScanCodeLength = 6;
  int32_t ScanFileFormat = 0;  // 0 ".jpg", 1 ".tif"
  int32_t ScanCompressFlag = 0;
  int32_t ScanDpi = 300;
  uint16_t ScanBitDepth = 24;
  uint16_t ScanPixelType = 2;
  int16_t ScanDuplex = 0;
  int32_t ScanUseSourceUi = 0;
  uint16_t ScanJpegQuality = 85;
  int32_t ScanToSelectedFolder = 1;
  int32_t ScanPrefixFromFolder = 0;
};

// The counters of a session's naming.
struct ScanCounters {
  uint32_t ScanNextCode = 0;
  int32_t ScanReplaceCode = -1;
};

// The texts of the state label, by ScanState (0 to 3); null outside.
const char* ScanStateText(int state);

class ScanStateData {
 public:
  std::atomic<int32_t> ScanState{0};  // 0 none, 1 scan, 2 insert-scan, 3 replace-scan
  ScanSessionSettings settings;       // the settings page's; copied by each session
  std::atomic<uint32_t> ScanSessionCount{0};

  // The scanned files, in order of saving; never cleared while the program
  // runs. `announce` (the window's WM_SCAN_FILE_SAVED) runs under the lock,
  // so the window finds the list grown.
  void AppendScannedFile(const std::string& path, const std::function<void()>& announce = {});
  std::vector<std::string> ScannedFiles() const;
  // The files from index `first` on, and how many there are.
  std::vector<std::string> ScannedFilesFrom(size_t first) const;
  size_t ScannedFileCount() const;
  int32_t LastScannedIndex() const;
  // The file announced last, under the lock.
  std::string LastScannedFile() const;

  std::mutex& ScannedFileListLock() const { return m_lock; }

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_ScannedFileList;
  int32_t m_LastScannedIndex = 0;
};

ScanStateData& ScanGlobals();

}  // namespace velodoc
