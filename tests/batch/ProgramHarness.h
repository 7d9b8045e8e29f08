#pragma once
// The batch controller over the program's own engines and a recording view.
#include <chrono>
#include <filesystem>
#include <memory>

#include "app/PageEngine.h"
#include "tests/batch/BatchTestSupport.h"

namespace velodoc::batchtest {

struct ProgramHarness {
  SettingsGuard guard;
  RecordingView view;
  std::unique_ptr<IPageEngineFactory> engines = MakeProgramEngineFactory();
  CBatchController controller{view, *engines, nullptr, Options()};

  static BatchControllerOptions Options() {
    BatchControllerOptions o;
    o.processorCount = 8;
    o.appName = "velodoc";
    return o;
  }
  bool RunUntilIdle(std::chrono::seconds timeout = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (controller.PoolAlive() || controller.Pump().QueuedCount() != 0) {
      if (std::chrono::steady_clock::now() > until) return false;
      controller.Pump().PumpFor(std::chrono::milliseconds(20));
    }
    return true;
  }
  // Processes the tree below `in` (every image again, three workers) into the
  // separate output folder `out` and waits until the batch is over; false on a
  // timeout.
  bool ProcessTree(const std::filesystem::path& in, const std::filesystem::path& out) {
    view.inputs.srcDir = PathToUtf8(in);
    view.inputs.dstDir = PathToUtf8(out);
    view.inputs.saveToNewDir = true;
    view.inputs.includeSubDirs = true;
    view.inputs.reprocessAll = true;
    view.inputs.concurrency = 3;
    controller.StartOrStop();
    return RunUntilIdle();
  }
};

}  // namespace velodoc::batchtest
