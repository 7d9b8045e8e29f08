#pragma once
// The image file kit: decodes JPEG, PNG, BMP and TIFF files held in memory into
// the BMP form the engine builds on, and writes a page in BMP form as BMP,
// JPEG, PNG or (multi-page) TIFF, with resolution, TIFF compression and JPEG
// quality.
//
// The BMP form is what a BMP file holds: file header, info header, palette and
// rows stored bottom-up, each padded to a multiple of 4 bytes. The pixel rows
// live in their own buffer so that a decoded page can be handed on without a
// copy, and encoding reads rows the caller keeps (BmpView).
//
// Every entry reports failure by its result, never by printing, aborting or
// throwing; bad input is refused before any pixel buffer is allocated, and a
// file gets no buffer larger than its data can fill. All entries are safe to
// call from several threads at once.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/Image.h"

namespace velodoc {

static_assert(std::endian::native == std::endian::little, "the BMP headers are read as little-endian");

// File formats. The numbers are the engine's source types.
enum class ImageFormat : int32_t { kUnknown = 0, kJpeg = 1, kTiff = 2, kPng = 3, kBmp = 4 };

// The format a file's first bytes give (its signature); kUnknown when they
// are none of the four. The decoders go by this, not by a file's name.
ImageFormat FormatOfContent(std::span<const uint8_t> head);
// The same from the first bytes of the file at `path` (kUnknown when it
// cannot be read).
ImageFormat FormatOfFile(const std::filesystem::path& path);

// TIFF Compression tag values the kit deals with.
inline constexpr int kTiffCompressionAuto = 0;  // the kit chooses by depth
inline constexpr int kTiffNone = 1;
inline constexpr int kTiffCcittRle = 2;
inline constexpr int kTiffCcittG3 = 3;
inline constexpr int kTiffCcittG4 = 4;
inline constexpr int kTiffLzw = 5;
inline constexpr int kTiffOldJpeg = 6;
inline constexpr int kTiffJpeg = 7;
inline constexpr int kTiffAdobeDeflate = 8;
inline constexpr int kTiffPackBits = 32773;
inline constexpr int kTiffDeflate = 32946;

// Largest pixel buffer a decoder allocates for one page (the BMP form's rows,
// or libtiff's RGBA raster): 1 GiB. Larger pages are refused before anything
// is allocated, as are pages wider or taller than kMaxImageSide.
inline constexpr int64_t kMaxDecodedImageBytes = int64_t{1} << 30;

// A resolution outside 1..kMaxResolutionDpi, or none at all, is taken as
// kDefaultDpi (core/Image.h): a decoded page never has a resolution of 0.
inline constexpr int kMaxResolutionDpi = 65535;

// JPEG quality of an encoding that does not set one.
inline constexpr int kDefaultJpegQuality = 75;

// The file header is packed as the file stores it (its fields other than
// `type` are unaligned: copy them out rather than binding references); the
// info header and palette entries need no packing.
#pragma pack(push, 1)
struct BmpFileHeader {
  uint16_t type = 0x4D42;  // "BM"
  uint32_t fileSize = 0;
  uint16_t reserved1 = 0;
  uint16_t reserved2 = 0;
  uint32_t pixelOffset = 0;  // bytes before the pixel rows
};
#pragma pack(pop)

struct BmpInfoHeader {
  uint32_t headerSize = 40;
  int32_t width = 0;
  int32_t height = 0;  // positive: rows bottom-up
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = 0;  // 0 uncompressed
  uint32_t imageSize = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t coloursUsed = 0;
  uint32_t coloursImportant = 0;
};

struct BmpPaletteEntry {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  bool operator==(const BmpPaletteEntry&) const = default;
};
static_assert(sizeof(BmpFileHeader) == 14 && sizeof(BmpInfoHeader) == 40 && sizeof(BmpPaletteEntry) == 4);

inline constexpr uint32_t kBmpHeadersSize = 14 + 40;

// Palettes the kit and the engine use: grey ramp entry i = (i, i, i) with the
// given reserved byte; bilevel white-then-black or black-then-white.
std::vector<BmpPaletteEntry> GreyPalette(uint8_t reserved = 0);
bool IsGreyRamp(std::span<const BmpPaletteEntry> palette);
bool IsAllGrey(std::span<const BmpPaletteEntry> palette);

// A page to encode: its geometry and palette, and rows the caller keeps
// (bottom-up, `stride` bytes apart; 0 means the padded BMP stride).
struct BmpView {
  int width = 0;
  int height = 0;
  int bitCount = 0;  // 1, 8, 24 or 32 (32: the fourth byte is ignored)
  int xDpi = kDefaultDpi;
  int yDpi = kDefaultDpi;
  std::span<const BmpPaletteEntry> palette;  // 1 and 8 bits; empty: black-to-white
  const uint8_t* pixels = nullptr;
  int64_t stride = 0;

