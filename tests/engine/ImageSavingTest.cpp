// Saving the engine's result: output format and name, TIFF compression, JPEG
// quality, resolution, the BMP headers, comparison images, blank pages and
// the protection of the source.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "core/Units.h"
#include "engine/ImageProcessor.h"
#include "tests/engine/EngineTestSupport.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

// Since the two values differ, a file written with the wrong one has other quantisation tables,
// which is how the TiffJpegGrey_Keep and TiffJpegGrey_Jpeg rows tell the kit's default from the
// setting.
constexpr int kJpegQuality = 60;  // differs from the kit's default on purpose

// An engine that has decoded `name` (written into src/) and saves to out/.
struct Job {
  // Declared first so that it is destroyed last: the engine below is gone before the folder that
  // holds its files.
  TempFolder dir;
  std::unique_ptr<CImageProcessor> e = std::make_unique<CImageProcessor>();
  fs::path source;

  // Only src/ is created here. out/ is left missing, so a test that saves also relies on the
  // engine to create it. Decoding is a separate call, which lets a test change the settings in
  // between.
  Job(const std::string& name, const BmpImage& page, ImageFormat format, const EncodeOptions& options = {}) {
    fs::create_directory(dir / "src");
    source = dir / "src" / name;
    WriteSource(source, page, format, options);
    e->Settings().filesave.jpgquality = kJpegQuality;
    e->SetSourcePath(source);
    e->Target().folder = dir / "out";
    e->Target().name = name;
  }
  // The file has to be read before it can be decoded; when reading fails, the && skips the decode
  // and the whole call is false.
  bool Decode() { return e->ReadWholeFile(source) && e->LoadImageFile(source, true); }
  fs::path Out(const std::string& name) const { return dir / "out" / name; }
};

// One row of the format table: a source to write, the settings to save with, and what must be
// found in the output. The source compression goes into the encode options for any format, but the
// rows give it a value other than 0 just for TIFF sources.
struct SaveCase {
  const char* name;
  const char* source;
  ImageFormat sourceFormat;
  int sourceBits;
  int sourceCompression;
  // 0 keeps the source's format and its exact name, upper case included; 1 gives a TIFF named
  // .tiff and 2 a JPEG named .jpg.
  int filetype;
  // 0 leaves the choice to the source's own compression, or to the kit when the source is no TIFF;
  // 1 asks for JPEG and 2 for LZW.
  int tiffcompress;
  bool retaincolor;
  const char* expectName;
  ImageFormat expectFormat;
  int expectCompression;  // TIFF outputs
  // Counts all channels together, so colour is 24 and grey 8. A bilevel page saved as JPEG expects
  // 8, because JPEG has no 1-bit form.
  int expectBits;         // bits per pixel written
  // 0 skips the table check for a TIFF output; for a JPEG file the tables are compared whatever
  // the value, so such a row must give a real quality.
  int expectQuality;      // JPEG data: the quality of its tables
};

class SaveFormats : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveFormats, OutputNameFormatCompressionAndQuality) {
  const SaveCase& c = GetParam();
  EncodeOptions sourceOptions;
  sourceOptions.tiffCompression = c.sourceCompression;
  Job job(c.source, MakePage(40, 24, c.sourceBits, 300, true), c.sourceFormat, sourceOptions);
  // The settings are in place before the decode, so the decode and the save both work under the
  // same ones.
  job.e->Settings().filesave.filetype = c.filetype;
  job.e->Settings().filesave.tiffcompress = c.tiffcompress;
  job.e->Settings().filesave.retaincolor = c.retaincolor;
  ASSERT_TRUE(job.Decode());
  // Takes the place of the processing steps: the decoded page becomes the result unchanged, so a
  // difference in the output comes from the decode or the save.
  UseDecodedPageAsResult(*job.e);
  ASSERT_TRUE(job.e->WriteResults());

