/*
 * Builds, in memory, TIFF, PNG, BMP and JPEG files whose headers promise more than their bytes
 * deliver, and pairs each with the name and error text a test checks. DamagedFiles() calls one
 * builder per entry. The TIFF, PNG and BMP builders append field by field to a growing vector, so
 * the order of the appends is the file layout, while the JPEG builder encodes a valid image first
 * and then alters it.
 */
#include "tests/imagefile/DamagedFiles.h"

#include <zlib.h>

#include <algorithm>

#include "tests/imagefile/LibraryReaders.h"

namespace velodoc::testing {

namespace {

// Low byte first, as BMP and an "II" TIFF need: 42 becomes 2A 00.
void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, static_cast<uint16_t>(x));
  Put16(v, static_cast<uint16_t>(x >> 16));
}
}  // namespace

void Put32Be(std::vector<uint8_t>& v, uint32_t x) {
  // The shift must be signed, since the loop ends when it reaches -8.
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32Be(out, static_cast<uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so these two are joined first. The
  // type must have at least four characters.
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32Be(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

std::vector<uint8_t> GreyTiffClaiming(uint32_t width, uint32_t height, uint16_t compression,
                                      uint32_t declaredBytes, const std::vector<uint8_t>& payload) {
  constexpr uint16_t kShort = 3, kLong = 4;
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  constexpr uint32_t kEntries = 9;
  // Header, entry count, nine 12-byte entries and the next-directory offset: 8 + 2 + 108 + 4 =
  // 122. Adding an entry means raising kEntries, or the strip offset points wrong.
  const uint32_t dataAt = 8 + 2 + 12 * kEntries + 4;
  // Tags stay in ascending order, as TIFF requires. Rows per strip (278) equals the height, which
  // makes the image a single strip.
  const Entry entries[kEntries] = {
      {256, kLong, width},        {257, kLong, height}, {258, kShort, 8},
      {259, kShort, compression}, {262, kShort, 1},     {273, kLong, dataAt},
      {277, kShort, 1},           {278, kLong, height}, {279, kLong, declaredBytes}};
  std::vector<uint8_t> v = {'I', 'I', 42, 0};
  Put32(v, 8);
  Put16(v, kEntries);
  for (const Entry& e : entries) {
    Put16(v, e.tag);
    Put16(v, e.type);
    Put32(v, 1);
    // A SHORT sits in the first two bytes of the four-byte value field; the zero pads the entry to
    // 12 bytes.
    if (e.type == kShort) {
      Put16(v, static_cast<uint16_t>(e.value));
      Put16(v, 0);
    } else {
      Put32(v, e.value);
    }
  }
  Put32(v, 0);  // no next directory
  v.insert(v.end(), payload.begin(), payload.end());
  return v;
}

std::vector<uint8_t> GreyPngClaiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32Be(ihdr, width);
  Put32Be(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  PngChunk(out, "IHDR", ihdr);
  // A zlib stream of a few filtered rows of zeros.
  std::vector<uint8_t> rows(4096, 0);
  std::vector<uint8_t> idat(compressBound(static_cast<uLong>(rows.size())));
  // In: the buffer's capacity. Out: the compressed size, to which idat is then cut.
  uLongf length = static_cast<uLongf>(idat.size());
  compress2(idat.data(), &length, rows.data(), static_cast<uLong>(rows.size()), 9);
  idat.resize(length);
  PngChunk(out, "IDAT", idat);
  PngChunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> Rle8BmpClaiming(int32_t width, int32_t height) {
  std::vector<uint8_t> v = {'B', 'M'};
  // The true file size: 14 + 40 bytes of headers and one data byte.
  Put32(v, 55);
  Put32(v, 0);
  Put32(v, 54);  // pixels right after the headers, no palette
  Put32(v, 40);
  Put32(v, static_cast<uint32_t>(width));
  Put32(v, static_cast<uint32_t>(height));
  Put16(v, 1);
  Put16(v, 8);
  Put32(v, 1);  // RLE8
  for (int i = 0; i < 5; ++i) Put32(v, 0);
  v.push_back(0);
  return v;
}

std::vector<uint8_t> ArithmeticJpegClaiming(uint16_t width, uint16_t height, size_t cutAt) {
  JpegFixture f;
  f.width = 64, f.height = 64, f.components = 1, f.arithmetic = true;
  f.samples.resize(64 * 64);
  for (size_t i = 0; i < f.samples.size(); ++i) f.samples[i] = static_cast<uint8_t>((i * 7919) >> 3);
  std::vector<uint8_t> jpeg = WriteJpegWithLibjpeg(f);
  // The height sits five bytes after the marker's start and the width seven, past the length and
  // the precision. 32767 is written as 7F FF.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC9) {  // SOF9: sequential, arithmetic
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8), jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8), jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  // The min keeps resize from padding a shorter file with zeros.
  jpeg.resize(std::min<size_t>(jpeg.size(), cutAt));
  return jpeg;
}

std::vector<DamagedFile> DamagedFiles() {
  const std::vector<uint8_t> fourBytes = {0x80, 0x00, 0x00, 0x00};
  // An LZW strip: Clear, a zero, end of information (9-bit codes).
  const std::vector<uint8_t> lzw = {0x80, 0x00, 0x20, 0x20};
  // The start of a JPEG strip.
  std::vector<uint8_t> jpegStart = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  // The table segment's length, 0x43 or 67, counts from byte 4 and so reaches byte 71; 66 bytes
  // leave it five short.
  jpegStart.resize(66, 0x01);
  // The extension selects the format the test declares. The count 0x3FFFFFFF exceeds the 32767 *
  // 32767 = 1073676289 bytes the pixels need, so only the real file size, 122 + 4 bytes, shows
  // that the strip cannot fill them.
  return {
      {"tiff_grey_none_32767.tif", GreyTiffClaiming(32767, 32767, 1, 4, fourBytes), "cannot fill"},
      {"tiff_grey_lzw_32767.tif", GreyTiffClaiming(32767, 32767, 5, 4, lzw), "cannot fill"},
      {"tiff_grey_none_counts_past_end.tif", GreyTiffClaiming(32767, 32767, 1, 0x3FFFFFFF, fourBytes),
       "cannot fill"},
      {"tiff_jpeg_strip_counts_past_end.tif", GreyTiffClaiming(256, 256, 7, 0x3FFFFFFF, jpegStart), "TIFF"},
      {"png_grey_32767.png", GreyPngClaiming(32767, 32767), "cannot fill"},
      {"bmp_rle8_32767x23300.bmp", Rle8BmpClaiming(32767, 23300), "cannot fill"},
      {"jpeg_arithmetic_cut_32767.jpg", ArithmeticJpegClaiming(32767, 32767, 130), "too short"},
  };
}

}  // namespace velodoc::testing
