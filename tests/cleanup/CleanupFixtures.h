#pragma once
// Generated pages for the cleanup tests: a grey plane and, for colour pages,
// a colour plane whose grey is the grey plane; drawn in buffer coordinates.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Image.h"
#include "core/PageView.h"
#include "imaging/PixelOps.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc::test {

struct TestPage {
  ImageBuffer gray;
  ImageBuffer colour;  // empty on grey pages

  TestPage(int width, int height, bool withColour, uint8_t paper = 255)
      : gray(width, height, 8, paper),
        colour(withColour ? ImageBuffer(width, height, 24, paper) : ImageBuffer()) {}

  int Width() const { return gray.width; }
  int Height() const { return gray.height; }
  bool Colour() const { return !colour.Empty(); }

  PageView View(int dpi = 300) {
    PageView v;
    v.gray = gray.Data();
    v.color = Colour() ? colour.Data() : nullptr;
    v.width = gray.width;
    v.height = gray.height;
    v.bitDepth = Colour() ? 24 : 8;
    v.dpi = dpi;
    return v;
  }

  void Set(int x, int y, uint8_t v) {
    gray.Row(y)[x] = v;
    if (Colour()) {
      uint8_t* p = colour.Row(y) + 3 * x;
      p[0] = p[1] = p[2] = v;
    }
  }
  void SetBgr(int x, int y, uint8_t b, uint8_t g, uint8_t r) {
    uint8_t* p = colour.Row(y) + 3 * x;
    p[0] = b;
    p[1] = g;
    p[2] = r;
    gray.Row(y)[x] = GreyOf(b, g, r);
  }
  uint8_t Grey(int x, int y) const { return gray.Row(y)[x]; }

  void Rect(int left, int top, int width, int height, uint8_t v = 0) {
    for (int y = std::max(0, top); y < std::min(Height(), top + height); ++y)
      for (int x = std::max(0, left); x < std::min(Width(), left + width); ++x) Set(x, y, v);
  }
  void RectBgr(int left, int top, int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    for (int y = top; y < top + height; ++y)
      for (int x = left; x < left + width; ++x) SetBgr(x, y, b, g, r);
  }
  // A letter-like ring: outer box width x height, strokes of `stroke`.
  void Ring(int left, int top, int width, int height, int stroke, uint8_t v = 0) {
    Rect(left, top, width, stroke, v);
    Rect(left, top + height - stroke, width, stroke, v);
    Rect(left, top, stroke, height, v);
    Rect(left + width - stroke, top, stroke, height, v);
  }
  // A round letter: the pixels whose distance from (cx, cy) lies in
  // [inner, outer).
  void Annulus(int cx, int cy, int outer, int inner, uint8_t v = 0) {
    for (int y = cy - outer; y <= cy + outer; ++y)
      for (int x = cx - outer; x <= cx + outer; ++x) {
        const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d2 < outer * outer && d2 >= inner * inner) Set(x, y, v);
      }
  }
  // A compact blob of exactly n dark points: rows of ceil(sqrt(n)) from
  // (left, top) upwards.
  void Blob(int left, int top, int n, uint8_t v = 0) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) Set(left + i % side, top + i / side, v);
  }
  // Lines of letters: rows x cols rings of `size` px, `pitch` apart.
  void TextBlock(int left, int top, int cols, int rows, int size = 40, int pitch = 56) {
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) Ring(left + c * pitch, top + r * pitch, size, size, 5);
  }

  int64_t CountGrey(uint8_t v) const {
    int64_t n = 0;
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) n += gray.Row(y)[x] == v;
    return n;
  }
  int64_t CountDarkIn(int left, int top, int width, int height, int threshold = 160) const {
    int64_t n = 0;
    for (int y = top; y < top + height; ++y)
      for (int x = left; x < left + width; ++x) n += gray.Row(y)[x] <= threshold;
    return n;
  }
  int64_t CountDark(int threshold = 160) const { return CountDarkIn(0, 0, Width(), Height(), threshold); }
};

}  // namespace velodoc::test
