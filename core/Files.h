#pragma once
// File-system helpers shared by every writer: the source-protection check and
// replacing a file through a temporary name in the same folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velodoc {

namespace fs = std::filesystem;

// The path resolved: canonical as far as it exists, the rest normalised
// (absolute and lexically normal when it cannot be resolved at all).
fs::path ResolvedPath(const fs::path& p);

// True when both paths name the same file or folder once resolved (the one
// that does not exist yet is compared by its normalised absolute form).
bool SamePath(const fs::path& a, const fs::path& b);

// True when `inner` lies inside `outer` (or equals it), canonically.
bool PathInside(const fs::path& inner, const fs::path& outer);

// A fresh temporary name beside `target` (same folder, so a rename is atomic).
fs::path TempPathBeside(const fs::path& target);

// Writes `target` by calling `write` on a temporary path beside it and renaming
// that into place. The old file survives any failure; the temporary file is
// removed. `write` returns false on failure.
bool ReplaceFileAtomically(const fs::path& target, const std::function<bool(const fs::path&)>& write);

// Reads a whole file into `out` (64-bit sizes; refuses files over `limit`).
bool ReadFileBytes(const fs::path& path, std::vector<uint8_t>& out, uint64_t limit);

// Writes bytes to a path, through a temporary file beside it.
bool WriteFileBytesAtomically(const fs::path& path, const void* data, size_t size);

// The folder of the running executable.
fs::path GetExeFolder();

// A file name split at its last "." into the part before and the part after
// it; a name without a dot gives itself and "".
inline std::pair<std::string, std::string> SplitFileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// The name again from the two parts: stem "." ext, or the stem alone when
// there is no extension (no name ends in a dot).
inline std::string JoinFileName(const std::string& stem, const std::string& ext) {
  return ext.empty() ? stem : stem + "." + ext;
}

// UTF-8 std::string <-> path without locale surprises.
inline fs::path PathFromUtf8(const std::string& s) {
  return fs::path(std::u8string(s.begin(), s.end()));
}
inline std::string PathToUtf8(const fs::path& p) {
  auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace velodoc
