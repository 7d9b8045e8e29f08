#pragma once
// What the batch benchmarks share: a view that shows nothing but its message
// boxes, one timed processing batch of the controller over a folder, and the
// median of the repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/BatchController.h"
#include "core/Files.h"

namespace velodoc::bench {

class QuietView : public IBatchView {
 public:
  BatchInputs inputs;
  BatchInputs ReadBatchInputs() override { return inputs; }
  void ShowMessageBox(const std::string& text, const std::string&) override {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  void SetProgressText(const std::string&) override {}
  void SetStatusText(const std::string&) override {}
  void ShowRunState(int) override {}
  void SetStartButton(const std::string&, bool) override {}
};

struct TimedBatch {
  int processed = 0;
  int failed = 0;
  double seconds = 0.0;  // from the start to the last message handled
};

// One processing batch of every page of `src` into the emptied folder `dst`
// (saved there, every page processed again) with `workers` workers; only the
// batch itself is timed.
inline TimedBatch RunTimedBatch(benchmark::State& state, IPageEngineFactory& engines, const fs::path& src,
                                const fs::path& dst, int workers, const BatchControllerOptions& options) {
  state.PauseTiming();
  std::error_code ec;
  fs::remove_all(dst, ec);
  fs::create_directories(dst);
  QuietView view;
  view.inputs.srcDir = PathToUtf8(src);
  view.inputs.dstDir = PathToUtf8(dst);
  view.inputs.saveToNewDir = true;
  view.inputs.reprocessAll = true;
  view.inputs.concurrency = workers;
  view.inputs.processTab = true;
  CBatchController controller(view, engines, nullptr, options);
  state.ResumeTiming();

  const auto start = std::chrono::steady_clock::now();
  controller.StartOrStop();
  while (controller.PoolAlive() || controller.Pump().QueuedCount() != 0)
    controller.Pump().PumpFor(std::chrono::milliseconds(50));
  TimedBatch run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.processed = controller.Processed();
  run.failed = controller.Failed();
  return run;
}

// The middle value (the upper of the two middle ones of an even count); 0 for
// none.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace velodoc::bench
