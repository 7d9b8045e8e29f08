#pragma once
// The scan settings page's rules without its window: synchronising the
// controls from the settings, the compression choice, the example name, the
// prefix from the folder name, "+1" on the folder name, the naming edits'
// numbers, and the countdown of timed scanning over a 32-bit tick.
#include <cstdint>
#include <optional>
#include <string>

#include "scan/ScanPlans.h"
#include "scan/ScanState.h"

namespace velodoc {

inline constexpr const char* kFolderNotNumbered = "当前文件夹不是以数字结尾";

// The controls from the settings: each list selects the item of the
// setting's value (no change where none fits); the compression list, refilled
// for the format, selects the first item that stands for ScanCompressFlag.
void SyncControls(const ScanSessionSettings& settings, ScanPageControls& controls);
// The compression list's change: the flag of the chosen item.
void ChooseCompression(ScanPageControls& controls, int index, ScanSessionSettings& settings);

// The example name: the sub-folder (trimmed) and "/", prefix, ScanStartCode
// zero-padded, suffix, ".tif" or ".jpg".
std::string UpdateExample(const ScanSessionSettings& settings);

// The prefix "按文件夹" takes: the folder name's part after its last "\" or
// "/", else the last name of ScanFolder.
std::string FolderPrefix(const std::string& folderName, const std::string& scanFolder);

// The next numbered folder name ("Box09" → "Box10", "Box99" → "Box100");
// nothing when the name does not end in a digit (kFolderNotNumbered).
std::optional<std::string> NextNumberedFolder(const std::string& folderName);

// The number a naming edit holds (ScanStartCode, ScanCodeLength).
uint32_t NamingEditNumber(const std::string& text);

// The countdown of timed scanning, over the tick a caller gives (the
// system's milliseconds, wrapping at 32 bits).
class TimedScanCountdown {
 public:
  static constexpr uint32_t kMinimumInterval = 500;
  static constexpr uint32_t kPeriod = 50;  // the timer's period

  // Start: the interval typed (empty reads 0, below 500 gives 500).
  void Start(const std::string& intervalText, uint32_t now);
  void Stop() { m_running = false; }
  // One timer period: true when a scan is due (WM_TIMED_SCAN); `left` the
  // milliseconds the label shows.
  bool Tick(uint32_t now, uint32_t& left);

  bool Running() const { return m_running; }
  uint32_t Interval() const { return m_interval; }

 private:
  uint32_t m_interval = 5000;
  uint32_t m_last = 0;
  bool m_running = false;
};

}  // namespace velodoc
