// Bad input gets a failed decode: never a crash, a print or an exit, and no
// allocation for sizes the file only claims.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "platform/imagefile/ImageFile.h"
#include "tests/imagefile/DamagedFiles.h"
#include "tests/imagefile/LibraryReaders.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

// ImageFormat::kUnknown is not in this list, so the loops below declare one of the four real
// formats each time.
constexpr ImageFormat kFormats[] = {ImageFormat::kJpeg, ImageFormat::kPng, ImageFormat::kBmp,
                                    ImageFormat::kTiff};

// Each call builds its own decoder, so no open file or old error carries over from one input to
// the next. The checks on a failed decode sit here rather than in the tests, so a caller that
// ignores the result still has them made. The error text is copied out after a success too.
bool Decodes(const std::vector<uint8_t>& bytes, ImageFormat format, std::string* why = nullptr,
             int frame = 0) {
  ImageDecoder decoder;
  decoder.SelectFrame(frame);
  BmpImage page;
  const bool ok = decoder.Decode(bytes, format, page);
  if (!ok) {
    // A failure must leave a message and no pixels, so a caller cannot take a half-decoded page
    // for a picture.
    EXPECT_FALSE(decoder.Error().empty());
    EXPECT_TRUE(page.pixels.empty());
  }
  if (why) *why = decoder.Error();
  return ok;
}

// The standard fixes the output of mt19937 for a given seed, so a seed named in a failure message
// gives the same bytes again on another machine. Only the low 8 bits of each number are kept.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Builds a PNG that is complete in form, with its size claimed only in IHDR. The file stays a few
// dozen bytes long whatever the width and height, so a refusal has to come from the claim.
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height, uint8_t colourType) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32Be(ihdr, width);
  Put32Be(ihdr, height);
  ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});
  PngChunk(out, "IHDR", ihdr);
  // A zlib stream of nothing: a two-byte header, an empty final block (03 00) and the Adler-32 of
  // no bytes (00 00 00 01). It unpacks without error yet yields no row.
  PngChunk(out, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  PngChunk(out, "IEND", {});
  return out;
}

TEST(DecodeFailure, EmptyInputInEveryFormat) {
  for (ImageFormat f : kFormats) EXPECT_FALSE(Decodes({}, f));
}

TEST(DecodeFailure, RandomBytesInEveryFormat) {
  // Lengths run from 98 to 3881 bytes. The fixed seeds keep the inputs the same in each run, so
  // none can turn into a valid file by chance later.
  for (unsigned seed = 1; seed <= 40; ++seed)
    for (ImageFormat f : kFormats) EXPECT_FALSE(Decodes(RandomBytes(1 + seed * 97, seed), f)) << seed;
}

// The signatures carry the input past the format check and into the parsers. Each file is also
// offered under the three other formats, which makes 60 x 5 x 4 = 1200 decodes.
TEST(DecodeFailure, RightSignatureThenGarbageNeverCrashes) {
  const std::vector<std::vector<uint8_t>> heads = {{0xFF, 0xD8, 0xFF, 0xE0},
                                                   {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
                                                   {'B', 'M'},
                                                   {'I', 'I', 42, 0},
                                                   {'M', 'M', 0, 42}};
  for (unsigned seed = 1; seed <= 60; ++seed)
    for (size_t h = 0; h < heads.size(); ++h) {
      std::vector<uint8_t> bytes = heads[h];
      // The offset of 1000 keeps these seeds apart from those of the purely random test.
      const auto tail = RandomBytes(seed * 31, seed + 1000);
      bytes.insert(bytes.end(), tail.begin(), tail.end());
      for (ImageFormat f : kFormats) Decodes(bytes, f);  // any result, never a crash
    }
}

TEST(DecodeFailure, TruncatedJpegFails) {
  for (bool progressive : {false, true}) {
    JpegFixture f;
    f.width = 64, f.height = 48, f.components = 3, f.progressive = progressive;
    // Noise compresses badly, so coded picture data fill much of the file and even the 98 percent
    // cut loses more than the two-byte end marker.
    f.samples = RandomBytes(64 * 48 * 3, 7);
    const auto whole = WriteJpegWithLibjpeg(f);
    // Shows that the uncut file decodes, so the failures below come from the cut alone.
    ASSERT_TRUE(Decodes(whole, ImageFormat::kJpeg));
    for (double part : {0.02, 0.1, 0.3, 0.6, 0.9, 0.98}) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * part));
      EXPECT_FALSE(Decodes(cut, ImageFormat::kJpeg)) << progressive << " " << part;
    }
    // Only the end-of-image marker missing: the whole picture is there.
    const std::vector<uint8_t> noEnd(whole.begin(), whole.end() - 2);
    // Marks the border of what counts as truncated: a missing end marker is tolerated as long as
    // the rows are complete.
    EXPECT_TRUE(Decodes(noEnd, ImageFormat::kJpeg)) << progressive;
  }
}

