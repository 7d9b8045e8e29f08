/*
 * Converts between image files and BMP-style pages in memory: it recognises formats, builds pages,
 * and passes decoding, measuring and encoding to the codec of each format. ImageDecoder::Decode
 * goes by the data's signature, and the decoder it picks fills a BmpImage; View lends that page to
 * the encoding side. EncodeImage and SaveImage run CheckView before any codec sees a view, so
 * codecs can rely on its rules. Exceptions from the codecs become error texts in Decode,
 * MeasureImage and EncodeImage.
 */
#include "platform/imagefile/ImageFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>

#include "core/Files.h"
#include "core/Units.h"
#include "platform/imagefile/Codecs.h"

namespace velodoc {

// Judges the name alone, by its last extension and regardless of case; the file need not exist.
ImageFormat ImageFormatOfName(const std::filesystem::path& path) {
  std::string ext = PathToUtf8(path.extension());
  // The lambda takes an unsigned char because tolower is undefined for negative values, which
  // UTF-8 bytes can be where char is signed.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".jpg" || ext == ".jpeg") return ImageFormat::kJpeg;
  if (ext == ".tif" || ext == ".tiff") return ImageFormat::kTiff;
  if (ext == ".png") return ImageFormat::kPng;
  if (ext == ".bmp") return ImageFormat::kBmp;
  return ImageFormat::kUnknown;
}

std::vector<BmpPaletteEntry> GreyPalette(uint8_t reserved) {
  std::vector<BmpPaletteEntry> palette(256);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    palette[i] = {v, v, v, reserved};
  }
  return palette;
}

// True only when every index equals its grey value, so that pixel bytes can be used as grey levels
// without a lookup. The reserved byte is ignored.
bool IsGreyRamp(std::span<const BmpPaletteEntry> palette) {
  if (palette.size() != 256) return false;
  for (int i = 0; i < 256; ++i)
    if (palette[i].blue != i || palette[i].green != i || palette[i].red != i) return false;
  return true;
}

// Weaker than IsGreyRamp: any length and order of greys passes, and so does an empty palette.
bool IsAllGrey(std::span<const BmpPaletteEntry> palette) {
  for (const auto& e : palette)
    if (e.blue != e.green || e.green != e.red) return false;
  return true;
}

bool FitsDecodeLimits(int64_t width, int64_t height, int bitCount, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (width <= 0 || height <= 0) return fail("the page has no pixels");
  // The sides are bounded before they are multiplied, which keeps the byte count below well inside
  // 64 bits.
  if (width > kMaxImageSide || height > kMaxImageSide) return fail("a side exceeds 32767 pixels");
  if (RowStride(width, bitCount) * height > kMaxDecodedImageBytes)
    return fail("the page's pixels exceed the decoding limit");
  return true;
}

int DpiFromDotsPerInch(double dotsPerInch, bool* stored) {
  // The range is tested before the cast, since converting NaN or a huge double to int is
  // undefined. The half-unit bounds match the rounding: 0.5 becomes 1, 299.7 becomes 300, and
  // nothing rounds past the maximum.
  const bool usable =
      std::isfinite(dotsPerInch) && dotsPerInch >= 0.5 && dotsPerInch < kMaxResolutionDpi + 0.5;
  if (stored) *stored = usable;
  return usable ? static_cast<int>(dotsPerInch + 0.5) : kDefaultDpi;
}

int DpiFromPixelsPerMetre(double pixelsPerMetre, bool* stored) {
  // 0 marks an unusable input and fails the range test below, so zero, negative or non-finite
  // values yield the default with `stored` false.
  const int dpi =
      std::isfinite(pixelsPerMetre) && pixelsPerMetre > 0 ? PixelsPerMetreToDpi(pixelsPerMetre) : 0;
  const bool usable = dpi >= 1 && dpi <= kMaxResolutionDpi;
  if (stored) *stored = usable;
  return usable ? dpi : kDefaultDpi;
}