  int64_t RowBytes() const { return stride > 0 ? stride : RowStride(width, bitCount); }
  const uint8_t* Row(int y) const { return pixels + static_cast<int64_t>(y) * RowBytes(); }
};

// A page in BMP form with its own rows.
struct BmpImage {
  BmpFileHeader fileHeader;
  BmpInfoHeader infoHeader;
  std::vector<BmpPaletteEntry> palette;
  std::vector<uint8_t> pixels;  // bottom-up rows, Stride() bytes each

  int Width() const { return infoHeader.width; }
  int Height() const { return infoHeader.height; }
  int BitCount() const { return infoHeader.bitCount; }
  int64_t Stride() const { return RowStride(infoHeader.width, infoHeader.bitCount); }
  uint8_t* Row(int y) { return pixels.data() + static_cast<int64_t>(y) * Stride(); }
  const uint8_t* Row(int y) const { return pixels.data() + static_cast<int64_t>(y) * Stride(); }
  uint32_t PixelOffset() const { return fileHeader.pixelOffset; }
  bool Empty() const { return pixels.empty(); }

  // Sets up consistent headers for a page of that geometry, resolution and
  // palette and allocates its rows (zeroed). Refuses (false, nothing
  // allocated) a side outside 1..kMaxImageSide or rows over
  // kMaxDecodedImageBytes.
  bool Allocate(int width, int height, int bitCount, std::vector<BmpPaletteEntry> palette, int xDpi, int yDpi,
                std::string* error = nullptr);

  // The bytes of the BMP file before its pixels: headers and palette.
  std::vector<uint8_t> HeaderBytes() const;

  // The whole BMP file.
  std::vector<uint8_t> FileBytes() const;

  BmpView View() const;
};

// True when a page of that geometry fits the decoders' limits.
bool FitsDecodeLimits(int64_t width, int64_t height, int bitCount, std::string* error = nullptr);

// DPI from a resolution in dots per inch as a file gives it (rounded to
// nearest); missing or absurd values give kDefaultDpi. `stored`, when given,
// tells whether the value was one (false for kDefaultDpi standing in).
int DpiFromDotsPerInch(double dotsPerInch, bool* stored = nullptr);
// The same from pixels per metre (11811 gives 300).
int DpiFromPixelsPerMetre(double pixelsPerMetre, bool* stored = nullptr);

namespace codecs {
class TiffFile;
struct TiffFileDeleter {
  void operator()(TiffFile* file) const;
};
using TiffFilePtr = std::unique_ptr<TiffFile, TiffFileDeleter>;
// The open file a decoder keeps; a copy of the decoder starts without one.
struct TiffFileSlot {
  TiffFilePtr file;
  TiffFileSlot() = default;
  TiffFileSlot(const TiffFileSlot&) {}
  TiffFileSlot& operator=(const TiffFileSlot&) {
    file.reset();
    return *this;
  }
};
}  // namespace codecs

// Decoder of one source file: decodes a file held in memory; for TIFF, the
// frame selected beforehand. A multi-page TIFF stays open between its frames:
// decoding frame k after an earlier frame of the same buffer goes on from
// there instead of walking the file again (frame 0 always starts afresh).
class ImageDecoder {
 public:
  // The TIFF frame the next Decode reads (0 = first).
  void SelectFrame(int index) { m_nFrame = index; }
  int SelectedFrame() const { return m_nFrame; }

  // Decodes `data` into `out` (its earlier rows are released) by the format
  // its content holds (FormatOfContent); `format`, the one its name gives,
  // only for content that has no known signature. False, with Error()
  // telling why, for anything that is not a decodable page. `data` must stay
  // unchanged while later frames of it are decoded.
  bool Decode(std::span<const uint8_t> data, ImageFormat format, BmpImage& out);