  ASSERT_EQ(FileCount(job.dir / "out"), 1u);  // the page, no temporary file
  const fs::path out = job.Out(c.expectName);
  ASSERT_TRUE(fs::exists(out)) << out;
  const auto bytes = ReadBytes(out);
  // The format is judged by the leading bytes, not the extension, so a file with the right name
  // and the wrong content fails here.
  ASSERT_EQ(SniffFormat(bytes), c.expectFormat);
  if (c.expectFormat == ImageFormat::kTiff) {
    const auto dirs = ReadTiffWithLibtiff(out);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].compression, c.expectCompression);
    // A colour page gives 8 x 3 = 24, a grey one 8 x 1 = 8 and a G4 page 1 x 1 = 1.
    EXPECT_EQ(dirs[0].bitsPerSample * dirs[0].samplesPerPixel, c.expectBits);
    if (c.expectQuality) {
      std::array<uint16_t, 64> table{};
      // A JPEG stream does not record its quality as a number. The luminance table stored in the
      // TIFF's JPEG tables is therefore compared with the one libjpeg builds for the expected
      // quality.
      ASSERT_TRUE(TablesStreamLuminanceTable(dirs[0].jpegTables, table));
      EXPECT_EQ(table, LibjpegLuminanceTable(c.expectQuality));
    }
  } else if (c.expectFormat == ImageFormat::kJpeg) {
    JpegRead r;
    ASSERT_TRUE(ReadJpegWithLibjpeg(bytes, r));
    // Each component has 8 bits, so 3 components stand for 24 and a single grey one for 8.
    EXPECT_EQ(r.components * 8, c.expectBits);
    EXPECT_EQ(r.luminanceTable, LibjpegLuminanceTable(c.expectQuality));
  } else {
    // PNG and BMP outputs go back through the kit's own decoder, and just the depth is compared;
    // their pixels and resolution are the business of later tests.
    ImageDecoder decoder;
    BmpImage back;
    ASSERT_TRUE(decoder.Decode(bytes, c.expectFormat, back));
    EXPECT_EQ(back.BitCount(), c.expectBits);
  }
}

constexpr auto J = ImageFormat::kJpeg;
constexpr auto T = ImageFormat::kTiff;
constexpr auto P = ImageFormat::kPng;
constexpr auto B = ImageFormat::kBmp;

