#pragma once
// Small hand-made files that declare far more pixels than their data holds,
// or whose data ends early: what fuzzing the kit found.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velodoc::testing {

struct DamagedFile {
  std::string name;  // also the seed file's name
  std::vector<uint8_t> bytes;
  std::string why;  // a part of the error the decoder gives
};

// Appends `x` big-endian.
void Put32Be(std::vector<uint8_t>& v, uint32_t x);
// Appends a PNG chunk with its length and CRC.
void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data);

// A one-strip grey TIFF of that size and compression whose StripByteCounts
// says `declaredBytes`; `payload` follows the directory.
std::vector<uint8_t> GreyTiffClaiming(uint32_t width, uint32_t height, uint16_t compression,
                                      uint32_t declaredBytes, const std::vector<uint8_t>& payload);

// A grey PNG header claiming that size, with a little image data.
std::vector<uint8_t> GreyPngClaiming(uint32_t width, uint32_t height);

// An 8-bit RLE8 BMP header claiming that size, with one byte of data.
std::vector<uint8_t> Rle8BmpClaiming(int32_t width, int32_t height);

// An arithmetic-coded grey JPEG of 64 x 64 whose frame header then claims
// that size, cut after `cutAt` bytes: its data ends in the first block rows.
std::vector<uint8_t> ArithmeticJpegClaiming(uint16_t width, uint16_t height, size_t cutAt);

// Every damaged file of the issue at hand, each with its expected error.
std::vector<DamagedFile> DamagedFiles();

}  // namespace velodoc::testing
