// The decoding of arriving pages off the window's thread: the latest page
// asked for is the one handed back, a superseded or failed decode hands back
// nothing, and stopping joins and allows a new start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../imagefile/LibraryReaders.h"
#include "core/Files.h"
#include "engine/ImageProcessor.h"
#include "platform/imagefile/ImageFile.h"
#include "scan/ScanPreviewDecoder.h"

namespace velodoc::testing {
namespace {

bool WaitIdle(const ScanPreviewDecoder& decoder) {
  for (int i = 0; i < 2000 && !decoder.Idle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return decoder.Idle();
}

TEST(ScanPreviewDecoder, HandsBackTheLatestPageOnly) {
  TempFolder folder;
  std::vector<std::string> pages;
  for (int width : {16, 24, 32}) {
    BmpImage page;
    ASSERT_TRUE(page.Allocate(width, 8, 24, {}, 300, 300));
    pages.push_back(PathToUtf8(folder / (std::to_string(width) + ".png")));
    ASSERT_TRUE(SaveImage(page.View(), ImageFormat::kPng, {}, PathFromUtf8(pages.back())));
  }
  std::atomic<int> ready{0};
  ScanPreviewDecoder decoder([&] { ++ready; });
  ImageBuffer image;
  std::string path;

  // Three pages in a row: whichever were decoded, only the last comes back.
  for (const std::string& page : pages) decoder.Request(page, std::make_unique<CImageProcessor>());
  ASSERT_TRUE(WaitIdle(decoder));
  ASSERT_TRUE(decoder.Take(image, path));
  EXPECT_EQ(path, pages[2]);
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.bitCount, 24);
  EXPECT_GE(ready.load(), 1);
  EXPECT_FALSE(decoder.Take(image, path)) << "taken once";

  // Superseded before it was taken: nothing.
  decoder.Request(pages[0], std::make_unique<CImageProcessor>());
  ASSERT_TRUE(WaitIdle(decoder));
  decoder.Supersede();
  EXPECT_FALSE(decoder.Take(image, path));

  // A file that is gone or no image leaves nothing to show.
  decoder.Request(PathToUtf8(folder / "gone.png"), std::make_unique<CImageProcessor>());
  ASSERT_TRUE(WaitIdle(decoder));
  EXPECT_FALSE(decoder.Take(image, path));

  // Stopped with a page waiting, then started again by the next request.
  decoder.Request(pages[1], std::make_unique<CImageProcessor>());
  decoder.Stop();
  EXPECT_TRUE(decoder.Idle());
  EXPECT_FALSE(decoder.Take(image, path));
  decoder.Request(pages[1], std::make_unique<CImageProcessor>());
  ASSERT_TRUE(WaitIdle(decoder));
  ASSERT_TRUE(decoder.Take(image, path));
  EXPECT_EQ(image.width, 24);
}

}  // namespace
}  // namespace velodoc::testing
