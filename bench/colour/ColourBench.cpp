// Background colour removal (0x1), red stamps (0x400, 0x800), colour removal
// (0x40000) and background recolouring (0x2000) on a 300-DPI A4 colour page,
// one thread, against the JPEG decode + encode of the same page in the same
// run; the red stamps on an all-red page against a white one; and the mark
// widening on its own.
//
// The page: about 3,000 black letters on yellowed paper, a round red seal of
// 42 mm over the text, a blue seal, a line of red letters and a 70 x 55 mm
// photograph. Each operation runs with the default settings the engine's
// step puts into its request (the start values of the settings), on a fresh
// copy of the page; the steps' grey copies are part of the cost.
//
//   ./colour_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include "bench/analysis/PageFixtures.h"
#include "bench/imagefile/DecodeEncode.h"
#include "cleanup/BkColorChanger.h"
#include "cleanup/BkColorRemover.h"
#include "cleanup/ColorRemover.h"
#include "cleanup/RedStampProcessor.h"
#include "engine/PipelineSteps.h"
#include "imaging/ColourMarks.h"
#include "imaging/PixelOps.h"
#include "platform/imagefile/ImageFile.h"

namespace velodoc {
namespace {

using bench::kA4Height;
using bench::kA4Width;

const bench::Page& ColourPage() {
  static const bench::Page page = [] {
    bench::Page p = bench::TextPage(0, 13);
    cv::Mat colour = bench::Header(p.colour);
    // Yellowed paper under the black text.
    for (int y = 0; y < kA4Height; ++y) {
      uint8_t* row = colour.ptr<uint8_t>(y);
      for (int x = 0; x < kA4Width; ++x) {
        uint8_t* px = row + 3 * x;
        if (px[0] == 255) px[0] = 196, px[1] = 224, px[2] = 236;
      }
    }
    cv::circle(colour, cv::Point(1700, 1500), 250, cv::Scalar(45, 40, 215), 14);
    cv::circle(colour, cv::Point(1700, 1500), 210, cv::Scalar(45, 40, 215), 4);
    cv::putText(colour, "SEAL", cv::Point(1530, 1540), cv::FONT_HERSHEY_SIMPLEX, 3.0, cv::Scalar(45, 40, 215),
                8);
    cv::circle(colour, cv::Point(600, 2600), 200, cv::Scalar(200, 60, 40), 12);
    cv::putText(colour, "red letters in a line", cv::Point(200, 3420), cv::FONT_HERSHEY_SIMPLEX, 1.6,
                cv::Scalar(40, 40, 210), 3);
    for (int y = 2340; y < 2990; ++y)
      for (int x = 1500; x < 2330; ++x) {
        uint8_t* px = colour.ptr<uint8_t>(y) + 3 * x;
        px[0] = static_cast<uint8_t>((x * 3 + y) % 200), px[1] = static_cast<uint8_t>((x + 2 * y) % 180),
        px[2] = static_cast<uint8_t>((x * y / 97) % 220);
      }
    bench::FillGreyFromColour(p);
    return p;
  }();
  return page;
}

void JpegDecodeEncode(benchmark::State& state) {
  std::vector<uint8_t> file;
  if (!bench::JpegFileOf(ColourPage().colour, 85, file)) state.SkipWithError("encode");
  EncodeOptions options;
  options.jpegQuality = 85;
  for (auto _ : state) bench::DecodeAndEncode(state, file, ImageFormat::kJpeg, options);
}

template <class Run>
void OnFreshPages(benchmark::State& state, const bench::Page& source, bool colour, Run run) {
  for (auto _ : state) {
    state.PauseTiming();
    bench::Page page = source;
    state.ResumeTiming();
    run(page, bench::ViewOfPage(page, colour));
    benchmark::DoNotOptimize(page.colour.Data());
  }
}

// ---- 0x1 ----

void BkColor(benchmark::State& state, bool colour, int policy, int textAware, int pictures) {
  ProcessSettings s;
  s.rmbkcolor.keepcontentcolor = policy < 0 ? 1 : 0;
  s.rmbkcolor.rmcolortype = policy < 0 ? 0 : policy;
  s.rmbkcolor.strenstyle = textAware;
  s.rmbkcolor.illstration = pictures;
  OnFreshPages(state, ColourPage(), colour, [&](bench::Page&, const PageView& v) {
    CBkColorRemover remover;
    remover.RemoveBkColor(MakeBkColorRemoverRequest(s.rmbkcolor, v));
  });
}

// ---- 0x400 and 0x800 ----

void RedStamps(benchmark::State& state, const bench::Page& page, bool strengthen, int type) {
  ProcessSettings s;
  s.rmredseal.type = s.strenredseal.type = type;
  OnFreshPages(state, page, true, [&](bench::Page&, PageView v) {
    v.gray = nullptr;  // the step's view of a colour result
    CRedStampProcessor stamps;
    stamps.Process(strengthen ? MakeRedStampStrengtheningRequest(s.strenredseal, v)
                              : MakeRedStampRemovalRequest(s.rmredseal, v));
  });
}

const bench::Page& WhitePage() {
  static const bench::Page page{ImageBuffer(kA4Width, kA4Height, 8, 255),
                                ImageBuffer(kA4Width, kA4Height, 24, 255)};
  return page;
}

const bench::Page& AllRedPage() {
  static const bench::Page page = [] {
    bench::Page p{ImageBuffer(kA4Width, kA4Height, 8, 0), ImageBuffer(kA4Width, kA4Height, 24, 0)};
    cv::Mat colour = bench::Header(p.colour);
    colour.setTo(cv::Scalar(40, 40, 210));
    bench::FillGreyFromColour(p);
    return p;
  }();
  return page;
}

// ---- 0x40000 ----

void RemoveColour(benchmark::State& state, int type) {
  ProcessSettings s;
  s.rmcolor.type = type;
  OnFreshPages(state, ColourPage(), true, [&](bench::Page& page, const PageView& v) {
    // The step's grey copy of the colour result.
    ImageBuffer grey(v.width, v.height, 8);
    GreyPlaneFromBgr(page.colour.Data(), grey.Data(), v.width, v.height);
    PageView w = v;
    w.gray = grey.Data();
    CColorRemover remover;
    remover.RemoveColor(MakeColorRemoverRequest(s.rmcolor, w));
  });
}

// ---- 0x2000 ----

void ChangeBkColor(benchmark::State& state, int ignorePictures) {
  ProcessSettings s;
  s.modifycolor.ignorepic = ignorePictures;
  OnFreshPages(state, ColourPage(), true, [&](bench::Page& page, const PageView& v) {
    ImageBuffer grey;
    PageView w = v;
    w.gray = nullptr;
    if (ignorePictures) {
      grey = ImageBuffer(v.width, v.height, 8);
      GreyPlaneFromBgr(page.colour.Data(), grey.Data(), v.width, v.height);
      w.gray = grey.Data();
    }
    CBkColorChanger changer;
    changer.ChangeBkColor(MakeBkColorChangerRequest(s, w));
  });
}

// ---- The mark widening ----

void WidenMarks(benchmark::State& state, int radius) {
  const bench::Page& page = ColourPage();
  std::vector<uint8_t> marks(static_cast<size_t>(GrayRowStride(kA4Width)) * kA4Height);
  MarkColourPixels(page.colour.Data(), kA4Width, kA4Height, {0.15f, 25, true}, marks.data());
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<uint8_t> work = marks;
    state.ResumeTiming();
    WidenColourMarks(work.data(), kA4Width, kA4Height, radius);
    benchmark::DoNotOptimize(work.data());
  }
}

void MarkColour(benchmark::State& state) {
  const bench::Page& page = ColourPage();
  std::vector<uint8_t> marks(static_cast<size_t>(GrayRowStride(kA4Width)) * kA4Height);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        MarkColourPixels(page.colour.Data(), kA4Width, kA4Height, {0.15f, 25, true}, marks.data()));
  }
}

BENCHMARK(JpegDecodeEncode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BkColor, keep_colours, true, -1, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BkColor, keep_red, true, 1, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BkColor, all_grey_text_aware, true, 3, 1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BkColor, keep_colours_pictures, true, -1, 0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BkColor, grey, false, -1, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedStamps, remove, ColourPage(), false, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedStamps, strengthen, ColourPage(), true, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedStamps, remove_white_page, WhitePage(), false, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedStamps, remove_all_red_page, AllRedPage(), false, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RedStamps, remove_all_red_page_all_red, AllRedPage(), false, 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RemoveColour, colour_text, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RemoveColour, all_colours, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChangeBkColor, spare_photographs, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ChangeBkColor, everything, 0)->Unit(benchmark::kMillisecond);
BENCHMARK(MarkColour)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WidenMarks, r23, 23)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WidenMarks, r2, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc

BENCHMARK_MAIN();
