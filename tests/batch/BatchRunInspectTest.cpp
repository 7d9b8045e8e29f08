// batch_run --inspect as an archivist runs it: the result file it names reads
// back as what it measured, continuing it inspects only new images, and a run
// without a check or without an image writes no file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "inspection/DetectResultFile.h"
#include "platform/imagefile/ImageFile.h"
#include "tests/batch/BatchTestSupport.h"

namespace velodoc::batchtest {
namespace {

// A 300 DPI grey page of that size with a dark bar (text-like content).
void SavePage(const fs::path& path, int width, int height) {
  BmpImage page;
  ASSERT_TRUE(page.Allocate(width, height, 8, GreyPalette(), 300, 300));
  std::fill(page.pixels.begin(), page.pixels.end(), 255);
  for (int y = height / 3; y < height / 3 + 12; ++y) std::fill_n(page.Row(y) + width / 8, width * 3 / 4, 20);
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(SaveImage(page.View(), ImageFormat::kPng, {}, path));
}

struct RunOutput {
  std::vector<std::string> lines;
  int status = -1;
  std::string ResultFile() const {
    const std::string key = "result file: ";
    for (const std::string& line : lines)
      if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return {};
  }
};

// Runs batch_run with the configuration folder below `config`.
RunOutput BatchRun(const fs::path& config, const std::string& args) {
  const std::string command =
      "XDG_CONFIG_HOME='" + PathToUtf8(config) + "' '" BATCH_RUN "' " + args + " 2>/dev/null";
  RunOutput run;
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return run;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  run.status = ::pclose(out);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  return run;
}

std::string Quoted(const fs::path& p) {
  return "'" + PathToUtf8(p) + "'";
}

}  // namespace

TEST(BatchRunInspect, TheResultFileReadsBackAndAContinuationInspectsOnlyNewImages) {
  TempDir dir("batchruninspect");
  const fs::path src = dir.path() / "卷宗";
  SavePage(src / "a.png", 2480, 3508);
  SavePage(src / "sub/b.png", 400, 300);
  SavePage(src / "sub/c.png", 3508, 4961);
  const fs::path config = dir.path() / "config";
  const RunOutput run =
      BatchRun(config, Quoted(src) + " --inspect --checks 0x1,0x10,0x40,0x80 --workers 2 --subdirs");
  ASSERT_EQ(run.status, 0);
  ASSERT_GE(run.lines.size(), 3u);
  EXPECT_EQ(run.lines.back().rfind("pages/s: ", 0), 0u);
  EXPECT_EQ(run.lines[run.lines.size() - 3].rfind("**********质检完成,总共检测了 3 张, 其中失败0张.用了 ", 0),
            0u);
  const fs::path file = PathFromUtf8(run.ResultFile());
  EXPECT_EQ(file.parent_path(), config / "VelodocConfig/check");
  EXPECT_EQ(PathToUtf8(file.filename()).rfind("卷宗_", 0), 0u);

  DetectResultHeader header;
  CDetectResultList read;
  ASSERT_EQ(ReadDetectResultXml(file, header, read), DetectFileRead::kItems);
  EXPECT_EQ(header.path, PathToUtf8(src));
  EXPECT_EQ(header.type, 0xD1);
  EXPECT_EQ(header.searchcnt, 3);
  ASSERT_EQ(read.size(), 3u);
  std::map<std::string, DetectResultItem> items;
  for (const DetectResultItem& item : read) items[item.path] = item;
  EXPECT_EQ(items["a.png"].sizetype, 4);
  EXPECT_EQ(items["sub/b.png"].sizetype, 0);
  EXPECT_EQ(items["sub/c.png"].sizetype, 2);
  EXPECT_EQ(items["sub/c.png"].w, 3508);
  EXPECT_EQ(items["sub/c.png"].h, 4961);
  for (const auto& [path, item] : items) {
    EXPECT_EQ(item.type, 0xD1) << path;
    EXPECT_EQ(item.dpi, 300) << path;
  }
  const fs::path again = dir.path() / "again.xml";
  ASSERT_TRUE(WriteDetectResultXml(again, header, read));
  EXPECT_EQ(ReadFile(again), ReadFile(file));

  // Continued: the listed images keep their values (a.png's angle is marked
  // here), only the new one is inspected.
  CDetectResultList marked;
  for (DetectResultItem item : read) {
    if (item.path == "a.png") item.angle = 7.77f;
    marked.Append(item);
  }
  const fs::path earlier = dir.path() / "earlier.xml";
  ASSERT_TRUE(WriteDetectResultXml(earlier, header, marked));
  SavePage(src / "sub/d.png", 2480, 3508);
  const RunOutput more = BatchRun(
      config, Quoted(src) + " --inspect --checks 0x1,0x10,0x40,0x80 --subdirs --continue " + Quoted(earlier));
  ASSERT_EQ(more.status, 0);
  EXPECT_NE(std::find(more.lines.begin(), more.lines.end(),
                      "**********质检中请等待,检测进度 3 / 4 张, 失败0张************"),
            more.lines.end());
  CDetectResultList continued;
  ASSERT_EQ(ReadDetectResultXml(PathFromUtf8(more.ResultFile()), header, continued), DetectFileRead::kItems);
  ASSERT_EQ(continued.size(), 4u);
  EXPECT_FLOAT_EQ(continued[continued.Find("a.png")].angle, 7.77f) << "not inspected again";
  EXPECT_EQ(continued[3].path, "sub/d.png");
  EXPECT_EQ(continued[3].sizetype, 4);
}

TEST(BatchRunInspect, NoCheckOrNoImageWritesNoFile) {
  TempDir dir("batchrunnone");
  SavePage(dir.path() / "in/a.png", 300, 400);
  fs::create_directories(dir.path() / "empty");
  const fs::path config = dir.path() / "config";
  // A folder without images has nothing to inspect: the status says so.
  for (const auto& [args, status] : {std::pair{Quoted(dir.path() / "in") + " --inspect --checks 0", 0},
                                     std::pair{Quoted(dir.path() / "empty") + " --inspect", 1}}) {
    const RunOutput run = BatchRun(config, args);
    EXPECT_EQ(WEXITSTATUS(run.status), status) << args;
    EXPECT_EQ(run.ResultFile(), "-") << args;
  }
  EXPECT_TRUE(fs::is_empty(config / "VelodocConfig/check"));
}

}  // namespace velodoc::batchtest
