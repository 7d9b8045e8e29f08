// The three transfers against the virtual scanner: the files they leave,
// read back with libtiff and the file kit, and each fault the scanner can
// show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "../twain/TwainTestSupport.h"
#include "core/Files.h"

namespace velodoc::testing {
namespace {

// Drives whole transfers from the virtual scanner and compares the files they leave with the pages
// the scanner sent. Each test opens an app, sets pixel type and mechanism through Configure, then
// lets RunSource enable the source, fetch the batch and disable it again. ScanRun gathers what the
// run reports: the naming lists file transfers under `saved` and native and memory transfers under
// `opened`, and `states` records the state changes. Expected pixels come from the scanner's own
// pages, while the files are read back by separate decoders.
struct ScanRun {
  FolderScanNaming naming;
  std::vector<int> states;
  explicit ScanRun(const fs::path& out) : naming(PathToUtf8(out)) {}
};

// One source session without its interface (or with it, `showUi`).
std::unique_ptr<ScanRun> Scan(const VirtualScanner& scanner, TwainAppCMD& app, TW_UINT16 pixelType,
                              TW_UINT16 mechanism, TW_UINT16 fileFormat = TWFF_TIFF,
                              TW_UINT16 compression = TWCP_NONE, bool showUi = false) {
  auto run = std::make_unique<ScanRun>(scanner.out.Path());
  // The capabilities are set while the source is open but not yet enabled; RunSource then works
  // with whatever was agreed here.
  EXPECT_TRUE(Configure(app, pixelType, mechanism, fileFormat, compression));
  SourceRunOptions options;
  options.showUi = showUi;
  // Bounds the wait for the source's messages, so a silent source cannot hang the test.
  options.messageTimeout = std::chrono::seconds(20);
  // Capturing the local pointer by reference is fine because RunSource returns before it is moved
  // out to the caller.
  options.stateChanged = [&run](int state) { run->states.push_back(state); };
  EXPECT_TRUE(RunSource(app, run->naming, options));
  return run;
}

// The files of a folder by name, hidden ones too (a temporary file left
// behind would show).
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(PathToUtf8(e.path().filename()));
  // The order of directory_iterator is unspecified, so the names are sorted to make comparisons
  // repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// Pixels of a decoded page, top row first, as ExpectedPixels lays them.
std::vector<uint8_t> PixelsOf(const BmpImage& page, TW_UINT16 pixelType) {
  std::vector<uint8_t> out;
  for (int y = 0; y < page.Height(); ++y) {
    for (int x = 0; x < page.Width(); ++x) {
      const auto rgb = PageRgb(page, x, y);
      if (pixelType == TWPT_RGB) {
        out.insert(out.end(), rgb.begin(), rgb.end());
      } else {
        // Gray and black-and-white pages have equal channels, so red alone stands for the pixel:
        // one byte per pixel against three for colour.
        out.push_back(rgb[0]);
      }
    }
  }
  return out;
}

// The same layout from libtiff's packed pixels, which hold red in the lowest byte, then green,
// blue and alpha. Alpha is dropped. Both overloads must give the same byte order, since each
// result is compared with ExpectedPixels.
std::vector<uint8_t> PixelsOf(const TiffDirectory& dir, TW_UINT16 pixelType) {
  std::vector<uint8_t> out;
  for (uint32_t p : dir.rgba) {
    const uint8_t r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff;
    if (pixelType == TWPT_RGB) {
      out.insert(out.end(), {r, g, b});
    } else {
      out.push_back(r);
    }
  }
  return out;
}

// A failed decode is recorded with the decoder's reason and the page is still returned, so the
// caller's checks run on whatever it holds.
BmpImage DecodeFile(const fs::path& path, ImageFormat format) {
  BmpImage page;
  ImageDecoder decoder;
  EXPECT_TRUE(decoder.Decode(ReadBytes(path), format, page)) << decoder.Error();
  return page;
}

struct PixelCase {
  TW_UINT16 mechanism;
  TW_UINT16 pixelType;
  int width;
};
// googletest finds this by argument-dependent lookup and uses it to describe the parameter when a
// case fails.
void PrintTo(const PixelCase& c, std::ostream* os) {
  *os << "mechanism " << c.mechanism << " pixel type " << c.pixelType << " width " << c.width;
}

class TransferPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(TransferPixels, EveryPageArrivesWhole) {
  const PixelCase& c = GetParam();
  VirtualScanner scanner({}, 2, c.width, 9, 24);
  auto app = scanner.Open();
  auto run = Scan(scanner, *app, c.pixelType, c.mechanism);
  EXPECT_EQ(app->m_DSMState, 4);
  EXPECT_EQ(app->m_TransferCount, 2);
  // 5 enabled, 6 on the batch, 5 after the transfers, 4 disabled.
  EXPECT_EQ(run->states, (std::vector<int>{5, 6, 5, 4}));

