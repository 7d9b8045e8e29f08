// Fuzz entry of the image file kit: the input is a whole file. Its first
// frames are decoded with one decoder (TIFF frames read on from the open
// file), and a decoded page is encoded again in its own format, so the
// writers see every decoded shape. Run with -malloc_limit_mb so that a large
// allocation for a small file counts as a find.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/imagefile/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velodoc;
  const std::span<const uint8_t> file(data, size);
  const ImageFormat format = FormatOfContent(file);
  constexpr int kCompressions[] = {kTiffCompressionAuto, kTiffNone,    kTiffCcittG3,
                                   kTiffCcittG4,         kTiffLzw,     kTiffJpeg,
                                   kTiffDeflate,         kTiffPackBits};
  ImageDecoder decoder;
  for (int frame = 0; frame < 4; ++frame) {
    decoder.SelectFrame(frame);
    BmpImage page;
    if (!decoder.Decode(file, ImageFormat::kUnknown, page)) break;
    if (page.Width() * static_cast<int64_t>(page.Height()) <= 1 << 20) {  // keeps runs fast
      EncodeOptions options;
      options.tiffCompression = kCompressions[(size + frame) % std::size(kCompressions)];
      std::vector<uint8_t> out;
      EncodeImage(page.View(), format == ImageFormat::kUnknown ? ImageFormat::kJpeg : format, options, out);
    }
    if (frame + 1 >= decoder.FrameCount()) break;
  }
  return 0;
}
