#pragma once
// What the tools' tests share: folders, page files made with the kit, a sink
// that records what a run tells.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../batch/BatchTestSupport.h"
#include "core/Files.h"
#include "platform/imagefile/ImageFile.h"
#include "tools/ToolRun.h"

namespace velodoc::tooltest {

using batchtest::ReadFile;
using batchtest::TempDir;
using batchtest::WriteFile;

// Records what the worker tells, and lets a test wait for the end.
class RecordingSink : public IToolRunSink {
 public:
  void OnProgress(int done, int total) override {
    std::lock_guard<std::mutex> lock(m_lock);
    progress.emplace_back(done, total);
  }
  void OnEnd(const std::string& text, bool wasStopped) override {
    std::lock_guard<std::mutex> lock(m_lock);
    notice = text;
    stopped = wasStopped;
    ended = true;
    m_ended.notify_all();
  }
  void WaitForEnd() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_ended.wait(lock, [this] { return ended; });
  }

  std::vector<std::pair<int, int>> progress;
  std::string notice;
  bool stopped = false;
  bool ended = false;

 private:
  std::mutex m_lock;
  std::condition_variable m_ended;
};

// Writes a page of that size and depth (8 grey, 24 colour) in the format
// its extension names (or `format`), filled with a left-to-right ramp.
inline void WritePage(const fs::path& path, int width, int height, int bits, int dpi,
                      ImageFormat format = ImageFormat::kUnknown) {
  if (format == ImageFormat::kUnknown) {
    const std::string ext = path.extension().string();
    format = ext == ".png"                                        ? ImageFormat::kPng
             : (ext == ".tif" || ext == ".tiff" || ext == ".TIF") ? ImageFormat::kTiff
                                                                  : ImageFormat::kJpeg;
  }
  BmpImage page;
  ASSERT_TRUE(page.Allocate(width, height, bits, bits == 8 ? GreyPalette() : std::vector<BmpPaletteEntry>{},
                            dpi, dpi));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * bits / 8; ++x)
      page.Row(y)[x] = static_cast<uint8_t>(x * 255 / (width * bits / 8));
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(SaveImage(page.View(), format, EncodeOptions{}, path));
}

// Width x height of a page file (0 x 0 when it does not decode).
inline std::pair<int, int> PageSize(const fs::path& path, ImageFormat format = ImageFormat::kUnknown) {
  const std::string bytes = ReadFile(path);
  if (format == ImageFormat::kUnknown) {
    const std::string ext = path.extension().string();
    format = ext == ".png"                       ? ImageFormat::kPng
             : (ext == ".tif" || ext == ".tiff") ? ImageFormat::kTiff
                                                 : ImageFormat::kJpeg;
  }
  ImageDecoder decoder;
  BmpImage page;
  if (!decoder.Decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), format, page))
    return {0, 0};
  return {page.Width(), page.Height()};
}

}  // namespace velodoc::tooltest
