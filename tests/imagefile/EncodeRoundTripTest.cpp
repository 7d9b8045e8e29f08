// Every format, depth, compression, quality and resolution the kit writes,
// read back with libtiff, libpng and libjpeg themselves and with the kit.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <iterator>

#include "core/Kernels.h"
#include "core/Units.h"
#include "platform/imagefile/ImageFile.h"
#include "tests/imagefile/LibraryReaders.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

// Rows are rounded up to four bytes: 37 pixels fill 5 of 8 bytes at 1 bit, 37 of 40 at 8 bits and
// 111 of 112 at 24 bits. A 32-bit row is 148 bytes and needs no filling. At 1 bit the last pixel
// byte is also partly used, with 5 of its 8 bits.
constexpr int kW = 37, kH = 23;  // odd sizes: every row is padded

// Averages the absolute difference per colour channel, on a scale of 0 to 255. The sum adds whole
// numbers, which a double holds exactly here, so identical pictures give exactly 0.0 and the
// lossless tests can compare with EXPECT_EQ. The second argument must hold width * height * 3
// tightly packed bytes, since its size is not checked.
double MeanAbsDiff(const BmpImage& page, const std::vector<uint8_t>& rgbTopDown) {
  double sum = 0;
  for (int y = 0; y < page.Height(); ++y)
    for (int x = 0; x < page.Width(); ++x) {
      // PageRgb counts rows from the top, which lines the bottom-up page up with the top-down
      // library pixels.
      const auto want = PageRgb(page, x, y);
      for (int c = 0; c < 3; ++c)
        sum += std::abs(int(want[c]) - int(rgbTopDown[(y * page.Width() + x) * 3 + c]));
    }
  return sum / (page.Width() * page.Height() * 3);
}

// libtiff packs each pixel into one 32-bit number, so its own macros take the channels out
// whatever the byte order of the machine. Alpha is dropped, which leaves the packed RGB layout
// MeanAbsDiff needs.
std::vector<uint8_t> RgbaToRgb(const std::vector<uint32_t>& rgba) {
  std::vector<uint8_t> rgb;
  for (uint32_t p : rgba) {
    rgb.push_back(static_cast<uint8_t>(TIFFGetR(p)));
    rgb.push_back(static_cast<uint8_t>(TIFFGetG(p)));
    rgb.push_back(static_cast<uint8_t>(TIFFGetB(p)));
  }
  return rgb;
}

// The kit's own decoding of what it wrote: same size, resolution and look.
void ExpectKitReadsBack(const std::vector<uint8_t>& bytes, ImageFormat format, const BmpImage& page, int dpi,
                        bool lossless, int expectBits) {
  ImageDecoder decoder;
  BmpImage back;
  // A failed ASSERT leaves just this helper: the test is marked as failed, but the caller carries
  // on after the call.
  ASSERT_TRUE(decoder.Decode(bytes, format, back)) << decoder.Error();
  EXPECT_EQ(back.Width(), page.Width());
  EXPECT_EQ(back.Height(), page.Height());
  // The depth may differ from that of the page. A 32-bit page comes back from TIFF and PNG as 24
  // bits, while BMP keeps 32.
  EXPECT_EQ(back.BitCount(), expectBits);
  EXPECT_EQ(decoder.XDpi(), dpi);
  EXPECT_EQ(decoder.YDpi(), dpi);
  // Both pictures are compared as RGB, so a page and its copy may differ in depth or palette order
  // and still count as equal if they look the same.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < back.Height(); ++y)
    for (int x = 0; x < back.Width(); ++x)
      for (uint8_t v : PageRgb(back, x, y)) rgb.push_back(v);
  if (lossless)
    EXPECT_EQ(MeanAbsDiff(page, rgb), 0.0);
  else
    EXPECT_LT(MeanAbsDiff(page, rgb), 12.0);
}

// ---- TIFF ----

struct TiffCase {
  // Becomes the last part of the test's name, so it has to be unique in the list and made of
  // letters, digits and underscores.
  const char* name;
  int bits;
  // Palette order of a 1-bit page: true makes index 0 black. MakePage ignores it at other depths.
  bool blackFirst;
  // The compression asked for. It differs from expectCompression where the writer is expected to
  // fall back to another one.
  int requested;
  // Checked just in the cases that end up as JPEG; the others pass it along without effect on what
  // is compared.
  int quality;
  int dpi;
  int expectCompression;
  // Follows the palette order at 1 bit: index 0 white means MINISWHITE, index 0 black means
  // MINISBLACK. For JPEG colour it is YCBCR instead of RGB.
  uint16_t expectPhotometric;
  uint16_t expectSpp;
};

