// Sauvola and ISauvola: worked cases, a plain reference of Sauvola's rule,
// and the properties the text binarisation relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "core/Kernels.h"
#include "platform/binarize/Binarize.h"
#include "platform/binarize/BinarizeDetail.h"

namespace velodoc {
namespace {

// An 8-bit image with rows `stride` bytes apart; padding bytes hold `pad`.
struct Grey {
  int width = 0, height = 0, stride = 0;
  std::vector<uint8_t> px;

  Grey(int w, int h, uint8_t fill, int padding = 0, uint8_t pad = 0x5A)
      : width(w), height(h), stride(w + padding), px(static_cast<size_t>(stride) * h, pad) {
    for (int y = 0; y < h; ++y) std::fill_n(Row(y), w, fill);
  }
  uint8_t* Row(int y) { return px.data() + static_cast<size_t>(y) * stride; }
  const uint8_t* Row(int y) const { return px.data() + static_cast<size_t>(y) * stride; }
  uint8_t& At(int x, int y) { return Row(y)[x]; }
  uint8_t At(int x, int y) const { return Row(y)[x]; }
  cv::Mat Mat() { return cv::Mat(height, width, CV_8UC1, px.data(), static_cast<size_t>(stride)); }
};

using Method = bool (*)(const uint8_t*, ptrdiff_t, int, int, uint8_t*, ptrdiff_t, const SauvolaParams&);

Grey Binarized(Method method, const Grey& in, const SauvolaParams& params = {}) {
  Grey out(in.width, in.height, 77);
  EXPECT_TRUE(method(in.px.data(), in.stride, in.width, in.height, out.px.data(), out.stride, params));
  return out;
}

int64_t CountText(const Grey& g) {
  int64_t n = 0;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) n += g.Row(y)[x] == kBinaryText;
  return n;
}

// Sauvola's rule read straight from the paper: the window's mean and standard
// deviation by a loop over it, the threshold with a square root. Returns -1
// where the pixel lies too close to the threshold for the two forms to be
// compared.
int ReferenceSauvola(const Grey& in, int x, int y, const SauvolaParams& p) {
  const int half = p.window / 2;
  double sum = 0, sq = 0, n = 0;
  for (int v = std::max(0, y - half); v <= std::min(in.height - 1, y + half); ++v)
    for (int u = std::max(0, x - half); u <= std::min(in.width - 1, x + half); ++u) {
      const double value = in.Row(v)[u];
      sum += value;
      sq += value * value;
      n += 1;
    }
  const double m = sum / n;
  const double s = std::sqrt(std::max(0.0, sq / n - m * m));
  const double t = m * (1.0 + p.k * (s / p.range - 1.0));
  const double value = in.Row(y)[x];
  if (std::abs(value - t) < 1e-6) return -1;
  return value <= t ? kBinaryText : kBinaryBackground;
}

Grey RandomImage(int w, int h, unsigned seed, int padding = 0) {
  Grey g(w, h, 0, padding);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.At(x, y) = static_cast<uint8_t>(rng() % 256);
  return g;
}

// Paper with grain, shaded from 235 at the left to 150 at the right, with
// lines of text strokes 110 levels darker than the paper around them.
Grey ShadedTextPage(int w, int h, unsigned seed) {
  Grey g(w, h, 0);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      g.At(x, y) = static_cast<uint8_t>(235 - 85 * x / w + static_cast<int>(rng() % 7) - 3);
  cv::Mat m = g.Mat();
  for (int line = 0; line * 40 + 50 < h; ++line) {
    cv::Mat band = m(cv::Rect(0, line * 40 + 10, w, 30));
    cv::Mat strokes(band.size(), CV_8UC1, cv::Scalar(0));
    cv::putText(strokes, "Minimum hollow rhythm", cv::Point(10, 26), cv::FONT_HERSHEY_SIMPLEX, 0.9,
                cv::Scalar(255), 2, cv::LINE_8);
    for (int y = 0; y < band.rows; ++y)
      for (int x = 0; x < band.cols; ++x)
        if (strokes.at<uint8_t>(y, x))
          band.at<uint8_t>(y, x) = static_cast<uint8_t>(band.at<uint8_t>(y, x) - 110);
  }
  return g;
}

TEST(Sauvola, WorkedSinglePixels) {
  // A lone pixel: s = 0 and T = 0.9 v, so only 0 is text.
  struct Case {
    uint8_t value;
    uint8_t expected;
  } cases[] = {{0, kBinaryText}, {1, kBinaryBackground}, {128, kBinaryBackground}, {255, kBinaryBackground}};
  for (const Case& c : cases) {
    const Grey out = Binarized(SauvolaBinarize, Grey(1, 1, c.value));
    EXPECT_EQ(out.px[0], c.expected) << int(c.value);
  }
}

TEST(Sauvola, WorkedRowOfThree) {
  // One window covers the row [v, 200, 200]: v = 100 gives m = 166.667,
  // s = 47.140, T = 156.138; v = 174 gives m = 191.333, s = 12.257,
  // T = 174.032 (174 is text by 0.03); v = 175 gives m = 191.667, s = 11.785,
  // T = 174.265 (175 is not). 200 lies above T every time.
  struct Case {
    uint8_t v;
    uint8_t first;
  } cases[] = {{100, kBinaryText}, {174, kBinaryText}, {175, kBinaryBackground}};
  for (const Case& c : cases) {
    Grey in(3, 1, 200);
    in.At(0, 0) = c.v;
    const Grey out = Binarized(SauvolaBinarize, in);
    EXPECT_EQ(out.At(0, 0), c.first) << int(c.v);
    EXPECT_EQ(out.At(1, 0), kBinaryBackground);
    EXPECT_EQ(out.At(2, 0), kBinaryBackground);
  }
}

TEST(Sauvola, MatchesTheRuleOfThePaperOnRandomImages) {
  // Sizes below, around and above the window, other windows and k, padded
  // rows; the rule by loops and a square root gives the same pixels.
  struct Case {
    int w, h, window;
    double k;
  } cases[] = {{1, 1, 60, 0.1},  {7, 3, 60, 0.1},  {61, 62, 60, 0.1}, {97, 70, 60, 0.1},
               {40, 33, 5, 0.1}, {30, 41, 8, 0.5}, {25, 19, 1, 0.2},  {33, 9, 15, 0.0}};
  unsigned seed = 1;
  for (const Case& c : cases) {
    const SauvolaParams p{c.window, c.k, 128.0};
    const Grey in = RandomImage(c.w, c.h, seed++, 3);
    const Grey out = Binarized(SauvolaBinarize, in, p);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const int expected = ReferenceSauvola(in, x, y, p);
        if (expected < 0) continue;
        ASSERT_EQ(out.At(x, y), expected) << c.w << "x" << c.h << " w" << c.window << " at " << x << "," << y;
      }
  }
}

