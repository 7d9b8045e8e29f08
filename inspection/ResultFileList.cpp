/*
 * Lists the result files of a folder in the order the browser shows them. Each name is parsed once
 * while the folder is read, and the sort works on the stored times.
 */
#include "inspection/ResultFileList.h"

#include <algorithm>
#include <system_error>

#include "core/Files.h"

namespace velodoc {

namespace {

bool IsXmlExtension(const std::string& ext) {
  if (ext.size() != 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[0]) == 'x' && lower(ext[1]) == 'm' && lower(ext[2]) == 'l';
}

}  // namespace

std::optional<long long> DetectResultNameTime(const std::string& displayName) {
  const size_t underscore = displayName.rfind('_');
  if (underscore == std::string::npos) return std::nullopt;
  const std::string stamp = displayName.substr(underscore + 1);
  // YYYYMMDD-HHMMSS
  if (stamp.size() != 15 || stamp[8] != '-') return std::nullopt;
  long long value = 0;
  for (size_t i = 0; i < stamp.size(); ++i) {
    if (i == 8) continue;
    if (stamp[i] < '0' || stamp[i] > '9') return std::nullopt;
    // Fixed-width digits with the largest unit first order like the time: "20240131-091500"
    // becomes 20240131091500. Only the form is checked, so a month 13 passes.
    value = value * 10 + (stamp[i] - '0');
  }
  return value;
}

std::vector<DetectResultFileEntry> ListDetectResultFiles(const std::filesystem::path& checkFolder) {
  struct Listed {
    DetectResultFileEntry entry;
    std::optional<long long> time;
  };
  std::vector<Listed> listed;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(checkFolder, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so that an entry whose type cannot be read is skipped without ending the
    // loop.
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    const std::string name = PathToUtf8(it->path().filename());
    if (name.empty() || name.front() == '.') continue;
    const auto [stem, ext] = SplitFileName(name);
    if (!IsXmlExtension(ext)) continue;
    listed.push_back({{it->path(), stem}, DetectResultNameTime(stem)});
  }
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    // Settles dated against undated first, so the next line compares times only when both exist
    // and names decide the rest.
    if (a.time.has_value() != b.time.has_value()) return a.time.has_value();
    if (a.time && *a.time != *b.time) return *a.time > *b.time;
    return a.entry.displayName < b.entry.displayName;
  });
  std::vector<DetectResultFileEntry> entries;
  entries.reserve(listed.size());
  for (Listed& l : listed) entries.push_back(std::move(l.entry));
  return entries;
}

}  // namespace velodoc
