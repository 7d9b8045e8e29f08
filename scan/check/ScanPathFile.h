#pragma once
// The scan folder kept from one run to the next: scanpath.txt in the
// configuration folder holds it as exactly 520 bytes, the UTF-16 code units
// (little-endian) of the folder padded with zeros, no byte-order mark, no line
// end; at most 259 characters, so a zero always ends it. Without a folder the
// scanning window uses the executable's folder + "/Scan" when that can be
// written, else the user's documents folder + "/Scan".
#include <cstddef>
#include <string>

#include "core/Files.h"

namespace velodoc {

inline constexpr size_t kScanPathFileBytes = 520;
inline constexpr size_t kScanPathMaxChars = 259;

// The configuration folder + "/scanpath.txt".
fs::path ScanPathFileIn(const fs::path& workFolder);

// The file's content for a folder (UTF-8): its first 259 UTF-16 units, never
// half a character, then zeros up to 520 bytes.
std::string EncodeScanPath(const std::string& folder);

// The folder in the first 520 bytes of a file's content: the units up to the
// first zero unit, at most 259 of them; a short content counts as padded.
std::string DecodeScanPath(const std::string& bytes);

// Reads the file into `folder`; false, `folder` unchanged, when it cannot be
// opened.
bool ReadScanPath(const fs::path& file, std::string& folder);

// Writes the file through a temporary file beside it; false on failure (the
// old file stays).
bool WriteScanPath(const fs::path& file, const std::string& folder);

// True when files can be made in the folder: it is a folder this process may
// write and enter, or it does not exist yet and its parent is one.
bool FolderWritable(const fs::path& folder);

// The executable's folder + "/Scan" when that is writable, else the documents
// folder + "/Scan".
std::string DefaultScanFolder(const fs::path& exeFolder, const fs::path& documentsFolder);

// The scan folder when the scanning window opens: `current` as scanpath.txt
// leaves it, or the default when that is empty.
std::string ScanFolderAtOpening(const std::string& current, const fs::path& workFolder,
                                const fs::path& exeFolder, const fs::path& documentsFolder);

}  // namespace velodoc
