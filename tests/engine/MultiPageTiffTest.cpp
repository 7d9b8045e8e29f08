// A multi-page TIFF taken apart frame by frame into the temporary folder and
// rebuilt into one file: compressions per page, the folder always removed,
// and a frame that fails.
#include <gtest/gtest.h>
#include <tiffio.h>

#include "engine/ImageProcessor.h"
#include "tests/engine/EngineTestSupport.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

using Document = TiffDocument;

TEST(MultiPageTiff, ThreePagesRebuildIntoOneFileAndNoTemporaryFolderIsLeft) {
  Document doc;
  auto e = doc.Engine();
  // Each frame is saved as a file of its own in the temporary folder; the output appears when
  // WriteResults joins them and removes the folder.
  ASSERT_TRUE(RunFrames(*e, doc.source));
  EXPECT_TRUE(fs::is_directory(doc.TempFolderPath()));
  EXPECT_EQ(FileCount(doc.TempFolderPath()), 3u);
  ASSERT_TRUE(e->WriteResults());
  EXPECT_FALSE(fs::exists(doc.TempFolderPath()));
  EXPECT_EQ(FileCount(doc.dir / "out"), 1u);

  const auto dirs = ReadTiffWithLibtiff(doc.Out("doc.tif"));
  ASSERT_EQ(dirs.size(), 3u);
  // Each page keeps its own compression and resolution.
  EXPECT_EQ(dirs[0].compression, kTiffCcittG4);
  EXPECT_EQ(dirs[0].bitsPerSample, 1);
  EXPECT_EQ(dirs[1].compression, kTiffJpeg);
  EXPECT_EQ(dirs[1].samplesPerPixel, 3);
  EXPECT_EQ(dirs[2].compression, kTiffLzw);
  EXPECT_EQ(dirs[2].samplesPerPixel, 1);
  EXPECT_FLOAT_EQ(dirs[0].xResolution, 300.f);
  EXPECT_FLOAT_EQ(dirs[1].xResolution, 200.f);
  EXPECT_FLOAT_EQ(dirs[2].xResolution, 150.f);
  EXPECT_EQ(dirs[0].width, 60u);
  EXPECT_EQ(dirs[2].width, 62u);
  // The bilevel page comes back exactly.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x)
      ASSERT_EQ(TIFFGetR(dirs[0].rgba[y * 60 + x]), PageRgb(doc.pages[0], x, y)[0]) << x << "," << y;
}

TEST(MultiPageTiff, CompressionSettingAppliesToEveryPageItSuits) {
  struct Case {
    const char* name;
    int tiffcompress;
    int filetype;
    const char* expectName;
    // The compression expected for each page in file order: the bilevel page, the colour page,
    // then the grey one.
    int expect[3];
  };
  const Case cases[] = {
      {"LZW for all", 2, 0, "doc.tif", {kTiffLzw, kTiffLzw, kTiffLzw}},
      // JPEG where the depth allows it; the bilevel page keeps the kit's bilevel compression.
      {"JPEG for all", 1, 0, "doc.tif", {kTiffCcittG4, kTiffJpeg, kTiffJpeg}},
      {"all to TIFF", 0, 1, "doc.tiff", {kTiffCcittG4, kTiffJpeg, kTiffLzw}},
      // A multi-page result stays a TIFF, named as one.
      {"all to JPEG", 0, 2, "doc.tiff", {kTiffCcittG4, kTiffJpeg, kTiffLzw}}};
  for (const Case& c : cases) {
    Document doc;
    auto e = doc.Engine();
    e->Settings().filesave.tiffcompress = c.tiffcompress;
    e->Settings().filesave.filetype = c.filetype;
    // The settings must be in place before this call, since the frames are already saved one by
    // one while it runs, not at the final write.
    ASSERT_TRUE(RunFrames(*e, doc.source)) << c.name;
    ASSERT_TRUE(e->WriteResults()) << c.name;
    const auto dirs = ReadTiffWithLibtiff(doc.Out(c.expectName));
    ASSERT_EQ(dirs.size(), 3u) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dirs[i].compression, c.expect[i]) << c.name << " page " << i;
    EXPECT_FALSE(fs::exists(doc.TempFolderPath())) << c.name;
    EXPECT_EQ(FileCount(doc.dir / "out"), 1u) << c.name;
  }
}

