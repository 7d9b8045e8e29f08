// The engine object: construction, the settings copy, reading and decoding
// the source, buffer release and promoting a result.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <fstream>
#include <random>

#include "core/Notice.h"
#include "engine/ImageProcessor.h"
#include "tests/engine/EngineTestSupport.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

// A new engine holds no page: frameIndex -1 with frameCount 0 means no frame has been decoded, and
// the first load moves the index to 0. The cut position uses -1 in the same way, since 0 would be
// a valid coordinate.
TEST(EngineObject, ConstructionDefaults) {
  CImageProcessor e;
  EXPECT_FALSE(e.HasResult());
  EXPECT_TRUE(e.Planes().gray.Empty());
  EXPECT_TRUE(e.Planes().color.Empty());
  EXPECT_TRUE(e.Source().bytes.empty());
  EXPECT_EQ(e.Planes().width, 0);
  EXPECT_EQ(e.Result().width, 0);
  EXPECT_EQ(e.Planes().bitCount, 0);
  EXPECT_EQ(e.Mode(), kModeProcess);
  EXPECT_EQ(e.Target().saveMode, kSaveBatch);
  EXPECT_EQ(e.Source().type, kSourceJpeg);
  EXPECT_EQ(e.Source().frameIndex, -1);
  EXPECT_EQ(e.Source().frameCount, 0);
  EXPECT_EQ(e.Planes().xDpi, 300);
  EXPECT_EQ(e.Planes().yDpi, 300);
  EXPECT_EQ(e.Planes().cutX, -1);
  EXPECT_EQ(e.Planes().cutY, -1);
  EXPECT_FLOAT_EQ(e.Planes().clipLow, 0.1f);
  EXPECT_FLOAT_EQ(e.Planes().clipHigh, 0.1f);
}

// The settings and the operation order are process-wide, so both are saved first and put back at
// the end. The checks are EXPECT rather than ASSERT, because a failed ASSERT would leave the test
// before the restore and the changed values would reach the tests that follow.
TEST(EngineObject, TakesItsOwnCopyOfTheSettingsAndTheOrder) {
  const ProcessSettings saved = TheProcessSettings();
  const auto savedOrder = OperationOrder();
  TheProcessSettings().filesave.jpgquality = 42;
  // Starting from the table's order makes the swap below a sure difference, whatever an earlier
  // test left behind.
  ResetOperationOrder(OperationOrder());
  std::swap(OperationOrder()[0], OperationOrder()[1]);
  // The engine must be built between the two rounds of edits: it has to show quality 42 and the
  // swapped order, although the globals say 77 and the table's order by the time of the checks.
  CImageProcessor e;
  TheProcessSettings().filesave.jpgquality = 77;  // the window edits while the batch runs
  ResetOperationOrder(OperationOrder());
  EXPECT_EQ(e.Settings().filesave.jpgquality, 42);
  EXPECT_FALSE(OrderEqualsTable(e.Order()));
  TheProcessSettings() = saved;
  OperationOrder() = savedOrder;
}

// The cases pin down a rule on the end of the whole path, case ignored and no dot needed:
// "/scans/btif" is a TIFF. A path of four characters or fewer is a short name, so "xtif" is not a
// TIFF. Length counts characters, not bytes: "图.ti" takes six bytes in UTF-8 but is still short.
// An ending that is not known, such as .gif, falls back to JPEG.
TEST(EngineObject, SourceTypeFromPath) {
  struct Case {
    const char* path;
    int32_t type;
  };
  const Case cases[] = {
      {"/scans/a.tif", kSourceTiff}, {"/scans/a.TIFF", kSourceTiff}, {"x.Tif", kSourceTiff},
      {"/scans/btif", kSourceTiff},  {"a.png", kSourcePng},          {"/s/Z.BMP", kSourceBmp},
      {"1.jpg", kSourceJpeg},        {"a.jpeg", kSourceJpeg},        {"page.gif", kSourceJpeg},
      {"1.jp", kSourceShortName},    {"xtif", kSourceShortName},     {"图.tif", kSourceTiff},
      {"图.ti", kSourceShortName},   {"/图/页.png", kSourcePng}};
  for (const Case& c : cases) EXPECT_EQ(SourceTypeFromPath(PathFromUtf8(c.path)), c.type) << c.path;
}

