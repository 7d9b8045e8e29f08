// Whole batches with the program's page engine (CImageProcessor through its
// adapter) over a generated folder: real decoding, the pipeline, blank pages
// and multi-page TIFF files, failed files, and the blank-page search.
#include <map>

#include "app/PageEngine.h"
#include "core/ScanStepFlags.h"
#include "imaging/Rotation.h"
#include "platform/imagefile/ImageFile.h"
#include "tests/analysis/AnalysisFixtures.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/batch/ProgramHarness.h"

namespace velodoc::batchtest {
namespace {

// A page: white with a dark block over its lower half when `content`.
BmpImage Page(int width, int height, int bits, bool content) {
  BmpImage page;
  page.Allocate(width, height, bits, bits == 8 ? GreyPalette() : std::vector<BmpPaletteEntry>{}, 300, 300);
  std::fill(page.pixels.begin(), page.pixels.end(), 255);
  if (content)
    for (int y = 0; y < height / 2; ++y) std::fill_n(page.Row(y), RowStride(width, bits), 40);
  return page;
}

void Save(const fs::path& path, const BmpImage& page, ImageFormat format) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(SaveImage(page.View(), format, {}, path));
}

void SaveTiff(const fs::path& path, const std::vector<BmpImage>& pages) {
  fs::create_directories(path.parent_path());
  TiffPageWriter writer;
  ASSERT_TRUE(writer.Open(path));
  for (const BmpImage& page : pages) ASSERT_TRUE(writer.AppendPage(page.View(), {}));
  ASSERT_TRUE(writer.Close());
}

// Every file of a tree with its bytes, and every folder.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = PathToUtf8(fs::relative(entry.path(), root));
    files[name] = entry.is_directory() ? "<folder>" : ReadFile(entry.path());
  }
  return files;
}

struct Decoded {
  bool ok = false;
  int frames = 0;
  std::vector<BmpImage> pages;
};

Decoded Decode(const fs::path& path, ImageFormat format) {
  Decoded d;
  const std::string s = ReadFile(path);
  const std::vector<uint8_t> bytes(s.begin(), s.end());
  ImageDecoder decoder;
  BmpImage page;
  if (!decoder.Decode(bytes, format, page)) return d;
  d.frames = format == ImageFormat::kTiff ? decoder.FrameCount() : 1;
  d.pages.push_back(std::move(page));
  for (int i = 1; i < d.frames; ++i) {
    decoder.SelectFrame(i);
    BmpImage next;
    if (!decoder.Decode(bytes, format, next)) return d;
    d.pages.push_back(std::move(next));
  }
  d.ok = true;
  return d;
}

// Fill edges (the first 10 % of the columns white) and blank pages by their
// dark pixels, no deskew.
void DeskewFreeSettings() {
  ProcessSettings& s = TheProcessSettings();
  s = DefaultProcessSettings();
  s.EnableOnly(0);
  s.fillborder.on = 1;
  s.fillborder.unit = 0;
  s.fillborder.left = 10.0f;
  s.fillborder.right = s.fillborder.top = s.fillborder.bottom = 0.0f;
  s.rmblankpage.on = 1;
  s.rmblankpage.type = 0;
}

// Column 0 is white and column width/2 keeps the page's dark block.
void ExpectFilled(const BmpImage& page, const std::string& what) {
  const int bpp = page.BitCount() / 8;
  EXPECT_GE(page.Row(1)[0], 240) << what;  // white (JPEG pages a little less)
  EXPECT_LT(page.Row(1)[bpp * (page.Width() / 2)], 100) << what;
}

// What a processing batch of the folder `in` into `out` leaves of its broken
// "sub/broken.jpg": its unchanged copy among the results and the failed list
// naming it alone; no temporary frames anywhere; the sources as they were.
void ExpectBrokenFileCopiedAndSourcesKept(const fs::path& in, const fs::path& out,
                                          const std::map<std::string, std::string>& sources) {
  EXPECT_EQ(ReadFile(out / "pages/sub/broken.jpg"), sources.at("sub/broken.jpg"));
  EXPECT_EQ(FailedListLines(out), std::vector<std::string>{PathToUtf8(in / "sub/broken.jpg")});
  for (const auto& [path, bytes] : Tree(out))
    EXPECT_EQ(path.find("_tmpformultiframe"), std::string::npos) << path;
  EXPECT_EQ(Tree(in), sources);
}