class TiffRoundTrip : public ::testing::TestWithParam<TiffCase> {};

TEST_P(TiffRoundTrip, LibtiffReadsWhatTheKitWrote) {
  const TiffCase& c = GetParam();
  // Taken from the expected compression, not the requested one. Bilevel_Jpeg asks for JPEG but
  // should be written as LZW, so it must pass the exact comparison.
  const bool lossy = c.expectCompression == kTiffJpeg;
  // Lossy cases get the smooth gradients, which JPEG reproduces closely. The busy pattern would
  // give large errors even from a correct encoder.
  const BmpImage page = MakePage(kW, kH, c.bits, c.dpi, lossy, c.blackFirst);
  TempFolder dir;
  const fs::path path = dir / "page.tif";
  EncodeOptions options;
  options.tiffCompression = c.requested;
  options.jpegQuality = c.quality;
  ASSERT_TRUE(SaveImage(page.View(), ImageFormat::kTiff, options, path));

  const auto dirs = ReadTiffWithLibtiff(path);
  ASSERT_EQ(dirs.size(), 1u);
  const TiffDirectory& d = dirs[0];
  EXPECT_EQ(d.width, static_cast<uint32_t>(kW));
  EXPECT_EQ(d.height, static_cast<uint32_t>(kH));
  EXPECT_EQ(d.compression, c.expectCompression);
  EXPECT_EQ(d.photometric, c.expectPhotometric);
  EXPECT_EQ(d.samplesPerPixel, c.expectSpp);
  // TIFF counts bits per channel, so 24-bit and 32-bit pages give 8 here with three samples per
  // pixel.
  EXPECT_EQ(d.bitsPerSample, c.bits == 1 ? 1 : 8);
  EXPECT_EQ(d.resolutionUnit, RESUNIT_INCH);
  EXPECT_FLOAT_EQ(d.xResolution, static_cast<float>(c.dpi));
  EXPECT_FLOAT_EQ(d.yResolution, static_cast<float>(c.dpi));
  // ReadTiffWithLibtiff empties the pixels when libtiff cannot decode them. MeanAbsDiff would
  // index past the end of an empty vector, so the test has to stop here.
  ASSERT_FALSE(d.rgba.empty());
  if (lossy) {
    EXPECT_LT(MeanAbsDiff(page, RgbaToRgb(d.rgba)), 12.0);
    // The quality is not stored as a number in the file. It shows in the quantisation table, which
    // is compared with the one libjpeg builds for the same quality.
    std::array<uint16_t, 64> table{};
    ASSERT_TRUE(TablesStreamLuminanceTable(d.jpegTables, table));
    EXPECT_EQ(table, LibjpegLuminanceTable(c.quality));
  } else {
    EXPECT_EQ(MeanAbsDiff(page, RgbaToRgb(d.rgba)), 0.0);
  }
  // The fourth byte of a 32-bit pixel is not stored in the TIFF, so the kit reads three bytes per
  // pixel back.
  const int expectBits = c.bits == 32 ? 24 : c.bits;
  ExpectKitReadsBack(ReadBytes(path), ImageFormat::kTiff, page, c.dpi, !lossy, expectBits);
}

