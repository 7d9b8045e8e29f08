/*
 * Pulls the pending images of a TWAIN batch out of the source and turns them into files.
 * TransferReadyImages reads the source's current mechanism and runs the matching loop, which for
 * each image refreshes the image information, performs the transfer, sends MSG_ENDXFER and starts
 * again while more are pending. Native and memory images are written here through ReservedFile,
 * with CTiffWriter for the strips, whereas in a file transfer the source writes the file itself.
 * The loops share the app's m_DSMState, m_TransferCount and m_ImageInfo and take its lock a second
 * time under TransferReadyImages, so that lock has to be recursive.
 */
#include "scan/twain/Transfers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/Files.h"
#include "core/Logger.h"
#include "platform/imagefile/ImageFile.h"

namespace velodoc {

namespace fs = std::filesystem;

namespace {

// Strip buffers are at most this large, whatever the source prefers.
constexpr TW_UINT32 kMaxStripBuffer = 64u << 20;
// Answers that neither end nor fail an image, taken before the batch is
// given up.
constexpr int kMaxOtherAnswers = 1000;

// Brings the state back to 5 on the way out of a loop. `abort` is for leaving while the source may
// still hold images; once EndImage has returned false, MSG_ENDXFER has been sent and the callers
// pass false.
void EndTransfer(TwainApp& app, bool abort) {
  if (abort) app.AbortTransfers();
  app.m_DSMState = 5;
  LogTwainMessage("app: DONE!\n");
}

// MSG_ENDXFER after an image; true when more images are pending.
bool EndImage(TwainApp& app, uint32_t session, bool logFailure) {
  LogTwainMessage("app: Checking to see if there are more images to transfer...\n");
  TW_PENDINGXFERS pending{};
  const TW_UINT16 rc = app.Entry(true, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
  if (rc == TWRC_SUCCESS) {
    LogTwainMessage("app: Remaining images to transfer: %u\n", pending.Count);
    // A nonzero count puts the state back to 6 for the next image; a source may answer 0xffff for
    // an unknown number, which also reads as more. On zero the state is left for EndTransfer to
    // set.
    if (pending.Count != 0) app.m_DSMState = 6;
    return pending.Count != 0;
  }
  if (logFailure) LogError("failed to properly end the transfer %d, t=%d", rc, session);
  app.StatusQuery(true);
  return false;
}

// A native or memory file: its name reserved with O_EXCL at the first free
// number, its bytes written beside it and renamed over the reservation when
// complete. Not committed, both go.
class ReservedFile {
 public:
  ReservedFile() = default;
  ReservedFile(const ReservedFile&) = delete;
  ReservedFile& operator=(const ReservedFile&) = delete;
  // Runs on every way out, so an early return in a transfer needs no cleanup of its own. After
  // Commit m_temp is empty and the finished file stays.
  ~ReservedFile() {
    std::error_code ec;
    if (!m_temp.empty()) fs::remove(m_temp, ec);
    if (!m_committed && !m_path.empty()) fs::remove(PathFromUtf8(m_path), ec);
  }

  // Steps `count` on (wrapping) until a name is free.
  bool Reserve(const std::string& folder, char kind, const char* extension, TW_UINT16& count,
               std::string& error) {
    // 65536 tries cover each value of the 16-bit counter once. `count` is the caller's
    // m_TransferCount, so the number found carries over: from 7 with files 7 and 8 present it
    // stops at 9, and the next image starts at 10.
    for (int tries = 0; tries <= 0xffff; ++tries, ++count) {
      char name[64];
      std::snprintf(name, sizeof name, "FROM_SCANNER_%06d%c.%s", count, kind, extension);
      const std::string path = folder + name;
      if (path.size() > kMaxTransferPath) {
        error = "path longer than 255 bytes: " + path;
        return false;
      }
      // O_EXCL makes the test for existence and the creation one step, so two processes cannot
      // take the same number.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        ::close(fd);
        // Set only once this object has created the file; otherwise the destructor would delete a
        // file that was there before.
        m_path = path;
        m_temp = TempPathBeside(PathFromUtf8(path));
        return true;
      }
      // Only a taken name is worth another number; a missing folder would fail the same way for
      // each of them.
      if (errno != EEXIST) {
        error = path + ": " + std::strerror(errno);
        return false;
      }
    }
    error = "no free file number in " + folder;
    return false;
  }

  // The stream on Temp() has to be closed first, or bytes still buffered would be missing from the
  // renamed file. If the rename fails, the destructor still removes both files.
  bool Commit() {
    std::error_code ec;
    fs::rename(m_temp, PathFromUtf8(m_path), ec);
    if (ec) return false;
    m_temp.clear();
    m_committed = true;
    return true;
  }

  const std::string& Path() const { return m_path; }
  const fs::path& Temp() const { return m_temp; }

 private:
  std::string m_path;
  fs::path m_temp;
  bool m_committed = false;
};

// Appends the raw bytes in host order, which agrees with the "II" mark in HeaderBytes on a
// little-endian machine. Fields go in singly, so struct padding cannot reach the file.
template <typename T>
void Put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

// The result is put straight before a file name: "/scans" becomes "/scans/", while an empty path
// gives names relative to the working directory.
std::string TransferFolder(const std::string& savePath) {
  if (savePath.empty() || savePath.back() == '/') return savePath;
  return savePath + "/";
}

// ---- CTiffWriter ----

CTiffWriter::CTiffWriter(std::string fileName, int32_t width, int32_t height, int32_t bitsPerPixel,
                         int32_t bytesPerRow)
    : m_FileName(std::move(fileName)),
      m_width(width),
      m_bitsPerPixel(bitsPerPixel),
      m_bytesPerRow(bytesPerRow) {
  FillEntries(width, height, bitsPerPixel, bytesPerRow);
}

// Only releases the file; call Close() to learn whether the last bytes were written.
CTiffWriter::~CTiffWriter() {
  if (m_pStream && m_pStream->is_open()) m_pStream->close();
}

// Describes the whole image as one strip right after the header, so rows per strip equal the
// height and the strip size is height times row length: 50 rows of 300 bytes make 15000. TIFF
// wants the tags in ascending order.
void CTiffWriter::FillEntries(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t bytesPerRow) {
  const bool rgb = bitsPerPixel == 24;
  const auto u = [](int64_t v) { return static_cast<uint32_t>(v); };
  // 158 and 166 are the file offsets of the two resolution fractions: 8 bytes of file header, 2 of
  // entry count, 12 entries of 12 bytes and 4 of next-directory offset make 158. Each fraction
  // takes 8 bytes, so the pixels start at 174.
  Entry entries[12] = {
      {256, 4, 1, u(width)},
      {257, 4, 1, u(height)},
      {258, 3, 1, u(rgb ? 8 : bitsPerPixel)},
      {259, 3, 1, 1},
      {262, 3, 1, u(rgb ? 2 : 1)},
      {273, 3, 1, kHeaderSize},
      {277, 3, 1, u(rgb ? 3 : 1)},
      {278, 4, 1, u(height)},
      {279, 4, 1, u(static_cast<int64_t>(height) * bytesPerRow)},
      {282, 5, 1, 158},
      {283, 5, 1, 166},
      {296, 3, 1, 2},
  };
  std::memcpy(m_Entries, entries, sizeof entries);
}

// Changes only the members; the file gets the values at the next WriteHeader.
void CTiffWriter::SetResolutions(uint32_t xDpi, uint32_t yDpi) {
  m_XResolution = {xDpi, 1};
  m_YResolution = {yDpi, 1};
}

// Call it while the file is open: WriteHeader would reopen a closed one with trunc and lose the
// rows. The header's length is fixed, so rewriting it in place leaves the rows alone.
bool CTiffWriter::SetHeight(int32_t height) {
  FillEntries(m_width, height, m_bitsPerPixel, m_bytesPerRow);
  // WriteHeader moves m_WriteOffset back to 174; restoring it lets further rows follow those
  // already written.
  const int64_t offset = m_WriteOffset;
  const bool ok = WriteHeader();
  m_WriteOffset = offset;
  return ok;
}

std::string CTiffWriter::HeaderBytes() const {
  std::string out;
  out.reserve(kHeaderSize);
  out += "II";
  Put<uint16_t>(out, 42);
  Put<uint32_t>(out, 8);
  Put<uint16_t>(out, 12);
  for (const Entry& e : m_Entries) {
    Put(out, e.tag);
    Put(out, e.type);
    Put(out, e.count);
    Put(out, e.value);
  }
  Put<uint32_t>(out, 0);
  Put(out, m_XResolution.numerator);
  Put(out, m_XResolution.denominator);
  Put(out, m_YResolution.numerator);
  Put(out, m_YResolution.denominator);
  return out;
}

// The first call opens and empties the file, later ones overwrite the header in place. Stream
// errors are not in the result but stay in the stream, where Good() and Close() find them.
bool CTiffWriter::WriteHeader() {
  if (!m_pStream) m_pStream = std::make_unique<std::ofstream>();
  if (m_pStream->is_open()) {
    m_pStream->seekp(0);
  } else {
    m_pStream->open(PathFromUtf8(m_FileName), std::ios::binary | std::ios::out | std::ios::trunc);
  }
  const std::string header = HeaderBytes();
  m_pStream->write(header.data(), static_cast<std::streamsize>(header.size()));
  m_WriteOffset = static_cast<int64_t>(header.size());
  return true;
}

// Takes exactly m_bytesPerRow bytes from `row`, so padding behind them in the source's buffer is
// dropped.
bool CTiffWriter::WriteRow(const uint8_t* row) {
  if (!Good()) return false;
  m_pStream->seekp(m_WriteOffset);
  m_pStream->write(reinterpret_cast<const char*>(row), m_bytesPerRow);
  m_WriteOffset += m_bytesPerRow;
  return Good();
}

// Also false before the first WriteHeader and after Close.
bool CTiffWriter::Good() const {
  return m_pStream && m_pStream->is_open() && m_pStream->good();
}

bool CTiffWriter::Close() {
  if (!m_pStream || !m_pStream->is_open()) return false;
  // Flushing first brings an error such as a full disk to light before the stream is closed.
  m_pStream->flush();
  const bool ok = m_pStream->good();
  m_pStream->close();
  return ok && !m_pStream->fail();
}

// ---- native bitmaps ----

bool CheckNativeDib(const uint8_t* dib, uint64_t blockSize, NativeDibLayout& layout, std::string& error) {
  if (dib == nullptr || blockSize < sizeof(BmpInfoHeader)) {
    error = "bitmap block smaller than its header";
    return false;
  }
  BmpInfoHeader h{};
  // Copied out, since the block need not be aligned for the struct.
  std::memcpy(&h, dib, sizeof h);
  if (h.headerSize != 40) {
    error = "bitmap header size " + std::to_string(h.headerSize) + ", not 40";
    return false;
  }
  // A negative height, which marks a top-down bitmap, is refused along with zero.
  if (h.width <= 0 || h.height <= 0) {
    error = "bitmap of width " + std::to_string(h.width) + " and height " + std::to_string(h.height);
    return false;
  }
  if (h.bitCount != 1 && h.bitCount != 8 && h.bitCount != 24 && h.bitCount != 32) {
    error = "bitmap of " + std::to_string(h.bitCount) + " bits per pixel";
    return false;
  }
  // 1 bit gives 2 colours and 8 bits give 256; deeper pixels need no palette but may bring one of
  // up to 256 colours.
  const uint32_t fullPalette = h.bitCount <= 8 ? 1u << h.bitCount : 0;
  if (h.coloursUsed > (fullPalette != 0 ? fullPalette : 256)) {
    error = "bitmap palette of " + std::to_string(h.coloursUsed) + " colours";
    return false;
  }
  // Four bytes a colour: an 8-bit bitmap with coloursUsed 0 has 1024 bytes of palette.
  layout.paletteBytes = 4 * (h.coloursUsed != 0 ? h.coloursUsed : fullPalette);
  // Rows are padded to 4 bytes: 2550 pixels of 1 bit give (2550 + 31) / 32 * 4 = 320 bytes.
  const uint64_t rows = (static_cast<uint64_t>(h.bitCount) * static_cast<uint64_t>(h.width) + 31) / 32 * 4 *
                        static_cast<uint64_t>(h.height);
  uint64_t imageBytes = h.imageSize;
  // Without a given size, a compressed bitmap is taken as one and a half times its plain rows.
  if (imageBytes == 0) imageBytes = h.compression != 0 ? rows * 3 / 2 : rows;
  if (h.compression == 0 && imageBytes < rows) {
    error = "bitmap biSizeImage below its rows";
    return false;
  }
  layout.imageBytes = imageBytes;
  // Two limits: header, palette and pixels must lie inside the block, and with the 14-byte file
  // header in front (54 in all) the total must fit BMP's 32-bit file size.
  if (40 + uint64_t{layout.paletteBytes} + imageBytes > blockSize ||
      54 + layout.paletteBytes + imageBytes > UINT32_MAX) {
    error = "bitmap block of " + std::to_string(blockSize) + " bytes, its header says " +
            std::to_string(40 + uint64_t{layout.paletteBytes} + imageBytes);
    return false;
  }
  return true;
}

// Reads palette and pixels from behind the header without checks of its own, so `layout` must come
// from a CheckNativeDib that returned true for this bitmap.
bool WriteNativeBmp(const fs::path& path, const uint8_t* dib, const NativeDibLayout& layout,
                    std::string& error) {
  BmpInfoHeader h{};
  std::memcpy(&h, dib, sizeof h);
  if (h.imageSize == 0) h.imageSize = static_cast<uint32_t>(layout.imageBytes);
  BmpFileHeader file;
  file.pixelOffset = 54 + layout.paletteBytes;
  file.fileSize = static_cast<uint32_t>(file.pixelOffset + layout.imageBytes);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&h), sizeof h);
  out.write(reinterpret_cast<const char*>(dib + 40),
            static_cast<std::streamsize>(layout.paletteBytes + layout.imageBytes));
  // Closed before the test, so a failure to write the last buffered bytes is seen too.
  out.close();
  if (!out) {
    error = "cannot write " + PathToUtf8(path);
    return false;
  }
  return true;
}