class ProgramBatch : public ::testing::TestWithParam<bool> {};

TEST_P(ProgramBatch, GeneratedFolderEndToEnd) {
  const bool operatorsOrder = GetParam();
  TempDir dir("program");
  const fs::path in = dir.path() / "pages";
  Save(in / "a.jpg", Page(120, 80, 24, true), ImageFormat::kJpeg);
  Save(in / "sub/b.png", Page(101, 70, 8, true), ImageFormat::kPng);
  Save(in / "sub/c.bmp", Page(90, 60, 24, true), ImageFormat::kBmp);
  Save(in / "white.png", Page(100, 100, 8, false), ImageFormat::kPng);
  SaveTiff(in / "doc.tif", {Page(80, 60, 8, true), Page(81, 60, 8, false), Page(82, 60, 24, true)});
  SaveTiff(in / "sub/empty.tif", {Page(50, 50, 8, false), Page(50, 50, 8, false)});
  WriteFile(in / "sub/broken.jpg", ReadFile(in / "a.jpg").substr(0, 300));
  const auto sources = Tree(in);
  const fs::path out = dir.path() / "out";
  // An earlier result of the document that turns out blank.
  WriteFile(out / "pages/sub/empty.tif", "earlier");
  MarkAsOutputFolder(out / "pages");
  MarkAsOutputFolder(out / "pages/sub");

  ProgramHarness h;
  DeskewFreeSettings();
  if (operatorsOrder) std::swap(OperationOrder()[0], OperationOrder()[2]);
  ASSERT_TRUE(h.ProcessTree(in, out));
  EXPECT_TRUE(h.view.boxes.empty());

  EXPECT_EQ(h.controller.Processed(), 7);
  EXPECT_EQ(h.controller.Failed(), 1);
  EXPECT_EQ(h.view.LastProgress().rfind("**********处理完成,总共处理了 7 张, 其中失败1张.用了 ", 0), 0u);
  const fs::path res = out / "pages";
  for (auto [name, format] :
       {std::pair{"a.jpg", ImageFormat::kJpeg}, std::pair{"sub/b.png", ImageFormat::kPng},
        std::pair{"sub/c.bmp", ImageFormat::kBmp}}) {
    const Decoded d = Decode(res / name, format);
    ASSERT_TRUE(d.ok) << name;
    const Decoded s = Decode(in / name, format);
    EXPECT_EQ(d.pages[0].Width(), s.pages[0].Width()) << name;
    EXPECT_EQ(d.pages[0].BitCount(), s.pages[0].BitCount()) << name;
    ExpectFilled(d.pages[0], name);
  }
  // Blank pages leave no output; the document keeps its pages with content.
  EXPECT_FALSE(fs::exists(res / "white.png"));
  EXPECT_FALSE(fs::exists(res / "sub/empty.tif"));
  const Decoded doc = Decode(res / "doc.tif", ImageFormat::kTiff);
  ASSERT_TRUE(doc.ok);
  ASSERT_EQ(doc.frames, 2);
  EXPECT_EQ(doc.pages[0].Width(), 80);
  EXPECT_EQ(doc.pages[1].Width(), 82);
  EXPECT_EQ(doc.pages[1].BitCount(), 24);
  for (const BmpImage& page : doc.pages) ExpectFilled(page, "doc.tif");
  ExpectBrokenFileCopiedAndSourcesKept(in, out, sources);
}

