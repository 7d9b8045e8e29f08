// PNG over libpng. libpng reports errors through a handler that must not
// return; ours records the message and jumps back (png_longjmp), and warnings
// stay silent. As with JPEG, every C++ object of these functions is built
// before setjmp.
#include <png.h>

#include <algorithm>
#include <cstring>

#include "core/Units.h"
#include "platform/imagefile/Codecs.h"

namespace velodoc::codecs {

namespace {

// Cursor over the caller's PNG bytes, which are borrowed, not copied. DecodePng hands it to libpng
// as the io pointer and ReadData moves pos forward; pos never passes size, so size - pos cannot
// wrap. The message starts empty, and if it is still empty after a jump the caller gets a generic
// text.
struct ReadContext {
  const uint8_t* data;
  size_t size;
  size_t pos;
  char message[128];
};

// Counterpart for writing: WriteData appends to the caller's vector through out, and OnError fills
// message through the error pointer.
struct WriteContext {
  std::vector<uint8_t>* out;
  char message[128];
};

// Control never goes back to the failing libpng call: the jump lands in the setjmp branch of
// DecodePng or EncodePng, which frees the structs and reads the copied message.
[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  // The error pointer is the context's message buffer (128 bytes).
  auto* msg = static_cast<char*>(png_get_error_ptr(png));
  if (msg) {
    // strncpy adds no terminator when the text has 127 characters or more, so the last byte is set
    // by hand.
    std::strncpy(msg, message ? message : "PNG error", 127);
    msg[127] = '\0';
  }
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadData(png_structp png, png_bytep out, size_t length) {
  auto* ctx = static_cast<ReadContext*>(png_get_io_ptr(png));
  // Compares with what is left instead of adding to pos, which could overflow. With 100 bytes and
  // pos at 90, a request for 20 exceeds the 10 left and fails before anything is copied.
  if (length > ctx->size - ctx->pos) png_error(png, "the PNG data is truncated");
  std::memcpy(out, ctx->data + ctx->pos, length);
  ctx->pos += length;
}

// No exception may pass through libpng's C frames, so a failed insert becomes false here.
// WriteData raises png_error only after the catch block has been left.
bool Append(std::vector<uint8_t>* out, const uint8_t* data, size_t length) {
  try {
    out->insert(out->end(), data, data + length);
    return true;
  } catch (...) {
    return false;
  }
}

void WriteData(png_structp png, png_bytep data, size_t length) {
  auto* ctx = static_cast<WriteContext*>(png_get_io_ptr(png));
  if (!Append(ctx->out, data, length)) png_error(png, "out of memory");
}

// Bytes are in the vector as soon as they are written. The empty function is still needed, since
// libpng would replace a null one with its stdio flush.
void FlushData(png_structp) {}

const BmpPaletteEntry kBlack{0, 0, 0, 0};
const BmpPaletteEntry kWhite{255, 255, 255, 0};

bool SameColour(const BmpPaletteEntry& a, const BmpPaletteEntry& b) {
  return a.blue == b.blue && a.green == b.green && a.red == b.red;
}

// How a page is stored: 1-bit black/white and grey ramps as grey, other
// palettes as a PNG palette (filled into `plte`), colour as RGB.
struct PngLayout {
  int colourType = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  bool invert = false;
};

// Adds to `plte` only for the palette layout; EncodePng takes an empty `plte` to mean that no PLTE
// chunk is written.
PngLayout ChooseLayout(const BmpView& page, std::vector<png_color>& plte) {
  PngLayout layout;
  if (page.bitCount > 8) return layout;
  const std::vector<BmpPaletteEntry> palette = FullPalette(page);
  layout.depth = page.bitCount;
  layout.colourType = PNG_COLOR_TYPE_GRAY;
  if (page.bitCount == 1 && SameColour(palette[0], kBlack) && SameColour(palette[1], kWhite)) return layout;
  // Grey sample 0 is black in PNG, so a white-first page keeps the grey type and has its bits
  // flipped while writing.
  if (page.bitCount == 1 && SameColour(palette[0], kWhite) && SameColour(palette[1], kBlack)) {
    layout.invert = true;
    return layout;
  }
  if (page.bitCount == 8 && IsGreyRamp(palette)) return layout;
  layout.colourType = PNG_COLOR_TYPE_PALETTE;
  for (const auto& e : palette) plte.push_back({e.red, e.green, e.blue});
  return layout;
}

}  // namespace

bool DecodePng(std::span<const uint8_t> data, BmpImage& out, FrameInfo& info, std::string& error) {
  std::vector<png_bytep> rows;
  std::vector<BmpPaletteEntry> palette;
  std::string why;
  // The size is tested first because png_sig_cmp reads eight bytes.
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
    error = "not a PNG file";
    return false;
  }
  ReadContext ctx{data.data(), data.size(), 0, {0}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx.message, OnError, OnWarning);
  if (!png) {
    error = "out of memory";
    return false;
  }
  png_infop pinfo = png_create_info_struct(png);
  if (!pinfo) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory";
    return false;
  }
  // The direct call returns 0 and goes on. Any later png_error, from libpng or from this function,
  // comes back here with 1.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &pinfo, nullptr);
    error = ctx.message[0] ? ctx.message : "the PNG data is corrupt";
    return false;
  }
  png_set_read_fn(png, &ctx, ReadData);
  // Makes png_read_info reject an oversized header before any bitmap is allocated.
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, pinfo);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, pinfo, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
  png_uint_32 xPpm = 0, yPpm = 0;
  int unit = 0;
  // With an unknown unit pHYs gives only the pixel shape, so the resolution in info is left alone.
  if (png_get_pHYs(png, pinfo, &xPpm, &yPpm, &unit) && unit == PNG_RESOLUTION_METER) {
    info.xDpi = DpiFromPixelsPerMetre(xPpm, &info.xDpiStored);
    info.yDpi = DpiFromPixelsPerMetre(yPpm, &info.yDpiStored);
  }

  int bits = 8;
  if (depth == 16) png_set_strip_16(png);
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
      if (depth == 1) {
        bits = 1;
        palette = {kBlack, kWhite};
      } else {
        // Expanding also scales: the 4-bit value 5 becomes 5 * 17 = 85, so the byte can index the
        // grey palette directly.
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        palette = GreyPalette();
      }
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_strip_alpha(png);
      palette = GreyPalette();
      break;
    case PNG_COLOR_TYPE_PALETTE: {
      png_colorp entries = nullptr;
      int count = 0;
      png_get_PLTE(png, pinfo, &entries, &count);
      for (int i = 0; i < count; ++i)
        palette.push_back({entries[i].blue, entries[i].green, entries[i].red, 0});
      if (depth == 1) {
        bits = 1;
        // Padding gives every index a pixel can hold an entry, even when PLTE is shorter.
        palette.resize(2, kBlack);
      } else {
        // Packing gives each index its own byte without scaling it: index 3 stays 3.
        if (depth < 8) png_set_packing(png);
        palette.resize(256, kBlack);
      }
      break;
    }
    case PNG_COLOR_TYPE_RGB:
      png_set_bgr(png);
      bits = 24;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      png_set_bgr(png);
      bits = 32;
      break;
    default: png_error(png, "unknown PNG colour type");
  }
  png_set_interlace_handling(png);
  // Must follow all the transform requests, because it recomputes the row size that is checked
  // below.
  png_read_update_info(png, pinfo);
  if (!FitsDecodeLimits(width, height, bits, &why) ||
      !out.Allocate(static_cast<int>(width), static_cast<int>(height), bits, std::move(palette), info.xDpi,
                    info.yDpi, &why)) {
    png_destroy_read_struct(&png, &pinfo, nullptr);
    error = why;
    return false;
  }
  if (png_get_rowbytes(png, pinfo) > static_cast<size_t>(out.Stride()))
    png_error(png, "unexpected PNG row size");
  rows.resize(height);
  // The bitmap is stored bottom-up: for a height of 3, PNG row 0 goes to Row(2). libpng then
  // writes straight into the bitmap.
  for (png_uint_32 i = 0; i < height; ++i) rows[i] = out.Row(static_cast<int>(height - 1 - i));
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &pinfo, nullptr);
  return true;
}