TEST(Binarize, UniformPaperStaysWhiteAndBlackStaysBlack) {
  for (Method m : {Method(SauvolaBinarize), Method(ISauvolaBinarize)}) {
    for (uint8_t v : {uint8_t(1), uint8_t(40), uint8_t(200), uint8_t(255)}) {
      const Grey out = Binarized(m, Grey(150, 90, v));
      EXPECT_EQ(CountText(out), 0) << int(v);
    }
    EXPECT_EQ(CountText(Binarized(m, Grey(50, 40, 0))), 50 * 40);
  }
}

TEST(Binarize, NoisyPaperStaysWhite) {
  // Grain of +-6 around 220: no pixel falls to 0.9 times its mean.
  Grey in(300, 200, 0);
  std::mt19937 rng(5);
  for (auto& v : in.px) v = static_cast<uint8_t>(214 + rng() % 13);
  EXPECT_EQ(CountText(Binarized(ISauvolaBinarize, in)), 0);
}

TEST(ISauvola, TextOnAGradientSurvivesWhereOtsuFails) {
  const Grey in = ShadedTextPage(600, 260, 3);
  Grey copy = in;
  cv::Mat otsu;
  cv::threshold(copy.Mat(), otsu, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  const Grey out = Binarized(ISauvolaBinarize, in);
  // The stroke pixels are those 110 below the shading.
  int64_t strokes = 0, kept = 0, paperDark = 0;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      const int shade = 235 - 85 * x / in.width;
      const bool stroke = in.Row(y)[x] < shade - 50;
      strokes += stroke;
      kept += stroke && out.At(x, y) == kBinaryText;
      paperDark += !stroke && out.At(x, y) == kBinaryText;
    }
  ASSERT_GT(strokes, 5000);
  EXPECT_EQ(kept, strokes);
  // The strokes' anti-aliased neighbours may join them; the paper does not.
  EXPECT_LT(paperDark, strokes / 20);
  // One global Otsu threshold blackens the paper on the dark side.
  int64_t otsuPaperDark = 0;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      otsuPaperDark += in.Row(y)[x] >= 235 - 85 * x / in.width - 50 && otsu.at<uint8_t>(y, x) == 0;
  EXPECT_GT(otsuPaperDark, 3 * strokes);
}

