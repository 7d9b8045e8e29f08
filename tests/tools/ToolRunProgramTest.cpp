// tool_run as a script runs it: the same lines as the windows show, the exit
// statuses of batch_run, a usage error naming the argument at fault.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "ToolTestSupport.h"

namespace velodoc {
namespace {

using namespace tooltest;

struct Outcome {
  int status = -1;
  std::vector<std::string> out;
  std::string err;
};

Outcome ToolRun(const TempDir& dir, const std::string& args) {
  const fs::path errFile = dir.path() / "stderr.txt";
  batchtest::ShellOutput shell =
      batchtest::RunThroughShell("'" TOOL_RUN "' " + args + " 2>" + batchtest::Quoted(errFile));
  Outcome run;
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
  EXPECT_EQ(half.out[0], "**********处理中请等待,已处理了0张, 共2张************");
  EXPECT_EQ(half.out[1], "**********处理中请等待,已处理了1张, 共2张************");
  EXPECT_EQ(half.out[2].rfind("**********处理完成,总共处理了2张.用了", 0), 0u);
  EXPECT_NE(half.err.find("file failed: " + PathToUtf8(dir.path() / "src/s/broken.jpg")), std::string::npos);

  Outcome top = ToolRun(dir, "half " + src + " " + dst + " --no-subdirs --strip-mm 1 --direction 1");
  EXPECT_EQ(top.status, 0) << top.err;

  Outcome tiff = ToolRun(dir, "tiff " + src + " " + dst);
  EXPECT_EQ(tiff.status, 0) << tiff.err;
  EXPECT_EQ(tiff.out.back(), "*********全部完成 2 / 2 ************");
  EXPECT_TRUE(fs::exists(dir.path() / "dst/src.tif"));

  Outcome stats = ToolRun(dir, "pagesize " + src + " " + dst + " --xlsx --a2 --tolerance 5");
  EXPECT_EQ(stats.status, 0) << stats.err;
  EXPECT_EQ(stats.out.back().rfind("导出文件 " + PathToUtf8(dir.path() / "dst/幅面统计结果"), 0), 0u);
  EXPECT_EQ(ToolRun(dir, "pagesize " + src + " " + dst + " --no-tiff --no-jpeg").status, 1);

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
  for (const auto& [args, first] : usage) {
    Outcome run = ToolRun(dir, args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), first) << args;
  }
  Outcome help = ToolRun(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.size() > 10, true);
}

}  // namespace
}  // namespace velodoc
