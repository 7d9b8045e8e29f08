/*
 * Stores the scan folder in a fixed-size file and chooses a folder when none is stored.
 * WriteScanPath and ReadScanPath wrap the encoder and decoder, which must agree on the byte
 * layout. ScanFolderAtOpening reads the file first and turns to DefaultScanFolder only if the
 * result is empty.
 */
#include "scan/check/ScanPathFile.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

#include "core/Utf16.h"

namespace velodoc {

fs::path ScanPathFileIn(const fs::path& workFolder) {
  return workFolder / "scanpath.txt";
}

std::string EncodeScanPath(const std::string& folder) {
  const std::u16string units = Utf8ToUtf16(LimitUtf16Units(folder, kScanPathMaxChars));
  std::string bytes(kScanPathFileBytes, '\0');
  for (size_t i = 0; i < units.size(); ++i) {
    // Low byte first: U+4E2D is stored as 2D 4E. The last possible unit, index 258, fills bytes
    // 516 and 517, so the final two bytes stay zero.
    bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return bytes;
}

std::string DecodeScanPath(const std::string& bytes) {
  std::u16string units;
  for (size_t i = 0; i < kScanPathMaxChars && 2 * i < bytes.size(); ++i) {
    const auto low = static_cast<unsigned char>(bytes[2 * i]);
    // With an odd number of bytes the last unit has no high byte, which then counts as zero.
    const auto high = 2 * i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[2 * i + 1]) : 0;
    const auto unit = static_cast<char16_t>(low | (high << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return Utf16ToUtf8(units);
}

bool ReadScanPath(const fs::path& file, std::string& folder) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string bytes(kScanPathFileBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than 520 bytes sets the stream's fail state but is still used, cut to what was
  // read.
  bytes.resize(static_cast<size_t>(in.gcount()));
  folder = DecodeScanPath(bytes);
  return true;
}

bool WriteScanPath(const fs::path& file, const std::string& folder) {
  const std::string bytes = EncodeScanPath(folder);
  return WriteFileBytesAtomically(file, bytes.data(), bytes.size());
}

bool FolderWritable(const fs::path& folder) {
  std::error_code ec;
  // Making a file in a folder needs both write and search permission on it.
  if (fs::is_directory(folder, ec)) return ::access(folder.c_str(), W_OK | X_OK) == 0;
  if (fs::exists(fs::symlink_status(folder, ec))) return false;  // a file, or a dangling link
  const fs::path parent = folder.parent_path();
  return !parent.empty() && fs::is_directory(parent, ec) && ::access(parent.c_str(), W_OK | X_OK) == 0;
}

std::string DefaultScanFolder(const fs::path& exeFolder, const fs::path& documentsFolder) {
  const fs::path beside = exeFolder / "Scan";
  return PathToUtf8(FolderWritable(beside) ? beside : documentsFolder / "Scan");
}

std::string ScanFolderAtOpening(const std::string& current, const fs::path& workFolder,
                                const fs::path& exeFolder, const fs::path& documentsFolder) {
  std::string folder = current;
  // A file that cannot be opened leaves `current` in place, while one that decodes to an empty
  // path replaces it and so leads to the default.
  ReadScanPath(ScanPathFileIn(workFolder), folder);
  return folder.empty() ? DefaultScanFolder(exeFolder, documentsFolder) : folder;
}

}  // namespace velodoc
