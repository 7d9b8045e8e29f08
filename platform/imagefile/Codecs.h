#pragma once
// The kit's codecs, one per format; the public entries of ImageFile.h
// dispatch to them.
#include <span>
#include <string>
#include <vector>

#include "platform/imagefile/ImageFile.h"

namespace velodoc::codecs {

// What a decoder learns about the file besides the pixels.
struct FrameInfo {
  int xDpi = kDefaultDpi;
  int yDpi = kDefaultDpi;
  bool xDpiStored = false;  // the file gave a usable resolution
  bool yDpiStored = false;
  int frameCount = 1;
  int tiffCompression = 0;
};

bool DecodeBmp(std::span<const uint8_t> data, BmpImage& out, FrameInfo& info, std::string& error);
bool DecodeJpeg(std::span<const uint8_t> data, BmpImage& out, FrameInfo& info, std::string& error);
// DecodeJpeg's verdict and values without the page: decoded at 1/8 into a row.
bool MeasureJpeg(std::span<const uint8_t> data, int& width, int& height, FrameInfo& info, std::string& error);
bool DecodePng(std::span<const uint8_t> data, BmpImage& out, FrameInfo& info, std::string& error);
bool DecodeTiff(std::span<const uint8_t> data, int frame, BmpImage& out, FrameInfo& info, std::string& error);

bool EncodeBmp(const BmpView& page, std::vector<uint8_t>& out, std::string& error);
bool EncodeJpeg(const BmpView& page, int quality, std::vector<uint8_t>& out, std::string& error);
bool EncodePng(const BmpView& page, std::vector<uint8_t>& out, std::string& error);

// JPEG data of a TIFF page's strips, decoded and encoded by libjpeg straight
// from and into BMP rows (libtiff's own JPEG path works in RGB order and
// needs a second pass over the page).
struct JpegStripReader {
  // Fills `bytes` with strip `index` as stored; false when it cannot be read.
  bool (*read)(void* context, uint32_t index, std::vector<uint8_t>& bytes);
  void* context;
};
// `out` is allocated (8-bit grey ramp or 24-bit); `tables` may be empty;
// `rgbData`: the strips hold RGB rather than YCbCr.
bool DecodeJpegStrips(std::span<const uint8_t> tables, uint32_t rowsPerStrip, bool rgbData,
                      const JpegStripReader& reader, BmpImage& out, std::string& error);

struct JpegStripWriter {
  bool (*tables)(void* context, const uint8_t* data, size_t size);
  bool (*strip)(void* context, uint32_t index, const uint8_t* data, size_t size);
  void* context;
};
// Writes the tables, then every strip of `rowsPerStrip` rows (a multiple of
// 16), as YCbCr 4:2:0 for a colour page or grey for an 8-bit grey-ramp page.
bool EncodeJpegStrips(const BmpView& page, uint32_t rowsPerStrip, int quality, const JpegStripWriter& writer,
                      std::string& error);

// A checked page view: 1, 8, 24 or 32 bits, sides in 1..kMaxImageSide, rows
// present, a palette no longer than the depth allows.
bool CheckView(const BmpView& page, std::string& error);

// The palette of a 1- or 8-bit view as a full table (2 or 256 entries), the
// missing entries of a short palette black, an empty one a black-to-white
// ramp.
std::vector<BmpPaletteEntry> FullPalette(const BmpView& page);

// One row of a 1- or 8-bit view expanded to 8-bit palette indices.
void ExpandIndices(const BmpView& page, int y, uint8_t* indices);

}  // namespace velodoc::codecs
