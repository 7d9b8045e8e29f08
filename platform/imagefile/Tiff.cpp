// TIFF over libtiff: frames, compression, resolution; multi-page writing.
// Each TIFF handle gets its own error and warning handlers (libtiff's
// defaults print to stderr): errors are recorded, warnings dropped.
#include <tiffio.h>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "core/Kernels.h"
#include "platform/imagefile/Codecs.h"

namespace velodoc {

// Source and destination must not overlap: dst[0] is written before src[0] is read. Swapping is
// its own inverse, so the same loop serves RGB to BGR when decoding and BGR to RGB when writing.
// The vector version also uses it for the pixels left over.
static void SwapRedBlueScalar(const uint8_t* src, uint8_t* dst, size_t count) {
  for (size_t x = 0; x < count; ++x, src += 3, dst += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step with one byte shuffle; each 16-byte store stays inside
// the row because two more pixels follow it.
__attribute__((target("ssse3"))) static void SwapRedBlueSsse3(const uint8_t* src, uint8_t* dst,
                                                              size_t count) {
  // The first twelve indexes reverse the bytes of four pixels. The last four copy bytes 12 to 15
  // unchanged, and the next step or the scalar tail overwrites them with swapped ones.
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
  size_t x = 0;
  // A 16-byte load covers five pixels and a third, so six must remain. With count 10 the steps
  // start at 0 and 4, then 8 + 6 exceeds 10 and the scalar loop does the last two.
  for (; x + 6 <= count; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x), _mm_shuffle_epi8(v, order));
  }
  SwapRedBlueScalar(src + 3 * x, dst + 3 * x, count - x);
}

// The vector version is compiled for SSSE3 whatever the build's baseline is, so it may be called
// only after the run-time test.
void SwapRedBlue(const uint8_t* src, uint8_t* dst, size_t count) {
  if (UseSsse3Kernels())
    SwapRedBlueSsse3(src, dst, count);
  else
    SwapRedBlueScalar(src, dst, count);
}
#else
void SwapRedBlue(const uint8_t* src, uint8_t* dst, size_t count) {
  SwapRedBlueScalar(src, dst, count);
}
#endif

namespace {

// First error message of one handle.
struct ErrorSink {
  char message[256] = {0};
  bool failed = false;
};

// The first error keeps its text; later ones only find `failed` already set. Both buffers are
// bounded, so a long message is cut, not overrun.
int OnTiffError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* sink = static_cast<ErrorSink*>(user);
  if (sink && !sink->failed) {
    char text[200];
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::snprintf(sink->message, sizeof sink->message, "%s: %s", module ? module : "TIFF", text);
  }
  if (sink) sink->failed = true;
  return 1;  // handled: the process-wide handlers are not called
}

// Returning 1 marks the warning as handled, so it does not go on to the process-wide handler.
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// Anything that still reaches the process-wide handlers is dropped too.
void SilenceProcessHandlers() {
  // The handlers belong to the whole process and several threads may open files, so they are set
  // exactly once.
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
using Options = std::unique_ptr<TIFFOpenOptions, OptionsDeleter>;

// libtiff keeps the address of `sink` for the life of the handle opened with these options, so the
// sink must outlive that handle.
Options MakeOptions(ErrorSink& sink) {
  SilenceProcessHandlers();
  Options opts(TIFFOpenOptionsAlloc());
  if (!opts) return opts;
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), OnTiffError, &sink);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), OnTiffWarning, nullptr);
  // Caps a single allocation inside libtiff, so that a size taken from the file cannot ask for
  // more than the largest decoded image.
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), static_cast<tmsize_t>(kMaxDecodedImageBytes));
  return opts;
}

// Closing a handle opened for writing also flushes it, so errors can still reach the sink at this
// point.
struct TiffDeleter {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffDeleter>;

// A TIFF file in memory: read from a fixed buffer, or written into a vector.
struct MemoryFile {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  // Non-null selects writing, and `data` and `size` are then ignored. The vector is borrowed and
  // must outlive the TIFF handle.
  std::vector<uint8_t>* out = nullptr;
  uint64_t pos = 0;

  uint64_t Size() const { return out ? out->size() : size; }
  // Asked for again on each access, because MemWrite may resize the vector and move its storage.
  const uint8_t* Bytes() const { return out ? out->data() : data; }
};

// Gives a short count near the end and 0 at or past it: with 100 bytes and pos at 90, a request
// for 20 returns 10. The test on pos keeps the subtraction from wrapping.
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemoryFile*>(h);
  const uint64_t size = m->Size();
  if (n <= 0 || m->pos >= size) return 0;
  const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), size - m->pos);
  std::memcpy(buf, m->Bytes() + m->pos, count);
  m->pos += count;
  return static_cast<tmsize_t>(count);
}

// Overwrites in place and grows the vector only when the write ends past it. After a seek beyond
// the end the gap is filled with zeros: size 6, pos 10 and n 4 give size 14 with bytes 6 to 9
// zero. A failed resize becomes -1, as no exception may enter libtiff's C code.
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemoryFile*>(h);
  if (!m->out || n < 0) return -1;
  const uint64_t end = m->pos + static_cast<uint64_t>(n);
  if (end > m->out->size()) {
    try {
      m->out->resize(end);
    } catch (...) {
      return -1;
    }
  }
  std::memcpy(m->out->data() + m->pos, buf, static_cast<size_t>(n));
  m->pos = end;
  return n;
}

