#pragma once
// The system settings: the configuration folder in use, the two shortcut
// tables, the main window's language and the manual window's autosave flag,
// with the files that keep them ("ShotKey/…", "other/other.xml"), the view
// backgrounds of the manual window and emptying the configuration folder.
#include <filesystem>
#include <string>

#include "settings/ShotKeys.h"

namespace velodoc {

// What a system-settings window holds for as long as it lives.
struct SystemSettingsState {
  std::filesystem::path WorkFolder;  // the configuration folder
  ShotKeyTable ManualShotKeyTable;
  ShotKeyTable ScanShotKeyTable;
  int UiLanguage = 0;  // 0 Chinese, 1 English; kept in no file
  int ManualAutoSave = 0;
  bool OpenAtScanKeys = false;  // open at the scan-key page
};

// Both tables refilled from their defaults.
void LoadDefaultShotKeys(SystemSettingsState& state);
// The files merged into the tables; a missing or unreadable file leaves its table.
void LoadManualShotKeys(SystemSettingsState& state);
void LoadScanShotKeys(SystemSettingsState& state);
// The tables written into their files; failures are not reported.
void SaveManualShotKeys(const SystemSettingsState& state);
void SaveScanShotKeys(const SystemSettingsState& state);

// "other/other.xml" below a configuration folder.
std::filesystem::path OtherSettingsPath(const std::filesystem::path& workFolder);
// ManualAutoSave from "other/other.xml"; a missing or malformed file, or one
// without "other" and its "manual", changes nothing.
void LoadOtherSettings(SystemSettingsState& state);
// Writes "other/other.xml" with the flag, creating "other" (one level) first.
bool SaveOtherSettingsFile(const std::filesystem::path& workFolder, int autoSave);

// The manual window's view backgrounds, process-wide, 0 at start and never
// stored: mode 0 checkerboard, 2 plain colour; colour 0 "护眼绿色", 1 "白色",
// 2 "灰色", 3 "黑色".
int& ManualViewBackgroundMode();
int& ManualViewBackgroundColor();
inline constexpr const char* kViewBackgroundColours[] = {"护眼绿色", "白色", "灰色", "黑色"};

// Deletes everything inside the configuration folder and leaves the folder.
// Links are removed as links and never followed; only real folders are
// entered. Runs only on an absolute path named "VelodocConfig" that exists
// as a folder (never on an empty path or the root): any other gives false with no
// message. False at the first entry that cannot be removed, with the
// system's message for it in `error`; what was removed before stays removed.
bool DeleteFolderContents(const std::filesystem::path& folder, std::string& error);

}  // namespace velodoc
