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
  int frameCount = 1;
  int tiffCompression = 0;
};

bool DecodeBmp(std::span<const uint8_t> data, BmpImage& out, FrameInfo& info, std::string& error);
bool DecodeJpeg(std::span<const uint8_t> data, BmpImage& out, FrameInfo& info, std::string& error);
bool DecodePng(std::span<const uint8_t> data, BmpImage& out, FrameInfo& info, std::string& error);
bool DecodeTiff(std::span<const uint8_t> data, int frame, BmpImage& out, FrameInfo& info, std::string& error);

bool EncodeBmp(const BmpView& page, std::vector<uint8_t>& out, std::string& error);
bool EncodeJpeg(const BmpView& page, int quality, std::vector<uint8_t>& out, std::string& error);
bool EncodePng(const BmpView& page, std::vector<uint8_t>& out, std::string& error);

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