// ---- the transfers ----

void TransferNative(TwainApp& app, ScanNaming& naming) {
  std::lock_guard guard(app.Lock());
  LogTwainMessage("app: Starting a TWSX_NATIVE transfer...\n");
  const std::string folder = TransferFolder(app.m_SavePath);
  // `other` counts answers in a row that neither finish nor fail an image; the 1001st ends the
  // batch.
  for (int other = 0;;) {
    ++app.m_TransferCount;
    if (!app.updateIMAGEINFO()) return EndTransfer(app, true);
    LogTwainMessage("app: Starting the transfer...\n");
    TW_HANDLE dib = nullptr;
    const TW_UINT16 rc = app.Entry(true, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
    if (rc == TWRC_XFERDONE) {
      app.m_DSMState = 7;
      const auto* bytes = dib != nullptr ? static_cast<const uint8_t*>(TwainLock(dib)) : nullptr;
      if (bytes == nullptr) {
        app.StatusQuery(true);
        LogError("App: Unable to lock memory, transfer failed");
        return EndTransfer(app, true);
      }
      NativeDibLayout layout;
      std::string error;
      // Only remembered here, so that the handle is still unlocked and freed before the batch is
      // aborted.
      bool refused = false;
      if (!CheckNativeDib(bytes, DsmMemSize(dib), layout, error)) {
        LogError("app: native image refused: %s, t=%d", error.c_str(), naming.SessionNumber());
        refused = true;
      } else {
        // A file that cannot be written costs this image only: the destructor removes what was
        // made and the loop carries on.
        ReservedFile out;
        if (!out.Reserve(folder, 'N', "bmp", app.m_TransferCount, error)) {
          std::fprintf(stderr, "fopen: %s\n", error.c_str());
        } else if (!WriteNativeBmp(out.Temp(), bytes, layout, error) || !out.Commit()) {
          // `error` is empty when just the rename failed, so the path is shown instead.
          std::fprintf(stderr, "fopen: %s\n", error.empty() ? out.Path().c_str() : error.c_str());
        } else {
          LogTwainMessage("app: File \"%s\" saved...\n", out.Path().c_str());
          naming.OpenFile(out.Path());
        }
      }
      TwainUnlock(dib);
      TwainFree(dib);
      if (refused) return EndTransfer(app, true);
      // Asked while the state is still 7, before EndImage sends MSG_ENDXFER.
      app.QueryExtImageInfo();
      if (!EndImage(app, naming.SessionNumber(), false)) return EndTransfer(app, false);
      if (naming.Cancelled()) return EndTransfer(app, true);
      other = 0;
      continue;
    }
    if (rc == TWRC_CANCEL || rc == TWRC_FAILURE) {
      app.StatusQuery(true);
      return EndTransfer(app, true);
    }
    if (++other > kMaxOtherAnswers) return EndTransfer(app, true);
  }
}

void TransferByFile(TwainApp& app, ScanNaming& naming, TW_UINT16 fileFormat) {
  std::lock_guard guard(app.Lock());
  const uint32_t t = naming.SessionNumber();
  LogTwainMessage("app: Starting a TWSX_FILE transfer...\n");
  TW_SETUPFILEXFER setup{};
  std::string multiName;
  // Fetched once, before the loop, so PageName gets the same batch name for each page.
  if (fileFormat == TWFF_TIFFMULTI) multiName = naming.MultiPageName(fileFormat);
  setup.Format = fileFormat;
  for (int other = 0;;) {
    ++app.m_TransferCount;
    if (!app.updateIMAGEINFO()) {
      LogError("updateIMAGEINFO failed 1 t=%d", t);
      return EndTransfer(app, true);
    }
    const std::string name = naming.PageName(fileFormat, multiName);
    if (name.empty() || name.size() > kMaxTransferPath) {
      LogError("app: no file name a source can take (%zu bytes): \"%s\" t=%d", name.size(), name.c_str(), t);
      return EndTransfer(app, true);
    }
    // MSG_GET below may have overwritten the record, so name and format are set afresh for each
    // image. Clearing the field first leaves a terminating zero behind the name.
    std::memset(setup.FileName, 0, sizeof setup.FileName);
    std::memcpy(setup.FileName, name.data(), name.size());
    setup.Format = fileFormat;
    setup.VRefNum = 0;
    LogTwainMessage("app: Sending file transfer details...\n");
    TW_UINT16 rc = app.Entry(true, DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
    if (rc != TWRC_SUCCESS) {
      app.StatusQuery(true);
      LogError("Error while trying to setup the file transfer %d, t=%d", rc, t);
      return EndTransfer(app, true);
    }
    LogTwainMessage("app: Starting file transfer...\n");
    rc = app.Entry(true, DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    if (rc == TWRC_XFERDONE) {
      app.m_DSMState = 7;
      // The source may have saved under another name, and its answer is what FileSaved gets. If it
      // leaves the record alone, the name sent above stands.
      app.Entry(true, DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &setup);
      const std::string saved(setup.FileName, strnlen(setup.FileName, sizeof setup.FileName));
      LogTwainMessage("app: File \"%s\" saved...\n", saved.c_str());
      naming.FileSaved(saved);
      if (!EndImage(app, t, true)) return EndTransfer(app, false);
      if (naming.Cancelled()) return EndTransfer(app, true);
      other = 0;
      continue;
    }
    if (rc == TWRC_CANCEL) {
      LogError("Canceled transfer image TWRC_CANCEL t=%d", t);
      app.StatusQuery(true);
      return EndTransfer(app, true);
    }
    if (rc == TWRC_FAILURE) {
      LogError("Failed to transfer image TWRC_FAILURE t=%d", t);
      app.StatusQuery(true);
      return EndTransfer(app, true);
    }
    if (++other > kMaxOtherAnswers) return EndTransfer(app, true);
  }
}

namespace {

// One image of a memory transfer: false when it failed or its data did not
// pass the checks (the batch then ends with abort).
bool MemoryImage(TwainApp& app, ScanNaming& naming, const std::string& folder) {
  const uint32_t t = naming.SessionNumber();
  const TW_IMAGEINFO& info = app.m_ImageInfo;
  const int32_t width = info.ImageWidth, length = info.ImageLength, bits = info.BitsPerPixel;
  if (width <= 0 || (length <= 0 && length != -1) || (bits != 1 && bits != 8 && bits != 16 && bits != 24)) {
    LogError("app: memory image of %d x %d at %d bits refused, t=%d", width, length, bits, t);
    return false;
  }
  // Rounded up to whole bytes, without BMP's 4-byte padding: 2550 pixels of 1 bit take 319 bytes.
  const int64_t bytesPerRow = (static_cast<int64_t>(bits) * width + 7) / 8;
  if (length != -1 && CTiffWriter::kHeaderSize + bytesPerRow * length > UINT32_MAX) {
    LogError("app: memory image too large for one TIFF strip, t=%d", t);
    return false;
  }
  ReservedFile out;
  std::string error;
  if (!out.Reserve(folder, 'M', "tif", app.m_TransferCount, error)) {
    LogError("app: %s", error.c_str());
    return false;
  }
  LogTwainMessage("app: getting the buffer sizes...\n");
  TW_SETUPMEMXFER setup{};
  if (app.Entry(true, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS) {
    app.StatusQuery(true);
    return false;
  }
  if (setup.Preferred == 0 || setup.MinBufSize > kMaxStripBuffer) {
    LogError("app: strip buffer refused (preferred %u, minimum %u bytes), t=%d", setup.Preferred,
             setup.MinBufSize, t);
    return false;
  }
  // The source's preference, capped at 64 MiB but not below its minimum: preferred 256 MiB and
  // minimum 64 KiB give 64 MiB, preferred 16 KiB with the same minimum gives 64 KiB.
  const TW_UINT32 size = std::max(setup.MinBufSize, std::min(setup.Preferred, kMaxStripBuffer));
  TW_HANDLE handle = TwainAlloc(size);
  if (handle == nullptr) {
    app.StatusQuery(false);
    return false;
  }
  auto* buffer = static_cast<uint8_t*>(TwainLock(handle));
  LogTwainMessage("app: starting the memory transfer...\n");
  std::unique_ptr<CTiffWriter> writer;
  int64_t rows = 0;
  bool done = false, failed = false;
  for (int other = 0; !done && !failed;) {
    std::memset(buffer, 0, size);
    // Rebuilt for each strip, because the source writes its counts into it. TWMF_APPOWNS says the
    // buffer stays the application's. A record left unfilled keeps huge counts and fails the
    // buffer check below.
    TW_IMAGEMEMXFER strip{
        TWON_DONTCARE16, TWON_DONTCARE32, TWON_DONTCARE32, TWON_DONTCARE32,
        TWON_DONTCARE32, TWON_DONTCARE32, TWON_DONTCARE32, {TWMF_APPOWNS | TWMF_POINTER, size, buffer}};
    const TW_UINT16 rc = app.Entry(true, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
    if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) {
      // The first strip moves the state to 7 and opens the file; an unknown height goes in as 0
      // until SetHeight.
      if (!writer) {
        app.m_DSMState = 7;
        writer = std::make_unique<CTiffWriter>(PathToUtf8(out.Temp()), width, length == -1 ? 0 : length, bits,
                                               static_cast<int32_t>(bytesPerRow));
        writer->SetResolutions(static_cast<uint32_t>(std::max<int>(0, info.XResolution.Whole)),
                               static_cast<uint32_t>(std::max<int>(0, info.YResolution.Whole)));
        writer->WriteHeader();
      }
      if (strip.Rows > 0) {
        // These tests guard the copy loop: 64 rows of 1024 bytes just fill a 65536-byte buffer and
        // a 65th is refused, while a strip row shorter than bytesPerRow would make WriteRow read
        // on into the next one.
        const char* fault = nullptr;
        if (strip.BytesPerRow < bytesPerRow)
          fault = "rows shorter than the image's";
        else if (static_cast<uint64_t>(strip.Rows) * strip.BytesPerRow > size)
          fault = "more rows than its buffer holds";
        else if (length != -1 && rows + strip.Rows > length)
          fault = "more rows than the image has";
        else if (CTiffWriter::kHeaderSize + (rows + strip.Rows) * bytesPerRow > UINT32_MAX)
          fault = "image too large";
        if (fault != nullptr) {
          LogError("app: memory strip refused: %s (%u rows of %u bytes), t=%d", fault, strip.Rows,
                   strip.BytesPerRow, t);
          failed = true;
          break;
        }
      }
      // After a write error the remaining strips are still fetched but no longer copied; the
      // Good() test after the loop reports it.
      for (TW_UINT32 r = 0; r < strip.Rows && writer->Good(); ++r) {
        writer->WriteRow(buffer + static_cast<size_t>(r) * strip.BytesPerRow);
        ++rows;
      }
      // The strip that comes with TWRC_XFERDONE can carry rows too, so this follows the copying.
      done = rc == TWRC_XFERDONE;
    } else if (rc == TWRC_CANCEL || rc == TWRC_FAILURE) {
      app.StatusQuery(true);
      failed = true;
    } else if (++other > kMaxOtherAnswers) {
      // Successful strips do not reset `other`, so this limit is for the whole image.
      failed = true;
    }
  }
  if (done && rows == 0) {
    LogError("app: memory image without rows, t=%d", t);
    failed = true;
  }
  if (!failed) {
    // Corrects a height that was unknown or not reached: 3300 announced and 3200 delivered writes
    // 3200.
    if (length == -1 || rows != length) writer->SetHeight(static_cast<int32_t>(rows));
    // The order matters: the file is closed before it is renamed, and a failure at one step skips
    // the next.
    const bool complete = writer->Good() && writer->Close() && out.Commit();
    writer.reset();
    if (complete) {
      LogTwainMessage("app: File \"%s\" saved...\n", out.Path().c_str());
      naming.OpenFile(out.Path());
    } else {
      std::fprintf(stderr, "cannot write %s\n", out.Path().c_str());
    }
    app.QueryExtImageInfo();
  }
  writer.reset();
  TwainUnlock(handle);
  TwainFree(handle);
  return !failed;
}

}  // namespace

void TransferByMemory(TwainApp& app, ScanNaming& naming) {
  std::lock_guard guard(app.Lock());
  LogTwainMessage("app: Starting a TWSX_MEMORY transfer...\n");
  const std::string folder = TransferFolder(app.m_SavePath);
  while (true) {
    ++app.m_TransferCount;
    if (!app.updateIMAGEINFO()) return EndTransfer(app, true);
    if (!MemoryImage(app, naming, folder)) return EndTransfer(app, true);
    if (!EndImage(app, naming.SessionNumber(), false)) return EndTransfer(app, false);
    if (naming.Cancelled()) return EndTransfer(app, true);
  }
}

bool TransferReadyImages(TwainAppCMD& app, ScanNaming& naming, TW_UINT16 fallbackFileFormat) {
  std::lock_guard guard(app.Lock());
  LogInfo("scan update image info");
  app.m_DSMState = 6;
  // The result is not needed, since each transfer loop asks again before its first image.
  app.updateIMAGEINFO();
  LogInfo("scan is start");
  TW_CAPABILITY* mechanism = app.Container(ICAP_XFERMECH);
  int32_t current = 0;
  if (app.GetCapability(*mechanism, MSG_GETCURRENT) != 0 || !ReadCapabilityCurrent(*mechanism, current)) {
    LogError("Error: could not get the transfer mechanism t=%d", naming.SessionNumber());
    return false;
  }
  switch (current) {
    case TWSX_NATIVE: TransferNative(app, naming); break;
    case TWSX_FILE: {
      TW_CAPABILITY* format = app.Container(ICAP_IMAGEFILEFORMAT);
      int32_t fileFormat = fallbackFileFormat;
      if (app.GetCapability(*format, MSG_GETCURRENT) != 0 || !ReadCapabilityCurrent(*format, fileFormat))
        fileFormat = fallbackFileFormat;
      TransferByFile(app, naming, static_cast<TW_UINT16>(fileFormat));
      break;
    }
    case TWSX_MEMORY: TransferByMemory(app, naming); break;
    // A mechanism outside the three cases moves no image, and the result is still true.
    default: break;
  }
  return true;
}

}  // namespace velodoc
