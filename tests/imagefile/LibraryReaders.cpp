/*
 * Builds test pages in memory and reads or writes image files by calling libtiff, libpng and
 * libjpeg directly, as a yardstick independent of the kit. MakePage draws a repeatable pattern
 * into a bottom-up page, and PageRgb reads it by displayed position, which matches the top-down
 * pixels the readers return. The readers fill plain structs with header fields and pixels and
 * report failure by an empty result or false. The writers turn fixture structs into files or
 * bytes. JPEG reading goes through one shared helper that turns libjpeg's errors into a false
 * result.
 */
#include "tests/imagefile/LibraryReaders.h"

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace velodoc::testing {

TempFolder::TempFolder() {
  // mkdtemp replaces the X characters in place with a unique ending and creates the folder, so it
  // needs a buffer it may write to. The path is final after that call.
  std::string pattern = (fs::temp_directory_path() / "velodoc-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempFolder::~TempFolder() {
  // With an error code, remove_all reports file errors without throwing, which a destructor must
  // not do. A folder that cannot be removed is left behind.
  std::error_code ec;
  fs::remove_all(m_path, ec);
}

// The same arguments give the same page, so tests can build it again or compare against it.
// `smooth` chooses gradients for lossy formats; otherwise the values jump from pixel to pixel,
// which exposes shifted or swapped bytes. At 1 bit the flag has no effect.
BmpImage MakePage(int width, int height, int bits, int dpi, bool smooth, bool blackFirst) {
  std::vector<BmpPaletteEntry> palette;
  if (bits == 1) {
    const BmpPaletteEntry white{255, 255, 255, 0}, black{0, 0, 0, 0};
    palette = blackFirst ? std::vector{black, white} : std::vector{white, black};
  } else if (bits == 8) {
    palette = GreyPalette();
  }
  BmpImage page;
  if (!page.Allocate(width, height, bits, palette, dpi, dpi)) throw std::runtime_error("allocate");
  for (int y = 0; y < height; ++y) {
    uint8_t* row = page.Row(y);
    for (int x = 0; x < width; ++x) {
      // Row 0 in memory is the bottom of the picture. In a page 23 rows high, memory row 22 is
      // displayed row 0.
      const int yt = height - 1 - y;  // pattern by displayed row
      uint8_t b, g, r;
      if (smooth) {
        // Runs from 0 at the left edge to 255 at the right one. The max keeps a page one pixel
        // wide from dividing by zero.
        b = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
        g = static_cast<uint8_t>(yt * 255 / std::max(1, height - 1));
        // A diagonal ramp from 64 to 191, since x + yt reaches width + height - 2 in the far
        // corner.
        r = static_cast<uint8_t>((x + yt) * 127 / std::max(1, width + height - 2) + 64);
      } else {
        // The casts keep the low eight bits. At x = 10, yt = 5 the sum is 370 + 55 = 425, which
        // gives b = 169; g is 15 * 13 = 195 and r is 55.
        b = static_cast<uint8_t>(x * 37 + yt * 11);
        g = static_cast<uint8_t>((x ^ yt) * 13);
        r = static_cast<uint8_t>(x * yt + 5);
      }
      switch (bits) {
        case 1:
          // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of byte 1. Bits are set here
          // but not cleared, so the row has to start as zeros.
          if ((x * 3 + yt * 5) % 7 < 3) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
          break;
        case 8: row[x] = smooth ? g : static_cast<uint8_t>(b ^ r); break;
        case 24: row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r; break;
        // The unused fourth byte is not zero, so a byte comparison can tell whether it was kept.
        // PageRgb ignores it.
        case 32: row[4 * x] = b, row[4 * x + 1] = g, row[4 * x + 2] = r, row[4 * x + 3] = 0x5A; break;
      }
    }
  }
  return page;
}

// Looks a pixel up by its place on the displayed picture and resolves palettes, so pages of
// different depths can be compared. The coordinates are not checked; a depth without a case gives
// black.
std::array<uint8_t, 3> PageRgb(const BmpImage& page, int x, int yFromTop) {
  const uint8_t* row = page.Row(page.Height() - 1 - yFromTop);
  switch (page.BitCount()) {
    case 1: {
      // Brings the pixel's bit down to the lowest place: for x = 10 byte 1 is shifted right by 7 -
      // 2 = 5.
      const auto& e = page.palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
      return {e.red, e.green, e.blue};
    }
    case 8: {
      const auto& e = page.palette[row[x]];
      return {e.red, e.green, e.blue};
    }
    case 24: return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    case 32: return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
  }
  return {0, 0, 0};
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// ---- libtiff ----

std::vector<TiffDirectory> ReadTiffWithLibtiff(const fs::path& path) {
  std::vector<TiffDirectory> dirs;
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return dirs;
  // TIFFOpen has already loaded the first directory, so the loop reads it before moving on to the
  // next.
  do {
    TiffDirectory d;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.height);
    // The defaulted form supplies the value the TIFF standard sets when a tag is absent. The plain
    // form leaves the field as it was.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d.samplesPerPixel);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &d.compression);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &d.xResolution);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &d.yResolution);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &d.resolutionUnit);
    uint32_t count = 0;
    void* tables = nullptr;
    // The tables belong to libtiff, so they are copied before the directory changes. The tag is
    // known to libtiff just while the JPEG codec is in use, hence the test of the compression
    // first.
    if (d.compression == COMPRESSION_JPEG && TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &tables) && tables)
      d.jpegTables.assign(static_cast<uint8_t*>(tables), static_cast<uint8_t*>(tables) + count);
    d.rgba.resize(static_cast<size_t>(d.width) * d.height);
    // Asks for the top row first, the order MeanAbsDiff expects. On failure the pixels are
    // emptied, but the directory and its fields are still returned.
    if (!TIFFReadRGBAImageOriented(tif, d.width, d.height, d.rgba.data(), ORIENTATION_TOPLEFT, 1))
      d.rgba.clear();
    dirs.push_back(std::move(d));
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return dirs;
}

// Writes one directory per fixture page. `rows` must hold the rows packed to whole bytes without
// further padding; with separate planes, the whole of one plane comes before the next.
void WriteTiffWithLibtiff(const fs::path& path, const std::vector<TiffFixturePage>& pages) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("TIFFOpen");
  for (const auto& p : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, p.planar);
    // Declares the fourth channel as alpha that is not multiplied into the colours. Four samples
    // of another kind, such as CMYK, are all colour and get no such tag.
    if (p.samplesPerPixel == 4 && p.photometric == PHOTOMETRIC_RGB) {
      uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // A resolution of zero leaves all three tags out, which gives a file without a resolution.
    if (p.xResolution > 0) {
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.xResolution);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.yResolution);
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, p.resolutionUnit);
    }
    if (!p.colourMap.empty()) {
      // The map is one array with the reds first, then the greens, then the blues: 768 values make
      // n = 256.
      const size_t n = p.colourMap.size() / 3;
      TIFFSetField(tif, TIFFTAG_COLORMAP, p.colourMap.data(), p.colourMap.data() + n,
                   p.colourMap.data() + 2 * n);
    }
    // Lets libtiff take RGB rows and convert them to YCbCr itself. The tag belongs to the JPEG
    // codec, so the compression has to be set first.
    if (p.compression == COMPRESSION_JPEG && p.photometric == PHOTOMETRIC_YCBCR)
      TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const int planes = p.planar == PLANARCONFIG_SEPARATE ? p.samplesPerPixel : 1;
    const int sppInRow = p.planar == PLANARCONFIG_SEPARATE ? 1 : p.samplesPerPixel;
    // Rounds up to whole bytes: 37 pixels of 1 bit give (37 + 7) / 8 = 5.
    const size_t rowBytes = (static_cast<size_t>(p.width) * sppInRow * p.bitsPerSample + 7) / 8;
    if (p.tileWidth) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, p.tileWidth);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, p.tileHeight);
      // Despite its name, this is the number of bits a pixel takes in one row.
      const size_t bytesPerPixelBits = static_cast<size_t>(sppInRow) * p.bitsPerSample;
      std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
      for (uint32_t ty = 0; ty < p.height; ty += p.tileHeight)
        for (uint32_t tx = 0; tx < p.width; tx += p.tileWidth) {
          // Tiles at the right and bottom edges are partly filled. Clearing keeps pixels of the
          // previous tile out of the rest.
          std::fill(tile.begin(), tile.end(), 0);
          const size_t tileRow = static_cast<size_t>(TIFFTileRowSize(tif));
          for (uint32_t r = 0; r < p.tileHeight && ty + r < p.height; ++r) {
            const size_t off = tx * bytesPerPixelBits / 8;
            // Stops at the end of the row: for 40 grey pixels and tiles 16 wide, the tile at 32
            // gets 40 - 32 = 8 bytes.
            const size_t n = std::min(tileRow, rowBytes - off);
            std::memcpy(tile.data() + r * tileRow, p.rows.data() + (ty + r) * rowBytes + off, n);
          }
          TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
        }
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
      for (int plane = 0; plane < planes; ++plane)
        for (uint32_t y = 0; y < p.height; ++y) {
          // Hands libtiff a copy, because the call takes a writable buffer and an encoder may
          // change it.
          std::vector<uint8_t> row(p.rows.begin() + (plane * p.height + y) * rowBytes,
                                   p.rows.begin() + (plane * p.height + y + 1) * rowBytes);
          TIFFWriteScanline(tif, row.data(), y, static_cast<uint16_t>(plane));
        }
    }
    // Ends this page, so the tags set in the next round belong to a new directory.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// ---- libpng ----