  // Of the last successful Decode:
  int FrameCount() const { return m_nFrameCount; }            // 1 except for TIFF
  int TiffCompression() const { return m_nTiffCompression; }  // 0 except for TIFF
  int XDpi() const { return m_nXDpi; }
  int YDpi() const { return m_nYDpi; }
  // Whether the file stored a usable resolution (else XDpi/YDpi are kDefaultDpi).
  bool XDpiStored() const { return m_bXDpiStored; }
  bool YDpiStored() const { return m_bYDpiStored; }

  const std::string& Error() const { return m_strError; }

 private:
  int m_nFrame = 0;
  int m_nFrameCount = 0;
  int m_nTiffCompression = 0;
  int m_nXDpi = kDefaultDpi;
  int m_nYDpi = kDefaultDpi;
  bool m_bXDpiStored = false;
  bool m_bYDpiStored = false;
  std::string m_strError;
  codecs::TiffFileSlot m_tiff;  // the multi-page file last read
};

// A file's page size and resolution as Decode gives them, and whether it
// decodes, without keeping the page. A JPEG whose one Huffman-coded scan
// runs complete into its end-of-image marker is measured by its header (its
// coefficients are not decoded, so damage inside a complete scan goes
// unseen); other JPEG data is decoded at an eighth of its size into one row,
// every byte read and judged as Decode judges it; other formats are decoded
// whole and released.
struct ImageMeasure {
  int width = 0;
  int height = 0;
  int xDpi = kDefaultDpi;
  int yDpi = kDefaultDpi;
  bool xDpiStored = false;
  bool yDpiStored = false;
};
bool MeasureImage(std::span<const uint8_t> data, ImageFormat format, ImageMeasure& out,
                  std::string* error = nullptr);

struct EncodeOptions {
  int jpegQuality = kDefaultJpegQuality;       // JPEG, and JPEG inside TIFF; clamped to 1..100
  int tiffCompression = kTiffCompressionAuto;  // a TIFF Compression tag value
};

// The compression a TIFF page of that depth is written with when
// `requested` is asked for: the kit's choice for 0 (CCITT G4 for 1 bit, LZW
// otherwise); old-style JPEG becomes JPEG; JPEG only at 8 and 24/32 bits,
// CCITT only at 1 bit; none, LZW, PackBits and Deflate at any depth; anything
// else LZW.
int ChooseTiffCompression(int requested, int bitCount);

// Encodes a page into a file image in memory.
bool EncodeImage(const BmpView& page, ImageFormat format, const EncodeOptions& options,
                 std::vector<uint8_t>& out, std::string* error = nullptr);

// Writes a page to `path`: through a temporary file beside it, renamed into
// place, so an existing file survives any failure.
bool SaveImage(const BmpView& page, ImageFormat format, const EncodeOptions& options,
               const std::filesystem::path& path, std::string* error = nullptr);

// The format a file's extension names (jpg, jpeg, tif, tiff, png, bmp, in
// any case); kUnknown for any other.
ImageFormat ImageFormatOfName(const std::filesystem::path& path);

// One row of 3-byte pixels with the first and third byte exchanged (RGB to
// BGR and back); `src` and `dst` do not overlap.
void SwapRedBlue(const uint8_t* src, uint8_t* dst, size_t count);

// Writes a TIFF file page by page.
class TiffPageWriter {
 public:
  TiffPageWriter();
  ~TiffPageWriter();  // closes; a file left open counts as unfinished
  TiffPageWriter(const TiffPageWriter&) = delete;
  TiffPageWriter& operator=(const TiffPageWriter&) = delete;

  // Creates (truncates) a TIFF file at `path`; BigTIFF for files that may
  // pass 4 GiB.
  bool Open(const std::filesystem::path& path, bool bigTiff = false);
  // A TIFF file image in memory, complete after Close().
  bool OpenMemory(std::vector<uint8_t>& out);

  // Appends one page with its resolution and the compression
  // ChooseTiffCompression gives for its depth.
  bool AppendPage(const BmpView& page, const EncodeOptions& options);

  // Finishes the file; true when it was opened and every page and the
  // closing were written.
  bool Close();

  int PageCount() const;
  const std::string& Error() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace velodoc