// The lambda at the end makes the first column the test's name, so a new row needs a unique one of
// letters, digits and underscores; GoogleTest rejects others.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFormats,
    ::testing::Values(
        // All to TIFF from a JPEG: the kit's choice unless a compression is set.
        SaveCase{"JpegToTiff_Keep", "a.jpg", J, 24, 0, 1, 0, true, "a.tiff", T, kTiffLzw, 24, 0},
        SaveCase{"JpegToTiff_Jpeg", "a.jpg", J, 24, 0, 1, 1, true, "a.tiff", T, kTiffJpeg, 24, kJpegQuality},
        SaveCase{"JpegToTiff_Lzw", "a.jpg", J, 24, 0, 1, 2, true, "a.tiff", T, kTiffLzw, 24, 0},
        SaveCase{"GreyJpegToTiff", "g.jpeg", J, 8, 0, 1, 0, true, "g.tiff", T, kTiffLzw, 8, 0},
        // The source's own format and compression.
        SaveCase{"TiffLzw_Keep", "t.tif", T, 24, kTiffLzw, 0, 0, true, "t.tif", T, kTiffLzw, 24, 0},
        SaveCase{"UpperCaseName_Keep", "A.TIF", T, 8, kTiffNone, 0, 0, true, "A.TIF", T, kTiffNone, 8, 0},
        // Colour pages kept in JPEG get the quality setting, grey ones the kit's.
        SaveCase{"TiffJpegColour_Keep", "t.tif", T, 24, kTiffJpeg, 0, 0, true, "t.tif", T, kTiffJpeg, 24,
                 kJpegQuality},
        SaveCase{"TiffJpegGrey_Keep", "t.tif", T, 8, kTiffJpeg, 0, 0, true, "t.tif", T, kTiffJpeg, 8,
                 kDefaultJpegQuality},
        SaveCase{"TiffJpegGrey_Jpeg", "t.tif", T, 8, kTiffJpeg, 0, 1, true, "t.tif", T, kTiffJpeg, 8,
                 kJpegQuality},
        // Bilevel pages: G4 kept; JPEG asked for gives the kit's bilevel choice.
        SaveCase{"TiffG4_Keep", "b.tif", T, 1, kTiffCcittG4, 0, 0, true, "b.tif", T, kTiffCcittG4, 1, 0},
        SaveCase{"TiffG4_Jpeg", "b.tif", T, 1, kTiffCcittG4, 0, 1, true, "b.tif", T, kTiffCcittG4, 1, 0},
        SaveCase{"TiffG4_Lzw", "b.tif", T, 1, kTiffCcittG4, 0, 2, true, "b.tif", T, kTiffLzw, 1, 0},
        SaveCase{"BilevelToJpeg", "b.tif", T, 1, kTiffCcittG4, 2, 0, true, "b.jpg", J, 0, 8, kJpegQuality},
        // PNG and BMP sources; all to JPEG.
        SaveCase{"Png_Keep", "p.png", P, 24, 0, 0, 0, true, "p.png", P, 0, 24, 0},
        SaveCase{"PngToJpeg", "p.png", P, 24, 0, 2, 0, true, "p.jpg", J, 0, 24, kJpegQuality},
        SaveCase{"Bmp_Keep", "m.bmp", B, 8, 0, 0, 0, true, "m.bmp", B, 0, 8, 0},
        SaveCase{"BmpColour_Keep", "m.bmp", B, 24, 0, 0, 0, true, "m.bmp", B, 0, 24, 0},
        // A colour page whose colour is not kept is written in grey.
        SaveCase{"ColourNotKept", "c.png", P, 24, 0, 1, 0, false, "c.tiff", T, kTiffLzw, 8, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one engine through the bilevel, grey and colour savers in turn and checks the BMP
// headers each leaves in Source(). The order matters, because the colour part expects what the
// decode of the bilevel source set up.
TEST(Savers, BilevelThresholdAndHeaders) {
  Job job("b.tif", MakePage(8, 2, 1, 300), ImageFormat::kTiff);
  ASSERT_TRUE(job.Decode());
  // Result: 0, 128, 129, 255 on the top row.
  ImageBuffer result(4, 1, 8);
  // One row of four 8-bit pixels fills a four-byte row exactly, so these values are the whole
  // buffer with no padding. 128 and 129 sit on either side of the threshold.
  result.pixels = {0, 128, 129, 255};
  job.e->SetResult(std::move(result));
  // The result stays 8 bits deep; this asks WriteResults to reduce it to one bit while saving.
  job.e->SetOutputBits(1);
  ASSERT_TRUE(job.e->WriteResults());
  const auto dirs = ReadTiffWithLibtiff(job.Out("b.tif"));
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_EQ(dirs[0].bitsPerSample, 1);
  const uint8_t expect[] = {0, 0, 255, 255};  // 128 black, 129 white
  for (int x = 0; x < 4; ++x) EXPECT_EQ(TIFFGetR(dirs[0].rgba[x]), expect[x]) << x;
  // 14 bytes of file header, 40 of info header and two palette entries of 4 bytes: 14 + 40 + 8 =
  // 62.
  EXPECT_EQ(uint32_t{job.e->Source().bmfh.pixelOffset}, 62u);
  // Four 1-bit pixels need one byte, but a BMP row is padded to a multiple of four, so the single
  // row takes 4 bytes.
  EXPECT_EQ(uint32_t{job.e->Source().bmfh.fileSize}, 62u + 4u);
  EXPECT_EQ(job.e->Source().bmi.header.bitCount, 1);
  EXPECT_EQ(job.e->Source().bmi.header.width, 4);
  EXPECT_EQ(job.e->Source().bmi.header.imageSize, 4u);
  // Entry 0 is white in the bilevel form, so a 0 bit means white. The grey palette checked further
  // down starts with black instead.
  EXPECT_EQ(job.e->Source().bmi.colours[0], (BmpPaletteEntry{255, 255, 255, 255}));

  ImageBuffer grey(5, 3, 8, 9);
  job.e->SetResult(std::move(grey));
  // Calls the grey saver directly with its own folder and name, so neither the target's name nor
  // the choice made by WriteResults plays a part.
  ASSERT_TRUE(job.e->SaveImageFile(job.dir / "out", "g.bmp"));
  // A grey page carries 256 palette entries: 14 + 40 + 256 x 4 = 1078.
  EXPECT_EQ(uint32_t{job.e->Source().bmfh.pixelOffset}, 1078u);
  EXPECT_EQ(job.e->Source().bmi.header.bitCount, 8);
  // Five 8-bit pixels are padded to 8 bytes a row, and there are three rows.
  EXPECT_EQ(job.e->Source().bmi.header.imageSize, 8u * 3);
  EXPECT_EQ(job.e->Source().bmi.header.compression, 0u);
  EXPECT_EQ(job.e->Source().bmi.colours[0], (BmpPaletteEntry{0, 0, 0, 255}));

  // The colour form keeps the headers and palette of the decoded page's BMP
  // form (here the bilevel source's two entries).
  ImageBuffer colour(5, 3, 24, 9);
  job.e->SetResult(std::move(colour));
  ASSERT_TRUE(job.e->SaveColourImage(job.dir / "out", "c.bmp"));
  EXPECT_EQ(job.e->Source().bmpHeaderSize, 62);
  EXPECT_EQ(uint32_t{job.e->Source().bmfh.pixelOffset}, 62u);
  EXPECT_EQ(job.e->Source().bmi.header.bitCount, 24);
  // Five pixels of three bytes make 15, padded to 16 bytes a row. Depth and image size follow the
  // colour result although the header size and offset stay those of the decoded page.
  EXPECT_EQ(job.e->Source().bmi.header.imageSize, 16u * 3);
}

TEST(Savers, GreyResultIsWrittenWithAGreyPalette) {
  Job job("c.bmp", MakePage(6, 4, 24, 300), ImageFormat::kBmp);
  // Switched off before the decode, so that the colour source ends up with a grey page as its
  // result.
  job.e->Settings().filesave.retaincolor = 0;
  ASSERT_TRUE(job.Decode());
  UseDecodedPageAsResult(*job.e);
  ASSERT_TRUE(job.e->WriteResults());
  ImageDecoder decoder;
  BmpImage back;
  ASSERT_TRUE(decoder.Decode(ReadBytes(job.Out("c.bmp")), ImageFormat::kBmp, back));
  EXPECT_EQ(back.BitCount(), 8);
  // A 24-bit BMP has no palette of its own, so the ramp has to be supplied on the way to the 8-bit
  // file; without it the indices would not show as greys.
  EXPECT_TRUE(IsGreyRamp(back.palette));
  // BMP rows are stored without loss here, so the pixels must match the grey plane byte for byte.
  EXPECT_EQ(back.pixels, job.e->Planes().gray.pixels);
}

TEST(Savers, ResolutionSetting) {
  struct Case {
    const char* name;
    int saveMode;
    int bits;
    int expectDpi;
    // Rows that leave this out get 200; the last two set it to reach the upper limit.
    int dst = 200;
  };
  // Source at 150 DPI; 修改DPI on with 200 unless the row says otherwise.
  const Case cases[] = {{"batch grey", kSaveBatch, 8, 200},
                        {"batch colour", kSaveBatch, 24, 200},
                        {"batch bilevel", kSaveBatch, 1, 200},
                        {"tools grey", kSaveTools, 8, 200},
                        {"tools colour keeps its own", kSaveTools, 24, 150},
                        {"manual colour keeps its own", kSaveManual, 24, 150},
                        {"the largest resolution a file holds", kSaveBatch, 8, 65535, 65535},
                        {"above it: held at the largest", kSaveBatch, 24, 65535, 65536}};
  for (const Case& c : cases) {
    Job job("p.png", MakePage(10, 10, 24, 150), ImageFormat::kPng);
    ASSERT_TRUE(job.Decode());
    // Turned on after the decode, so the planes come from the 150 DPI source and the resolution in
    // the file is settled by the save.
    job.e->Settings().dpi.on = 1;
    job.e->Settings().dpi.dst = c.dst;
    job.e->Target().saveMode = c.saveMode;
    job.e->Target().manualPath = job.dir / "manual.png";
    fs::create_directory(job.dir / "out");
    // Takes a copy, which leaves the engine's planes whole. A bilevel row uses the grey plane as
    // well, since its depth of 1 is applied during the save.
    job.e->SetResult(ImageBuffer(c.bits == 24 ? job.e->Planes().color : job.e->Planes().gray));
    job.e->SetOutputBits(c.bits);
    ASSERT_TRUE(job.e->WriteResults()) << c.name;
    const fs::path written = c.saveMode == kSaveManual ? job.dir / "manual.png" : job.Out("p.png");
    PngRead r;
    ASSERT_TRUE(ReadPngWithLibpng(ReadBytes(written), r)) << c.name;
    // PNG holds its resolution in whole pixels per metre, so the expected DPI goes through the
    // same conversion; 200 DPI is about 200 / 0.0254 = 7874.
    EXPECT_EQ(r.xPpm, static_cast<uint32_t>(DpiToPixelsPerMetre(c.expectDpi))) << c.name;
  }
  // Off: the decoded resolution.
  Job job("t.tif", MakePage(10, 10, 8, 150), ImageFormat::kTiff);
  ASSERT_TRUE(job.Decode());
  UseDecodedPageAsResult(*job.e);
  ASSERT_TRUE(job.e->WriteResults());
  // TIFF can state its resolution per inch, so the value is compared in DPI directly, with no
  // conversion that could round it.
  EXPECT_FLOAT_EQ(ReadTiffWithLibtiff(job.Out("t.tif"))[0].xResolution, 150.f);
}

TEST(Savers, OldStyleJpegIsWrittenAsJpeg) {
  // The file itself need not be an old-style one: the compression noted by the decode is replaced
  // below, and the save goes by that noted value.
  Job job("o.tif", MakePage(16, 16, 24, 300, true), ImageFormat::kTiff);
  ASSERT_TRUE(job.Decode());
  job.e->Source().tiffCompression = kTiffOldJpeg;  // as decoded from an old-style JPEG TIFF
  UseDecodedPageAsResult(*job.e);
  ASSERT_TRUE(job.e->WriteResults());
  // The save also corrects the noted compression, so code reading it afterwards finds what the
  // file really holds.
  EXPECT_EQ(job.e->Source().tiffCompression, kTiffJpeg);
  EXPECT_EQ(ReadTiffWithLibtiff(job.Out("o.tif"))[0].compression, kTiffJpeg);
}

TEST(Savers, RefuseMissingResults) {
  Job job("a.png", MakePage(4, 4, 24, 300), ImageFormat::kPng);
  ASSERT_TRUE(job.Decode());
  CImageProcessor& e = *job.e;
  struct Case {
    const char* name;
    int w, h;
  };
  const Case cases[] = {{"none", 0, 0},
                        {"zero width", 0, 4},
                        {"zero height", 4, 0},
                        {"negative", -4, 4},
                        {"over the side limit", 40000, 4}};
  // Each unusable size must be refused by all three savers and by WriteResults, with a plain false
  // rather than an exception, which would fail the test.
  for (const Case& c : cases) {
    e.SetResult(ImageBuffer(c.w, c.h, 8));
    e.SetOutputBits(8);
    EXPECT_FALSE(e.SaveImageFile(job.dir / "out", "x.png")) << c.name;
    EXPECT_FALSE(e.SaveBilevelImage(job.dir / "out", "x.png")) << c.name;
    EXPECT_FALSE(e.SaveColourImage(job.dir / "out", "x.png")) << c.name;
    EXPECT_FALSE(e.WriteResults()) << c.name;
  }
  // A result whose depth does not fit the saver is not written: grey and
  // bilevel pages come from 8-bit rows, colour pages from 24-bit rows.
  e.SetResult(ImageBuffer(4, 4, 24, 7));
  EXPECT_FALSE(e.SaveImageFile(job.dir / "out", "x.png"));
  EXPECT_FALSE(e.SaveBilevelImage(job.dir / "out", "x.png"));
  // The requested depth picks the saver, so WriteResults now meets a 24-bit result where 8-bit
  // rows are needed; the reverse mismatch follows with 24.
  e.SetOutputBits(8);
  EXPECT_FALSE(e.WriteResults());
  e.SetResult(ImageBuffer(4, 4, 8, 7));
  EXPECT_FALSE(e.SaveColourImage(job.dir / "out", "x.png"));
  e.SetOutputBits(24);
  EXPECT_FALSE(e.WriteResults());
  EXPECT_FALSE(fs::exists(job.dir / "out" / "x.png"));
  // The direct calls aim at x.png and WriteResults at the target's own name, so both are looked
  // for: a refusal must leave no file behind.
  EXPECT_FALSE(fs::exists(job.Out("a.png")));
}

TEST(Savers, NeverWriteOverTheSource) {
  Job job("a.png", MakePage(4, 4, 24, 300), ImageFormat::kPng);
  ASSERT_TRUE(job.Decode());
  const auto original = ReadBytes(job.source);
  UseDecodedPageAsResult(*job.e);
  // Output folder = the source's folder: the output is the source itself.
  job.e->Target().folder = job.dir / "src";
  // Refused because the target's folder and name together lead to the file the page was read from.
  EXPECT_FALSE(job.e->WriteResults());
  // The same file by another name.
  fs::create_symlink(job.dir / "src", job.dir / "alias");
  // The path runs through a link, a dot and a trailing slash. As text it differs from src/, so the
  // guard must compare the files the paths lead to, not the strings.
  job.e->Target().folder = job.dir / "alias" / "." / "";
  // Here the name carries a subfolder: alias/.. leads to the folder that holds src, and src/a.png
  // below it is the source again.
  EXPECT_FALSE(job.e->SaveColourImage(job.dir / "alias" / "..", "src/a.png"));
  EXPECT_FALSE(job.e->WriteResults());
  // An all-to-PNG output beside it is another file and is written.
  job.e->Target().name = "a.PNG.png";
  EXPECT_TRUE(job.e->WriteResults());
  // Compared before the manual save below, because that one is allowed to replace these bytes.
  EXPECT_EQ(ReadBytes(job.source), original);

  // The manual window's own save path is the operator's choice.
  job.e->Target().saveMode = kSaveManual;
  job.e->Target().manualPath = job.source;
  EXPECT_TRUE(job.e->WriteResults());
}

TEST(Savers, OutputFolderIsCreatedOneLevel) {
  Job job("a.bmp", MakePage(4, 4, 8, 300), ImageFormat::kBmp);
  ASSERT_TRUE(job.Decode());
  UseDecodedPageAsResult(*job.e);
  ASSERT_TRUE(job.e->WriteResults());  // out/ did not exist
  EXPECT_TRUE(fs::exists(job.Out("a.bmp")));
  job.e->Target().folder = job.dir / "x" / "y";  // two missing levels
  // A single missing level is created, but with x/ missing as well y/ is not, and the save fails.
  EXPECT_FALSE(job.e->WriteResults());
  // A folder in the way of the output file: it stays as it was.
  fs::create_directories(job.dir / "z" / "a.bmp");
  job.e->Target().folder = job.dir / "z";
  EXPECT_FALSE(job.e->WriteResults());
  EXPECT_TRUE(fs::is_directory(job.dir / "z" / "a.bmp"));
  // The one entry is the folder itself, so the failed save left no temporary file next to it.
  EXPECT_EQ(FileCount(job.dir / "z"), 1u);
}

TEST(Savers, ReplacesAnEarlierOutput) {
  Job job("a.png", MakePage(4, 4, 8, 300), ImageFormat::kPng);
  ASSERT_TRUE(job.Decode());
  UseDecodedPageAsResult(*job.e);
  fs::create_directory(job.dir / "out");
  // Three bytes that form no image: if the earlier file stayed in place, the format check below
  // would fail.
  WriteBytes(job.Out("a.png"), {1, 2, 3});
  ASSERT_TRUE(job.e->WriteResults());
  EXPECT_EQ(SniffFormat(ReadBytes(job.Out("a.png"))), ImageFormat::kPng);
  EXPECT_EQ(FileCount(job.dir / "out"), 1u);
}

// ---- Comparison images ----

TEST(Comparison, GreyPagesWriteTheBorderRemoversCopy) {
  struct Case {
    const char* name;
    int compareBits;
    bool stainsOn, bordersOn;
    int mode;
    bool hasCopy;
    bool expectWritten;
  };
  const Case cases[] = {
      {"stains", kCompareStains, true, false, kModeProcess, true, true},
      {"borders with the stains bit", kCompareStains, false, true, kModeProcess, true, true},
      {"bit not set", kCompareBlackBorder, true, true, kModeProcess, true, false},
      {"operations off", kCompareStains, false, false, kModeProcess, true, false},
      {"inspection", kCompareStains, true, false, kModeInspect, true, false},
      {"no copy held", kCompareStains, true, false, kModeProcess, false, false}};
  // The copy is written when the stains bit is set, either operation is on, the mode is processing
  // and a copy is held; each of the last four rows breaks one of these conditions.
  for (const Case& c : cases) {
    Job job("a.tif", MakePage(6, 5, 8, 300), ImageFormat::kTiff);
    ASSERT_TRUE(job.Decode());
    CImageProcessor& e = *job.e;
    e.Settings().comparepic.bits = c.compareBits;
    e.Settings().rmstains.on = c.stainsOn;
    e.Settings().rmblackborder.on = c.bordersOn;
    e.SetMode(c.mode);
    // Differs from the 6 x 5 page in size and has one flat value, so width 7 and grey 200 prove
    // which image was written.
    ImageBuffer copy(7, 3, 8, 200);
    if (c.hasCopy) e.KeepComparisons({.borderGrey = ComparisonCopy{ImageBuffer(copy), true}});
    UseDecodedPageAsResult(e);
    // A missing comparison is no error: the page is written and the call succeeds in every row,
    // inspection mode included.
    ASSERT_TRUE(e.WriteResults()) << c.name;
    EXPECT_TRUE(fs::exists(job.Out("a.tif")));
    const fs::path comparison = job.Out("a_对比.tif");
    ASSERT_EQ(fs::exists(comparison), c.expectWritten) << c.name;
    if (c.expectWritten) {
      const auto dirs = ReadTiffWithLibtiff(comparison);
      ASSERT_EQ(dirs.size(), 1u);
      EXPECT_EQ(dirs[0].width, 7u);
      EXPECT_EQ(TIFFGetR(dirs[0].rgba[0]), 200u);
      // The page itself stays the result.
      EXPECT_EQ(e.Result().pixels, e.Planes().gray.pixels);
    }
  }
}

TEST(Comparison, ColourPagesWriteTheCopyTheRemoverWasAskedFor) {
  struct Case {
    const char* name;
    bool borderRequested, borderHasCopy, bordersOn, holesOn, holeRequested;
    // 0 doubles as the mark for no file, so the fill values of the copies must not be 0.
    uint8_t expectValue;  // 0: none written
  };
  // With border operations on, a border request settles the matter even if it holds no copy, and
  // the hole copy is then not used instead. The hole copy has its turn when no border was
  // requested or border operations are off.
  const Case cases[] = {{"border copy", true, true, true, false, false, 10},
                        {"border asked but none held: nothing", true, false, true, true, true, 0},
                        {"binding holes", false, false, true, true, true, 20},
                        {"holes off", false, false, true, false, true, 0},
                        {"border operations off: holes", true, true, false, true, true, 20}};
  for (const Case& c : cases) {
    Job job("a.png", MakePage(6, 5, 24, 300), ImageFormat::kPng);
    ASSERT_TRUE(job.Decode());
    CImageProcessor& e = *job.e;
    e.Settings().rmblackborder.on = c.bordersOn;
    e.Settings().bindhole.on = c.holesOn;
    ImageBuffer border(4, 4, 24, 10), hole(4, 4, 24, 20);
    // An empty buffer with the request flag still set models a remover that was asked for a copy
    // and delivered none.
    e.KeepComparisons({.borderColour = ComparisonCopy{c.borderHasCopy ? ImageBuffer(border) : ImageBuffer(),
                                                      c.borderRequested},
                       .holeColour = ComparisonCopy{ImageBuffer(hole), c.holeRequested}});
    UseDecodedPageAsResult(e);
    ASSERT_TRUE(e.WriteResults()) << c.name;
    const fs::path comparison = job.Out("a_对比.png");
    ASSERT_EQ(fs::exists(comparison), c.expectValue != 0) << c.name;
    if (c.expectValue) {
      PngRead r;
      ASSERT_TRUE(ReadPngWithLibpng(ReadBytes(comparison), r));
      // The copies have one value throughout, so the first sample is enough to tell 10, the border
      // copy, from 20, the hole copy.
      EXPECT_EQ(r.rgb[0], c.expectValue) << c.name;
    }
  }
}

TEST(Comparison, FollowsTheOutputFormatAndTheManualPath) {
  Job job("a.jpg", MakePage(6, 5, 24, 300), ImageFormat::kJpeg);
  ASSERT_TRUE(job.Decode());
  CImageProcessor& e = *job.e;
  e.Settings().filesave.filetype = 1;
  e.Settings().rmblackborder.on = 1;
  ImageBuffer copy(4, 4, 24, 10);
  e.KeepComparisons({.borderColour = ComparisonCopy{ImageBuffer(copy), true}});
  UseDecodedPageAsResult(e);
  ASSERT_TRUE(e.WriteResults());
  EXPECT_TRUE(fs::exists(job.Out("a.tiff")));
  EXPECT_TRUE(fs::exists(job.Out("a_对比.tiff")));

  // The manual window: beside its save path, never over it.
  e.Settings().filesave.filetype = 0;
  e.Target().saveMode = kSaveManual;
  e.Target().manualPath = job.dir / "edited.jpg";
  // Sets the result anew for the second save. The comparison copy is not handed over again, so the
  // one kept earlier has to outlast the first save.
  UseDecodedPageAsResult(e);
  ASSERT_TRUE(e.WriteResults());
  ASSERT_TRUE(fs::exists(job.dir / "edited.jpg"));
  JpegRead page;
  ASSERT_TRUE(ReadJpegWithLibjpeg(ReadBytes(job.dir / "edited.jpg"), page));
  EXPECT_EQ(page.width, 6u);  // the page, not the 4x4 copy
  EXPECT_TRUE(fs::exists(job.dir / "edited_对比.jpg"));
}

// ---- Blank pages ----

TEST(BlankPage, OutputOfABlankPageIsRemoved) {
  Job job("a.png", MakePage(4, 4, 8, 300), ImageFormat::kPng);
  ASSERT_TRUE(job.Decode());
  CImageProcessor& e = *job.e;
  UseDecodedPageAsResult(e);
  ASSERT_TRUE(e.WriteResults());
  EXPECT_FALSE(e.DeleteBlankPageOutput());  // not blank, or 去白页 off
  e.MarkFrameBlank(1);
  EXPECT_FALSE(e.DeleteBlankPageOutput());
  EXPECT_TRUE(fs::exists(job.Out("a.png")));
  e.Settings().rmblankpage.on = 1;
  EXPECT_TRUE(e.DeleteBlankPageOutput());
  EXPECT_FALSE(fs::exists(job.Out("a.png")));
  // True means that no output of the blank page remains, whether or not this call had a file to
  // delete.
  EXPECT_TRUE(e.DeleteBlankPageOutput());  // nothing left is fine

  // The output path of the all-to-TIFF setting.
  e.Settings().filesave.filetype = 1;
  // The page is still marked blank, yet it is written: saving ignores the mark, and removal is
  // left to the separate call. That call must work out the name from the current settings to find
  // a.tiff.
  ASSERT_TRUE(e.WriteResults());
  ASSERT_TRUE(fs::exists(job.Out("a.tiff")));
  EXPECT_TRUE(e.DeleteBlankPageOutput());
  EXPECT_FALSE(fs::exists(job.Out("a.tiff")));

  // Never the source.
  e.Settings().filesave.filetype = 0;
  e.Target().folder = job.dir / "src";
  // Output folder and name now point at the source, so the call reports false and deletes nothing,
  // although the page is blank and the setting is on.
  EXPECT_FALSE(e.DeleteBlankPageOutput());
  EXPECT_TRUE(fs::exists(job.source));
}

}  // namespace
}  // namespace velodoc
