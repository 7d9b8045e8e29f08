// Deskew through the pipeline: a generated folder of skewed pages (grey PNG,
// colour JPEG, grey TIFF, an upright page, a blank page) processed one engine
// per image on several threads with the default settings, the results written
// and measured again; the cut back to the page size; the paper-area
// correction on a page lying on a dark bed.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "analysis/SkewDetector.h"
#include "engine/ImageProcessor.h"
#include "tests/analysis/SkewFixtures.h"
#include "tests/engine/EngineTestSupport.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

constexpr int kW = 1000, kH = 1300;

// The built-in order: the operator's list equal to the table.
std::vector<OperationOrderEntry> TableOrder() {
  const auto& table = OperationTable();
  return std::vector<OperationOrderEntry>(table.begin(), table.end());
}

// A page in BMP form from a top-down matrix (8-bit grey or 3-channel BGR).
BmpImage BmpOf(const cv::Mat& top, int dpi = 300) {
  BmpImage b;
  const int bits = top.channels() == 3 ? 24 : 8;
  b.Allocate(top.cols, top.rows, bits, bits == 8 ? GreyPalette() : std::vector<BmpPaletteEntry>{}, dpi, dpi);
  for (int r = 0; r < top.rows; ++r)
    std::memcpy(b.Row(top.rows - 1 - r), top.ptr(r), static_cast<size_t>(top.cols) * top.channels());
  return b;
}

cv::Mat TextTurned(double turn) {
  test::TextLayout l;
  l.width = kW;
  l.height = kH;
  return test::Turned(test::TextPage(l), turn);
}

struct Source {
  std::string name;
  double turn;  // counter-clockwise: the skew is -turn
  ImageFormat format;
  bool colour;
  bool blank;
};

const Source kSources[] = {
    {"a.png", 2.0, ImageFormat::kPng, false, false},  {"b.jpg", -3.4, ImageFormat::kJpeg, true, false},
    {"c.tif", 0.8, ImageFormat::kTiff, false, false}, {"d.png", 0.0, ImageFormat::kPng, false, false},
    {"e.bmp", 0.0, ImageFormat::kBmp, false, true},
};

void WriteFolder(const fs::path& folder) {
  fs::create_directories(folder);
  for (const Source& s : kSources) {
    cv::Mat page = s.blank ? cv::Mat(kH, kW, CV_8UC1, cv::Scalar(255)) : TextTurned(s.turn);
    if (s.colour) {
      cv::Mat bgr;
      cv::cvtColor(page, bgr, cv::COLOR_GRAY2BGR);
      page = bgr;
    }
    EncodeOptions options;
    options.jpegQuality = 95;
    WriteSource(folder / s.name, BmpOf(page), s.format, options);
  }
}