// Only the last extension of the file name is replaced, so "f.x.tif" becomes "f.x.jpg". The dot in
// the folder "v1.2" must not be taken for one: "scan" there has no extension and gets one
// appended. A short-name source is given .jpg.
TEST(EngineObject, SetOutputExtension) {
  struct Case {
    const char* path;
    int32_t type;
    const char* expect;
  };
  const Case cases[] = {
      {"/out/a.tif", kSourceTiff, "/out/a.tiff"},     {"/out/b.jpeg", kSourceJpeg, "/out/b.jpg"},
      {"/out/A.TIF", kSourceTiff, "/out/A.tiff"},     {"/out/c.png", kSourceTiff, "/out/c.tiff"},
      {"/out/c.png", kSourcePng, "/out/c.png"},       {"/out/d.bmp", kSourceBmp, "/out/d.bmp"},
      {"/out/e.jpg", kSourceShortName, "/out/e.jpg"}, {"/out/v1.2/scan", kSourceTiff, "/out/v1.2/scan.tiff"},
      {"/out/f.x.tif", kSourceJpeg, "/out/f.x.jpg"},  {"/输出/页.tif", kSourceJpeg, "/输出/页.jpg"}};
  for (const Case& c : cases) {
    fs::path p = PathFromUtf8(c.path);
    SetOutputExtension(p, c.type);
    EXPECT_EQ(PathToUtf8(p), c.expect) << c.path;
  }
}

TEST(ReadWholeFile, ReadsReplacesAndRefuses) {
  TempFolder dir;
  CImageProcessor e;
  WriteBytes(dir / "a.bin", {1, 2, 3});
  WriteBytes(dir / "b.bin", {4, 5});
  ASSERT_TRUE(e.ReadWholeFile(dir / "a.bin"));
  EXPECT_EQ(e.Source().size, 3);
  ASSERT_TRUE(e.ReadWholeFile(dir / "b.bin"));
  EXPECT_EQ(e.Source().bytes, (std::vector<uint8_t>{4, 5}));

  // Missing, a folder, empty path: false, and nothing is kept.
  for (const fs::path& bad : {dir / "missing.jpg", dir.Path(), fs::path()}) {
    // Each bad path starts from a successful read, so the empty buffer afterwards shows that the
    // failed read dropped the old bytes. Otherwise a later decode could work on the previous file.
    ASSERT_TRUE(e.ReadWholeFile(dir / "a.bin"));
    EXPECT_FALSE(e.ReadWholeFile(bad)) << bad;
    EXPECT_TRUE(e.Source().bytes.empty());
    EXPECT_EQ(e.Source().size, 0);
  }

  // A file that vanishes between listing and reading.
  WriteBytes(dir / "gone.jpg", {1});
  fs::remove(dir / "gone.jpg");
  EXPECT_FALSE(e.ReadWholeFile(dir / "gone.jpg"));

  // Over the limit (a sparse file: nothing is read or allocated).
  { std::ofstream(dir / "huge.tif").put('x'); }
  // One byte past the limit is enough for a refusal; resize_file extends the one-byte file without
  // writing the rest.
  fs::resize_file(dir / "huge.tif", kMaxSourceFileBytes + 1);
  EXPECT_FALSE(e.ReadWholeFile(dir / "huge.tif"));
  EXPECT_TRUE(e.Source().bytes.empty());
}

// ---- Decoding into planes ----

struct LoadedPage {
  // Held by pointer so that a LoadedPage can be returned and assigned over; assigning a new one
  // destroys the previous engine with its planes.
  std::unique_ptr<CImageProcessor> engine = std::make_unique<CImageProcessor>();
  bool ok = false;
};

// Runs the two steps in the order the engine needs: the bytes must be in memory before
// LoadImageFile decodes them, and a failed read skips the decoding.
LoadedPage Load(const fs::path& path) {
  LoadedPage p;
  p.ok = p.engine->ReadWholeFile(path) && p.engine->LoadImageFile(path, true);
  return p;
}

