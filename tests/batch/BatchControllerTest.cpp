/*
 * Drives the batch controller through whole runs against fake engines, a recording view and real
 * files in temporary folders. A typical test fills in the view's inputs, calls StartOrStop or
 * StartBatch, and pumps messages with RunUntilIdle, because the workers' results are booked when
 * their messages are dispatched on the test's own thread. What the workers did is then read from
 * the fake world's call log, its counters and the disk, and what a user would see from the
 * recording view. Tests that need workers in mid-image hold them at a Gate, which has to be opened
 * before waiting for idle, or the wait cannot succeed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "BatchTestSupport.h"
#include "app/BatchController.h"
#include "core/Messages.h"

using namespace velodoc;
using namespace velodoc::batchtest;

namespace {

// The relative paths of the sources that reached an engine.
std::vector<std::string> SourcesSeen(FakeWorld& world, const std::string& root) {
  // Worker threads write to the same log, so it is read under the world's own lock.
  std::lock_guard<std::mutex> l(world.lock);
  std::vector<std::string> out;
  for (const auto& [source, calls] : world.calls) {
    // A source with no recorded call is left out. The root is cut off by length, so it must be
    // given without a trailing slash: /t/box/s/b.jpg under /t/box becomes /s/b.jpg. Callers
    // compare the result with a list in path order, so the iteration order of the log matters.
    if (!calls.empty()) out.push_back(source.substr(root.size()));
  }
  return out;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

// ---------------------------------------------------------------- start checks

TEST(BatchStart, RefusalsInOrder) {
  TempDir dir("checks");
  const fs::path src = dir.path() / "in";
  WriteFile(src / "a.jpg", GoodPage("jpg", "a"));
  fs::create_directories(src / "sub");
  fs::create_directories(dir.path() / "out");
  // Its path begins with the text of the source path, "in", without lying inside it. A nesting
  // check on bare string prefixes would refuse this folder, and the row that uses it expects a
  // start.
  fs::create_directories(dir.path() / "input");
  WriteFile(dir.path() / "file", "x");
  fs::create_directory_symlink(src / "sub", dir.path() / "link_into_src");
  const std::string s = PathToUtf8(src);

  // One start attempt: the inputs, and the text of the box that must refuse them.
  struct Case {
    std::string src, dst;
    bool saveToNew;
    const char* text;  // nullptr: the start goes ahead
  };
  // The source rows leave the destination empty, so the source has to be judged first. The last
  // row shows that an empty destination is accepted when results are not saved to a new folder.
  const std::vector<Case> cases = {
      {"", "", false, "请选择要处理的图片所在文件夹."},
      {PathToUtf8(dir.path() / "missing"), "", false, "要处理的目录 不存在."},
      {PathToUtf8(dir.path() / "file"), "", false, "要处理的目录 不存在."},
      {"/", "", false, "要处理的目录 不能是根目录."},
      {s, "", true, "请选择要保存到的文件夹."},
      {s, PathToUtf8(dir.path() / "missing"), true, "保存到目录 不存在."},
      {s, PathToUtf8(dir.path() / "file"), true, "保存到目录 不存在."},
      {s, "/", true, "保存到目录 不能是根目录."},
      {s, s + "/sub", true, "保存目录 和 原目录 不能互为 子目录."},
      {s + "/sub", s, true, "保存目录 和 原目录 不能互为 子目录."},
      // Not nested as texts, but the link leads into the source.
      {s, PathToUtf8(dir.path() / "link_into_src"), true, "保存目录 和 原目录 不能互为 子目录."},
      {s, s + "/sub/..", true, nullptr},  // the same folder
      {s, s, true, nullptr},
      {s, PathToUtf8(dir.path() / "input"), true, nullptr},
      {s, PathToUtf8(dir.path() / "out"), true, nullptr},
      {s, "", false, nullptr},
  };
  for (const Case& c : cases) {
    // A new harness for each row keeps the boxes and the run state of one attempt out of the next.
    Harness h;
    h.view.inputs.srcDir = c.src;
    h.view.inputs.dstDir = c.dst;
    h.view.inputs.saveToNewDir = c.saveToNew;
    h.view.inputs.concurrency = 2;
    h.controller.StartOrStop();
    if (c.text) {
      // ASSERT and not EXPECT, because the next lines index the first box. Exactly one box also
      // shows that a refusal ends the checks and does not go on to report a second problem.
      ASSERT_EQ(h.view.boxes.size(), 1u) << c.src << " -> " << c.dst;
      EXPECT_EQ(h.view.boxes[0].first, c.text) << c.src << " -> " << c.dst;
      EXPECT_EQ(h.view.boxes[0].second, "提示");
      EXPECT_FALSE(h.controller.PoolAlive());
      EXPECT_EQ(h.controller.RunState(), 0);
      // A refused start must not even flash the busy state in the view.
      EXPECT_TRUE(h.view.runStates.empty());
    } else {
      // The streamed text is evaluated when the check fails, and then there is a box to index, so
      // boxes[0] is not touched on an empty list.
      EXPECT_TRUE(h.view.boxes.empty()) << c.src << " -> " << c.dst << ": " << h.view.boxes[0].first;
      EXPECT_TRUE(h.controller.PoolAlive());
      ASSERT_TRUE(h.RunUntilIdle());
    }
  }
}

TEST(BatchStart, AnOperationIsNeededForProcessingOnly) {
  TempDir dir("needop");
  WriteFile(dir.path() / "a.jpg", GoodPage("jpg", "a"));
  {
    Harness h;
    // Correction is the one operation the harness leaves on for this start, so switching it off
    // leaves nothing to do.
    TheProcessSettings().correct.on = 0;
    h.Folders(dir.str(), "");
    h.controller.StartOrStop();
    ASSERT_EQ(h.view.boxes.size(), 1u);
    EXPECT_EQ(h.view.boxes[0].first, "至少要选择一种操作.");
  }
  {
    Harness h;
    TheProcessSettings().correct.on = 0;
    TheProcessSettings().edgeop.choice = 2;  // an edge step counts
    h.Folders(dir.str(), "");
    h.controller.StartOrStop();
    EXPECT_TRUE(h.view.boxes.empty());
    ASSERT_TRUE(h.RunUntilIdle());
  }
  {
    Harness h({}, true);
    TheProcessSettings().correct.on = 0;
    h.Folders(dir.str(), "");
    // The settings are the same as in the refused block above. The tab alone makes the difference,
    // so the demand for an operation belongs to processing.
    h.view.inputs.processTab = false;  // an inspection
    h.controller.StartOrStop();
    EXPECT_TRUE(h.view.boxes.empty());
    ASSERT_TRUE(h.RunUntilIdle());
  }
}

// ----------------------------------------------------------------- candidates

TEST(BatchCandidates, FiltersOfTheFileList) {
  TempDir dir("cands");
  const fs::path box = dir.path() / "box";
  for (const char* f : {"a.jpg", "s1/b.jpg", "s1/s1/old.jpg", "box/earlier.jpg", "x_tmpformultiframe/0.tif",
                        "s2/box/c.jpg", "s2/c.png"})
    WriteFile(box / f, GoodPage(FileExtensionOf(f), f));
  // box/box and s1/s1 have both the mark and their parent's name. s2/box has neither, so c.jpg
  // below it stays a candidate although the folder is called like the source folder.
  MarkAsOutputFolder(box / "box");
  MarkAsOutputFolder(box / "s1/s1");
  const std::string root = PathToUtf8(box);

  // Beside the sources: the marked folders named like their parent are earlier outputs.
  {
    Harness h;
    h.Folders(root, "");
    h.controller.StartOrStop();
    ASSERT_TRUE(h.RunUntilIdle());
    EXPECT_EQ(SourcesSeen(h.factory.world, root),
              (std::vector<std::string>{"/a.jpg", "/s1/b.jpg", "/s2/box/c.jpg", "/s2/c.png"}));
  }
  // Without subfolders only the files directly in the source folder.
  {
    Harness h;
    h.Folders(root, "");
    h.view.inputs.includeSubDirs = false;
    // The blocks share one tree, and the first one left an output for a.jpg. With re-processing
    // on, that output cannot hide the file, and the folder depth is the rule being tested.
    h.view.inputs.reprocessAll = true;
    h.controller.StartOrStop();
    ASSERT_TRUE(h.RunUntilIdle());
    EXPECT_EQ(SourcesSeen(h.factory.world, root), (std::vector<std::string>{"/a.jpg"}));
  }
  // Second run with re-processing off: every output of the first run exists.
  {
    Harness h;
    h.Folders(root, "");
    // Depends on the first block having written an output for each of its four sources. Nothing is
    // left to do, so the total is 0 and no engine sees a file.
    h.view.inputs.reprocessAll = false;
    h.controller.StartOrStop();
    ASSERT_TRUE(h.RunUntilIdle());
    EXPECT_TRUE(SourcesSeen(h.factory.world, root).empty());
    EXPECT_EQ(h.controller.Total(), 0);
  }
  // An inspection does not apply the name rule.
  {
    Harness h({}, true);
    h.Folders(root, "");
    h.view.inputs.processTab = false;
    h.controller.StartOrStop();
    ASSERT_TRUE(h.RunUntilIdle());
    // Single entries are checked instead of the whole list, because the results of the first block
    // now lie in the same tree and may be listed too. The folder for multi-frame temporaries stays
    // excluded even here.
    const auto seen = SourcesSeen(h.factory.world, root);
    EXPECT_TRUE(Contains(seen, "/s1/s1/old.jpg"));
    EXPECT_TRUE(Contains(seen, "/box/earlier.jpg"));
    EXPECT_FALSE(Contains(seen, "/x_tmpformultiframe/0.tif"));
  }
}

// The source folder itself is named like its parent, and p.jpg in it must still be taken. The rule
// about equal names applies to folders below the source, so a/a/a drops out and a/a does not.
TEST(BatchCandidates, FolderNamedLikeItsParentDirectlyAtTheRoot) {
  TempDir dir("samename");
  const fs::path a = dir.path() / "a" / "a";  // the source folder is D:\a\a
  WriteFile(a / "p.jpg", GoodPage("jpg", "p"));
  WriteFile(a / "a" / "q.jpg", GoodPage("jpg", "q"));  // D:\a\a\a is an output folder
  MarkAsOutputFolder(a / "a");
  Harness h;
  h.Folders(PathToUtf8(a), "");
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_EQ(SourcesSeen(h.factory.world, PathToUtf8(a)), (std::vector<std::string>{"/p.jpg"}));
}

// With re-processing off, the check for a finished output has to use the name the result would
// get, not the name of the source. Saved as TIFF, a.tif becomes a.tiff, which already exists, so
// b.tif alone is left to do.
TEST(BatchCandidates, OutputUnderAConvertedNameCountsAsDone) {
  TempDir dir("converted");
  WriteFile(dir.path() / "in/a.tif", GoodPage("tif", "a"));
  WriteFile(dir.path() / "in/b.tif", GoodPage("tif", "b"));
  WriteFile(dir.path() / "out/in/a.tiff", "earlier result");
  MarkAsOutputFolder(dir.path() / "out/in");
  Harness h;
  TheProcessSettings().filesave.filetype = 1;  // all TIFF
  h.Folders(PathToUtf8(dir.path() / "in"), PathToUtf8(dir.path() / "out"));
  h.view.inputs.reprocessAll = false;
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_EQ(SourcesSeen(h.factory.world, PathToUtf8(dir.path() / "in")),
            (std::vector<std::string>{"/b.tif"}));
}

// Source and destination are the same folder, so the results go to box/box, inside the tree that
// is searched for sources.
TEST(BatchCandidates, SameSourceAndDestinationNeverTakesItsOutputTree) {
  TempDir dir("samefolder");
  const fs::path box = dir.path() / "box";
  WriteFile(box / "a.jpg", GoodPage("jpg", "a"));
  WriteFile(box / "s/b.jpg", GoodPage("jpg", "b"));
  const std::string root = PathToUtf8(box);
  // The first pass starts on a bare tree, the second with box/box already there. Both must find
  // the same two sources, otherwise outputs would be processed again one level deeper with each
  // run.
  for (int run = 0; run < 2; ++run) {
    Harness h;
    h.Folders(root, root);
    h.controller.StartOrStop();
    ASSERT_TRUE(h.RunUntilIdle());
    EXPECT_EQ(SourcesSeen(h.factory.world, root), (std::vector<std::string>{"/a.jpg", "/s/b.jpg"}));
  }
  EXPECT_TRUE(fs::exists(box / "box/a.jpg"));
  EXPECT_TRUE(fs::exists(box / "box/s/b.jpg"));
  EXPECT_FALSE(fs::exists(box / "box/box"));  // no output of an output
  EXPECT_EQ(ReadFile(box / "a.jpg"), GoodPage("jpg", "a"));
}

// ------------------------------------------------------------ a whole batch

TEST(BatchRun, ProcessesIntoTheMirroredTreeAndListsFailures) {
  TempDir dir("run");
  const fs::path in = dir.path() / "box";
  WriteFile(in / "a.jpg", GoodPage("jpg", "a"));
  WriteFile(in / "s1/b.png", GoodPage("png", "b"));
  WriteFile(in / "s1/s2/c.tif", GoodPage("tif", "c"));
  // The length is passed so that the string has a known size: two marker bytes and the nine
  // letters of "truncated" make 11. The copy in the output is compared with the same 11 bytes.
  WriteFile(in / "s1/bad.jpg", std::string("\xFF\xD8truncated", 11));
  WriteFile(in / "empty.tif", "");
  // Written as a good page, so this failure is not one of content. It stands for a source that
  // cannot be read, of which no copy can be made either.
  WriteFile(in / "s1/unreadable.png", GoodPage("png", "u"));
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);

  Harness h;
  h.Folders(PathToUtf8(in), PathToUtf8(out));
  const uint64_t before = h.controller.BatchNumber();
  h.controller.StartOrStop();
  // A processing start takes the next batch number at once, before any image is done.
  EXPECT_EQ(h.controller.BatchNumber(), before + 1);
  ASSERT_TRUE(h.RunUntilIdle());

  EXPECT_EQ(ReadFile(out / "box/a.jpg"), "RESULT\n" + GoodPage("jpg", "a"));
  EXPECT_EQ(ReadFile(out / "box/s1/b.png"), "RESULT\n" + GoodPage("png", "b"));
  EXPECT_EQ(ReadFile(out / "box/s1/s2/c.tif"), "RESULT\n" + GoodPage("tif", "c"));
  // Undecodable sources are copied unchanged; an unreadable one is not.
  EXPECT_EQ(ReadFile(out / "box/s1/bad.jpg"), std::string("\xFF\xD8truncated", 11));
  EXPECT_TRUE(fs::exists(out / "box/empty.tif"));
  EXPECT_FALSE(fs::exists(out / "box/s1/unreadable.png"));

  auto failed = FailedListLines(out);
  // Several workers may finish in any order, so the list is sorted before it is compared.
  std::sort(failed.begin(), failed.end());
  EXPECT_EQ(failed, (std::vector<std::string>{PathToUtf8(in / "empty.tif"), PathToUtf8(in / "s1/bad.jpg"),
                                              PathToUtf8(in / "s1/unreadable.png")}));
  // The name of the failed list is made from the local time and the batch number, so the test
  // builds the same name to look for it.
  std::tm now{};
  const std::time_t t = std::time(nullptr);
  localtime_r(&t, &now);
  EXPECT_TRUE(fs::exists(out / FailedListFileName(now, h.controller.BatchNumber())));

  // Failed images count as processed too: three good pages and three failures give 6 processed and
  // 3 failed.
  EXPECT_EQ(h.controller.Processed(), 6);
  EXPECT_EQ(h.controller.Failed(), 3);
  ASSERT_FALSE(h.view.progress.empty());
  EXPECT_EQ(h.view.progress.front(), ProcessingProgressText(0, 6, 0));
  // rfind with position 0 tests for a prefix. The text after it holds the elapsed time, which
  // differs from run to run.
  EXPECT_EQ(h.view.LastProgress().rfind("**********处理完成,总共处理了 6 张, 其中失败3张.用了 ", 0), 0u);
  // Busy, idle at the completion, idle again when the pool has ended.
  EXPECT_EQ(h.view.runStates, (std::vector<int>{1, 0, 0}));
  EXPECT_TRUE(Contains(h.view.status, "正在处理: " + PathToUtf8(in / "a.jpg")));
  // No engine may outlive the batch, including those that carried a failed image.
  EXPECT_EQ(h.factory.world.alive.load(), 0);
  // The batch is announced to the factory once, not once per worker or image.
  EXPECT_EQ(h.factory.world.beginBatchCalls, 1);
}

// Here the file loads and the run of its operations fails, which is a later point of failure than
// an undecodable file. The outcome has to be the same: one failure, an entry in the failed list
// and an untouched copy of the source.
TEST(BatchRun, ARunThatFailsFailsTheImageAndIsNotWritten) {
  TempDir dir("runfails");
  const fs::path in = dir.path() / "box";
  WriteFile(in / "a.jpg", GoodPage("jpg", "a"));
  WriteFile(in / "failsrun.tif", GoodPage("tif", "f"));
  const fs::path out = dir.path() / "out";
  Harness h;
  h.Folders(PathToUtf8(in), PathToUtf8(out));
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_EQ(h.controller.Processed(), 2);
  EXPECT_EQ(h.controller.Failed(), 1);
  EXPECT_EQ(FailedListLines(out), std::vector<std::string>{PathToUtf8(in / "failsrun.tif")});
  // As for an undecodable file: the source beside the results, unchanged.
  EXPECT_EQ(ReadFile(out / "box/failsrun.tif"), GoodPage("tif", "f"));
  // A file does exist at this path, but it came from copying. The count shows that no engine was
  // asked to write there.
  EXPECT_EQ(h.factory.world.WriteCount(PathToUtf8(out / "box/failsrun.tif")), 0);
  EXPECT_EQ(h.factory.world.alive.load(), 0);
}

// The three bad files differ in their output folder: box/box appears when ok.jpg is saved, s/s
// does not exist, and t/t exists with a copy in it. The file in t/t is no source, since the folder
// is marked as output, so the failed list has three entries and not four.
TEST(BatchRun, BesideTheSourcesAnUndecodableFileIsCopiedOnlyIntoAnExistingOutputFolder) {
  TempDir dir("beside");
  const fs::path in = dir.path() / "box";
  WriteFile(in / "ok.jpg", GoodPage("jpg", "ok"));
  WriteFile(in / "bad.jpg", "garbage");
  WriteFile(in / "s/bad.jpg", "garbage too");
  WriteFile(in / "t/bad.jpg", "garbage three");
  WriteFile(in / "t/t/bad.jpg", "an earlier copy");
  MarkAsOutputFolder(in / "t/t");
  Harness h;
  h.Folders(PathToUtf8(in), "");
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_EQ(ReadFile(in / "box/ok.jpg"), "RESULT\n" + GoodPage("jpg", "ok"));
  // box/ exists once ok.jpg was saved there, but the copy may come first:
  // the rule is only that a copy never overwrites and never lands elsewhere.
  EXPECT_FALSE(fs::exists(in / "s/s/bad.jpg"));                // the job does not create the folder
  EXPECT_EQ(ReadFile(in / "t/t/bad.jpg"), "an earlier copy");  // an existing copy stays
  EXPECT_EQ(ReadFile(in / "bad.jpg"), "garbage");
  // The failed list goes to the source folder.
  EXPECT_EQ(FailedListLines(in).size(), 3u);
}

// An empty folder is not refused like a bad path. The batch still ends with its completion text,
// all zeros, and the notice has the caption "velodoc" where the start checks use 提示.
TEST(BatchRun, EmptyFolderEndsAtOnceWithTheNotice) {
  TempDir dir("empty");
  Harness h;
  h.Folders(dir.str(), "");
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntilIdle());
  ASSERT_EQ(h.view.boxes.size(), 1u);
  EXPECT_EQ(h.view.boxes[0].first, "选中的目录 在当前的设置下 没有文件需要处理.");
  EXPECT_EQ(h.view.boxes[0].second, "velodoc");
  EXPECT_EQ(h.view.LastProgress(), ProcessingDoneText(0, 0, 0));
  EXPECT_EQ(h.controller.RunState(), 0);
}

TEST(BatchRun, WorkerCountIsBoundByTheProcessors) {
  TempDir dir("workers");
  WritePages(dir.path(), 12);
  BatchControllerOptions options;
  // Fewer than the 8 workers asked for below, so this value decides the count.
  options.processorCount = 2;
  Harness h(options);
  Gate gate;
  h.factory.world.onRun = [&](const std::string&) { gate.Wait(); };
  h.Folders(dir.str(), "");
  h.view.inputs.concurrency = 8;
  h.controller.StartOrStop();
  EXPECT_EQ(h.controller.WorkerThreads(), 2);
  // Both workers stand at the gate at the same moment, which proves that two really run side by
  // side. Without the gate a fast worker could finish everything alone.
  ASSERT_TRUE(gate.WaitForWaiting(2));
  gate.Open();
  ASSERT_TRUE(h.RunUntilIdle());
  // The highest number of simultaneous runs over all 12 pages, so a third worker appearing later
  // would show up here.
  EXPECT_LE(h.factory.world.maxRunning, 2);
  EXPECT_EQ(h.controller.Processed(), 12);

  // More workers than files: all start, those without a job leave.
  TempDir small("workers_small");
  WriteFile(small.path() / "only.jpg", GoodPage("jpg", "x"));
  Harness h2;
  h2.Folders(small.str(), "");
  h2.view.inputs.concurrency = 8;
  h2.controller.StartOrStop();
  // Relies on the harness's default options allowing eight workers. The count follows the input
  // and the processors, not the number of files.
  EXPECT_EQ(h2.controller.WorkerThreads(), 8);
  ASSERT_TRUE(h2.RunUntilIdle());
  EXPECT_EQ(h2.controller.Processed(), 1);

  // No entry selected: one worker.
  Harness h3;
  h3.Folders(small.str(), "");
  h3.view.inputs.concurrency = 0;
  // The run of h2 has already saved an output for only.jpg, so without this the file could be
  // passed over.
  h3.view.inputs.reprocessAll = true;
  h3.controller.StartOrStop();
  EXPECT_EQ(h3.controller.WorkerThreads(), 1);
  ASSERT_TRUE(h3.RunUntilIdle());
}

// ------------------------------------------------------------ the job body

TEST(BatchJobBody, ChoosesTheRunsOfTheModeAndOrder) {
  TempDir dir("runs");
  WriteFile(dir.path() / "in/a.jpg", GoodPage("jpg", "a"));
  const std::string src = PathToUtf8(dir.path() / "in/a.jpg");
  // Runs one image in a new harness and returns the engine calls recorded for it, in order. The
  // exact list is compared, so an additional or a missing step fails the test.
  auto run = [&](bool inspect, bool reorder, int method) {
    Harness h({}, true);
    if (reorder) std::swap(OperationOrder()[0], OperationOrder()[1]);
    TheProcessSettings().correct.method = method;
    h.Folders(PathToUtf8(dir.path() / "in"), PathToUtf8(dir.path() / "out"));
    h.view.inputs.processTab = !inspect;
    h.controller.StartOrStop();
    // EXPECT and not ASSERT: a fatal gtest check returns without a value, which does not compile
    // in a lambda that returns a list.
    EXPECT_TRUE(h.RunUntilIdle());
    return h.factory.world.CallsOf(src);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(run(false, false, 0),
            (V{"ReadWholeFile", "UserOrder:0", "LoadImageFile", "RunOperations", "WriteResults"}));
  // Method 2 differs from method 0 by one call, the levelled copy, and that call has to come
  // before the operations.
  EXPECT_EQ(run(false, false, 2), (V{"ReadWholeFile", "UserOrder:0", "LoadImageFile", "MakeLevelledCopy",
                                     "RunOperations", "WriteResults"}));
  // Only moving entries makes the ordered runs.
  EXPECT_EQ(run(false, true, 0),
            (V{"ReadWholeFile", "UserOrder:1", "LoadImageFile", "RunOrderedOperations", "WriteResults"}));
  // An inspection runs its own sequence whatever the order, and writes nothing.
  EXPECT_EQ(run(true, true, 2), (V{"ReadWholeFile", "UserOrder:0", "LoadImageFile", "InspectImage"}));
}

// Blank-page removal replaces the last step for a page found blank: deleting its output takes the
// place of writing it. The normal page beside it shows that other pages are still written with the
// option on.
TEST(BatchJobBody, BlankPagesDeleteTheirOutputInsteadOfWriting) {
  TempDir dir("blank");
  WriteFile(dir.path() / "in/blank1.jpg", GoodPage("jpg", "b"));
  WriteFile(dir.path() / "in/page.jpg", GoodPage("jpg", "p"));
  Harness h;
  TheProcessSettings().rmblankpage.on = 1;
  h.Folders(PathToUtf8(dir.path() / "in"), PathToUtf8(dir.path() / "out"));
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntilIdle());
  const auto calls = h.factory.world.CallsOf(PathToUtf8(dir.path() / "in/blank1.jpg"));
  EXPECT_TRUE(Contains(calls, "DeleteBlankPageOutput"));
  EXPECT_FALSE(Contains(calls, "WriteResults"));
  EXPECT_TRUE(fs::exists(dir.path() / "out/in/page.jpg"));
  EXPECT_FALSE(fs::exists(dir.path() / "out/in/blank1.jpg"));
  // A removed blank page is a success and must not appear among the failures.
  EXPECT_EQ(h.controller.Failed(), 0);
}

// Writing through the link would overwrite the source with its own result. The page has to fail
// before any write, and the failure must not stop b.jpg, whose result goes into the same folder.
TEST(BatchJobBody, AnOutputThatLeadsToTheSourceFailsThePage) {
  TempDir dir("unsafe");
  const fs::path in = dir.path() / "box";
  WriteFile(in / "a.jpg", GoodPage("jpg", "a"));
  WriteFile(in / "b.jpg", GoodPage("jpg", "b"));
  // The output folder is made beforehand so that the link can be put inside it.
  MarkAsOutputFolder(dir.path() / "out/box");
  // A link where the result would go, pointing back at its own source.
  fs::create_symlink(in / "a.jpg", dir.path() / "out/box/a.jpg");
  Harness h;
  h.Folders(PathToUtf8(in), PathToUtf8(dir.path() / "out"));
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_EQ(ReadFile(in / "a.jpg"), GoodPage("jpg", "a"));
  EXPECT_EQ(h.controller.Failed(), 1);
  // The list names the source path, not the output path that caused the failure.
  EXPECT_EQ(h.controller.FailedList(), (std::vector<std::string>{PathToUtf8(in / "a.jpg")}));
  EXPECT_EQ(h.factory.world.WriteCount(PathToUtf8(dir.path() / "out/box/a.jpg")), 0);
  EXPECT_EQ(ReadFile(dir.path() / "out/box/b.jpg"), "RESULT\n" + GoodPage("jpg", "b"));
}

// ------------------------------------------------------------- messages

TEST(BatchMessagesHandling, ALateProgressLeavesTheCompletionText) {
  TempDir dir("late");
  WriteFile(dir.path() / "a.jpg", GoodPage("jpg", "a"));
  Harness h;
  h.Folders(dir.str(), "");
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntilIdle());
  const std::string done = h.view.LastProgress();
  ASSERT_EQ(done.rfind("**********处理完成", 0), 0u);
  // Both the number of lines and the last text are kept: a late message may neither add a line nor
  // replace the result the user is reading.
  const size_t lines = h.view.progress.size();
  h.controller.Pump().Post(WM_BATCH_PROGRESS, 0);
  h.controller.Pump().Post(WM_BATCH_PROGRESS, 1);
  h.controller.Pump().DispatchPending();
  EXPECT_EQ(h.view.progress.size(), lines);
  EXPECT_EQ(h.view.LastProgress(), done);
}

TEST(BatchMessagesHandling, NullEnginesAndToggle) {
  TempDir dir("toggle");
  WriteFile(dir.path() / "a.jpg", GoodPage("jpg", "a"));
  Harness h;
  h.Folders(dir.str(), "");
  // These messages normally bring an engine with them. Posted without one they have nothing to
  // book, so the count must stay at 0 and nothing may be dereferenced.
  h.controller.Pump().Post(WM_IMAGE_DONE);
  h.controller.Pump().Post(WM_CHECK_RESULT);
  h.controller.Pump().DispatchPending();
  EXPECT_EQ(h.controller.Processed(), 0);
  h.controller.Pump().Post(WM_TOGGLE_BATCH);
  h.controller.Pump().DispatchPending();
  // A single page can be finished within the dispatch itself. A living pool or one processed image
  // both show that the toggle started the batch.
  EXPECT_TRUE(h.controller.PoolAlive() || h.controller.Processed() == 1);
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_EQ(h.controller.Processed(), 1);
}

TEST(BatchMessagesHandling, WindowMessagesCarryNoEngineAndAStrayPoolEndIsIgnored) {
  TempDir dir("stray");
  WritePages(dir.path(), 4);
  Harness h;
  Gate gate;
  // Returns with both workers held inside an image, so the pool is certain to be alive during the
  // messages that follow.
  ASSERT_TRUE(h.StartHeld(gate, dir.str(), "", 2));
  // Joining here would wait for workers that wait for this thread.
  IBatchControl& control = h.controller;
  // OnMessage takes plain numbers, so unlike a posted BatchMessage it has no place for an engine.
  control.OnMessage(WM_WORKERS_DONE, kModeProcess, 0);
  control.OnMessage(WM_IMAGE_DONE, 0, 0);
  EXPECT_TRUE(control.PoolAlive()) << "a pool end before the workers left changes nothing";
  EXPECT_EQ(control.RunState(), 1);
  EXPECT_EQ(h.controller.Processed(), 0);
  // The text is built from the controller's own counts: 0 of 4 also confirms that the stray image
  // message above was not booked.
  control.OnMessage(WM_BATCH_PROGRESS, 0, 0);
  EXPECT_EQ(h.view.LastProgress(), "**********处理中请等待,处理进度 0 / 4 张, 失败0张************");
  gate.Open();
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_EQ(h.controller.Processed(), 4);
  EXPECT_EQ(h.view.runStates.back(), 0);
  // The completion has already set the view to idle. The repeated report must not add another
  // state change.
  const size_t states = h.view.runStates.size();
  control.OnMessage(WM_WORKERS_DONE, kModeProcess, 0);  // a second report after the end
  EXPECT_EQ(h.view.runStates.size(), states);
}

// --------------------------------------------------------------- stopping

TEST(BatchStop, ImagesInHandFinishAndTheButtonWaits) {
  TempDir dir("stop");
  WritePages(dir.path() / "in", 20);
  Harness h;
  Gate gate;
  // Three of the 20 pages are in hand when the stop comes, and 17 have not been started. The final
  // counts of 3 show that a stop drops the 17 and keeps the three.
  ASSERT_TRUE(h.StartHeld(gate, PathToUtf8(dir.path() / "in"), PathToUtf8(dir.path() / "out"), 3));
  h.controller.StartOrStop();  // stop
  ASSERT_EQ(h.view.startButton.size(), 1u);
  // The false disables the button: the pool is ending, and pressing it again could neither stop
  // nor start anything.
  EXPECT_EQ(h.view.startButton[0], std::make_pair(std::string("正结束，请等待"), false));
  // The run state falls to 0 at the stop, while workers are still busy. Whether a new start is
  // possible therefore depends on PoolAlive, not on this value.
  EXPECT_EQ(h.controller.RunState(), 0);
  // While the pool is alive a start does nothing.
  h.controller.StartOrStop();
  EXPECT_EQ(h.view.startButton.size(), 1u);
  const size_t statesBefore = h.view.runStates.size();
  gate.Open();
  ASSERT_TRUE(h.RunUntilIdle());
  // One more idle state arrives when the pool has really ended.
  EXPECT_EQ(h.view.runStates.size(), statesBefore + 1);
  EXPECT_EQ(h.view.runStates.back(), 0);
  EXPECT_EQ(h.controller.Processed(), 3);  // the three in hand, saved and counted
  EXPECT_EQ(h.factory.world.runs.load(), 3);
  EXPECT_EQ(h.controller.JobTable().CountDoneJobs(), 3);
}

// The scanning window starts its search straight through StartBatch: while the
// stopped pool still drains, the start is refused and the draining pool keeps
// its table, its tree and its workers.
TEST(BatchStop, AStartWhileThePoolDrainsIsRefused) {
  TempDir dir("drain");
  WritePages(dir.path() / "in", 12);
  WriteFile(dir.path() / "scan/p1.jpg", GoodPage("jpg", "1"));
  Harness h;
  Gate gate;
  ASSERT_TRUE(h.StartHeld(gate, PathToUtf8(dir.path() / "in"), PathToUtf8(dir.path() / "out"), 2));
  h.controller.StartOrStop();  // stop: the two in hand still run
  ASSERT_TRUE(h.controller.PoolAlive());
  // Table size, view states and batch number are noted here, because each would change if the
  // second start got past the refusal.
  const size_t jobs = h.controller.JobTable().Size();
  const size_t states = h.view.runStates.size();
  const uint64_t number = h.controller.BatchNumber();
  h.view.inputs.scanDir = PathToUtf8(dir.path() / "scan");
  // A start that went through would refill the table under the held workers
  // and then wait on this thread for them while they wait for it: the test
  // would hang until its time limit.
  h.controller.StartBatch(kModeBlankSearch);
  EXPECT_EQ(h.controller.RunState(), 0);
  EXPECT_EQ(h.controller.JobTable().Size(), jobs);
  EXPECT_EQ(h.controller.JobTable().WorkerCount(), 2);
  EXPECT_EQ(h.view.runStates.size(), states);
  EXPECT_EQ(h.controller.BatchNumber(), number);
  gate.Open();
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_EQ(h.controller.Processed(), 2);
  EXPECT_TRUE(h.view.searchProgress.empty());
  // The mode of each engine created is looked at, so even one made for the refused search would be
  // noticed.
  for (int32_t mode : h.factory.world.createdModes) EXPECT_EQ(mode, kModeProcess);
}

TEST(BatchStop, ClosingWithWorkersAliveWaitsWithoutBlocking) {
  TempDir dir("close");
  WritePages(dir.path(), 10);
  Harness h;
  Gate gate;
  ASSERT_TRUE(h.StartHeld(gate, dir.str(), "", 2));
  bool closed = false;
  // False means "not yet": the callback is kept and runs once the pool has ended. The request also
  // stops the batch, which is why 2 of the 10 pages end up processed.
  EXPECT_FALSE(h.controller.RequestClose([&] { closed = true; }));
  // The UI thread goes on dispatching; nothing has closed yet.
  h.controller.Pump().PumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(closed);
  gate.Open();
  ASSERT_TRUE(h.RunUntil([&] { return closed; }));
  EXPECT_FALSE(h.controller.PoolAlive());
  EXPECT_EQ(h.controller.Processed(), 2);
  EXPECT_EQ(h.factory.world.alive.load(), 0);
  // With no pool left the answer is true at once, and the caller may close without waiting for a
  // callback.
  EXPECT_TRUE(h.controller.RequestClose(nullptr));
}

// Built without Harness so that the controller can be destroyed by itself while the factory lives
// on and its counters can still be read.
TEST(BatchStop, DestroyingWithWorkersAliveJoinsThem) {
  TempDir dir("destroy");
  WritePages(dir.path(), 10);
  SettingsGuard guard;
  // The view, the factory and the gate are declared before the controller. Locals are destroyed in
  // reverse order, so they outlive it even if an assertion leaves the test early.
  RecordingView view;
  FakeEngineFactory factory;
  Gate gate;
  factory.world.onRun = [&](const std::string&) { gate.Wait(); };
  view.inputs.srcDir = dir.str();
  view.inputs.concurrency = 3;
  BatchControllerOptions options;
  options.processorCount = 8;
  auto controller = std::make_unique<CBatchController>(view, factory, nullptr, options);
  controller->StartOrStop();
  ASSERT_TRUE(gate.WaitForWaiting(3));
  // The destructor blocks this thread until the workers are joined, and they wait at the gate, so
  // another thread has to open it. The delay lets the destruction begin first.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.Open();
  });
  controller.reset();  // the workers finish their image, nobody books it, all are joined
  opener.join();
  EXPECT_EQ(factory.world.alive.load(), 0);
  // The three held images and no others: once destruction has begun, the workers take none of the
  // seven remaining pages.
  EXPECT_EQ(factory.world.runs.load(), 3);
}

// -------------------------------------------------------------- inspection

TEST(BatchInspection, MeasurementsBecomeOneItemPerCheck) {
  TempDir dir("inspect");
  WriteFile(dir.path() / "box/s/a.jpg", GoodPage("jpg", "a"));
  Harness h({}, true);
  InspectionMeasurements& m = h.factory.world.measurements;
  // Five bits are set, 0xD3 in all, yet four items are expected: bit 0x2 gives no item of its own.
  // The items come in rising order of their bit.
  m.checkBits = 0x1 | 0x2 | 0x10 | 0x40 | 0x80;
  m.skewAngle = 1.5f;
  m.blankPage = 1;
  m.sizeClass = 4;
  m.width = 2480;
  m.height = 3508;
  m.dpi = 300;
  m.borderArea = 9.0f;  // not performed: not reported
  h.Folders(PathToUtf8(dir.path() / "box"), "");
  h.view.inputs.processTab = false;
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntilIdle());
  const auto& items = h.inspection.Items();
  ASSERT_EQ(items.size(), 4u);
  // Paths in the results are relative to the inspected folder and have no leading slash.
  EXPECT_EQ(items[0].path, "s/a.jpg");
  EXPECT_EQ(items[0].type, 0x1);
  EXPECT_FLOAT_EQ(items[0].angle, 1.5f);
  // Each item holds the values of its own check. The width was measured as 2480, but it does not
  // belong in the angle item, where it stays 0.
  EXPECT_EQ(items[0].w, 0);
  EXPECT_EQ(items[1].type, 0x10);
  EXPECT_EQ(items[1].isblankpage, 1);
  EXPECT_EQ(items[2].type, 0x40);
  EXPECT_EQ(items[2].sizetype, 4);
  EXPECT_EQ(items[2].w, 2480);
  // 300 was measured, but the resolution is reported in the 0x80 item and not with the size class.
  EXPECT_EQ(items[2].dpi, 0);
  EXPECT_EQ(items[3].type, 0x80);
  EXPECT_EQ(items[3].dpi, 300);
  EXPECT_EQ(items[3].h, 3508);
  EXPECT_FLOAT_EQ(items[3].blackborderarea, 0.0f);
  // The four items are saved together in one go, and the found count is one per image, not per
  // item.
  EXPECT_EQ(h.inspection.SaveCount(), 1);
  EXPECT_EQ(h.inspection.FoundCount(), 1);
  EXPECT_EQ(h.inspection.InspectedFolder(), PathToUtf8(dir.path() / "box"));
  EXPECT_EQ(h.view.LastProgress().rfind("**********质检完成,总共检测了 1 张, 其中失败0张.用了 ", 0), 0u);
  EXPECT_GE(h.view.liveShown + h.view.liveHidden, 1);
  EXPECT_TRUE(Contains(h.view.status, "正在检测: " + PathToUtf8(dir.path() / "box/s/a.jpg")));
}

TEST(BatchInspection, NoCheckStillFinishesAndOutsideTheFolderGivesAnEmptyPath) {
  TempDir dir("nocheck");
  WriteFile(dir.path() / "a.jpg", GoodPage("jpg", "a"));
  WriteFile(dir.path() / "b.jpg", GoodPage("jpg", "b"));
  Harness h({}, true);
  h.Folders(dir.str(), "");
  h.view.inputs.processTab = false;
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_TRUE(h.inspection.Items().empty());
  EXPECT_EQ(h.controller.Processed(), 2);
  EXPECT_EQ(h.controller.RunState(), 0);

  // The second half skips the pool: a result is posted by hand with an engine whose source lies
  // outside the inspected folder. No relative path can be formed, so the item is kept with an
  // empty one.
  FakeWorld world;
  world.measurements.checkBits = 0x20;
  world.measurements.textAngle = 90;
  auto engine = std::make_unique<FakePageEngine>(world);
  engine->SetMode(kModeInspect);
  engine->SetSourcePath("/elsewhere/x.jpg");
  BatchMessage message;
  message.msg = WM_CHECK_RESULT;
  // Ownership moves into the message and on to the controller, which has to destroy the engine
  // after reading it.
  message.engine = std::move(engine);
  h.controller.Pump().Post(std::move(message));
  h.controller.Pump().DispatchPending();
  ASSERT_EQ(h.inspection.Items().size(), 1u);
  EXPECT_EQ(h.inspection.Items()[0].path, "");
  EXPECT_EQ(h.inspection.Items()[0].textangle, 90);
  // The world is declared after the harness and so is destroyed before it. An engine still held by
  // the controller would then refer to a dead world.
  EXPECT_EQ(world.alive.load(), 0);
}

TEST(BatchInspection, ContinuationMarksEarlierImagesDone) {
  TempDir dir("continue");
  for (const char* f : {"a.jpg", "b.jpg", "c.jpg"}) WriteFile(dir.path() / f, GoodPage("jpg", f));
  Harness h({}, true);
  // The earlier result belongs to the same folder as the new run, so its relative path a.jpg
  // points to the same image.
  h.inspection.SetLoadedHeaderFolder(dir.str());
  DetectResultItem earlier;
  earlier.path = "a.jpg";
  earlier.type = 0x1;
  h.inspection.SetItems({earlier});
  h.inspection.SetRun(dir.str(), 3);
  h.Folders(dir.str(), "");
  h.view.inputs.processTab = false;
  // The earlier result is supplied by the calls above, so no real file is needed under this name.
  h.view.inputs.continuationFile = "/somewhere/earlier.xml";
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_EQ(SourcesSeen(h.factory.world, dir.str()), (std::vector<std::string>{"/b.jpg", "/c.jpg"}));
  // a.jpg stays in the table as a done job instead of being left out. The engines see two files,
  // while the table and the completion text count three.
  EXPECT_EQ(h.controller.JobTable().CountDoneJobs(), 3);
  EXPECT_EQ(h.view.LastProgress().rfind("**********质检完成,总共检测了 3 张", 0), 0u);
}

// --------------------------------------------------------- blank-page search

TEST(BlankPageSearch, ReportsToTheScanWindowAndKeepsTheBatchNumber) {
  TempDir dir("search");
  WriteFile(dir.path() / "scan/p1.jpg", GoodPage("jpg", "1"));
  WriteFile(dir.path() / "scan/blank2.jpg", GoodPage("jpg", "2"));
  WriteFile(dir.path() / "scan/sub/broken.jpg", "nope");
  fs::create_directories(dir.path() / "chosen");
  Harness h;
  // Two folders are in play: scanDir is searched, and srcDir receives the failed list.
  h.view.inputs.srcDir = PathToUtf8(dir.path() / "chosen");
  h.view.inputs.scanDir = PathToUtf8(dir.path() / "scan");
  h.view.inputs.concurrency = 2;
  const uint64_t number = h.controller.BatchNumber();
  h.controller.StartBatch(kModeBlankSearch);
  // The search runs in state 2, where a normal processing run has 1. StartOrStop does not stop it,
  // as the empty button list shows.
  EXPECT_EQ(h.controller.RunState(), 2);
  h.controller.StartOrStop();  // not stopped from the main window
  EXPECT_TRUE(h.view.startButton.empty());
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_EQ(h.controller.BatchNumber(), number);
  ASSERT_FALSE(h.view.searchProgress.empty());
  // The first report gives the three files found, including the one in the subfolder, with none of
  // them finished.
  EXPECT_EQ(h.view.searchProgress.front(), std::make_pair(3, 0));
  EXPECT_EQ(h.view.blankRows,
            (std::vector<std::string>{PathToUtf8(dir.path() / "scan/blank2.jpg") + "|blank2.jpg"}));
  EXPECT_EQ(h.view.runStates.back(), 0);
  EXPECT_EQ(h.controller.RunState(), 0);
  // Nothing saved; the failure goes to the list of the chosen source folder.
  EXPECT_EQ(h.factory.world.writes.size(), 0u);
  EXPECT_EQ(FailedListLines(dir.path() / "chosen"),
            (std::vector<std::string>{PathToUtf8(dir.path() / "scan/sub/broken.jpg")}));
  for (int32_t mode : h.factory.world.createdModes) EXPECT_EQ(mode, kModeBlankSearch);
}

// -------------------------------------------------------------- auto-detect

namespace {

// A harness whose constructor already starts the batch, so the source folder must be prepared
// beforehand. A destination that is named is created first, because the start checks refuse a
// missing one. The pool does not end by itself when the files run out, so a test finishes with
// Stop or with its own StartOrStop.
struct AutoDetect : Harness {
  AutoDetect(const std::string& src, const std::string& dst, bool reprocess = true, bool subDirs = true) {
    if (!dst.empty()) fs::create_directories(PathFromUtf8(dst));
    Folders(src, dst);
    view.inputs.autoDetect = true;
    view.inputs.reprocessAll = reprocess;
    view.inputs.includeSubDirs = subDirs;
    view.inputs.concurrency = 3;
    controller.StartOrStop();
  }
  // Rescans until every job is done.
  bool Settle() {
    // True at once when the table is empty or nothing new was added. It tells that the known jobs
    // are finished, not that a new file was noticed, so tests call RescanSourceFolder before
    // relying on it.
    return RunUntil([this] {
      return controller.JobTable().CountDoneJobs() == static_cast<int>(controller.JobTable().Size());
    });
  }
  // StartOrStop is a toggle, so this must be called while the batch is running. On a stopped one
  // it would start another.
  void Stop() {
    controller.StartOrStop();
    EXPECT_TRUE(RunUntilIdle());
  }
};

}  // namespace

TEST(AutoDetectBatch, NewFilesBecomeJobsOnce) {
  TempDir dir("auto");
  const fs::path in = dir.path() / "in";
  WriteFile(in / "a.jpg", GoodPage("jpg", "a"));
  AutoDetect h(PathToUtf8(in), PathToUtf8(dir.path() / "out"), /*reprocess=*/false);
  EXPECT_EQ(h.controller.RunState(), 2);
  EXPECT_TRUE(h.controller.Pump().HasTimer(kRescanTimerId));
  ASSERT_TRUE(h.Settle());
  EXPECT_EQ(h.controller.JobTable().Size(), 1u);
  EXPECT_TRUE(h.controller.PoolAlive());  // the pool waits for new files

  WriteFile(in / "b.jpg", GoodPage("jpg", "b"));
  WriteFile(in / "sub/c.jpg", GoodPage("jpg", "c"));
  // Called directly so that the test need not wait for the timer. The timer may fire as well, so
  // the counts below have to hold for any number of rescans.
  h.controller.RescanSourceFolder();
  ASSERT_TRUE(h.Settle());
  h.controller.RescanSourceFolder();  // nothing new
  h.controller.RescanSourceFolder();
  ASSERT_TRUE(h.Settle());
  EXPECT_EQ(h.controller.JobTable().Size(), 3u);
  // One write per file, although the folder was listed several times: a file that already has a
  // job does not get a second one.
  EXPECT_EQ(h.factory.world.WriteCount(PathToUtf8(dir.path() / "out/in/b.jpg")), 1);
  EXPECT_EQ(h.factory.world.WriteCount(PathToUtf8(dir.path() / "out/in/sub/c.jpg")), 1);
  EXPECT_EQ(h.view.LastProgress(), AutoDetectProgressText(3, 3, 0));

  h.Stop();
  // The stop also removes the timer, otherwise it would go on listing the folder for a batch that
  // has ended.
  EXPECT_FALSE(h.controller.Pump().HasTimer(kRescanTimerId));
  EXPECT_EQ(h.view.runStates.back(), 0);
  // After the stop no rescan adds anything.
  WriteFile(in / "d.jpg", GoodPage("jpg", "d"));
  h.controller.RescanSourceFolder();
  EXPECT_EQ(h.controller.JobTable().Size(), 3u);
}

