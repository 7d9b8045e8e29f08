#pragma once
// The manual window's benchmark page: a generated 300-DPI A4 text page (a red
// stamp on the colour one) as a BMP file in the temporary folder, written
// once per kind.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "bench/analysis/PageFixtures.h"
#include "platform/imagefile/ImageFile.h"

namespace velodoc::bench {

inline std::filesystem::path ManualPageFile(bool colour) {
  namespace fs = std::filesystem;
  static std::map<bool, fs::path> files;
  auto found = files.find(colour);
  if (found != files.end()) return found->second;
  Page page = TextPage(200);
  // A red stamp for the colour steps.
  cv::circle(Header(page.colour), cv::Point(1800, 3000), 200, cv::Scalar(40, 40, 220), 12);
  const ImageBuffer& plane = colour ? page.colour : page.grey;
  BmpImage bmp;
  bmp.Allocate(plane.width, plane.height, plane.bitCount,
               colour ? std::vector<BmpPaletteEntry>{} : GreyPalette(), 300, 300);
  for (int y = 0; y < plane.height; ++y)
    std::memcpy(bmp.Row(y), plane.Row(y), static_cast<size_t>(plane.Stride()));
  std::vector<uint8_t> bytes;
  EncodeImage(bmp.View(), ImageFormat::kBmp, EncodeOptions{}, bytes);
  const fs::path path = fs::temp_directory_path() /
                        (colour ? "velodoc_manual_bench_colour.bmp" : "velodoc_manual_bench_grey.bmp");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  files[colour] = path;
  return path;
}

}  // namespace velodoc::bench
