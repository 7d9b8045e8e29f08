// libFuzzer entry for the image file kit's decoders. The first byte picks the
// format and the TIFF frame; the rest is the file. A decoded page is also
// encoded again in its own format, so the writers see every decoded shape.
//
// Built as imagefile_fuzz_decode when the compiler is clang, or by hand:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. tests/imagefile/fuzz_decode.cpp \
//     platform/imagefile/*.cpp core/Files.cpp -ltiff -ljpeg -lpng -lz -o fuzz_decode
//   ./fuzz_decode corpus/ -max_len=65536 -rss_limit_mb=3000
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/imagefile/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velodoc;
  if (size < 1) return 0;
  const ImageFormat formats[] = {ImageFormat::kJpeg, ImageFormat::kPng, ImageFormat::kBmp,
                                 ImageFormat::kTiff};
  const ImageFormat format = formats[data[0] & 3];
  ImageDecoder decoder;
  decoder.SelectFrame((data[0] >> 2) & 3);
  BmpImage page;
  if (!decoder.Decode(std::span<const uint8_t>(data + 1, size - 1), format, page)) return 0;
  if (page.Width() * static_cast<int64_t>(page.Height()) > 1 << 20) return 0;  // keep runs fast
  const int bits = page.BitCount();
  if (bits == 1 || bits == 8 || bits == 24 || bits == 32) {
    std::vector<uint8_t> out;
    EncodeOptions options;
    options.tiffCompression = data[0] >> 4;
    EncodeImage(page.View(), format, options, out);
  }
  return 0;
}