  // A file transfer writes its pages itself and reports them as saved; the other two mechanisms
  // report files the app wrote.
  std::vector<std::string> files = c.mechanism == TWSX_FILE ? run->naming.saved : run->naming.opened;
  ASSERT_EQ(files.size(), 2u);
  // Exactly one file per page also shows that no temporary file was left behind.
  EXPECT_EQ(FilesIn(scanner.out.Path()).size(), 2u);
  const char* expectedName = c.mechanism == TWSX_NATIVE   ? "FROM_SCANNER_000001N.bmp"
                             : c.mechanism == TWSX_MEMORY ? "FROM_SCANNER_000001M.tif"
                                                          : "scan_0001.tif";
  EXPECT_EQ(PathToUtf8(PathFromUtf8(files[0]).filename()), expectedName);
  for (size_t i = 0; i < files.size(); ++i) {
    // Page i of the scanner must match file i, so swapped pages would show as well as damaged
    // ones.
    const std::vector<uint8_t> expected = ExpectedPixels(scanner.Pages()[i], c.pixelType);
    if (c.mechanism == TWSX_NATIVE) {
      const BmpImage page = DecodeFile(PathFromUtf8(files[i]), ImageFormat::kBmp);
      EXPECT_EQ(page.BitCount(), c.pixelType == TWPT_RGB ? 24 : c.pixelType == TWPT_GRAY ? 8 : 1);
      EXPECT_EQ(PixelsOf(page, c.pixelType), expected) << files[i];
    } else {
      const std::vector<TiffDirectory> dirs = ReadTiffWithLibtiff(PathFromUtf8(files[i]));
      // Each page gets a TIFF file of its own, with a single directory.
      ASSERT_EQ(dirs.size(), 1u) << files[i];
      EXPECT_EQ(dirs[0].width, static_cast<uint32_t>(c.width));
      EXPECT_EQ(dirs[0].height, 9u);
      EXPECT_EQ(dirs[0].xResolution, 300.0f);
      EXPECT_EQ(PixelsOf(dirs[0], c.pixelType), expected) << files[i];
    }
  }
  app->CloseDsm();
}

// Builds 3 mechanisms × 3 depths × 2 widths = 18 cases. Width 1000 fills whole bytes at 1 bit
// (125), while 1001 needs 126 with 7 unused bits. In a BMP file, whose rows are padded to 4 bytes,
// 1001 gray pixels take 1004 bytes and 1000 take no padding.
std::vector<PixelCase> AllPixelCases() {
  std::vector<PixelCase> cases;
  for (TW_UINT16 m : {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY})
    for (TW_UINT16 p : {TWPT_BW, TWPT_GRAY, TWPT_RGB})
      for (int w : {1000, 1001}) cases.push_back({m, p, w});
  return cases;
}

// The tables are indexed by the TWAIN constants themselves, so their order must follow the values:
// native 0, file 1, memory 2, and black-and-white 0, gray 1, colour 2. Names may hold only
// letters, digits and underscores, hence no separators such as blanks.
std::string PixelCaseName(const ::testing::TestParamInfo<PixelCase>& info) {
  static const char* const mechanisms[] = {"Native", "File", "Memory"};
  static const char* const depths[] = {"Bits1", "Bits8", "Bits24"};
  return std::string(mechanisms[info.param.mechanism]) + depths[info.param.pixelType] + "Width" +
         std::to_string(info.param.width);
}

INSTANTIATE_TEST_SUITE_P(MechanismsDepthsWidths, TransferPixels, ::testing::ValuesIn(AllPixelCases()),
                         PixelCaseName);

// The header of the memory transfer's TIFF file, byte for byte.
TEST(CTiffWriter, HeaderLayout) {
  struct Case {
    int width, bits, bytesPerRow;
    uint16_t bitsPerSample, photometric, samples;
  };
  // One case for each depth. A 1-bit row of 1001 pixels takes 126 bytes, since 1001 / 8 is rounded
  // up.
  for (const Case& c :
       {Case{1000, 24, 3000, 8, 2, 3}, Case{1001, 1, 126, 1, 1, 1}, Case{1001, 8, 1001, 8, 1, 1}}) {
    CTiffWriter writer("unused.tif", c.width, 40, c.bits, c.bytesPerRow);
    writer.SetResolutions(300, 200);
    const std::string h = writer.HeaderBytes();
    // 8 bytes of file header, 2 for the entry count, 12 entries of 12 bytes and 4 for the next
    // directory make 158. Two resolution fractions of 8 bytes each bring it to 174.
    ASSERT_EQ(h.size(), 174u);
    // The bytes are made unsigned before shifting, since a plain char may be signed and would
    // spread its sign over the upper bits. The low byte comes first.
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(uint8_t(h[at]) | uint8_t(h[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | uint32_t{u16(at + 2)} << 16); };
    // "II" marks little-endian order, 42 is TIFF's fixed number, and the first directory starts at
    // offset 8 with its count of 12.
    EXPECT_EQ(h.substr(0, 2), "II");
    EXPECT_EQ(u16(2), 42);
    EXPECT_EQ(u32(4), 8u);
    EXPECT_EQ(u16(8), 12);
    // Each row is tag, type, count and value, with type 3 a 16-bit number, 4 a 32-bit number and 5
    // a fraction. Tags must rise from entry to entry. All 40 rows form a single strip starting at
    // 174, right behind the header; for the colour case it is 40 × 3000 = 120000 bytes long. The
    // fractions do not fit in an entry, so 282 and 283 hold their offsets 158 and 166.
    const uint32_t expected[12][4] = {
        {256, 4, 1, static_cast<uint32_t>(c.width)},
        {257, 4, 1, 40},
        {258, 3, 1, c.bitsPerSample},
        {259, 3, 1, 1},
        {262, 3, 1, c.photometric},
        {273, 3, 1, 174},
        {277, 3, 1, c.samples},
        {278, 4, 1, 40},
        {279, 4, 1, static_cast<uint32_t>(40 * c.bytesPerRow)},
        {282, 5, 1, 158},
        {283, 5, 1, 166},
        {296, 3, 1, 2},
    };
    for (int e = 0; e < 12; ++e) {
      // Entries start behind the count at offset 10. The last one begins at 142 and ends at 154,
      // where the offset of the next directory follows.
      const size_t at = 10 + 12 * e;
      EXPECT_EQ(u16(at), expected[e][0]);
      EXPECT_EQ(u16(at + 2), expected[e][1]) << expected[e][0];
      EXPECT_EQ(u32(at + 4), expected[e][2]) << expected[e][0];
      // Read as 32 bits even for 16-bit values, which also checks that the two unused bytes are
      // zero.
      EXPECT_EQ(u32(at + 8), expected[e][3]) << expected[e][0];
    }
    // Zero says that no further directory follows.
    EXPECT_EQ(u32(154), 0u);
    // The resolutions are stored as numerator and denominator, 300/1 and 200/1.
    EXPECT_EQ(u32(158), 300u);
    EXPECT_EQ(u32(162), 1u);
    EXPECT_EQ(u32(166), 200u);
    EXPECT_EQ(u32(170), 1u);
  }
}

// Faults that end the batch: the pages before stay, the page at fault leaves
// nothing, and the source has no image pending afterwards.
struct FaultCase {
  std::vector<std::string> conf;
  TW_UINT16 mechanism;
  // Number of complete pages before the fault: a fault on page 2 leaves 1, one on page 3 leaves 2.
  size_t filesLeft;
  const char* what;
};
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.what;
}

class BatchFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BatchFaults, PagesBeforeStayNothingPartial) {
  const FaultCase& c = GetParam();
  std::vector<std::string> conf = c.conf;
  // The batch is longer than the page at fault in each case, so pages are still pending when the
  // transfer stops and have to be dropped.
  conf.push_back("batch=3");
  VirtualScanner scanner(conf, 3, 1001, 30, 24);
  auto app = scanner.Open();
  auto run = Scan(scanner, *app, TWPT_RGB, c.mechanism);
  // Disk and list are checked separately: a partial file would show in the first, an announced
  // page without a file in the second.
  EXPECT_EQ(FilesIn(scanner.out.Path()).size(), c.filesLeft) << c.what;
  const auto& listed = c.mechanism == TWSX_FILE ? run->naming.saved : run->naming.opened;
  EXPECT_EQ(listed.size(), c.filesLeft) << c.what;
  EXPECT_EQ(run->states.back(), 4) << c.what;
  // The source dropped the rest of the batch: it can be disabled and scan again.
  EXPECT_EQ(app->m_DSMState, 4) << c.what;
  app->CloseDsm();
}

// A colour row of 1001 pixels takes 3003 bytes, so a buffer of 12012 holds 4 rows and a 30-row
// page needs 8 strips. The bad_dib, bad_strip and zero-buffer cases affect the first page already,
// so they leave no file.
INSTANTIATE_TEST_SUITE_P(
    Faults, BatchFaults,
    ::testing::Values(FaultCase{{"fail_at=2"}, TWSX_FILE, 1, "file, jam on page 2"},
                      FaultCase{{"cancel_at=2"}, TWSX_FILE, 1, "file, cancel on page 2"},
                      FaultCase{{"fail_at=2"}, TWSX_NATIVE, 1, "native, jam on page 2"},
                      FaultCase{{"cancel_at=3"}, TWSX_NATIVE, 2, "native, cancel on page 3"},
                      // Strips of 4 rows: the fault comes after the file was begun.
                      FaultCase{{"fail_at=2", "mem_preferred=12012"}, TWSX_MEMORY, 1, "memory, jam mid-page"},
                      FaultCase{
                          {"cancel_at=2", "mem_preferred=12012"}, TWSX_MEMORY, 1, "memory, cancel mid-page"},
                      FaultCase{{"bad_dib=size"}, TWSX_NATIVE, 0, "bitmap larger than its block"},
                      FaultCase{{"bad_dib=header"}, TWSX_NATIVE, 0, "biSize 108"},
                      FaultCase{{"bad_dib=height"}, TWSX_NATIVE, 0, "top-down bitmap"},
                      FaultCase{{"bad_dib=palette"}, TWSX_NATIVE, 0, "4-bit bitmap"},
                      FaultCase{{"bad_strip=rows"}, TWSX_MEMORY, 0, "strip beyond its buffer"},
                      FaultCase{{"bad_strip=width"}, TWSX_MEMORY, 0, "rows shorter than the image's"},
                      FaultCase{{"mem_preferred=0"}, TWSX_MEMORY, 0, "preferred buffer 0"}));

TEST(BatchFaults, PaletteBeyondTheDepth) {
  VirtualScanner scanner({"bad_dib=palette"}, 1, 64, 8, 24);
  auto app = scanner.Open();
  // Asks for gray, so the palette check runs on a bitmap that is expected to have a palette,
  // unlike the colour cases above.
  auto run = Scan(scanner, *app, TWPT_GRAY, TWSX_NATIVE);
  EXPECT_TRUE(FilesIn(scanner.out.Path()).empty());
  app->CloseDsm();
}

// Quirks a transfer copes with: the rows still arrive whole.
struct QuirkCase {
  std::string conf;
  TW_UINT16 pixelType;
};
void PrintTo(const QuirkCase& c, std::ostream* os) {
  *os << c.conf << " pixel type " << c.pixelType;
}

class MemoryQuirks : public ::testing::TestWithParam<QuirkCase> {};

TEST_P(MemoryQuirks, PixelsReadBack) {
  const QuirkCase& c = GetParam();
  // A 4000-byte buffer holds one colour row of 3003 bytes, three gray rows of 1001, or all 13
  // black-and-white rows of 126. The colour and gray pages therefore have to be joined from
  // several strips.
  VirtualScanner scanner({c.conf, "mem_preferred=4000"}, 1, 1001, 13, 24);
  auto app = scanner.Open();
  auto run = Scan(scanner, *app, c.pixelType, TWSX_MEMORY);
  ASSERT_EQ(run->naming.opened.size(), 1u) << c.conf;
  const auto dirs = ReadTiffWithLibtiff(PathFromUtf8(run->naming.opened[0]));
  ASSERT_EQ(dirs.size(), 1u);
  // With unknown_length the height is not known in advance, so the file must end up with the
  // number of rows that really came.
  EXPECT_EQ(dirs[0].height, 13u);
  EXPECT_EQ(PixelsOf(dirs[0], c.pixelType), ExpectedPixels(scanner.Pages()[0], c.pixelType)) << c.conf;
  app->CloseDsm();
}

INSTANTIATE_TEST_SUITE_P(Quirks, MemoryQuirks,
                         ::testing::Values(QuirkCase{"unknown_length=1", TWPT_RGB},
                                           QuirkCase{"unknown_length=1", TWPT_BW},
                                           QuirkCase{"row_padding=5", TWPT_GRAY},
                                           QuirkCase{"empty_strip=1", TWPT_RGB}));

TEST(FileTransfer, SourceRenamingItsFileIsListedByItsOwnName) {
  VirtualScanner scanner({"rename_output=1"}, 1);
  auto app = scanner.Open();
  auto run = Scan(scanner, *app, TWPT_RGB, TWSX_FILE, TWFF_JFIF);
  ASSERT_EQ(run->naming.saved.size(), 1u);
  // The source may write under another name than the one it was given. The name it reports is
  // listed, and no file remains under the requested one.
  EXPECT_EQ(PathToUtf8(PathFromUtf8(run->naming.saved[0]).filename()), "scan_0001-source.jpg");
  EXPECT_EQ(FilesIn(scanner.out.Path()), std::vector<std::string>{"scan_0001-source.jpg"});
  app->CloseDsm();
}

TEST(FileTransfer, MultiPageTiffNamedOnce) {
  VirtualScanner scanner({}, 3, 50, 20, 24);
  auto app = scanner.Open();
  auto run = Scan(scanner, *app, TWPT_GRAY, TWSX_FILE, TWFF_TIFFMULTI, TWCP_LZW);
  // The list gets one entry per page even though all three pages go into the same file.
  ASSERT_EQ(run->naming.saved.size(), 3u);
  EXPECT_EQ(run->naming.saved[0], run->naming.saved[2]);
  EXPECT_EQ(FilesIn(scanner.out.Path()), std::vector<std::string>{"scan_0001.tif"});
  const auto dirs = ReadTiffWithLibtiff(scanner.out / "scan_0001.tif");
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(dirs[1].compression, 5);
  // Comparing the third directory shows that the pages were appended in order and not written over
  // each other.
  EXPECT_EQ(PixelsOf(dirs[2], TWPT_GRAY), ExpectedPixels(scanner.Pages()[2], TWPT_GRAY));
  app->CloseDsm();
}

TEST(FileTransfer, ResolutionResamplesThePages) {
  VirtualScanner scanner({}, 1, 300, 150, 24, 300);
  auto app = scanner.Open();
  // 300 × 150 pixels at 300 dpi cover 1 × 0.5 inch, which at 150 dpi comes to 150 × 75 pixels.
  // Each axis is set by its own call.
  EXPECT_EQ(app->SetXResolution(Fix32(150)), TWRC_SUCCESS);
  EXPECT_EQ(app->SetResolution(ICAP_YRESOLUTION, Fix32(150)), TWRC_SUCCESS);
  auto run = Scan(scanner, *app, TWPT_RGB, TWSX_FILE, TWFF_TIFF, TWCP_JPEG);
  ASSERT_EQ(run->naming.saved.size(), 1u);
  const auto dirs = ReadTiffWithLibtiff(PathFromUtf8(run->naming.saved[0]));
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_EQ(dirs[0].width, 150u);
  EXPECT_EQ(dirs[0].height, 75u);
  // 7 is the TIFF code for JPEG.
  EXPECT_EQ(dirs[0].compression, 7);
  EXPECT_EQ(dirs[0].xResolution, 150.0f);
  app->CloseDsm();
}

TEST(FileTransfer, NameLongerThanTheSourceTakesIsRefused) {
  VirtualScanner scanner({}, 1);
  // 250 characters still fit in one folder name, but the path of a file inside it exceeds the 255
  // bytes TWAIN allows for a file name.
  const fs::path deep = scanner.out / std::string(250, 'd');
  fs::create_directories(deep);
  auto app = scanner.Open();
  auto run = std::make_unique<ScanRun>(deep);
  ASSERT_TRUE(Configure(*app, TWPT_RGB, TWSX_FILE));
  // The run itself still succeeds; only the transfer is refused, leaving nothing listed and
  // nothing on disk.
  EXPECT_TRUE(RunSource(*app, run->naming, {}));
  EXPECT_TRUE(run->naming.saved.empty());
  EXPECT_TRUE(FilesIn(deep).empty());
  app->CloseDsm();
}

TEST(NativeTransfer, NeverOverwritesAndStepsToTheNextFreeNumber) {
  VirtualScanner scanner({}, 2);
  { std::ofstream(scanner.out / "FROM_SCANNER_000001N.bmp") << "keep"; }
  auto app = scanner.Open();
  auto run = Scan(scanner, *app, TWPT_GRAY, TWSX_NATIVE);
  // Number 1 is taken, so the two pages move on to 2 and 3.
  EXPECT_EQ(FilesIn(scanner.out.Path()),
            (std::vector<std::string>{"FROM_SCANNER_000001N.bmp", "FROM_SCANNER_000002N.bmp",
                                      "FROM_SCANNER_000003N.bmp"}));
  // The bytes are compared too, since the name alone would not reveal an overwritten file.
  EXPECT_EQ(ReadBytes(scanner.out / "FROM_SCANNER_000001N.bmp"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  app->CloseDsm();
}

TEST(NativeTransfer, CounterWrapsAndEmptySavePathIsTheCurrentFolder) {
  VirtualScanner scanner({}, 1);
  auto app = scanner.Open();
  // The counter has 16 bits: the next page takes it from 65535 to 0, which gives the name number
  // 000000.
  app->m_TransferCount = 65535;
  app->m_SavePath.clear();
  const fs::path before = fs::current_path();
  // An empty save path resolves against the current folder. That folder belongs to the whole
  // process, so it is put back right after the scan, before any check.
  fs::current_path(scanner.out.Path());
  auto run = Scan(scanner, *app, TWPT_BW, TWSX_MEMORY);
  fs::current_path(before);
  EXPECT_EQ(run->naming.opened, std::vector<std::string>{"FROM_SCANNER_000000M.tif"});
  EXPECT_EQ(FilesIn(scanner.out.Path()), std::vector<std::string>{"FROM_SCANNER_000000M.tif"});
  app->CloseDsm();
}

TEST(NativeTransfer, PathOver255BytesIsRefusedNotCut) {
  VirtualScanner scanner({}, 2);
  // The folder name of 240 characters, a slash and the 24 of "FROM_SCANNER_000001N.bmp" already
  // make 265, over the limit even before the parent path is added.
  const fs::path deep = scanner.out / std::string(240, 'd');
  fs::create_directories(deep);
  auto app = scanner.Open();
  app->m_SavePath = PathToUtf8(deep);
  auto run = Scan(scanner, *app, TWPT_RGB, TWSX_NATIVE);
  // Each page is skipped; the batch still ends normally.
  EXPECT_TRUE(run->naming.opened.empty());
  EXPECT_TRUE(FilesIn(deep).empty());
  // Skipped pages are counted as well, so the counter shows that both were fetched.
  EXPECT_EQ(app->m_TransferCount, 2);
  app->CloseDsm();
}

TEST(SourceUi, BatchesUntilTheSourceAsksToClose) {
  VirtualScanner scanner({"ui_batches=2", "batch=2"}, 3, 30, 10, 8);
  auto app = scanner.Open();
  auto run = Scan(scanner, *app, TWPT_GRAY, TWSX_FILE, TWFF_TIFF, TWCP_NONE, true);
  // Two batches of 2 pages give 4, more than the 3 pages the scanner was set up with.
  EXPECT_EQ(run->naming.saved.size(), 4u);
  // The source stays enabled between batches: each one goes to 6 and back to 5, and 4 comes once,
  // after the source asks to close.
  EXPECT_EQ(run->states, (std::vector<int>{5, 6, 5, 6, 5, 4}));
  app->CloseDsm();
}

}  // namespace
}  // namespace velodoc::testing
