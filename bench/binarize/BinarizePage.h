#pragma once
// A generated 300-DPI A4 grey page for the binarisation benchmarks: paper
// with grain and a light-to-dark shading across it, 60 lines of text strokes
// and a grey photograph block.
#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "core/Image.h"

namespace velodoc::bench {

inline constexpr int kBinarizePageWidth = 2480, kBinarizePageHeight = 3508;

inline const ImageBuffer& ShadedTextPage() {
  static const ImageBuffer page = [] {
    ImageBuffer img(kBinarizePageWidth, kBinarizePageHeight, 8, 0);
    cv::Mat m(img.height, img.width, CV_8UC1, img.Data(), static_cast<size_t>(img.Stride()));
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> grain(-5, 5);
    for (int y = 0; y < img.height; ++y) {
      uint8_t* row = img.Row(y);
      for (int x = 0; x < img.width; ++x)
        row[x] = static_cast<uint8_t>(std::clamp(235 - x * 50 / img.width + grain(rng), 0, 255));
    }
    const char* alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int line = 0; line < 60; ++line) {
      std::string text;
      for (int i = 0; i < 50; ++i) text += alphabet[rng() % 62];
      cv::putText(m, text, cv::Point(120, 180 + line * 53), cv::FONT_HERSHEY_SIMPLEX, 1.6,
                  cv::Scalar(40 + line), 3, cv::LINE_AA);
    }
    cv::Mat photo = m(cv::Rect(400, 2300, 1000, 800));
    for (int y = 0; y < photo.rows; ++y)
      for (int x = 0; x < photo.cols; ++x)
        photo.at<uint8_t>(y, x) = static_cast<uint8_t>((x * 3 + y) % 200 + 30);
    return img;
  }();
  return page;
}

}  // namespace velodoc::bench