// Runs every file of the folder as the batch does: one engine per image,
// several workers, the result written into `out`.
void RunBatch(const fs::path& folder, const fs::path& out, const ProcessSettings& settings, int workers) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::atomic<size_t> next{0};
  std::atomic<int> failed{0};
  const auto work = [&] {
    for (size_t i; (i = next++) < files.size();) {
      CImageProcessor e(settings, TableOrder(), ScanStepFlags{});
      e.SetSourcePath(files[i]);
      const std::string name = PathToUtf8(files[i].filename());
      if (!e.ReadWholeFile(files[i]) || !e.ProcessImage(files[i], out, name, static_cast<int32_t>(i), true) ||
          !e.WriteResults())
        ++failed;
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < workers; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  EXPECT_EQ(failed.load(), 0);
}

struct Decoded {
  ImageBuffer grey, colour;
  int srcBits = 0;
};

Decoded Load(const fs::path& path) {
  CImageProcessor e;
  Decoded d;
  EXPECT_TRUE(e.ReadWholeFile(path) && e.LoadImageFile(path, true)) << path;
  d.grey = std::move(e.Planes().gray);
  d.colour = std::move(e.Planes().color);
  d.srcBits = e.Planes().srcBitCount;
  return d;
}

TEST(DeskewPipeline, AFolderIsDeskewedWithTheDefaultSettings) {
  TempFolder dir;
  WriteFolder(dir / "src");
  std::map<std::string, std::vector<uint8_t>> before;
  for (const Source& s : kSources) before[s.name] = ReadBytes(dir / "src" / s.name);

  ProcessSettings settings = DefaultProcessSettings();
  ASSERT_TRUE(settings.correct.on);  // the one operation enabled by default
  for (const bool keepSize : {false, true}) {
    settings.correct.keepsize = keepSize;
    const fs::path out = dir / (keepSize ? "kept" : "out");
    RunBatch(dir / "src", out, settings, 3);
    for (const Source& s : kSources) {
      const Decoded result = Load(out / s.name);
      ASSERT_FALSE(result.grey.Empty()) << s.name;
      EXPECT_EQ(result.srcBits, s.colour ? 24 : 8) << s.name;
      if (keepSize) {
        EXPECT_EQ(result.grey.width, kW) << s.name;
        EXPECT_EQ(result.grey.height, kH) << s.name;
      } else if (s.turn != 0.0) {
        EXPECT_GT(result.grey.width, kW + 10) << s.name;  // the turned canvas
      } else {
        // A straight page (and the blank one, whose angle falls back to 0) is
        // not turned.
        EXPECT_EQ(result.grey.width, kW) << s.name;
        EXPECT_EQ(result.grey.height, kH) << s.name;
        if (s.format != ImageFormat::kJpeg) {
          EXPECT_TRUE(result.grey.pixels == Load(dir / "src" / s.name).grey.pixels) << s.name;
        }
      }
      if (s.blank) continue;
      // Measured again, the page stands straight.
      const SkewResult again = MeasurePageSkew(result.grey, result.colour.Empty() ? nullptr : &result.colour,
                                               DefaultProcessSettings().correct, s.name);
      EXPECT_TRUE(again.accepted) << s.name;
      EXPECT_NEAR(again.angle, 0.0, 0.051) << s.name << (keepSize ? " kept" : "");
    }
  }
  for (const Source& s : kSources) EXPECT_EQ(ReadBytes(dir / "src" / s.name), before[s.name]) << s.name;
}

TEST(DeskewPipeline, TheEngineKeepsTheDetectedAngle) {
  TempFolder dir;
  WriteFolder(dir / "src");
  const ProcessSettings settings = DefaultProcessSettings();
  for (const Source& s : kSources) {
    CImageProcessor e(settings, TableOrder(), ScanStepFlags{});
    const fs::path source = dir / "src" / s.name;
    ASSERT_TRUE(e.ReadWholeFile(source));
    ASSERT_TRUE(e.ProcessImage(source, dir / "out", s.name, 0, true));
    EXPECT_NEAR(e.SkewAngle(), s.blank ? 0.0 : -s.turn, 0.051) << s.name;
    // The turned canvas is the result; a page found straight is its own result.
    if (e.SkewAngle() != 0.0f) {
      EXPECT_GT(e.Result().width, e.Planes().width) << s.name;
    } else {
      EXPECT_EQ(e.Result().width, e.Planes().width) << s.name;
    }
  }
}

TEST(DeskewPipeline, PaperAreaCorrectionFollowsThePaperEdges) {
  // A page lying turned on a dark scanner bed: the thresholded copy shows the
  // paper's edges as long lines.
  cv::Mat paper(1100, 800, CV_8UC1, cv::Scalar(250));
  cv::Mat bedded;
  cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(400, 550), 2.5, 1.0);
  rot.at<double>(0, 2) += 100;
  rot.at<double>(1, 2) += 100;
  cv::warpAffine(paper, bedded, rot, cv::Size(1000, 1300), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar(30));
  TempFolder dir;
  fs::create_directories(dir / "src");
  WriteSource(dir / "src" / "bed.png", BmpOf(bedded), ImageFormat::kPng);

  ProcessSettings settings = DefaultProcessSettings();
  settings.correct.on = 0;
  settings.correctbypaper.on = 1;
  settings.correct.keepsize = 1;  // applies to 校正 only
  CImageProcessor e(settings, TableOrder(), ScanStepFlags{});
  const fs::path source = dir / "src" / "bed.png";
  ASSERT_TRUE(e.ReadWholeFile(source));
  ASSERT_TRUE(e.ProcessImage(source, dir / "out", "bed.png", 0, true));
  EXPECT_NEAR(e.SkewAngle(), -2.5, 0.05);
  EXPECT_GT(e.Result().width, 1000);  // the turned canvas stays
  ASSERT_TRUE(e.WriteResults());
  EXPECT_TRUE(fs::exists(dir / "out" / "bed.png"));
}

}  // namespace
}  // namespace velodoc