TEST(DecodeFailure, TiffWithoutFrames) {
  // Bytes 4 to 7 of a classic TIFF give the offset of the first directory. In the second file that
  // is 0xFFF0, or 65520, in a file of 8 bytes. The fourth promises one 12-byte entry and holds 6
  // bytes of it.
  const std::vector<std::vector<uint8_t>> files = {
      {'I', 'I', 42, 0, 0, 0, 0, 0},                          // first directory at 0
      {'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0},                    // beyond the end
      {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0},        // a directory with no entries
      {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 1, 0, 0, 3, 0, 0},  // a cut directory
      {'I', 'I', 43, 0, 8, 0, 0, 0},                          // BigTIFF header cut short
  };
  for (size_t i = 0; i < files.size(); ++i) EXPECT_FALSE(Decodes(files[i], ImageFormat::kTiff)) << i;
}

TEST(DecodeFailure, TruncatedFilesOfEveryFormat) {
  const BmpImage page = MakePage(64, 40, 24, 300);
  for (ImageFormat f : kFormats) {
    std::vector<uint8_t> whole;
    EncodeOptions options;
    // Matters for the TIFF pass only; LZW makes the cut fall in compressed data.
    options.tiffCompression = kTiffLzw;
    ASSERT_TRUE(EncodeImage(page.View(), f, options, whole));
    for (double part : {0.05, 0.5, 0.95}) {
      // The product is rounded down. For the BMP, 95 percent of 7734 bytes is 7347, so 387 bytes
      // are lost, a little over two rows of 192.
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * part));
      EXPECT_FALSE(Decodes(cut, f)) << static_cast<int>(f) << " " << part;
    }
  }
}

