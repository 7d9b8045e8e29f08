/*
 * Checks the shared machinery under the folder tools: the path helpers, and the CToolRun that
 * lists a source folder and hands its items to a body on another thread. A test fills a request,
 * starts the run with a sink, waits for the sink's end and joins before it reads what the body
 * collected. The body's outcome decides whether an item moves the progress on, and an optional end
 * step supplies the closing notice. Further tests cover stopping, refused starts, copies that
 * would hit a source, and two starts in a row.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ToolTestSupport.h"
#include "app/OutputPaths.h"
#include "core/PathText.h"
#include "tools/ToolRun.h"

namespace velodoc {
namespace {

using namespace tooltest;

TEST(ToolPaths, FileNameRebaseAndFolders) {
  std::string out = "kept";
  // A null path is the one input that is refused, and it leaves the old text in out. An empty path
  // succeeds with an empty name.
  EXPECT_FALSE(GetFileNameFromPath(nullptr, out));
  EXPECT_EQ(out, "kept");
  const std::pair<const char*, const char*> names[] = {{"/scans/box1", "box1"},
                                                       {"/scans/", ""},
                                                       {"box1", "box1"},
                                                       {"", ""},
                                                       {"D:\\scans\\box1", "D:\\scans\\box1"}};
  // Only what follows the last "/" is the name, so a path ending in "/" gives an empty one, and a
  // path with backslashes stays whole.
  for (const auto& [path, name] : names) {
    ASSERT_TRUE(GetFileNameFromPath(path, out));
    EXPECT_EQ(out, name) << path;
  }

  struct Case {
    const char* path;
    const char* root;
    const char* prefix;
    const char* expected;
  };
  // The root at the front of the path is replaced by the prefix: /in/a/b below /in becomes in/a/b.
  // A path outside the root, an empty path or an empty root gives an empty text.
  const Case rebased[] = {
      {"/in/a/b", "/in", "in", "in/a/b"},
      {"/in", "/in", "in", "in"},
      {"/other", "/in", "in", ""},
      {"/a", "/", "in", "in/a"},  // a root that ends in "/" skips nothing further
      {"/in/a", "", "in", ""},
      {"", "/in", "in", ""},
  };
  for (const Case& c : rebased) EXPECT_EQ(RebasePath(c.path, c.root, c.prefix), c.expected) << c.path;

  TempDir dir("toolpaths");
  // The root itself is refused, while a folder that already exists is accepted further down.
  EXPECT_FALSE(MakeDirectoryPath("/"));
  EXPECT_FALSE(MakeDirectoryPath("out/x")) << "not absolute";
  const std::string deep = dir.str() + "/out/x/y";
  EXPECT_TRUE(MakeDirectoryPath(deep));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(MakeDirectoryPath(deep)) << "every level there already";
}

TEST(FileNameSplit, OneHomeForEveryCaller) {
  EXPECT_EQ(FileExtensionOf("scan.01.jpeg"), "jpeg");
  // Without a dot the whole name counts as the extension. That is why noext converted with format
  // 2 becomes just jpg, where scan.01.jpeg loses only its last part.
  EXPECT_EQ(FileExtensionOf("noext"), "noext");
  EXPECT_EQ(ConvertedOutputName("scan.01.jpeg", 1), "scan.01.tiff");
  EXPECT_EQ(ConvertedOutputName("noext", 2), "jpg");
}

class ToolRunFixture : public ::testing::Test {
 protected:
  // The tree holds one trap for each listing rule: an extension in capitals, a type not asked for,
  // a folder two levels down, and a folder whose only file is hidden. That leaves four files, or
  // two without subfolders.
  void SetUp() override {
    WriteFile(dir.path() / "src/a.jpg", "a");
    WriteFile(dir.path() / "src/b.TIF", "b");
    WriteFile(dir.path() / "src/skip.bmp", "x");
    WriteFile(dir.path() / "src/s1/c.jpg", "c");
    WriteFile(dir.path() / "src/s1/s2/d.png", "d");
    WriteFile(dir.path() / "src/empty/.hidden.jpg", "h");
    fs::create_directories(dir.path() / "dst");
  }
  ToolRunRequest Request(bool subfolders, ToolRunItems items = ToolRunItems::kFiles) const {
    ToolRunRequest r;
    r.source = dir.str() + "/src";
    r.destination = dir.str() + "/dst";
    r.extensions = {"tiff", "tif", "jpg", "jpeg", "png"};
    r.includeSubfolders = subfolders;
    r.items = items;
    return r;
  }
  // Runs to the end; returns the names of the items in order with their
  // output folders below the destination.
  std::vector<std::string> RunAll(const ToolRunRequest& request, CToolRun::Body body = {}) {
    std::vector<std::string> seen;
    if (!body)
      body = [&seen, this](CToolRun&, const ToolRunItem& item) {
        // The 5 skips "/dst/" after the temporary folder's path, so an output folder of dst/src/s1
        // shows as src/s1.
        seen.push_back(item.node->name + "@" + item.outputFolder.substr(dir.str().size() + 5));
        return ToolItemOutcome::kDone;
      };
    EXPECT_EQ(run.Start(request, sink, body), ToolRunStart::kStarted);
    sink.WaitForEnd();
    // The body appends to seen on the run's thread. The list is read only after this join, so the
    // two threads do not touch it together.
    run.Join();
    return seen;
  }

  TempDir dir{"toolrun"};
  CToolRun run;
  // Declared after the run and so destroyed before it. A started run must be joined before the
  // test ends, or it could post to a sink that is gone.
  RecordingSink sink;
};

TEST_F(ToolRunFixture, ListsFilesOrFoldersWithTheirOutputFolders) {
  EXPECT_EQ(RunAll(Request(false)), (std::vector<std::string>{"a.jpg@src", "b.TIF@src"}));
  EXPECT_EQ(RunAll(Request(true)),
            (std::vector<std::string>{"a.jpg@src", "b.TIF@src", "c.jpg@src/s1", "d.png@src/s1/s2"}));
  EXPECT_EQ(sink.progress.back(), std::make_pair(4, 4));

  // Folders: the top folder writes into the destination itself, a subfolder
  // into the mirror of its parent; a folder without files of its own is no item.
  std::vector<std::string> folders;
  RunAll(Request(true, ToolRunItems::kFoldersWithFiles), [&](CToolRun&, const ToolRunItem& item) {
    folders.push_back(item.node->name + "@" + item.outputFolder.substr(dir.str().size()));
    return ToolItemOutcome::kDone;
  });
  EXPECT_EQ(folders, (std::vector<std::string>{"src@/dst", "s1@/dst/src", "s2@/dst/src/s1"}));
}

TEST_F(ToolRunFixture, ProgressCadenceFailuresAndTheEndStep) {
  ToolRunRequest request = Request(true);
  // Asks for progress only at multiples of 2, so items 1 and 3 post nothing of their own.
  request.progressEvery = 2;
  auto body = [](CToolRun& r, const ToolRunItem& item) {
    // The index counts from 0, so 1 is the second file, b.TIF.
    if (item.index == 1) {
      r.Fail(item.node->fullPath, "cannot be decoded");
      return ToolItemOutcome::kFailed;
    }
    return ToolItemOutcome::kDone;
  };
  // The end step runs after the last item, and the text it returns arrives in the sink as the
  // notice.
  ASSERT_EQ(run.Start(request, sink, body, [](CToolRun& r) { return "end " + std::to_string(r.Total()); }),
            ToolRunStart::kStarted);
  sink.WaitForEnd();
  run.Join();
  // Item 2 failed (no progress), 4 is a multiple of 2, then the total again.
  EXPECT_EQ(sink.progress, (std::vector<std::pair<int, int>>{{0, 4}, {4, 4}, {4, 4}}));
  EXPECT_EQ(sink.notice, "end 4");
  EXPECT_FALSE(sink.stopped);
  ASSERT_EQ(run.FailedItems().size(), 1u);
  EXPECT_NE(run.FailedItems()[0].find("b.TIF: cannot be decoded"), std::string::npos);
  EXPECT_FALSE(run.Running());
}

TEST_F(ToolRunFixture, StopEndsAfterTheItemInHandWithoutTheEndStep) {
  bool endRan = false;
  ASSERT_EQ(run.Start(
                Request(true), sink,
                [](CToolRun& r, const ToolRunItem&) {
                  // Asked for during the first item, which still finishes. No second item starts,
                  // and even the first posts no count, so the progress stays at 0 of 4.
                  r.RequestStop();
                  return ToolItemOutcome::kDone;
                },
                [&](CToolRun&) {
                  endRan = true;
                  return std::string("report");
                }),
            ToolRunStart::kStarted);
  sink.WaitForEnd();
  run.Join();
  EXPECT_TRUE(sink.stopped);
  EXPECT_EQ(sink.progress, (std::vector<std::pair<int, int>>{{0, 4}}));
  EXPECT_FALSE(endRan);
}

TEST_F(ToolRunFixture, RefusesARootSourceAndADestinationOverTheSource) {
  ToolRunRequest request = Request(true);
  request.source = "/";
  // An empty body will do here, because the start is refused before there is an item to hand over.
  EXPECT_EQ(run.Start(request, sink, {}), ToolRunStart::kRefused);
  EXPECT_EQ(run.Refusal(), kRefuseRootSource);

  // The destination is the source's parent: DST/<name> is the source itself.
  request = Request(true);
  // Written with "/./" to show that the paths are compared by the folder they lead to, not by
  // their spelling.
  request.destination = dir.str() + "/./";
  EXPECT_EQ(run.Start(request, sink, {}), ToolRunStart::kRefused);
  EXPECT_EQ(run.Refusal(), kRefuseOverSource);

  request = Request(true);
  request.source = dir.str() + "/missing";
  // A source that is missing or holds no listed file is not a refusal: the answer is kNothing, and
  // no run is left going.
  EXPECT_EQ(run.Start(request, sink, {}), ToolRunStart::kNothing);
  request.source = dir.str() + "/src/empty";
  EXPECT_EQ(run.Start(request, sink, {}), ToolRunStart::kNothing) << "hidden files are not listed";
  EXPECT_FALSE(run.Running());
}

TEST_F(ToolRunFixture, WritesNeverLandOnASourceAndGoThroughATemporaryName) {
  // The destination inside the source: its mirror folder could name a source.
  ToolRunRequest request = Request(true);
  request.destination = dir.str() + "/src/s1/..";  // DST/src is src/src, no source
  std::vector<std::string> refused;
  RunAll(request, [&](CToolRun& r, const ToolRunItem& item) {
    std::string why;
    // Spelled by way of s1/.., yet it is the source file a.jpg. The check must see through the
    // spelling for all four items, also when a.jpg is to be copied onto itself.
    const fs::path overSource = PathFromUtf8(dir.str() + "/src/s1/../a.jpg");
    if (!r.CopyFile(PathFromUtf8(item.node->fullPath), overSource, why)) refused.push_back(why);
    const fs::path fresh = PathFromUtf8(item.outputFolder) / "copy.jpg";
    // The mirror folder is new, so it is made before the copy.
    fs::create_directories(fresh.parent_path());
    EXPECT_TRUE(r.CopyFile(PathFromUtf8(item.node->fullPath), fresh, why)) << why;
    return ToolItemOutcome::kDone;
  });
  // Four refusals for four items: the copies written below src/src during the run did not join the
  // list.
  EXPECT_EQ(refused.size(), 4u);
  EXPECT_EQ(ReadFile(dir.path() / "src/a.jpg"), "a");
  EXPECT_EQ(ReadFile(dir.path() / "src/src/s1/s2/copy.jpg"), "d");
  // Looks through the whole temporary folder, so a leftover temporary file would be found next to
  // a refused target as well as next to a good copy.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(ToolRunFixture, ANewStartWaitsForTheRunBefore) {
  // Counted up on the run's thread and read here, hence atomic.
  std::atomic<int> calls{0};
  auto slow = [&](CToolRun&, const ToolRunItem&) {
    // Four items of 20 ms keep the first run going for about 80 ms, so the second start surely
    // meets it unfinished.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++calls;
    return ToolItemOutcome::kDone;
  };
  ASSERT_EQ(run.Start(Request(true), sink, slow), ToolRunStart::kStarted);
  RecordingSink second;
  ASSERT_EQ(run.Start(Request(false), second, slow), ToolRunStart::kStarted);
  // Can be read as exactly 4 this early because the second run sleeps 20 ms before it adds its
  // first count.
  EXPECT_EQ(calls.load(), 4) << "the first run ended before the second listed";
  second.WaitForEnd();
  run.Join();
  // Four files with subfolders and two without make 6.
  EXPECT_EQ(calls.load(), 6);
}

}  // namespace
}  // namespace velodoc