TEST(LoadImageFile, ColourSourcesInEveryFormat) {
  TempFolder dir;
  // A row of 37 pixels takes 111 bytes, so it ends in padding, and a decoder that mixed up width
  // and stride would fail the comparison of whole buffers below.
  const BmpImage src = MakePage(37, 23, 24, 200);
  for (auto [ext, format] : {std::pair{".bmp", ImageFormat::kBmp}, std::pair{".png", ImageFormat::kPng},
                             std::pair{".tif", ImageFormat::kTiff}}) {
    const fs::path path = dir / (std::string("c") + ext);
    WriteSource(path, src, format);
    LoadedPage p = Load(path);
    ASSERT_TRUE(p.ok) << ext;
    CImageProcessor& e = *p.engine;
    // srcBitCount describes the decoded page and later decides whether it can be kept in colour;
    // bitCount is the depth of the grey working plane, 8 here although the source is colour.
    EXPECT_EQ(e.Planes().srcBitCount, 24);
    EXPECT_EQ(e.Planes().bitCount, 8);
    EXPECT_EQ(e.Planes().width, 37);
    EXPECT_EQ(e.Planes().height, 23);
    EXPECT_EQ(e.Planes().xDpi, 200);
    ASSERT_EQ(e.Planes().color.pixels.size(), src.pixels.size());
    EXPECT_EQ(e.Planes().color.pixels, src.pixels) << ext;  // same bottom-up padded rows
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) {
        // Pixels are stored blue, green, red, and GreyOf takes its arguments in that order too.
        const uint8_t* c = e.Planes().color.Row(y) + 3 * x;
        ASSERT_EQ(e.Planes().gray.Row(y)[x], GreyOf(c[0], c[1], c[2]));
      }
    // Whatever the source format, the engine describes the page with BMP headers: 14 bytes of file
    // header plus 40 of info header, and no palette at 24 bits.
    EXPECT_EQ(e.Source().bmpHeaderSize, 54);
    EXPECT_EQ(e.Source().bmi.header.bitCount, 24);
    EXPECT_TRUE(e.Source().bytes.empty());  // freed once the (only) frame is decoded
  }
}

TEST(LoadImageFile, ThirtyTwoBitSourceLosesItsFourthChannel) {
  TempFolder dir;
  const BmpImage src = MakePage(9, 4, 32, 300);
  WriteSource(dir / "a.bmp", src, ImageFormat::kBmp);
  LoadedPage p = Load(dir / "a.bmp");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.engine->Planes().srcBitCount, 24);
  EXPECT_EQ(p.engine->Planes().bitCount, 8);
  // Compared pixel by pixel because the strides differ: the source steps 4 bytes a pixel, the
  // plane 3. srcBitCount is 24, not 32, since it gives the depth after the fourth channel is
  // dropped.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x)
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(p.engine->Planes().color.Row(y)[3 * x + k], src.Row(y)[4 * x + k]);
}