TEST(MultiPageTiff, GreyPagesOfAColourDocumentWhenColourIsNotKept) {
  Document doc;
  auto e = doc.Engine();
  e->Settings().filesave.retaincolor = 0;
  ASSERT_TRUE(RunFrames(*e, doc.source));
  ASSERT_TRUE(e->WriteResults());
  const auto dirs = ReadTiffWithLibtiff(doc.Out("doc.tif"));
  ASSERT_EQ(dirs.size(), 3u);
  // The colour page drops from three samples to one but keeps its JPEG compression, which suits
  // 8-bit grey as well.
  EXPECT_EQ(dirs[1].samplesPerPixel, 1);
  EXPECT_EQ(dirs[1].compression, kTiffJpeg);
}

TEST(MultiPageTiff, ALaterFrameThatFailsFailsTheFileAndLeavesNothing) {
  Document doc;
  BreakSecondFrame(doc.source);
  auto e = doc.Engine();
  EXPECT_FALSE(RunFrames(*e, doc.source));
  // The engine is still alive here, so the folder was removed by the failure itself and not by the
  // destructor.
  EXPECT_FALSE(fs::exists(doc.TempFolderPath()));
  EXPECT_FALSE(fs::exists(doc.Out("doc.tif")));
  // The job then copies the source unchanged, as for any undecodable file:
  // the output name is free.
  e.reset();
  EXPECT_EQ(FileCount(doc.dir / "out"), 0u);
}

TEST(MultiPageTiff, TemporaryFolderGoesWithTheEngine) {
  Document doc;
  {
    // Takes the steps for one frame by hand and stops before WriteResults, which leaves the folder
    // in place for the destructor to deal with.
    auto e = doc.Engine();
    ASSERT_TRUE(e->ReadWholeFile(doc.source));
    ASSERT_TRUE(e->LoadImageFile(doc.source, true));
    UseDecodedPageAsResult(*e);
    ASSERT_TRUE(e->SaveFrameToTemp());
    ASSERT_TRUE(fs::exists(doc.TempFolderPath()));
  }  // never written: the batch dropped the job
  EXPECT_FALSE(fs::exists(doc.TempFolderPath()));
}

TEST(MultiPageTiff, StaleFramesOfAnEarlierRunAreRemovedToo) {
  Document doc;
  fs::create_directories(doc.TempFolderPath());
  // Frames are numbered from 0, so this document writes 0.tif to 2.tif and never replaces 7.tif.
  // It has to disappear with the folder and must not become a fourth page.
  WriteBytes(doc.TempFolderPath() / "7.tif", {1, 2, 3});  // left by an interrupted run
  auto e = doc.Engine();
  ASSERT_TRUE(RunFrames(*e, doc.source));
  ASSERT_TRUE(e->WriteResults());
  EXPECT_FALSE(fs::exists(doc.TempFolderPath()));
  EXPECT_EQ(ReadTiffWithLibtiff(doc.Out("doc.tif")).size(), 3u);
}

TEST(MultiPageTiff, MissingFrameFailsTheRebuildAndKeepsAnEarlierOutput) {
  Document doc;
  fs::create_directories(doc.dir / "out");
  WriteBytes(doc.Out("doc.tif"), {4, 5, 6});
  auto e = doc.Engine();
  ASSERT_TRUE(RunFrames(*e, doc.source));
  // The middle one of the three frames. The rebuild must fail as a whole rather than write a
  // document that lacks a page.
  fs::remove(doc.TempFolderPath() / "1.tif");
  EXPECT_FALSE(e->WriteResults());
  // The earlier output survives byte for byte, so a rebuild may replace it only once all frames
  // have been joined.
  EXPECT_EQ(ReadBytes(doc.Out("doc.tif")), (std::vector<uint8_t>{4, 5, 6}));
  EXPECT_FALSE(fs::exists(doc.TempFolderPath()));
}