// Unlike the other tests this one does not call RescanSourceFolder: the file is added after the
// start and can be found by the timer alone. The time limit covers the wait for a tick.
TEST(AutoDetectBatch, TheTimerDrivesTheRescan) {
  TempDir dir("autotimer");
  const fs::path in = dir.path() / "in";
  fs::create_directories(in);
  AutoDetect h(PathToUtf8(in), PathToUtf8(dir.path() / "out"));
  EXPECT_EQ(h.view.LastProgress(), AutoDetectProgressText(0, 0, 0));  // waits for files
  WriteFile(in / "late.jpg", GoodPage("jpg", "late"));
  ASSERT_TRUE(
      h.RunUntil([&] { return h.factory.world.WriteCount(PathToUtf8(dir.path() / "out/in/late.jpg")) == 1; },
                 std::chrono::seconds(10)));
  h.Stop();
}

TEST(AutoDetectBatch, NeverTakesItsOwnOutputs) {
  // Source = destination, and beside the sources.
  for (bool beside : {false, true}) {
    TempDir dir("autoself");
    const fs::path box = dir.path() / "box";
    WriteFile(box / "a.jpg", GoodPage("jpg", "a"));
    WriteFile(box / "s/b.jpg", GoodPage("jpg", "b"));
    // An empty destination puts the results beside the sources. Re-processing is on by default
    // here, so an output could not be passed over as already done. What keeps it out is the rule
    // about output folders.
    AutoDetect h(PathToUtf8(box), beside ? "" : PathToUtf8(box));
    ASSERT_TRUE(h.Settle());
    // By now box/box holds results. If a rescan took them as sources, the table would grow beyond
    // 2 and box/box/box would appear.
    for (int i = 0; i < 4; ++i) {
      h.controller.RescanSourceFolder();
      ASSERT_TRUE(h.Settle());
    }
    EXPECT_EQ(h.controller.JobTable().Size(), 2u) << beside;
    EXPECT_TRUE(fs::exists(box / "box/a.jpg"));
    EXPECT_FALSE(fs::exists(box / "box/box"));
    h.Stop();
  }
}