TEST(LoadImageFile, EightBitPalettes) {
  TempFolder dir;
  std::vector<uint8_t> rows;  // 4 x 2, one row = 4 bytes
  // Rows of 4 bytes need no padding, so this list is both the stored pixel data and the layout of
  // the expected grey plane. It includes 128 and 255, which lie beyond the 16-entry palette.
  for (uint8_t v : {0, 10, 128, 255, 3, 4, 5, 15}) rows.push_back(v);
  std::vector<BmpPaletteEntry> inverted(256), colour(256), shortPalette(16);
  for (int i = 0; i < 256; ++i) {
    inverted[i] = {uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i), 0};
    colour[i] = {uint8_t(i), 0, uint8_t(255 - i), 0};
  }
  // All 16 entries are white, so if the palette were used, indices such as 3 and 4 would come out
  // alike instead of as 3 and 4.
  for (int i = 0; i < 16; ++i) shortPalette[i] = {255, 255, 255, 0};
  struct Case {
    const char* name;
    std::vector<BmpPaletteEntry> palette;
    std::vector<uint8_t> expect;
  };
  // Computes the expected plane by looking up each index and applying the grey rule. In the
  // inverted palette, index 10 stands for level 245; in the colour one, for blue 10, green 0, red
  // 245.
  auto greyOf = [](const std::vector<BmpPaletteEntry>& pal, const std::vector<uint8_t>& idx) {
    std::vector<uint8_t> out;
    for (uint8_t i : idx) out.push_back(GreyOf(pal[i].blue, pal[i].green, pal[i].red));
    return out;
  };
  const Case cases[] = {// A full grey ramp goes through the grey rule too (128 becomes 127).
                        {"grey ramp", GreyPalette(), greyOf(GreyPalette(), rows)},
                        {"inverted", inverted, greyOf(inverted, rows)},
                        {"colour", colour, greyOf(colour, rows)},
                        // Fewer than 256 entries: the indices are the grey values.
                        {"short palette", shortPalette, rows}};
  for (const Case& c : cases) {
    WriteBytes(dir / "g.bmp", HandMadeBmp(4, 2, 8, c.palette, rows));
    LoadedPage p = Load(dir / "g.bmp");
    ASSERT_TRUE(p.ok) << c.name;
    EXPECT_EQ(p.engine->Planes().srcBitCount, 8);
    // Even a colour palette yields no colour plane: an 8-bit source goes on as a grey page.
    EXPECT_TRUE(p.engine->Planes().color.Empty());
    EXPECT_EQ(p.engine->Planes().gray.pixels, c.expect) << c.name;
    // The header size counts the palette as the file has it: 54 + 4 * 256 = 1078 for a full one,
    // 54 + 4 * 16 = 118 for the short one.
    EXPECT_EQ(p.engine->Source().bmpHeaderSize, static_cast<int>(54 + 4 * c.palette.size()));
  }
  EXPECT_EQ(GreyOf(128, 128, 128), 127);
}

TEST(LoadImageFile, BilevelSourcesBecomeGreyWithTheSameLook) {
  TempFolder dir;
  // 0xA0 is 1010 0000 in binary and the highest bit is the leftmost pixel. A set bit selects
  // palette entry 1, a clear bit entry 0; the other three bytes pad the row to four.
  const std::vector<uint8_t> rows = {0xA0, 0, 0, 0};  // 4 x 1: pixels 0 and 2 set
  struct Case {
    const char* name;
    std::vector<BmpPaletteEntry> palette;
    std::vector<uint8_t> expect;
  };
  // The same bits give opposite pages when the palette is swapped, so the palette decides what a
  // set bit looks like. In the colour case entry 0 is red and entry 1 blue. With a single entry,
  // index 1 has no colour of its own and comes out black.
  const Case cases[] = {{"white then black", {{255, 255, 255, 0}, {0, 0, 0, 0}}, {0, 255, 0, 255}},
                        {"black then white", {{0, 0, 0, 0}, {255, 255, 255, 0}}, {255, 0, 255, 0}},
                        {"colours",
                         {{0, 0, 255, 0}, {255, 0, 0, 0}},
                         {GreyOf(255, 0, 0), GreyOf(0, 0, 255), GreyOf(255, 0, 0), GreyOf(0, 0, 255)}},
                        {"one entry", {{255, 255, 255, 0}}, {0, 255, 0, 255}}};
  for (const Case& c : cases) {
    WriteBytes(dir / "b.bmp", HandMadeBmp(4, 1, 1, c.palette, rows));
    LoadedPage p = Load(dir / "b.bmp");
    ASSERT_TRUE(p.ok) << c.name;
    EXPECT_EQ(p.engine->Planes().srcBitCount, 1);
    EXPECT_EQ(p.engine->Planes().bitCount, 8);
    EXPECT_EQ(p.engine->Planes().gray.pixels, c.expect) << c.name;
  }
  // A G4 TIFF page as scanners write it.
  const BmpImage page = MakePage(33, 7, 1, 300);
  EncodeOptions g4;
  g4.tiffCompression = kTiffCcittG4;
  WriteSource(dir / "g4.tif", page, ImageFormat::kTiff, g4);
  LoadedPage p = Load(dir / "g4.tif");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.engine->Source().tiffCompression, kTiffCcittG4);
  // Plane rows count from the bottom and PageRgb from the top, hence 6 - y: plane row 0 is image
  // row 6. One channel is enough because the page is black and white.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 33; ++x) ASSERT_EQ(p.engine->Planes().gray.Row(y)[x], PageRgb(page, x, 6 - y)[0]);
}

