// The split operations of the cutting tools: names, depths and pixels of the
// halves, and the pages that fail without writing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/ImageProcessor.h"
#include "tests/engine/EngineTestSupport.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

// A page written to src/ and decoded by an engine; the halves go to out/.
struct Sheet {
  TempFolder dir;
  fs::path source;
  std::unique_ptr<CImageProcessor> e = std::make_unique<CImageProcessor>();

  Sheet(const std::string& name, const BmpImage& page, ImageFormat format = ImageFormat::kPng) {
    fs::create_directory(dir / "src");
    source = dir / "src" / name;
    WriteSource(source, page, format);
    e->SetSourcePath(source);
    EXPECT_TRUE(e->ReadWholeFile(source) && e->LoadImageFile(source, true));
  }
  fs::path Out() const { return dir / "out"; }
  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(Out(), ec)) names.push_back(PathToUtf8(f.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The decoded planes of a written file.
std::unique_ptr<CImageProcessor> Load(const fs::path& path) {
  auto e = std::make_unique<CImageProcessor>();
  EXPECT_TRUE(e->ReadWholeFile(path) && e->LoadImageFile(path, true)) << path;
  return e;
}

// 200 x 100 at 72 DPI, white, with a dark line 6 columns wide at column 120
// (rows 10..89) that the separator search takes (at 72 DPI the line is larger
// than the character window, so it is painted out), and a block at 30..39.
BmpImage SheetWithLine(int bits) {
  BmpImage page;
  page.Allocate(200, 100, bits, bits == 8 ? GreyPalette() : std::vector<BmpPaletteEntry>{}, 72, 72);
  std::fill(page.pixels.begin(), page.pixels.end(), 255);
  const int n = bits / 8;
  for (int y = 0; y < 100; ++y) {
    uint8_t* row = page.Row(y);
    for (int x = 0; x < 200; ++x) {
      const bool line = x >= 120 && x < 126 && y >= 10 && y < 90;
      const bool block = x >= 30 && x < 40 && y >= 30 && y < 40;
      if (line || block) std::memset(row + n * x, 20, n);
    }
  }
  return page;
}

TEST(SplitA3Page, HalvesAtTheSeparatorUnderBothNames) {
  for (int bits : {24, 8}) {
    Sheet sheet("sheet.png", SheetWithLine(bits));
    const SplitOutcome out = sheet.e->SplitA3Page(sheet.Out(), "sheet.png", A3SplitSettings{1, 240});
    ASSERT_TRUE(out.written) << out.reason;
    EXPECT_EQ(sheet.Written(), (std::vector<std::string>{"sheet.png", "sheet_2.png"}));
    EXPECT_EQ(sheet.e->Target().saveMode, kSaveTools);
    // The cut is at 120 + 5 / 2; neither half shows the line.
    auto left = Load(sheet.Out() / "sheet.png"), right = Load(sheet.Out() / "sheet_2.png");
    EXPECT_EQ(left->Planes().width, 122);
    EXPECT_EQ(right->Planes().width, 78);
    EXPECT_EQ(left->Planes().height, 100);
    EXPECT_EQ(left->Planes().srcBitCount, bits);
    for (int y = 0; y < 100; ++y) {
      EXPECT_EQ(left->Planes().gray.Row(y)[120], 255) << bits << " row " << y;
      for (int x = 0; x < 4; ++x) ASSERT_EQ(right->Planes().gray.Row(y)[x], 255) << bits << " row " << y;
    }
    EXPECT_EQ(left->Planes().gray.Row(35)[35], 20);
  }
}

TEST(SplitA3Page, MiddleModeAndANameWithoutADot) {
  // Middle mode leaves the line; a name without a dot gets "_2" at its end.
  Sheet sheet("sheet.png", SheetWithLine(8));
  ASSERT_TRUE(sheet.e->SplitA3Page(sheet.Out(), "scan", A3SplitSettings{0, 240}).written);
  EXPECT_EQ(sheet.Written(), (std::vector<std::string>{"scan", "scan_2"}));
  // Written in the source's format (PNG), which the name no longer tells.
  ImageDecoder decoder;
  BmpImage right;
  ASSERT_TRUE(decoder.Decode(ReadBytes(sheet.Out() / "scan_2"), ImageFormat::kPng, right));
  EXPECT_EQ(right.Width(), 100);
  EXPECT_EQ(right.Row(50)[20], 20);  // column 120 of the sheet
}

TEST(CutPageInHalf, NamesBAndAWithTheStripTakenOut) {
  // Portrait 60 x 100 at 72 DPI with an 8.5 mm strip (24 px): B holds rows
  // 62..99 (the upper half as seen), A rows 0..37.
  BmpImage page = MakePage(60, 100, 24, 72);
  Sheet sheet("p.png", page);
  ASSERT_TRUE(sheet.e->CutPageInHalf(sheet.Out(), "p.png", HalfCutSettings{8.5f, 0}).written);
  EXPECT_EQ(sheet.Written(), (std::vector<std::string>{"pA.png", "pB.png"}));
  auto b = Load(sheet.Out() / "pB.png"), a = Load(sheet.Out() / "pA.png");
  ASSERT_EQ(b->Planes().height, 38);
  ASSERT_EQ(a->Planes().height, 38);
  for (int y = 0; y < 38; ++y) {
    EXPECT_EQ(std::memcmp(b->Planes().color.Row(y), sheet.e->Planes().color.Row(62 + y), 3 * 60), 0) << y;
    EXPECT_EQ(std::memcmp(a->Planes().color.Row(y), sheet.e->Planes().color.Row(y), 3 * 60), 0) << y;
  }
  // A name without a dot.
  ASSERT_TRUE(sheet.e->CutPageInHalf(sheet.Out(), "scan", HalfCutSettings{0.0f, 1}).written);
  EXPECT_TRUE(fs::exists(sheet.Out() / "scanB"));
  EXPECT_TRUE(fs::exists(sheet.Out() / "scanA"));
}

TEST(CutPageInHalf, ABilevelSourceGivesBilevelHalves) {
  Sheet sheet("b.tif", MakePage(64, 40, 1, 300), ImageFormat::kTiff);
  ASSERT_TRUE(sheet.e->CutPageInHalf(sheet.Out(), "b.tif", HalfCutSettings{0.0f, 0}).written);
  auto b = Load(sheet.Out() / "bB.tif");
  EXPECT_EQ(b->Planes().srcBitCount, 1);
  EXPECT_EQ(b->Planes().width, 32);
  EXPECT_EQ(b->Planes().gray.Row(7)[5], sheet.e->Planes().gray.Row(7)[5]);
}

TEST(SplitPages, FailWithTheirReasonAndWriteNothing) {
  struct Case {
    const char* what;
    const char* source;
    bool a3;
    float stripMm;
    bool besideTheSource;  // the output folder is the source's, spelt another way
  } cases[] = {
      {"a strip as wide as the page", "s.png", false, 102.0f, false},  // 200 px
      {"a strip wider than the page", "s.png", false, 500.0f, false},
      {"a negative strip past the page", "s.png", false, -300.0f, false},
      {"the first A3 half over its source", "s.png", true, 0.0f, true},
      {"the second A3 half over its source", "s_2.png", true, 0.0f, true},
      {"the B half over its source", "sB.png", false, 0.0f, true},
  };
  for (const Case& c : cases) {
    Sheet sheet(c.source, MakePage(200, 100, 8, 50));  // 101.6 mm wide at 50 DPI
    const std::vector<uint8_t> before = ReadBytes(sheet.source);
    const fs::path folder = c.besideTheSource ? sheet.dir / "src" / ".." / "src" : sheet.Out();
    const SplitOutcome out = c.a3 ? sheet.e->SplitA3Page(folder, "s.png", A3SplitSettings{1, 240})
                                  : sheet.e->CutPageInHalf(folder, "s.png", HalfCutSettings{c.stripMm, 1});
    EXPECT_FALSE(out.written) << c.what;
    EXPECT_FALSE(out.reason.empty()) << c.what;
    EXPECT_TRUE(sheet.Written().empty()) << c.what;
    std::vector<std::string> beside;
    for (const auto& f : fs::directory_iterator(sheet.dir / "src"))
      beside.push_back(PathToUtf8(f.path().filename()));
    EXPECT_EQ(beside, std::vector<std::string>{c.source}) << c.what;
    EXPECT_EQ(ReadBytes(sheet.source), before) << c.what;
  }
  // A half of its own that is empty or reaches outside the page.
  Sheet sheet("s.png", MakePage(20, 10, 8, 300));
  EXPECT_FALSE(sheet.e->SplitPage(sheet.Out(), "s.png", PageRect{5, 0, 5, 10}, 0).written);
  EXPECT_FALSE(sheet.e->SplitPage(sheet.Out(), "s.png", PageRect{0, 0, 21, 10}, 1).written);
  EXPECT_TRUE(sheet.Written().empty());
}

}  // namespace
}  // namespace velodoc
