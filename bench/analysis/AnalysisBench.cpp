// Speed of the component pass against OpenCV's labelling on the same mask,
// and of the joining and thinness tests on a page with many specks.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "analysis/BlankPageDetector.h"
#include "analysis/ComponentUsers.h"
#include "analysis/Components.h"
#include "analysis/PhotoDetector.h"
#include "analysis/TextComponentFinder.h"
#include "bench/analysis/PageFixtures.h"

namespace velodoc::bench {
namespace {

// The OpenCV mask and the component passes share this cut-off, so their times compare labelling of
// the same dark pixels.
constexpr int kThreshold = 160;

// All three pages are built on the first call, whichever one is asked for, and then live until
// exit. Benchmarks fetch their page before the timed loop, so building is not measured. The
// reference is to shared data: a change to the pixels would carry over into later benchmarks. Any
// number other than 0 or 1 gives the speck page.
Page& Fixture(int which) {
  static Page text = TextPage();
  static Page dark = DarkPage();
  static Page specks = TextPage(10000);
  return which == 0 ? text : which == 1 ? dark : specks;
}

// Must follow the same numbering as Fixture, or results would carry the wrong page's name.
const char* FixtureName(int which) {
  return which == 0 ? "text" : which == 1 ? "dark" : "specks10000";
}

// OpenCV's labelling with statistics on the binary mask of the dark test.
void BM_OpenCvConnectedComponents(benchmark::State& state) {
  Page& page = Fixture(static_cast<int>(state.range(0)));
  const int threads = static_cast<int>(state.range(1));
  cv::Mat mask = DarkMask(page.grey, kThreshold);
  // OpenCV's thread count is global to the process, so it is put back after the loop for the
  // benchmarks that follow.
  const int previous = cv::getNumThreads();
  cv::setNumThreads(threads);
  cv::Mat labels, stats, centroids;
  int n = 0;
  for (auto _ : state) {
    // The 8 joins diagonal neighbours too. The output matrices are declared outside the loop, so
    // later iterations can reuse their memory.
    n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    benchmark::DoNotOptimize(n);
  }
  cv::setNumThreads(previous);
  // OpenCV counts the background as label 0, so a result of 5 means 4 components.
  state.counters["components"] = n - 1;
  state.SetLabel(std::string(FixtureName(static_cast<int>(state.range(0)))) +
                 (threads == 1 ? " 1 thread" : " default threads"));
}
BENCHMARK(BM_OpenCvConnectedComponents)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);

// Labelling plus classification: LabelComponents, MeasureComponentBoxes,
// MeasureStrokeGaps, ClassifyTextComponents on the grey plane. keepSide as
// the text-only image sets it: no points for components above the window.
template <class Record>
void LabelAndClassify(benchmark::State& state, int keepSide = ComponentList<Record>::kKeepAllPoints) {
  Page& page = Fixture(static_cast<int>(state.range(0)));
  const ComponentParams params = TextComponentParams(300, kThreshold);
  ComponentList<Record> list;
  list.KeepPointsUpTo(keepSide);
  for (auto _ : state) {
    // The order matters: labelling fills the list, the two measuring calls add to its records, and
    // classification comes last because it judges what they measured.
    LabelComponents(list, page.grey.width, page.grey.height,
                    DarkAtMost{page.grey.Data(), page.grey.Stride(), kThreshold});
    MeasureComponentBoxes(list);
    MeasureStrokeGaps(list, page.grey.Data(), page.grey.Stride(), kThreshold);
    ClassifyTextComponents(list, params.window, params.textKinds);
    benchmark::DoNotOptimize(list.size());
  }
  // Read after the loop, so it is the count of the last iteration.
  state.counters["components"] = static_cast<double>(list.size());
  state.SetLabel(FixtureName(static_cast<int>(state.range(0))));
}
void BM_LabelAndClassifyA(benchmark::State& state) {
  LabelAndClassify<ComponentRecordA>(state);
}
// Differs from the A variant only in the record type, so the gap between the two times is the cost
// of the record.
void BM_LabelAndClassifyB(benchmark::State& state) {
  LabelAndClassify<ComponentRecordB>(state);
}
// Same record and calls as BM_LabelAndClassifyA, but points are kept only up to the window's upper
// limit; the difference shows what storing the points of large components costs.
void BM_LabelAndClassifyWindowPoints(benchmark::State& state) {
  LabelAndClassify<ComponentRecordA>(state, CharacterSizeWindowFor(300).max);
}
BENCHMARK(BM_LabelAndClassifyA)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelAndClassifyWindowPoints)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelAndClassifyB)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Labelling alone.
void BM_LabelOnly(benchmark::State& state) {
  Page& page = Fixture(static_cast<int>(state.range(0)));
  ComponentList<ComponentRecordA> list;
  for (auto _ : state) {
    LabelComponents(list, page.grey.width, page.grey.height,
                    DarkAtMost{page.grey.Data(), page.grey.Stride(), kThreshold});
    benchmark::DoNotOptimize(list.size());
  }
  state.SetLabel(FixtureName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_LabelOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole text chain of the cut-white-borders step, colour plane included.
void BM_TextComponentFinder(benchmark::State& state) {
  Page& page = Fixture(static_cast<int>(state.range(0)));
  CTextComponentFinder finder;
  ImageBuffer colour = page.colour;
  for (auto _ : state) {
    state.PauseTiming();
    // Each Find starts from the same colour pixels, whatever the previous one did to them, and the
    // shared page stays untouched. The copy runs with the clock paused. The request takes
    // colour.Data() afterwards, so its pointer is valid even if the copy moved the storage.
    colour.pixels = page.colour.pixels;
    state.ResumeTiming();
    TextComponentFinderRequest request;
    request.page.gray = page.grey.Data();
    request.page.color = colour.Data();
    request.page.width = page.grey.width;
    request.page.height = page.grey.height;
    request.page.bitDepth = 24;
    request.threshold = kThreshold;
    request.page.dpi = 300;
    finder.Find(request);
  }
  state.counters["type_size_mm"] = finder.DominantTypeSizeMm();
  state.SetLabel(FixtureName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_TextComponentFinder)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// JoinCharacterParts alone on a page with n specks (the kinds are restored
// before every run).
void BM_JoinCharacterParts(benchmark::State& state) {
  const int specks = static_cast<int>(state.range(0));
  Page page = TextPage(specks, 11);
  ComponentAnalysis<ComponentRecordA> analysis;
  const ComponentParams params = TextComponentParams(300, kThreshold);
  // Untimed preparation: the chain yields the classified components and the estimate yields the
  // dominant size, both of which JoinCharacterParts takes as input.
  RunTextComponentChain(analysis, page.grey.Data(), page.grey.Stride(), page.grey.width, page.grey.height,
                        params, true);
  EstimateTypeSize(analysis.components, params.window, 300, analysis.histogram, analysis.dominantSizeMm);
  // Taken after the chain and the estimate, so it holds the kinds exactly as the join first meets
  // them.
  std::vector<int32_t> kinds;
  for (const auto& r : analysis.components) kinds.push_back(r.kind);
  size_t small = 0;
  // The comparison adds 1 or 0: kinds 3, 1, 3 give 2. It counts the state before joining.
  for (int32_t k : kinds) small += k == 3;
  for (auto _ : state) {
    // Without this, the second iteration would join components already altered by the first. It is
    // timed along with the join, at one store per component, and relies on the list keeping its
    // length and order.
    for (size_t i = 0; i < kinds.size(); ++i) analysis.components[i].kind = kinds[i];
    JoinCharacterParts(analysis.components, analysis.dominantSizeMm, 300, true, params.join);
    benchmark::DoNotOptimize(analysis.components[0].kind);
  }
  state.counters["kind3"] = static_cast<double>(small);
  state.counters["components"] = static_cast<double>(kinds.size());
}
BENCHMARK(BM_JoinCharacterParts)->Arg(0)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// IsThinComponent over every component of the speck page that fits the
// window (the strict classification's shape test).
void BM_IsThinComponent(benchmark::State& state) {
  Page& page = Fixture(2);
  ComponentList<ComponentRecordB> list;
  // Labelling and box measuring stay outside the loop; the boxes are needed for the size filter
  // below.
  LabelComponents(list, page.grey.width, page.grey.height,
                  DarkAtMost{page.grey.Data(), page.grey.Stride(), kThreshold});
  MeasureComponentBoxes(list);
  const CharacterSizeWindow window = CharacterSizeWindowFor(300);
  int thin = 0;
  for (auto _ : state) {
    // Reset per iteration so that the counter reports one pass, not the sum of all passes.
    thin = 0;
    for (const auto& r : list) {
      // The longer side decides, so a long narrow rule is skipped although it is thin.
      if (std::max(r.Width(), r.Height()) <= window.max) thin += IsThinComponent(r, 0.25f);
    }
    benchmark::DoNotOptimize(thin);
  }
  // Counts the whole list, including components the size filter skipped.
  state.counters["components"] = static_cast<double>(list.size());
  state.counters["thin"] = thin;
}
BENCHMARK(BM_IsThinComponent)->Unit(benchmark::kMillisecond);

// IsThinComponent on one solid square blob of side n: the count stops once
// the limit is passed, so the cost grows with the area, not area x side.
void BM_IsThinSolidBlob(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Filled with 0, which is under the limit of 128, so the whole image becomes a single component
  // and list[0] is that square.
  ImageBuffer grey(n, n, 8, 0);
  ComponentList<ComponentRecordA> list;
  LabelComponents(list, n, n, DarkAtMost{grey.Data(), grey.Stride(), 128});
  MeasureComponentBoxes(list);
  for (auto _ : state) benchmark::DoNotOptimize(IsThinComponent(list[0]));
}
// Each step makes the side 4 times longer and the area 16 times larger: time growing with area
// rises about 16-fold per step, with area x side it would be 64-fold.
BENCHMARK(BM_IsThinSolidBlob)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The blank-page step by text and by threshold.
void BM_BlankPage(benchmark::State& state) {
  Page& page = Fixture(static_cast<int>(state.range(0)));
  CBlankPageDetector detector;
  ProcessSettings::Rmblankpage s;
  // The second argument picks the method: 2 is by text, 1 by threshold, as the label below
  // reports.
  s.type = static_cast<int>(state.range(1));
  for (auto _ : state) {
    RunBlankPageStep(detector, ReaderViewOf(page.grey, &page.colour), s);
  }
  state.SetLabel(std::string(FixtureName(static_cast<int>(state.range(0)))) +
                 (s.type == 2 ? " by text" : " by threshold"));
}
BENCHMARK(BM_BlankPage)->Args({0, 2})->Args({1, 2})->Args({0, 1})->Unit(benchmark::kMillisecond);

// Photo detection as background colour removal calls it.
void BM_PhotoDetector(benchmark::State& state) {
  Page& page = Fixture(static_cast<int>(state.range(0)));
  CPhotoDetector detector;
  // Copied once before timing, so the detector reads its grey plane from here and not from the
  // shared page.
  ImageBuffer grey = page.grey;
  for (auto _ : state) {
    PhotoDetectorRequest r;
    r.page.gray = grey.Data();
    r.page.color = page.colour.Data();
    r.page.width = grey.width;
    r.page.height = grey.height;
    r.page.bitDepth = 24;
    r.openingPasses = 2;
    detector.Detect(r);
  }
  state.SetLabel(FixtureName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_PhotoDetector)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc::bench

// Stands outside the namespaces because it defines the global main. The BENCHMARK lines above have
// registered their functions by the time it runs.
BENCHMARK_MAIN();