bool BmpImage::Allocate(int width, int height, int bitCount, std::vector<BmpPaletteEntry> pal, int xDpi,
                        int yDpi, std::string* error) {
  // Clearing alone keeps the capacity; shrinking asks for the old page's memory back before the
  // new one is requested, so the two need not coexist.
  pixels.clear();
  pixels.shrink_to_fit();
  if (!FitsDecodeLimits(width, height, bitCount, error)) return false;
  const int64_t stride = RowStride(width, bitCount);
  try {
    // Decoders rely on these zeros: DecodeBmp leaves skipped run-length pixels and missing row
    // padding untouched.
    pixels.assign(static_cast<size_t>(stride * height), 0);
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
    return false;
  }
  // Palette and headers change only once the pixels exist. After a failure the pixels are empty
  // while the headers still describe the previous page.
  palette = std::move(pal);
  infoHeader = BmpInfoHeader{};
  infoHeader.width = width;
  infoHeader.height = height;
  infoHeader.bitCount = static_cast<uint16_t>(bitCount);
  infoHeader.imageSize = static_cast<uint32_t>(stride * height);
  infoHeader.xPelsPerMeter = DpiToPixelsPerMetre(xDpi);
  infoHeader.yPelsPerMeter = DpiToPixelsPerMetre(yDpi);
  infoHeader.coloursUsed = static_cast<uint32_t>(palette.size());
  fileHeader = BmpFileHeader{};
  fileHeader.pixelOffset = kBmpHeadersSize + static_cast<uint32_t>(4 * palette.size());
  fileHeader.fileSize = fileHeader.pixelOffset + infoHeader.imageSize;
  return true;
}

// Lays out the start of a BMP file: 14 + 40 header bytes, then 4 per palette entry, or 1078 bytes
// with 256 colours. This matches the pixel offset set by Allocate, so the pixels can follow
// directly.
std::vector<uint8_t> BmpImage::HeaderBytes() const {
  std::vector<uint8_t> bytes(kBmpHeadersSize + 4 * palette.size());
  std::memcpy(bytes.data(), &fileHeader, 14);
  std::memcpy(bytes.data() + 14, &infoHeader, 40);
  if (!palette.empty()) std::memcpy(bytes.data() + kBmpHeadersSize, palette.data(), 4 * palette.size());
  return bytes;
}

std::vector<uint8_t> BmpImage::FileBytes() const {
  std::vector<uint8_t> bytes = HeaderBytes();
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

// The view's pixel pointer refers to this image's buffer and becomes invalid when the image is
// destroyed, reallocated or decoded into again. The resolution is converted back from the header's
// pixels per metre.
BmpView BmpImage::View() const {
  BmpView v;
  v.width = infoHeader.width;
  v.height = infoHeader.height;
  v.bitCount = infoHeader.bitCount;
  v.xDpi = DpiFromPixelsPerMetre(infoHeader.xPelsPerMeter);
  v.yDpi = DpiFromPixelsPerMetre(infoHeader.yPelsPerMeter);
  v.palette = palette;
  v.pixels = pixels.data();
  v.stride = Stride();
  return v;
}

ImageFormat FormatOfContent(std::span<const uint8_t> head) {
  auto starts = [&](std::initializer_list<uint8_t> sig) {
    // The length test comes first, so a head shorter than a signature simply does not match.
    return head.size() >= sig.size() && std::equal(sig.begin(), sig.end(), head.begin());
  };
  if (starts({0xFF, 0xD8, 0xFF})) return ImageFormat::kJpeg;
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return ImageFormat::kPng;
  if (starts({'B', 'M'})) return ImageFormat::kBmp;
  // Classic and BigTIFF, either byte order.
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) || starts({'I', 'I', 43, 0}) ||
      starts({'M', 'M', 0, 43}))
    return ImageFormat::kTiff;
  return ImageFormat::kUnknown;
}

ImageFormat FormatOfFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Eight bytes cover the longest signature, PNG's. A file that cannot be opened yields a count of
  // 0 and therefore kUnknown.
  uint8_t head[8] = {0};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  return FormatOfContent(
      std::span<const uint8_t>(head, static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0))));
}

