/*
 * Runs the batch rename model and the rename of a single tree item on real files in a temporary
 * folder, and checks names and contents on disk. A model loads a folder into a tree, a node is
 * selected, and the counts and the renumbering start from that selection. A finished renumbering
 * loads the tree again, so node pointers from before it must not be kept. One test ends a child
 * process in the middle of a run and lets the next load repair the folder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/Files.h"
#include "tests/tools/RenameTestFolder.h"
#include "tools/BatchRenameModel.h"
#include "tools/RenameTreeItem.h"

namespace velodoc {
namespace {

using test::RenameTestFolder;

std::set<std::string> Names(const RenameTestFolder& folder) {
  return folder.Listing();
}

TEST(BatchRenameModel, SelectionFillsBothGroupsAndRenumberChecksTheWholeFolder) {
  RenameTestFolder folder("model", {"p0001.jpg", "p0002.jpg", "p0004.jpg", "p0005.jpg", "notes.txt"});
  BatchRenameModel model;
  EXPECT_TRUE(model.Load(PathToUtf8(folder.path())).empty());
  ASSERT_NE(model.FirstFile(), nullptr);
  EXPECT_EQ(model.FirstFile()->name, "p0001.jpg");
  // The count from the selection is 2 (p0004 and p0005) and the whole group is 4; notes.txt
  // belongs to neither.
  model.Select(BatchRenameModel::Child(model.Root(), "p0004.jpg"), false);
  const RenameGroupCounts counts = model.Counts();
  EXPECT_EQ(counts.fromStart, 2);
  EXPECT_EQ(counts.all, 4);
  EXPECT_EQ(counts.startNumber, "0004");
  EXPECT_EQ(model.CurrentFolderName(), folder.path().filename().string());

  const auto before = Names(folder);
  // p0004 would become p0002, a file before the selection that does not move, so the run is
  // refused before the first rename.
  EXPECT_EQ(model.Renumber("0002"), "失败，因为文件 p0002.jpg 会重名.");
  EXPECT_EQ(Names(folder), before);
  EXPECT_EQ(model.Renumber(""), "新序号不能为空");
  // Here p0004 becomes p0003 and p0005 becomes p0004, a name its own group has just given up.
  EXPECT_EQ(model.Renumber("0003"), "处理完成");
  EXPECT_EQ(Names(folder),
            (std::set<std::string>{"p0001.jpg", "p0002.jpg", "p0003.jpg", "p0004.jpg", "notes.txt"}));
  EXPECT_EQ(folder.Contents().at("p0003.jpg"), RenameTestFolder::ContentOf("p0004.jpg"));
  // The tree was loaded again and its first file selected.
  EXPECT_EQ(model.Selected(), model.FirstFile());

  // Upward from the first file over names still to come.
  EXPECT_EQ(model.Renumber("0002"), "处理完成");
  // Contents tell the files apart: the one first called p0005 went to p0004 above and is now back,
  // while p0001 has become p0002.
  EXPECT_EQ(folder.Contents().at("p0005.jpg"), RenameTestFolder::ContentOf("p0005.jpg"));
  EXPECT_EQ(folder.Contents().at("p0002.jpg"), RenameTestFolder::ContentOf("p0001.jpg"));

  EXPECT_EQ(model.ChangePrefix("a/"), "名字中存在非法字符");
  EXPECT_EQ(model.ChangePrefix("档案"), "处理完成");
  EXPECT_TRUE(folder.Contents().count("档案0005.jpg"));
  EXPECT_TRUE(folder.Contents().count("notes.txt"));
}

TEST(BatchRenameModel, SubfoldersAreCountedButNeverRenamed) {
  RenameTestFolder folder("sub", {"a1.jpg", "a3.jpg"});
  std::filesystem::create_directory(folder.path() / "a2");
  folder.Write("a2/x.jpg", "x");
  BatchRenameModel model;
  model.Load(PathToUtf8(folder.path()));
  model.Select(model.Root(), false);
  // The folder a2 is counted, yet it uses up no number below: a1 becomes a5 and a3 becomes a6, not
  // a7.
  EXPECT_EQ(model.Counts().all, 3);
  EXPECT_EQ(model.Renumber("5"), "处理完成");
  EXPECT_EQ(folder.Listing(), (std::set<std::string>{"a2", "a5.jpg", "a6.jpg"}));
}

TEST(BatchRenameModel, LoadingAFolderRecoversAnInterruptedRun) {
  for (const int step : {5, 11}) {  // inside phase 1, inside phase 2
    RenameTestFolder folder("recover", {"p1.jpg", "p2.jpg", "p3.jpg"});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit or the fault, or it would run the folder's cleanup and
    // the remaining tests a second time.
    if (child == 0) {
      FaultingFileOps ops(SystemFileOps(), step, FaultingFileOps::Fault::kEndProcess);
      BatchRenameModel model(ops);
      model.Load(PathToUtf8(folder.path()));
      model.Select(model.FirstFile(), false);
      model.Renumber("2");
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Shows that the child ended at the fault; a run that got through would give 0 and leave
    // nothing to recover.
    ASSERT_EQ(WEXITSTATUS(status), FaultingFileOps::kFaultExitCode);
    BatchRenameModel model;
    const auto messages = model.Load(PathToUtf8(folder.path()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(RecoveryMessage(messages[0]),
              step == 5 ? "上次的重命名没有完成，已还原." : "上次的重命名没有完成，已完成.");
    // Stopped at step 5, the old names return; stopped at step 11, the run is carried on to p2, p3
    // and p4.
    EXPECT_EQ(folder.Listing(), step == 5 ? (std::set<std::string>{"p1.jpg", "p2.jpg", "p3.jpg"})
                                          : (std::set<std::string>{"p2.jpg", "p3.jpg", "p4.jpg"}));
    EXPECT_EQ(model.Finder().FileList().size(), 3u);
  }
}

TEST(RenameTreeItem, MovesFirstAndChangesTheNodeOnlyOnSuccess) {
  RenameTestFolder folder("single", {"a.jpg", "b.bmp"});
  BatchRenameModel model;
  model.Load(PathToUtf8(folder.path()));
  FileTreeNode* node = model.FirstFile();
  ASSERT_NE(node, nullptr);
  // b.bmp is not in the tree, but it is on disk: never replaced.
  RenameResult result = RenameTreeItem(*node, "b.bmp");
  EXPECT_FALSE(result.Done());
  EXPECT_EQ(node->name, "a.jpg");
  EXPECT_EQ(folder.Contents().at("b.bmp"), RenameTestFolder::ContentOf("b.bmp"));
  result = RenameTreeItem(*node, "c.jpg");
  EXPECT_TRUE(result.Done());
  EXPECT_EQ(node->name, "c.jpg");
  // The full path must change with the name, or the next rename would look for the old file.
  EXPECT_EQ(node->fullPath, PathToUtf8(folder.path() / "c.jpg"));
  EXPECT_EQ(folder.Contents().at("c.jpg"), RenameTestFolder::ContentOf("a.jpg"));
}

}  // namespace
}  // namespace velodoc