// The offset type is unsigned, so it is cast to signed to let a backward seek work. A target
// before the start is refused and pos stays put; one past the end is accepted, and MemRead and
// MemWrite deal with it.
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemoryFile*>(h);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<int64_t>(m->pos);
  if (whence == SEEK_END) base = static_cast<int64_t>(m->Size());
  const int64_t target = base + static_cast<int64_t>(off);
  if (target < 0) return static_cast<toff_t>(-1);
  m->pos = static_cast<uint64_t>(target);
  return m->pos;
}

// The buffers belong to the caller, so there is nothing to release.
int MemClose(thandle_t) {
  return 0;
}
toff_t MemSize(thandle_t h) {
  return static_cast<MemoryFile*>(h)->Size();
}
// Reading hands libtiff the caller's buffer itself, which saves copies. Writing refuses the
// mapping, because the vector may move whenever it grows.
int MemMap(thandle_t h, void** base, toff_t* size) {
  auto* m = static_cast<MemoryFile*>(h);
  if (m->out) return 0;
  *base = const_cast<uint8_t*>(m->data);
  *size = m->size;
  return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

// The address of `file` becomes libtiff's client handle, so the MemoryFile must neither move nor
// die while the TIFF is open.
TIFF* OpenMemoryTiff(MemoryFile& file, const char* mode, TIFFOpenOptions* opts) {
  return TIFFClientOpenExt("memory", mode, &file, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap,
                           MemUnmap, opts);
}

// Reduces a colour map entry to 8 bits: 65535 becomes 255 and 32896 becomes 128. Maps that already
// hold 8-bit values are passed through, as the shift would turn them all into 0.
uint16_t Colour16(uint16_t v, bool eightBit) {
  return eightBit ? v : static_cast<uint16_t>(v >> 8);
}

// Resolution of the current directory in DPI.
void ReadResolution(TIFF* tif, codecs::FrameInfo& info) {
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  const bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) == 1;
  const bool hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) == 1;
  // 100 dots per centimetre are 254 DPI. Without an absolute unit the scale is 0, so the values in
  // the file are treated like missing ones.
  const double scale = unit == RESUNIT_INCH ? 1.0 : (unit == RESUNIT_CENTIMETER ? 2.54 : 0.0);
  info.xDpi = DpiFromDotsPerInch(hasX ? x * scale : 0.0, &info.xDpiStored);
  // A file that gives only the horizontal resolution uses it for both directions.
  info.yDpi = DpiFromDotsPerInch(hasY ? y * scale : (hasX ? x * scale : 0.0), &info.yDpiStored);
}

// Calls `emit(row, bytes)` for each image row from the top, reading strips or
// tiles of contiguous samples.
template <typename Emit>
bool ReadContiguousRows(TIFF* tif, uint32_t width, uint32_t height, Emit&& emit, std::string& error) {
  // The buffer holds one strip or one band of tiles and is reused, so the pointer given to `emit`
  // is good only during that call.
  const int64_t rowBytes = static_cast<int64_t>(TIFFScanlineSize64(tif));
  if (rowBytes <= 0) {
    error = "bad TIFF row size";
    return false;
  }
  std::vector<uint8_t> buffer;
  if (!TIFFIsTiled(tif)) {
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // The default for this tag is the largest 32-bit number, meaning one strip for the whole
    // image; the clamp brings it down to the height. It also turns 0 into 1, without which the
    // loop below would not advance.
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
    if (rowBytes * rowsPerStrip > kMaxDecodedImageBytes) {
      error = "TIFF strip too large";
      return false;
    }
    buffer.resize(static_cast<size_t>(rowBytes * rowsPerStrip));
    for (uint32_t top = 0; top < height; top += rowsPerStrip) {
      const uint32_t rows = std::min(rowsPerStrip, height - top);
      // The last strip may be shorter: 100 rows in strips of 32 leave 4 for the fourth. Only a
      // strip that yields exactly the expected bytes is accepted.
      const tmsize_t want = static_cast<tmsize_t>(rows * rowBytes);
      const tmsize_t got = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, top, 0), buffer.data(), want);
      if (got != want) {
        error = "a TIFF strip cannot be read";
        return false;
      }
      for (uint32_t r = 0; r < rows; ++r) emit(top + r, buffer.data() + r * rowBytes);
    }
    return true;
  }
  uint32_t tileWidth = 0, tileHeight = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
  uint16_t bps = 1, spp = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  const int64_t bitsPerPixel = int64_t{bps} * spp;
  const int64_t tileRowBytes = static_cast<int64_t>(TIFFTileRowSize64(tif));
  const int64_t tileBytes = static_cast<int64_t>(TIFFTileSize64(tif));
  // Tiles are copied into the rows byte by byte: each must start on a byte.
  if (tileWidth == 0 || tileHeight == 0 || tileRowBytes <= 0 || tileBytes <= 0 ||
      tileBytes > kMaxDecodedImageBytes || rowBytes * tileHeight > kMaxDecodedImageBytes ||
      tileBytes < tileRowBytes * tileHeight || tileWidth * bitsPerPixel % 8 != 0 ||
      tileRowBytes != tileWidth * bitsPerPixel / 8) {
    error = "bad TIFF tiles";
    return false;
  }
  std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
  buffer.resize(static_cast<size_t>(rowBytes * tileHeight));
  // A row runs across several tiles, so a whole band is put together in `buffer` before its rows
  // are emitted.
  for (uint32_t top = 0; top < height; top += tileHeight) {
    const uint32_t rows = std::min(tileHeight, height - top);
    for (uint32_t left = 0; left < width; left += tileWidth) {
      if (TIFFReadEncodedTile(tif, TIFFComputeTile(tif, left, top, 0, 0), tile.data(), tileBytes) < 0) {
        error = "a TIFF tile cannot be read";
        return false;
      }
      const int64_t offset = left * bitsPerPixel / 8;
      // Cuts off the part of the last tile that reaches past the page. For a 300-pixel page of 24
      // bits with tiles 256 wide, the second tile starts at byte 768 and only 900 - 768 = 132 of
      // its bytes are copied.
      const int64_t bytes = std::min<int64_t>(tileRowBytes, rowBytes - offset);
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(buffer.data() + r * rowBytes + offset, tile.data() + r * tileRowBytes,
                    static_cast<size_t>(bytes));
    }
    for (uint32_t r = 0; r < rows; ++r) emit(top + r, buffer.data() + r * rowBytes);
  }
  return true;
}

