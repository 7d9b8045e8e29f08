// Batch safety with the program's engine over generated trees: a batch writes,
// replaces and deletes only in output folders that batches made, a result that
// cannot be written or removed fails its page, and blank-page removal keeps
// pages that carry ink.
#include <map>
#include <sstream>

#include "core/Logger.h"
#include "platform/imagefile/ImageFile.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/batch/ProgramHarness.h"

namespace velodoc::batchtest {
namespace {

// A white 8-bit page at `dpi` (0: no resolution in the file).
BmpImage WhitePage(int width, int height, int dpi = 300) {
  BmpImage page;
  page.Allocate(width, height, 8, GreyPalette(), dpi, dpi);
  std::fill(page.pixels.begin(), page.pixels.end(), 255);
  return page;
}

// Paints [x0, x1) x [y0, y1) of the displayed page (y from the top).
void Fill(BmpImage& page, int x0, int y0, int x1, int y1, uint8_t value = 0) {
  for (int y = std::max(y0, 0); y < std::min(y1, page.Height()); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, page.Width()); ++x)
      page.Row(page.Height() - 1 - y)[x] = value;
}

// A page with a dark block over its lower half.
BmpImage ContentPage(int width, int height) {
  BmpImage page = WhitePage(width, height);
  Fill(page, 0, height / 2, width, height, 40);
  return page;
}

void SavePng(const fs::path& path, const BmpImage& page) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(SaveImage(page.View(), ImageFormat::kPng, {}, path));
}

bool DecodesAsPng(const fs::path& path) {
  const std::string s = ReadFile(path);
  ImageDecoder decoder;
  BmpImage page;
  return !s.empty() && decoder.Decode(std::vector<uint8_t>(s.begin(), s.end()), ImageFormat::kPng, page);
}

// The logger's lines while the capture lives.
class LogCapture {
 public:
  LogCapture() { CLogger::Instance().SetConsole(&m_lines); }
  ~LogCapture() { CLogger::Instance().SetConsole(nullptr); }
  bool Has(const std::string& text) const { return m_lines.str().find(text) != std::string::npos; }

 private:
  std::ostringstream m_lines;
};