TEST(DecodeFailure, ClaimedSizesAreRefusedBeforeAllocating) {
  std::string why;
  // A side over 32767.
  EXPECT_FALSE(Decodes(PngClaiming(100000, 100000, 2), ImageFormat::kPng, &why));
  // Only 400000 bytes of grey pixels, so the length of the side alone must be enough for a
  // refusal.
  EXPECT_FALSE(Decodes(PngClaiming(40000, 10, 0), ImageFormat::kPng));
  // Sides allowed, but the rows would pass the decoding limit.
  EXPECT_FALSE(Decodes(PngClaiming(30000, 30000, 6), ImageFormat::kPng, &why));
  // At four bytes a pixel the claim comes to 3.6 GB. The PNG has no rows either, so the message is
  // checked to prove that the size was refused, not the missing data.
  EXPECT_NE(why.find("limit"), std::string::npos) << why;

  // BMP headers claiming large pages with a few bytes of pixels.
  auto bmp = [](int32_t w, int32_t h, uint16_t bits) {
    // A 14-byte file header, a 40-byte info header and 16 bytes of pixels, whatever size is
    // claimed. A negative height passes through uint32_t as its two's complement, which is how the
    // file stores it.
    std::vector<uint8_t> b(54 + 16, 0);
    b[0] = 'B', b[1] = 'M';
    auto put32 = [&](size_t at, uint32_t v) {
      for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
    };
    put32(10, 54), put32(14, 40), put32(18, uint32_t(w)), put32(22, uint32_t(h));
    b[26] = 1, b[28] = uint8_t(bits);
    return b;
  };
  EXPECT_FALSE(Decodes(bmp(30000, 30000, 24), ImageFormat::kBmp, &why));
  EXPECT_NE(why.find("limit"), std::string::npos) << why;
  EXPECT_FALSE(Decodes(bmp(40000, 1, 8), ImageFormat::kBmp));
  // A negative height means rows stored from the top; its absolute value has to meet the same side
  // limit.
  EXPECT_FALSE(Decodes(bmp(1, -40000, 8), ImageFormat::kBmp));
  EXPECT_FALSE(Decodes(bmp(0, 5, 24), ImageFormat::kBmp));
  EXPECT_FALSE(Decodes(bmp(5, 0, 24), ImageFormat::kBmp));
  // INT32_MIN has no positive counterpart in 32 bits, so it must be refused before anything
  // negates it.
  EXPECT_FALSE(Decodes(bmp(5, INT32_MIN, 24), ImageFormat::kBmp));
  // This size is allowed: 100 rows of 300 bytes need 30000 bytes and 16 are there. The error must
  // therefore be about missing data and not about the limit.
  EXPECT_FALSE(Decodes(bmp(100, 100, 24), ImageFormat::kBmp, &why));  // pixels missing
  EXPECT_NE(why.find("truncated"), std::string::npos) << why;
  EXPECT_FALSE(Decodes(bmp(4, 4, 7), ImageFormat::kBmp));  // no such depth

  // A JPEG frame header claiming 60000 x 60000.
  JpegFixture f;
  f.width = 16, f.height = 16, f.components = 1;
  f.samples.assign(256, 9);
  auto jpeg = WriteJpegWithLibjpeg(f);
  // After the marker FF C0 come two bytes of length and one of precision, then height and width,
  // high byte first, at i + 5 to i + 8. 0xEA60 is 60000. If the marker were not found, the file
  // would stay valid and the expectation below would fail.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = 0xEA, jpeg[i + 6] = 0x60, jpeg[i + 7] = 0xEA, jpeg[i + 8] = 0x60;
      break;
    }
  EXPECT_FALSE(Decodes(jpeg, ImageFormat::kJpeg, &why));

  // A TIFF claiming a page larger than the limit.
  TempFolder dir;
  TiffFixturePage p;
  p.width = 8, p.height = 8, p.samplesPerPixel = 3, p.photometric = 2, p.rows.assign(8 * 8 * 3, 1);
  WriteTiffWithLibtiff(dir / "big.tif", {p});
  auto tiff = ReadBytes(dir / "big.tif");
  // Patch ImageWidth and ImageLength (tags 256, 257) in the little-endian IFD.
  const uint32_t ifd = tiff[4] | (tiff[5] << 8) | (tiff[6] << 16) | (tiff[7] << 24);
  const int entries = tiff[ifd] | (tiff[ifd + 1] << 8);
  for (int e = 0; e < entries; ++e) {
    // A directory is a two-byte count followed by 12-byte entries: tag at 0, type at 2, count at 4
    // and value at 8.
    const size_t at = ifd + 2 + 12 * e;
    const int tag = tiff[at] | (tiff[at + 1] << 8);
    if (tag == 256 || tag == 257) {
      // The type is set along with the value so that all four value bytes are read as one number:
      // 0x7530 is 30000. The stored pixels remain those of the 8 x 8 page.
      tiff[at + 2] = 4, tiff[at + 3] = 0;                                              // LONG
      tiff[at + 8] = 0x30, tiff[at + 9] = 0x75, tiff[at + 10] = 0, tiff[at + 11] = 0;  // 30000
    }
  }
  EXPECT_FALSE(Decodes(tiff, ImageFormat::kTiff, &why));
}

TEST(DecodeFailure, ScanCutShortByAMarkerFails) {
  JpegFixture f;
  f.width = 128, f.height = 128, f.components = 3;
  f.samples = RandomBytes(128 * 128 * 3, 11);
  auto file = WriteJpegWithLibjpeg(f);
  ASSERT_TRUE(Decodes(file, ImageFormat::kJpeg));
  // An end-of-image marker in the middle of the picture data; the file
  // itself stays whole.
  const size_t at = file.size() * 2 / 5;
  // A decoder that meets this marker believes the scan is over, although more bytes follow.
  // Reaching the end of the file is therefore no test for missing data, and the error must still
  // say truncated.
  file[at] = 0xFF, file[at + 1] = 0xD9;
  std::string why;
  EXPECT_FALSE(Decodes(file, ImageFormat::kJpeg, &why));
  EXPECT_NE(why.find("truncated"), std::string::npos) << why;
}