// Any layout libtiff's RGBA reader understands, as 24-bit colour (8-bit grey
// for a one-sample grey page).
bool ReadThroughRgba(TIFF* tif, uint32_t width, uint32_t height, bool grey, const codecs::FrameInfo& info,
                     BmpImage& out, std::string& error) {
  char why[1024] = {0};
  if (!TIFFRGBAImageOK(tif, why)) {
    error = std::string("unsupported TIFF layout: ") + why;
    return false;
  }
  // Tested at 32 bits whatever the result's depth, because the raster below takes four bytes for
  // each pixel.
  if (!FitsDecodeLimits(width, height, 32, &error)) return false;
  const int bits = grey ? 8 : 24;
  if (!out.Allocate(static_cast<int>(width), static_cast<int>(height), bits,
                    grey ? GreyPalette() : std::vector<BmpPaletteEntry>{}, info.xDpi, info.yDpi, &error))
    return false;
  std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
  // The bottom-left orientation puts the lowest row first, as in the bitmap, so row y of the
  // raster goes to Row(y) without a flip.
  if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_BOTLEFT, 1)) {
    error = "the TIFF image cannot be read";
    return false;
  }
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t* src = raster.data() + static_cast<size_t>(y) * width;
    uint8_t* dst = out.Row(static_cast<int>(y));
    for (uint32_t x = 0; x < width; ++x) {
      if (grey) {
        // A grey page has equal channels in the raster, so red alone is enough.
        dst[x] = static_cast<uint8_t>(TIFFGetR(src[x]));
      } else {
        dst[3 * x] = static_cast<uint8_t>(TIFFGetB(src[x]));
        dst[3 * x + 1] = static_cast<uint8_t>(TIFFGetG(src[x]));
        dst[3 * x + 2] = static_cast<uint8_t>(TIFFGetR(src[x]));
      }
    }
  }
  return true;
}

// Bytes of the file itself.
uint64_t FileSize(TIFF* tif) {
  // Goes through the handle's own size callback, so it works for memory files too, where it ends
  // in MemSize.
  return static_cast<uint64_t>(TIFFGetSizeProc(tif)(TIFFClientdata(tif)));
}

// The bytes strip or tile `index` declares, as far as the file holds them.
uint64_t StoredBytes(TIFF* tif, uint32_t index, uint64_t fileSize) {
  const uint64_t offset = TIFFGetStrileOffset(tif, index);
  // Besides giving 0 for data outside the file, this keeps the subtraction below from wrapping. In
  // a file of 1000 bytes, a strip at 900 that declares 500 counts as 100.
  if (offset >= fileSize) return 0;
  return std::min(TIFFGetStrileByteCount(tif, index), fileSize - offset);
}

// At most this many decoded bytes for each stored byte where a codec's best
// ratio is not smaller: deflate reaches about 1032, LZW about 3400 (one
// 12-bit code for its longest string), JPEG 1024 (a bit for every block).
constexpr uint64_t kMaxCompressionRatio = 4096;
// The longest row of a page the kit takes, in bytes at one bit a pixel.
constexpr uint64_t kMaxRowBytes = (kMaxImageSide + 7) / 8;

