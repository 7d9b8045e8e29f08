#pragma once
// The generated page of the benchmarks: 2480 x 3508 pixels, 300 DPI, 24-bit,
// compressing like a scan: off-white paper with grain, lines of dark "text"
// strokes, a colour picture and a red stamp.
#include <algorithm>
#include <random>

#include "platform/imagefile/ImageFile.h"

namespace velodoc {

inline constexpr int kScanPageWidth = 2480, kScanPageHeight = 3508, kScanPageDpi = 300;

inline const BmpImage& ScanLikePage() {
  static const BmpImage page = [] {
    BmpImage p;
    p.Allocate(kScanPageWidth, kScanPageHeight, 24, {}, kScanPageDpi, kScanPageDpi);
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> grain(-6, 6);
    for (int y = 0; y < kScanPageHeight; ++y) {
      const int top = kScanPageHeight - 1 - y;
      uint8_t* row = p.Row(y);
      const bool textLine = top > 300 && top < 2300 && (top % 60) < 34;
      for (int x = 0; x < kScanPageWidth; ++x) {
        int b = 226 + grain(rng), g = 238 + grain(rng), r = 242 + grain(rng);
        if (textLine && x > 250 && x < 2230 && ((x / 23) % 7 != 0) && ((x * 7 + top * 3) % 19 < 6))
          b = g = r = 30 + grain(rng) * 3;
        if (top > 2450 && top < 3250 && x > 300 && x < 1500) {  // picture
          b = (x * 3 + top) % 256, g = (x + top * 2) % 256, r = (x * top / 97) % 256;
        }
        const int dx = x - 1900, dy = top - 2850;
        if (dx * dx + dy * dy < 200 * 200 && (dx * dx + dy * dy) > 170 * 170)
          b = 40, g = 40, r = 210;  // stamp
        row[3 * x] = static_cast<uint8_t>(std::clamp(b, 0, 255));
        row[3 * x + 1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
        row[3 * x + 2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
      }
    }
    return p;
  }();
  return page;
}

}  // namespace velodoc
