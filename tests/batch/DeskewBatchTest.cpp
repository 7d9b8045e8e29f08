// A deskew batch with the program's page engine over a generated folder tree
// of skewed pages, with the settings a fresh start has (deskew is the one
// operation enabled): every page is written turned straight into the mirrored
// output tree, a page that is straight already comes out unchanged, and the
// sources stay as they were.
#include <opencv2/imgproc.hpp>

#include "analysis/SkewDetector.h"
#include "app/PageEngine.h"
#include "imaging/PixelOps.h"
#include "platform/imagefile/ImageFile.h"
#include "tests/analysis/SkewFixtures.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/batch/ProgramHarness.h"

namespace velodoc::batchtest {
namespace {

constexpr int kW = 900, kH = 1200;

// A text page turned counter-clockwise by `turn` degrees, in BMP form.
BmpImage TurnedPage(double turn, bool colour) {
  test::TextLayout l;
  l.width = kW;
  l.height = kH;
  l.marginX = 100;
  l.marginY = 120;
  cv::Mat page = test::Turned(test::TextPage(l), turn);
  if (colour) cv::cvtColor(page, page, cv::COLOR_GRAY2BGR);
  BmpImage b;
  const int bits = colour ? 24 : 8;
  b.Allocate(kW, kH, bits, colour ? std::vector<BmpPaletteEntry>{} : GreyPalette(), 300, 300);
  for (int r = 0; r < kH; ++r)
    std::memcpy(b.Row(kH - 1 - r), page.ptr(r), static_cast<size_t>(kW) * page.channels());
  return b;
}

// A written result as the engine's planes: grey, and colour for a colour file.
struct Planes {
  ImageBuffer grey, colour;
};

bool Load(const fs::path& path, ImageFormat format, Planes& p) {
  const std::string s = ReadFile(path);
  const std::vector<uint8_t> bytes(s.begin(), s.end());
  ImageDecoder decoder;
  BmpImage page;
  if (!decoder.Decode(bytes, format, page)) return false;
  const int w = page.Width(), h = page.Height();
  p.grey = ImageBuffer(w, h, 8);
  if (page.BitCount() == 24) {
    p.colour = ImageBuffer(w, h, 24);
    std::copy(page.pixels.begin(), page.pixels.begin() + static_cast<ptrdiff_t>(p.colour.pixels.size()),
              p.colour.pixels.begin());
    GreyPlaneFromBgr(p.colour.Data(), p.grey.Data(), w, h);
  } else if (page.BitCount() == 8) {
    std::copy(page.pixels.begin(), page.pixels.begin() + static_cast<ptrdiff_t>(p.grey.pixels.size()),
              p.grey.pixels.begin());
  } else {
    return false;
  }
  return true;
}

TEST(DeskewBatch, AGeneratedTreeComesOutStraight) {
  struct Source {
    const char* name;
    double turn;  // the skew is -turn
    bool colour;
    ImageFormat format;
  };
  const Source sources[] = {
      {"a.png", 2.0, false, ImageFormat::kPng},
      {"sub/b.jpg", -3.4, true, ImageFormat::kJpeg},
      {"sub/deeper/c.tif", 1.2, false, ImageFormat::kTiff},
      {"d.png", 0.0, false, ImageFormat::kPng},
  };
  TempDir dir("deskew");
  const fs::path in = dir.path() / "pages";
  for (const Source& s : sources) {
    fs::create_directories((in / s.name).parent_path());
    EncodeOptions options;
    options.jpegQuality = 95;
    ASSERT_TRUE(SaveImage(TurnedPage(s.turn, s.colour).View(), s.format, options, in / s.name));
  }
  std::map<std::string, std::string> before;
  for (const Source& s : sources) before[s.name] = ReadFile(in / s.name);

  ProgramHarness h;
  TheProcessSettings() = DefaultProcessSettings();
  ASSERT_TRUE(TheProcessSettings().correct.on);
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  ASSERT_TRUE(h.ProcessTree(in, out));
  EXPECT_TRUE(h.view.boxes.empty()) << (h.view.boxes.empty() ? "" : h.view.boxes[0].first);
  EXPECT_EQ(h.controller.Processed(), 4);
  EXPECT_EQ(h.controller.Failed(), 0);

  for (const Source& s : sources) {
    Planes p;
    ASSERT_TRUE(Load(out / "pages" / s.name, s.format, p)) << s.name;
    EXPECT_EQ(p.colour.Empty(), !s.colour) << s.name;
    // Turned pages come out on their larger canvas; a straight page is not
    // turned at all and keeps its size and pixels.
    if (s.turn != 0.0) {
      EXPECT_GT(p.grey.width, kW + 10) << s.name;
    } else {
      Planes source;
      ASSERT_TRUE(Load(in / s.name, s.format, source));
      EXPECT_EQ(p.grey.width, kW);
      EXPECT_EQ(p.grey.height, kH);
      EXPECT_TRUE(p.grey.pixels == source.grey.pixels) << s.name;
    }
    const SkewResult again = MeasurePageSkew(p.grey, p.colour.Empty() ? nullptr : &p.colour,
                                             DefaultProcessSettings().correct, s.name);
    EXPECT_TRUE(again.accepted) << s.name;
    EXPECT_NEAR(again.angle, 0.0, 0.051) << s.name;
    EXPECT_EQ(ReadFile(in / s.name), before[s.name]) << s.name;
  }
}

}  // namespace
}  // namespace velodoc::batchtest