// Besides plain requests, the list covers replacements: 1-bit RLE becomes G4, 1-bit JPEG becomes
// LZW, old-style JPEG becomes the newer JPEG scheme, and CCITT above 1 bit or an unknown number
// becomes LZW. A change to the writer's fallback rules has to be matched in the expectCompression
// column.
INSTANTIATE_TEST_SUITE_P(
    Cases, TiffRoundTrip,
    ::testing::Values(
        // 1 bit: the kit's choice is CCITT G4; JPEG is refused at 1 bit.
        TiffCase{"Bilevel_Auto", 1, false, kTiffCompressionAuto, 75, 300, kTiffCcittG4,
                 PHOTOMETRIC_MINISWHITE, 1},
        TiffCase{"Bilevel_G4", 1, false, kTiffCcittG4, 75, 200, kTiffCcittG4, PHOTOMETRIC_MINISWHITE, 1},
        TiffCase{"Bilevel_G3", 1, false, kTiffCcittG3, 75, 200, kTiffCcittG3, PHOTOMETRIC_MINISWHITE, 1},
        TiffCase{"Bilevel_Rle", 1, false, kTiffCcittRle, 75, 200, kTiffCcittG4, PHOTOMETRIC_MINISWHITE, 1},
        TiffCase{"Bilevel_None", 1, false, kTiffNone, 75, 600, kTiffNone, PHOTOMETRIC_MINISWHITE, 1},
        TiffCase{"Bilevel_Lzw", 1, false, kTiffLzw, 75, 150, kTiffLzw, PHOTOMETRIC_MINISWHITE, 1},
        TiffCase{"Bilevel_PackBits", 1, false, kTiffPackBits, 75, 300, kTiffPackBits, PHOTOMETRIC_MINISWHITE,
                 1},
        TiffCase{"Bilevel_Jpeg", 1, false, kTiffJpeg, 75, 300, kTiffLzw, PHOTOMETRIC_MINISWHITE, 1},
        TiffCase{"Bilevel_BlackFirst", 1, true, kTiffCcittG4, 75, 300, kTiffCcittG4, PHOTOMETRIC_MINISBLACK,
                 1},
        // 8 bits: LZW by default; CCITT is refused above 1 bit.
        TiffCase{"Grey_Auto", 8, false, kTiffCompressionAuto, 75, 300, kTiffLzw, PHOTOMETRIC_MINISBLACK, 1},
        TiffCase{"Grey_None", 8, false, kTiffNone, 75, 72, kTiffNone, PHOTOMETRIC_MINISBLACK, 1},
        TiffCase{"Grey_Lzw", 8, false, kTiffLzw, 75, 96, kTiffLzw, PHOTOMETRIC_MINISBLACK, 1},
        TiffCase{"Grey_Deflate", 8, false, kTiffAdobeDeflate, 75, 300, kTiffAdobeDeflate,
                 PHOTOMETRIC_MINISBLACK, 1},
        TiffCase{"Grey_Jpeg30", 8, false, kTiffJpeg, 30, 300, kTiffJpeg, PHOTOMETRIC_MINISBLACK, 1},
        TiffCase{"Grey_Jpeg95", 8, false, kTiffJpeg, 95, 400, kTiffJpeg, PHOTOMETRIC_MINISBLACK, 1},
        TiffCase{"Grey_OldJpeg", 8, false, kTiffOldJpeg, 85, 300, kTiffJpeg, PHOTOMETRIC_MINISBLACK, 1},
        TiffCase{"Grey_G4", 8, false, kTiffCcittG4, 75, 300, kTiffLzw, PHOTOMETRIC_MINISBLACK, 1},
        TiffCase{"Grey_Unknown", 8, false, 34712, 75, 300, kTiffLzw, PHOTOMETRIC_MINISBLACK, 1},
        // 24 and 32 bits.
        TiffCase{"Colour_Auto", 24, false, kTiffCompressionAuto, 75, 300, kTiffLzw, PHOTOMETRIC_RGB, 3},
        TiffCase{"Colour_None", 24, false, kTiffNone, 75, 1200, kTiffNone, PHOTOMETRIC_RGB, 3},
        TiffCase{"Colour_Deflate", 24, false, kTiffDeflate, 75, 300, kTiffDeflate, PHOTOMETRIC_RGB, 3},
        TiffCase{"Colour_PackBits", 24, false, kTiffPackBits, 75, 300, kTiffPackBits, PHOTOMETRIC_RGB, 3},
        TiffCase{"Colour_Jpeg50", 24, false, kTiffJpeg, 50, 300, kTiffJpeg, PHOTOMETRIC_YCBCR, 3},
        TiffCase{"Colour_Jpeg90", 24, false, kTiffJpeg, 90, 200, kTiffJpeg, PHOTOMETRIC_YCBCR, 3},
        TiffCase{"Colour_G4", 24, false, kTiffCcittG4, 75, 300, kTiffLzw, PHOTOMETRIC_RGB, 3},
        TiffCase{"Colour32_Lzw", 32, false, kTiffLzw, 75, 300, kTiffLzw, PHOTOMETRIC_RGB, 3},
        TiffCase{"Colour32_Jpeg", 32, false, kTiffJpeg, 80, 300, kTiffJpeg, PHOTOMETRIC_YCBCR, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- PNG ----

struct PngCase {
  const char* name;
  int bits;
  bool blackFirst;
  int dpi;
  int expectColourType;
  // Bits per channel, not per pixel: 8 for 24-bit and 32-bit pages.
  int expectDepth;
};

class PngRoundTrip : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngRoundTrip, LibpngReadsWhatTheKitWrote) {
  const PngCase& c = GetParam();
  // PNG is lossless, so the busy pattern is used and the comparison below is exact.
  const BmpImage page = MakePage(kW, kH, c.bits, c.dpi, false, c.blackFirst);
  TempFolder dir;
  const fs::path path = dir / "page.png";
  ASSERT_TRUE(SaveImage(page.View(), ImageFormat::kPng, {}, path));
  const auto bytes = ReadBytes(path);
  PngRead r;
  ASSERT_TRUE(ReadPngWithLibpng(bytes, r));
  EXPECT_EQ(r.width, static_cast<uint32_t>(kW));
  // Grey is expected for both palette orders. In a grey PNG a 0 bit is black, so a white-first
  // page must have its bits inverted when written; the exact pixel comparison below would fail if
  // they were not.
  EXPECT_EQ(r.colourType, c.expectColourType);
  EXPECT_EQ(r.bitDepth, c.expectDepth);
  ASSERT_TRUE(r.hasPhys);
  EXPECT_EQ(r.physUnit, PNG_RESOLUTION_METER);
  // PNG stores whole pixels per metre. 300 dpi is 300 / 0.0254 = 11811.02, stored as 11811, and
  // reading it back must round to 300 again.
  EXPECT_EQ(r.xPpm, static_cast<uint32_t>(DpiToPixelsPerMetre(c.dpi)));
  EXPECT_EQ(MeanAbsDiff(page, r.rgb), 0.0);
  ExpectKitReadsBack(bytes, ImageFormat::kPng, page, c.dpi, true, c.bits == 32 ? 24 : c.bits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PngRoundTrip,
    ::testing::Values(PngCase{"Bilevel_WhiteFirst", 1, false, 300, PNG_COLOR_TYPE_GRAY, 1},
                      PngCase{"Bilevel_BlackFirst", 1, true, 200, PNG_COLOR_TYPE_GRAY, 1},
                      PngCase{"Grey", 8, false, 150, PNG_COLOR_TYPE_GRAY, 8},
                      PngCase{"Colour", 24, false, 600, PNG_COLOR_TYPE_RGB, 8},
                      PngCase{"Colour32", 32, false, 72, PNG_COLOR_TYPE_RGB, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- JPEG ----

struct JpegCase {
  const char* name;
  int bits;
  int quality;
  int dpi;
  int expectComponents;
  // Largest mean channel error accepted. For colour it falls from 25 at quality 10 to 3 at quality
  // 100. The 1-bit case is allowed 12 even at quality 95, as its hard black and white edges suit
  // JPEG badly.
  double maxError;
};

class JpegRoundTrip : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegRoundTrip, LibjpegReadsWhatTheKitWrote) {
  const JpegCase& c = GetParam();
  // The smooth flag makes no difference at 1 bit, where MakePage draws the same pattern either
  // way.
  const BmpImage page = MakePage(kW, kH, c.bits, c.dpi, c.bits != 1);
  TempFolder dir;
  const fs::path path = dir / "page.jpg";
  EncodeOptions options;
  options.jpegQuality = c.quality;
  ASSERT_TRUE(SaveImage(page.View(), ImageFormat::kJpeg, options, path));
  const auto bytes = ReadBytes(path);
  JpegRead r;
  ASSERT_TRUE(ReadJpegWithLibjpeg(bytes, r));
  EXPECT_EQ(r.width, static_cast<uint32_t>(kW));
  EXPECT_EQ(r.components, c.expectComponents);
  // Unit 1 in the JFIF header means dots per inch, so the densities below can be compared with the
  // dpi directly.
  EXPECT_EQ(r.densityUnit, 1);
  EXPECT_EQ(r.xDensity, c.dpi);
  EXPECT_EQ(r.yDensity, c.dpi);
  EXPECT_EQ(r.luminanceTable, LibjpegLuminanceTable(c.quality));
  EXPECT_LT(MeanAbsDiff(page, r.rgb), c.maxError);
  ImageDecoder decoder;
  BmpImage back;
  ASSERT_TRUE(decoder.Decode(bytes, ImageFormat::kJpeg, back));
  // JPEG has no 1-bit form. The bilevel page is written as one grey component and comes back with
  // 8 bits per pixel.
  EXPECT_EQ(back.BitCount(), c.expectComponents == 1 ? 8 : 24);
  EXPECT_EQ(decoder.XDpi(), c.dpi);
}

INSTANTIATE_TEST_SUITE_P(Cases, JpegRoundTrip,
                         ::testing::Values(JpegCase{"Colour_Q10", 24, 10, 300, 3, 25.0},
                                           JpegCase{"Colour_Q50", 24, 50, 200, 3, 8.0},
                                           JpegCase{"Colour_Q85", 24, 85, 300, 3, 6.0},
                                           JpegCase{"Colour_Q100", 24, 100, 600, 3, 3.0},
                                           JpegCase{"Colour32_Q85", 32, 85, 300, 3, 6.0},
                                           JpegCase{"Grey_Q85", 8, 85, 150, 1, 4.0},
                                           JpegCase{"Bilevel_Q95", 1, 95, 300, 1, 12.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Shows the clamping through the quantisation table: quality -5 must give the table of quality 1,
// and 250 that of quality 100. The encoder has to succeed with such values, not refuse them.
TEST(JpegQuality, OutOfRangeQualitiesAreClamped) {
  const BmpImage page = MakePage(kW, kH, 24, 300, true);
  for (auto [given, used] : {std::pair{0, 1}, std::pair{-5, 1}, std::pair{101, 100}, std::pair{250, 100}}) {
    std::vector<uint8_t> bytes;
    EncodeOptions options;
    options.jpegQuality = given;
    ASSERT_TRUE(EncodeImage(page.View(), ImageFormat::kJpeg, options, bytes));
    JpegRead r;
    ASSERT_TRUE(ReadJpegWithLibjpeg(bytes, r));
    EXPECT_EQ(r.luminanceTable, LibjpegLuminanceTable(used)) << given;
  }
}

// ---- BMP ----

class BmpRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(BmpRoundTrip, HeadersAndRowsAreStandard) {
  const int bits = GetParam();
  const BmpImage page = MakePage(kW, kH, bits, 200);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeImage(page.View(), ImageFormat::kBmp, {}, bytes));
  BmpFileHeader fh;
  BmpInfoHeader ih;
  // 14 bytes of file header and 40 of info header. The two copies below would read past the end of
  // a shorter result.
  ASSERT_GE(bytes.size(), 54u);
  std::memcpy(&fh, bytes.data(), 14);
  std::memcpy(&ih, bytes.data() + 14, 40);
  // Number of palette entries, each four bytes long. The pixels therefore start at 54 + 8 = 62 for
  // 1 bit, at 54 + 1024 = 1078 for 8 bits and at 54 otherwise.
  const size_t paletteSize = bits == 1 ? 2 : (bits == 8 ? 256 : 0);
  // The bytes 'B' and 'M' read as a little-endian number. The braces make a copy, because
  // EXPECT_EQ binds its arguments by reference and a field of a packed struct cannot be bound that
  // way.
  EXPECT_EQ(uint32_t{fh.type}, 0x4D42);
  EXPECT_EQ(uint32_t{fh.pixelOffset}, 54 + 4 * paletteSize);
  EXPECT_EQ(uint32_t{fh.fileSize}, bytes.size());
  EXPECT_EQ(ih.bitCount, bits);
  EXPECT_EQ(ih.width, kW);
  EXPECT_EQ(ih.height, kH);
  // 200 dpi / 0.0254 = 7874.02, rounded to whole pixels per metre.
  EXPECT_EQ(ih.xPelsPerMeter, 7874);
  // Row padding counts as well: at 24 bits this is 112 * 23 = 2576 bytes, not 111 * 23.
  EXPECT_EQ(ih.imageSize, RowStride(kW, bits) * kH);
  // The file must keep the rows in the page's own bottom-up order, byte for byte. That takes in
  // the padding and, at 32 bits, the fourth byte that PageRgb leaves out.
  EXPECT_EQ(std::memcmp(bytes.data() + fh.pixelOffset, page.pixels.data(), page.pixels.size()), 0);
  ExpectKitReadsBack(bytes, ImageFormat::kBmp, page, 200, true, bits);
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpRoundTrip, ::testing::Values(1, 8, 24, 32));

// ---- Resolutions ----

TEST(Resolution, EveryFormatKeepsItsDpi) {
  // Values that do not convert evenly test the rounding. 1 dpi becomes 39 pixels per metre, which
  // is 0.99 dpi on the way back: rounding gives 1, cutting off would give 0.
  for (int dpi : {1, 72, 96, 100, 150, 200, 240, 300, 400, 600, 1200, 2400}) {
    const BmpImage page = MakePage(9, 5, 24, dpi);
    for (ImageFormat f : {ImageFormat::kBmp, ImageFormat::kJpeg, ImageFormat::kPng, ImageFormat::kTiff}) {
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(EncodeImage(page.View(), f, {}, bytes));
      ImageDecoder decoder;
      BmpImage back;
      ASSERT_TRUE(decoder.Decode(bytes, f, back));
      EXPECT_EQ(decoder.XDpi(), dpi) << static_cast<int>(f);
      EXPECT_EQ(decoder.YDpi(), dpi) << static_cast<int>(f);
      // The decoded page carries its resolution in its own header too, and that has to agree with
      // what the decoder reports.
      EXPECT_EQ(DpiFromPixelsPerMetre(back.infoHeader.xPelsPerMeter), dpi);
    }
  }
}

TEST(Resolution, DifferentHorizontalAndVertical) {
  BmpImage page = MakePage(9, 5, 8, 300);
  BmpView view = page.View();
  // Two different values reveal an encoder or decoder that swaps the axes or uses one value for
  // both. They are set on the view, so the page itself keeps 300.
  view.xDpi = 200;
  view.yDpi = 400;
  for (ImageFormat f : {ImageFormat::kBmp, ImageFormat::kJpeg, ImageFormat::kPng, ImageFormat::kTiff}) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeImage(view, f, {}, bytes));
    ImageDecoder decoder;
    BmpImage back;
    ASSERT_TRUE(decoder.Decode(bytes, f, back));
    EXPECT_EQ(decoder.XDpi(), 200);
    EXPECT_EQ(decoder.YDpi(), 400);
  }
}

// ---- Palettes ----

TEST(Palettes, ColourPaletteKeepsItsColoursInEveryLosslessFormat) {
  BmpImage page = MakePage(kW, kH, 8, 300);
  // Replaces the grey palette but leaves the pixel indexes alone. The third value wraps at 256:
  // entry 100 is 100, 155 and 700 - 512 = 188. The first value is the index itself, so no two
  // entries are equal.
  for (int i = 0; i < 256; ++i)
    page.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7),
                       0};
  TempFolder dir;
  {
    ASSERT_TRUE(SaveImage(page.View(), ImageFormat::kTiff, {}, dir / "p.tif"));
    const auto dirs = ReadTiffWithLibtiff(dir / "p.tif");
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].photometric, PHOTOMETRIC_PALETTE);
    EXPECT_EQ(MeanAbsDiff(page, RgbaToRgb(dirs[0].rgba)), 0.0);
  }
  {
    // A palette page asked for JPEG compression stays lossless (TIFF has no
    // JPEG palette pages).
    EncodeOptions jpeg;
    jpeg.tiffCompression = kTiffJpeg;
    ASSERT_TRUE(SaveImage(page.View(), ImageFormat::kTiff, jpeg, dir / "pj.tif"));
    const auto dirs = ReadTiffWithLibtiff(dir / "pj.tif");
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].compression, kTiffLzw);
    EXPECT_EQ(MeanAbsDiff(page, RgbaToRgb(dirs[0].rgba)), 0.0);
  }
  {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeImage(page.View(), ImageFormat::kPng, {}, bytes));
    PngRead r;
    ASSERT_TRUE(ReadPngWithLibpng(bytes, r));
    EXPECT_EQ(r.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(MeanAbsDiff(page, r.rgb), 0.0);
  }
  {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeImage(page.View(), ImageFormat::kJpeg, {}, bytes));
    JpegRead r;
    ASSERT_TRUE(ReadJpegWithLibjpeg(bytes, r));
    // JPEG has no palette, so the colours have to be expanded to three components. The pixels are
    // not compared, as the busy pattern does not survive JPEG well.
    EXPECT_EQ(r.components, 3);
  }
}

