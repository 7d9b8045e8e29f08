// Our own BMP reader and writer.
#include <algorithm>
#include <bit>
#include <cstring>

#include "core/Units.h"
#include "platform/imagefile/Codecs.h"

namespace velodoc::codecs {

namespace {

// Fields are assembled byte by byte because BMP's 32-bit values sit at offsets such as 10 and 18,
// which need not be aligned, and because the result must not depend on the host's byte order. The
// caller checks that the bytes exist.
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  // Each byte is widened to unsigned first; a top byte of 128 or more shifted by 24 as a plain int
  // would run into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t kBmpRgb = 0;
constexpr uint32_t kBmpRle8 = 1;
constexpr uint32_t kBmpBitFields = 3;
constexpr uint32_t kBmpAlphaBitFields = 6;

// One channel of a bit-field pixel scaled to 8 bits.
struct ChannelMask {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit ChannelMask(uint32_t m) : mask(m) {
    // countr_zero(0) is 32, and shifting a 32-bit value by 32 is undefined, so an empty mask must
    // leave here.
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m >> shift);
  }
  uint8_t Get(uint32_t pixel) const {
    // An absent channel reads as 0. Without this exit `max` would be 0 and the division below
    // would fail.
    if (mask == 0) return 0;
    const uint32_t v = (pixel & mask) >> shift;
    // Wider channels keep their top 8 bits, so a 10-bit 1023 becomes 255. Narrower ones are
    // stretched with rounding so that full scale still reaches 255: 5-bit 31 gives 255, and 16
    // gives (4080 + 15) / 31 = 132.
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    const uint32_t max = (1u << bits) - 1;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

// Walks pairs of bytes from `pos`: a non-zero count repeats a value, a zero count introduces an
// escape. Row 0 is the bottom row, as in the file. Pixels that the data skips keep the zeros
// written by Allocate, which must have run before. The end-of-bitmap mark is optional once the
// last row has been closed.
bool DecodeRle8(std::span<const uint8_t> data, size_t pos, BmpImage& out, std::string& error) {
  const int width = out.Width(), height = out.Height();
  int x = 0, y = 0;
  while (y < height) {
    if (pos + 2 > data.size()) {
      error = "the RLE8 data is truncated";
      return false;
    }
    const uint8_t count = data[pos], value = data[pos + 1];
    pos += 2;
    if (count > 0) {
      uint8_t* row = out.Row(y);
      // A run that is too long for the row is cut at the right edge and does not wrap into the
      // next one; `x` may also already lie beyond the width after a delta.
      for (int i = 0; i < count && x < width; ++i) row[x++] = value;
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      if (pos + 2 > data.size()) {
        error = "the RLE8 data is truncated";
        return false;
      }
      // Both moves are unchecked here: the loop condition ends the decoding when `y` passes the
      // last row, and the run loops write nothing while `x` is beyond the width.
      x += data[pos];
      y += data[pos + 1];
      pos += 2;
    } else {  // a run of `value` literal bytes, padded to a word
      const size_t n = value;
      if (pos + n > data.size()) {
        error = "the RLE8 data is truncated";
        return false;
      }
      uint8_t* row = out.Row(y);
      for (size_t i = 0; i < n; ++i)
        if (x < width) row[x++] = data[pos + i];
      // Three literals take four bytes. If the pad byte itself is missing, `pos` ends up one past
      // the data and the check at the top of the loop reports the truncation.
      pos += n + (n & 1);
    }
  }
  return true;
}

}  // namespace

// Validates in the order in which values become usable: headers, depth and compression, size
// limits, masks, palette, pixel range. Only then is the page allocated and filled. The output is
// always bottom-up, whatever the file's row order.
bool DecodeBmp(std::span<const uint8_t> data, BmpImage& out, FrameInfo& info, std::string& error) {
  const uint8_t* p = data.data();
  const size_t size = data.size();
  // 26 bytes are the file header plus the smallest info header, which also covers the two reads
  // that follow.
  if (size < 14 + 12 || p[0] != 'B' || p[1] != 'M') {
    error = "not a BMP file";
    return false;
  }
  const uint32_t offBits = Le32(p + 10);
  const uint32_t headerSize = Le32(p + 14);
  if (headerSize != 12 && (headerSize < 40 || headerSize > 124)) {
    error = "unknown BMP header";
    return false;
  }
  if (14 + static_cast<size_t>(headerSize) > size) {
    error = "the BMP header is truncated";
    return false;
  }
  int64_t width = 0, height = 0;
  int bits = 0;
  uint32_t compression = kBmpRgb, coloursUsed = 0;
  int32_t xPpm = 0, yPpm = 0;
  size_t entrySize = 4;
  if (headerSize == 12) {
    width = Le16(p + 18);
    height = Le16(p + 20);
    bits = Le16(p + 24);
    entrySize = 3;
  } else {
    // The signed 32-bit value is widened before the sign is removed below, so even the most
    // negative height can be negated without overflow; the limit check then refuses it.
    width = static_cast<int32_t>(Le32(p + 18));
    height = static_cast<int32_t>(Le32(p + 22));
    bits = Le16(p + 28);
    compression = Le32(p + 30);
    xPpm = static_cast<int32_t>(Le32(p + 38));
    yPpm = static_cast<int32_t>(Le32(p + 42));
    coloursUsed = Le32(p + 46);
  }
  const bool topDown = height < 0;
  height = topDown ? -height : height;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    error = "unsupported BMP bit count";
    return false;
  }
  const bool bitFields = compression == kBmpBitFields || compression == kBmpAlphaBitFields;
  // Run-length data is accepted at 8 bits and bottom-up only, since DecodeRle8 counts its rows
  // upwards from the bottom.
  const bool supported = compression == kBmpRgb || (compression == kBmpRle8 && bits == 8 && !topDown) ||
                         (bitFields && (bits == 16 || bits == 32) && headerSize != 64);
  if (!supported) {
    error = "unsupported BMP compression";
    return false;
  }
  if (!FitsDecodeLimits(width, height, bits, &error)) return false;

