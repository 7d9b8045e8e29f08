#pragma once
// The three image transfers of a batch (native, file, buffered memory), the
// uncompressed TIFF writer of the memory transfer and the BMP writer of the
// native one.
//
// Each routine takes every pending image of the batch, is entered in state
// 6 and leaves the object in state 5. A page whose transfer fails or is
// cancelled, or whose data fails a check, is logged, ends the batch with
// abort and leaves no file: every file is written under a temporary name in
// its folder and renamed into place when its last byte is in; the pages
// before it stay.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "scan/twain/TwainApp.h"

namespace velodoc {

// What the transfers ask of the scan session: each file's name, and what
// becomes of each saved file.
class ScanNaming {
 public:
  virtual ~ScanNaming() = default;
  // TWFF_TIFFMULTI: the one name of all pages of this batch (a normal
  // scan's next name).
  virtual std::string MultiPageName(TW_UINT16 fileFormat) = 0;
  // The name of the next page by the scan state (UTF-8 path);
  // `multiPageName` is the batch's name with TWFF_TIFFMULTI, else empty.
  virtual std::string PageName(TW_UINT16 fileFormat, const std::string& multiPageName) = 0;
  // A file the source saved (file transfer): the scanned-file list and the
  // window's WM_SCAN_FILE_SAVED.
  virtual void FileSaved(const std::string& path) = 0;
  // A file a native or memory transfer wrote, to be opened for the operator.
  virtual void OpenFile(const std::string& path) = 0;
  // The session's number in log lines ("t=%d").
  virtual uint32_t SessionNumber() const = 0;
  // True when the session is to end: the batch then ends with abort after
  // the page in hand.
  virtual bool Cancelled() const { return false; }
};

void TransferNative(TwainApp& app, ScanNaming& naming);
void TransferByFile(TwainApp& app, ScanNaming& naming, TW_UINT16 fileFormat);
void TransferByMemory(TwainApp& app, ScanNaming& naming);

// What the scan thread does on MSG_XFERREADY: state 6, the image
// information, the current transfer mechanism (ICAP_XFERMECH, MSG_GETCURRENT)
// and that mechanism's transfer; a file transfer takes the source's current
// ICAP_IMAGEFILEFORMAT, else `fallbackFileFormat`. False, with the error
// logged, when the mechanism cannot be read.
bool TransferReadyImages(TwainAppCMD& app, ScanNaming& naming, TW_UINT16 fallbackFileFormat);

// Longest path handed to a source or written by a transfer, in bytes of
// UTF-8 (a TW_STR255 with its terminating zero).
inline constexpr size_t kMaxTransferPath = 255;

// The folder of the native and memory files: m_SavePath with "/" appended
// unless it is empty or ends in one.
std::string TransferFolder(const std::string& savePath);

// One uncompressed single-image TIFF file: a 174-byte header, then the rows,
// top row first, each exactly bytes-per-row long.
class CTiffWriter {
 public:
  struct Rational {
    uint32_t numerator;
    int32_t denominator;
  };
  struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t value;
  };
  static constexpr int kHeaderSize = 174;

  CTiffWriter(std::string fileName, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t bytesPerRow);
  virtual ~CTiffWriter();

  void SetResolutions(uint32_t xDpi, uint32_t yDpi);
  // The height once it is known (a source that gave ImageLength -1); the
  // header is written again.
  bool SetHeight(int32_t height);
  // Opens the file or rewinds it and writes the header.
  bool WriteHeader();
  // One row at m_WriteOffset.
  bool WriteRow(const uint8_t* row);
  bool Good() const;
  // Flushes and closes; false when any write failed.
  bool Close();
  // The 174 header bytes as they stand.
  std::string HeaderBytes() const;

  std::string m_FileName;
  int64_t m_WriteOffset = 0;
  Rational m_XResolution{100, 1};
  Rational m_YResolution{100, 1};
  Entry m_Entries[12];
  std::unique_ptr<std::ofstream> m_pStream;

 private:
  void FillEntries(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t bytesPerRow);
  int32_t m_width, m_bitsPerPixel, m_bytesPerRow;
};

// What a native transfer's bitmap holds, once checked.
struct NativeDibLayout {
  uint32_t paletteBytes = 0;
  uint64_t imageBytes = 0;
};

// Checks a native transfer's bitmap against the block it came in: a header
// size of 40, a positive width and height, depth 1, 8, 24 or 32, a palette
// (biClrUsed, else the depth's full palette for 1 and 8 bits) no longer than
// the depth allows, and header, palette and pixels inside the block. False
// with the reason in `error`.
bool CheckNativeDib(const uint8_t* dib, uint64_t blockSize, NativeDibLayout& layout, std::string& error);

// Writes a checked bitmap as a BMP file: the 14-byte file header, the
// bitmap's header (biSizeImage completed when it was 0), palette and rows.
bool WriteNativeBmp(const std::filesystem::path& path, const uint8_t* dib, const NativeDibLayout& layout,
                    std::string& error);

}  // namespace velodoc