// False when the strips or tiles the frame declares, as far as the file holds
// them, cannot give a page of that size at the best ratio of its
// compression: a file of a few bytes claiming a large page is refused before
// anything is allocated for it.
bool DataCanFillPage(TIFF* tif, uint32_t width, uint32_t height, uint16_t bps, uint16_t spp,
                     uint16_t compression, std::string& error) {
  const uint64_t fileSize = FileSize(tif);
  const uint32_t pieces = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  uint64_t stored = 0;
  // Stops once the sum reaches the file size, so a frame with many overlapping strips is not
  // walked to its end. Each addend is at most the file size, so the sum cannot run away.
  for (uint32_t i = 0; i < pieces && stored < fileSize; ++i) stored += StoredBytes(tif, i, fileSize);
  // Each row is rounded up to whole bytes before multiplying: 10 pixels of one bit take (10 + 7) /
  // 8 = 2 bytes.
  uint64_t pageBytes = (static_cast<uint64_t>(width) * bps * spp + 7) / 8 * height;
  // Every tile is decoded whole, also where it reaches past the page.
  const uint64_t tileBytes = TIFFIsTiled(tif) ? TIFFTileSize64(tif) : 0;
  // The division finds out whether the product would overflow; if so, the size is set to the
  // largest value instead of wrapping to a small one that would pass.
  if (tileBytes > 0 && pieces > 0)
    pageBytes = std::max(pageBytes, tileBytes > UINT64_MAX / pieces ? UINT64_MAX : tileBytes * pieces);
  uint64_t canHold = 0;
  switch (compression) {
    case COMPRESSION_NONE: canHold = stored; break;
    case COMPRESSION_PACKBITS: canHold = stored * 64; break;  // two bytes for a run of 128
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: {  // one bit for a row (of a page's width) at the least
      uint32_t tileHeight = 0;
      if (tileBytes > 0) TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
      const uint64_t rows = tileBytes > 0 ? uint64_t{pieces} * tileHeight : height;
      // Ten stored bytes are 80 bits, enough for at most 80 rows; with 81 rows the capacity counts
      // as 0 and the frame is refused.
      canHold = stored * 8 >= rows ? stored * 8 * kMaxRowBytes : 0;
      break;
    }
    default: canHold = stored * kMaxCompressionRatio; break;
  }
  // CannotFill is reached only when the page does not fit, and it then supplies both the message
  // and the result.
  return pageBytes <= canHold || codecs::CannotFill("TIFF", pageBytes, stored, error);
}

// Callback through which DecodeJpegStrips gets compressed strips; the context is the TIFF handle.
// StoredBytes clips to the file, so a declared size above it means the strip is cut off, and it is
// refused before memory is taken for it.
bool ReadRawStrip(void* context, uint32_t index, std::vector<uint8_t>& bytes) {
  TIFF* tif = static_cast<TIFF*>(context);
  if (index >= TIFFNumberOfStrips(tif)) return false;
  const uint64_t size = TIFFGetStrileByteCount(tif, index);
  if (size == 0 || size > StoredBytes(tif, index, FileSize(tif))) return false;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (...) {
    return false;
  }
  return TIFFReadRawStrip(tif, index, bytes.data(), static_cast<tmsize_t>(size)) ==
         static_cast<tmsize_t>(size);
}

// TIFFSetField takes variable arguments, so the size must be cast to the exact 32-bit type libtiff
// reads back.
bool SetJpegTables(void* context, const uint8_t* data, size_t size) {
  return TIFFSetField(static_cast<TIFF*>(context), TIFFTAG_JPEGTABLES, static_cast<uint32_t>(size), data) ==
         1;
}

// The bytes are already compressed and bypass libtiff's codec. A short write counts as failure.
bool WriteRawStrip(void* context, uint32_t index, const uint8_t* data, size_t size) {
  return TIFFWriteRawStrip(static_cast<TIFF*>(context), index, const_cast<uint8_t*>(data),
                           static_cast<tmsize_t>(size)) == static_cast<tmsize_t>(size);
}

