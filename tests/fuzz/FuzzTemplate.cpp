// A template's text through the template reader, applied as the template
// window applies it, then three small pages (a 1-bit G4 TIFF, a grey PNG and a
// colour JPEG) run with its operations and written as a batch writes them.
// Whatever the text holds, no page may crash, hang or read or write outside
// a buffer.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Files.h"
#include "core/Operations.h"
#include "engine/ImageProcessor.h"
#include "platform/imagefile/ImageFile.h"
#include "settings/TemplateFiles.h"

namespace {

using namespace velodoc;
namespace fs = std::filesystem;

constexpr int kWidth = 240;
constexpr int kHeight = 320;
constexpr int kDpi = 200;

// The grey and BGR colour of the page at (x, y), y from the top: paper with
// a black band on the left and at the top, lines of small dark blocks for
// text, a binding hole, a red stamp and a coloured picture.
struct Pixel {
  uint8_t b, g, r;
};
Pixel PagePixel(int x, int y) {
  auto inCircle = [&](int cx, int cy, int radius) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  };
  if (x < 8 || y < 6) return {20, 20, 20};
  if (inCircle(18, 160, 6)) return {12, 12, 12};
  if (inCircle(175, 255, 28) && !inCircle(175, 255, 22)) return {50, 45, 215};
  if (x >= 40 && x < 110 && y >= 230 && y < 300)
    return {static_cast<uint8_t>(90 + x), static_cast<uint8_t>(60 + y / 3),
            static_cast<uint8_t>(200 - x / 2)};
  const int line = (y - 40) / 18;
  if (y >= 40 && line < 10 && (y - 40) % 18 < 9 && x >= 30 && x < 215 && (x - 30) % 12 < 9)
    return {35, 35, 35};
  return {228, 236, 240};
}

uint8_t GreyOf(Pixel p) {
  return static_cast<uint8_t>((p.r * 299 + p.g * 587 + p.b * 114) / 1000);
}

BmpImage MakePage(int bits) {
  BmpImage page;
  std::vector<BmpPaletteEntry> palette;
  if (bits == 1) palette = {BmpPaletteEntry{0, 0, 0, 0}, BmpPaletteEntry{255, 255, 255, 0}};
  if (bits == 8) palette = GreyPalette();
  if (!page.Allocate(kWidth, kHeight, bits, palette, kDpi, kDpi)) std::abort();
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = page.Row(kHeight - 1 - y);  // rows are stored bottom-up
    for (int x = 0; x < kWidth; ++x) {
      const Pixel p = PagePixel(x, y);
      if (bits == 24) {
        row[3 * x] = p.b;
        row[3 * x + 1] = p.g;
        row[3 * x + 2] = p.r;
      } else if (bits == 8) {
        row[x] = GreyOf(p);
      } else if (GreyOf(p) >= 128) {
        row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return page;
}

// The three sources, written once into a folder of this process.
struct Sources {
  fs::path folder;
  fs::path out;
  std::vector<fs::path> pages;

  Sources() {
    folder = fs::temp_directory_path() / ("velodoc_fuzz_template_" + std::to_string(::getpid()));
    out = folder / "out";
    fs::create_directories(out);
    Write(MakePage(1), ImageFormat::kTiff, "bilevel.tif");
    Write(MakePage(8), ImageFormat::kPng, "grey.png");
    Write(MakePage(24), ImageFormat::kJpeg, "colour.jpg");
  }
  ~Sources() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  void Write(const BmpImage& page, ImageFormat format, const char* name) {
    EncodeOptions options;
    options.tiffCompression = format == ImageFormat::kTiff ? kTiffCcittG4 : kTiffCompressionAuto;
    pages.push_back(folder / name);
    if (!SaveImage(page.View(), format, options, pages.back())) std::abort();
  }
};

const Sources& TheSources() {
  static const Sources sources;
  return sources;
}

// One page as a batch worker runs it and the window thread then saves it.
void RunPage(const ProcessSettings& settings, const fs::path& source, const fs::path& out) {
  CImageProcessor e(settings,
                    std::vector<OperationOrderEntry>(OperationTable().begin(), OperationTable().end()),
                    ScanStepFlags{});
  e.SetSourcePath(source);
  if (!e.ReadWholeFile(source) || !e.ProcessImage(source, out, PathToUtf8(source.filename()), 0, true))
    return;
  if (e.DocumentIsBlank())
    e.DeleteBlankPageOutput();
  else
    e.WriteResults();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Sources& sources = TheSources();
  TemplateState state;
  const TemplateRead read =
      ReadTemplateText(std::string_view(reinterpret_cast<const char*>(data), size), state);
  if (!read.settings) return 0;
  // A fixed output size of up to 32768 pixels a side, or an A2 paper at 600
  // DPI, is a request the window keeps; here the canvas stays within 1000
  // pixels a side or an A3 paper, so that every input runs in a moment and
  // under the replay's allocation limit.
  state.settings.output.widpixel = std::min(state.settings.output.widpixel, 1000);
  state.settings.output.heipixel = std::min(state.settings.output.heipixel, 1000);
  state.settings.output.rangemax = std::min(state.settings.output.rangemax, 1);
  for (const fs::path& page : sources.pages) RunPage(state.settings, page, sources.out);
  return 0;
}
