/*
 * Checks how the images of each source folder are gathered into one TIFF per folder. The first
 * tests cover the parts that need no run: recognising a format by content, choosing the
 * compression and wording the progress. The fixture then builds a small source tree, starts the
 * tool on it, waits for the worker to end, and the tests look at the files in the destination and
 * at the recorded progress.
 */
#include <gtest/gtest.h>

#include "ToolTestSupport.h"
#include "tools/ImageContent.h"
#include "tools/MultiPageTiff.h"

namespace velodoc {
namespace {

using namespace tooltest;

// Pages of a TIFF file and the compression of its first page (-1, 0 when
// it is no TIFF).
std::pair<int, int> TiffPages(const fs::path& path) {
  // Owns the bytes that the span below points into, so it has to outlive the Decode call.
  const std::string bytes = ReadFile(path);
  ImageDecoder decoder;
  BmpImage page;
  if (!decoder.Decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                      ImageFormat::kTiff, page))
    return {-1, 0};
  // Both values come from the decoder's state and mean something only after a successful Decode.
  return {decoder.FrameCount(), decoder.TiffCompression()};
}

TEST(ImageContent, FormatsByTheirFirstBytes) {
  // The explicit lengths matter: built from a plain literal, "II*\0" would end before its zero
  // byte. Two bytes are enough for BMP, while the first two bytes of a JPEG leave the format
  // unknown.
  const std::pair<std::string, ImageFormat> cases[] = {
      {std::string("\xFF\xD8\xFF\xE0", 4), ImageFormat::kJpeg},
      {std::string("\x89PNG\r\n\x1A\n", 8), ImageFormat::kPng},
      {std::string("II*\0", 4), ImageFormat::kTiff},
      {std::string("MM\0*", 4), ImageFormat::kTiff},
      {std::string("II+\0", 4), ImageFormat::kTiff},
      {"BM", ImageFormat::kBmp},
      {"\xFF\xD8", ImageFormat::kUnknown},
      {"", ImageFormat::kUnknown},
      {"GIF89a", ImageFormat::kUnknown},
  };
  for (const auto& [bytes, format] : cases)
    EXPECT_EQ(ImageFormatOfContent(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())),
              format)
        << bytes.size();
}

TEST(MultiPageTiff, CompressionBySettingAndSource) {
  // Each row holds setting, source compression and expected result. Settings 1 and 2 override the
  // source, so an LZW source becomes JPEG and a JPEG source LZW. Setting 0 keeps CCITT G4, and the
  // unlisted setting 7 falls back to auto.
  const std::tuple<int, int, int> cases[] = {
      {1, kTiffLzw, kTiffJpeg},
      {2, kTiffJpeg, kTiffLzw},
      {0, kTiffCcittG4, kTiffCcittG4},
      {0, 0, kTiffCompressionAuto},
      {7, kTiffLzw, kTiffCompressionAuto},
  };
  for (const auto& [setting, source, expected] : cases)
    EXPECT_EQ(MultiPageCompression({setting, 80}, source), expected) << setting << " " << source;
  EXPECT_EQ(MultiPageProgressText(0, 3), "*********处理进度 0 / 3 ************");
  EXPECT_EQ(MultiPageDoneText(3, 3), "*********全部完成 3 / 3 ************");
}