// Picks one of three ways: common 1, 8, 24 and 32-bit layouts are copied row by row, suitable JPEG
// strips are tried with libjpeg first, and the rest goes through ReadThroughRgba. Size and data
// checks come before any pixel memory is allocated.
bool DecodeCurrentFrame(TIFF* tif, BmpImage& out, codecs::FrameInfo& info, std::string& error) {
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) {
    error = "the TIFF frame has no size";
    return false;
  }
  // The depth is not known yet, so this tests the page at the smallest one. Allocate is given the
  // real depth later.
  if (!FitsDecodeLimits(width, height, 1, &error)) return false;
  uint16_t bps = 1, spp = 1, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE;
  uint16_t format = SAMPLEFORMAT_UINT, photometric = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (!DataCanFillPage(tif, width, height, bps, spp, compression, error)) return false;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  // Without the tag, three or more samples are taken as RGB and fewer as grey with 0 as black.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
    photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  info.tiffCompression = compression;
  ReadResolution(tif, info);

  const bool greyPhoto = photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
  const bool uintSamples = format == SAMPLEFORMAT_UINT;
  std::vector<BmpPaletteEntry> palette;
  if (photometric == PHOTOMETRIC_PALETTE && uintSamples && spp == 1 && (bps == 1 || bps == 8)) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
      error = "the TIFF palette is missing";
      return false;
    }
    const int n = 1 << bps;
    bool eightBit = true;  // some writers store 8-bit values in the 16-bit map
    // One value of 256 or more in any channel is enough to treat the whole map as 16-bit.
    for (int i = 0; i < n; ++i) eightBit = eightBit && r[i] < 256 && g[i] < 256 && b[i] < 256;
    for (int i = 0; i < n; ++i)
      palette.push_back({static_cast<uint8_t>(Colour16(b[i], eightBit)),
                         static_cast<uint8_t>(Colour16(g[i], eightBit)),
                         static_cast<uint8_t>(Colour16(r[i], eightBit)), 0});
  }

  // Stays 0 when no direct layout matches, which sends the frame to ReadThroughRgba.
  int bits = 0;
  if (uintSamples && spp == 1 && bps == 1 && (greyPhoto || !palette.empty())) {
    bits = 1;
    if (palette.empty()) {
      const BmpPaletteEntry black{0, 0, 0, 0}, white{255, 255, 255, 0};
      palette = photometric == PHOTOMETRIC_MINISWHITE ? std::vector{white, black} : std::vector{black, white};
    }
  } else if (uintSamples && spp == 1 && bps == 8 && (greyPhoto || !palette.empty())) {
    bits = 8;
    if (palette.empty()) {
      palette = GreyPalette();
      // For white-is-zero pages the palette is reversed and the pixels are left as stored: sample
      // 0 then shows as white.
      if (photometric == PHOTOMETRIC_MINISWHITE) std::reverse(palette.begin(), palette.end());
    }
  } else if (uintSamples && bps == 8 && planar == PLANARCONFIG_CONTIG &&
             ((photometric == PHOTOMETRIC_RGB && (spp == 3 || spp == 4)) ||
              (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG && spp == 3))) {
    // Makes libtiff deliver RGB from the YCbCr data. It has to be set before ReadContiguousRows
    // asks for the row size, which then becomes three bytes a pixel.
    if (photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    bits = spp == 4 ? 32 : 24;
  }
  if (bits == 0) return ReadThroughRgba(tif, width, height, greyPhoto && spp == 1, info, out, error);

  if (!out.Allocate(static_cast<int>(width), static_cast<int>(height), bits, std::move(palette), info.xDpi,
                    info.yDpi, &error))
    return false;
  // JPEG strips of colour and grey pages go through libjpeg straight into the
  // rows; anything it does not take goes through libtiff below.
  const bool jpegStrips = compression == COMPRESSION_JPEG && !TIFFIsTiled(tif) && bps == 8 &&
                          planar == PLANARCONFIG_CONTIG &&
                          ((bits == 24 && spp == 3) || (bits == 8 && photometric == PHOTOMETRIC_MINISBLACK));
  if (jpegStrips) {
    uint32_t count = 0;
    void* tables = nullptr;
    // The shared tables are optional; without the tag the reader gets an empty span.
    if (!TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &tables)) tables = nullptr, count = 0;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const codecs::JpegStripReader reader{ReadRawStrip, tif};
    std::string why;
    // A failure here is not final: `why` is dropped and the libtiff path below fills the same
    // bitmap again from the top row.
    if (codecs::DecodeJpegStrips(std::span(static_cast<const uint8_t*>(tables), tables ? count : 0),
                                 std::clamp<uint32_t>(rowsPerStrip, 1, height),
                                 photometric == PHOTOMETRIC_RGB, reader, out, why))
      return true;
  }
  const int h = static_cast<int>(height);
  // Only the bytes that hold pixels are copied, without row padding: 10 pixels take 2 bytes at one
  // bit and 10 at eight.
  const size_t packedBytes = (static_cast<size_t>(width) * bits + 7) / 8;
  // TIFF rows arrive from the top and the bitmap is bottom-up, so the row number is mirrored.
  // Colour rows also change from RGB to BGR order, with a fourth sample kept in place.
  auto emit = [&](uint32_t top, const uint8_t* src) {
    uint8_t* dst = out.Row(h - 1 - static_cast<int>(top));
    if (bits == 24) {
      SwapRedBlue(src, dst, width);
    } else if (bits == 32) {
      for (uint32_t x = 0; x < width; ++x, src += 4, dst += 4)
        dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = src[3];
    } else {
      std::memcpy(dst, src, packedBytes);
    }
  };
  return ReadContiguousRows(tif, width, height, emit, error);
}

}  // namespace

namespace codecs {

// One TIFF file in memory, open at one of its frames.
class TiffFile {
 public:
  // libtiff keeps the addresses of `sink` and `file`, so an opened object must not be moved. The
  // data is not copied and must stay alive as long as frames are read from it.
  bool Open(std::span<const uint8_t> data, std::string& error) {
    opts = MakeOptions(sink);
    file.data = data.data();
    file.size = data.size();
    fingerprint = Fingerprint(data);
    tif.reset(OpenMemoryTiff(file, "r", opts.get()));
    if (!tif) return Fail("not a readable TIFF file", error);
    frames = TIFFNumberOfDirectories(tif.get());
    if (frames == 0) return Fail("the TIFF file has no frames", error);
    return true;
  }

  // True for the same bytes at the same place as the ones opened.
  bool Holds(std::span<const uint8_t> data) const {
    // The cheap comparisons come first. The fingerprint is there for a buffer that was refilled
    // with another file of the same size at the same address.
    return tif && data.data() == file.data && data.size() == file.size && Fingerprint(data) == fingerprint;
  }