TEST(AutoDetectBatch, SubfoldersFollowTheBoxAndReprocessingKeepsOneJobPerFile) {
  TempDir dir("autosub");
  const fs::path in = dir.path() / "in";
  WriteFile(in / "a.jpg", GoodPage("jpg", "a"));
  {
    // Without subfolders new/b.jpg must stay unnoticed, so the table keeps its single job.
    AutoDetect h(PathToUtf8(in), PathToUtf8(dir.path() / "out1"), true, /*subDirs=*/false);
    ASSERT_TRUE(h.Settle());
    WriteFile(in / "new/b.jpg", GoodPage("jpg", "b"));
    h.controller.RescanSourceFolder();
    ASSERT_TRUE(h.Settle());
    EXPECT_EQ(h.controller.JobTable().Size(), 1u);
    h.Stop();
  }
  {
    AutoDetect h(PathToUtf8(in), PathToUtf8(dir.path() / "out2"), true, /*subDirs=*/true);
    ASSERT_TRUE(h.Settle());
    // a.jpg and new/b.jpg, which the first block left on disk. The separate output folder keeps
    // the two blocks' results apart.
    EXPECT_EQ(h.controller.JobTable().Size(), 2u);
    WriteFile(in / "new/c.jpg", GoodPage("jpg", "c"));
    h.controller.RescanSourceFolder();
    ASSERT_TRUE(h.Settle());
    h.controller.RescanSourceFolder();
    ASSERT_TRUE(h.Settle());
    EXPECT_EQ(h.controller.JobTable().Size(), 3u);
    h.Stop();
    // Re-processing makes a file with an existing output a candidate again at each rescan. One
    // write each shows that this does not lead to a second job within the same batch.
    for (const char* f : {"a.jpg", "new/b.jpg", "new/c.jpg"})
      EXPECT_EQ(h.factory.world.WriteCount(PathToUtf8(dir.path() / "out2/in" / f)), 1) << f;
  }
}