INSTANTIATE_TEST_SUITE_P(Orders, ProgramBatch, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OperatorsOrder" : "BuiltInSequence"; });

TEST(ProgramBatch, BlankPageSearchListsBlankPagesAndWritesNothing) {
  TempDir dir("programsearch");
  const fs::path scan = dir.path() / "scan";
  Save(scan / "p1.png", Page(60, 40, 8, true), ImageFormat::kPng);
  Save(scan / "p2.jpg", Page(60, 40, 24, false), ImageFormat::kJpeg);
  SaveTiff(scan / "p3.tif", {Page(60, 40, 8, false), Page(60, 40, 8, false)});
  SaveTiff(scan / "p4.tif", {Page(60, 40, 8, false), Page(60, 40, 8, true)});
  fs::create_directories(dir.path() / "chosen");
  const auto before = Tree(scan);

  ProgramHarness h;
  DeskewFreeSettings();
  TheProcessSettings().rmblankpage.on = 0;  // the search reads the step flags instead
  ScanStepFlags& flags = TheScanStepFlags();
  const ScanStepFlags saved = flags;
  flags = ScanStepFlags{};
  flags.ScanStepRmBlankPage = 1;
  h.view.inputs.srcDir = PathToUtf8(dir.path() / "chosen");
  h.view.inputs.scanDir = PathToUtf8(scan);
  h.view.inputs.concurrency = 2;
  h.controller.StartBatch(kModeBlankSearch);
  flags = saved;  // the engines took their copy when the search started
  ASSERT_TRUE(h.RunUntilIdle());
  std::vector<std::string> rows = h.view.blankRows;
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{PathToUtf8(scan / "p2.jpg") + "|p2.jpg",
                                            PathToUtf8(scan / "p3.tif") + "|p3.tif"}));
  EXPECT_EQ(Tree(scan), before);
}

TEST(ProgramBatch, TextBinarisationOfAFolder) {
  // 0x80000 alone: grey and colour pages become black and white, the red
  // block of the colour page keeps its colour.
  TempDir dir("programbinarize");
  const fs::path in = dir.path() / "pages";
  Save(in / "g.png", Page(120, 80, 8, true), ImageFormat::kPng);
  BmpImage colour = Page(120, 80, 24, true);
  for (int y = 60; y < 70; ++y)
    for (int x = 10; x < 20; ++x) {
      uint8_t* p = colour.Row(y) + 3 * x;
      p[0] = p[1] = 30;
      p[2] = 220;
    }
  Save(in / "c.png", colour, ImageFormat::kPng);
  ProgramHarness h;
  ProcessSettings& s = TheProcessSettings();
  s = DefaultProcessSettings();
  s.EnableOnly(0);
  s.binarize.on = 1;
  fs::create_directories(dir.path() / "out");
  ASSERT_TRUE(h.ProcessTree(in, dir.path() / "out"));
  EXPECT_TRUE(h.view.boxes.empty());
  EXPECT_EQ(h.controller.Processed(), 2);
  EXPECT_EQ(h.controller.Failed(), 0);
  for (const char* name : {"g.png", "c.png"}) {
    const Decoded d = Decode(dir.path() / "out/pages" / name, ImageFormat::kPng);
    ASSERT_TRUE(d.ok) << name;
    const BmpImage& page = d.pages[0];
    const int n = page.BitCount() / 8;
    for (int y = 0; y < page.Height(); ++y)
      for (int x = 0; x < page.Width(); ++x) {
        const uint8_t* p = page.Row(y) + n * x;
        const bool red = n == 3 && y >= 60 && y < 70 && x >= 10 && x < 20;
        if (red) {
          ASSERT_EQ(p[2], 220) << name << " " << x << "," << y;
        } else {
          ASSERT_TRUE(p[0] == 0 || p[0] == 255) << name << " " << x << "," << y;
          if (n == 3) {
            ASSERT_TRUE(p[1] == p[0] && p[2] == p[0]) << name << " " << x << "," << y;
          }
        }
      }
  }
}

// ---- Every operation at once ----

