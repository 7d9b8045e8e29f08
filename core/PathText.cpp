/*
 * Cuts file names, relative paths and extensions out of path texts by working on their bytes
 * alone; the file system is not consulted.
 */
#include "core/PathText.h"

#include <algorithm>

namespace velodoc {

std::string GetFileNameFromPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool GetFileNameFromPath(const char* path, std::string& out) {
  if (path == nullptr) return false;
  out = GetFileNameFromPath(std::string(path));
  return true;
}

bool GetRelativePath(const std::string& root, const std::string& path, std::string& out) {
  if (root.empty() || path.find(root) == std::string::npos) return false;
  // The root's bytes and the one character behind it (the separator, as
  // callers pass paths that begin with the root), never half a character.
  size_t cut = root.size();
  // The length of the character behind the root is read from its UTF-8 lead byte: 0xE5 >> 4 is
  // 0xE, so three bytes go. With root "/a/b", "/a/b/c.jpg" gives "c.jpg"; a root that already ends
  // in "/" would cost the name its first character.
  if (cut < path.size()) {
    const auto lead = static_cast<unsigned char>(path[cut]);
    cut += lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  }
  // A cut-off last character can push cut past the end, where substr would throw.
  out = cut < path.size() ? path.substr(cut) : std::string();
  return true;
}

const std::vector<std::string>& BatchImageExtensions() {
  static const std::vector<std::string> extensions = {"jpg", "tif", "tiff", "png", "bmp"};
  return extensions;
}

bool HasBatchImageExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  // Only ASCII letters are lowered, whatever the locale, so "scan.JPG" matches "jpg" and other
  // bytes stay as they are.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  const auto& known = BatchImageExtensions();
  return std::find(known.begin(), known.end(), ext) != known.end();
}

}  // namespace velodoc
