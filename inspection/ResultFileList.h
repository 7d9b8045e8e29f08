#pragma once
// The result browser's list of result files: the ".xml" files lying directly
// in the configuration folder's "check" subfolder, newest first by the date
// and time in their names.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velodoc {

struct DetectResultFileEntry {
  std::filesystem::path path;  // the file
  std::string displayName;     // its name up to the last "."
};

// The date and time in a display name: the text after its last "_" read as
// "YYYYMMDD-HHMMSS" (year, month, day, hour, minute, second), as a number
// that orders like the time; nothing when it does not have that form.
std::optional<long long> DetectResultNameTime(const std::string& displayName);

// The regular files with the extension "xml" (in any case) directly in the
// folder, hidden names skipped: the dated ones newest first, then the
// undated ones, each group by display name where the times are equal. Empty
// when the folder cannot be read.
std::vector<DetectResultFileEntry> ListDetectResultFiles(const std::filesystem::path& checkFolder);

}  // namespace velodoc