// The default settings with only blank-page removal on (by text, as set up).
void OnlyBlankPageRemoval() {
  ProcessSettings& s = TheProcessSettings();
  s = DefaultProcessSettings();
  s.EnableOnly(0);
  s.rmblankpage.on = 1;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Saving beside the sources (the main window's default), archive folders such
// as 卷1/卷1: a real subfolder named like its parent is a source folder; the
// pages of its parent, whose output folder it would be, fail untouched.
TEST(BatchSafety, BesideTheSourcesARealFolderNamedLikeItsParentIsNeverWrittenInto) {
  TempDir dir("samenamed");
  const fs::path box = dir.path() / "box";
  SavePng(box / "a.png", ContentPage(60, 40));
  SavePng(box / "卷1/b.png", ContentPage(61, 40));
  SavePng(box / "卷1/x.png", WhitePage(62, 40));  // blank
  SavePng(box / "卷1/卷1/b.png", ContentPage(70, 40));
  SavePng(box / "卷1/卷1/x.png", ContentPage(71, 40));
  {
    // A two-page document alone in its folder: its frames make the output folder.
    fs::create_directories(box / "d");
    TiffPageWriter writer;
    ASSERT_TRUE(writer.Open(box / "d/doc.tif"));
    for (int width : {50, 51}) ASSERT_TRUE(writer.AppendPage(ContentPage(width, 40).View(), {}));
    ASSERT_TRUE(writer.Close());
  }
  std::map<std::string, std::string> sources;
  for (const char* f : {"a.png", "卷1/b.png", "卷1/x.png", "卷1/卷1/b.png", "卷1/卷1/x.png", "d/doc.tif"})
    sources[f] = ReadFile(box / f);

  LogCapture log;
  ProgramHarness h;
  OnlyBlankPageRemoval();
  TheProcessSettings().rmblankpage.type = 1;  // by dark pixels
  h.view.inputs.srcDir = PathToUtf8(box);
  h.view.inputs.concurrency = 3;
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntilIdle());

  for (const auto& [f, bytes] : sources) EXPECT_EQ(ReadFile(box / f), bytes) << f;
  // The real folder's pages are processed like any others...
  EXPECT_TRUE(DecodesAsPng(box / "box/a.png"));
  EXPECT_TRUE(DecodesAsPng(box / "卷1/卷1/卷1/b.png"));
  EXPECT_TRUE(DecodesAsPng(box / "卷1/卷1/卷1/x.png"));
  EXPECT_TRUE(IsMarkedOutputFolder(PathToUtf8(box / "卷1/卷1/卷1")));
  EXPECT_FALSE(IsMarkedOutputFolder(PathToUtf8(box / "卷1/卷1")));
  {
    const std::string doc = ReadFile(box / "d/d/doc.tif");
    ImageDecoder decoder;
    BmpImage page;
    ASSERT_TRUE(decoder.Decode(std::vector<uint8_t>(doc.begin(), doc.end()), ImageFormat::kTiff, page));
    EXPECT_EQ(decoder.FrameCount(), 2);
    EXPECT_TRUE(IsMarkedOutputFolder(PathToUtf8(box / "d/d")));
  }
  // ...and its parent's pages fail: counted, listed and logged.
  const std::vector<std::string> failed = {PathToUtf8(box / "卷1/b.png"), PathToUtf8(box / "卷1/x.png")};
  EXPECT_EQ(h.controller.Processed(), 6);
  EXPECT_EQ(h.controller.Failed(), 2);
  EXPECT_EQ(Sorted(h.controller.FailedList()), failed);
  EXPECT_EQ(Sorted(FailedListLines(box)), failed);
  EXPECT_TRUE(StartsWith(h.view.LastProgress(), "**********处理完成,总共处理了 6 张, 其中失败2张."))
      << h.view.LastProgress();
  EXPECT_TRUE(log.Has("page failed: " + failed[0] + ": the folder " + PathToUtf8(box / "卷1/卷1")));

  // The other side: the output folders of the first run are recognised. A
  // second run replaces their outputs and removes a blank page's earlier one.
  SavePng(box / "w.png", WhitePage(63, 40));
  WriteFile(box / "box/w.png", "earlier output");
  WriteFile(box / "box/a.png", "earlier output");
  for (const auto& entry : fs::directory_iterator(box))
    if (StartsWith(PathToUtf8(entry.path().filename()), "image_failed_")) fs::remove(entry.path());
  ProgramHarness again;
  OnlyBlankPageRemoval();
  TheProcessSettings().rmblankpage.type = 1;
  again.view.inputs.srcDir = PathToUtf8(box);
  again.view.inputs.concurrency = 3;
  again.controller.StartOrStop();
  ASSERT_TRUE(again.RunUntilIdle());
  EXPECT_EQ(again.controller.Total(), 7);  // not the outputs in box/box, d/d and 卷1/卷1/卷1
  EXPECT_EQ(again.controller.Failed(), 2);
  EXPECT_TRUE(DecodesAsPng(box / "box/a.png"));
  EXPECT_FALSE(fs::exists(box / "box/w.png"));
  EXPECT_TRUE(log.Has("blank page removed: " + PathToUtf8(box / "w.png")));
  EXPECT_FALSE(fs::exists(box / "卷1/卷1/卷1/卷1"));
  for (const auto& [f, bytes] : sources) EXPECT_EQ(ReadFile(box / f), bytes) << f;
}

// Outputs that cannot be written fail their pages; these cases hold for any
// user, root included (the read-only destination is batch_run's test).
TEST(BatchSafety, AnOutputThatCannotBeWrittenOrRemovedFailsItsPage) {
  struct Case {
    const char* label;
    std::function<void(const fs::path& out)> arrange;
    std::vector<std::string> failed;  // of a.png, b.png, w.png (blank)
  };
  auto occupied = [](const fs::path& path) { WriteFile(path / "kept.txt", "a folder in the way"); };
  const std::vector<Case> cases = {
      {"a file where the output folder should be",
       [](const fs::path& out) { WriteFile(out / "box", "x"); },
       {"a.png", "b.png", "w.png"}},
      {"a folder where a result should be",
       [&](const fs::path& out) {
         MarkAsOutputFolder(out / "box");
         occupied(out / "box/a.png");
       },
       {"a.png"}},
      {"a folder where a blank page's earlier output should be removed",
       [&](const fs::path& out) {
         MarkAsOutputFolder(out / "box");
         occupied(out / "box/w.png");
       },
       {"w.png"}},
      {"an output folder that a batch did not make",
       [](const fs::path& out) { fs::create_directories(out / "box"); },
       {"a.png", "b.png", "w.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir("unwritable");
    const fs::path in = dir.path() / "box", out = dir.path() / "out";
    SavePng(in / "a.png", ContentPage(60, 40));
    SavePng(in / "b.png", ContentPage(61, 40));
    SavePng(in / "w.png", WhitePage(62, 40));
    std::map<std::string, std::string> sources;
    for (const char* f : {"a.png", "b.png", "w.png"}) sources[f] = ReadFile(in / f);
    fs::create_directories(out);
    c.arrange(out);

    LogCapture log;
    ProgramHarness h;
    OnlyBlankPageRemoval();
    TheProcessSettings().rmblankpage.type = 1;
    ASSERT_TRUE(h.ProcessTree(in, out));
    std::vector<std::string> failed;
    for (const std::string& f : c.failed) failed.push_back(PathToUtf8(in / f));
    EXPECT_EQ(h.controller.Processed(), 3);
    EXPECT_EQ(h.controller.Failed(), static_cast<int>(failed.size()));
    EXPECT_EQ(Sorted(FailedListLines(out)), failed);
    EXPECT_TRUE(StartsWith(h.view.LastProgress(), "**********处理完成,总共处理了 3 张, 其中失败" +
                                                      std::to_string(failed.size()) + "张."));
    for (const std::string& f : failed) EXPECT_TRUE(log.Has("page failed: " + f + ": ")) << f;
    for (const auto& [f, bytes] : sources) EXPECT_EQ(ReadFile(in / f), bytes) << f;
    // The pages that did not fail went their usual way.
    for (const char* f : {"a.png", "b.png"}) {
      if (std::find(c.failed.begin(), c.failed.end(), f) == c.failed.end()) {
        EXPECT_TRUE(DecodesAsPng(out / "box" / f)) << f;
      }
    }
  }
}

// Large characters in three columns (27 mm, above the size window of the text
// way), a ruled form scanned at 100 DPI whose file carries no resolution (its
// 1 mm characters fall below the window): the text way finds no character in
// either, but their ink covers far more than 1 % of the page. Only a page that
// both ways find blank is removed, and each removal is logged.
TEST(BatchSafety, BlankPageRemovalKeepsPagesWithInk) {
  TempDir dir("blankkeeps");
  const fs::path in = dir.path() / "box", out = dir.path() / "out";
  BmpImage big = WhitePage(1200, 1600);
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 4; ++row) {
      const int x = 60 + col * 380, y = 60 + row * 380;  // a 320-pixel square glyph with a cross
      Fill(big, x, y, x + 320, y + 24);
      Fill(big, x, y + 296, x + 320, y + 320);
      Fill(big, x, y, x + 24, y + 320);
      Fill(big, x + 296, y, x + 320, y + 320);
      Fill(big, x + 148, y, x + 172, y + 320);
      Fill(big, x, y + 148, x + 320, y + 172);
    }
  SavePng(in / "columns.png", big);
  BmpImage form = WhitePage(850, 1100, 0);
  for (int y = 40; y < 1080; y += 40) Fill(form, 20, y, 830, y + 2);
  for (int x = 20; x < 840; x += 270) Fill(form, x, 40, x + 2, 1082);
  for (int y = 52; y < 1070; y += 40)
    for (int x = 30; x < 820; x += 13) Fill(form, x, y, x + 8, y + 10);
  SavePng(in / "invoice.png", form);
  BmpImage specks = WhitePage(1200, 1600);
  for (int i = 0; i < 40; ++i) Fill(specks, 30 * i, 37 * i, 30 * i + 2, 37 * i + 2);
  SavePng(in / "empty.png", specks);
  fs::create_directories(out);

  LogCapture log;
  ProgramHarness h;
  OnlyBlankPageRemoval();
  ASSERT_EQ(TheProcessSettings().rmblankpage.type, 2);  // by text, the default
  ASSERT_TRUE(h.ProcessTree(in, out));
  EXPECT_TRUE(h.view.boxes.empty());
  EXPECT_EQ(h.controller.Processed(), 3);
  EXPECT_EQ(h.controller.Failed(), 0);
  EXPECT_TRUE(DecodesAsPng(out / "box/columns.png"));
  EXPECT_TRUE(DecodesAsPng(out / "box/invoice.png"));
  EXPECT_FALSE(fs::exists(out / "box/empty.png"));
  EXPECT_TRUE(log.Has("blank page removed: " + PathToUtf8(in / "empty.png")));
  EXPECT_FALSE(log.Has("blank page removed: " + PathToUtf8(in / "columns.png")));
  EXPECT_FALSE(log.Has("blank page removed: " + PathToUtf8(in / "invoice.png")));
}

}  // namespace
}  // namespace velodoc::batchtest
