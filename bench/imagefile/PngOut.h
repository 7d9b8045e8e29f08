#pragma once
// Writes a page (8- or 24-bit ImageBuffer) as a PNG for looking at a quality
// tool's results, scaled down so that its longer side is at most `side`
// pixels (0: full size).
#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/Files.h"
#include "core/Image.h"
#include "platform/imagefile/ImageFile.h"

namespace velodoc {

inline bool WritePng(const ImageBuffer& page, const fs::path& path, int side) {
  ImageBuffer scaled;
  const ImageBuffer* out = &page;
  const int longer = std::max(page.width, page.height);
  if (side > 0 && longer > side) {
    const double f = static_cast<double>(side) / longer;
    scaled = ImageBuffer(std::max(1, static_cast<int>(page.width * f)),
                         std::max(1, static_cast<int>(page.height * f)), page.bitCount, 0);
    const int type = page.bitCount == 24 ? CV_8UC3 : CV_8UC1;
    cv::Mat src(page.height, page.width, type, const_cast<uint8_t*>(page.Data()),
                static_cast<size_t>(page.Stride()));
    cv::Mat dst(scaled.height, scaled.width, type, scaled.Data(), static_cast<size_t>(scaled.Stride()));
    cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
    out = &scaled;
  }
  BmpView view;
  view.width = out->width;
  view.height = out->height;
  view.bitCount = out->bitCount;
  view.pixels = out->Data();
  std::vector<BmpPaletteEntry> palette = GreyPalette();
  if (out->bitCount == 8) view.palette = palette;
  return SaveImage(view, ImageFormat::kPng, {}, path);
}

}  // namespace velodoc
