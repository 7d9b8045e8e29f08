// The shared colour-pixel test and the widening of its marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "core/Image.h"
#include "core/Kernels.h"
#include "imaging/ColourMarks.h"

namespace velodoc {
namespace {

TEST(ColourMarks, ColourTestWithItsLimits) {
  struct Case {
    uint8_t b, g, r;
    ColourPixelLimits limits;
    bool coloured;
  } cases[] = {
      {0, 0, 255, {0.15f, 25, true}, true},
      {240, 240, 255, {0.15f, 10, true}, false},  // saturation 15 / 255 below 0.15
      {216, 216, 255, {0.15f, 25, true}, true},   // saturation 39 / 255 = 0.153, difference 39
      {0, 230, 255, {0.15f, 25, true}, false},    // difference 25 is not above 25
      {0, 229, 255, {0.15f, 25, true}, true},
      {200, 40, 60, {0.15f, 25, true}, false},  // blue: red is not the largest
      {200, 40, 60, {0.15f, 25, false}, true},
      {0, 0, 0, {0.0f, -1, false}, true},  // max 0 passes the saturation test
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsColourPixel(c.b, c.g, c.r, c.limits), c.coloured)
        << int(c.b) << " " << int(c.g) << " " << int(c.r);
}

TEST(ColourMarks, MarkingCountsAndClears) {
  // 3 x 2 BGR pixels (row stride 12): red, grey, magenta-red / grey, red, white.
  std::vector<uint8_t> bgr = {0,   0,   255, 128, 128, 128, 215, 0,   250, 0, 0, 0,
                              128, 128, 128, 0,   0,   200, 255, 255, 255, 0, 0, 0};
  std::vector<uint8_t> marks(8, 7);
  EXPECT_EQ(MarkColourPixels(bgr.data(), 3, 2, {0.15f, 25, true}, marks.data()), 3);
  EXPECT_EQ(marks, (std::vector<uint8_t>{1, 0, 1, 0, 0, 1, 0, 0}));
}

// The marking, in its vector and its scalar form, against the test of one
// pixel: every blue and green value with a third of the red values, for
// limits that cut at every kind of place (a saturation just above 0.15, no
// difference limit, one above every difference).
TEST(ColourMarks, MarkingAgreesWithThePixelTestForEveryColour) {
  const int w = 256, h = 256 * 86, stride = GrayRowStride(w);
  std::vector<uint8_t> bgr(static_cast<size_t>(RgbRowStride(w)) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = bgr.data() + static_cast<size_t>(y) * RgbRowStride(w) + 3 * x;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y % 256);
      p[2] = static_cast<uint8_t>(std::min(255, 3 * (y / 256)));
    }
  const ColourPixelLimits limits[] = {
      {0.15f, 25, true}, {0.1500001f, 20, false}, {0.0f, -1, false}, {1.0f, 254, true}, {0.5f, 300, false}};
  for (const ColourPixelLimits& l : limits)
    for (bool scalar : {false, true}) {
      std::optional<ScopedScalarKernels> forced;
      if (scalar) forced.emplace();
      std::vector<uint8_t> marks(static_cast<size_t>(stride) * h, 9);
      const int64_t count = MarkColourPixels(bgr.data(), w, h, l, marks.data());
      forced.reset();
      int64_t expected = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = bgr.data() + static_cast<size_t>(y) * RgbRowStride(w) + 3 * x;
          const bool coloured = IsColourPixel(p[0], p[1], p[2], l);
          expected += coloured;
          ASSERT_EQ(marks[static_cast<size_t>(y) * stride + x], coloured ? kMarkColour : kMarkNone)
              << "scalar " << scalar << " limits " << l.saturationMin << "/" << l.deltaMin << " at B" << x
              << " G" << y % 256 << " R" << 3 * (y / 256);
        }
      EXPECT_EQ(count, expected);
    }
}

TEST(ColourMarks, WideningCoversTheSquareAndStopsAtTheEdges) {
  // Red pixels at a corner and in the middle, r = 2: each marks x - 2 .. x + 1
  // and y - 2 .. y + 1, cut off at the page; a pixel already marked 1 stays 1.
  const int w = 9, h = 7, stride = GrayRowStride(w);
  std::vector<uint8_t> marks(static_cast<size_t>(stride) * h, kMarkNone);
  marks[0] = kMarkColour;               // (0, 0)
  marks[4 * stride + 5] = kMarkColour;  // (5, 4)
  marks[4 * stride + 6] = kMarkColour;  // (6, 4)
  marks[10] = 9;                        // the row's padding is left alone
  WidenColourMarks(marks.data(), w, h, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool red = (x == 0 && y == 0) || (y == 4 && (x == 5 || x == 6));
      const bool near = (x <= 1 && y <= 1) || (x >= 3 && x <= 7 && y >= 2 && y <= 5);
      EXPECT_EQ(marks[y * stride + x], red ? kMarkColour : near ? kMarkNear : kMarkNone) << x << "," << y;
    }
  EXPECT_EQ(marks[10], 9);
}

// The widening as the rule states it: a square around every coloured pixel.
std::vector<uint8_t> WidenedBySquares(std::vector<uint8_t> marks, int w, int h, int r) {
  const int stride = GrayRowStride(w);
  const std::vector<uint8_t> before = marks;
  for (int v = 0; v < h; ++v)
    for (int c = 0; c < w; ++c) {
      if (before[v * stride + c] != kMarkColour) continue;
      for (int y = std::max(0, v - r); y < std::min(h, v + r); ++y)
        for (int x = std::max(0, c - r); x < std::min(w, c + r); ++x)
          if (marks[y * stride + x] == kMarkNone) marks[y * stride + x] = kMarkNear;
    }
  return marks;
}