TEST(ISauvola, ASmoothBlobWithoutAnEdgeIsDropped) {
  // Sauvola calls the middle of a shadow that darkens slowly (2 levels a
  // pixel) text; no pixel of it has a high local contrast, so ISauvola drops
  // it, while the sharp stroke beside it stays whole.
  Grey in(240, 120, 210);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < 120; ++x) {
      const double d = std::hypot(x - 60.0, y - 60.0);
      if (d < 50) in.At(x, y) = static_cast<uint8_t>(std::max(90.0, 210 - 2 * (50 - d) * 1.5));
    }
  for (int y = 40; y < 80; ++y)
    for (int x = 170; x < 174; ++x) in.At(x, y) = 20;
  const Grey sauvola = Binarized(SauvolaBinarize, in);
  const Grey isauvola = Binarized(ISauvolaBinarize, in);
  ASSERT_EQ(sauvola.At(60, 60), kBinaryText);
  EXPECT_EQ(isauvola.At(60, 60), kBinaryBackground);
  int64_t blob = 0;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < 120; ++x) blob += isauvola.At(x, y) == kBinaryText;
  EXPECT_EQ(blob, 0);
  for (int y = 40; y < 80; ++y)
    for (int x = 170; x < 174; ++x) EXPECT_EQ(isauvola.At(x, y), kBinaryText);
}

TEST(ISauvola, KeepsWholeComponentsOfSauvolasResult) {
  // Every ISauvola text pixel is Sauvola text, and each 8-connected Sauvola
  // component is kept whole or dropped whole.
  const Grey in = ShadedTextPage(400, 180, 9);
  const Grey s = Binarized(SauvolaBinarize, in);
  const Grey i = Binarized(ISauvolaBinarize, in);
  cv::Mat mask(in.height, in.width, CV_8UC1), labels;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) mask.at<uint8_t>(y, x) = s.Row(y)[x] == kBinaryText;
  const int count = cv::connectedComponents(mask, labels, 8, CV_32S);
  std::vector<int> kept(count, -1);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x) {
      if (s.Row(y)[x] != kBinaryText) {
        ASSERT_EQ(i.Row(y)[x], kBinaryBackground);
        continue;
      }
      const int label = labels.at<int>(y, x);
      const int k = i.Row(y)[x] == kBinaryText;
      if (kept[label] < 0) kept[label] = k;
      ASSERT_EQ(kept[label], k) << "component " << label << " split at " << x << "," << y;
    }
}

TEST(Binarize, RowPaddingAndRowOrderDoNotMatter) {
  // The same pixels with 1 and 3 padding bytes of either value: the same
  // result; the output's padding is not written.
  const Grey base = ShadedTextPage(203, 150, 4);
  for (Method m : {Method(SauvolaBinarize), Method(ISauvolaBinarize)}) {
    const Grey want = Binarized(m, base);
    for (int padding : {1, 3}) {
      for (uint8_t pad : {uint8_t(0), uint8_t(255)}) {
        Grey in(base.width, base.height, 0, padding, pad);
        for (int y = 0; y < base.height; ++y) std::copy_n(base.Row(y), base.width, in.Row(y));
        Grey out(base.width, base.height, 77, padding, 0xA5);
        ASSERT_TRUE(m(in.px.data(), in.stride, in.width, in.height, out.px.data(), out.stride, {}));
        for (int y = 0; y < base.height; ++y) {
          ASSERT_TRUE(std::equal(want.Row(y), want.Row(y) + base.width, out.Row(y)))
              << padding << " row " << y;
          for (int x = base.width; x < out.stride; ++x) ASSERT_EQ(out.Row(y)[x], 0xA5);
        }
      }
    }
  }
}

TEST(Binarize, MirroredImageGivesTheMirroredResult) {
  // The window is centred, so neither the column order nor the row order
  // (top-down or bottom-up buffers) changes the result.
  const Grey in = ShadedTextPage(180, 130, 6);
  auto turned = [](Grey g) {  // half a turn: both orders reversed
    std::reverse(g.px.begin(), g.px.end());
    return g;
  };
  for (Method m : {Method(SauvolaBinarize), Method(ISauvolaBinarize)})
    EXPECT_EQ(Binarized(m, in).px, turned(Binarized(m, turned(in))).px);
}

TEST(Binarize, InPlaceGivesTheSameResult) {
  const Grey in = ShadedTextPage(150, 120, 8);
  for (Method m : {Method(SauvolaBinarize), Method(ISauvolaBinarize)}) {
    const Grey want = Binarized(m, in);
    Grey inPlace = in;
    ASSERT_TRUE(
        m(inPlace.px.data(), inPlace.stride, in.width, in.height, inPlace.px.data(), inPlace.stride, {}));
    EXPECT_EQ(inPlace.px, want.px);
  }
}