TEST(Palettes, InvertedGreyPaletteKeepsItsLook) {
  BmpImage page = MakePage(kW, kH, 8, 300);
  // Index 0 is white and index 255 black, the reverse of an ordinary grey page.
  for (int i = 0; i < 256; ++i) page.palette[i] = {uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i), 0};
  TempFolder dir;
  ASSERT_TRUE(SaveImage(page.View(), ImageFormat::kTiff, {}, dir / "inv.tif"));
  const auto dirs = ReadTiffWithLibtiff(dir / "inv.tif");
  ASSERT_EQ(dirs.size(), 1u);
  // MINISBLACK means sample 0 is black, so the indexes cannot be stored as they are: index 0 has
  // to be written as 255. The exact comparison below fails if they are not converted.
  EXPECT_EQ(dirs[0].photometric, PHOTOMETRIC_MINISBLACK);
  EXPECT_EQ(MeanAbsDiff(page, RgbaToRgb(dirs[0].rgba)), 0.0);
}

// ---- Multi-page TIFF ----

TEST(MultiPageTiff, PagesKeepTheirOwnDepthCompressionAndResolution) {
  TempFolder dir;
  // Size, depth and resolution differ from page to page, so a mix-up of pages or settings left
  // over from the previous page would show.
  const BmpImage bilevel = MakePage(40, 30, 1, 300);
  const BmpImage grey = MakePage(41, 31, 8, 200, true);
  const BmpImage colour = MakePage(42, 32, 24, 150);
  {
    TiffPageWriter writer;
    ASSERT_TRUE(writer.Open(dir / "multi.tif"));
    EncodeOptions g4, jpeg, lzw;
    g4.tiffCompression = kTiffCcittG4;
    jpeg.tiffCompression = kTiffJpeg;
    jpeg.jpegQuality = 60;
    lzw.tiffCompression = kTiffLzw;
    ASSERT_TRUE(writer.AppendPage(bilevel.View(), g4));
    ASSERT_TRUE(writer.AppendPage(grey.View(), jpeg));
    ASSERT_TRUE(writer.AppendPage(colour.View(), lzw));
    EXPECT_EQ(writer.PageCount(), 3);
    // The file is read after a successful Close, which is also where the writer can report a
    // failure.
    ASSERT_TRUE(writer.Close());
  }
  const auto dirs = ReadTiffWithLibtiff(dir / "multi.tif");
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(dirs[0].compression, kTiffCcittG4);
  EXPECT_EQ(dirs[1].compression, kTiffJpeg);
  EXPECT_EQ(dirs[2].compression, kTiffLzw);
  EXPECT_EQ(dirs[0].bitsPerSample, 1);
  EXPECT_EQ(dirs[2].samplesPerPixel, 3);
  EXPECT_FLOAT_EQ(dirs[0].xResolution, 300.f);
  EXPECT_FLOAT_EQ(dirs[1].xResolution, 200.f);
  EXPECT_FLOAT_EQ(dirs[2].xResolution, 150.f);
  // An exact comparison suits this page because LZW is lossless; the JPEG page would need a
  // tolerance.
  EXPECT_EQ(MeanAbsDiff(colour, RgbaToRgb(dirs[2].rgba)), 0.0);

  const auto bytes = ReadBytes(dir / "multi.tif");
  const int compressions[] = {kTiffCcittG4, kTiffJpeg, kTiffLzw};
  const int widths[] = {40, 41, 42};
  for (int frame = 0; frame < 3; ++frame) {
    ImageDecoder decoder;
    // Frames count from 0 and are chosen before Decode. FrameCount still gives the number of pages
    // in the whole file.
    decoder.SelectFrame(frame);
    BmpImage back;
    ASSERT_TRUE(decoder.Decode(bytes, ImageFormat::kTiff, back)) << frame;
    EXPECT_EQ(decoder.FrameCount(), 3);
    EXPECT_EQ(decoder.TiffCompression(), compressions[frame]);
    EXPECT_EQ(back.Width(), widths[frame]);
  }
  ImageDecoder decoder;
  // With three pages the last frame is 2, so 3 is the first number that must be refused.
  decoder.SelectFrame(3);
  BmpImage none;
  EXPECT_FALSE(decoder.Decode(bytes, ImageFormat::kTiff, none));
}

