// The seal tool over folders: which page is stamped, what is copied, and the
// pages that go along unchanged.
#include <gtest/gtest.h>

#include "core/Files.h"
#include "engine/ImageProcessor.h"
#include "tests/imagefile/LibraryReaders.h"
#include "tests/tools/ToolTestSupport.h"
#include "tools/SealTool.h"

namespace velodoc {
namespace {

using namespace tooltest;

// A white 24-bit PNG page of 600 x 400 at 300 DPI.
std::string WhitePage() {
  BmpImage page;
  page.Allocate(600, 400, 24, {}, 300, 300);
  // With each byte at 255 the page holds no red, so red found after a run was drawn by the tool.
  std::fill(page.pixels.begin(), page.pixels.end(), 255);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(EncodeImage(page.View(), ImageFormat::kPng, {}, bytes));
  return std::string(bytes.begin(), bytes.end());
}

// Red pixels of a written page (the seal's frame and title).
int RedPixels(const fs::path& path) {
  // A page that cannot be read, decoded or split into a colour plane gives -1, so a check for more
  // than 500 red pixels fails instead of passing by accident.
  CImageProcessor e;
  if (!e.ReadWholeFile(path) || !e.LoadImageFile(path, true) || e.Planes().color.Empty()) return -1;
  int n = 0;
  for (int y = 0; y < e.Planes().height; ++y)
    for (int x = 0; x < e.Planes().width; ++x) {
      const uint8_t* p = e.Planes().color.Row(y) + 3 * x;
      // The bytes of a pixel lie in the order blue, green, red, so p[2] is red. Only pure red
      // counts; a blended or recompressed shade would not, which is why the stamped pages here are
      // PNG.
      n += p[2] == 255 && p[1] == 0 && p[0] == 0;
    }
  return n;
}

// One temporary folder with the run and its sink. Start returns only when the run has ended and
// its thread is joined, so a test may read the output and the failed items straight away.
struct SealRun {
  TempDir dir{"seal"};
  CToolRun run;
  RecordingSink sink;
  ToolRunStart Start(const std::string& folder, bool subdirs = true, SealRunOptions options = {}) {
    ToolRunRequest request;
    request.source = PathToUtf8(dir.path() / folder);
    request.destination = PathToUtf8(dir.path() / "out");
    request.includeSubfolders = subdirs;
    fs::create_directories(dir.path() / "out");
    const ToolRunStart started = StartSealRun(run, request, options, sink);
    // Only a started run posts an end. Waiting after a refusal, or after a start with nothing to
    // do, would not return.
    if (started == ToolRunStart::kStarted) sink.WaitForEnd();
    run.Join();
    return started;
  }
};

TEST(SealTool, StampsTheSmallestPageNumberAndCopiesTheRest) {
  SealRun r;
  const fs::path src = r.dir.path() / "Q1-WS-0012-0003";
  const std::string page = WhitePage();
  // The content of these two pages is just their own name, not a picture. They can come out right
  // only if the tool copies their bytes without decoding them.
  for (const char* name : {"Q1-WS-0012-0003-0002.jpg", "Q1-WS-0012-0003-0003.jpg"})
    WriteFile(src / name, name);
  WriteFile(src / "Q1-WS-0012-0003-0001.png", page);
  WriteFile(src / "sub" / "B-7.png", page);
  WriteFile(src / "sub" / "B-9.png", page);
  WriteFile(src / "skip.bmp", page);
  ASSERT_EQ(r.Start("Q1-WS-0012-0003"), ToolRunStart::kStarted);
  EXPECT_TRUE(r.run.FailedItems().empty());
  ASSERT_FALSE(r.sink.progress.empty());
  // Three pages in the top folder and two in sub make 5; skip.bmp is not of a listed type and does
  // not count.
  EXPECT_EQ(r.sink.progress.back(), std::make_pair(5, 5));

  const fs::path out = r.dir.path() / "out" / "Q1-WS-0012-0003";
  EXPECT_GT(RedPixels(out / "Q1-WS-0012-0003-0001.png"), 500);
  EXPECT_EQ(ReadFile(out / "Q1-WS-0012-0003-0002.jpg"), "Q1-WS-0012-0003-0002.jpg");
  EXPECT_EQ(ReadFile(out / "Q1-WS-0012-0003-0003.jpg"), "Q1-WS-0012-0003-0003.jpg");
  EXPECT_GT(RedPixels(out / "sub" / "B-7.png"), 500);  // each folder its own first page
  // B-7 is the smaller number in sub, so B-9 must come out byte for byte as it went in.
  EXPECT_EQ(ReadFile(out / "sub" / "B-9.png"), page);
  EXPECT_FALSE(fs::exists(out / "skip.bmp"));
  EXPECT_EQ(ReadFile(src / "Q1-WS-0012-0003-0001.png"), page);  // the source untouched
}

TEST(SealTool, AFirstPageThatCannotBeStampedIsCopiedAndListed) {
  SealRun r;
  const fs::path src = r.dir.path() / "A-1-2";
  // Number 1 makes this the page to stamp, and its content cannot be decoded. The tool does not go
  // on to stamp page 2 in its place.
  WriteFile(src / "A-1-2-0001.jpg", "not a page");
  WriteFile(src / "A-1-2-0002.jpg", "second");
  WriteFile(src / "nonumber.jpg", "third");
  // Passes false for subfolders, so only the three files of the folder itself are in the run.
  ASSERT_EQ(r.Start("A-1-2", false), ToolRunStart::kStarted);
  const fs::path out = r.dir.path() / "out" / "A-1-2";
  EXPECT_EQ(ReadFile(out / "A-1-2-0001.jpg"), "not a page");
  EXPECT_EQ(ReadFile(out / "A-1-2-0002.jpg"), "second");
  EXPECT_EQ(ReadFile(out / "nonumber.jpg"), "third");
  const std::vector<std::string> failed = r.run.FailedItems();
  // Only the page that should have been stamped is listed. nonumber.jpg has no page number and is
  // copied as a matter of course, not as a failure.
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find("A-1-2-0001.jpg: not stamped, copied unchanged"), std::string::npos) << failed[0];
  EXPECT_EQ(r.sink.progress.back(), std::make_pair(3, 3));
}

// The only name has no dash, so no page qualifies as first. The picture could be decoded and
// stamped, but equal bytes show that it was left alone.
TEST(SealTool, AFolderWithoutPageNumbersIsCopied) {
  SealRun r;
  const std::string page = WhitePage();
  WriteFile(r.dir.path() / "box" / "scan.png", page);
  ASSERT_EQ(r.Start("box"), ToolRunStart::kStarted);
  EXPECT_EQ(ReadFile(r.dir.path() / "out" / "box" / "scan.png"), page);
}

TEST(SealTool, StartRefusals) {
  EXPECT_EQ(SealStartRefusal("", "/d"), kSealNoSource);
  EXPECT_EQ(SealStartRefusal("/s", ""), kSealNoDestination);
  // An empty text means that the start is not refused.
  EXPECT_EQ(SealStartRefusal("/s", "/d"), "");
}

}  // namespace
}  // namespace velodoc
