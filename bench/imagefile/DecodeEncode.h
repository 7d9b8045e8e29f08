#pragma once
// The floor the benchmarks measure a page's work against: the image file
// kit's bare decode of a file and encode of the page again, and the file of a
// plane to decode.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/Image.h"
#include "platform/imagefile/ImageFile.h"

namespace velodoc::bench {

// One decode of `file` and one encode of the page in the same format; a step
// that fails skips the benchmark with "decode" or "encode".
inline void DecodeAndEncode(benchmark::State& state, const std::vector<uint8_t>& file, ImageFormat format,
                            const EncodeOptions& options) {
  ImageDecoder decoder;
  BmpImage page;
  if (!decoder.Decode(file, format, page)) state.SkipWithError("decode");
  std::vector<uint8_t> out;
  if (!EncodeImage(page.View(), format, options, out)) state.SkipWithError("encode");
  benchmark::DoNotOptimize(out.data());
}

// The JPEG file of an 8-bit grey or 24-bit colour plane at 300 DPI, at
// `quality`; false when it cannot be encoded.
inline bool JpegFileOf(const ImageBuffer& plane, int quality, std::vector<uint8_t>& file) {
  BmpImage image;
  image.Allocate(plane.width, plane.height, plane.bitCount, {}, 300, 300);
  for (int y = 0; y < plane.height; ++y)
    std::memcpy(image.Row(y), plane.Row(y), static_cast<size_t>(plane.Stride()));
  EncodeOptions options;
  options.jpegQuality = quality;
  return EncodeImage(image.View(), ImageFormat::kJpeg, options, file);
}

}  // namespace velodoc::bench
