// tool_run as a script runs it: the same lines as the windows show, the exit
// statuses of batch_run, a usage error naming the argument at fault.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "ToolTestSupport.h"

namespace velodoc {
namespace {

using namespace tooltest;

struct Outcome {
  int status = -1;
  std::vector<std::string> out;
  std::string err;
};

// Runs the built program through the shell. Standard error goes into a file in the test's folder,
// so it can be compared apart from the output lines; each call overwrites it.
Outcome ToolRun(const TempDir& dir, const std::string& args) {
  const fs::path errFile = dir.path() / "stderr.txt";
  batchtest::ShellOutput shell =
      batchtest::RunThroughShell("'" TOOL_RUN "' " + args + " 2>" + batchtest::Quoted(errFile));
  Outcome run;
  // Stays -1 when the program did not exit by itself, for instance when a signal ended it, so such
  // an end matches no expected status.
  run.status = WIFEXITED(shell.status) ? WEXITSTATUS(shell.status) : -1;
  run.out = std::move(shell.lines);
  run.err = ReadFile(errFile);
  return run;
}

TEST(ToolRunProgram, LinesStatusesAndUsage) {
  TempDir dir("toolrun_program");
  WritePage(dir.path() / "src/a.jpg", 60, 40, 24, 300);
  WriteFile(dir.path() / "src/s/broken.jpg", "x");
  fs::create_directories(dir.path() / "dst");
  const std::string src = batchtest::Quoted(dir.path() / "src"), dst = batchtest::Quoted(dir.path() / "dst");

  Outcome half = ToolRun(dir, "half " + src + " " + dst);
  EXPECT_EQ(half.status, 1) << "the broken file failed";
  ASSERT_EQ(half.out.size(), 3u) << "the broken file, the last, posts nothing of its own";
  // One line is posted before the first file, with 0 done of 2, then one after the good page. The
  // closing line ends in a time, so only its start is compared.
  EXPECT_EQ(half.out[0], "**********处理中请等待,已处理了0张, 共2张************");
  EXPECT_EQ(half.out[1], "**********处理中请等待,已处理了1张, 共2张************");
  EXPECT_EQ(half.out[2].rfind("**********处理完成,总共处理了2张.用了", 0), 0u);
  EXPECT_NE(half.err.find("file failed: " + PathToUtf8(dir.path() / "src/s/broken.jpg")), std::string::npos);

  // Leaving out subfolders leaves out s/broken.jpg, the only file that failed above, so the status
  // changes from 1 to 0.
  Outcome top = ToolRun(dir, "half " + src + " " + dst + " --no-subdirs --strip-mm 1 --direction 1");
  EXPECT_EQ(top.status, 0) << top.err;

  Outcome tiff = ToolRun(dir, "tiff " + src + " " + dst);
  EXPECT_EQ(tiff.status, 0) << tiff.err;
  EXPECT_EQ(tiff.out.back(), "*********全部完成 2 / 2 ************");
  // The result is named after the source folder and lies directly in the destination.
  EXPECT_TRUE(fs::exists(dir.path() / "dst/src.tif"));

  Outcome stats = ToolRun(dir, "pagesize " + src + " " + dst + " --xlsx --a2 --tolerance 5");
  EXPECT_EQ(stats.status, 0) << stats.err;
  // The report's name goes on after this prefix, so only the start of the path is compared.
  EXPECT_EQ(stats.out.back().rfind("导出文件 " + PathToUtf8(dir.path() / "dst/幅面统计结果"), 0), 0u);
  // Only the exit status is looked at: excluding both kinds of picture ends with 1, not with the 2
  // of a usage error.
  EXPECT_EQ(ToolRun(dir, "pagesize " + src + " " + dst + " --no-tiff --no-jpeg").status, 1);

  // The destination is the parent of src, so the output folder would be src itself. The refusal
  // comes as status 1 with a message.
  Outcome over = ToolRun(dir, "a3 " + src + " " + batchtest::Quoted(dir.path()));
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.err.find("结果会覆盖原图片，请选择其他保存目录."), std::string::npos);

