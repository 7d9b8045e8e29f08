#pragma once
// Small helpers over path texts (UTF-8, folders joined with "/") that the
// batch, the inspection and the tools share.
#include <string>

namespace velodoc {

// The text behind the last "/" (empty for a path ending in "/"), or the whole
// path when it has none.
std::string GetFileNameFromPath(const std::string& path);

// `path` without the root's characters and the one character behind them when
// `root` is not empty and occurs in `path` (a path that is the root itself
// gives ""); false (and `out` unchanged) otherwise.
bool GetRelativePath(const std::string& root, const std::string& path, std::string& out);

}  // namespace velodoc