// Replaces the page in `out` and, on success only, the decoder's frame count, compression and
// resolution; after a failure those keep the values of the last successful call.
bool ImageDecoder::Decode(std::span<const uint8_t> data, ImageFormat format, BmpImage& out) {
  out.pixels.clear();
  out.pixels.shrink_to_fit();
  out.palette.clear();
  m_strError.clear();
  codecs::FrameInfo info;
  bool ok = false;
  try {
    if (data.empty()) {
      m_strError = "the file is empty";
    } else {
      const ImageFormat held = FormatOfContent(data);
      // The TIFF file kept in the decoder is handed to DecodeTiff on each call; data without a
      // TIFF signature drops it.
      if (held != ImageFormat::kTiff) m_tiff.file.reset();
      // The signature outranks the caller's format, so PNG data passed as JPEG is decoded as PNG.
      // `format` counts only for unrecognised data, and JPEG is the last resort.
      switch (held != ImageFormat::kUnknown ? held : format) {
        case ImageFormat::kBmp: ok = codecs::DecodeBmp(data, out, info, m_strError); break;
        case ImageFormat::kPng: ok = codecs::DecodePng(data, out, info, m_strError); break;
        case ImageFormat::kTiff:
          ok = codecs::DecodeTiff(data, m_nFrame, m_tiff.file, out, info, m_strError);
          break;
        case ImageFormat::kJpeg:
        case ImageFormat::kUnknown: ok = codecs::DecodeJpeg(data, out, info, m_strError); break;
      }
    }
  } catch (const std::exception& e) {  // out of memory above all
    m_strError = e.what();
    ok = false;
  }
  if (!ok) {
    // A codec may fail after Allocate, so a half-filled page is discarded here.
    out.pixels.clear();
    out.pixels.shrink_to_fit();
    if (m_strError.empty()) m_strError = "the file cannot be decoded";
    return false;
  }
  m_nFrameCount = info.frameCount;
  m_nTiffCompression = info.tiffCompression;
  m_nXDpi = info.xDpi;
  m_nYDpi = info.yDpi;
  m_bXDpiStored = info.xDpiStored;
  m_bYDpiStored = info.yDpiStored;
  return true;
}

// JPEG and unknown formats are measured without building the page; the others are decoded in full
// into a temporary page that is then dropped, so they cost as much time and memory as Decode.
bool MeasureImage(std::span<const uint8_t> data, ImageFormat format, ImageMeasure& out, std::string* error) {
  out = ImageMeasure{};
  std::string why;
  bool ok = false;
  codecs::FrameInfo info;
  try {
    if (format == ImageFormat::kJpeg || format == ImageFormat::kUnknown) {
      ok = !data.empty() && codecs::MeasureJpeg(data, out.width, out.height, info, why);
    } else {
      ImageDecoder decoder;
      BmpImage page;
      ok = decoder.Decode(data, format, page);
      if (!ok) why = decoder.Error();
      out.width = page.Width();
      out.height = page.Height();
      info.xDpi = decoder.XDpi();
      info.yDpi = decoder.YDpi();
      info.xDpiStored = decoder.XDpiStored();
      info.yDpiStored = decoder.YDpiStored();
    }
  } catch (const std::exception& e) {
    why = e.what();
    ok = false;
  }
  if (!ok) {
    // The size may already have been filled in by the failed attempt; the reset gives the caller
    // default values instead.
    out = ImageMeasure{};
    if (error) *error = why.empty() ? "the file cannot be decoded" : why;
    return false;
  }
  out.xDpi = info.xDpi;
  out.yDpi = info.yDpi;
  out.xDpiStored = info.xDpiStored;
  out.yDpiStored = info.yDpiStored;
  return true;
}

