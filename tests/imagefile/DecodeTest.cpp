// Decoding files written by the libraries themselves (and hand-made BMPs):
// depths, palettes, layouts, frames and resolutions.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstring>

#include "core/Units.h"
#include "platform/imagefile/ImageFile.h"
#include "tests/imagefile/LibraryReaders.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

// The caller passes the decoder in so that it can ask for resolution, frame count or compression
// afterwards. A failed decode is reported here but does not stop the test, since a function that
// returns a value cannot use ASSERT; the callers' checks on the returned page do the rest.
BmpImage DecodeOk(const std::vector<uint8_t>& bytes, ImageFormat format, ImageDecoder& decoder) {
  BmpImage page;
  EXPECT_TRUE(decoder.Decode(bytes, format, page)) << decoder.Error();
  return page;
}

BmpImage DecodeTiffFile(const fs::path& path, ImageDecoder& decoder) {
  return DecodeOk(ReadBytes(path), ImageFormat::kTiff, decoder);
}

// ---- TIFF ----

TEST(DecodeTiff, BilevelPhotometricsBecomeTheirPalettes) {
  TempFolder dir;
  // Row 0 (top): 0b10100000 -> pixels 0 and 2 set.
  for (uint16_t photometric : {PHOTOMETRIC_MINISWHITE, PHOTOMETRIC_MINISBLACK}) {
    TiffFixturePage p;
    p.width = 5;
    p.height = 2;
    p.bitsPerSample = 1;
    p.photometric = photometric;
    p.compression = COMPRESSION_CCITTFAX4;
    // One byte a row with five pixels in use: 0xA0 is 10100 and 0x08 is 00001, each followed by
    // three zero padding bits.
    p.rows = {0xA0, 0x08};
    WriteTiffWithLibtiff(dir / "b.tif", {p});
    ImageDecoder decoder;
    const BmpImage page = DecodeTiffFile(dir / "b.tif", decoder);
    ASSERT_EQ(page.BitCount(), 1);
    ASSERT_EQ(page.palette.size(), 2u);
    // With min-is-white a set bit is black, so entry 1 is 0 and entry 0 is 255; min-is-black swaps
    // them. The bits themselves are the same in both cases, so a decoder that inverted the pixels
    // as well would turn the picture into its negative.
    const uint8_t setColour = photometric == PHOTOMETRIC_MINISWHITE ? 0 : 255;
    EXPECT_EQ(page.palette[1].red, setColour);
    EXPECT_EQ(page.palette[0].red, 255 - setColour);
    EXPECT_EQ(page.Row(1)[0], 0xA0);  // top row is the last buffer row
    EXPECT_EQ(page.Row(0)[0], 0x08);
    // The compression is reported as the file has it, although the page itself is unpacked.
    EXPECT_EQ(decoder.TiffCompression(), COMPRESSION_CCITTFAX4);
  }
}

TEST(DecodeTiff, GreyPalettesAndColourMaps) {
  TempFolder dir;
  struct Case {
    const char* name;
    uint16_t photometric;
    std::vector<uint16_t> map;
    uint8_t expectRedOfIndex10;
  };
  // A TIFF colour map is stored by channel: 256 reds, then 256 greens, then 256 blues.
  std::vector<uint16_t> map16(3 * 256), map8(3 * 256);
  for (int i = 0; i < 256; ++i) {
    // Full-range values are 257 times the 8-bit one, so 255 becomes 65535. Index 10 gets a red of
    // 245 * 257 = 62965, whose high byte is 245 again.
    map16[i] = static_cast<uint16_t>((255 - i) * 257), map16[256 + i] = 0,
    map16[512 + i] = static_cast<uint16_t>(i * 257);
    // Some files put plain 8-bit values in the map. No entry here passes 255, and taking the high
    // byte as usual would turn the whole palette black.
    map8[i] = static_cast<uint16_t>(i), map8[256 + i] = 1, map8[512 + i] = 2;  // 8-bit values in a 16-bit map
  }
  // The first pixel has index 10. Min-is-white reads it as 255 - 10 = 245, and the falling 16-bit
  // map gives 245 too, while the other two give 10.
  const Case cases[] = {{"min-is-black", PHOTOMETRIC_MINISBLACK, {}, 10},
                        {"min-is-white", PHOTOMETRIC_MINISWHITE, {}, 245},
                        {"palette 16-bit", PHOTOMETRIC_PALETTE, map16, 245},
                        {"palette 8-bit values", PHOTOMETRIC_PALETTE, map8, 10}};
  for (const Case& c : cases) {
    TiffFixturePage p;
    p.width = 16;
    p.height = 3;
    p.photometric = c.photometric;
    p.compression = COMPRESSION_LZW;
    p.colourMap = c.map;
    for (int i = 0; i < 48; ++i) p.rows.push_back(static_cast<uint8_t>(i + 10));
    WriteTiffWithLibtiff(dir / "g.tif", {p});
    ImageDecoder decoder;
    const BmpImage page = DecodeTiffFile(dir / "g.tif", decoder);
    ASSERT_EQ(page.BitCount(), 8) << c.name;
    ASSERT_EQ(page.palette.size(), 256u);
    // 14 + 40 bytes of headers and 256 palette entries of 4 bytes.
    EXPECT_EQ(page.PixelOffset(), 1078u);
    EXPECT_EQ(page.Row(2)[0], 10) << c.name;  // indices kept; the palette maps them
    // PageRgb counts rows from the top and looks up the palette, while Row(2) above is the top row
    // of three in bottom-up order.
    EXPECT_EQ(PageRgb(page, 0, 0)[0], c.expectRedOfIndex10) << c.name;
  }
}