// A file counts as known while it stays in the listing. Once a rescan has missed it, its return
// makes it a new file.
TEST(AutoDetectBatch, AFileGoneAndBackGetsASecondJob) {
  TempDir dir("autogone");
  const fs::path in = dir.path() / "in";
  WriteFile(in / "a.jpg", GoodPage("jpg", "a"));
  AutoDetect h(PathToUtf8(in), PathToUtf8(dir.path() / "out"));
  ASSERT_TRUE(h.Settle());
  fs::rename(in / "a.jpg", dir.path() / "a.jpg");
  WriteFile(in / "b.jpg", GoodPage("jpg", "b"));
  h.controller.RescanSourceFolder();  // the list no longer holds a.jpg
  ASSERT_TRUE(h.Settle());
  fs::rename(dir.path() / "a.jpg", in / "a.jpg");
  h.controller.RescanSourceFolder();
  ASSERT_TRUE(h.Settle());
  // a.jpg, b.jpg and a.jpg again. The old job stays in the table, so the returned file adds a
  // third one and its output is written twice.
  EXPECT_EQ(h.controller.JobTable().Size(), 3u);
  EXPECT_EQ(h.factory.world.WriteCount(PathToUtf8(dir.path() / "out/in/a.jpg")), 2);
  h.Stop();
}

TEST(AutoDetectBatch, StopWithIdleWorkersEndsThePool) {
  TempDir dir("autoidle");
  fs::create_directories(dir.path() / "in");
  AutoDetect h(PathToUtf8(dir.path() / "in"), "");
  // Gives the workers time to find the table empty and settle into waiting, which is the state
  // this test is about.
  h.controller.Pump().PumpFor(std::chrono::milliseconds(30));
  h.controller.StartOrStop();
  EXPECT_EQ(h.view.startButton.back().first, "正结束，请等待");
  // The stop has to wake workers that wait for a job. If it did not, the limit would turn an
  // endless wait into a failed test.
  ASSERT_TRUE(h.RunUntilIdle(std::chrono::seconds(5)));
  EXPECT_EQ(h.view.runStates.back(), 0);
}
