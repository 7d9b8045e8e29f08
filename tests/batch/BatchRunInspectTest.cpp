// batch_run --inspect as an archivist runs it: the result file it names reads
// back as what it measured, continuing it inspects only new images, and a run
// without a check or without an image writes no file. And batch_run --ops with
// the colour cleanup operations on a folder of scans.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "imaging/ColourMarks.h"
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

struct RunOutput : ShellOutput {
  std::string ResultFile() const {
    const std::string key = "result file: ";
    for (const std::string& line : lines)
      if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return {};
  }
};

// Runs batch_run with the configuration folder below `config`.
RunOutput BatchRun(const fs::path& config, const std::string& args) {
  return {RunThroughShell("XDG_CONFIG_HOME='" + PathToUtf8(config) + "' '" BATCH_RUN "' " + args +
                          " 2>/dev/null")};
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
  // A folder without images has nothing to inspect, which is no failure.
  for (const auto& [args, status] : {std::pair{Quoted(dir.path() / "in") + " --inspect --checks 0", 0},
                                     std::pair{Quoted(dir.path() / "empty") + " --inspect", 0}}) {
    const RunOutput run = BatchRun(config, args);
    EXPECT_EQ(WEXITSTATUS(run.status), status) << args;
    EXPECT_EQ(run.ResultFile(), "-") << args;
  }
  EXPECT_TRUE(fs::is_empty(config / "VelodocConfig/check"));
}

// An inspection only reads its pages: the failed list of a broken page goes
// beside the result files in the configuration folder's check/, or into DST
// when one is given, never into the source tree.
TEST(BatchRunInspect, TheFailedListStaysOutOfTheSourceTree) {
  TempDir dir("batchruninspectfailed");
  const fs::path src = dir.path() / "in", dst = dir.path() / "out", config = dir.path() / "config";
  SavePage(src / "a.png", 300, 400);
  WriteFile(src / "broken.jpg", "not a jpeg");
  fs::create_directories(dst);
  const fs::path checkFolder = config / "VelodocConfig/check";
  for (const auto& [args, listFolder] : {std::pair{Quoted(src) + " --inspect", checkFolder},
                                         std::pair{Quoted(src) + " " + Quoted(dst) + " --inspect", dst}}) {
    const RunOutput run = BatchRun(config, args);
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << args;
    const std::vector<std::string> listed = FailedListLines(listFolder);
    ASSERT_EQ(listed.size(), 1u) << args;
    EXPECT_EQ(listed[0], PathToUtf8(src / "broken.jpg"));
    EXPECT_TRUE(FailedListLines(src).empty()) << args;
  }
  EXPECT_TRUE(FailedListLines(dst).size() == 1u) << "the first run wrote nothing into DST";
}

