// Stains, black borders, black background and binding holes on a 300-DPI A4
// page, one thread, against the JPEG decode + encode of the same page in the
// same run; and the two costly parts of the removers: the line-segment
// detector and the inpainting (on the masked region's box, and on the whole
// page as cv::inpaint alone would).
//
// The page: about 3,000 letters, a dark scanner border (60 px left, 40 px at
// the top, 25 px right), 200 specks of 3 x 3 and four punched holes of 6 mm in
// the left margin. Each operation runs with the default settings the engine's
// step puts into its request.
//
//   ./cleanup_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "bench/analysis/PageFixtures.h"
#include "bench/imagefile/DecodeEncode.h"
#include "cleanup/BindHoleRemover.h"
#include "cleanup/BlackBorderRemover.h"
#include "engine/PipelineSteps.h"
#include "imaging/PixelOps.h"
#include "platform/imagefile/ImageFile.h"

namespace velodoc {
namespace {

using bench::kA4Height;
using bench::kA4Width;

const bench::Page& ScannedPage() {
  static const bench::Page page = [] {
    bench::Page p = bench::TextPage(0, 11);
    cv::Mat colour = bench::Header(p.colour);
    const cv::Scalar bed(18, 18, 18);
    cv::rectangle(colour, cv::Rect(0, 0, 60, kA4Height), bed, cv::FILLED);
    cv::rectangle(colour, cv::Rect(0, 0, kA4Width, 40), bed, cv::FILLED);
    cv::rectangle(colour, cv::Rect(kA4Width - 25, 0, 25, kA4Height), bed, cv::FILLED);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> xs(150, kA4Width - 150), ys(3300, kA4Height - 60);
    for (int i = 0; i < 200; ++i)
      cv::rectangle(colour, cv::Rect(xs(rng), ys(rng), 3, 3), cv::Scalar(30, 30, 30));
    for (int i = 0; i < 4; ++i)
      cv::circle(colour, cv::Point(130, 700 + 700 * i), 35, cv::Scalar(25, 25, 25), cv::FILLED);
    bench::FillGreyFromColour(p);
    return p;
  }();
  return page;
}

// ---- The reference: decode and encode the page as JPEG ----

void JpegDecodeEncode(benchmark::State& state, bool colour) {
  const bench::Page& page = ScannedPage();
  std::vector<uint8_t> file;
  if (!bench::JpegFileOf(colour ? page.colour : page.grey, 85, file)) state.SkipWithError("encode");
  EncodeOptions options;
  options.jpegQuality = 85;
  for (auto _ : state) bench::DecodeAndEncode(state, file, ImageFormat::kJpeg, options);
}

// ---- The operations ----

template <class Run>
void OnFreshPages(benchmark::State& state, bool colour, Run run) {
  for (auto _ : state) {
    state.PauseTiming();
    bench::Page page = ScannedPage();
    state.ResumeTiming();
    run(bench::ViewOfPage(page, colour));
    benchmark::DoNotOptimize(page.grey.Data());
  }
}

void Stains(benchmark::State& state, bool colour) {
  const ProcessSettings settings;
  OnFreshPages(state, colour, [&](const PageView& v) {
    CBlackBorderRemover remover;
    remover.Remove(MakeBorderOrStainRequest(settings, BorderPass::kStains, v));
  });
}

void BlackBorders(benchmark::State& state, bool colour) {
  const ProcessSettings settings;
  OnFreshPages(state, colour, [&](const PageView& v) {
    CBlackBorderRemover remover;
    remover.Remove(MakeBorderOrStainRequest(settings, BorderPass::kBlackBorders, v));
  });
}

void BlackBackground(benchmark::State& state, bool colour) {
  const ProcessSettings settings;
  const BlackBackgroundOptions options = MakeBlackBackgroundOptions(settings.rmblackboard, true, 300);
  OnFreshPages(state, colour, [&](const PageView& v) {
    // The step's thresholded copy is part of the operation.
    ImageBuffer thresholded;
    if (colour) {
      thresholded = ImageBuffer(v.width, v.height, 24);
      std::memcpy(thresholded.Data(), v.color, thresholded.pixels.size());
      BinarizeByMean(thresholded.Data(), v.width, v.height, 0);
    }
    CBlackBorderRemover remover;
    remover.Remove(MakeBlackBackgroundRequest(options, v, colour ? thresholded.Data() : nullptr));
  });
}

void BindHoles(benchmark::State& state, bool colour) {
  const ProcessSettings settings;
  OnFreshPages(state, colour, [&](const PageView& v) {
    CBindHoleRemover remover;
    remover.RemoveHoles(MakeBindHoleRequest(settings, v));
  });
}

// ---- The costly parts ----

void LineSegments(benchmark::State& state) {
  const bench::Page& page = ScannedPage();
  for (auto _ : state) {
    std::vector<DetectedSegment> found;
    FindLineSegments(page.grey.Data(), page.grey.width, page.grey.height, found);
    benchmark::DoNotOptimize(found.data());
  }
}

// The four holes' points with the fill squares of 1 mm.
std::vector<ComponentPointB> HolePoints() {
  std::vector<ComponentPointB> points;
  for (int i = 0; i < 4; ++i)
    for (int dy = -35; dy <= 35; ++dy)
      for (int dx = -35; dx <= 35; ++dx)
        if (dx * dx + dy * dy <= 35 * 35)
          points.push_back(
              {static_cast<int16_t>(130 + dx), static_cast<int16_t>(kA4Height - 1 - (700 + 700 * i) + dy)});
  return points;
}

void InpaintBox(benchmark::State& state) {
  const std::vector<ComponentPointB> points = HolePoints();
  const InpaintPart part{points, 11};
  OnFreshPages(state, true,
               [&](const PageView& v) { InpaintParts(v, std::span<const InpaintPart>(&part, 1)); });
}

void InpaintWholePage(benchmark::State& state) {
  const std::vector<ComponentPointB> points = HolePoints();
  OnFreshPages(state, true, [&](const PageView& v) {
    cv::Mat colour(v.height, v.width, CV_8UC3, v.color, static_cast<size_t>(v.ColorStride()));
    cv::Mat mask = cv::Mat::zeros(v.height, v.width, CV_8UC1);
    CoverSquares(points, 11, v.width, v.height, [&](int y, int x0, int x1) {
      std::fill(mask.ptr<uint8_t>(y) + x0, mask.ptr<uint8_t>(y) + x1, uint8_t{255});
    });
    cv::Mat out;
    cv::inpaint(colour, mask, out, 3, cv::INPAINT_TELEA);
    out.copyTo(colour);
    GreyPlaneFromBgr(v.color, v.gray, v.width, v.height);
  });
}

BENCHMARK_CAPTURE(JpegDecodeEncode, grey, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(JpegDecodeEncode, colour, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Stains, grey, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Stains, colour, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BlackBorders, grey, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BlackBorders, colour, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BlackBackground, grey, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BlackBackground, colour, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BindHoles, grey, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BindHoles, colour, true)->Unit(benchmark::kMillisecond);
BENCHMARK(LineSegments)->Unit(benchmark::kMillisecond);
BENCHMARK(InpaintBox)->Unit(benchmark::kMillisecond);
BENCHMARK(InpaintWholePage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc

BENCHMARK_MAIN();