TEST(DecodeTiff, ColourLayouts) {
  TempFolder dir;
  // Neither side is a multiple of 16, so the tiled case needs 3 x 2 tiles and the right and bottom
  // ones reach past the picture. A row of 37 * 3 = 111 bytes also needs padding in a BMP.
  const uint32_t w = 37, h = 23;
  std::vector<uint8_t> rgb, rgba, planes(w * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // No product wraps: the largest are 252, 198 and 58. Red follows the column and green the
      // row, so a shifted or swapped pixel shows up at once.
      const uint8_t r = uint8_t(x * 7), g = uint8_t(y * 9), b = uint8_t(x + y);
      rgb.insert(rgb.end(), {r, g, b});
      rgba.insert(rgba.end(), {r, g, b, 200});
      // The planes lie one after another, 851 bytes each: red from 0, green from 851, blue from
      // 1702.
      planes[y * w + x] = r, planes[w * h + y * w + x] = g, planes[2 * w * h + y * w + x] = b;
    }
  struct Case {
    const char* name;
    TiffFixturePage page;
    int expectBits;
  };
  // The other layouts are copies of this one with a few fields changed, so a case that fails alone
  // points to the field in which it differs.
  TiffFixturePage strips;
  strips.width = w, strips.height = h, strips.samplesPerPixel = 3, strips.photometric = PHOTOMETRIC_RGB;
  strips.compression = COMPRESSION_LZW, strips.rows = rgb;
  TiffFixturePage tiles = strips;
  tiles.tileWidth = 16, tiles.tileHeight = 16, tiles.compression = COMPRESSION_ADOBE_DEFLATE;
  TiffFixturePage alpha = strips;
  // Alpha is 200 throughout, and the colours are compared with the plain RGB values below, so they
  // must not be scaled by it.
  alpha.samplesPerPixel = 4, alpha.rows = rgba;
  TiffFixturePage separate = strips;
  separate.planar = PLANARCONFIG_SEPARATE, separate.rows = planes;
  TiffFixturePage packbits = strips;
  packbits.compression = COMPRESSION_PACKBITS;
  const Case cases[] = {{"strips", strips, 24},
                        {"tiles", tiles, 24},
                        {"alpha", alpha, 32},
                        {"separate planes", separate, 24},
                        {"packbits", packbits, 24}};
  for (const Case& c : cases) {
    WriteTiffWithLibtiff(dir / "c.tif", {c.page});
    ImageDecoder decoder;
    const BmpImage page = DecodeTiffFile(dir / "c.tif", decoder);
    ASSERT_EQ(page.BitCount(), c.expectBits) << c.name;
    // All five layouts hold the same picture, so a single reference serves them all.
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const auto got = PageRgb(page, int(x), int(y));
        ASSERT_EQ(got[0], rgb[(y * w + x) * 3]) << c.name << " " << x << "," << y;
        ASSERT_EQ(got[1], rgb[(y * w + x) * 3 + 1]) << c.name;
        ASSERT_EQ(got[2], rgb[(y * w + x) * 3 + 2]) << c.name;
      }
    EXPECT_EQ(decoder.TiffCompression(), c.page.compression) << c.name;
  }
}