  // Bit-field masks follow the first 40 header bytes, inside a longer header
  // or right after a 40-byte one.
  uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  size_t paletteStart = 14 + headerSize;
  if (bitFields) {
    const bool withAlpha = compression == kBmpAlphaBitFields || headerSize >= 56;
    const size_t maskCount = withAlpha ? 4 : 3;
    // Masks behind a 40-byte header push the palette back: with three masks it starts at 54 + 12 =
    // 66. From 52 bytes on, the header already contains them.
    if (headerSize < 52) paletteStart += 4 * (compression == kBmpAlphaBitFields ? 4 : 3);
    if (14 + 40 + 4 * maskCount > size) {
      error = "the BMP bit-field masks are truncated";
      return false;
    }
    for (size_t i = 0; i < maskCount; ++i) masks[i] = Le32(p + 14 + 40 + 4 * i);
  }

  // Palette: as many entries as declared, but never running into the pixels.
  size_t colours = 0;
  if (bits <= 8) {
    const size_t full = size_t{1} << bits;
    // A count of 0 stands for the full table. The pixel offset can shorten it: an 8-bit file with
    // a 40-byte header and pixels at 310 has (310 - 54) / 4 = 64 entries. An offset before the
    // palette is ignored here and replaced by the palette's end below.
    colours = coloursUsed ? std::min<size_t>(coloursUsed, full) : full;
    if (offBits >= paletteStart && offBits < paletteStart + colours * entrySize)
      colours = (offBits - paletteStart) / entrySize;
  }
  const size_t paletteEnd = paletteStart + colours * entrySize;
  if (paletteEnd > size) {
    error = "the BMP palette is truncated";
    return false;
  }
  std::vector<BmpPaletteEntry> palette(colours);
  for (size_t i = 0; i < colours; ++i) {
    const uint8_t* e = p + paletteStart + i * entrySize;
    // The fourth byte is set to 0 and not read, because entries after a 12-byte header have only
    // three.
    palette[i] = {e[0], e[1], e[2], 0};
  }
  const size_t pixelStart = offBits >= paletteEnd ? offBits : paletteEnd;
  if (pixelStart >= size) {
    error = "the BMP has no pixel data";
    return false;
  }