TEST(MultiPageTiff, NeverRebuiltOverTheSource) {
  Document doc;
  const auto original = ReadBytes(doc.source);
  auto e = doc.Engine();
  e->Target().folder = doc.dir / "src";
  // Taking the frames apart succeeds even with the source's folder as output, because they go into
  // a subfolder; the refusal comes at the rebuild.
  ASSERT_TRUE(RunFrames(*e, doc.source));
  EXPECT_FALSE(e->WriteResults());
  EXPECT_EQ(ReadBytes(doc.source), original);
  // The folder is named after the output without its extension and lies beside it, so a refused
  // rebuild must clear it out of src/ too.
  EXPECT_FALSE(fs::exists(doc.dir / "src" / "doc_tmpformultiframe"));
}

TEST(MultiPageTiff, ModesThatWriteNoFrames) {
  Document doc;
  // An inspection batch writes no frames.
  auto inspect = doc.Engine();
  inspect->SetMode(kModeInspect);
  ASSERT_TRUE(RunFrames(*inspect, doc.source));
  EXPECT_FALSE(fs::exists(doc.TempFolderPath()));

  // The manual window does not write multi-page files.
  auto manual = doc.Engine();
  ASSERT_TRUE(RunFrames(*manual, doc.source));
  // The frames were saved under the engine's initial save mode; switching now makes just the final
  // write a manual one. It is refused, and the temporary folder still goes.
  manual->Target().saveMode = kSaveManual;
  manual->Target().manualPath = doc.dir / "manual.tif";
  EXPECT_FALSE(manual->WriteResults());
  EXPECT_FALSE(fs::exists(doc.dir / "manual.tif"));
  EXPECT_FALSE(fs::exists(doc.TempFolderPath()));
}

TEST(MultiPageTiff, BlankLastPageKeepsTheDocument) {
  Document doc;
  auto e = doc.Engine();
  e->Settings().rmblankpage.on = 1;
  ASSERT_TRUE(RunFrames(*e, doc.source));
  e->MarkFrameBlank(1);  // the last frame was found blank
  // WriteResults is not called in this test. For a multi-page document this call does the rebuild
  // itself, and a blank last frame neither deletes the file nor drops the page.
  EXPECT_TRUE(e->DeleteBlankPageOutput());
  EXPECT_EQ(ReadTiffWithLibtiff(doc.Out("doc.tif")).size(), 3u);
  EXPECT_FALSE(fs::exists(doc.TempFolderPath()));
}

TEST(MultiPageTiff, NameWithSeveralDots) {
  Document doc("scan.v2.tif");
  auto e = doc.Engine();
  ASSERT_TRUE(RunFrames(*e, doc.source));
  // Only the last extension is cut off, so scan.v2.tif keeps its inner dot; cutting at the first
  // would give documents that share a beginning the same folder.
  EXPECT_TRUE(fs::exists(doc.dir / "out" / "scan.v2_tmpformultiframe" / "0.tif"));
  ASSERT_TRUE(e->WriteResults());
  EXPECT_EQ(ReadTiffWithLibtiff(doc.Out("scan.v2.tif")).size(), 3u);
}

TEST(MultiPageTiff, CorpusPyramidTiff) {
  const fs::path source = fs::path(VELODOC_CORPUS) / "scans" / "ocrd_indian-ferns_0004.tif";
  // The sample images are optional: without them the test is reported as skipped, not failed.
  if (!fs::exists(source)) GTEST_SKIP() << "no corpus";
  TempFolder dir;
  CImageProcessor e;
  e.SetSourcePath(source);
  e.Target().folder = dir / "out";
  e.Target().name = "ferns.tif";
  ASSERT_TRUE(RunFrames(e, source));
  const int frames = e.Source().frameCount;
  // With a single frame the test would pass without any rebuild, so the sample must really have
  // several. Their number comes from the engine and is then compared with what libtiff finds.
  ASSERT_GT(frames, 1);
  ASSERT_TRUE(e.WriteResults());
  const auto dirs = ReadTiffWithLibtiff(dir / "out" / "ferns.tif");
  ASSERT_EQ(static_cast<int>(dirs.size()), frames);
  EXPECT_EQ(dirs[0].width, 2626u);
  EXPECT_EQ(FileCount(dir / "out"), 1u);
}

}  // namespace
}  // namespace velodoc