TEST(DecodeTiff, TiledBilevelAndJpegYcbcr) {
  TempFolder dir;
  TiffFixturePage bilevel;
  // 40 pixels are exactly 5 bytes, but tiles of 16 make the last column half empty; its spare bits
  // must not spill into the row.
  bilevel.width = 40, bilevel.height = 20, bilevel.bitsPerSample = 1,
  bilevel.photometric = PHOTOMETRIC_MINISWHITE;
  bilevel.tileWidth = 16, bilevel.tileHeight = 16;
  for (uint32_t i = 0; i < 5 * 20; ++i) bilevel.rows.push_back(static_cast<uint8_t>(i * 37));
  WriteTiffWithLibtiff(dir / "t.tif", {bilevel});
  // This one decoder also reads the second file, so nothing from the tiled bilevel page may affect
  // the JPEG page.
  ImageDecoder decoder;
  BmpImage page = DecodeTiffFile(dir / "t.tif", decoder);
  ASSERT_EQ(page.BitCount(), 1);
  // The samples run from the top and the page from the bottom, so row y of 20 is buffer row 19 -
  // y. The bits are compared as stored, without regard to the palette.
  for (uint32_t y = 0; y < 20; ++y)
    for (int b = 0; b < 5; ++b) ASSERT_EQ(page.Row(19 - int(y))[b], bilevel.rows[y * 5 + b]) << y << " " << b;

  TiffFixturePage ycbcr;
  ycbcr.width = 48, ycbcr.height = 32, ycbcr.samplesPerPixel = 3, ycbcr.photometric = PHOTOMETRIC_YCBCR;
  ycbcr.compression = COMPRESSION_JPEG;
  // The samples are handed over as RGB, and RGB is expected back. A flat colour keeps the JPEG
  // loss small and hides any reduced chroma resolution, so a tolerance of 4 is enough.
  for (uint32_t i = 0; i < 48 * 32; ++i) ycbcr.rows.insert(ycbcr.rows.end(), {200, 100, 50});
  WriteTiffWithLibtiff(dir / "y.tif", {ycbcr});
  page = DecodeTiffFile(dir / "y.tif", decoder);
  ASSERT_EQ(page.BitCount(), 24);
  const auto px = PageRgb(page, 20, 10);
  EXPECT_NEAR(px[0], 200, 4);
  EXPECT_NEAR(px[1], 100, 4);
  EXPECT_NEAR(px[2], 50, 4);
  EXPECT_EQ(decoder.TiffCompression(), COMPRESSION_JPEG);
}

TEST(DecodeTiff, OtherSampleDepthsBecomeGreyOrColour) {
  TempFolder dir;
  TiffFixturePage grey16;
  grey16.width = 4, grey16.height = 1, grey16.bitsPerSample = 16;
  // Samples go in low byte first. 0x10FF tells cutting from rounding: its high byte is 0x10, while
  // scaling to the nearest 8-bit value would give 0x11.
  for (uint16_t v : {0x0000, 0x10FF, 0x8000, 0xFFFF})
    grey16.rows.insert(grey16.rows.end(), {uint8_t(v), uint8_t(v >> 8)});
  TiffFixturePage grey4;
  // Two pixels a byte, the high half first: 0, 15, 8 and 10. Multiplied by 17 they fill the 8-bit
  // range as 0x00, 0xFF, 0x88 and 0xAA.
  grey4.width = 4, grey4.height = 1, grey4.bitsPerSample = 4, grey4.rows = {0x0F, 0x8A};
  TiffFixturePage rgb16;
  rgb16.width = 1, rgb16.height = 1, rgb16.bitsPerSample = 16, rgb16.samplesPerPixel = 3;
  // Also low byte first, so red is 0x8000, green 0xFF00 and blue 0x1000.
  rgb16.photometric = PHOTOMETRIC_RGB, rgb16.rows = {0, 0x80, 0, 0xFF, 0, 0x10};
  struct Case {
    const char* name;
    TiffFixturePage page;
    int bits;
    std::vector<uint8_t> firstRed;
  };
  const Case cases[] = {{"16-bit grey", grey16, 8, {0x00, 0x10, 0x80, 0xFF}},
                        {"4-bit grey", grey4, 8, {0x00, 0xFF, 0x88, 0xAA}},
                        {"16-bit colour", rgb16, 24, {0x80}}};
  for (const Case& c : cases) {
    WriteTiffWithLibtiff(dir / "o.tif", {c.page});
    ImageDecoder decoder;
    const BmpImage page = DecodeTiffFile(dir / "o.tif", decoder);
    ASSERT_EQ(page.BitCount(), c.bits) << c.name;
    for (size_t x = 0; x < c.firstRed.size(); ++x)
      EXPECT_EQ(PageRgb(page, int(x), 0)[0], c.firstRed[x]) << c.name;
  }
}