TEST(Binarize, PortableKernelsGiveTheSameResult) {
  // A page-sized text image and noise, at widths that leave every tail of
  // the row kernels.
  for (const Grey& in : {ShadedTextPage(1237, 700, 12), RandomImage(1000, 90, 2), RandomImage(77, 70, 3)}) {
    for (Method m : {Method(SauvolaBinarize), Method(ISauvolaBinarize)}) {
      const Grey fast = Binarized(m, in);
      const Grey portable = [&] {
        ScopedScalarKernels force;
        return Binarized(m, in);
      }();
      EXPECT_EQ(fast.px, portable.px) << in.width;
      EXPECT_GT(CountText(fast), 1000);
    }
  }
}

TEST(ISauvola, GrowsOverTheEightNeighboursOnly) {
  // '#' text, '@' text with a seed, '.' background; a component without a
  // seed is cleared.
  struct Case {
    std::vector<std::string> in, out;
  } cases[] = {
      // A chain down to the right; the pair at the right is two columns off.
      {{"@...#", ".#..#", "..#.."}, {"#....", ".#...", "..#.."}},
      // A chain down to the left; the last pixel touches nothing.
      {{"...@", "..#.", ".#..", "#..#"}, {"...#", "..#.", ".#..", "#..."}},
      // A U whose arms meet in its third row; the seed lies below the right arm.
      {{"#...#", "#...#", "#####", "....@"}, {"#...#", "#...#", "#####", "....#"}},
      // Two runs side by side one row apart, not touching: only the seeded one stays.
      {{"##...", "...##", "...@."}, {".....", "...##", "...#."}},
      // No seed anywhere: nothing changes.
      {{"#..", "..#"}, {"#..", "..#"}},
  };
  for (const Case& c : cases) {
    const int w = static_cast<int>(c.in[0].size()), h = static_cast<int>(c.in.size());
    Grey binary(w, h, kBinaryBackground, 2);
    std::vector<uint8_t> seeds(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (c.in[y][x] != '.') binary.At(x, y) = kBinaryText;
        if (c.in[y][x] == '@') seeds[static_cast<size_t>(y) * w + x] = 255;
      }
    binarize_detail::KeepSeededComponents(binary.px.data(), binary.stride, w, h, seeds.data());
    for (int y = 0; y < h; ++y) {
      std::string row;
      for (int x = 0; x < w; ++x) row += binary.At(x, y) == kBinaryText ? '#' : '.';
      EXPECT_EQ(row, c.out[y]) << "row " << y << " of " << c.in[0];
    }
  }
}

TEST(Binarize, TallImageSumsDoNotOverflow) {
  // 40 x 32767: the integral rows reach 32767 x 40 x 255^2, beyond 32 bits.
  Grey in(40, 32767, 255);
  for (int y = 32700; y < 32710; ++y)
    for (int x = 10; x < 14; ++x) in.At(x, y) = 0;
  const Grey out = Binarized(ISauvolaBinarize, in);
  EXPECT_EQ(CountText(out), 40);
  EXPECT_EQ(out.At(11, 32705), kBinaryText);
}

TEST(Binarize, RefusesBadInputWithoutWriting) {
  Grey in(10, 10, 100), out(10, 10, 77);
  const uint8_t* src = in.px.data();
  uint8_t* dst = out.px.data();
  struct Case {
    const uint8_t* src;
    ptrdiff_t srcStride;
    int w, h;
    uint8_t* dst;
    ptrdiff_t dstStride;
    SauvolaParams params;
  } cases[] = {
      {nullptr, 10, 10, 10, dst, 10, {}},
      {src, 10, 10, 10, nullptr, 10, {}},
      {src, 10, 0, 10, dst, 10, {}},
      {src, 10, 10, -1, dst, 10, {}},
      {src, 9, 10, 10, dst, 10, {}},
      {src, 10, 10, 10, dst, 9, {}},
      {src, 10, 10, 10, dst, 10, {0, 0.1, 128}},
      {src, 10, 10, 10, dst, 10, {60, 1.0, 128}},
      {src, 10, 10, 10, dst, 10, {60, -0.1, 128}},
      {src, 10, 10, 10, dst, 10, {60, 0.1, 0}},
      // Overlapping but not the same rows.
      {in.px.data() + 10, 10, 10, 9, in.px.data(), 10, {}},
  };
  for (const Case& c : cases) {
    for (Method m : {Method(SauvolaBinarize), Method(ISauvolaBinarize)})
      EXPECT_FALSE(m(c.src, c.srcStride, c.w, c.h, c.dst, c.dstStride, c.params));
  }
  EXPECT_TRUE(std::all_of(out.px.begin(), out.px.end(), [](uint8_t v) { return v == 77; }));
  EXPECT_TRUE(std::all_of(in.px.begin(), in.px.end(), [](uint8_t v) { return v == 100; }));
}

}  // namespace
}  // namespace velodoc