  // Makes `frame` the current one: the frames after the current one are read
  // on from it, one directory each.
  bool Seek(int frame, std::string& error) {
    // Drops errors of earlier calls, so a message quotes only what went wrong for this frame.
    ClearSink();
    if (frame < 0 || static_cast<tdir_t>(frame) >= frames) return Fail("no such TIFF frame", error);
    const auto target = static_cast<tdir_t>(frame);
    const tdir_t current = TIFFCurrentDirectory(tif.get());
    bool ok = true;
    // From frame 3 to 5 two directories are read on; from 3 to 100 the distance of 97 is over the
    // limit and it jumps. Going back also jumps, and the current frame needs nothing.
    if (target > current && target - current <= kMaxReadOn) {
      for (tdir_t d = current; ok && d < target; ++d) ok = TIFFReadDirectory(tif.get()) == 1;
    } else if (target != current) {
      ok = TIFFSetDirectory(tif.get(), target) == 1;
    }
    // Checks the position as well as the return value, so a frame other than the one asked for is
    // never decoded.
    if (!ok || TIFFCurrentDirectory(tif.get()) != target) return Fail("the TIFF frame cannot be read", error);
    return true;
  }

  TIFF* Handle() const { return tif.get(); }
  int Frames() const { return static_cast<int>(frames); }
  const char* SinkMessage() const { return sink.message; }

 private:
  // Beyond this many frames ahead, a jump is cheaper than reading each.
  static constexpr tdir_t kMaxReadOn = 64;

  // The first and last bytes: cheap, and different for another file that
  // happens to take the same place.
  static uint64_t Fingerprint(std::span<const uint8_t> data) {
    // For data of 512 bytes or fewer, both passes cover all of it; the second start, size - n, is
    // then 0 and cannot go below the buffer.
    const size_t n = std::min<size_t>(data.size(), 512);
    uint64_t h = 1469598103934665603ull;
    auto add = [&](const uint8_t* p) {
      for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    add(data.data());
    add(data.data() + data.size() - n);
    return h;
  }

  void ClearSink() {
    sink.message[0] = '\0';
    sink.failed = false;
  }

  bool Fail(const char* why, std::string& error) const {
    error = sink.message[0] ? std::string(why) + " (" + sink.message + ")" : why;
    return false;
  }

  // Member order matters: destruction runs backwards, so `tif` is closed while the memory file,
  // options and sink it may still use exist.
  ErrorSink sink;
  Options opts;
  MemoryFile file;
  TiffHandle tif;
  tdir_t frames = 0;
  uint64_t fingerprint = 0;
};

// Defined here because deleting needs the complete TiffFile, which is known only in this source.
void TiffFileDeleter::operator()(TiffFile* file) const {
  delete file;
}

bool DecodeTiff(std::span<const uint8_t> data, int frame, TiffFilePtr& file, BmpImage& out, FrameInfo& info,
                std::string& error) {
  // Frame 0 opens the file afresh; later frames reuse the open handle while it holds the same
  // bytes, so reading frames in order does not walk the directories from the start each time.
  if (frame == 0 || !file || !file->Holds(data)) {
    file.reset(new TiffFile);
    if (!file->Open(data, error)) {
      file.reset();
      return false;
    }
  }
  bool ok = file->Seek(frame, error);
  if (ok) {
    // Set before decoding, so the caller learns the number of frames even if this one fails.
    info.frameCount = file->Frames();
    ok = DecodeCurrentFrame(file->Handle(), out, info, error);
    if (!ok && file->SinkMessage()[0]) error += std::string(" (") + file->SinkMessage() + ")";
  }
  if (!ok) file.reset();  // libtiff's state after a failure is not read on from
  return ok;
}

}  // namespace codecs

// Turns a request into a compression that suits the depth. JPEG for a 24-bit page stays JPEG, for
// a 1-bit page it becomes LZW; a CCITT request for anything but 1 bit becomes LZW too.
int ChooseTiffCompression(int requested, int bitCount) {
  int chosen = kTiffLzw;
  switch (requested) {
    case kTiffCompressionAuto: chosen = bitCount == 1 ? kTiffCcittG4 : kTiffLzw; break;
    case kTiffOldJpeg:
    case kTiffJpeg:
      chosen = (bitCount == 8 || bitCount == 24 || bitCount == 32) ? kTiffJpeg : kTiffLzw;
      break;
    case kTiffCcittRle:  // read-only in libtiff: G4 is the bilevel choice
    case kTiffCcittG3:
    case kTiffCcittG4:
      chosen = bitCount != 1 ? kTiffLzw : (requested == kTiffCcittG3 ? kTiffCcittG3 : kTiffCcittG4);
      break;
    case kTiffNone:
    case kTiffLzw:
    case kTiffPackBits:
    case kTiffAdobeDeflate:
    case kTiffDeflate: chosen = requested; break;
    default: chosen = kTiffLzw; break;
  }
  // A libtiff build can leave codecs out, so the choice is checked against the library in use.
  if (!TIFFIsCODECConfigured(static_cast<uint16_t>(chosen))) chosen = kTiffLzw;
  return chosen;
}

// As in TiffFile, `tif` comes after the sink, options and memory file so that it is closed before
// they go. Once `failed` is set, AppendPage refuses further pages.
struct TiffPageWriter::State {
  ErrorSink sink;
  Options opts;
  MemoryFile memory;
  TiffHandle tif;
  int pages = 0;
  bool failed = false;
  std::string error;

