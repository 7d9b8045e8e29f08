#pragma once
// The generated page of the benchmarks: 2480 x 3508 pixels, 300 DPI, 24-bit,
// compressing like a scan: off-white paper with grain, lines of dark "text"
// strokes, a colour picture and a red stamp.
#include <algorithm>
#include <random>
#include <vector>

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

// The grey of pixel x of a decoded row (1, 8, 24 or 32 bits, palettes read).
inline uint8_t DecodedGreyAt(const BmpImage& page, const uint8_t* row, int x) {
  const auto grey = [](int b, int g, int r) {
    return static_cast<uint8_t>(0.587 * g + 0.299 * r + 0.114 * b);
  };
  const auto entry = [&page](int index) {
    return index < static_cast<int>(page.palette.size()) ? page.palette[index] : BmpPaletteEntry{};
  };
  switch (page.BitCount()) {
    case 1: return entry((row[x >> 3] >> (7 - (x & 7))) & 1).green;
    case 8: {
      const BmpPaletteEntry e = entry(row[x]);
      return grey(e.blue, e.green, e.red);
    }
    default: {
      const uint8_t* p = row + static_cast<size_t>(x) * (page.BitCount() / 8);
      return grey(p[0], p[1], p[2]);
    }
  }
}

// A decoded page as a 300-DPI A4 page (2480 x 3508), centred on white and cut
// where it is larger: 8-bit grey, or with `colour` 24-bit (a grey source in
// grey colours).
inline BmpImage OnA4Page(const BmpImage& in, bool colour) {
  BmpImage out;
  out.Allocate(kScanPageWidth, kScanPageHeight, colour ? 24 : 8,
               colour ? std::vector<BmpPaletteEntry>{} : GreyPalette(), kScanPageDpi, kScanPageDpi);
  std::fill(out.pixels.begin(), out.pixels.end(), uint8_t{255});
  const int ox = (in.Width() - kScanPageWidth) / 2, oy = (in.Height() - kScanPageHeight) / 2;
  const bool rgb = in.BitCount() >= 24;
  for (int y = 0; y < kScanPageHeight; ++y) {
    const int sy = y + oy;
    if (sy < 0 || sy >= in.Height()) continue;
    const uint8_t* src = in.Row(sy);
    uint8_t* row = out.Row(y);
    for (int x = 0; x < kScanPageWidth; ++x) {
      const int sx = x + ox;
      if (sx < 0 || sx >= in.Width()) continue;
      if (!colour) {
        row[x] = DecodedGreyAt(in, src, sx);
      } else if (rgb) {
        std::copy_n(src + static_cast<size_t>(sx) * (in.BitCount() / 8), 3, row + 3 * x);
      } else {
        std::fill_n(row + 3 * x, 3, DecodedGreyAt(in, src, sx));
      }
    }
  }
  return out;
}

// An 8-bit grey 300-DPI page as a 1-bit one, dark below 128: palette index 0
// black, 1 white, as a scanner's 1-bit file holds it; empty when it cannot be
// allocated.
inline BmpImage BilevelOf(const BmpImage& grey) {
  BmpImage bilevel;
  if (!bilevel.Allocate(grey.Width(), grey.Height(), 1, {{0, 0, 0, 0}, {255, 255, 255, 0}}, kScanPageDpi,
                        kScanPageDpi))
    return bilevel;
  for (int y = 0; y < grey.Height(); ++y)
    for (int x = 0; x < grey.Width(); ++x)
      if (grey.Row(y)[x] >= 128) bilevel.Row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  return bilevel;
}

}  // namespace velodoc
