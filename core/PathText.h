#pragma once
// Small helpers over path texts (UTF-8, folders joined with "/") that the
// batch, the inspection and the tools share.
#include <string>
#include <vector>

namespace velodoc {

// The text behind the last "/" (empty for a path ending in "/"), or the whole
// path when it has none.
std::string GetFileNameFromPath(const std::string& path);
// The same for a path that may be missing: false, `out` untouched, for null.
bool GetFileNameFromPath(const char* path, std::string& out);

// `path` without the root's characters and the one character behind them when
// `root` is not empty and occurs in `path` (a path that is the root itself
// gives ""); false (and `out` unchanged) otherwise.
bool GetRelativePath(const std::string& root, const std::string& path, std::string& out);

// The image extensions of a batch, in this order: "jpg", "tif", "tiff",
// "png", "bmp".
const std::vector<std::string>& BatchImageExtensions();

// True when the text behind the last "." of the name is one of them, in any
// case.
bool HasBatchImageExtension(const std::string& name);

}  // namespace velodoc
