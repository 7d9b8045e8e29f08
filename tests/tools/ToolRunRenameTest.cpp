// tool_run's renaming forms run as a program: faults injected from outside,
// the recovery the next run makes, the box texts and exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <set>
#include <string>

#include "../batch/BatchTestSupport.h"
#include "tests/tools/RenameTestFolder.h"

namespace velodoc {
namespace {

using batchtest::Quoted;
using batchtest::RunThroughShell;
using test::RenameTestFolder;

struct ProgramRun {
  int status = -1;
  std::vector<std::string> lines;
};

// Drops standard error, so only the lines meant for a script are compared. A program that did not
// exit by itself gives -1.
ProgramRun ToolRun(const std::string& args) {
  batchtest::ShellOutput shell = RunThroughShell("'" TOOL_RUN "' " + args + " 2>/dev/null");
  return {WIFEXITED(shell.status) ? WEXITSTATUS(shell.status) : -1, std::move(shell.lines)};
}

TEST(ToolRunRename, EveryFormWithFaultsFromOutside) {
  RenameTestFolder folder("toolrun", {"p0001.jpg", "p0002.jpg", "p0003.jpg", "p0004.jpg", "x.bmp"});
  const std::string f = Quoted(folder.path());
  // Taken before the first step; a rollback must bring back exactly these names, with no helper
  // files left over.
  const std::set<std::string> before = folder.Listing();
  // The listing after the numbered files have moved up by one. x.bmp is not renumbered.
  const std::set<std::string> upward = {"p0002.jpg", "p0003.jpg", "p0004.jpg", "p0005.jpg", "x.bmp"};
  struct Step {
    std::string args;
    int status;
    std::vector<std::string> lines;
    std::set<std::string> after;  // empty: not looked at
  };
  // The steps share one folder and depend on their order: each starts from what the one before
  // left, including the half-done renames of the two --abort-at steps.
  const Step steps[] = {
      // Ended inside phase 1: the next opening rolls back.
      {"renumber " + f + " p0001.jpg 0002 --abort-at 6", 86, {}, {}},
      {"rename-recover " + f, 0, {"上次的重命名没有完成，已还原."}, before},
      {"rename-recover " + f, 0, {}, before},
      {"prefix " + f + " 'a/b'", 1, {"名字中存在非法字符"}, before},
      {"prefix " + f + " q --fail-at 6", 1, {"失败，文件名已恢复原样."}, before},
      // Ended inside phase 2: the renumber that opens the folder completes
      // it first, and then has nothing left to do.
      {"renumber " + f + " . 0002 --abort-at 12", 86, {}, {}},
      {"renumber " + f + " . 0002", 0, {"上次的重命名没有完成，已完成.", "处理完成"}, upward},
      {"renumber " + f + " p0004.jpg 0002", 1, {"失败，因为文件 p0002.jpg 会重名."}, upward},
      {"rename " + Quoted(folder.path() / "p0005.jpg") + " x.bmp", 1, {"重命名失败."}, upward},
      {"rename " + Quoted(folder.path() / "p0005.jpg") + " p0001.jpg",
       0,
       {PathToUtf8(folder.path() / "p0001.jpg")},
       {"p0001.jpg", "p0002.jpg", "p0003.jpg", "p0004.jpg", "x.bmp"}},
      {"renumber " + f, 2, {}, {}},
  };
  for (const Step& step : steps) {
    const ProgramRun run = ToolRun(step.args);
    EXPECT_EQ(run.status, step.status) << step.args;
    // Status 86 belongs to the runs cut short by --abort-at. Their output and the state of the
    // folder are left to the next step, which has to recover from them.
    if (step.status != 86) EXPECT_EQ(run.lines, step.lines) << step.args;
    if (!step.after.empty()) EXPECT_EQ(folder.Listing(), step.after) << step.args;
  }
  // Names alone could hide a mix-up, so a content is checked too. The renumbering moved p0003.jpg
  // to p0004.jpg, and the later rename of p0005.jpg did not touch it.
  EXPECT_EQ(folder.Contents().at("p0004.jpg"), RenameTestFolder::ContentOf("p0003.jpg"));
}

TEST(ToolRunRename, FolderRenameCopiesAndPrintsItsLines) {
  // Sorted as plain text, 10.jpg would come before 2.jpg. The check at the end expects it third,
  // so the files are numbered by value.
  RenameTestFolder source("toolrun_src", {"1.jpg", "10.jpg", "2.jpg"});
  RenameTestFolder out("toolrun_out", {});
  const ProgramRun run =
      ToolRun("folder-rename " + Quoted(source.path()) + " " + Quoted(out.path()) + " --width 2");
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.front(), "**********处理中请等待,已处理了0张, 共3张************");
  EXPECT_EQ(run.lines.back().rfind("**********处理完成,总共处理了3张.用了", 0), 0u);
  const std::string name = source.path().filename().string();
  // The new name is the folder's name, an underscore and the position in two digits, as --width 2
  // asks: 10.jpg becomes number 03.
  EXPECT_EQ(batchtest::ReadFile(out.path() / name / (name + "_03.jpg")),
            RenameTestFolder::ContentOf("10.jpg"));
}

}  // namespace
}  // namespace velodoc