  const std::pair<std::string, std::string> usage[] = {
      {"a3 " + src, "tool_run a3: DST: missing"},
      {"a3 " + src + " " + dst + " --tolerance 50.01",
       "tool_run a3: --tolerance 50.01: 请填入合法的百分比,[0,50]."},
      {"half " + src + " " + dst + " --direction 3",
       "tool_run half: --direction 3: not a whole number from 0 to 2"},
      {"cut " + src + " " + dst, "tool_run: cut: unknown sub-command"},
  };
  // Status 2 means that the command line is at fault, where 1 means a refused or failed run. Only
  // the first line of the error text is compared; more may follow it.
  for (const auto& [args, first] : usage) {
    Outcome run = ToolRun(dir, args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), first) << args;
  }
  Outcome help = ToolRun(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.size() > 10, true);
}

TEST(ToolRunProgram, SealDiffPdfAndVersion) {
  TempDir dir("toolrun_more");
  const fs::path folder = dir.path() / "Q1-WS-0012-0003";
  WritePage(folder / "Q1-WS-0012-0003-0001.png", 400, 300, 24, 300);
  WriteFile(folder / "Q1-WS-0012-0003-0002.jpg", "copied");
  fs::create_directories(dir.path() / "dst");
  const std::string src = batchtest::Quoted(folder), dst = batchtest::Quoted(dir.path() / "dst");
  Outcome seal =
      ToolRun(dir, "seal " + src + " " + dst + " --format 2 --line-colour 0000FF --font-sizes 30,20");
  EXPECT_EQ(seal.status, 0) << seal.err;
  ASSERT_FALSE(seal.out.empty());
  EXPECT_EQ(seal.out.back().rfind("**********处理完成,总共处理了2张.用了", 0), 0u) << seal.out.back();
  const fs::path out = dir.path() / "dst/Q1-WS-0012-0003";
  // The first page must differ from its source, which shows that it was stamped; the second holds
  // no picture and must be equal.
  EXPECT_NE(ReadFile(out / "Q1-WS-0012-0003-0001.png"), ReadFile(folder / "Q1-WS-0012-0003-0001.png"));
  EXPECT_EQ(ReadFile(out / "Q1-WS-0012-0003-0002.jpg"), "copied");
  Outcome usage = ToolRun(dir, "seal " + src + " " + dst + " --format 3");
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err.substr(0, usage.err.find('\n')), "tool_run seal: --format 3: not 1 or 2");

  // B has the same folder name as A but is empty, so both files of A exist only in A and the count
  // is 2.
  fs::create_directories(dir.path() / "b/Q1-WS-0012-0003");
  Outcome diff = ToolRun(dir, "diff " + src + " " + batchtest::Quoted(dir.path() / "b/Q1-WS-0012-0003") +
                                  " " + batchtest::Quoted(dir.path() / "c"));
  EXPECT_EQ(diff.status, 0) << diff.err;
  EXPECT_EQ(diff.out, std::vector<std::string>{"执行完成，共发现 2个 文件只存在A中,并复制了它们到目标位置"});
  // Folder c was not made beforehand; the run creates it, and A's own name below it.
  EXPECT_TRUE(fs::exists(dir.path() / "c/Q1-WS-0012-0003/Q1-WS-0012-0003-0001.png"));
  // The same folder is given as A and as B, which is refused before anything is compared.
  Outcome refused = ToolRun(dir, "diff " + src + " " + src + " " + dst);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "A 和 B不能为同一目录.\n");

  // The launcher looks only in the folder given, with its own settings.
  const fs::path tools = dir.path() / "tools";
  fs::create_directories(tools);
  const std::string pdf = "pdf --program-folder " + batchtest::Quoted(tools);
  ::setenv("XDG_CONFIG_HOME", PathToUtf8(dir.path() / "config").c_str(), 1);  // no PdfToolPath there
  // The folder is still empty, so this run shows the message for a missing program. The same
  // command is repeated once the program is there.
  Outcome missing = ToolRun(dir, pdf);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "软件同目录下没有发现 kestrelpdf.exe 文件，请先下载\n");
  // A small script takes the place of the program. It is found under the name without .exe,
  // although the message above names the .exe.
  WriteFile(tools / "kestrelpdf", "#!/bin/sh\ntouch started\n");
  // A newly written file is not executable, and the launcher could not start it without this.
  fs::permissions(tools / "kestrelpdf", fs::perms::owner_all);
  Outcome started = ToolRun(dir, pdf);
  EXPECT_EQ(started.status, 0) << started.err;
  // The printed path shows which file was chosen: the one in the folder given on the command line.
  EXPECT_EQ(started.out, std::vector<std::string>{"started: " + PathToUtf8(tools / "kestrelpdf")});

  Outcome version = ToolRun(dir, "version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::vector<std::string>{"7.6.05"});
}

}  // namespace
}  // namespace velodoc