  const int64_t stride = RowStride(width, bits);
  const int64_t rowBytes = (width * bits + 7) / 8;
  // The last row's padding may be missing; the rows themselves may not. (A
  // short file is refused before its page is allocated.)
  const int64_t available = static_cast<int64_t>(size - pixelStart);
  // Run-length data has no predictable size, so DecodeRle8 checks its own bounds as it goes.
  if (compression != kBmpRle8 && available < stride * (height - 1) + rowBytes) {
    error = "the BMP pixel data is truncated";
    return false;
  }

  // The resolution must be known before Allocate, which writes it into the page's headers. A
  // 12-byte header leaves both values at 0 and so yields the default, marked as not stored.
  info.xDpi = DpiFromPixelsPerMetre(xPpm, &info.xDpiStored);
  info.yDpi = DpiFromPixelsPerMetre(yPpm, &info.yDpiStored);
  if (!out.Allocate(static_cast<int>(width), static_cast<int>(height), bits, std::move(palette), info.xDpi,
                    info.yDpi, &error))
    return false;

  if (compression == kBmpRle8) return DecodeRle8(data, pixelStart, out, error);
  const bool plain32 =
      bits == 32 && masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0x000000FF;
  const ChannelMask red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  for (int64_t r = 0; r < height; ++r) {
    // Top-down files are flipped here: with 4 rows, output row 0 comes from file row 3.
    const int64_t srcRow = topDown ? height - 1 - r : r;
    const uint8_t* src = p + pixelStart + srcRow * stride;
    uint8_t* dst = out.Row(static_cast<int>(r));
    if (bits == 32 && bitFields && !plain32) {
      for (int64_t x = 0; x < width; ++x) {
        const uint32_t v = Le32(src + 4 * x);
        dst[4 * x] = blue.Get(v);
        dst[4 * x + 1] = green.Get(v);
        dst[4 * x + 2] = red.Get(v);
        dst[4 * x + 3] = alpha.Get(v);
      }
    } else {
      // Only the file's last row can be cut short, and the earlier check guarantees its pixel
      // bytes; missing padding stays 0 from Allocate.
      const int64_t n = std::min<int64_t>(stride, available - srcRow * stride);
      std::memcpy(dst, src, static_cast<size_t>(n));
    }
  }
  return true;
}

// Expects a view that has passed CheckView, as EncodeImage ensures. Rows are written in the view's
// own order.
bool EncodeBmp(const BmpView& page, std::vector<uint8_t>& out, std::string& /*error*/) {
  std::vector<BmpPaletteEntry> palette;
  if (page.bitCount <= 8) {
    palette.assign(page.palette.begin(), page.palette.end());
    if (palette.empty()) palette = FullPalette(page);
  }
  const int64_t stride = RowStride(page.width, page.bitCount);
  const int64_t rowBytes = (static_cast<int64_t>(page.width) * page.bitCount + 7) / 8;
  BmpFileHeader fh;
  BmpInfoHeader ih;
  ih.width = page.width;
  ih.height = page.height;
  ih.bitCount = static_cast<uint16_t>(page.bitCount);
  // The sizes fit 32 bits for every checked view: 32767 x 32767 pixels at 32 bits take
  // 4,294,705,156 bytes, which leaves room for the headers below 2^32.
  ih.imageSize = static_cast<uint32_t>(stride * page.height);
  ih.xPelsPerMeter = DpiToPixelsPerMetre(page.xDpi);
  ih.yPelsPerMeter = DpiToPixelsPerMetre(page.yDpi);
  ih.coloursUsed = static_cast<uint32_t>(palette.size());
  fh.pixelOffset = kBmpHeadersSize + static_cast<uint32_t>(4 * palette.size());
  fh.fileSize = fh.pixelOffset + ih.imageSize;
  // Zero-filling sets the row padding, since only `rowBytes` of each row are copied below and the
  // view's own stride may differ.
  out.assign(fh.fileSize, 0);
  std::memcpy(out.data(), &fh, 14);
  std::memcpy(out.data() + 14, &ih, 40);
  if (!palette.empty()) std::memcpy(out.data() + kBmpHeadersSize, palette.data(), 4 * palette.size());
  uint8_t* dst = out.data() + fh.pixelOffset;
  for (int y = 0; y < page.height; ++y)
    std::memcpy(dst + y * stride, page.Row(y), static_cast<size_t>(rowBytes));
  return true;
}

}  // namespace velodoc::codecs
