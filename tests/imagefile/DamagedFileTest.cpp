// Damaged files cost what their data holds: each fails before the kit asks
// for a buffer its data cannot fill (this program watches the largest single
// request).
#include <gtest/gtest.h>

#include "platform/imagefile/ImageFile.h"
#include "tests/fuzz/AllocationWatch.h"
#include "tests/imagefile/DamagedFiles.h"
#include "tests/imagefile/LibraryReaders.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

constexpr size_t kMaxRequest = size_t{64} << 20;

struct Result {
  bool ok = false;
  std::string error;
  size_t largestRequest = 0;
  BmpImage page;
};

Result Decode(const std::vector<uint8_t>& bytes, ImageFormat declared = ImageFormat::kUnknown) {
  Result r;
  ImageDecoder decoder;
  gLargestRequest = 0;
  r.ok = decoder.Decode(bytes, declared, r.page);
  r.largestRequest = gLargestRequest;
  r.error = decoder.Error();
  return r;
}

ImageFormat FormatOfName(const std::string& name) {
  const std::string ext = name.substr(name.rfind('.') + 1);
  if (ext == "tif") return ImageFormat::kTiff;
  if (ext == "png") return ImageFormat::kPng;
  if (ext == "bmp") return ImageFormat::kBmp;
  return ImageFormat::kJpeg;
}

TEST(DamagedFile, FailsWithoutABufferItsDataCannotFill) {
  for (const DamagedFile& f : DamagedFiles()) {
    const Result r = Decode(f.bytes, FormatOfName(f.name));
    EXPECT_FALSE(r.ok) << f.name;
    EXPECT_NE(r.error.find(f.why), std::string::npos) << f.name << ": " << r.error;
    EXPECT_LT(r.largestRequest, kMaxRequest) << f.name;
  }
}

// Well-formed files at their codec's best ratio: a few bytes for a large
// blank page still decode.
TEST(DamagedFile, BlankPagesAtTheBestRatioStillDecode) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int width, height;
  };
  JpegFixture arith;
  arith.width = 800, arith.height = 600, arith.components = 1, arith.arithmetic = true;
  arith.samples.assign(size_t{800} * 600, 255);
  const BmpImage blankGrey = MakePage(1, 1, 8, 300);
  BmpImage white;
  ASSERT_TRUE(white.Allocate(3000, 4000, 8, GreyPalette(), 300, 300));
  std::fill(white.pixels.begin(), white.pixels.end(), 255);
  BmpImage bilevel;
  ASSERT_TRUE(bilevel.Allocate(5000, 7000, 1, {{255, 255, 255, 0}, {0, 0, 0, 0}}, 600, 600));
  auto encode = [](const BmpImage& page, ImageFormat format, int compression) {
    EncodeOptions options;
    options.tiffCompression = compression;
    std::vector<uint8_t> out;
    EXPECT_TRUE(EncodeImage(page.View(), format, options, out));
    return out;
  };
  const std::vector<Case> cases = {
      {"arithmetic JPEG", WriteJpegWithLibjpeg(arith), 800, 600},
      {"G4 TIFF", encode(bilevel, ImageFormat::kTiff, kTiffCcittG4), 5000, 7000},
      {"LZW TIFF", encode(white, ImageFormat::kTiff, kTiffLzw), 3000, 4000},
      {"Deflate TIFF", encode(white, ImageFormat::kTiff, kTiffDeflate), 3000, 4000},
      {"PackBits TIFF", encode(white, ImageFormat::kTiff, kTiffPackBits), 3000, 4000},
      {"JPEG TIFF", encode(white, ImageFormat::kTiff, kTiffJpeg), 3000, 4000},
      {"PNG", encode(white, ImageFormat::kPng, 0), 3000, 4000},
  };
  for (const Case& c : cases) {
    const Result r = Decode(c.bytes);
    ASSERT_TRUE(r.ok) << c.name << " (" << c.bytes.size() << " bytes): " << r.error;
    EXPECT_EQ(r.page.Width(), c.width) << c.name;
    EXPECT_EQ(r.page.Height(), c.height) << c.name;
  }
}

// A JPEG whose scan data ends before its last rows fails in every coding, cut
// at the end of the file or by a marker inside the scan that brings its
// blocks' first data; one missing only its end-of-image marker still decodes.
// (An arithmetic coder may end its data at a marker well before the last
// rows, as on the blank page above; a progressive file's later scans may stop
// a little early and still make the page.)
// Where the first scan's entropy-coded data starts, and where it ends (the
// next marker that is neither a stuffed byte nor a restart).
size_t FirstScanData(const std::vector<uint8_t>& jpeg) {
  for (size_t i = 2; i + 3 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
  return jpeg.size();
}
size_t ScanDataEnd(const std::vector<uint8_t>& jpeg, size_t start) {
  for (size_t i = start; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] != 0 && (jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7)) return i;
  return jpeg.size();
}

TEST(DamagedFile, JpegEndingEarlyFailsInEveryCoding) {
  struct Coding {
    const char* name;
    bool progressive, arithmetic;
    int components;
  };
  const Coding codings[] = {{"baseline", false, false, 3},
                            {"progressive", true, false, 3},
                            {"arithmetic", false, true, 3},
                            {"arithmetic grey", false, true, 1},
                            {"arithmetic progressive", true, true, 3}};
  for (const Coding& c : codings) {
    JpegFixture f;
    f.width = 96, f.height = 400, f.components = c.components;
    f.progressive = c.progressive, f.arithmetic = c.arithmetic;
    f.samples.resize(size_t{96} * 400 * c.components);
    for (size_t i = 0; i < f.samples.size(); ++i) f.samples[i] = static_cast<uint8_t>((i * 7919) >> 3);
    const std::vector<uint8_t> whole = WriteJpegWithLibjpeg(f);
    ASSERT_TRUE(Decode(whole).ok) << c.name;
    EXPECT_TRUE(Decode({whole.begin(), whole.end() - 2}).ok) << c.name << ": only the end marker missing";
    for (double part : {0.1, 0.4, 0.7, 0.9}) {
      const auto at = static_cast<long>(whole.size() * part);
      const Result cut = Decode({whole.begin(), whole.begin() + at});
      EXPECT_FALSE(cut.ok) << c.name << " cut at " << part;
    }
    if (c.arithmetic) continue;
    // An end-of-image marker halfway through the first scan's data.
    const size_t sos = FirstScanData(whole);
    const size_t end = ScanDataEnd(whole, sos);
    std::vector<uint8_t> marked = whole;
    marked[(sos + end) / 2] = 0xFF, marked[(sos + end) / 2 + 1] = 0xD9;
    EXPECT_FALSE(Decode(marked).ok) << c.name << " end marker in the first scan";
  }
}

}  // namespace
}  // namespace velodoc