bool ReadPngWithLibpng(const std::vector<uint8_t>& bytes, PngRead& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  // Must be set between the two calls: it makes libpng convert any colour type to 8-bit RGB, and
  // PNG_IMAGE_SIZE depends on it.
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) return false;
  out.width = image.width;
  out.height = image.height;
  // The header fields with the low-level reader.
  struct Ctx {
    // The simple interface above hides the stored colour type, depth and resolution, so the same
    // bytes are read a second time from the start.
    const std::vector<uint8_t>* b;
    size_t pos;
  } ctx{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &ctx, [](png_structp p, png_bytep d, size_t n) {
    auto* c = static_cast<Ctx*>(png_get_io_ptr(p));
    // png_error does not return; it jumps to the setjmp above, so the copy below stays inside the
    // data.
    if (c->pos + n > c->b->size()) png_error(p, "eof");
    std::memcpy(d, c->b->data() + c->pos, n);
    c->pos += n;
  });
  // Reads up to the first image data, which is enough because pHYs has to come before it.
  png_read_info(png, info);
  out.bitDepth = png_get_bit_depth(png, info);
  out.colourType = png_get_color_type(png, info);
  out.hasPhys = png_get_pHYs(png, info, &out.xPpm, &out.yPpm, &out.physUnit) != 0;
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