// Random masks of sparse, dense and full colour, with marks of 2 already in
// them: the running maximum gives the squares' result for every radius.
TEST(ColourMarks, WideningEqualsTheSquaresOnRandomMasks) {
  std::mt19937 rng(7);
  const struct {
    int w, h;
    double colour;
  } shapes[] = {{1, 1, 1.0}, {7, 3, 0.1}, {33, 29, 0.01}, {64, 40, 0.3}, {50, 50, 1.0}, {41, 17, 0.0}};
  for (const auto& shape : shapes)
    for (int r : {1, 2, 5, 23, 80}) {
      const int stride = GrayRowStride(shape.w);
      std::vector<uint8_t> marks(static_cast<size_t>(stride) * shape.h, kMarkNone);
      std::bernoulli_distribution colour(shape.colour), near(0.05);
      for (int y = 0; y < shape.h; ++y)
        for (int x = 0; x < shape.w; ++x)
          marks[y * stride + x] = colour(rng) ? kMarkColour : (near(rng) ? kMarkNear : kMarkNone);
      if (shape.colour == 0.01)  // rows coloured all through among sparse ones
        for (int y = 3; y < shape.h; y += 11) std::fill_n(marks.begin() + y * stride, shape.w, kMarkColour);
      const std::vector<uint8_t> expected = WidenedBySquares(marks, shape.w, shape.h, r);
      WidenColourMarks(marks.data(), shape.w, shape.h, r);
      EXPECT_EQ(marks, expected) << shape.w << "x" << shape.h << " r " << r;
    }
}

// Region growing from every unvisited marked pixel in raster order, with the
// eight neighbours: the reference for the run labelling.
std::vector<MarkedRegion> GrownRegions(const std::vector<uint8_t>& marks, int w, int h) {
  const int stride = GrayRowStride(w);
  std::vector<uint8_t> seen(marks.size(), 0);
  std::vector<MarkedRegion> regions;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (marks[y * stride + x] == kMarkNone || seen[y * stride + x]) continue;
      MarkedRegion r{x, y, x, y, 0, 0};
      std::deque<std::pair<int, int>> queue{{x, y}};
      seen[y * stride + x] = 1;
      while (!queue.empty()) {
        const auto [px, py] = queue.front();
        queue.pop_front();
        ++r.pixelCount;
        r.colourCount += marks[py * stride + px] == kMarkColour;
        r.left = std::min(r.left, px), r.right = std::max(r.right, px);
        r.top = std::min(r.top, py), r.bottom = std::max(r.bottom, py);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx, ny = py + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            if (marks[ny * stride + nx] == kMarkNone || seen[ny * stride + nx]) continue;
            seen[ny * stride + nx] = 1;
            queue.emplace_back(nx, ny);
          }
      }
      regions.push_back(r);
    }
  return regions;
}

TEST(ColourMarks, RegionsOfTheMarksInTheOrderOfTheirFirstPixels) {
  // A U shape whose arms meet only in a later row, a diagonal touch, and a
  // region whose first pixel comes after another region's box begins.
  const int w = 12, h = 6, stride = GrayRowStride(w);
  const char* rows[] = {
      "1..1..2.....",  //
      "1..1...1....",  //
      "1221....1..2",  //
      "..........1.",  //
      "...........1",  //
      "2...........",
  };
  std::vector<uint8_t> marks(static_cast<size_t>(stride) * h, kMarkNone);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) marks[y * stride + x] = rows[y][x] == '.' ? 0 : rows[y][x] - '0';
  const std::vector<MarkedRegion> found = FindMarkedRegions(marks.data(), w, h);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ((std::vector<int>{found[0].left, found[0].top, found[0].right, found[0].bottom}),
            (std::vector<int>{0, 0, 3, 2}));
  EXPECT_EQ(found[0].pixelCount, 8);
  EXPECT_EQ(found[0].colourCount, 6);
  EXPECT_EQ((std::vector<int>{found[1].left, found[1].top, found[1].right, found[1].bottom}),
            (std::vector<int>{6, 0, 8, 2}));
  EXPECT_EQ((std::vector<int>{found[2].left, found[2].right, found[2].top, found[2].bottom}),
            (std::vector<int>{10, 11, 2, 4}));
  EXPECT_EQ(found[2].colourCount, 2);
  EXPECT_EQ(found[3].top, 5);

  std::mt19937 rng(11);
  for (double density : {0.05, 0.3, 0.55, 0.9}) {
    const int rw = 61, rh = 47, rs = GrayRowStride(rw);
    std::vector<uint8_t> random(static_cast<size_t>(rs) * rh, kMarkNone);
    std::bernoulli_distribution on(density), colour(0.5);
    for (int y = 0; y < rh; ++y)
      for (int x = 0; x < rw; ++x)
        random[y * rs + x] = on(rng) ? (colour(rng) ? kMarkColour : kMarkNear) : kMarkNone;
    const std::vector<MarkedRegion> runs = FindMarkedRegions(random.data(), rw, rh);
    const std::vector<MarkedRegion> grown = GrownRegions(random, rw, rh);
    ASSERT_EQ(runs.size(), grown.size()) << density;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ((std::vector<int64_t>{runs[i].left, runs[i].top, runs[i].right, runs[i].bottom,
                                      runs[i].pixelCount, runs[i].colourCount}),
                (std::vector<int64_t>{grown[i].left, grown[i].top, grown[i].right, grown[i].bottom,
                                      grown[i].pixelCount, grown[i].colourCount}))
          << density << " region " << i;
    }
  }
}

}  // namespace
}  // namespace velodoc