TEST(DecodeTiff, ResolutionUnitsAndMissingResolution) {
  TempFolder dir;
  struct Case {
    const char* name;
    float x, y;
    uint16_t unit;
    int expectX, expectY;
  };
  // Dots per centimetre are multiplied by 2.54 and rounded: 118.11 gives 299.9994, so 300, and
  // 78.74 gives 200. Without a unit the numbers are only a ratio, so that case falls back to the
  // default, as do zero and impossible values.
  const Case cases[] = {{"inch", 300.f, 300.f, RESUNIT_INCH, 300, 300},
                        {"inch rounded", 299.6f, 200.4f, RESUNIT_INCH, 300, 200},
                        {"centimetre", 118.11f, 78.74f, RESUNIT_CENTIMETER, 300, 200},
                        {"no unit", 1.f, 1.f, RESUNIT_NONE, kDefaultDpi, kDefaultDpi},
                        {"missing", 0.f, 0.f, RESUNIT_INCH, kDefaultDpi, kDefaultDpi},
                        {"absurd", 1e9f, 1e9f, RESUNIT_INCH, kDefaultDpi, kDefaultDpi}};
  for (const Case& c : cases) {
    TiffFixturePage p;
    p.width = 2, p.height = 2, p.rows = {1, 2, 3, 4};
    p.xResolution = c.x, p.yResolution = c.y, p.resolutionUnit = c.unit;
    WriteTiffWithLibtiff(dir / "r.tif", {p});
    ImageDecoder decoder;
    const BmpImage page = DecodeTiffFile(dir / "r.tif", decoder);
    EXPECT_EQ(decoder.XDpi(), c.expectX) << c.name;
    EXPECT_EQ(decoder.YDpi(), c.expectY) << c.name;
    // The page header must carry the resolution that the decoder reports, fallback included, and
    // not the raw value from the file.
    EXPECT_EQ(page.infoHeader.xPelsPerMeter, DpiToPixelsPerMetre(c.expectX)) << c.name;
  }
}

TEST(DecodeTiff, FramesAreCountedAndSelected) {
  TempFolder dir;
  std::vector<TiffFixturePage> pages;
  // Each frame has its own compression, width and shade, so a wrong frame cannot pass for the
  // right one.
  const uint16_t compressions[] = {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS,
                                   COMPRESSION_ADOBE_DEFLATE};
  for (int i = 0; i < 4; ++i) {
    TiffFixturePage p;
    p.width = 3 + i, p.height = 2, p.compression = compressions[i];
    p.rows.assign(p.width * 2, static_cast<uint8_t>(i * 50));
    pages.push_back(p);
  }
  WriteTiffWithLibtiff(dir / "f.tif", pages);
  const auto bytes = ReadBytes(dir / "f.tif");
  for (int i = 0; i < 4; ++i) {
    ImageDecoder decoder;
    decoder.SelectFrame(i);
    const BmpImage page = DecodeOk(bytes, ImageFormat::kTiff, decoder);
    EXPECT_EQ(decoder.FrameCount(), 4);
    EXPECT_EQ(decoder.TiffCompression(), compressions[i]);
    EXPECT_EQ(page.Width(), 3 + i);
    EXPECT_EQ(page.Row(0)[0], i * 50);
  }
  // One before the first frame, one past the last and one far beyond. A bad index fails; it is not
  // moved to the nearest frame.
  for (int bad : {-1, 4, 1000}) {
    ImageDecoder decoder;
    decoder.SelectFrame(bad);
    BmpImage page;
    EXPECT_FALSE(decoder.Decode(bytes, ImageFormat::kTiff, page)) << bad;
  }
}

// One decoder reads a document's frames on from the open file in any order,
// and starts afresh when other bytes take the same place.
TEST(DecodeTiff, OneDecoderReadsOnThroughTheFrames) {
  // Builds a five-frame TIFF in memory. Frame i is 4 + i pixels wide and filled with shade + i, so
  // its content tells both the frame and the document.
  auto document = [](uint8_t shade) {
    std::vector<uint8_t> out;
    TiffPageWriter writer;
    EXPECT_TRUE(writer.OpenMemory(out));
    EncodeOptions options;
    // Without compression the file size does not depend on the shade, so both documents come out
    // equally long.
    options.tiffCompression = kTiffNone;
    for (int i = 0; i < 5; ++i) {
      BmpImage page;
      EXPECT_TRUE(page.Allocate(4 + i, 3, 8, GreyPalette(), 300, 300));
      std::fill(page.pixels.begin(), page.pixels.end(), static_cast<uint8_t>(shade + i));
      EXPECT_TRUE(writer.AppendPage(page.View(), options));
    }
    // Closing completes the file, so it must come before the bytes are returned.
    EXPECT_TRUE(writer.Close());
    return out;
  };
  const std::vector<uint8_t> first = document(10), second = document(100);
  // The second document is later copied over the first in the same buffer, which needs equal
  // lengths.
  ASSERT_EQ(first.size(), second.size());
  std::vector<uint8_t> bytes = first;
  ImageDecoder decoder;
  // Packs width and shade into one number: frame 2 of the first document is 6 wide with shade 12
  // and gives 6012. An empty page gives -1, which matches no expected value.
  auto frame = [&](int index) {
    decoder.SelectFrame(index);
    BmpImage page;
    EXPECT_TRUE(decoder.Decode(bytes, ImageFormat::kTiff, page)) << index << ": " << decoder.Error();
    EXPECT_EQ(decoder.FrameCount(), 5);
    return page.Empty() ? -1 : page.Width() * 1000 + page.Row(0)[0];
  };
  // Covers steps forward, a skip, a step back and a jump, since a decoder that keeps the file open
  // must get from any frame to any other.
  for (int i : {0, 1, 2, 4, 3, 1, 4}) EXPECT_EQ(frame(i), (4 + i) * 1000 + 10 + i) << i;
  // Address and length stay the same and only the content changes. A decoder that recognised its
  // open file by pointer and size alone would go on serving the old one.
  std::copy(second.begin(), second.end(), bytes.begin());  // the same place, other bytes
  for (int i : {2, 3, 0}) EXPECT_EQ(frame(i), (4 + i) * 1000 + 100 + i) << i;
  // Index 5 is one past the end. The call after it shows that a failed selection does not spoil
  // the decoder: frame 4 of the second document is 8 wide with shade 104.
  decoder.SelectFrame(5);
  BmpImage none;
  EXPECT_FALSE(decoder.Decode(bytes, ImageFormat::kTiff, none));
  EXPECT_EQ(frame(4), 8 * 1000 + 104);
}