std::vector<uint8_t> WritePngWithLibpng(const PngFixture& f) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png write");
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, size_t n) {
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), d, d + n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colourType,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> plte;
  // Takes whole triples, so leftover bytes are dropped: 7 bytes give two colours.
  for (size_t i = 0; i + 2 < f.palette.size(); i += 3)
    plte.push_back({f.palette[i], f.palette[i + 1], f.palette[i + 2]});
  if (!plte.empty()) png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  if (f.physPpm) png_set_pHYs(png, info, f.physPpm, f.physPpm, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // Known once the header is set. The fixture's rows must have exactly this length each.
  const size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows(f.height);
  std::vector<uint8_t> data = f.rows;
  for (uint32_t y = 0; y < f.height; ++y) rows[y] = data.data() + y * rowBytes;
  // Given all the row pointers, libpng makes the interlace passes itself.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ---- libjpeg ----

namespace {
struct JpegErr {
  // Has to stay the first member: libjpeg hands back a pointer to it, which JpegOnError casts to
  // the whole struct.
  jpeg_error_mgr pub;
  jmp_buf jump;
};
void JpegOnError(j_common_ptr c) {
  // Must not return. libjpeg's own handler would end the whole test program.
  std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1);
}
void JpegSilent(j_common_ptr, int) {}

// Runs `read` (jpeg_decompress_struct&, returning bool) on a libjpeg decoder
// over `bytes` whose errors jump back here: false when libjpeg failed, else
// what `read` returns. `read` builds no C++ object that a jump would skip.
template <class Read>
bool WithLibjpegDecoder(const std::vector<uint8_t>& bytes, Read read) {
  jpeg_decompress_struct cinfo;
  JpegErr err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegOnError;
  err.pub.emit_message = JpegSilent;
  // Set before the decoder is created, so an error in any later libjpeg call lands here.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  const bool ok = read(cinfo);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}
}  // namespace

bool ReadJpegWithLibjpeg(const std::vector<uint8_t>& bytes, JpegRead& out) {
  return WithLibjpegDecoder(bytes, [&out](jpeg_decompress_struct& cinfo) {
    jpeg_read_header(&cinfo, TRUE);
    out.width = cinfo.image_width;
    out.height = cinfo.image_height;
    out.components = cinfo.num_components;
    out.densityUnit = cinfo.density_unit;
    out.xDensity = cinfo.X_density;
    out.yDensity = cinfo.Y_density;
    // Both this and LibjpegLuminanceTable copy the entries in libjpeg's own order, so the tables
    // can be compared directly.
    if (cinfo.quant_tbl_ptrs[0])
      for (int i = 0; i < 64; ++i) out.luminanceTable[i] = cinfo.quant_tbl_ptrs[0]->quantval[i];
    // Goes between reading the header and starting, when the output format can still be chosen.
    // Grey pictures also come out with three bytes per pixel.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * 3;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
  });
}

// Sets a compressor up just to read its table; nothing is compressed. Quality 50 leaves the
// standard table as it is, with a first entry of 16, and quality 75 halves it to 8. TRUE limits
// the entries to 255.
std::array<uint16_t, 64> LibjpegLuminanceTable(int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  cinfo.in_color_space = JCS_RGB;
  cinfo.input_components = 3;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  std::array<uint16_t, 64> table{};
  for (int i = 0; i < 64; ++i) table[i] = cinfo.quant_tbl_ptrs[0]->quantval[i];
  jpeg_destroy_compress(&cinfo);
  return table;
}

bool TablesStreamLuminanceTable(const std::vector<uint8_t>& tables, std::array<uint16_t, 64>& out) {
  return WithLibjpegDecoder(tables, [&out](jpeg_decompress_struct& cinfo) {
    // FALSE accepts a stream without a picture, which is what the TIFF tables tag holds. A
    // complete JPEG gives another result and so counts as a failure.
    const int r = jpeg_read_header(&cinfo, FALSE);
    const bool ok = r == JPEG_HEADER_TABLES_ONLY && cinfo.quant_tbl_ptrs[0];
    if (ok)
      for (int i = 0; i < 64; ++i) out[i] = cinfo.quant_tbl_ptrs[0]->quantval[i];
    return ok;
  });
}

std::vector<uint8_t> WriteJpegWithLibjpeg(const JpegFixture& f) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = f.width;
  cinfo.image_height = f.height;
  cinfo.input_components = f.components;
  cinfo.in_color_space = f.components == 1 ? JCS_GRAYSCALE : (f.components == 4 ? JCS_CMYK : JCS_RGB);
  // Derives its settings from the input colour space, so that comes first. It also resets density
  // and other options, so those are set after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, f.quality, TRUE);
  if (f.progressive) jpeg_simple_progression(&cinfo);
  cinfo.arith_code = f.arithmetic ? TRUE : FALSE;
  cinfo.density_unit = static_cast<UINT8>(f.densityUnit);
  cinfo.X_density = static_cast<UINT16>(f.xDensity);
  cinfo.Y_density = static_cast<UINT16>(f.yDensity);
  if (f.components == 4) cinfo.write_Adobe_marker = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> samples = f.samples;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = samples.data() + static_cast<size_t>(cinfo.next_scanline) * f.width * f.components;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // libjpeg allocated the buffer and sets its final size when compression finishes. The bytes are
  // copied, then the buffer is released with free.
  std::vector<uint8_t> out(mem, mem + size);
  std::free(mem);
  return out;
}

}  // namespace velodoc::testing