// The five colour operations on a folder: a colour scan with a red seal over
// text lines on tinted paper, and a grey scan on grey paper. 0x400 and 0x800
// together remove the seal; the paper of the colour page takes the default
// tint of 0x2000; the grey page gets only the background removal.
TEST(BatchRunColour, TheColourOperationsOnAFolder) {
  TempDir dir("batchruncolour");
  const fs::path src = dir.path() / "scans", dst = dir.path() / "out";
  BmpImage colour;
  ASSERT_TRUE(colour.Allocate(600, 500, 24, {}, 300, 300));
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 600; ++x) {
      uint8_t* p = colour.Row(y) + 3 * x;
      p[0] = 205, p[1] = 228, p[2] = 238;  // yellowed paper
      if (y % 40 < 6 && x > 40 && x < 560) p[0] = p[1] = p[2] = 25;
      const int d2 = (x - 300) * (x - 300) + (y - 250) * (y - 250);
      if (d2 < 120 * 120 && d2 >= 108 * 108 && p[0] != 25) p[0] = 50, p[1] = 45, p[2] = 215;
    }
  fs::create_directories(src);
  ASSERT_TRUE(SaveImage(colour.View(), ImageFormat::kPng, {}, src / "colour.png"));
  BmpImage grey;
  ASSERT_TRUE(grey.Allocate(300, 200, 8, GreyPalette(), 300, 300));
  std::fill(grey.pixels.begin(), grey.pixels.end(), 200);
  for (int y = 50; y < 56; ++y) std::fill_n(grey.Row(y) + 30, 240, 20);
  ASSERT_TRUE(SaveImage(grey.View(), ImageFormat::kPng, {}, src / "grey.png"));

  const std::string source = ReadFile(src / "colour.png");
  fs::create_directories(dst);
  const RunOutput run = BatchRun(dir.path() / "config",
                                 Quoted(src) + " " + Quoted(dst) + " --ops 0x1,0x400,0x800,0x2000,0x40000");
  ASSERT_EQ(run.status, 0);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back().rfind("pages/s: ", 0), 0u);

  ImageDecoder decoder;
  BmpImage out;
  const std::string c = ReadFile(dst / "scans/colour.png");
  ASSERT_TRUE(decoder.Decode(std::vector<uint8_t>(c.begin(), c.end()), ImageFormat::kPng, out));
  ASSERT_EQ(out.BitCount(), 24);
  int red = 0;
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 600; ++x) {
      const uint8_t* p = out.Row(y) + 3 * x;
      red += IsColourPixel(p[0], p[1], p[2], {0.15f, 25, true});
    }
  EXPECT_EQ(red, 0) << "the seal is removed";
  const uint8_t* paper = out.Row(20) + 3 * 300;
  // Lifted with its colours kept (green and red reach 255, blue keeps its
  // distance), then tinted.
  EXPECT_EQ(paper[2], 254) << "the paper takes the tint";
  EXPECT_EQ(paper[1], 249);
  EXPECT_GE(paper[0], 185);
  EXPECT_LE(paper[0], 197);
  EXPECT_LT(out.Row(2)[3 * 300], 80) << "a text line stays dark";

  const std::string g = ReadFile(dst / "scans/grey.png");
  ASSERT_TRUE(decoder.Decode(std::vector<uint8_t>(g.begin(), g.end()), ImageFormat::kPng, out));
  ASSERT_EQ(out.BitCount(), 8);
  EXPECT_GT(out.Row(100)[150], 200) << "the grey paper is lifted";
  EXPECT_LT(out.Row(52)[150], 60) << "the text stays dark";
  EXPECT_EQ(ReadFile(src / "colour.png"), source) << "the source is never touched";
}

}  // namespace velodoc::batchtest

namespace velodoc::batchtest {
namespace {

// Runs page_report with `args`.
RunOutput PageReport(const std::string& args) {
  return {RunThroughShell("'" PAGE_REPORT "' " + args + " 2>/dev/null")};
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  return fields;
}

}  // namespace

// page_report --inspect prints every measurement of the inspection, each
// page's in one line; without the flag the lines are the analyses' as before.
TEST(PageReportInspect, EveryInspectionMeasurementOfEachPage) {
  TempDir dir("pagereportinspect");
  const fs::path white = dir.path() / "white.png", bar = dir.path() / "bar.png";
  BmpImage page;
  ASSERT_TRUE(page.Allocate(2480, 3508, 8, GreyPalette(), 300, 300));
  std::fill(page.pixels.begin(), page.pixels.end(), 255);
  ASSERT_TRUE(SaveImage(page.View(), ImageFormat::kPng, {}, white));
  SavePage(bar, 400, 300);

  const RunOutput inspected = PageReport("--inspect " + Quoted(white) + " " + Quoted(bar));
  ASSERT_EQ(inspected.status, 0);
  ASSERT_EQ(inspected.lines.size(), 2u);
  const std::vector<std::string> expected = {
      PathToUtf8(white), "skew=0.00",     "black_border_mm2=0.00", "black_border_count=0",
      "stain_mm2=0.00",  "stain_count=0", "blank_page=1",          "text_angle=0",
      "size_class=4",    "width=2480",    "height=3508",           "dpi=300"};
  EXPECT_EQ(Fields(inspected.lines[0]), expected);
  const std::vector<std::string> barFields = Fields(inspected.lines[1]);
  ASSERT_EQ(barFields.size(), expected.size());
  EXPECT_EQ(barFields[6], "blank_page=0");
  EXPECT_EQ(barFields[8], "size_class=0");
  EXPECT_EQ(barFields[9], "width=400");

  const RunOutput plain = PageReport(Quoted(bar));
  ASSERT_EQ(plain.lines.size(), 1u);
  EXPECT_EQ(Fields(plain.lines[0])[1].rfind("blank_threshold=", 0), 0u);
  EXPECT_EQ(WEXITSTATUS(PageReport("--inspect").status), 2) << "no file";
  std::string help;
  for (const std::string& line : PageReport("--help").lines) help += line + "\n";
  for (const char* key : {"--inspect", "  skew ", "  black_border_mm2 ", "  stain_mm2 ", "  blank_page ",
                          "  text_angle ", "  size_class ", "  width, height "})
    EXPECT_NE(help.find(key), std::string::npos) << key;
}

}  // namespace velodoc::batchtest
