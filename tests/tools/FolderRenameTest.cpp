#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../batch/BatchTestSupport.h"
#include "core/Files.h"
#include "tools/FolderRename.h"

namespace velodoc {
namespace {

using batchtest::ReadFile;
using batchtest::TempDir;
using batchtest::WriteFile;

// Keeps what the worker tells; read after the run is joined.
struct CountingSink : IToolRunSink {
  void OnProgress(int done, int total) override { progress.emplace_back(done, total); }
  void OnEnd(const std::string&, bool) override {}
  std::vector<std::pair<int, int>> progress;
};

// name -> content of every file below `root`, by path relative to it.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[PathToUtf8(fs::relative(entry.path(), root))] = ReadFile(entry.path());
  }
  return files;
}

ToolRunStart RunFolderRename(CToolRun& run, CountingSink& sink, const fs::path& source,
                             const fs::path& destination, const FolderRenameOptions& options,
                             bool subfolders = true) {
  ToolRunRequest request;
  request.source = PathToUtf8(source);
  request.destination = PathToUtf8(destination);
  request.includeSubfolders = subfolders;
  const ToolRunStart started = StartFolderRename(run, request, options, sink);
  run.Join();
  return started;
}

TEST(FolderRename, CopiesEachFolderUnderItsRankedNames) {
  TempDir dir("folder_rename");
  const fs::path source = dir.path() / "卷一", out = dir.path() / "out";
  for (const char* name : {"1.jpg", "10.jpg", "2.jpg", "a7.jpg", "a007.jpg", "jpg", ".hidden.jpg", "x.txt"})
    WriteFile(source / name, std::string("page ") + name);
  WriteFile(source / "第二卷" / "张.png", "zhang");
  WriteFile(source / "第二卷" / "李.png", "li");
  WriteFile(source / "空" / "notes.txt", "no image");
  fs::create_directories(out);
  const auto sourcesBefore = Tree(source);

  CToolRun run;
  CountingSink sink;
  ASSERT_EQ(RunFolderRename(run, sink, source, out, FolderRenameOptions{}), ToolRunStart::kStarted);
  EXPECT_TRUE(run.FailedItems().empty());
  // Natural order; the tie of a007 and a7 keeps the walk's order; 李 (li)
  // before 张 (zhang) in pinyin order.
  const std::map<std::string, std::string> expected = {
      {"卷一/卷一_001.jpg", "page 1.jpg"},  {"卷一/卷一_002.jpg", "page 2.jpg"},
      {"卷一/卷一_003.jpg", "page 10.jpg"}, {"卷一/卷一_004.jpg", "page a007.jpg"},
      {"卷一/卷一_005.jpg", "page a7.jpg"}, {"卷一/卷一_006.jpg", "page jpg"},
      {"卷一/第二卷/第二卷_001.png", "li"}, {"卷一/第二卷/第二卷_002.png", "zhang"},
  };
  EXPECT_EQ(Tree(out), expected);
  EXPECT_EQ(Tree(source), sourcesBefore);
  ASSERT_FALSE(sink.progress.empty());
  EXPECT_EQ(sink.progress.back(), std::make_pair(8, 8));

  // Again, without subfolders, a dot and two blanks behind: the first run's
  // copies of the top folder are replaced.
  fs::remove_all(out / "卷一" / "第二卷");
  FolderRenameOptions options;
  options.dotSeparator = true;
  options.width = -2;
  ASSERT_EQ(RunFolderRename(run, sink, source, out, options, false), ToolRunStart::kStarted);
  const auto second = Tree(out);
  EXPECT_EQ(second.at("卷一/卷一.1 .jpg"), "page 1.jpg");
  EXPECT_EQ(second.at("卷一/卷一_001.jpg"), "page 1.jpg");
  EXPECT_FALSE(second.count("卷一/第二卷/第二卷_001.png"));
}

TEST(FolderRename, NeverWritesOverASource) {
  TempDir dir("folder_rename_guard");
  const fs::path source = dir.path() / "box";
  WriteFile(source / "1.jpg", "one");
  // DST/<source name> is the source itself.
  CToolRun run;
  CountingSink sink;
  EXPECT_EQ(RunFolderRename(run, sink, source, dir.path(), FolderRenameOptions{}), ToolRunStart::kRefused);
  EXPECT_EQ(run.Refusal(), kRefuseOverSource);
  // A source folder's subfolder that is named like it and holds a page that
  // the copy of its parent's page would be written over.
  WriteFile(source / "box" / "box_001.jpg", "a source page");
  ASSERT_EQ(RunFolderRename(run, sink, source, source, FolderRenameOptions{}), ToolRunStart::kStarted);
  EXPECT_EQ(ReadFile(source / "box" / "box_001.jpg"), "a source page");
  EXPECT_EQ(run.FailedItems().size(), 1u);
}

}  // namespace
}  // namespace velodoc