TEST(LoadImageFile, ResolutionOfTheFileOrTheDefault) {
  TempFolder dir;
  // 11811 pixels per metre times 0.0254 is 299.9994 DPI, so the conversion has to round; cutting
  // off the fraction would give 299.
  WriteBytes(dir / "r.bmp", HandMadeBmp(4, 1, 24, {}, std::vector<uint8_t>(12, 9), 11811));
  LoadedPage p = Load(dir / "r.bmp");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.engine->Planes().xDpi, 300);
  // A resolution of 0 means the file states none, and the default is used for both axes.
  WriteBytes(dir / "n.bmp", HandMadeBmp(4, 1, 24, {}, std::vector<uint8_t>(12, 9), 0));
  p = Load(dir / "n.bmp");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.engine->Planes().xDpi, kDefaultDpi);
  EXPECT_EQ(p.engine->Planes().yDpi, kDefaultDpi);
}

TEST(LoadImageFile, BadInputIsAFailedLoad) {
  TempFolder dir;
  // The fixed seed gives the same noise in every run, so a failure can be repeated.
  std::mt19937 rng(5);
  std::vector<uint8_t> noise(3000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  JpegFixture f;
  f.width = 64, f.height = 64, f.components = 3, f.samples.assign(64 * 64 * 3, 0);
  for (auto& b : f.samples) b = static_cast<uint8_t>(rng());
  const auto jpeg = WriteJpegWithLibjpeg(f);
  const std::vector<uint8_t> truncatedJpeg(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The last three are well formed as far as they go: a TIFF header whose first directory offset
  // is 0, so it has no page, and two BMP files at depths the engine does not take. Their row data
  // is complete, 2 * 4 and 2 * 8 bytes, so it is the depth that gets them refused.
  const Case cases[] = {
      {"page.jpg", {}},
      {"page.tif", {}},
      {"page.png", {}},
      {"page.bmp", {}},
      {"noise.jpg", noise},
      {"noise.tif", noise},
      {"noise.png", noise},
      {"noise.bmp", noise},
      {"cut.jpg", truncatedJpeg},
      {"empty.tif", {'I', 'I', 42, 0, 0, 0, 0, 0}},
      {"four-bit.bmp", HandMadeBmp(4, 2, 4, std::vector<BmpPaletteEntry>(16), std::vector<uint8_t>(8))},
      {"sixteen.bmp", HandMadeBmp(4, 2, 16, {}, std::vector<uint8_t>(16))}};
  for (const Case& c : cases) {
    WriteBytes(dir / c.name, c.bytes);
    CImageProcessor e;
    const bool read = e.ReadWholeFile(dir / c.name);
    // Reading and decoding fail separately: an empty file is read successfully as zero bytes, and
    // only LoadImageFile turns it down.
    EXPECT_TRUE(read) << c.name;  // the bytes are there; decoding fails
    EXPECT_FALSE(e.LoadImageFile(dir / c.name, true)) << c.name;
    EXPECT_TRUE(e.Planes().gray.Empty()) << c.name;
    EXPECT_FALSE(e.HasResult());
  }
  // A file is decoded by what it holds, not by its name.
  {
    // The uncut JPEG from above under a TIFF name; its success also shows that "cut.jpg" fails
    // because of the cut and not because of the fixture.
    WriteBytes(dir / "jpeg.tif", jpeg);
    CImageProcessor e;
    ASSERT_TRUE(e.ReadWholeFile(dir / "jpeg.tif"));
    EXPECT_TRUE(e.LoadImageFile(dir / "jpeg.tif", true));
    EXPECT_EQ(e.Planes().width, 64);
  }
  // The 4- and 16-bit pages decode but are refused; their bytes are freed
  // (the last frame was decoded).
  CImageProcessor e;
  // The files written by the loop are still in the folder and are used again here.
  ASSERT_TRUE(e.ReadWholeFile(dir / "four-bit.bmp"));
  EXPECT_FALSE(e.LoadImageFile(dir / "four-bit.bmp", true));
  EXPECT_TRUE(e.Source().bytes.empty());
  // An undecodable file keeps its bytes.
  ASSERT_TRUE(e.ReadWholeFile(dir / "cut.jpg"));
  // No frame was decoded, so the point at which the bytes are freed, after the last frame, is
  // never reached.
  EXPECT_FALSE(e.LoadImageFile(dir / "cut.jpg", true));
  EXPECT_FALSE(e.Source().bytes.empty());
  // A path that no longer exists, even with the bytes read.
  ASSERT_TRUE(e.ReadWholeFile(dir / "noise.jpg"));
  fs::remove(dir / "noise.jpg");
  EXPECT_FALSE(e.LoadImageFile(dir / "noise.jpg", true));
  // No bytes at all.
  CImageProcessor fresh;
  EXPECT_FALSE(fresh.LoadImageFile(dir / "page.jpg", true));
}

TEST(LoadImageFile, MultiPageTiffKeepsItsBytesUntilTheLastFrame) {
  TempFolder dir;
  // Each page has its own depth, width and resolution, so any of these tells which frame is
  // loaded.
  const BmpImage bilevel = MakePage(30, 20, 1, 300), colour = MakePage(31, 21, 24, 200, true),
                 grey = MakePage(32, 22, 8, 150);
  {
    // The writer lives in its own block and is closed before the file is read. The && chain below
    // keeps the page order and stops at the first failure.
    TiffPageWriter w;
    ASSERT_TRUE(w.Open(dir / "three.tif"));
    EncodeOptions g4, jpeg, lzw;
    g4.tiffCompression = kTiffCcittG4, jpeg.tiffCompression = kTiffJpeg, lzw.tiffCompression = kTiffLzw;
    ASSERT_TRUE(w.AppendPage(bilevel.View(), g4) && w.AppendPage(colour.View(), jpeg) &&
                w.AppendPage(grey.View(), lzw) && w.Close());
  }
  CImageProcessor e;
  const fs::path path = dir / "three.tif";
  ASSERT_TRUE(e.ReadWholeFile(path));
  ASSERT_TRUE(e.LoadImageFile(path, true));
  EXPECT_EQ(e.Source().frameCount, 3);
  EXPECT_EQ(e.Source().frameIndex, 0);
  EXPECT_EQ(e.Planes().srcBitCount, 1);
  EXPECT_EQ(e.Source().tiffCompression, kTiffCcittG4);
  // Later frames are decoded from these bytes, so they may go only with the last frame; freeing
  // them here would make LoadNextFrame fail.
  EXPECT_FALSE(e.Source().bytes.empty());
  ASSERT_TRUE(e.LoadNextFrame(path));
  EXPECT_EQ(e.Source().frameIndex, 1);
  EXPECT_EQ(e.Planes().srcBitCount, 24);
  EXPECT_EQ(e.Source().tiffCompression, kTiffJpeg);  // each frame its own compression
  EXPECT_EQ(e.Planes().xDpi, 200);
  EXPECT_FALSE(e.Source().bytes.empty());
  ASSERT_TRUE(e.LoadNextFrame(path));
  EXPECT_EQ(e.Planes().srcBitCount, 8);
  EXPECT_EQ(e.Source().tiffCompression, kTiffLzw);
  EXPECT_EQ(e.Planes().width, 32);
  EXPECT_TRUE(e.Source().bytes.empty());  // freed with the third frame
  EXPECT_FALSE(e.HasMoreFrames());
  // Past the end the call returns false instead of decoding from the freed buffer, and the planes
  // of the third frame are not asked for again.
  EXPECT_FALSE(e.LoadNextFrame(path));
}

TEST(ReleaseBuffers, FreesBuffersAndKeepsOrFreesTheFileBytes) {
  TempFolder dir;
  WriteSource(dir / "a.png", MakePage(8, 8, 24, 300), ImageFormat::kPng);
  for (bool keep : {true, false}) {
    CImageProcessor e;
    ASSERT_TRUE(e.ReadWholeFile(dir / "a.png"));
    e.Source().type = kSourcePng;
    // A PNG has one frame, so the count is set by hand to make the engine expect another. The load
    // below passes false, which leaves these values standing; otherwise the bytes would be gone
    // before ReleaseBuffers and the keep case would show nothing.
    e.Source().frameCount = 2;  // keeps the bytes past the decoding
    e.Source().frameIndex = 0;
    ASSERT_TRUE(e.LoadImageFile(dir / "a.png", false));
    // The mask, the levelled plane and the result are filled by hand so that their release can be
    // seen.
    e.Planes().mask = ImageBuffer(8, 8, 8);
    e.Planes().levelled = ImageBuffer(8, 8, 24);
    e.SetResult(ImageBuffer(10, 10, 24));
    e.ReleaseBuffers(keep);
    EXPECT_TRUE(e.Planes().gray.Empty());
    EXPECT_TRUE(e.Planes().color.Empty());
    EXPECT_TRUE(e.Planes().mask.Empty());
    EXPECT_TRUE(e.Planes().levelled.Empty());
    EXPECT_TRUE(e.Source().bmpHeader.empty());
    EXPECT_EQ(e.Source().bytes.empty(), !keep);
    EXPECT_FALSE(e.HasResult());  // the result goes with the page
  }
}

// Between passes the result replaces the working planes, and the output bits tell which plane it
// is. The page size must follow the result, since later steps take width and height from the
// planes.
TEST(PromoteResult, TheResultBecomesTheWorkingPage) {
  CImageProcessor e;
  e.Planes().gray = ImageBuffer(8, 8, 8, 1);
  e.Planes().color = ImageBuffer(8, 8, 24, 2);
  e.Planes().width = e.Planes().height = 8;

  // A grey result of another size (a turned canvas).
  e.SetResult(ImageBuffer(5, 11, 8, 77));
  e.SetOutputBits(8);
  EXPECT_TRUE(e.PromoteResult());
  EXPECT_EQ(e.Planes().width, 5);
  EXPECT_EQ(e.Planes().height, 11);
  EXPECT_EQ(e.Planes().gray.width, 5);
  // GrayRowStride includes the padding at the row ends, and the fill value covers it too.
  EXPECT_EQ(e.Planes().gray.pixels, std::vector<uint8_t>(GrayRowStride(5) * 11, 77));
  EXPECT_TRUE(e.Planes().color.Empty());  // of the old size
  EXPECT_FALSE(e.HasResult());            // the next pass sets it

  // A colour result: new colour plane and its grey.
  ImageBuffer canvas(3, 2, 24);
  // Values wrap at 256, so the bytes differ along the row. With rows of 12 bytes, 9 of pixels and
  // 3 of padding, the last pixel of row 1 is bytes 18 to 20: 360, 380 and 400 become 104, 124 and
  // 144.
  for (size_t i = 0; i < canvas.pixels.size(); ++i) canvas.pixels[i] = static_cast<uint8_t>(i * 20);
  e.SetResult(ImageBuffer(canvas));
  e.SetOutputBits(24);
  EXPECT_TRUE(e.PromoteResult());
  EXPECT_EQ(e.Planes().color.pixels, canvas.pixels);
  // Bytes 6 to 8 are the pixel at x = 2, so the grey plane has been recomputed from the new colour
  // out to the last column.
  EXPECT_EQ(e.Planes().gray.Row(1)[2], GreyOf(canvas.Row(1)[6], canvas.Row(1)[7], canvas.Row(1)[8]));

  // The result was the grey plane.
  const auto before = e.Planes().gray.pixels;
  // A step may hand over the grey plane itself by moving it, which leaves the plane empty until
  // the promotion puts it back; the copy above is taken first for that reason.
  e.SetResult(std::move(e.Planes().gray));
  EXPECT_TRUE(e.Planes().gray.Empty());
  // Output bits of 1 describe how the page is to be saved; the result is still an 8-bit plane and
  // is promoted as grey, unchanged.
  e.SetOutputBits(1);
  EXPECT_TRUE(e.PromoteResult());
  EXPECT_EQ(e.Planes().gray.pixels, before);

  // No result: nothing changes.
  CImageProcessor empty;
  // Having nothing to promote counts as success, so a pass without a result is not an error for
  // the caller.
  EXPECT_TRUE(empty.PromoteResult());
  EXPECT_TRUE(empty.Planes().gray.Empty());
}

}  // namespace
}  // namespace velodoc