// ---- PNG ----

TEST(DecodePng, ColourTypesAndDepths) {
  struct Case {
    const char* name;
    PngFixture f;
    int expectBits;
    size_t expectPalette;
    std::array<uint8_t, 3> expectFirstPixel;
  };
  // Makes pictures one row high, so the rows argument is that single packed row and the first
  // pixel sits in its first byte.
  auto make = [](uint32_t w, int depth, int type, std::vector<uint8_t> rows, std::vector<uint8_t> plte = {},
                 bool interlaced = false) {
    PngFixture f;
    f.width = w, f.height = 1, f.bitDepth = depth, f.colourType = type, f.rows = std::move(rows);
    f.palette = std::move(plte), f.interlaced = interlaced;
    return f;
  };
  // Grey and palette pictures of 1 bit stay at 1 bit with two palette entries; the deeper ones
  // become 8-bit with 256. A palette of one entry is filled up to two. Small grey samples are
  // spread over the full range: 2-bit 3 becomes 255 and 4-bit 8 becomes 8 * 17 = 0x88. Samples of
  // 16 bits keep the high byte, so 0xABCD becomes 0xAB. Alpha is dropped for grey but kept as a
  // fourth byte for colour.
  const std::vector<Case> cases = {
      {"grey 1-bit", make(8, 1, PNG_COLOR_TYPE_GRAY, {0x80}), 1, 2, {255, 255, 255}},
      {"grey 2-bit", make(4, 2, PNG_COLOR_TYPE_GRAY, {0xC0}), 8, 256, {255, 255, 255}},
      {"grey 4-bit", make(2, 4, PNG_COLOR_TYPE_GRAY, {0x80}), 8, 256, {0x88, 0x88, 0x88}},
      {"grey 8-bit", make(1, 8, PNG_COLOR_TYPE_GRAY, {77}), 8, 256, {77, 77, 77}},
      {"grey 16-bit", make(1, 16, PNG_COLOR_TYPE_GRAY, {0xAB, 0xCD}), 8, 256, {0xAB, 0xAB, 0xAB}},
      {"grey alpha", make(1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {90, 0}), 8, 256, {90, 90, 90}},
      {"palette 1-bit",
       make(8, 1, PNG_COLOR_TYPE_PALETTE, {0x00}, {10, 20, 30, 40, 50, 60}),
       1,
       2,
       {10, 20, 30}},
      {"palette 1-bit one entry",
       make(8, 1, PNG_COLOR_TYPE_PALETTE, {0x00}, {10, 20, 30}),
       1,
       2,
       {10, 20, 30}},
      {"palette 4-bit", make(2, 4, PNG_COLOR_TYPE_PALETTE, {0x10}, {1, 2, 3, 4, 5, 6}), 8, 256, {4, 5, 6}},
      {"palette 8-bit",
       make(1, 8, PNG_COLOR_TYPE_PALETTE, {2}, {1, 1, 1, 2, 2, 2, 9, 8, 7}),
       8,
       256,
       {9, 8, 7}},
      {"rgb 8-bit", make(1, 8, PNG_COLOR_TYPE_RGB, {200, 100, 50}), 24, 0, {200, 100, 50}},
      {"rgb 16-bit", make(1, 16, PNG_COLOR_TYPE_RGB, {200, 1, 100, 2, 50, 3}), 24, 0, {200, 100, 50}},
      {"rgba", make(1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {200, 100, 50, 0}), 32, 0, {200, 100, 50}},
      {"interlaced", make(3, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, true), 24, 0, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    ImageDecoder decoder;
    const BmpImage page = DecodeOk(WritePngWithLibpng(c.f), ImageFormat::kPng, decoder);
    ASSERT_EQ(page.BitCount(), c.expectBits) << c.name;
    EXPECT_EQ(page.palette.size(), c.expectPalette) << c.name;
    EXPECT_EQ(PageRgb(page, 0, 0), c.expectFirstPixel) << c.name;
    EXPECT_EQ(decoder.XDpi(), kDefaultDpi) << c.name;  // no pHYs
  }
}

TEST(DecodePng, ResolutionFromPixelsPerMetre) {
  // One inch is 0.0254 m, so 11811 gives 299.9994 and 2835 gives 72.009. Rounding matters: cutting
  // off the fraction would turn 300 into 299.
  for (auto [ppm, dpi] :
       {std::pair{11811, 300}, std::pair{7874, 200}, std::pair{2835, 72}, std::pair{23622, 600}}) {
    PngFixture f;
    f.width = 1, f.height = 1, f.colourType = PNG_COLOR_TYPE_GRAY, f.rows = {1}, f.physPpm = ppm;
    ImageDecoder decoder;
    DecodeOk(WritePngWithLibpng(f), ImageFormat::kPng, decoder);
    EXPECT_EQ(decoder.XDpi(), dpi) << ppm;
  }
}

// ---- JPEG ----

TEST(DecodeJpeg, GreyColourCmykAndProgressive) {
  struct Case {
    const char* name;
    int components;
    bool progressive;
    std::vector<uint8_t> pixel;
    int expectBits;
    std::array<uint8_t, 3> expectRgb;
  };
  // CMYK as libjpeg writes it with an Adobe marker (stored inverted):
  // C=0 M=255 Y=255 K=0 of ink is stored as 255, 0, 0, 255 and reads red.
  const Case cases[] = {{"grey", 1, false, {120}, 8, {120, 120, 120}},
                        {"colour", 3, false, {200, 100, 50}, 24, {200, 100, 50}},
                        {"progressive", 3, true, {10, 200, 30}, 24, {10, 200, 30}},
                        {"cmyk", 4, false, {255, 0, 0, 255}, 24, {255, 0, 0}}};
  for (const Case& c : cases) {
    JpegFixture f;
    f.width = 32, f.height = 16, f.components = c.components, f.progressive = c.progressive, f.quality = 95;
    // A flat picture at high quality leaves little for the compression to lose, hence the
    // tolerance of 4 below.
    for (int i = 0; i < 32 * 16; ++i) f.samples.insert(f.samples.end(), c.pixel.begin(), c.pixel.end());
    ImageDecoder decoder;
    const BmpImage page = DecodeOk(WriteJpegWithLibjpeg(f), ImageFormat::kJpeg, decoder);
    ASSERT_EQ(page.BitCount(), c.expectBits) << c.name;
    const auto got = PageRgb(page, 5, 5);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.expectRgb[k], 4) << c.name;
  }
}

