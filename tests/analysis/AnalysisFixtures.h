#pragma once
// Small generated pages for the analysis tests: a white grey plane on which
// rectangles, rings and dots are drawn in buffer coordinates.
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "core/Image.h"

namespace velodoc::test {

inline ImageBuffer WhitePage(int width, int height, int bits = 8) {
  return ImageBuffer(width, height, bits, 255);
}

inline void SetGrey(ImageBuffer& page, int x, int y, uint8_t v) {
  page.Row(y)[x] = v;
}

inline void FillRect(ImageBuffer& page, int left, int top, int width, int height, uint8_t v) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      if (page.bitCount == 24) {
        uint8_t* p = page.Row(y) + 3 * x;
        p[0] = p[1] = p[2] = v;
      } else {
        page.Row(y)[x] = v;
      }
    }
  }
}

// A rectangular ring (a letter with an inner gap): outer box width x height,
// strokes of the given thickness.
inline void Ring(ImageBuffer& page, int left, int top, int width, int height, int stroke, uint8_t v = 0) {
  FillRect(page, left, top, width, stroke, v);
  FillRect(page, left, top + height - stroke, width, stroke, v);
  FillRect(page, left, top, stroke, height, v);
  FillRect(page, left + width - stroke, top, stroke, height, v);
}

// A random page of dark and light pixels with the given share of dark ones.
inline ImageBuffer NoisePage(int width, int height, double darkShare, unsigned seed) {
  ImageBuffer page = WhitePage(width, height);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> dark(0, 160), light(161, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      page.Row(y)[x] = static_cast<uint8_t>(u(rng) < darkShare ? dark(rng) : light(rng));
  }
  return page;
}

// A made-up character: a box (口) with a falling stroke hanging from its lower
// left corner, bowing to the lower right, at (x, y) in buffer coordinates.
inline void DrawCharacter(ImageBuffer& page, int x, int y) {
  cv::Mat m(page.height, page.width, CV_8UC1, page.Data(), static_cast<size_t>(page.Stride()));
  cv::rectangle(m, cv::Rect(x + 30, y + 40, 40, 40), cv::Scalar(0), 4);
  std::vector<cv::Point> arc;
  const double r = 50.0, cx = x + 32 - r, cy = y + 40;
  for (int i = 0; i <= 45; ++i) {
    const double phi = -i * 3.14159265358979 / 180.0;
    arc.emplace_back(static_cast<int>(std::lround(cx + r * std::cos(phi))),
                     static_cast<int>(std::lround(cy + r * std::sin(phi))));
  }
  cv::polylines(m, arc, false, cv::Scalar(0), 3);
}

// Five rows of eight such characters on a 900 x 700 page.
inline ImageBuffer CharacterPage() {
  ImageBuffer page = WhitePage(900, 700);
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 8; ++col) DrawCharacter(page, 40 + 100 * col, 40 + 120 * row);
  }
  return page;
}

}  // namespace velodoc::test
