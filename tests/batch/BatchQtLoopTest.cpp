// Whole batches under a Qt event loop, the way the window drives the
// controller: the pump is drained by queued calls and its timer by a QTimer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "BatchTestSupport.h"
#include "app/BatchPumpQt.h"
#include "core/Messages.h"

using namespace velodoc;
using namespace velodoc::batchtest;

namespace {

// Built on the first call and shared by both tests until the process ends; argc and argv are
// static too because QCoreApplication keeps referring to them.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "batch_qt_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Runs the event loop until `done` holds (checked every 10 ms); false on time-out.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
  QCoreApplication& app = App();
  QTimer poll;
  // exec() returns the code given to exit(), so 0 here means `done` held and the 1 below means
  // time ran out. The check runs between events on the loop's own thread.
  QObject::connect(&poll, &QTimer::timeout, &app, [&] {
    if (done()) app.exit(0);
  });
  poll.start(10);
  QTimer limit;  // local, so that it cannot end a later loop
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &app, [&] { app.exit(1); });
  limit.start(timeoutMs);
  return app.exec() == 0;
}

}  // namespace

TEST(BatchQtLoop, AWholeBatchRunsUnderTheEventLoop) {
  App();
  TempDir dir("qtloop");
  // Pages 3, 13, 23 and 33 are broken, which gives the 4 failures expected below.
  for (int i = 0; i < 40; ++i)
    WriteFile(dir.path() / ("in/s" + std::to_string(i % 3) + "/p" + std::to_string(i) + ".jpg"),
              i % 10 == 3 ? std::string("broken") : GoodPage("jpg", std::to_string(i)));
  Harness h;
  // Declared after the harness, so it is destroyed first, while the pump it refers to still
  // exists.
  CBatchPumpDriver driver(h.controller.Pump());
  h.Folders(PathToUtf8(dir.path() / "in"), PathToUtf8(dir.path() / "out"));
  h.view.inputs.concurrency = 8;
  h.controller.StartOrStop();
  ASSERT_TRUE(RunLoopUntil([&] { return !h.controller.PoolAlive(); }));
  EXPECT_EQ(h.controller.Processed(), 40);
  EXPECT_EQ(h.controller.Failed(), 4);
  // rfind from position 0 matches only at the start, so the elapsed time that follows is not
  // compared.
  EXPECT_EQ(h.view.LastProgress().rfind("**********处理完成,总共处理了 40 张, 其中失败4张.用了 ", 0), 0u);
  EXPECT_EQ(h.view.runStates.back(), 0);
}

TEST(BatchQtLoop, AutoDetectRescansOnTheTimerAndStopsOnToggle) {
  App();
  TempDir dir("qtauto");
  const fs::path in = dir.path() / "in";
  WriteFile(in / "a.jpg", GoodPage("jpg", "a"));
  Harness h;
  CBatchPumpDriver driver(h.controller.Pump());
  h.Folders(PathToUtf8(in), PathToUtf8(dir.path() / "out"));
  h.view.inputs.autoDetect = true;
  h.controller.StartOrStop();
  const std::string late = PathToUtf8(dir.path() / "out/in/late.jpg");
  // Waiting for a.jpg to finish puts late.jpg after the first scan; the test never asks for a
  // rescan itself, so only the timer can find it.
  ASSERT_TRUE(RunLoopUntil([&] { return h.controller.JobTable().CountDoneJobs() == 1; }));
  WriteFile(in / "late.jpg", GoodPage("jpg", "late"));
  ASSERT_TRUE(RunLoopUntil([&] { return h.factory.world.WriteCount(late) == 1; }, 10000));
  // Posted rather than called, so the stop arrives through the event loop.
  h.controller.Pump().Post(WM_TOGGLE_BATCH);
  ASSERT_TRUE(RunLoopUntil([&] { return !h.controller.PoolAlive(); }));
  EXPECT_EQ(h.view.startButton.back().first, "正结束，请等待");
  EXPECT_EQ(h.view.runStates.back(), 0);
  EXPECT_FALSE(h.controller.Pump().HasTimer(kRescanTimerId));
}
