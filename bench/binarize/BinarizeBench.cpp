// The binarisation kit on a generated 2480 x 3508 grey page, one thread,
// against one cv::GaussianBlur (sigma 2) of the same page: the goal is the
// whole ISauvola binarisation within 3 times the blur (BM_RatioISauvolaToBlur).
#include <benchmark/benchmark.h>

#include <chrono>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/binarize/BinarizePage.h"
#include "platform/binarize/Binarize.h"

using namespace velodoc;
using velodoc::bench::ShadedTextPage;

namespace {

double Millis(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The Mat borrows the static page's pixels without copying or owning them. The const_cast is there
// only because this constructor takes a mutable pointer, so use the result purely as input: a
// write through it would alter the page for the benchmarks that follow.
cv::Mat PageMat() {
  const ImageBuffer& p = ShadedTextPage();
  return cv::Mat(p.height, p.width, CV_8UC1, const_cast<uint8_t*>(p.Data()), static_cast<size_t>(p.Stride()));
}

void BM_Sauvola(benchmark::State& state) {
  // OpenCV's thread count is process-wide, so each benchmark sets it itself and does not depend on
  // which ones a filter leaves in.
  cv::setNumThreads(1);
  const ImageBuffer& p = ShadedTextPage();
  // Rows are packed, so the output stride passed below is the width, while the input keeps its own
  // stride. Allocating here keeps that cost out of the timed loop.
  std::vector<uint8_t> out(static_cast<size_t>(p.width) * p.height);
  for (auto _ : state) {
    SauvolaBinarize(p.Data(), p.Stride(), p.width, p.height, out.data(), p.width);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Sauvola)->Unit(benchmark::kMillisecond);

void BM_ISauvola(benchmark::State& state) {
  cv::setNumThreads(1);
  const ImageBuffer& p = ShadedTextPage();
  std::vector<uint8_t> out(static_cast<size_t>(p.width) * p.height);
  for (auto _ : state) {
    ISauvolaBinarize(p.Data(), p.Stride(), p.width, p.height, out.data(), p.width);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ISauvola)->Unit(benchmark::kMillisecond);

void BM_GaussianBlurSigma2(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat in = PageMat();
  cv::Mat out;
  for (auto _ : state) {
    // A zero size lets OpenCV derive the kernel from sigma: for 8-bit pixels, 2 * 3 * 2 + 1 = 13
    // taps a side.
    cv::GaussianBlur(in, out, cv::Size(0, 0), 2.0);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_GaussianBlurSigma2)->Unit(benchmark::kMillisecond);

// Both in turn, best of the iterations each.
void BM_RatioISauvolaToBlur(benchmark::State& state) {
  cv::setNumThreads(1);
  const ImageBuffer& p = ShadedTextPage();
  const cv::Mat in = PageMat();
  std::vector<uint8_t> out(static_cast<size_t>(p.width) * p.height);
  cv::Mat blurred;
  double ours = 1e30, blur = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ISauvolaBinarize(p.Data(), p.Stride(), p.width, p.height, out.data(), p.width);
    const auto t1 = std::chrono::steady_clock::now();
    cv::GaussianBlur(in, blurred, cv::Size(0, 0), 2.0);
    const auto t2 = std::chrono::steady_clock::now();
    // The two minima may come from different iterations: 30 then 24 ms against 10 then 12 ms gives
    // 24 / 10 = 2.4.
    ours = std::min(ours, Millis(t0, t1));
    blur = std::min(blur, Millis(t1, t2));
  }
  state.counters["isauvola_ms"] = ours;
  state.counters["blur_ms"] = blur;
  state.counters["ratio"] = ours / blur;  // the goal: at most 3
}
// The time reported per iteration covers both calls together; the separate figures are in the
// counters.
BENCHMARK(BM_RatioISauvolaToBlur)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
