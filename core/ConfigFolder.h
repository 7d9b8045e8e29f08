#pragma once
// The configuration folder "VelodocConfig": found beside the executable,
// else under $XDG_CONFIG_HOME (default ~/.config); created there when none
// exists, with its subfolders.
#include <filesystem>
#include <string>

namespace velodoc {

inline constexpr const char* kConfigFolderName = "VelodocConfig";
inline constexpr const char* kCheckFolder = "check";
inline constexpr const char* kShotKeyFolder = "ShotKey";
inline constexpr const char* kOtherFolder = "other";
inline constexpr const char* kManualFolder = "manual";

struct ConfigLocations {
  std::filesystem::path exeFolder;  // the program's folder
  std::filesystem::path xdgConfig;  // $XDG_CONFIG_HOME or ~/.config
};

// The places of the running process.
ConfigLocations CurrentConfigLocations();

// Tries the candidates in order (beside the executable, then the XDG folder);
// the first that exists as a folder wins. A file of that name is not a folder
// and is passed over. False, and `workFolder` unchanged, when none exists.
bool FindWorkFolder(const ConfigLocations& where, std::filesystem::path& workFolder);

// Chooses the XDG place (or, without a home, the executable's folder), writes
// it into `workFolder` and creates it with its parents and the subfolders
// "check", "ShotKey", "other" and "manual". A failure is logged, and
// `workFolder` keeps the chosen path either way; the result says whether the
// folder is usable.
bool CreateWorkFolder(const ConfigLocations& where, std::filesystem::path& workFolder);

// FindWorkFolder, then CreateWorkFolder when nothing was found. An existing
// folder also gets any missing subfolder.
std::filesystem::path FindOrCreateWorkFolder(const ConfigLocations& where);

}  // namespace velodoc
