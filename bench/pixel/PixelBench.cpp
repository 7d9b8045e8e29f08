// The hottest loops of a deskew on a generated 2480 x 3508 page, one thread:
// the rotation against OpenCV's warpAffine, and the border-colour fill at two
// radii. The BM_Ratio* entries time both sides in turn and report the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "imaging/EdgeFill.h"
#include "imaging/PixelOps.h"
#include "imaging/Rotation.h"

using namespace velodoc;

namespace {

constexpr int kWidth = 2480, kHeight = 3508;
constexpr double kAngle = 3.0;

// Slightly noisy paper with lines of dark "text" and a tinted photo block.
const ImageBuffer& ColourPage() {
  static const ImageBuffer page = [] {
    ImageBuffer img(kWidth, kHeight, 24, 0);
    std::mt19937 rng(42);
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = img.Row(y);
      const bool textLine = (y / 40) % 2 == 0 && y > 300 && y < kHeight - 300;
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t r = rng();
        uint8_t v = static_cast<uint8_t>(238 + (r & 15));
        if (textLine && x > 250 && x < kWidth - 250 && ((x / 7 + y / 5) % 5 == 0) && (r >> 8) % 3) v = 30;
        const bool photo = x > 400 && x < 1400 && y > 2200 && y < 3000;
        row[3 * x] = photo ? static_cast<uint8_t>(x / 8) : v;
        row[3 * x + 1] = photo ? static_cast<uint8_t>(y / 16) : v;
        row[3 * x + 2] = photo ? static_cast<uint8_t>(160) : static_cast<uint8_t>(v - 3);
      }
    }
    return img;
  }();
  return page;
}

const ImageBuffer& GreyPage() {
  static const ImageBuffer page = [] {
    ImageBuffer img(kWidth, kHeight, 8, 0);
    GreyPlaneFromBgr(ColourPage().Data(), img.Data(), kWidth, kHeight);
    return img;
  }();
  return page;
}

// The A4 page as the rotations take it: its grey plane, and its colour plane
// as the source when `colour`.
RotationPage BenchPage(bool colour) {
  RotationPage page;
  page.gray = GreyPage().Data();
  page.color = ColourPage().Data();
  page.width = kWidth;
  page.height = kHeight;
  page.srcBitCount = colour ? 24 : 8;
  return page;
}