class MultiPageTiffRun : public ::testing::Test {
 protected:
  // The top folder holds four usable pages (a, B, c and png) beside a damaged one and a BMP, which
  // add none. s1 has one page, s2 nothing that decodes, and s3 has images only in its subfolder.
  void SetUp() override {
    WritePage(dir.path() / "src/a.jpg", 40, 30, 24, 300);
    WritePage(dir.path() / "src/B.TIF", 40, 30, 8, 300);
    WritePage(dir.path() / "src/c.Jpeg", 40, 30, 8, 300);
    // PNG data under a .jpg name must still become a page, so decoding has to go by content.
    WritePage(dir.path() / "src/png.jpg", 20, 20, 8, 300, ImageFormat::kPng);
    WriteFile(dir.path() / "src/broken.jpg", "damaged");
    WritePage(dir.path() / "src/skip.bmp", 10, 10, 8, 300, ImageFormat::kBmp);
    WritePage(dir.path() / "src/s1/d.png", 20, 20, 24, 300);
    WriteFile(dir.path() / "src/s2/broken.tif", "damaged");
    WritePage(dir.path() / "src/s3/sub/e.jpg", 20, 20, 24, 300);
    fs::create_directories(dir.path() / "dst");
    // This text is no TIFF, so the page count of src.tif shows whether the old file was really
    // replaced.
    WriteFile(dir.path() / "dst/src.tif", "an old file");
  }
  void Run(bool subfolders, MultiPageTiffOptions options = {}) {
    ToolRunRequest request;
    request.source = dir.str() + "/src";
    request.destination = dir.str() + "/dst";
    request.includeSubfolders = subfolders;
    // A failed assertion leaves this helper before the wait, which would otherwise be for a run
    // that never started.
    ASSERT_EQ(StartMultiPageTiff(run, request, options, sink), ToolRunStart::kStarted);
    sink.WaitForEnd();
    // Joining first means the worker is finished before a test reads the sink, the failed items or
    // the output.
    run.Join();
  }
  TempDir dir{"multipage"};
  CToolRun run;
  RecordingSink sink;
};

TEST_F(MultiPageTiffRun, EachFolderItsFileInTheMirrorOfItsParent) {
  Run(true);
  EXPECT_EQ(TiffPages(dir.path() / "dst/src.tif").first, 4)
      << "a, B, c and the PNG named .jpg; the old file replaced";
  // A folder's file carries the folder's name and lies beside where the folder itself would be
  // mirrored: src/s1 becomes dst/src/s1.tif.
  EXPECT_EQ(TiffPages(dir.path() / "dst/src/s1.tif").first, 1);
  EXPECT_FALSE(fs::exists(dir.path() / "dst/src/s2.tif")) << "no page decodes: no file, not an empty one";
  // s3 has no images directly inside it, so it gets no file and is not counted in the progress.
  EXPECT_FALSE(fs::exists(dir.path() / "dst/src/s3.tif"));
  EXPECT_EQ(TiffPages(dir.path() / "dst/src/s3/sub.tif").first, 1);
  // Four folders hold files; the one that made no file still counts.
  EXPECT_EQ(sink.progress.front(), std::make_pair(0, 4));
  EXPECT_EQ(sink.progress.back(), std::make_pair(4, 4));
  // Damaged pages are left out without being listed as failed items, even for s2, where none
  // remains.
  EXPECT_TRUE(run.FailedItems().empty());
  for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "dst"))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(MultiPageTiffRun, WithoutSubfoldersOnlyTheTopFolderAndTheSettingsCompression) {
  Run(false, {2, 85});
  EXPECT_EQ(TiffPages(dir.path() / "dst/src.tif"), std::make_pair(4, kTiffLzw));
  // The mirror folder is needed for subfolder output alone, so it must not appear here.
  EXPECT_FALSE(fs::exists(dir.path() / "dst/src"));
  EXPECT_EQ(sink.progress.back(), std::make_pair(1, 1));
}

TEST_F(MultiPageTiffRun, ImagesOnlyInSubfoldersWithoutSubfoldersIsNothing) {
  ToolRunRequest request;
  request.source = dir.str() + "/src/s3";
  request.destination = dir.str() + "/dst";
  request.includeSubfolders = false;
  // Nothing is started in this case, so the test neither waits for an end nor joins.
  EXPECT_EQ(StartMultiPageTiff(run, request, {}, sink), ToolRunStart::kNothing);
}

}  // namespace
}  // namespace velodoc
