/*
 * Works out where a batch's results go, makes those folders ready and words the lines that report
 * progress. OutputFolderOf turns a source folder into an output path; PrepareOutputFolder walks
 * such a path below its base, accepts existing levels only with the marker file and, when asked,
 * creates missing ones with it. CreateFolderChain and MakeDirectoryPath leave no marker, so
 * PrepareOutputFolder refuses a level they made. Nothing is cached: the disk is read afresh at
 * each call.
 */
#include "app/OutputPaths.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/Files.h"

namespace velodoc {

namespace {

// Formats into a stack buffer and falls back to the heap for longer text. snprintf returns the
// full length without the terminator, so 511 bytes still fit, while 512 take the second pass with
// 513 bytes. The compiler cannot check the arguments against the format here, so their types must
// match it by hand; a std::string cannot be passed.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[512];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, args...);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

std::string MakeOutputSubfolder(const std::string& folderPath, const std::string& rootPath,
                                const std::string& rootName) {
  if (rootPath.empty() || folderPath.empty()) return {};
  if (folderPath.find(rootPath) == std::string::npos) return {};
  // Cut from the start of the folder path, wherever the root was found; a
  // root that ends in "/" brings its separator along.
  const size_t cut = rootPath.size() + (rootPath.back() == '/' ? 0 : 1);
  // With root "/in" named "in", the cut is 4: "/in/a/b" leaves "a/b" and gives "in/a/b", while
  // "/in" itself is shorter than the cut and gives "in".
  const std::string rest = folderPath.size() > cut ? folderPath.substr(cut) : std::string();
  return rest.empty() ? rootName : rootName + "/" + rest;
}

std::string OutputFolderOf(const std::string& folderPath, const std::string& folderName, bool saveToNew,
                           const std::string& dstDir, const std::string& rootPath,
                           const std::string& rootName) {
  // Source "/in/a" under root "/in" goes to "/out/in/a" here, or to "/in/a/a" when saved beside
  // the sources. An empty subfolder leaves "/out/", which PrepareOutputFolder refuses for base
  // "/out" as having no level below it.
  if (saveToNew) return dstDir + "/" + MakeOutputSubfolder(folderPath, rootPath, rootName);
  return folderPath + "/" + folderName;
}

std::string ConvertedOutputName(const std::string& name, int32_t fileType) {
  const char* extension = fileType == 1 ? "tiff" : fileType == 2 ? "jpg" : nullptr;
  if (!extension) return name;
  if (name.find('.') == std::string::npos) return extension;
  // For type 2, "scan.v2.png" becomes "scan.v2.jpg".
  return JoinFileName(SplitFileName(name).first, extension);
}

bool CreateFolderChain(const std::string& path) {
  if (path.empty() || IsRootFolder(path)) return false;
  const fs::path target = PathFromUtf8(path);
  fs::path prefix;
  for (const fs::path& part : target) {
    prefix /= part;
    // The root is not created, and a trailing "/" yields an empty last part that names no further
    // level.
    if (part.empty() || part == target.root_path() || part == target.root_directory()) continue;
    std::error_code ec;
    if (fs::is_directory(prefix, ec)) continue;
    // create_directory also returns false when the folder appeared since the check above, so a
    // second look tells that from a real failure.
    if (!fs::create_directory(prefix, ec) && !fs::is_directory(prefix, ec)) return false;
  }
  return true;
}

bool MakeDirectoryPath(const std::string& path) {
  // A relative path would be created under the current working directory, so it is turned away
  // first.
  return PathFromUtf8(path).is_absolute() && CreateFolderChain(path);
}

bool IsMarkedOutputFolder(const std::string& folder) {
  std::error_code ec;
  // Only the marker's presence as a regular file counts, not its content. With the error code a
  // missing folder gives false instead of an exception.
  return fs::is_regular_file(PathFromUtf8(folder) / kOutputFolderMarker, ec);
}

namespace {

constexpr char kMarkerText[] =
    "This folder holds outputs of Velodoc (维洛图文工坊).\n"
    "A batch replaces or deletes files only in folders that carry this file.\n";

// Creates one level with its marker. A level that another process made in
// the meantime is not taken over.
bool CreateMarkedFolder(const fs::path& level, std::string& why) {
  std::error_code ec;
  // An existing folder also makes this false but sets no error code; the reason then ends with the
  // folder's name.
  if (!fs::create_directory(level, ec)) {
    why = "cannot create the output folder " + PathToUtf8(level) + (ec ? ": " + ec.message() : "");
    return false;
  }
  const fs::path marker = level / kOutputFolderMarker;
  // The size leaves out the string's terminating null. If the write fails, the new folder stays
  // without a marker.
  if (!WriteFileBytesAtomically(marker, kMarkerText, sizeof kMarkerText - 1)) {
    why = "cannot write into the output folder " + PathToUtf8(level);
    return false;
  }
  return true;
}

}  // namespace

namespace {

// The parts of a path, without the empty one a trailing "/" leaves. False when
// a part is "." or "..": such a path may name a folder other than its text.
bool PlainParts(const std::string& path, std::vector<fs::path>& parts) {
  for (const fs::path& part : PathFromUtf8(path)) {
    if (part.empty()) continue;
    if (part == "." || part == "..") return false;
    parts.push_back(part);
  }
  return true;
}

}  // namespace

bool PrepareOutputFolder(const std::string& base, const std::string& folder, bool create, std::string& why) {
  std::vector<fs::path> baseParts;
  std::vector<fs::path> folderParts;
  // The size test must precede std::equal, which reads as many folder parts as the base has. Base
  // "/out" has the parts "/" and "out"; for "/out/in/a" the loop then visits "in" and "a".
  if (!PlainParts(base, baseParts) || !PlainParts(folder, folderParts) || baseParts.empty() ||
      folderParts.size() <= baseParts.size() ||
      !std::equal(baseParts.begin(), baseParts.end(), folderParts.begin())) {
    why = "no output folder below " + base + " for " + folder;
    return false;
  }
  fs::path level = PathFromUtf8(base);
  for (size_t i = baseParts.size(); i < folderParts.size(); ++i) {
    level /= folderParts[i];
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link counts as present and fails
    // the folder test below instead of being taken for a missing level.
    const fs::file_status status = fs::symlink_status(level, ec);
    if (status.type() == fs::file_type::not_found) {
      // Nothing can exist below a missing level, so the rest needs no look.
      if (!create) return true;  // made with its marker once a result is saved
      if (!CreateMarkedFolder(level, why)) return false;
      continue;
    }
    if (!fs::is_directory(level, ec)) {
      why = PathToUtf8(level) + " is not a folder";
      return false;
    }
    if (!IsMarkedOutputFolder(PathToUtf8(level))) {
      why = "the folder " + PathToUtf8(level) + " was not made by a batch (no " + kOutputFolderMarker +
            "): nothing is written into it";
      return false;
    }
  }
  return true;
}

std::string NormaliseFolderText(const std::string& text) {
  if (text.empty()) return {};
  std::error_code ec;
  fs::path p = fs::absolute(PathFromUtf8(text), ec);
  if (ec) p = PathFromUtf8(text);
  // This works on the text alone and follows no links: "/data/in/../scan/" becomes "/data/scan/",
  // and the loop then drops the trailing "/".
  std::string s = PathToUtf8(p.lexically_normal());
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool IsRootFolder(const std::string& path) {
  if (path.empty()) return false;
  // Normalising first makes "/a/.." count as a root too.
  const fs::path p = PathFromUtf8(path).lexically_normal();
  return p.has_root_path() && p.relative_path().empty();
}

bool FolderTextsNested(const std::string& a, const std::string& b) {
  // The "/" test keeps "/input" from counting as inside "/in". A trailing "/" on the outer text
  // would hide a nesting, so pass texts from NormaliseFolderText.
  auto inside = [](const std::string& inner, const std::string& outer) {
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           inner[outer.size()] == '/';
  };
  return inside(a, b) || inside(b, a);
}

std::string FailedListFileName(const std::tm& localDate, uint64_t batchNo) {
  // std::tm counts years from 1900 and months from 0: tm_year 124, tm_mon 0, day 5 and batch 7
  // give "image_failed_2024-01-05_7.txt".
  return Format("image_failed_%04d-%02d-%02d_%llu.txt", localDate.tm_year + 1900, localDate.tm_mon + 1,
                localDate.tm_mday, static_cast<unsigned long long>(batchNo));
}

uint64_t SeedBatchNumber(const std::tm& t) {
  // Widened before multiplying, since the result outgrows 32 bits: the year 2024 alone adds
  // 63,828,864,000.
  const uint64_t year = static_cast<uint64_t>(t.tm_year + 1900);
  const uint64_t month = static_cast<uint64_t>(t.tm_mon + 1);
  return ((year * 525600 + month * 43200 + static_cast<uint64_t>(t.tm_hour) * 60 +
           static_cast<uint64_t>(t.tm_min)) *
              60 +
          static_cast<uint64_t>(t.tm_sec));
}

std::string AutoDetectProgressText(int done, int total, int failed) {
  return Format("**********自动检测中,处理进度 %d / %d 张, %d张失败************", done, total, failed);
}

std::string ProcessingProgressText(int done, int total, int failed) {
  return Format("**********处理中请等待,处理进度 %d / %d 张, 失败%d张************", done, total, failed);
}

std::string InspectionProgressText(int done, int total, int failed) {
  return Format("**********质检中请等待,检测进度 %d / %d 张, 失败%d张************", done, total, failed);
}

std::string ProcessingDoneText(int done, int failed, unsigned seconds) {
  // The seconds are cast because the format reads them with %d.
  return Format("**********处理完成,总共处理了 %d 张, 其中失败%d张.用了 %d 秒************", done, failed,
                static_cast<int>(seconds));
}

std::string InspectionDoneText(int done, int failed, unsigned seconds) {
  return Format("**********质检完成,总共检测了 %d 张, 其中失败%d张.用了 %d 秒************", done, failed,
                static_cast<int>(seconds));
}

std::string ProcessingStatusText(const std::string& path) {
  // The path is appended, not formatted, so a "%" in it stays as it is.
  return "正在处理: " + path;
}

std::string InspectionStatusText(const std::string& path) {
  return "正在检测: " + path;
}

}  // namespace velodoc