// The contents of `out` are a complete PNG only when true is returned, since it grows while libpng
// writes.
bool EncodePng(const BmpView& page, std::vector<uint8_t>& out, std::string& error) {
  std::vector<png_color> plte;
  const PngLayout layout = ChooseLayout(page, plte);
  out.clear();
  WriteContext ctx{&out, {0}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, ctx.message, OnError, OnWarning);
  if (!png) {
    error = "out of memory";
    return false;
  }
  png_infop pinfo = png_create_info_struct(png);
  if (!pinfo) {
    png_destroy_write_struct(&png, nullptr);
    error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &pinfo);
    error = ctx.message[0] ? ctx.message : "PNG encoding failed";
    return false;
  }
  png_set_write_fn(png, &ctx, WriteData, FlushData);
  png_set_IHDR(png, pinfo, static_cast<png_uint_32>(page.width), static_cast<png_uint_32>(page.height),
               layout.depth, layout.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!plte.empty()) png_set_PLTE(png, pinfo, plte.data(), static_cast<int>(plte.size()));
  png_set_pHYs(png, pinfo, static_cast<png_uint_32>(DpiToPixelsPerMetre(page.xDpi)),
               static_cast<png_uint_32>(DpiToPixelsPerMetre(page.yDpi)), PNG_RESOLUTION_METER);
  png_write_info(png, pinfo);
  if (page.bitCount >= 24) png_set_bgr(png);
  // On writing, the filler setting makes libpng drop the fourth byte of each pixel, which matches
  // the RGB type in the header.
  if (page.bitCount == 32) png_set_filler(png, 0, PNG_FILLER_AFTER);
  if (layout.invert) png_set_invert_mono(png);
  for (int i = 0; i < page.height; ++i)
    png_write_row(png, const_cast<png_bytep>(page.Row(page.height - 1 - i)));
  png_write_end(png, pinfo);
  png_destroy_write_struct(&png, &pinfo);
  return true;
}

}  // namespace velodoc::codecs