TEST(DecodeJpeg, DensityUnits) {
  struct Case {
    int unit, x, y, expectX, expectY;
  };
  // Unit 1 is dots per inch and unit 2 dots per centimetre: 118 * 2.54 = 299.72 gives 300, and 79
  // * 2.54 = 200.66 gives 201. Unit 0 states only the shape of a pixel, so 1:1 must not be read as
  // 1 dpi.
  const Case cases[] = {{1, 300, 200, 300, 200},
                        {2, 118, 79, 300, 201},
                        {0, 1, 1, kDefaultDpi, kDefaultDpi},
                        {1, 0, 0, kDefaultDpi, kDefaultDpi}};
  for (const Case& c : cases) {
    JpegFixture f;
    f.width = 8, f.height = 8, f.components = 1, f.densityUnit = c.unit, f.xDensity = c.x, f.yDensity = c.y;
    f.samples.assign(64, 128);
    ImageDecoder decoder;
    DecodeOk(WriteJpegWithLibjpeg(f), ImageFormat::kJpeg, decoder);
    EXPECT_EQ(decoder.XDpi(), c.expectX) << c.unit;
    EXPECT_EQ(decoder.YDpi(), c.expectY) << c.unit;
  }
}

// ---- BMP (hand-made files) ----

struct BmpLayout {
  // The defaults describe a plain 4 x 2 page of 24 bits, so each case sets only what it is about.
  // A negative height stands for rows stored from the top.
  uint32_t headerSize = 40;
  int32_t width = 4, height = 2;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  int32_t ppm = 0;
  std::vector<uint8_t> palette;  // raw entries (4 bytes each, 3 for a 12-byte header)
  std::vector<uint32_t> masks;   // after a 40-byte header
  std::vector<uint8_t> pixels;
  // Writes 0 as the pixel offset, so the decoder must work out for itself where the pixels begin.
  bool zeroOffset = false;
};

