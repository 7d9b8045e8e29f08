// The manual window's steps on a generated 300-DPI A4 page, colour and grey,
// one thread: every step type as the window runs it (reload of the display
// copy, the step, the new display copy, the snapshot), the step's own cost
// without the work, undo and redo, and the process's memory after 10 and
// after 25 steps.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench/manual/ManualPageFile.h"
#include "engine/ImageProcessor.h"
#include "engine/ManualSteps.h"
#include "manual/ManualModel.h"
#include "platform/imagefile/ImageFile.h"

namespace velodoc {
namespace {

namespace fs = std::filesystem;

class QuietView : public IManualView {
 public:
  void ShowStatus(const std::string&) override {}
  void ShowPicture(const ImageBuffer&, bool) override {}
  void ShowHistoryRows(const std::vector<std::string>&) override {}
};

std::unique_ptr<ManualOperation> StepOf(int type, const ManualPageSettings& pages) {
  switch (type) {
    case kManualTurn: return BuildTurn(90.0f, pages);
    case kManualEraseInside:
    case kManualEraseOutside:
    case kManualCrop: return BuildBoxOperation(type, 200, 200, 2200, 3200, pages);
    case kManualPencil: {
      std::vector<ManualPoint> points;
      for (int i = 0; i < 200; ++i) points.push_back({300 + 8 * i, 1500 + (i % 20) * 10});
      return BuildPencil(std::move(points));
    }
    default: return BuildManualOperation(type, pages);
  }
}

// One step of a type as the window runs it, each from the original.
void BM_Step(benchmark::State& state) {
  const bool colour = state.range(1) != 0;
  const int type = static_cast<int>(state.range(0));
  QuietView view;
  ManualPageSettings pages;
  CManualModel model(view, pages);
  if (!model.LoadFile(bench::ManualPageFile(colour))) {
    state.SkipWithError("page not loaded");
    return;
  }
  const std::string name = StepOf(type, pages)->name;
  for (auto _ : state) {
    state.PauseTiming();
    model.OnHistoryClick(0);
    auto op = StepOf(type, pages);
    state.ResumeTiming();
    model.AddOperation(std::move(op));
  }
  state.SetLabel(std::string(colour ? "colour " : "grey ") + name);
}

void StepArgs(benchmark::internal::Benchmark* b) {
  for (int colour : {1, 0})
    for (int type = 1; type < kManualTypeCount; ++type)
      if (ManualTypeRunsStep(type)) b->Args({type, colour});
}
BENCHMARK(BM_Step)->Apply(StepArgs)->Unit(benchmark::kMillisecond)->Iterations(3);

// The step's own cost: the reload of the display copy, the new display copy
// and the snapshot, with no work between.
void BM_StepOwnCost(benchmark::State& state) {
  const bool colour = state.range(0) != 0;
  CImageProcessor e;
  const fs::path path = bench::ManualPageFile(colour);
  if (!e.ReadWholeFile(path) || !e.LoadImageFile(path, true)) {
    state.SkipWithError("page not loaded");
    return;
  }
  ImageBuffer display = GetDisplayImage(e);
  for (auto _ : state) {
    ReloadFromSnapshot(e, display.Data(), display.width, display.height);
    display = GetDisplayImage(e);
    ImageBuffer snapshot = display;
    benchmark::DoNotOptimize(snapshot.Data());
  }
  state.SetLabel(colour ? "colour" : "grey");
}
BENCHMARK(BM_StepOwnCost)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Undo or redo: one entry back or forward, alternately.
void BM_UndoRedo(benchmark::State& state) {
  const bool colour = state.range(0) != 0;
  QuietView view;
  ManualPageSettings pages;
  CManualModel model(view, pages);
  if (!model.LoadFile(bench::ManualPageFile(colour))) {
    state.SkipWithError("page not loaded");
    return;
  }
  model.AddOperation(StepOf(kManualCrop, pages));
  bool back = true;
  for (auto _ : state) {
    if (back)
      model.Undo();
    else
      model.Redo();
    back = !back;
  }
  state.SetLabel(colour ? "colour" : "grey");
}
BENCHMARK(BM_UndoRedo)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The resident memory in MiB.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
    std::string rest;
    std::getline(status, rest);
  }
  return 0;
}

// The memory after 10 and after 25 cheap steps: the history holds ten
// snapshots, so it stops growing after the tenth.
void BM_HistoryMemory(benchmark::State& state) {
  const bool colour = state.range(0) != 0;
  double after10 = 0, after25 = 0;
  for (auto _ : state) {
    QuietView view;
    ManualPageSettings pages;
    CManualModel model(view, pages);
    model.LoadFile(bench::ManualPageFile(colour));
    for (int i = 1; i <= 25; ++i) {
      model.AddOperation(StepOf(kManualEraseInside, pages));
      if (i == 10) after10 = ResidentMiB();
    }
    after25 = ResidentMiB();
  }
  state.counters["MiB_after_10"] = after10;
  state.counters["MiB_after_25"] = after25;
  state.SetLabel(colour ? "colour" : "grey");
}
BENCHMARK(BM_HistoryMemory)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc

BENCHMARK_MAIN();