TEST(MultiPageTiff, WriterRefusesMisuse) {
  TempFolder dir;
  TiffPageWriter notOpen;
  // Before Open, both appending and closing report failure.
  EXPECT_FALSE(notOpen.AppendPage(MakePage(4, 4, 8, 300).View(), {}));
  EXPECT_FALSE(notOpen.Close());

  TiffPageWriter empty;
  ASSERT_TRUE(empty.Open(dir / "empty.tif"));
  EXPECT_FALSE(empty.Close());  // a TIFF without pages is no file

  TiffPageWriter badPage;
  ASSERT_TRUE(badPage.Open(dir / "bad.tif"));
  // Has a plausible size and depth but is given no pixels, so it is the missing data that gets it
  // refused.
  BmpView nothing;
  nothing.width = 4;
  nothing.height = 4;
  nothing.bitCount = 8;
  EXPECT_FALSE(badPage.AppendPage(nothing, {}));
  // A refused page does not count as written, so closing fails just as it does for a file without
  // pages.
  EXPECT_FALSE(badPage.Close());

  TiffPageWriter noFolder;
  // Open does not create missing folders.
  EXPECT_FALSE(noFolder.Open(dir / "missing" / "x.tif"));
}

// ---- Refused pages ----

TEST(Encode, RefusesPagesItCannotWrite) {
  const BmpImage page = MakePage(8, 8, 24, 300);
  struct Bad {
    const char* name;
    BmpView view;
  };
  // Each case starts from a new view of the valid page and spoils one field, so the changes do not
  // add up.
  std::vector<Bad> cases;
  BmpView v = page.View();
  v.pixels = nullptr;
  cases.push_back({"no pixels", v});
  v = page.View();
  v.width = 0;
  cases.push_back({"zero width", v});
  v = page.View();
  v.height = -3;
  cases.push_back({"negative height", v});
  v = page.View();
  v.width = 40000;
  cases.push_back({"too wide", v});
  v = page.View();
  v.bitCount = 16;
  cases.push_back({"16 bits", v});
  v = page.View();
  // Eight 24-bit pixels need 24 bytes per row; with a stride of 3 the rows would overlap.
  v.stride = 3;
  cases.push_back({"short stride", v});
  for (const Bad& bad : cases)
    for (ImageFormat f : {ImageFormat::kBmp, ImageFormat::kJpeg, ImageFormat::kPng, ImageFormat::kTiff}) {
      std::vector<uint8_t> bytes;
      std::string why;
      EXPECT_FALSE(EncodeImage(bad.view, f, {}, bytes, &why)) << bad.name;
      // A refusal has to come with a reason in the text.
      EXPECT_FALSE(why.empty());
    }
}

