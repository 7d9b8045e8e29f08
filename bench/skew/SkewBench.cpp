// Speed of skew detection and deskew on one thread, against decoding and
// encoding the same page as JPEG: a 2480 x 3508 300-DPI grey text page turned
// by 3 degrees, and the pages without a peak (a photo, a blank page).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "analysis/SkewDetector.h"
#include "bench/analysis/PageFixtures.h"
#include "bench/imagefile/DecodeEncode.h"
#include "imaging/PixelOps.h"
#include "imaging/Rotation.h"
#include "platform/imagefile/ImageFile.h"

namespace velodoc::bench {
namespace {

// A book page: 40 lines of text with a line gap as high as the letters,
// margins of about 25 mm.
ImageBuffer BookPage() {
  ImageBuffer page(kA4Width, kA4Height, 8, 255);
  cv::Mat top(kA4Height, kA4Width, CV_8UC1, cv::Scalar(255));
  std::mt19937 rng(5);
  const char* words[] = {"the",  "page", "of",   "a",           "book",   "scanned",
                         "in",   "bulk", "with", "corrections", "deskew", "archive",
                         "text", "line", "and",  "more",        "words",  "here"};
  for (int line = 0; line < 40; ++line) {
    std::string text;
    while (text.size() < 52) {
      text += words[rng() % std::size(words)];
      text += ' ';
    }
    cv::putText(top, text, cv::Point(300, 420 + line * 72), cv::FONT_HERSHEY_SIMPLEX, 1.5, cv::Scalar(25), 3,
                cv::LINE_AA);
  }
  cv::Mat out = Header(page);
  cv::flip(top, out, 0);
  return page;
}

// Lines drop to the right by 3 degrees: the page is turned clockwise.
ImageBuffer Turned3(ImageBuffer source) {
  cv::Mat top;
  cv::flip(Header(source), top, 0);
  cv::Mat turned;
  cv::warpAffine(top, turned,
                 cv::getRotationMatrix2D(cv::Point2f(kA4Width / 2.0f, kA4Height / 2.0f), -3.0, 1.0),
                 top.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
  ImageBuffer page(kA4Width, kA4Height, 8, 255);
  cv::Mat out = Header(page);
  cv::flip(turned, out, 0);
  return page;
}

// A photograph-like page: smooth shapes and shading with fine grain, no lines
// of text.
ImageBuffer PhotoPage() {
  std::mt19937 rng(11);
  cv::Mat coarse(40, 28, CV_8UC1);
  for (int y = 0; y < coarse.rows; ++y)
    for (int x = 0; x < coarse.cols; ++x) coarse.at<uint8_t>(y, x) = static_cast<uint8_t>(rng() % 256);
  cv::Mat smooth;
  cv::resize(coarse, smooth, cv::Size(kA4Width, kA4Height), 0, 0, cv::INTER_CUBIC);
  cv::Mat grain(smooth.size(), CV_8UC1);
  cv::randn(grain, 0, 12);
  smooth += grain;
  ImageBuffer page(kA4Width, kA4Height, 8, 255);
  smooth.copyTo(Header(page));
  return page;
}

// The 3-degree book page as a scanner gives it in 1 bit (dark below 128), in
// grey: only 0 and 255.
ImageBuffer Bilevel(ImageBuffer page) {
  for (int y = 0; y < page.height; ++y) {
    uint8_t* row = page.Row(y);
    for (int x = 0; x < page.width; ++x) row[x] = row[x] < 128 ? 0 : 255;
  }
  return page;
}

ImageBuffer& Fixture(int which) {
  static ImageBuffer book = Turned3(BookPage());
  static ImageBuffer photo = PhotoPage();
  static ImageBuffer blank(kA4Width, kA4Height, 8, 255);
  static ImageBuffer dense = Turned3(TextPage().grey);
  static ImageBuffer upright = BookPage();
  static ImageBuffer bilevel = Bilevel(book);
  switch (which) {
    case 0: return book;
    case 1: return photo;
    case 2: return blank;
    case 3: return dense;
    case 5: return bilevel;
    default: return upright;
  }
}

// dense: lines closer than the projection methods accept (score below 0.15),
// so every method is tried. book0deg: the book page upright, as most scans
// come.
const char* FixtureName(int which) {
  static const char* kNames[] = {"book3deg", "photo", "blank", "dense3deg", "book0deg", "bilevel3deg"};
  return kNames[which];
}

SkewRequest RequestFor(ImageBuffer& page) {
  SkewRequest r;
  r.page.gray = page.Data();
  r.page.width = page.width;
  r.page.height = page.height;
  r.page.bitDepth = 8;
  r.page.dpi = 300;
  r.page.imageName = "bench.jpg";
  r.correct = DefaultProcessSettings().correct;
  return r;
}

struct OneThread {
  OneThread() : previous(cv::getNumThreads()) { cv::setNumThreads(1); }
  ~OneThread() { cv::setNumThreads(previous); }
  int previous;
};

// The reference: decoding the page's JPEG file and encoding it again.
void BM_JpegDecodeEncode(benchmark::State& state) {
  OneThread one;
  ImageBuffer& page = Fixture(0);
  const std::vector<BmpPaletteEntry> palette = GreyPalette();
  BmpView view{page.width, page.height, 8, 300, 300, palette, page.Data(), page.Stride()};
  EncodeOptions options;
  options.jpegQuality = DefaultProcessSettings().filesave.jpgquality;
  std::vector<uint8_t> file;
  EncodeImage(view, ImageFormat::kJpeg, options, file);
  ImageDecoder decoder;
  BmpImage decoded;
  std::vector<uint8_t> again;
  for (auto _ : state) {
    decoder.Decode(file, ImageFormat::kJpeg, decoded);
    EncodeImage(decoded.View(), ImageFormat::kJpeg, options, again);
    benchmark::DoNotOptimize(again.data());
  }
  state.counters["file_kb"] = static_cast<double>(file.size()) / 1024.0;
}
BENCHMARK(BM_JpegDecodeEncode)->Unit(benchmark::kMillisecond);

// The 1-bit page's file: CCITT G4 in TIFF, palette entry 0 black.
const std::vector<uint8_t>& BilevelFile() {
  static const std::vector<uint8_t> file = [] {
    const ImageBuffer& page = Fixture(5);
    const std::vector<uint8_t> bits = PackBilevel(page.Data(), page.width, page.height);
    // PackBilevel sets the dark pixels; with black as entry 0 they are the 0 bits.
    std::vector<uint8_t> inverted(bits.size());
    for (size_t i = 0; i < bits.size(); ++i) inverted[i] = static_cast<uint8_t>(~bits[i]);
    const std::vector<BmpPaletteEntry> palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    BmpView view{
        page.width, page.height, 1, 300, 300, palette, inverted.data(), BilevelRowStride(page.width)};
    EncodeOptions options;
    options.tiffCompression = kTiffCcittG4;
    std::vector<uint8_t> out;
    EncodeImage(view, ImageFormat::kTiff, options, out);
    return out;
  }();
  return file;
}

// The reference of the 1-bit page: decoding its G4 file and encoding it again.
void BM_G4DecodeEncode(benchmark::State& state) {
  OneThread one;
  const std::vector<uint8_t>& file = BilevelFile();
  EncodeOptions options;
  options.tiffCompression = kTiffCcittG4;
  for (auto _ : state) bench::DecodeAndEncode(state, file, ImageFormat::kTiff, options);
  state.counters["file_kb"] = static_cast<double>(file.size()) / 1024.0;
}
BENCHMARK(BM_G4DecodeEncode)->Unit(benchmark::kMillisecond);

// Deskewing the 1-bit page as a batch does between reading and writing it:
// its G4 file decoded and unpacked to grey, the detection with the default
// settings, the turn, the packing at 128 and the G4 file written.
void BM_BilevelDeskew(benchmark::State& state) {
  OneThread one;
  const std::vector<uint8_t>& file = BilevelFile();
  EncodeOptions options;
  options.tiffCompression = kTiffCcittG4;
  const std::vector<BmpPaletteEntry> palette = {{255, 255, 255, 255}, {0, 0, 0, 255}};
  ImageDecoder decoder;
  BmpImage decoded;
  ImageBuffer grey, turned;
  std::vector<uint8_t> again;
  SkewResult result;
  const ProcessSettings::Correct c = DefaultProcessSettings().correct;
  for (auto _ : state) {
    decoder.Decode(file, ImageFormat::kTiff, decoded);
    GreyFromBilevel(decoded.pixels.data(), decoded.Stride(), decoded.Width(), decoded.Height(), 0, 255, grey);
    SkewRequest request = RequestFor(grey);
    request.page.imageName = "bench.tif";
    CSkewDetector detector;
    result = detector.DetectSkewAngle(request, c.angle, c.method);
    const RotationPage turnPage{grey.Data(), nullptr, grey.width, grey.height, 8, 1};
    RotateByAngle(turnPage, -result.angle, c.fillcolor, c.inter, c.fillcolor, false, turned);
    const std::vector<uint8_t> bits = PackBilevel(turned.Data(), turned.width, turned.height);
    const BmpView view{turned.width, turned.height, 1,           300,
                       300,          palette,       bits.data(), BilevelRowStride(turned.width)};
    EncodeImage(view, ImageFormat::kTiff, options, again);
    benchmark::DoNotOptimize(again.data());
  }
  state.counters["angle"] = result.angle;
  state.counters["method"] = result.method;
}
BENCHMARK(BM_BilevelDeskew)->Unit(benchmark::kMillisecond);

// Detection with the default settings, then the turn by the negated angle
// (white fill, bilinear), as the deskew step does on a grey page.
void BM_DetectAndRotate(benchmark::State& state) {
  OneThread one;
  const int which = static_cast<int>(state.range(0));
  ImageBuffer& page = Fixture(which);
  SkewRequest request = RequestFor(page);
  request.correct.autotryother = static_cast<int>(state.range(1));
  const RotationPage turnPage{page.Data(), nullptr, page.width, page.height, 8, 8};
  SkewResult result;
  ImageBuffer turned;
  for (auto _ : state) {
    CSkewDetector detector;
    result = detector.DetectSkewAngle(request, request.correct.angle, request.correct.method);
    RotateByAngle(turnPage, -result.angle, 1, 0, 1, false, turned);
    benchmark::DoNotOptimize(turned.Data());
  }
  state.SetLabel(std::string(FixtureName(which)) + "/autotry" + std::to_string(state.range(1)));
  state.counters["angle"] = result.angle;
  state.counters["method"] = result.method;
}
// autotryother 1 (the default) measures the line segments first; 2 goes to
// the text methods first.
BENCHMARK(BM_DetectAndRotate)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 2}})->Unit(benchmark::kMillisecond);

