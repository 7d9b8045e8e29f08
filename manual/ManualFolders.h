#pragma once
// The manual window's rules about its two folders: manual.xml, the mapping of
// a file between the processed and the source folder, the restore copy, the
// file walk of "上页"/"下页" and the filter of "另存为". Plain C++.
#include <cstddef>
#include <filesystem>
#include <string>

namespace velodoc {

// manual.xml: the source folder, the processed folder and the processing mode.
struct ManualConfig {
  std::string sourceFolder;
  std::string processedFolder;
  bool direct = true;
};

// manual/manual.xml below the configuration folder.
std::filesystem::path ManualConfigPath(const std::filesystem::path& configFolder);
// False, and `config` unchanged, when the file is missing or has no
// "manual"/"manual" element.
bool LoadManualConfig(const std::filesystem::path& file, ManualConfig& config);
// Creates the folder of the file when missing; false when nothing was written.
bool SaveManualConfig(const std::filesystem::path& file, const ManualConfig& config);

// The file `path` below folder `from`, moved to the same place below folder
// `to`, by path components ("/a/bc" is not below "/a/b"; a trailing "/" and
// the root folder work). Empty when `path` is not below `from` or either
// folder is empty.
std::filesystem::path MapBetweenFolders(const std::filesystem::path& path, const std::filesystem::path& from,
                                        const std::filesystem::path& to);

// Copies `from` over `to` through a temporary name beside `to` and a rename,
// so `to` is never left half written. Copies nothing when `from` is missing
// or both name the same file. True when `to` was replaced.
bool CopyOverFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The file `step` (+1 or -1) places from `index` in a list of `count`,
// wrapping at both ends; `count` when the list is empty.
size_t WrapStep(size_t index, size_t count, int step);

// The chooser filter of "另存为": the current name's extension (after its
// last ".", at most 127 characters; empty without one) as "(*.ext)|*.ext||".
std::string SaveAsFilter(const std::string& fileName);

}  // namespace velodoc