// Lays the file out as headers, masks, palette and pixels, in that order. Sizes are not checked
// against each other, so a case can describe a file whose pixels are too short or whose palette is
// smaller than its depth allows.
std::vector<uint8_t> BuildBmp(const BmpLayout& s) {
  std::vector<uint8_t> out(14 + s.headerSize, 0);
  auto put16 = [&](size_t at, uint32_t v) { out[at] = uint8_t(v), out[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v), put16(at + 2, v >> 16); };
  out[0] = 'B', out[1] = 'M';
  put32(14, s.headerSize);
  // The 12-byte header has 16-bit width and height and no fields for compression, resolution or
  // colour count, so those settings of the layout are ignored.
  if (s.headerSize == 12) {
    put16(18, uint32_t(s.width)), put16(20, uint32_t(s.height)), put16(22, 1), put16(24, s.bits);
  } else {
    put32(18, uint32_t(s.width)), put32(22, uint32_t(s.height)), put16(26, 1), put16(28, s.bits);
    put32(30, s.compression), put32(38, uint32_t(s.ppm)), put32(42, uint32_t(s.ppm)),
        put32(46, s.coloursUsed);
  }
  for (uint32_t m : s.masks)
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(m >> (8 * k)));
  out.insert(out.end(), s.palette.begin(), s.palette.end());
  // Taken before the pixels are added, when the length so far is exactly where they start. The
  // file size, by contrast, can only be written once they are in.
  const uint32_t offset = s.zeroOffset ? 0 : static_cast<uint32_t>(out.size());
  out.insert(out.end(), s.pixels.begin(), s.pixels.end());
  put32(2, static_cast<uint32_t>(out.size()));
  put32(10, offset);
  return out;
}

TEST(DecodeBmp, Variants) {
  // A 4x2 24-bit page, rows bottom-up, padded to 12 bytes.
  const std::vector<uint8_t> rows24 = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                       21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  std::vector<uint8_t> palette16;
  // Entries are blue, green, red and a spare byte, so index i reads as red 0, green i and blue 16
  // * i. Index 3 is therefore 0, 3, 48.
  for (int i = 0; i < 16; ++i) palette16.insert(palette16.end(), {uint8_t(i * 16), uint8_t(i), 0, 0});

  struct Case {
    const char* name;
    BmpLayout layout;
    int expectBits;
    size_t expectPalette;
    std::array<uint8_t, 3> bottomLeftRgb;
    int expectDpi;
  };
  std::vector<Case> cases;
  {
    BmpLayout s;
    // Pixels are stored as blue, green, red, so the bytes 1, 2, 3 read as 3, 2, 1. 11811 pixels
    // per metre are 300 dpi.
    s.pixels = rows24, s.ppm = 11811;
    cases.push_back({"bottom-up 24", s, 24, 0, {3, 2, 1}, 300});
    // The same bytes with the order reversed: the second stored row is now the bottom one, so its
    // 21, 22, 23 come out as 23, 22, 21.
    s.height = -2;
    cases.push_back({"top-down 24", s, 24, 0, {23, 22, 21}, 300});
    s.height = 2, s.zeroOffset = true, s.ppm = 0;
    cases.push_back({"zero pixel offset", s, 24, 0, {3, 2, 1}, kDefaultDpi});
  }
  {
    BmpLayout s;
    s.pixels = rows24;
    s.pixels.resize(rows24.size());  // complete
    s.width = 3;                     // 9 bytes a row, 3 of padding
    // 21 bytes instead of 24. Every pixel is there, so the file must decode; a check against the
    // padded size would refuse it.
    s.pixels.resize(12 + 9);         // the last row's padding is missing
    cases.push_back({"last padding missing", s, 24, 0, {3, 2, 1}, kDefaultDpi});
  }
  {
    BmpLayout s;
    // The palette keeps its 16 entries and is not filled up to 256.
    s.bits = 8, s.coloursUsed = 16, s.palette = palette16, s.pixels = {3, 0, 0, 0, 5, 0, 0, 0};
    cases.push_back({"8-bit short palette", s, 8, 16, {0, 3, 48}, kDefaultDpi});
  }
  {
    BmpLayout s;
    s.headerSize = 12, s.bits = 8;
    for (int i = 0; i < 256; ++i)
      s.palette.insert(s.palette.end(), {uint8_t(i), uint8_t(i), uint8_t(255 - i)});
    s.pixels = {7, 0, 0, 0, 9, 0, 0, 0};
    cases.push_back({"core header", s, 8, 256, {248, 7, 7}, kDefaultDpi});
  }
  {
    BmpLayout s;
    s.bits = 8, s.compression = 1, s.coloursUsed = 16, s.palette = palette16;
    // Pairs of count and index: 4, 2 is a run of four 2s, 0, 0 ends the line, and 0, 1 ends the
    // picture. Row 1 stops after two pixels, which must not count as an error. Index 2 reads as 0,
    // 2, 32.
    s.pixels = {4, 2, 0, 0, 2, 5, 0, 1};  // row 0: 2 2 2 2; row 1: 5 5; end
    cases.push_back({"rle8", s, 8, 16, {0, 2, 32}, kDefaultDpi});
  }
  {
    BmpLayout s;
    // This is the reverse of the usual order, so the first pixel must come out as 10, 20, 30; a
    // decoder that ignored the masks would return 30, 20, 10.
    s.bits = 32, s.compression = 3, s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};  // R in the low byte
    s.pixels = {10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    cases.push_back({"32-bit bit fields", s, 32, 0, {10, 20, 30}, kDefaultDpi});
  }
  {
    BmpLayout s;
    // The colour given here is a filler, since the loop below does not compare colours at 4 or 16
    // bits.
    s.bits = 4, s.coloursUsed = 16, s.palette = palette16, s.pixels = {0x12, 0x34, 0, 0, 0x56, 0x78, 0, 0};
    cases.push_back({"4-bit kept as 4-bit", s, 4, 16, {0, 0, 0}, kDefaultDpi});
  }
  {
    BmpLayout s;
    // Four pixels of two bytes make rows of 8 bytes, which need no padding.
    s.bits = 16, s.pixels.assign(16, 0x11);
    cases.push_back({"16-bit kept as 16-bit", s, 16, 0, {0, 0, 0}, kDefaultDpi});
  }
  for (const Case& c : cases) {
    ImageDecoder decoder;
    const BmpImage page = DecodeOk(BuildBmp(c.layout), ImageFormat::kBmp, decoder);
    ASSERT_EQ(page.BitCount(), c.expectBits) << c.name;
    EXPECT_EQ(page.palette.size(), c.expectPalette) << c.name;
    // Whatever header the file had, the page has the 40-byte one and four-byte palette entries: 16
    // colours put the pixels at 118 and 256 put them at 1078.
    EXPECT_EQ(page.PixelOffset(), 54 + 4 * c.expectPalette) << c.name;
    if (c.expectBits >= 8 && c.expectBits != 16) {
      // PageRgb counts from the top, so the last row is the bottom one, whichever way the file
      // stored it.
      EXPECT_EQ(PageRgb(page, 0, page.Height() - 1), c.bottomLeftRgb) << c.name;
    }
    EXPECT_EQ(decoder.XDpi(), c.expectDpi) << c.name;
  }
}

}  // namespace
}  // namespace velodoc