namespace codecs {

// Always returns false, so that a decoder can set the message and fail in one return statement.
bool CannotFill(const char* format, uint64_t declared, uint64_t stored, std::string& error) {
  error = std::string("the ") + format + " data cannot fill its page (" + std::to_string(declared) +
          " bytes of pixels declared, " + std::to_string(stored) + " stored)";
  return false;
}

bool CheckView(const BmpView& page, std::string& error) {
  if (page.bitCount != 1 && page.bitCount != 8 && page.bitCount != 24 && page.bitCount != 32) {
    error = "only 1-, 8-, 24- and 32-bit pages can be written";
    return false;
  }
  if (page.width <= 0 || page.height <= 0 || page.width > kMaxImageSide || page.height > kMaxImageSide) {
    error = "the page size is outside 1..32767";
    return false;
  }
  if (page.pixels == nullptr) {
    error = "the page has no pixels";
    return false;
  }
  // A stride of 0 passes without a comparison; any other must hold a whole row including its
  // padding.
  if (page.stride != 0 && page.stride < RowStride(page.width, page.bitCount)) {
    error = "the row stride is shorter than a row";
    return false;
  }
  // Guarantees that a palette fits the 2 or 256 entries of its depth, so the resize in FullPalette
  // can only add entries.
  if (page.bitCount <= 8 && page.palette.size() > (size_t{1} << page.bitCount)) {
    error = "the palette is longer than the depth allows";
    return false;
  }
  return true;
}

std::vector<BmpPaletteEntry> FullPalette(const BmpView& page) {
  const size_t n = size_t{1} << page.bitCount;
  if (page.palette.empty()) {
    std::vector<BmpPaletteEntry> ramp(n);
    for (size_t i = 0; i < n; ++i) {
      // With 2 entries the divisor is 1, giving 0 and 255; with 256 it is 255, giving each index
      // itself.
      const auto v = static_cast<uint8_t>(i * 255 / (n - 1));
      ramp[i] = {v, v, v, 0};
    }
    return ramp;
  }
  std::vector<BmpPaletteEntry> full(page.palette.begin(), page.palette.end());
  full.resize(n);
  return full;
}

void ExpandIndices(const BmpView& page, int y, uint8_t* indices) {
  const uint8_t* row = page.Row(y);
  if (page.bitCount == 8) {
    std::memcpy(indices, row, static_cast<size_t>(page.width));
    return;
  }
  // The leftmost pixel is the highest bit: x = 10 reads byte 1 and shifts by 7 - 2 = 5. `indices`
  // needs room for `width` bytes.
  for (int x = 0; x < page.width; ++x) indices[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
}

}  // namespace codecs

bool EncodeImage(const BmpView& page, ImageFormat format, const EncodeOptions& options,
                 std::vector<uint8_t>& out, std::string* error) {
  std::string why;
  bool ok = false;
  out.clear();
  try {
    if (codecs::CheckView(page, why)) {
      switch (format) {
        case ImageFormat::kBmp: ok = codecs::EncodeBmp(page, out, why); break;
        case ImageFormat::kPng: ok = codecs::EncodePng(page, out, why); break;
        case ImageFormat::kJpeg: ok = codecs::EncodeJpeg(page, options.jpegQuality, out, why); break;
        case ImageFormat::kTiff: {
          TiffPageWriter writer;
          // The order matters, and the chain stops at the first failure. The page counts as
          // written only when Close succeeds too.
          ok = writer.OpenMemory(out) && writer.AppendPage(page, options) && writer.Close();
          if (!ok) why = writer.Error();
          break;
        }
        case ImageFormat::kUnknown: why = "no output format"; break;
      }
    }
  } catch (const std::exception& e) {
    why = e.what();
    ok = false;
  }
  if (!ok) {
    // Partial output is dropped, so `out` holds either a complete file or nothing.
    out.clear();
    if (error) *error = why.empty() ? "the page cannot be encoded" : why;
  }
  return ok;
}

bool SaveImage(const BmpView& page, ImageFormat format, const EncodeOptions& options,
               const std::filesystem::path& path, std::string* error) {
  std::string why;
  // Checked before either branch, so that an unusable view never starts the replacement of an
  // existing file.
  if (!codecs::CheckView(page, why)) {
    if (error) *error = why;
    return false;
  }
  bool ok = false;
  if (format == ImageFormat::kTiff) {
    // Written straight to the temporary file: a long page need not sit in
    // memory twice.
    ok = ReplaceFileAtomically(path, [&](const std::filesystem::path& tmp) {
      // The writer lives inside the callback, so it is closed and destroyed before
      // ReplaceFileAtomically regains control. Its message is copied to `why` while it still
      // exists.
      TiffPageWriter writer;
      const bool written = writer.Open(tmp) && writer.AppendPage(page, options) && writer.Close();
      if (!written) why = writer.Error();
      return written;
    });
  } else {
    std::vector<uint8_t> bytes;
    // The page is encoded completely first, and a failed encode skips the write. If the write
    // itself fails, `why` is still empty and the general message below is used.
    ok = EncodeImage(page, format, options, bytes, &why) &&
         WriteFileBytesAtomically(path, bytes.data(), bytes.size());
  }
  if (!ok && error) *error = why.empty() ? "the file cannot be written" : why;
  return ok;
}

}  // namespace velodoc