  bool Fail(const std::string& why) {
    failed = true;
    error = sink.message[0] ? why + " (" + sink.message + ")" : why;
    return false;
  }
};

TiffPageWriter::TiffPageWriter() : m_state(std::make_unique<State>()) {}
// Defaulted here, where State is complete, as unique_ptr needs for deleting it.
TiffPageWriter::~TiffPageWriter() = default;

int TiffPageWriter::PageCount() const {
  return m_state->pages;
}
const std::string& TiffPageWriter::Error() const {
  return m_state->error;
}

bool TiffPageWriter::Open(const std::filesystem::path& path, bool bigTiff) {
  State& s = *m_state;
  if (s.tif) return s.Fail("the TIFF writer is already open");
  s.opts = MakeOptions(s.sink);
  // "w8" selects BigTIFF, whose 64-bit offsets allow files over 4 GiB.
  s.tif.reset(TIFFOpenExt(path.c_str(), bigTiff ? "w8" : "w", s.opts.get()));
  if (!s.tif) return s.Fail("the TIFF file cannot be created");
  return true;
}

// `out` is borrowed until Close: libtiff writes into it through MemWrite, so the caller must keep
// it alive and not change it meanwhile.
bool TiffPageWriter::OpenMemory(std::vector<uint8_t>& out) {
  State& s = *m_state;
  if (s.tif) return s.Fail("the TIFF writer is already open");
  out.clear();
  s.opts = MakeOptions(s.sink);
  s.memory = MemoryFile{};
  s.memory.out = &out;
  s.tif.reset(OpenMemoryTiff(s.memory, "w", s.opts.get()));
  if (!s.tif) return s.Fail("the TIFF image cannot be created");
  return true;
}

// Describes the page with tags, writes its strips and then its directory. The order is fixed: the
// strip functions work from the tags of the current directory.
bool TiffPageWriter::AppendPage(const BmpView& page, const EncodeOptions& options) {
  State& s = *m_state;
  if (!s.tif || s.failed) return s.Fail(s.error.empty() ? "the TIFF writer is not open" : s.error);
  std::string why;
  if (!codecs::CheckView(page, why)) return s.Fail(why);
  TIFF* tif = s.tif.get();
  const int bits = page.bitCount;
  int compression = ChooseTiffCompression(options.tiffCompression, bits);

  // Sample layout: bilevel and grey pages as they are when their palette is
  // black-to-white (or white-to-black), other grey maps through the palette,
  // colour palettes as a TIFF palette, colour pages as RGB.
  enum class Layout { kRaw, kGreyLut, kPalette, kRgb } layout = Layout::kRaw;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK, spp = 1, bps = 8;
  std::vector<BmpPaletteEntry> palette;
  if (bits <= 8) {
    palette = codecs::FullPalette(page);
    bps = static_cast<uint16_t>(bits);
    const BmpPaletteEntry black{0, 0, 0, 0}, white{255, 255, 255, 0};
    auto same = [](const BmpPaletteEntry& a, const BmpPaletteEntry& b) {
      return a.blue == b.blue && a.green == b.green && a.red == b.red;
    };
    if (bits == 1 && same(palette[0], white) && same(palette[1], black)) {
      photometric = PHOTOMETRIC_MINISWHITE;
    } else if (bits == 1 && same(palette[0], black) && same(palette[1], white)) {
      photometric = PHOTOMETRIC_MINISBLACK;
    } else if (bits == 8 && IsGreyRamp(palette)) {
      photometric = PHOTOMETRIC_MINISBLACK;
    } else if (bits == 8 && IsAllGrey(palette)) {
      layout = Layout::kGreyLut;
    } else {
      layout = Layout::kPalette;
      photometric = PHOTOMETRIC_PALETTE;
      // Palette samples are indexes, not brightness. Lossy JPEG could change an index into that of
      // an unrelated colour, and the CCITT codes are meant for black and white, so both give way
      // to LZW.
      if (compression == kTiffJpeg || compression == kTiffCcittG3 || compression == kTiffCcittG4)
        compression = kTiffLzw;
    }
  } else {
    layout = Layout::kRgb;
    spp = 3;
    photometric = compression == kTiffJpeg ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB;
  }

  const auto width = static_cast<uint32_t>(page.width), height = static_cast<uint32_t>(page.height);
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bps) &&
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(compression)) &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric) &&
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(page.xDpi)) &&
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(page.yDpi)) &&
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // JPEG strips of colour and grey-ramp pages are made by libjpeg from the
  // rows as they are; other grey maps go through libtiff's JPEG codec.
  const bool ownJpeg = compression == kTiffJpeg && (layout == Layout::kRgb || layout == Layout::kRaw);
  if (ok && ownJpeg && layout == Layout::kRgb) {
    // Full-range luma from 0 to 255 and chroma centred on 128, as JPEG uses. The strips bypass
    // libtiff's codec, so these tags have to tell readers how to interpret them.
    float referenceBlackWhite[6] = {0, 255, 128, 255, 128, 255};
    ok = TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 2, 2) &&
         TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, referenceBlackWhite);
  } else if (ok && compression == kTiffJpeg) {
    // This tag belongs to the JPEG codec and is known only after the compression tag has been set
    // above.
    ok = TIFFSetField(tif, TIFFTAG_JPEGQUALITY, std::clamp(options.jpegQuality, 1, 100));
  }
  std::vector<uint16_t> map;
  if (ok && layout == Layout::kPalette) {
    const size_t n = palette.size();
    // One array holds three runs of n entries, red, green and blue, as the colour map tag expects.
    map.resize(3 * n);
    for (size_t i = 0; i < n; ++i) {
      // Multiplying by 257 spreads 8 bits over 16: 255 becomes 65535 and 128 becomes 32896. The
      // high byte is the original value, so Colour16 gets it back exactly.
      map[i] = static_cast<uint16_t>(palette[i].red * 257);
      map[n + i] = static_cast<uint16_t>(palette[i].green * 257);
      map[2 * n + i] = static_cast<uint16_t>(palette[i].blue * 257);
    }
    ok = TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  if (!ok) return s.Fail("the TIFF page cannot be described");

  const size_t rowBytes =
      layout == Layout::kRgb ? static_cast<size_t>(width) * 3 : (static_cast<size_t>(width) * bits + 7) / 8;
  if (ownJpeg) {
    // Strips of about 512 KiB of pixels, a whole number of 16-row blocks.
    const uint32_t blocks = std::max<uint32_t>(1, static_cast<uint32_t>((512 * 1024) / (rowBytes * 16)));
    // For an RGB page 2480 pixels wide a row takes 7440 bytes, so 524288 / 119040 gives 4 blocks
    // and strips of 64 rows. A lower page is a single strip of its own height.
    const uint32_t rowsPerStrip = std::min<uint32_t>(16 * blocks, height);
    if (!TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip))
      return s.Fail("the TIFF strips cannot be set");
    const codecs::JpegStripWriter writer{SetJpegTables, WriteRawStrip, tif};
    std::string why;
    if (!codecs::EncodeJpegStrips(page, rowsPerStrip, options.jpegQuality, writer, why)) return s.Fail(why);
    // Ends the page and starts an empty directory, which is why each page sets all its tags anew.
    // The sink is checked too, for errors reported without a failing return value.
    if (!TIFFWriteDirectory(tif) || s.sink.failed) return s.Fail("the TIFF page cannot be written");
    ++s.pages;
    return true;
  }
  // libtiff works out its default from the tags already set, so this must come after them. The
  // clamp keeps the strip buffer within the page.
  const uint32_t rowsPerStrip = std::clamp<uint32_t>(TIFFDefaultStripSize(tif, 0), 1, height);
  if (!TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip)) return s.Fail("the TIFF strips cannot be set");
  std::vector<uint8_t> strip(rowBytes * rowsPerStrip);
  const int srcStep = bits == 32 ? 4 : 3;
  for (uint32_t top = 0; top < height; top += rowsPerStrip) {
    const uint32_t rows = std::min(rowsPerStrip, height - top);
    for (uint32_t r = 0; r < rows; ++r) {
      // The first strip row comes from the highest bitmap row, the reverse of the flip made when
      // decoding.
      const uint8_t* src = page.Row(page.height - 1 - static_cast<int>(top + r));
      uint8_t* dst = strip.data() + r * rowBytes;
      switch (layout) {
        case Layout::kRaw:
        case Layout::kPalette: std::memcpy(dst, src, rowBytes); break;
        case Layout::kGreyLut:
          for (uint32_t x = 0; x < width; ++x) dst[x] = palette[src[x]].blue;
          // In an all-grey palette the three channels are equal, so blue stands for the grey
          // value. The file then holds real brightness, not indexes.
          break;
        case Layout::kRgb:
          if (srcStep == 3) {
            SwapRedBlue(src, dst, width);
          } else {
            // The fourth byte of each source pixel is skipped, as the page is described with three
            // samples.
            for (uint32_t x = 0; x < width; ++x, src += srcStep, dst += 3)
              dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
          }
          break;
      }
    }
    // The last strip passes only the rows it really has; the rest of the buffer still holds rows
    // of the strip before.
    const auto bytes = static_cast<tmsize_t>(rows * rowBytes);
    if (TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, top, 0), strip.data(), bytes) != bytes)
      return s.Fail("a TIFF strip cannot be written");
  }
  if (!TIFFWriteDirectory(tif) || s.sink.failed) return s.Fail("the TIFF page cannot be written");
  ++s.pages;
  return true;
}

bool TiffPageWriter::Close() {
  State& s = *m_state;
  if (!s.tif) return s.Fail(s.error.empty() ? "the TIFF writer is not open" : s.error);
  // Flushing can still fail, and the closing call returns nothing, so the sink is looked at
  // afterwards.
  s.tif.reset();  // flushes and closes
  if (s.sink.failed) return s.Fail("the TIFF file cannot be finished");
  if (s.pages == 0) return s.Fail("the TIFF file has no pages");
  // Stays false after any earlier failure, even if the file itself was closed without an error.
  return !s.failed;
}

}  // namespace velodoc