TEST(Save, FailureLeavesTheOldFileAndNoTemporaryFile) {
  TempFolder dir;
  const fs::path path = dir / "keep.png";
  // Four arbitrary bytes play the old file. They only have to come back unchanged, so they need
  // not be a PNG.
  WriteBytes(path, {1, 2, 3, 4});
  BmpView broken = MakePage(8, 8, 24, 300).View();
  broken.pixels = nullptr;
  for (ImageFormat f : {ImageFormat::kPng, ImageFormat::kTiff}) EXPECT_FALSE(SaveImage(broken, f, {}, path));
  EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t>{1, 2, 3, 4}));
  // Counts the folder's entries. More than one would mean that a temporary file was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

  // A path in a missing folder cannot be written.
  EXPECT_FALSE(SaveImage(MakePage(8, 8, 24, 300).View(), ImageFormat::kJpeg, {}, dir / "no" / "x.jpg"));
}

TEST(Save, ReplacesAnExistingFile) {
  TempFolder dir;
  const fs::path path = dir / "page.tif";
  WriteBytes(path, {9, 9, 9});
  ASSERT_TRUE(SaveImage(MakePage(8, 8, 24, 300).View(), ImageFormat::kTiff, {}, path));
  EXPECT_EQ(ReadTiffWithLibtiff(path).size(), 1u);
  // One entry shows that the new file took the old one's place and that nothing else stayed in the
  // folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace velodoc

namespace velodoc {
namespace {

// The TIFF colour rows are turned between BGR and RGB by a vector kernel when
// the processor has one; its scalar form writes and reads the same bytes on a
// whole page.
TEST(KernelForms, TiffColourRowsOfAWholePage) {
  if (!UseSsse3Kernels()) GTEST_SKIP() << "no SSSE3 on this processor: only the scalar form runs";
  BmpImage page;
  // A row is 2480 * 3 = 7440 bytes, a multiple of four, so it has no padding. That matters for the
  // last check: padding is not part of the picture, so random bytes in it could not be expected to
  // come back from a TIFF.
  page.Allocate(2480, 3508, 24, {}, 300, 300);
  uint32_t v = 7;
  // A simple generator whose 32-bit arithmetic wraps by design. The top byte is used because the
  // low bits of such a generator repeat quickly. The fixed start value makes each run use the same
  // page.
  for (uint8_t& b : page.pixels) b = static_cast<uint8_t>((v = v * 1103515245u + 12345u) >> 24);
  EncodeOptions lzw;
  lzw.tiffCompression = kTiffLzw;
  std::vector<uint8_t> vector, scalar;
  BmpImage vectorBack, scalarBack;
  ASSERT_TRUE(EncodeImage(page.View(), ImageFormat::kTiff, lzw, vector));
  ASSERT_TRUE(ImageDecoder().Decode(vector, ImageFormat::kTiff, vectorBack));
  {
    // The scalar form stays in force until this block ends, so the encoding and decoding above ran
    // with the vector form.
    ScopedScalarKernels force;
    ASSERT_TRUE(EncodeImage(page.View(), ImageFormat::kTiff, lzw, scalar));
    // Decodes the bytes of the vector run, not of the scalar one, so both decoders get the same
    // input and a difference can come from decoding alone.
    ASSERT_TRUE(ImageDecoder().Decode(vector, ImageFormat::kTiff, scalarBack));
  }
  EXPECT_TRUE(vector == scalar);
  EXPECT_TRUE(vectorBack.pixels == scalarBack.pixels);
  EXPECT_TRUE(vectorBack.pixels == page.pixels);
}

}  // namespace
}  // namespace velodoc
