#pragma once
// The virtual scanner: the image files of a folder in name order, repeated
// as needed, scanned at the resolution and pixel type asked for. A
// "virtual.conf" (key=value lines, "#" comments) in the folder names it and
// sets its batches and faults:
//
//   name=TEXT            the product name (default "Velodoc Virtual Scanner")
//   batch=N              pages per batch (default: CAP_XFERCOUNT when set, else the
//                        folder's files once)
//   coerce=CAP:VALUE     a set of CAP takes VALUE and answers TWRC_CHECKSTATUS
//   fail_at=K, cancel_at=K   the K-th page since the source opened fails / is cancelled
//   busy=1               the device is in use: MSG_OPENDS fails
//   rename_output=1      file transfers write "<stem>-source<ext>" instead
//   mechanism=native|memory   the only transfer mechanism it keeps
//   unknown_length=1     ImageLength -1
//   row_padding=N        extra bytes after each memory row
//   bad_dib=size|header|height|palette   a broken native bitmap
//   bad_strip=rows|width a memory strip claiming more rows than its buffer, or short rows
//   empty_strip=1        each page starts with a strip of no rows
//   mem_preferred=N      Preferred of DAT_SETUPMEMXFER
//   barcodes=N           N barcodes per page in the extended image information
//   delay_ms=N           before each batch and page
//   ui_batches=N         with the source's interface: N batches, then MSG_CLOSEDSREQ
#include <filesystem>
#include <string>
#include <vector>

#include "platform/twain/Dsm.h"
#include "platform/twain/ScannerSource.h"

namespace velodoc::twain {

inline constexpr const char* kVirtualConfigFile = "virtual.conf";
inline constexpr const char* kVirtualScannerName = "Velodoc Virtual Scanner";

struct VirtualConfig {
  std::string name = kVirtualScannerName;
  int batch = 0;  // 0: CAP_XFERCOUNT, else the number of files
  SourceFaults faults;
  std::vector<std::string> problems;  // lines that were not understood
};

// Reads the folder's virtual.conf (none: the defaults).
VirtualConfig ReadVirtualConfig(const std::filesystem::path& folder);

// The image files the scanner takes its pages from, in name order.
std::vector<std::filesystem::path> VirtualPages(const std::filesystem::path& folder);

SourceEntry VirtualSourceEntry(const std::filesystem::path& folder);

// The scanner of VELODOC_VIRTUAL_SCANNER=DIR, when that is set.
std::vector<SourceEntry> VirtualSourcesFromEnvironment();

}  // namespace velodoc::twain
