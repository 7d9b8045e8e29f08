/*
 * Builds the names of scanned pages from the session settings and from the numbers already present
 * in the target folder. A file's number is read back with the same prefix, code width and suffix
 * that wrote it, so numbering resumes from what is on disk. For each page SessionNaming chooses
 * between inserting, replacing and appending, and works on its own copy of the counters, which
 * move on as names are given. Inserting first lists the files from the insert number on, then
 * shifts them up to free that number. A name that cannot be made comes back empty.
 */
#include "scan/ScanNaming.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/FileFinder.h"
#include "app/OutputPaths.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Messages.h"
#include "core/RenameNoReplace.h"

namespace velodoc {

namespace fs = std::filesystem;

namespace {

// Cuts at the last dot, so "a.b.tif" gives "a.b". A name without a dot gives an empty stem here,
// while SelectionScanNumber takes such a name whole.
std::string StemOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

// The comparison is in lower case, so "A001.JPG" counts as well.
bool IsScanImage(const std::string& name) {
  std::string ext = FileExtensionOf(name);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == "jpg" || ext == "tif" || ext == "tiff" || ext == "png";
}

// The image files directly in a folder (hidden ones left out, as the file
// finder does), in name order.
std::vector<std::string> FilesDirectlyIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code passed, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& e : fs::directory_iterator(PathFromUtf8(folder), ec)) {
    const std::string name = PathToUtf8(e.path().filename());
    if (!name.empty() && name[0] != '.' && e.is_regular_file(ec) && IsScanImage(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool FolderExists(const std::string& folder) {
  std::error_code ec;
  return fs::is_directory(PathFromUtf8(folder), ec);
}

// Counts the UTF-8 bytes of the whole path, folder included, so a Chinese character usually takes
// three.
bool Fits(const std::string& path) {
  if (path.size() <= kMaxTransferPath) return true;
  LogError("scan: file name over 255 bytes refused: %s", path.c_str());
  return false;
}

}  // namespace

int64_t ReadScanNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so the value is at most INT32_MAX before the next multiplication
    // and cannot overflow 64 bits. The result is -1 whatever the sign was, and a typed "-1" reads
    // the same.
    if (value > INT32_MAX) return -1;
  }
  return negative ? -value : value;
}

std::string TrimBlanks(const std::string& text) {
  const size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  return text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
}

std::string ScanTargetFolder(const ScanSessionSettings& s) {
  const std::string sub = TrimBlanks(s.ScanSubFolder);
  return sub.empty() ? s.ScanFolder : TransferFolder(s.ScanFolder) + sub;
}

const char* ScanFileExtension(TW_UINT16 fileFormat) {
  return fileFormat == TWFF_JFIF ? ".jpg" : ".tif";
}

std::string ScanFileStem(const ScanSessionSettings& s, int64_t number) {
  std::string digits = std::to_string(number);
  // With a ScanCodeLength of 4, 7 becomes "0007" and 12345 stays as it is. The test also keeps the
  // unsigned subtraction from wrapping.
  if (digits.size() < s.ScanCodeLength) digits.insert(0, s.ScanCodeLength - digits.size(), '0');
  return s.ScanFilePrefix + digits + s.ScanFileSuffix;
}

int32_t ParseScanFileNumber(const std::string& fileName, const ScanSessionSettings& s) {
  const std::string stem = StemOf(fileName);
  const size_t p = s.ScanFilePrefix.size(), q = s.ScanFileSuffix.size();
  // The width must match exactly: with prefix "A", no suffix and a code length of 4, "A0012" gives
  // 12 but "A12345" gives -1. Files numbered past the code length are therefore not seen when
  // counting or shifting.
  if (stem.size() != p + q + s.ScanCodeLength) return -1;
  if (p > 0 && stem.compare(0, p, s.ScanFilePrefix) != 0) return -1;
  if (q > 0 && stem.compare(stem.size() - q, q, s.ScanFileSuffix) != 0) return -1;
  return static_cast<int32_t>(ReadScanNumber(std::string_view(stem).substr(p, s.ScanCodeLength)));
}

uint32_t ComputeNextScanCode(const ScanSessionSettings& s, ScanCounters& c) {
  const std::string target = ScanTargetFolder(s);
  int64_t largest = -1;
  if (FolderExists(target)) {
    for (const std::string& name : FilesDirectlyIn(target))
      largest = std::max<int64_t>(largest, ParseScanFileNumber(name, s));
  }
  // Gaps are not filled: files 3 and 7 give 8. The sum is made in 64 bits, so one past INT32_MAX
  // still fits the unsigned counter.
  c.ScanNextCode = largest >= 0 ? static_cast<uint32_t>(largest + 1) : s.ScanStartCode;
  return c.ScanNextCode;
}

bool MakeScanFileName(std::string& out, TW_UINT16 fileFormat, const ScanSessionSettings& s, ScanCounters& c) {
  out.clear();
  const std::string folder = ScanTargetFolder(s);
  // Only a configured sub-folder leads to a folder being created; without one, ScanFolder is used
  // as it stands.
  if (!TrimBlanks(s.ScanSubFolder).empty() && !FolderExists(folder) && !CreateFolderChain(folder)) {
    LogError("scan: cannot make the folder %s", folder.c_str());
    return false;
  }
  // A number whose file is there already is passed over, so a number wider
  // than the code length is not written twice.
  uint64_t number = c.ScanNextCode;
  std::string path;
  std::error_code ec;
  // The increment leaves the number one past the name just tried: starting at 7 with file 7
  // present, 8 is chosen and ScanNextCode becomes 9.
  do {
    path = TransferFolder(folder) + ScanFileStem(s, static_cast<int64_t>(number++)) +
           ScanFileExtension(fileFormat);
  } while (fs::exists(PathFromUtf8(path), ec) && number < UINT32_MAX);
  // Stored before the length check, so a refused name uses up its number too.
  c.ScanNextCode = static_cast<uint32_t>(number);
  if (!Fits(path)) return false;
  out = path;
  return true;
}

int32_t SelectionScanNumber(const std::string& selectedName, const ScanSessionSettings& s) {
  if (selectedName.empty() || !FolderExists(ScanTargetFolder(s))) return -1;
  const size_t dot = selectedName.rfind('.');
  const std::string stem = dot == std::string::npos ? selectedName : selectedName.substr(0, dot);
  const size_t p = s.ScanFilePrefix.size(), q = s.ScanFileSuffix.size();
  if (stem.size() < p + q) return -1;
  if (p > 0 && stem.find(s.ScanFilePrefix) != 0) return -1;
  if (q > 0 && stem.find(s.ScanFileSuffix) != stem.size() - q) return -1;
  // Reads everything between prefix and suffix at any width, unlike ParseScanFileNumber, so
  // "A12345" gives 12345 even with a code length of 4.
  const int64_t number = ReadScanNumber(std::string_view(stem).substr(p, stem.size() - p - q));
  return number < 0 ? -1 : static_cast<int32_t>(number);
}

int32_t FindReplaceStartCode(const std::string& selectedName, const ScanSessionSettings& s) {
  return SelectionScanNumber(selectedName, s);
}

int32_t FindInsertPosition(int32_t insertNumber, TW_UINT16 fileFormat, const ScanSessionSettings& s,
                           std::vector<ScanFileEntry>& list, std::string& newPath) {
  list.clear();
  newPath.clear();
  const std::string target = ScanTargetFolder(s);
  if (insertNumber < 0 || !FolderExists(target)) return -1;
  for (const std::string& name : FilesDirectlyIn(target)) {
    const int32_t number = ParseScanFileNumber(name, s);
    // Names that do not fit the pattern carry -1 and drop out here too, as insertNumber is not
    // negative.
    if (number < insertNumber) continue;
    list.push_back({number, name, target});
    // Without a file of that very number newPath stays empty, and PageName then falls back to a
    // normal name.
    if (number == insertNumber)
      newPath = TransferFolder(target) + ScanFileStem(s, insertNumber) + ScanFileExtension(fileFormat);
  }
  return insertNumber;
}

bool ShiftFollowingFiles(std::vector<ScanFileEntry>& list, int32_t number, const ScanSessionSettings& s) {
  // The list arrives in name order, but the walk below needs ascending numbers.
  std::stable_sort(list.begin(), list.end(),
                   [](const ScanFileEntry& a, const ScanFileEntry& b) { return a.number < b.number; });
  // The run number, number + 1, … without a gap (files of one number with
  // different extensions move together).
  size_t run = 0;
  // From 5, the numbers 5, 5, 6, 8 give a run of three entries: the free 7 takes the 6, so 8 can
  // stay where it is.
  for (int64_t expected = number; run < list.size(); ++run) {
    if (list[run].number == expected) continue;
    if (list[run].number != expected + 1) break;
    ++expected;
  }
  std::vector<std::pair<fs::path, fs::path>> done;
  // Going backwards vacates each target first: 6 moves to 7 before 5 moves to 6.
  for (size_t i = run; i-- > 0;) {
    const ScanFileEntry& e = list[i];
    const fs::path from = PathFromUtf8(TransferFolder(e.folder) + e.fileName);
    const std::string ext = PathToUtf8(from.extension());
    const std::string toName = ScanFileStem(s, int64_t{e.number} + 1) + ext;
    const fs::path to = PathFromUtf8(TransferFolder(e.folder) + toName);
    if (!Fits(PathToUtf8(to)) || RenameNoReplace(from, to) != 0) {
      LogError("scan: cannot move %s to %s: %s", PathToUtf8(from).c_str(), toName.c_str(),
               std::strerror(errno));
      // Undone newest first for the same reason: 6 goes back to 5, which frees 6 for the file now
      // at 7. A rename that fails here is ignored and the rest are still tried.
      for (auto it = done.rbegin(); it != done.rend(); ++it) (void)RenameNoReplace(it->second, it->first);
      return false;
    }
    done.emplace_back(from, to);
  }
  return true;
}

std::string ReplaceScanFileName(TW_UINT16 fileFormat, const ScanSessionSettings& s, ScanCounters& c) {
  const std::string folder = ScanTargetFolder(s);
  if (!TrimBlanks(s.ScanSubFolder).empty() && !FolderExists(folder)) CreateFolderChain(folder);
  // No test for an existing file, unlike MakeScanFileName: a replaced page is meant to get a name
  // already in use.
  const std::string path =
      TransferFolder(folder) + ScanFileStem(s, c.ScanReplaceCode) + ScanFileExtension(fileFormat);
  // Grows even when the name is refused, so the next page gets the next number.
  ++c.ScanReplaceCode;
  return Fits(path) ? path : std::string();
}

std::string SessionNaming::MultiPageName(TW_UINT16 fileFormat) {
  std::string name;
  // The returned flag is not needed, as the name is left empty on failure.
  MakeScanFileName(name, fileFormat, m_s, m_c);
  return name;
}

std::string SessionNaming::PageName(TW_UINT16 fileFormat, const std::string& multiPageName) {
  if (m_mode == 2 && m_insert >= 0 && fileFormat != TWFF_TIFFMULTI) {
    std::vector<ScanFileEntry> list;
    std::string path;
    // The order matters: the length is checked before any file moves, and m_insert grows only
    // after the shift succeeded. When a condition fails, the page gets a normal name below.
    if (FindInsertPosition(m_insert, fileFormat, m_s, list, path) >= 0 && !path.empty() && Fits(path) &&
        ShiftFollowingFiles(list, m_insert, m_s)) {
      ++m_insert;
      return path;
    }
  }
  if (m_mode == 3 && m_c.ScanReplaceCode != -1) return ReplaceScanFileName(fileFormat, m_s, m_c);
  // Pages of a multi-page TIFF share the name passed in; only an empty one takes a new number.
  // Replace mode has already answered above.
  if (fileFormat == TWFF_TIFFMULTI && !multiPageName.empty()) return multiPageName;
  std::string name;
  MakeScanFileName(name, fileFormat, m_s, m_c);
  return name;
}

void SessionNaming::FileSaved(const std::string& path) {
  // The callback captures this object, which must still exist whenever it is called. The host may
  // be null, hence the test.
  ScanGlobals().AppendScannedFile(path, [this] {
    if (m_host) m_host->PostToScanWindow(WM_SCAN_FILE_SAVED);
  });
}

void SessionNaming::OpenFile(const std::string& path) {
  if (m_host) m_host->OpenFile(path);
}

}  // namespace velodoc