void BM_RotateByAngle(benchmark::State& state) {
  const bool colour = state.range(0) != 0;
  const RotationPage page = BenchPage(colour);
  ImageBuffer turned;
  for (auto _ : state) {
    RotateByAngle(page, kAngle, 1, 0, 1, colour, turned);
    benchmark::DoNotOptimize(turned.Data());
  }
  state.SetLabel(colour ? "colour" : "grey");
}
BENCHMARK(BM_RotateByAngle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The manual window's quarter turn: an exact quarter turn puts every source
// point on whole or half pixels, where the polar form decides each pixel.
void BM_RotateManuallyQuarterTurn(benchmark::State& state) {
  RotationPage page;
  page.gray = GreyPage().Data();
  page.width = kWidth;
  page.height = kHeight;
  ImageBuffer turned;
  for (auto _ : state) {
    RotateManually(page, 90.0, 1, turned);
    benchmark::DoNotOptimize(turned.Data());
  }
}
BENCHMARK(BM_RotateManuallyQuarterTurn)->Unit(benchmark::kMillisecond);

// OpenCV's turn of the page by the same angle onto the same canvas, white
// fill, bilinear: the yardstick of the engine's rotation.
struct OpenCvTurn {
  explicit OpenCvTurn(bool colour) {
    const ImageBuffer& src = colour ? ColourPage() : GreyPage();
    in = cv::Mat(kHeight, kWidth, colour ? CV_8UC3 : CV_8UC1, const_cast<uint8_t*>(src.Data()),
                 static_cast<size_t>(src.Stride()));
    const TurnedSize turned = TurnedPageSize(kWidth, kHeight, RotationRadians(kAngle));
    size = cv::Size(turned.width, turned.height);
    m = cv::getRotationMatrix2D(cv::Point2f(kWidth * 0.5f, kHeight * 0.5f), kAngle, 1.0);
    m.at<double>(0, 2) += (turned.width - kWidth) * 0.5;
    m.at<double>(1, 2) += (turned.height - kHeight) * 0.5;
  }
  void Run(cv::Mat& out) const {
    cv::warpAffine(in, out, m, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(255));
  }
  cv::Mat in, m;
  cv::Size size;
};

void BM_WarpAffineLinear(benchmark::State& state) {
  cv::setNumThreads(1);
  const bool colour = state.range(0) != 0;
  const OpenCvTurn turn(colour);
  cv::Mat out;
  for (auto _ : state) {
    turn.Run(out);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetLabel(colour ? "colour" : "grey");
}
BENCHMARK(BM_WarpAffineLinear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

struct FillCase {
  ImageBuffer image;
  ImageBuffer mask;
};

// The uncovered corners of the page turned by 3 degrees, as the background
// fill of the deskew meets them.
const FillCase& CornerCase() {
  static const FillCase c = [] {
    const TurnedSize size = TurnedPageSize(kWidth, kHeight, RotationRadians(kAngle));
    FillCase fc{ImageBuffer(size.width, size.height, 24, 255), ImageBuffer(size.width, size.height, 8, 1)};
    TurnSource src;
    src.pixels = ColourPage().Data();
    src.width = kWidth;
    src.height = kHeight;
    src.originX = (size.width - kWidth) / 2;
    src.originY = (size.height - kHeight) / 2;
    src.canvasWidth = size.width;
    src.canvasHeight = size.height;
    src.outside = 255;
    src.centreX = static_cast<float>(size.width) * 0.5f;
    src.centreY = static_cast<float>(size.height) * 0.5f;
    TurnMaskRule rule;
    rule.mask = fc.mask.Data();
    rule.xLow = src.originX + 1;
    rule.xHigh = size.width - src.originX - 2;
    rule.yLow = src.originY + 1;
    rule.yHigh = size.height - src.originY - 2;
    TurnPlane(src, fc.image, 24, -RotationRadians(kAngle), TurnSampler::kBilinear, 1, &rule);
    return fc;
  }();
  return c;
}

// The default fill-edges margins (5 %, 5 %, 4 %, 4 %) of the page.
const FillCase& MarginCase() {
  static const FillCase c = [] {
    FillCase fc{ColourPage(), ImageBuffer(kWidth, kHeight, 8, 0)};
    FillBordersRequest q;
    q.left = q.right = 5.0f;
    q.top = q.bottom = 4.0f;
    const BorderMargins m = FillBorderMargins(q, kWidth, kHeight, 300, 300);
    const InsideSpan cols = InsideColumns(m, kWidth), rows = InsideRows(m, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        fc.mask.Row(y)[x] = (y < rows.begin || y >= rows.end || x < cols.begin || x >= cols.end) ? 1 : 0;
    return fc;
  }();
  return c;
}

void RunFill(benchmark::State& state, const FillCase& fc) {
  const int radius = static_cast<int>(state.range(0));
  ImageBuffer image, mask;
  int64_t points = 0;
  for (int y = 0; y < fc.mask.height; ++y)
    for (int x = 0; x < fc.mask.width; ++x) points += fc.mask.Row(y)[x] == 1;
  for (auto _ : state) {
    state.PauseTiming();
    image = fc.image;
    mask = fc.mask;
    state.ResumeTiming();
    FillFromBorderColour(image.Data(), image.width, image.height, mask.Data(), radius);
    benchmark::DoNotOptimize(image.Data());
  }
  state.counters["points"] = static_cast<double>(points);
}

void BM_FillFromBorderColourCorners(benchmark::State& state) {
  RunFill(state, CornerCase());
}
BENCHMARK(BM_FillFromBorderColourCorners)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);

void BM_FillFromBorderColourMargins(benchmark::State& state) {
  RunFill(state, MarginCase());
}
BENCHMARK(BM_FillFromBorderColourMargins)->Arg(5)->Arg(20)->Arg(25)->Unit(benchmark::kMillisecond);

// The two ratios the deskew must meet, measured side by side on the same
// thread so that a busy machine slows both alike: the best time of each
// contender over the iterations.
double Millis(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void BM_RatioRotateToWarpAffine(benchmark::State& state) {
  cv::setNumThreads(1);
  const bool colour = state.range(0) != 0;
  const RotationPage page = BenchPage(colour);
  const OpenCvTurn turn(colour);
  double ours = 1e30, theirs = 1e30;
  ImageBuffer turned;
  cv::Mat out;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    RotateByAngle(page, kAngle, 1, 0, 1, colour, turned);
    const auto t1 = std::chrono::steady_clock::now();
    turn.Run(out);
    const auto t2 = std::chrono::steady_clock::now();
    ours = std::min(ours, Millis(t0, t1));
    theirs = std::min(theirs, Millis(t1, t2));
  }
  state.counters["rotate_ms"] = ours;
  state.counters["warpAffine_ms"] = theirs;
  state.counters["ratio"] = ours / theirs;  // must stay within 3
  state.SetLabel(colour ? "colour" : "grey");
}
BENCHMARK(BM_RatioRotateToWarpAffine)->Arg(0)->Arg(1)->Iterations(8)->Unit(benchmark::kMillisecond);

void RunFillRatio(benchmark::State& state, const FillCase& fc) {
  double best5 = 1e30, best25 = 1e30;
  ImageBuffer image, mask;
  for (auto _ : state) {
    for (int radius : {5, 25}) {
      image = fc.image;
      mask = fc.mask;
      const auto t0 = std::chrono::steady_clock::now();
      FillFromBorderColour(image.Data(), image.width, image.height, mask.Data(), radius);
      const double ms = Millis(t0, std::chrono::steady_clock::now());
      (radius == 5 ? best5 : best25) = std::min(radius == 5 ? best5 : best25, ms);
    }
  }
  state.counters["radius5_ms"] = best5;
  state.counters["radius25_ms"] = best25;
  state.counters["ratio"] = best25 / best5;  // must stay within 1.5
}

void BM_RatioFillCorners(benchmark::State& state) {
  RunFillRatio(state, CornerCase());
}
BENCHMARK(BM_RatioFillCorners)->Iterations(6)->Unit(benchmark::kMillisecond);

void BM_RatioFillMargins(benchmark::State& state) {
  RunFillRatio(state, MarginCase());
}
BENCHMARK(BM_RatioFillMargins)->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
