#pragma once
// The batch controller over the program's own engines and a recording view.
#include <chrono>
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
};

}  // namespace velodoc::batchtest
