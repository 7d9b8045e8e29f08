#pragma once
// Generated pages for the skew tests: lines of "words" (dark blocks with inner
// gaps), rules and frames drawn top-down with OpenCV and stored as the
// engine's bottom-up planes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <random>

#include "core/Image.h"

namespace velodoc::test {

// The plane of a top-down 8-bit or 3-channel matrix, rows bottom-up.
inline ImageBuffer FromTopDown(const cv::Mat& m) {
  const int bits = m.channels() == 3 ? 24 : 8;
  ImageBuffer b(m.cols, m.rows, bits, 255);
  const size_t bytes = static_cast<size_t>(m.cols) * (bits / 8);
  for (int r = 0; r < m.rows; ++r) std::memcpy(b.Row(m.rows - 1 - r), m.ptr(r), bytes);
  return b;
}

// A top-down copy of a plane.
inline cv::Mat TopDown(const ImageBuffer& b) {
  cv::Mat m(b.height, b.width, b.bitCount == 24 ? CV_8UC3 : CV_8UC1);
  const size_t bytes = static_cast<size_t>(b.width) * (b.bitCount / 8);
  for (int r = 0; r < b.height; ++r) std::memcpy(m.ptr(r), b.Row(b.height - 1 - r), bytes);
  return m;
}

// Turns a top-down page by angleDeg about its centre (positive: counter-
// clockwise on screen, so text lines rise to the right), white fill.
inline cv::Mat Turned(const cv::Mat& page, double angleDeg, int fill = 255) {
  cv::Mat out;
  const cv::Point2f centre(page.cols / 2.0f, page.rows / 2.0f);
  cv::warpAffine(page, out, cv::getRotationMatrix2D(centre, angleDeg, 1.0), page.size(), cv::INTER_LINEAR,
                 cv::BORDER_CONSTANT, cv::Scalar::all(fill));
  return out;
}

// Lines of text-like words on a white top-down page: each "character" is a
// small ring (dark strokes around a light hole), words are groups of them.
// lineHeight is the character height in pixels; lines start at top and are
// pitch pixels apart; columns split the width into that many blocks.
struct TextLayout {
  int width = 1200;
  int height = 1600;
  int charHeight = 30;
  int charWidth = 24;
  int stroke = 4;
  int pitch = 60;
  int marginX = 120;
  int marginY = 140;
  int columns = 1;
  int columnGap = 80;
  int columnOffset = 0;  // second column's lines shifted down by this much
  unsigned seed = 3;
};

inline cv::Mat TextPage(const TextLayout& l) {
  cv::Mat page(l.height, l.width, CV_8UC1, cv::Scalar(255));
  std::mt19937 rng(l.seed);
  const int usable = l.width - 2 * l.marginX;
  const int colWidth = (usable - (l.columns - 1) * l.columnGap) / l.columns;
  for (int c = 0; c < l.columns; ++c) {
    const int x0 = l.marginX + c * (colWidth + l.columnGap);
    for (int y = l.marginY + (c == 1 ? l.columnOffset : 0); y + l.charHeight < l.height - l.marginY;
         y += l.pitch) {
      int x = x0;
      while (x + l.charWidth < x0 + colWidth) {
        const int letters = 2 + static_cast<int>(rng() % 6);
        for (int k = 0; k < letters && x + l.charWidth < x0 + colWidth; ++k) {
          cv::rectangle(page, cv::Rect(x, y, l.charWidth, l.charHeight), cv::Scalar(0), l.stroke);
          x += l.charWidth + 6;
        }
        x += l.charWidth;  // the space between words
      }
    }
  }
  return page;
}

}  // namespace velodoc::test
