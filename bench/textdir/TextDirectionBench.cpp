// Speed of the upright rotation's decision (the four scores) on one thread,
// against decoding and encoding the same page's JPEG file: a 300-DPI A4
// Chinese form of the corpus (zh/paddle_xfund_zh_val_42.jpg, 2480 x 3508;
// absent: the benchmarks skip; $VELODOC_CORPUS names another corpus folder).
// The goal is the decision within five times the JPEG figure.
//
//   ./textdir_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <filesystem>
#include <opencv2/core.hpp>

#include "analysis/TextDirectionAnalyzer.h"
#include "bench/CorpusPages.h"
#include "core/Files.h"
#include "engine/ImageProcessor.h"
#include "imaging/PixelOps.h"
#include "imaging/Rotation.h"
#include "platform/imagefile/ImageFile.h"

namespace velodoc {
namespace {

const std::filesystem::path kPagePath =
    bench::CorpusFolder(VELODOC_CORPUS) / "zh" / "paddle_xfund_zh_val_42.jpg";

struct OneThread {
  OneThread() : previous(cv::getNumThreads()) { cv::setNumThreads(1); }
  ~OneThread() { cv::setNumThreads(previous); }
  int previous;
};

// The page as the engine decodes it; null when the corpus is absent.
CImageProcessor* Page() {
  static CImageProcessor* engine = [] {
    auto* e = new CImageProcessor();
    if (!e->ReadWholeFile(kPagePath) || !e->LoadImageFile(kPagePath, true) || e->Planes().color.Empty()) {
      delete e;
      return static_cast<CImageProcessor*>(nullptr);
    }
    return e;
  }();
  return engine;
}

PageView GreyView(CImageProcessor& e) {
  return PageView{e.Planes().gray.Data(), nullptr, e.Planes().width, e.Planes().height, 8,
                  e.Planes().xDpi,        "page"};
}

void BM_JpegDecodeEncode(benchmark::State& state) {
  OneThread one;
  std::vector<uint8_t> file;
  if (!ReadFileBytes(kPagePath, file, uint64_t{1} << 30)) {
    state.SkipWithError("corpus page absent");
    return;
  }
  EncodeOptions options;
  options.jpegQuality = DefaultProcessSettings().filesave.jpgquality;
  ImageDecoder decoder;
  BmpImage decoded;
  std::vector<uint8_t> again;
  for (auto _ : state) {
    decoder.Decode(file, ImageFormat::kJpeg, decoded);
    EncodeImage(decoded.View(), ImageFormat::kJpeg, options, again);
    benchmark::DoNotOptimize(again.data());
  }
  state.counters["file_kb"] = static_cast<double>(file.size()) / 1024.0;
}
BENCHMARK(BM_JpegDecodeEncode)->Unit(benchmark::kMillisecond);

// The decision as the step makes it: the grey copy turned by whole pixels and
// thickened for each turn.
void BM_Decision(benchmark::State& state) {
  OneThread one;
  CImageProcessor* e = Page();
  if (!e) {
    state.SkipWithError("corpus page absent");
    return;
  }
  const ProcessSettings::Rotatetextdirect settings = DefaultProcessSettings().rotatetextdirect;
  TextDirectionDecision d;
  for (auto _ : state) {
    d = DecideTextDirection(GreyView(*e), settings);
    benchmark::DoNotOptimize(d.angle);
  }
  for (int i = 0; i < 4; ++i) state.counters["s" + std::to_string(90 * i)] = d.scores[i];
}
BENCHMARK(BM_Decision)->Unit(benchmark::kMillisecond);

// The same scores the long way: each orientation turns the colour page and
// takes its grey copy, as the engine's colour path would.
void BM_DecisionPerTurn(benchmark::State& state) {
  OneThread one;
  CImageProcessor* e = Page();
  if (!e) {
    state.SkipWithError("corpus page absent");
    return;
  }
  TextDirectionScores scores{};
  for (auto _ : state) {
    CTextDirectionAnalyzer analyzer;
    for (size_t i = 0; i < kTextTurnAngles.size(); ++i) {
      ImageBuffer colour, grey;
      TurnQuarter(e->Planes().color.Data(), e->Planes().width, e->Planes().height, 24, kTextTurnAngles[i],
                  colour);
      grey = ImageBuffer(colour.width, colour.height, 8);
      GreyPlaneFromBgr(colour.Data(), grey.Data(), colour.width, colour.height);
      TextDirectionAnalyzerRequest r;
      r.page = PageView{grey.Data(), nullptr, grey.width, grey.height, 8, e->Planes().xDpi, "page"};
      r.threshold = 200;
      r.sensitive = true;
      analyzer.Analyze(r);
      scores[i] = analyzer.Score();
    }
    benchmark::DoNotOptimize(scores.data());
  }
  for (int i = 0; i < 4; ++i) state.counters["s" + std::to_string(90 * i)] = scores[i];
}
BENCHMARK(BM_DecisionPerTurn)->Unit(benchmark::kMillisecond);

// One orientation, and its parts: the thickening and the exact turn.
void BM_Part(benchmark::State& state) {
  OneThread one;
  CImageProcessor* e = Page();
  if (!e) {
    state.SkipWithError("corpus page absent");
    return;
  }
  const int part = static_cast<int>(state.range(0));
  ImageBuffer scratch = e->Planes().gray;
  CTextDirectionAnalyzer analyzer;
  TextDirectionAnalyzerRequest r;
  r.page = GreyView(*e);
  r.threshold = 200;
  r.sensitive = true;
  for (auto _ : state) {
    switch (part) {
      case 0: analyzer.Analyze(r); break;
      case 1: CTextDirectionAnalyzer::ThickenStrokes(scratch.Data(), scratch.width, scratch.height); break;
      case 2:
        TurnQuarter(e->Planes().gray.Data(), e->Planes().width, e->Planes().height, 8, -90, scratch);
        break;
    }
    benchmark::DoNotOptimize(scratch.Data());
  }
  static const char* kNames[] = {"analyze_one", "thicken_once", "quarter_turn"};
  state.SetLabel(kNames[part]);
}
BENCHMARK(BM_Part)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc

BENCHMARK_MAIN();