// The parts: the line segments (and OpenCV's detector with the same vote,
// the reference), one projection method, the text mask, the turn.
void BM_Part(benchmark::State& state) {
  OneThread one;
  const int part = static_cast<int>(state.range(0));
  const int which = static_cast<int>(state.range(1));
  ImageBuffer& page = Fixture(which);
  const SkewRequest request = RequestFor(page);
  const RotationPage turnPage{page.Data(), nullptr, page.width, page.height, 8, 8};
  ImageBuffer scratch;
  for (auto _ : state) {
    CSkewDetector detector;
    float angle = 0, score = 0;
    switch (part) {
      case 0: detector.DetectSkewByLines(request); break;
      case 1: detector.RunSkewMethod(request, 5, 0, false, angle, score); break;
      case 2: detector.RunSkewMethod(request, 5, 1, false, angle, score); break;
      case 3: {
        CTextMaskBuilder builder;
        builder.Build({BufferViewOf(page, nullptr, 300), 160});
        break;
      }
      case 4: MakeOtsuMask(page.Data(), page.width, page.height, scratch); break;
      case 5: RotateByAngle(turnPage, 3.0, 1, 0, 1, false, scratch); break;
      case 6: {
        // The reference: OpenCV's detector and the same vote.
        std::vector<DetectedSegment> segments;
        FindLineSegments(page.Data(), page.width, page.height, segments);
        benchmark::DoNotOptimize(VoteLineSegments(segments, page.width, page.height, 300, 10, 0.05f).angle);
        break;
      }
    }
    benchmark::DoNotOptimize(scratch.Data());
  }
  static const char* kNames[] = {"lines",     "otsu_search", "textmask_search", "textmask_build",
                                 "otsu_mask", "turn",        "lines_opencv"};
  state.SetLabel(std::string(kNames[part]) + "/" + FixtureName(which));
}
BENCHMARK(BM_Part)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0}})
    ->Args({0, 1})
    ->Args({6, 0})
    ->Args({6, 1})
    ->Args({6, 2})
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({2, 4})
    ->Args({0, 2})
    ->Args({0, 5})
    ->Args({1, 5})
    ->Args({2, 5})
    ->Args({5, 5})
    ->Unit(benchmark::kMillisecond);

// One projection method on its own at a maximum angle, with the levelled
// copy made beforehand for method 2: where the time of a page without a peak
// goes.
void BM_Method(benchmark::State& state) {
  OneThread one;
  const int which = static_cast<int>(state.range(0));
  const int method = static_cast<int>(state.range(1));
  const int maxAngle = static_cast<int>(state.range(2));
  ImageBuffer& page = Fixture(which);
  SkewRequest request = RequestFor(page);
  ImageBuffer levelled = page;
  AutoLevels(levelled.Data(), levelled.width, levelled.height, 1.0f, 1.0f);
  request.levelledPlane = levelled.Data();
  for (auto _ : state) {
    CSkewDetector detector;
    float angle = 0, score = 0;
    detector.RunSkewMethod(request, maxAngle, method, false, angle, score);
    benchmark::DoNotOptimize(angle);
  }
  state.SetLabel(std::string(FixtureName(which)) + "/method" + std::to_string(method) + "/max" +
                 std::to_string(maxAngle));
}
BENCHMARK(BM_Method)->ArgsProduct({{1, 2}, {0, 1, 2}, {5, 30}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc::bench

BENCHMARK_MAIN();
