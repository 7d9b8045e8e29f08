#pragma once
// Generated 300-DPI A4 pages for the analysis benchmarks.
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <random>

#include "core/Image.h"
#include "core/PageView.h"

namespace velodoc::bench {

inline constexpr int kA4Width = 2480;
inline constexpr int kA4Height = 3508;

struct Page {
  ImageBuffer grey;
  ImageBuffer colour;
};

inline cv::Mat Header(ImageBuffer& b) {
  return cv::Mat(b.height, b.width, b.bitCount == 24 ? CV_8UC3 : CV_8UC1, b.Data(),
                 static_cast<size_t>(b.Stride()));
}

// The page's grey plane, and its colour plane for a colour run, at 300 DPI.
inline PageView ViewOfPage(Page& page, bool colour) {
  return BufferViewOf(page.grey, colour ? &page.colour : nullptr, 300);
}

inline void FillGreyFromColour(Page& page) {
  for (int y = 0; y < page.grey.height; ++y) {
    const uint8_t* c = page.colour.Row(y);
    uint8_t* g = page.grey.Row(y);
    for (int x = 0; x < page.grey.width; ++x) g[x] = GreyOf(c[3 * x], c[3 * x + 1], c[3 * x + 2]);
  }
}

// About 3,000 characters in 60 lines of 50, each about 4 mm high, with dots
// and accents as separate parts; optionally a number of 2 x 2 specks spread
// over the page.
inline Page TextPage(int specks = 0, unsigned seed = 7) {
  Page page{ImageBuffer(kA4Width, kA4Height, 8, 255), ImageBuffer(kA4Width, kA4Height, 24, 255)};
  cv::Mat colour = Header(page.colour);
  std::mt19937 rng(seed);
  const char* alphabet = "abcdefghijijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789;:!?";
  const int alphabetSize = static_cast<int>(std::char_traits<char>::length(alphabet));
  for (int line = 0; line < 60; ++line) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += alphabet[rng() % alphabetSize];
    const int baseline = 180 + line * 53;
    cv::putText(colour, text, cv::Point(120, baseline), cv::FONT_HERSHEY_SIMPLEX, 1.6, cv::Scalar(20, 20, 20),
                3, cv::LINE_8);
  }
  std::uniform_int_distribution<int> xs(0, kA4Width - 3), ys(0, kA4Height - 3);
  for (int i = 0; i < specks; ++i) {
    const int x = xs(rng), y = ys(rng);
    cv::rectangle(colour, cv::Rect(x, y, 2, 2), cv::Scalar(0, 0, 0), cv::FILLED);
  }
  FillGreyFromColour(page);
  return page;
}

// A page that is dark everywhere: one component of every pixel.
inline Page DarkPage() {
  return Page{ImageBuffer(kA4Width, kA4Height, 8, 30), ImageBuffer(kA4Width, kA4Height, 24, 30)};
}

// The binary mask of the dark test (255 where the grey is at most threshold)
// for OpenCV's labelling.
inline cv::Mat DarkMask(ImageBuffer& grey, int threshold) {
  cv::Mat mask;
  cv::threshold(Header(grey), mask, threshold, 255, cv::THRESH_BINARY_INV);
  return mask;
}

}  // namespace velodoc::bench
