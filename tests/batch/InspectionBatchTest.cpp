// Inspection batches over the real inspection model: the result file a run
// writes, continuing it, stopping mid-run, and the runs that write nothing.
#include <gtest/gtest.h>

#include "app/InspectionResults.h"
#include "inspection/InspectionModel.h"
#include "tests/batch/BatchTestSupport.h"

using namespace velodoc;
using namespace velodoc::batchtest;

namespace {

// Ties the real model to a fake engine, which supplies the measurements, and a recording view.
// Inspect runs a batch to its end, while Start and RunUntilIdle are separate so that a test can
// step in between. WrittenPaths then reads the file back from disk.
struct InspectionHarness {
  explicit InspectionHarness(const fs::path& work) {
    fs::create_directories(work);
    model.SetWorkFolder(work);
    // Two checks are reported here, but the result header is expected to carry only kCheckSkew.
    factory.world.measurements.checkBits = kCheckSkew | kCheckDpi;
    // The value has three decimals on purpose of the check below: it reads back from the result
    // file as 0.13.
    factory.world.measurements.skewAngle = 0.126f;
    factory.world.measurements.dpi = 300;
    factory.world.measurements.width = 2480;
    factory.world.measurements.height = 3508;
  }
  // Inspects `folder` with the resume file (empty: none) and waits for the end.
  bool Inspect(const fs::path& folder, const std::string& resume = {}) {
    Start(folder, resume);
    return RunUntilIdle();
  }
  // The resume path and the inputs must be in place before StartOrStop reads them. That call is a
  // toggle, so Start is meant for an idle controller; during a run it would stop the batch.
  void Start(const fs::path& folder, const std::string& resume, int workers = 2) {
    model.ResumeResultPath() = resume;
    view.inputs.srcDir = PathToUtf8(folder);
    view.inputs.processTab = false;
    view.inputs.concurrency = workers;
    view.inputs.continuationFile = model.ResumeResultPath();
    controller.StartOrStop();
  }
  bool RunUntilIdle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Both conditions are needed: messages can still be queued after the last worker has gone, and
    // the run is over only once they are handled. A run that hangs gives false after 60 seconds
    // instead of blocking the test.
    while (controller.PoolAlive() || controller.Pump().QueuedCount() != 0) {
      if (std::chrono::steady_clock::now() > until) return false;
      controller.Pump().PumpFor(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The paths of the file the last run wrote, in file order.
  std::vector<std::string> WrittenPaths(DetectResultHeader* header = nullptr) {
    DetectResultBrowser browser;
    CDetectResultList list;
    // Anything but a file with items fails here, so call this only after a run that wrote one.
    EXPECT_EQ(ReadCheckResultFile(browser, PathToUtf8(model.LastResultFile()), list), DetectFileRead::kItems);
    if (header) *header = browser.header;
    std::vector<std::string> paths;
    for (const DetectResultItem& item : list) paths.push_back(item.path);
    return paths;
  }
  std::vector<std::string> Inspected() {
    // Worker threads add to the call log, so it is read and cleared under its lock. Clearing makes
    // each call report only the images inspected since the previous one.
    std::lock_guard<std::mutex> l(factory.world.lock);
    std::vector<std::string> out;
    for (const auto& [source, calls] : factory.world.calls) {
      if (std::find(calls.begin(), calls.end(), "InspectImage") != calls.end())
        out.push_back(GetFileNameFromPath(source));
    }
    factory.world.calls.clear();
    return out;
  }

  // The order of the members matters: the model refers to the settings and its clock to `writes`,
  // and the controller refers to the view, the factory and the results. Being last, the controller
  // is destroyed first.
  SettingsGuard guard;
  DetectSettings settings;
  int writes = 0;  // each write one second later: a new file name
  CInspectionModel model{settings, [this] {
                           std::tm t{};
                           t.tm_year = 124;
                           t.tm_mday = 1;
                           t.tm_sec = writes++;
                           return t;
                         }};
  CInspectionResults results{model};
  RecordingView view;
  FakeEngineFactory factory;
  CBatchController controller{view, factory, &results, Harness::Defaults({})};
};

using V = std::vector<std::string>;

}  // namespace

TEST(InspectionBatch, ARunWritesItsFileAndAContinuationInspectsOnlyNewImages) {
  TempDir dir("inspectrun");
  const fs::path src = dir.path() / "卷一";
  for (const char* f : {"a.jpg", "b.jpg", "sub/c.jpg"}) WriteFile(src / f, GoodPage("jpg", f));
  InspectionHarness h(dir.path() / "work");
  ASSERT_TRUE(h.Inspect(src));
  EXPECT_EQ(h.Inspected(), (V{"a.jpg", "b.jpg", "c.jpg"}));
  ASSERT_FALSE(h.model.LastResultFile().empty());
  EXPECT_EQ(h.model.LastResultFile().parent_path(), dir.path() / "work/check");
  DetectResultHeader header;
  const V first = h.WrittenPaths(&header);
  // Two workers finish in no fixed order, so a sorted copy is compared. `first` keeps the file's
  // own order for the continuation below.
  V sorted = first;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (V{"a.jpg", "b.jpg", "sub/c.jpg"}));
  EXPECT_EQ(header.path, PathToUtf8(src));
  EXPECT_EQ(header.searchcnt, 3);
  EXPECT_EQ(header.detectcnt, 3);
  EXPECT_EQ(header.type, kCheckSkew) << "the criteria's items, not the engine's";
  DetectResultBrowser browser;
  CDetectResultList read;
  ReadCheckResultFile(browser, PathToUtf8(h.model.LastResultFile()), read);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].type, 0x81);
  EXPECT_FLOAT_EQ(read[0].angle, 0.13f);
  EXPECT_EQ(read[0].w, 2480);
  EXPECT_EQ(read[0].manualproc, kManualPasses);

  // A later session continues the file: it is read, and its images are done,
  // before any worker takes a job; only the new image is inspected, and the
  // new file lists all four.
  const std::string earlier = PathToUtf8(h.model.LastResultFile());
  WriteFile(src / "sub/d.jpg", GoodPage("jpg", "d"));
  InspectionHarness later(dir.path() / "work");
  // The new harness counts its writes from 0 again, which would give its file the same time, and
  // so the same name, as the earlier one.
  later.writes = 10;
  std::atomic<int> doneAtFirstRun{-1};
  later.factory.world.onRun = [&](const std::string&) {
    // Only the first worker to arrive finds -1 and stores its count; later exchanges fail. A
    // failed exchange overwrites `expected`, so it is set anew in each call.
    int expected = -1;
    doneAtFirstRun.compare_exchange_strong(expected, later.controller.JobTable().CountDoneJobs());
  };
  ASSERT_TRUE(later.Inspect(src, earlier));
  EXPECT_EQ(doneAtFirstRun.load(), 3) << "the listed images were done before the first worker ran";
  EXPECT_EQ(later.Inspected(), (V{"d.jpg"}));
  EXPECT_EQ(later.model.Browser().currentFile, earlier);
  EXPECT_NE(PathToUtf8(later.model.LastResultFile()), earlier);
  const V all = later.WrittenPaths(&header);
  EXPECT_EQ(all, (V{first[0], first[1], first[2], "sub/d.jpg"})) << "file order kept";
  EXPECT_EQ(header.detectcnt, 4);
  // Compares only the beginning of the text, since the seconds at its end vary. The 4 includes the
  // three images taken over from the earlier file.
  EXPECT_EQ(later.view.LastProgress().rfind("**********质检完成,总共检测了 4 张", 0), 0u)
      << later.view.LastProgress();

  // A resume file of another folder empties the list: everything is inspected.
  DetectResultHeader other = header;
  // Only the header's folder differs; the items still name a.jpg, b.jpg and sub/c.jpg. Matching
  // names alone must therefore not count as done.
  other.path = PathToUtf8(dir.path() / "elsewhere");
  const fs::path foreign = dir.path() / "foreign.xml";
  ASSERT_TRUE(WriteDetectResultXml(foreign, other, read));
  ASSERT_TRUE(later.Inspect(src, PathToUtf8(foreign)));
  EXPECT_EQ(later.Inspected(), (V{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
  EXPECT_EQ(later.WrittenPaths().size(), 4u);
}

TEST(InspectionBatch, StoppedMidRunTheImagesInHandAreBookedAndWritten) {
  TempDir dir("inspectstop");
  WritePages(dir.path() / "in", 6);
  InspectionHarness h(dir.path() / "work");
  Gate gate;
  h.factory.world.onRun = [&gate](const std::string&) { gate.Wait(); };
  h.Start(dir.path() / "in", {}, 2);
  // Waits until both workers hold an image. Stopping earlier could catch them before they had
  // taken one, and the count of 2 would not be certain.
  ASSERT_TRUE(gate.WaitForWaiting(2));
  h.controller.StartOrStop();  // stop: the two in hand are finished
  // The gate opens only after the stop, so neither worker can go on to a third of the six images.
  gate.Open();
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_EQ(h.controller.WorkerThreads(), 0) << "joined";
  EXPECT_EQ(h.controller.Processed(), 2);
  EXPECT_EQ(h.WrittenPaths().size(), 2u) << "what was measured is written";
}

TEST(InspectionBatch, NoCheckOrNoImageWritesNoFile) {
  TempDir dir("inspectnone");
  WritePages(dir.path() / "in", 2);
  fs::create_directories(dir.path() / "empty");
  InspectionHarness h(dir.path() / "work");
  h.factory.world.measurements.checkBits = 0;
  ASSERT_TRUE(h.Inspect(dir.path() / "in"));
  EXPECT_EQ(h.controller.Processed(), 2);
  // Both images were processed, yet without any check there is nothing to write.
  EXPECT_TRUE(h.model.LastResultFile().empty());

  // The check is switched back on, so that the lack of images is the only reason left for writing
  // nothing.
  h.factory.world.measurements.checkBits = kCheckSkew;
  ASSERT_TRUE(h.Inspect(dir.path() / "empty"));
  EXPECT_TRUE(h.model.LastResultFile().empty());
  // Even the folder for result files is not created until there is a file to put in it.
  EXPECT_FALSE(fs::exists(dir.path() / "work/check"));
}
