// Speed of the edge operations on a generated 2480 x 3508 page at 300 DPI:
// the content search and the white-border cut, content centring (all objects
// and text only), the fixed output size, and the four searches of the cut by
// background colour on the page lying on a black scanner bed.
#include <benchmark/benchmark.h>

#include <cstring>

#include "analysis/BkColorEdgeCutter.h"
#include "analysis/ContentCenter.h"
#include "analysis/OutputSize.h"
#include "analysis/WhiteBorders.h"
#include "bench/analysis/PageFixtures.h"

namespace velodoc::bench {
namespace {

Page& TextFixture() {
  static Page page = TextPage(200);
  return page;
}

// The text page shrunk by a black frame of 150 px: a sheet on the bed.
ImageBuffer& SheetOnBed() {
  static ImageBuffer bed = [] {
    ImageBuffer b = TextFixture().colour;
    for (int y = 0; y < b.height; ++y) {
      uint8_t* row = b.Row(y);
      if (y < 150 || y >= b.height - 150) {
        std::memset(row, 0, static_cast<size_t>(b.width) * 3);
        continue;
      }
      std::memset(row, 0, 150 * 3);
      std::memset(row + static_cast<size_t>(b.width - 150) * 3, 0, 150 * 3);
    }
    return b;
  }();
  return bed;
}

PageView ViewOf(ImageBuffer& b) {
  PageView v;
  v.width = b.width;
  v.height = b.height;
  v.bitDepth = b.bitCount;
  (b.bitCount == 24 ? v.color : v.gray) = b.Data();
  return v;
}

ImageBuffer& Plane(bool colour) {
  return colour ? TextFixture().colour : TextFixture().grey;
}

void BM_FindContentEdges(benchmark::State& state) {
  ImageBuffer& page = Plane(state.range(0) != 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindContentEdges(page.Data(), page.width, page.height, page.bitCount, {}));
  }
}
BENCHMARK(BM_FindContentEdges)->ArgName("colour")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CutWhiteBorders(benchmark::State& state) {
  ImageBuffer& page = Plane(state.range(0) != 0);
  WhiteBorderRequest r;
  r.page = ViewOf(page);
  r.marginLeft = r.marginRight = r.marginTop = r.marginBottom = 33;
  for (auto _ : state) {
    ImageBuffer crop;
    ContentEdges edges;
    benchmark::DoNotOptimize(page.bitCount == 24 ? CutWhiteBorders(r, crop, edges)
                                                 : CutWhiteBordersGray(r, crop, edges));
  }
}
BENCHMARK(BM_CutWhiteBorders)->ArgName("colour")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The centring of a copy of the page (the copy is made outside the timing).
void BM_CenterPageContent(benchmark::State& state) {
  const bool colour = state.range(0) != 0;
  ProcessSettings::Center s;
  s.type = 3;
  s.allobj = state.range(1) != 0 ? 1 : 0;
  CContentCenter finder;
  for (auto _ : state) {
    state.PauseTiming();
    ImageBuffer page = Plane(colour);
    state.ResumeTiming();
    CenterPageContent(finder, ViewOf(page), s);
  }
}
BENCHMARK(BM_CenterPageContent)
    ->ArgNames({"colour", "allobj"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

void BM_FitOutputSize(benchmark::State& state) {
  ImageBuffer& page = Plane(state.range(0) != 0);
  OutputSizeRequest r;
  r.page = ViewOf(page);
  r.output.cutside = static_cast<int32_t>(state.range(1));
  r.output.sizetype = 1;
  r.widthPx = 2400;  // cut 40 columns at each side, pad 16 rows
  r.heightPx = 3540;
  r.output.maintainhw = 0;
  for (auto _ : state) {
    ImageBuffer canvas;
    benchmark::DoNotOptimize(page.bitCount == 24 ? FitOutputSizeRgb(r, canvas) : FitOutputSize(r, canvas));
  }
}
BENCHMARK(BM_FitOutputSize)
    ->ArgNames({"colour", "cutside"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_CutEdgeByBkColor(benchmark::State& state) {
  BkColorEdgeCutterRequest r;
  r.page = ViewOf(SheetOnBed());
  r.white = 1;
  r.searchType = static_cast<int32_t>(state.range(0));
  CBkColorEdgeCutter cutter;
  for (auto _ : state) {
    ImageBuffer cut;
    benchmark::DoNotOptimize(cutter.CutEdgeByBkColor(r, cut));
  }
}
BENCHMARK(BM_CutEdgeByBkColor)->ArgName("type")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc::bench

BENCHMARK_MAIN();