namespace velodoc {
namespace {

using namespace velodoc::testing;

// The decoder goes by the file's first bytes: whatever format its name gives,
// a file decodes as what it holds (a JPEG named ".tif" is a JPEG), and a file
// that holds none of the four fails as before.
TEST(DecodeByContent, TheFirstBytesChooseTheDecoder) {
  // Unlike the formats that a file can hold, this list includes kUnknown: declaring nothing must
  // work as well as declaring the wrong format.
  constexpr ImageFormat kFormats[] = {ImageFormat::kJpeg, ImageFormat::kPng, ImageFormat::kBmp,
                                      ImageFormat::kTiff, ImageFormat::kUnknown};
  const BmpImage page = MakePage(40, 30, 24, 200);
  TempFolder dir;
  for (ImageFormat held : {ImageFormat::kJpeg, ImageFormat::kPng, ImageFormat::kBmp, ImageFormat::kTiff}) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeImage(page.View(), held, {}, bytes));
    EXPECT_EQ(FormatOfContent(bytes), held);
    // All four files are named .tif, so for three of them the name and the content disagree.
    const fs::path misnamed = dir / ("page" + std::to_string(static_cast<int>(held)) + ".tif");
    WriteBytes(misnamed, bytes);
    EXPECT_EQ(FormatOfFile(misnamed), held);
    ImageDecoder reference;
    BmpImage expected;
    // The reference is a decode under the true format and not the source page, because JPEG does
    // not give back the exact pixels.
    ASSERT_TRUE(reference.Decode(bytes, held, expected));
    for (ImageFormat declared : kFormats) {
      ImageDecoder decoder;
      BmpImage got;
      ASSERT_TRUE(decoder.Decode(bytes, declared, got))
          << static_cast<int>(held) << " as " << static_cast<int>(declared) << ": " << decoder.Error();
      // Compares the complete BMP bytes, headers and palette included, so the declared format may
      // not influence any part of the result.
      EXPECT_EQ(got.FileBytes(), expected.FileBytes());
    }
  }
  const std::vector<uint8_t> none = {'P', '4', '\n', '1', ' ', '1', '\n', 0};
  EXPECT_EQ(FormatOfContent(none), ImageFormat::kUnknown);
  // A file that cannot be opened is reported like one with foreign content, so callers have one
  // value to check.
  EXPECT_EQ(FormatOfFile(dir / "missing.tif"), ImageFormat::kUnknown);
  for (ImageFormat declared : kFormats) {
    ImageDecoder decoder;
    BmpImage got;
    // With no signature to go by, the declared format must not make the decoder accept the bytes.
    EXPECT_FALSE(decoder.Decode(none, declared, got));
  }
}

}  // namespace
}  // namespace velodoc