// The character page (900 x 700, 300 DPI) as a source page of `bits` (1, 8
// or 24; colour on paper of that BGR colour), turned by `turn` degrees.
BmpImage CharacterSource(int bits, int turn = 0, std::array<uint8_t, 3> paper = {255, 255, 255}) {
  ImageBuffer grey = test::CharacterPage();
  if (turn != 0) {
    ImageBuffer turned;
    EXPECT_TRUE(TurnQuarter(grey.Data(), grey.width, grey.height, 8, turn, turned));
    grey = std::move(turned);
  }
  std::vector<BmpPaletteEntry> palette;  // 1 bit: index 0 white, 1 black
  if (bits == 8) palette = GreyPalette();
  if (bits == 1) palette = {BmpPaletteEntry{255, 255, 255, 0}, BmpPaletteEntry{0, 0, 0, 0}};
  BmpImage page;
  page.Allocate(grey.width, grey.height, bits, palette, 300, 300);
  for (int y = 0; y < grey.height; ++y)
    for (int x = 0; x < grey.width; ++x) {
      const uint8_t v = grey.Row(y)[x];
      if (bits == 24) {
        uint8_t* p = page.Row(y) + 3 * x;
        for (int c = 0; c < 3; ++c) p[c] = v == 255 ? paper[c] : v;
      } else if (bits == 8) {
        page.Row(y)[x] = v;
      } else if (v < 128) {
        page.Row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    }
  return page;
}

// Paints a rectangle of one colour (grey pages take its first channel).
void Paint(BmpImage& page, int left, int bottom, int width, int height, std::array<uint8_t, 3> bgr) {
  const int n = page.BitCount() / 8;
  for (int y = bottom; y < bottom + height; ++y)
    for (int x = left; x < left + width; ++x)
      for (int c = 0; c < n; ++c) page.Row(y)[n * x + c] = bgr[c];
}

class EveryOperation : public ::testing::TestWithParam<bool> {};

// Every one of the 21 operations on, over pages that give each something to
// do: every page is written (in its format, decodable), or removed as blank,
// or copied unchanged and listed when it cannot be decoded; the sources stay
// as they were.
TEST_P(EveryOperation, AGeneratedFolderIsAccountedForPageByPage) {
  TempDir dir("everyop");
  const fs::path in = dir.path() / "pages";
  BmpImage text = CharacterSource(8, -90);     // lying sideways
  Paint(text, 0, 100, 30, 600, {15, 15, 15});  // a black border
  Paint(text, 870, 40, 4, 4, {0, 0, 0});       // a stain
  Save(in / "text.png", text, ImageFormat::kPng);
  BmpImage colour = CharacterSource(24, 0, {200, 235, 245});  // yellowed paper
  Paint(colour, 700, 560, 90, 90, {40, 40, 210});             // a red stamp
  Paint(colour, 12, 150, 24, 24, {30, 30, 30});               // binding holes
  Paint(colour, 12, 500, 24, 24, {30, 30, 30});
  Save(in / "colour.jpg", colour, ImageFormat::kJpeg);
  Save(in / "holes.bmp", colour, ImageFormat::kBmp);
  Save(in / "sub/bilevel.tif", CharacterSource(1, -180), ImageFormat::kTiff);
  SaveTiff(in / "sub/doc.tif", {CharacterSource(24, 0), CharacterSource(8, -270)});
  Save(in / "blank.png", Page(900, 700, 8, false), ImageFormat::kPng);
  WriteFile(in / "sub/broken.jpg", ReadFile(in / "colour.jpg").substr(0, 400));
  const auto sources = Tree(in);

  ProgramHarness h;
  ProcessSettings& s = TheProcessSettings();
  s = DefaultProcessSettings();
  s.EnableOnly(kEveryOperation);
  s.comparepic.bits = kCompareBlackBorder | kCompareStains | kCompareBindingHoles;
  if (GetParam()) std::swap(OperationOrder()[3], OperationOrder()[9]);
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  ASSERT_TRUE(h.ProcessTree(in, out));
  EXPECT_TRUE(h.view.boxes.empty());
  EXPECT_EQ(h.controller.Processed(), 7);
  EXPECT_EQ(h.controller.Failed(), 1);

  const fs::path res = out / "pages";
  for (auto [name, format] :
       {std::pair{"text.png", ImageFormat::kPng}, std::pair{"colour.jpg", ImageFormat::kJpeg},
        std::pair{"holes.bmp", ImageFormat::kBmp}, std::pair{"sub/bilevel.tif", ImageFormat::kTiff},
        std::pair{"sub/doc.tif", ImageFormat::kTiff}}) {
    const Decoded d = Decode(res / name, format);
    ASSERT_TRUE(d.ok) << name;
    EXPECT_EQ(d.frames, std::string(name) == "sub/doc.tif" ? 2 : 1) << name;
    for (const BmpImage& page : d.pages) EXPECT_GT(page.Width() * page.Height(), 0) << name;
  }
  EXPECT_FALSE(fs::exists(res / "blank.png"));
  ExpectBrokenFileCopiedAndSourcesKept(in, out, sources);
}

INSTANTIATE_TEST_SUITE_P(Orders, EveryOperation, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OperatorsOrder" : "BuiltInSequence"; });

}  // namespace
}  // namespace velodoc::batchtest