TEST(DecodeFailure, FewBytesClaimingALargePageFailEarly) {
  // Found by fuzzing: 193 bytes of an Adobe CMYK JPEG claiming 32532 x 4610
  // pixels. It used to be decoded to its last row before failing.
  const std::vector<uint8_t> file = {
      0xFF, 0xD8, 0xFF, 0xEE, 0x00, 0x0E, 0x41, 0x64, 0x6F, 0x62, 0x65, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00,
      0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03, 0x03, 0x03, 0x03, 0x04,
      0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0A, 0x07, 0x07, 0x06, 0x08, 0x0C, 0x0A,
      0x0C, 0x0C, 0x0B, 0x0A, 0x0B, 0x0B, 0x0D, 0x0E, 0x12, 0x10, 0x0D, 0x0E, 0x11, 0x0E, 0x0B, 0x0B, 0x10,
      0x16, 0x10, 0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0C, 0x0F, 0x17, 0x18, 0x16, 0x14, 0x18, 0x12, 0x14,
      0x15, 0x14, 0xFF, 0xC0, 0x00, 0x14, 0x08, 0x12, 0x02, 0x7F, 0x14, 0x04, 0x43, 0x11, 0x00, 0x4D, 0x11,
      0x00, 0x59, 0x11, 0x00, 0x4B, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x1F, 0x00, 0x00, 0x01, 0x05, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x01,
      0x03, 0x03, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7D, 0x01, 0x02, 0x33, 0x62, 0xEA, 0xF1, 0xF2, 0xFA, 0xFF,
      0xDA, 0x00, 0x0E, 0x04, 0x43, 0x00, 0x4D, 0x00, 0x59, 0x00, 0x4B, 0x00, 0x00, 0x3F, 0x00, 0xF3, 0x4A,
      0xF3, 0x54, 0xF3, 0x4A, 0xF3, 0x4A, 0x28, 0xA2, 0x8A, 0x28, 0xA2, 0x82, 0x28, 0xA2, 0x8A, 0x14, 0x08,
      0x12, 0x02, 0x7F, 0x14, 0x04, 0xD9};
  std::string why;
  // The width is within the side limit of 32767, so the refusal has to come from the lack of data,
  // as the message shows.
  EXPECT_FALSE(Decodes(file, ImageFormat::kJpeg, &why));
  EXPECT_NE(why.find("truncated"), std::string::npos) << why;
}

TEST(DecodeFailure, UnsupportedBmpForms) {
  // One buffer serves all three cases, and each step changes fields left by the one before. The 64
  // bytes of pixels are enough for 4 x 4 at 24 bits (48 bytes), so the second and third cases do
  // not fail for want of data.
  std::vector<uint8_t> b(54 + 64, 0);
  b[0] = 'B', b[1] = 'M';
  b[10] = 54, b[14] = 40, b[18] = 4, b[22] = 4, b[26] = 1, b[28] = 4, b[30] = 2;  // RLE4
  EXPECT_FALSE(Decodes(b, ImageFormat::kBmp));
  b[28] = 24, b[30] = 4;  // embedded JPEG
  EXPECT_FALSE(Decodes(b, ImageFormat::kBmp));
  // Compression goes back to 0 so that the header size is the only thing wrong.
  b[30] = 0, b[14] = 20;  // unknown header size
  EXPECT_FALSE(Decodes(b, ImageFormat::kBmp));
}

// By default libtiff, libpng and libjpeg write warnings and errors to stderr, so the decoder has
// to take over their handlers for this to pass.
TEST(DecodeFailure, NothingIsPrinted) {
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  for (unsigned seed = 1; seed <= 10; ++seed) {
    // The header points to a directory of three entries at offset 8, and random bytes then serve
    // as the entries, with unlikely tags and types for libtiff to complain about.
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 3, 0};
    const auto tail = RandomBytes(200, seed);
    tiff.insert(tiff.end(), tail.begin(), tail.end());
    Decodes(tiff, ImageFormat::kTiff);
    Decodes(PngClaiming(100000, 1, 2), ImageFormat::kPng);
    // A quantisation table segment of length 3, which counts its own two length bytes and so
    // leaves one byte of content.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xDB, 0, 3, 1};
    Decodes(jpeg, ImageFormat::kJpeg);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The classic libtiff error handlers are shared by the whole process, so decoders on several
// threads could mix up their failures. The threads share the two inputs for reading only, and each
// decode has its own decoder and page.
TEST(DecodeFailure, ConcurrentDecodersKeepTheirOwnErrors) {
  const BmpImage page = MakePage(50, 30, 24, 300);
  std::vector<uint8_t> good;
  ASSERT_TRUE(EncodeImage(page.View(), ImageFormat::kTiff, {}, good));
  std::vector<uint8_t> bad(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        ImageDecoder decoder;
        BmpImage out;
        // Neighbouring threads start on opposite inputs, so good and bad decodes tend to overlap.
        // Each thread does 25 of each.
        const bool useGood = (i + t) % 2 == 0;
        const bool ok = decoder.Decode(useGood ? good : bad, ImageFormat::kTiff, out);
        // Threads only count mismatches; the one check is made after the joins, when no thread can
        // still change the count.
        if (ok != useGood) ++wrong;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace velodoc
