// codec_floor SRC DST
// codec_floor --make grey-jpeg|colour-jpeg|g4 DST FILE...
//
// The first form is the floor a batch is measured against: every JPEG, TIFF,
// PNG and BMP file of SRC is read, decoded by the image file kit and encoded
// again in its own format (JPEG at the default quality, TIFF with its own
// compression) into DST, one file after another on one thread.
//
// The second form makes a measuring set: each FILE as a 300-DPI A4 page
// (2480 x 3508, the page centred on white, cut where it is larger) in grey,
// written as a grey JPEG or as a 1-bit CCITT G4 TIFF (dark below 128), or in
// colour as a colour JPEG.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/imagefile/ScanPage.h"
#include "core/Files.h"
#include "core/ProcessSettings.h"
#include "platform/imagefile/ImageFile.h"

using namespace velodoc;

namespace {

constexpr uint64_t kReadLimit = uint64_t{1} << 30;

bool DecodeFile(const fs::path& path, ImageDecoder& decoder, BmpImage& page) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, kReadLimit)) return false;
  return decoder.Decode(bytes, ImageFormatOfName(path), page);
}

int Floor(const fs::path& src, const fs::path& dst) {
  std::error_code ec;
  fs::create_directories(dst, ec);
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(src, ec)) {
    if (e.is_regular_file() && ImageFormatOfName(e.path()) != ImageFormat::kUnknown)
      files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ImageDecoder decoder;
  BmpImage page;
  int done = 0;
  for (const fs::path& file : files) {
    if (!DecodeFile(file, decoder, page)) {
      std::fprintf(stderr, "cannot decode %s\n", PathToUtf8(file).c_str());
      continue;
    }
    EncodeOptions options;
    options.jpegQuality = DefaultProcessSettings().filesave.jpgquality;
    options.tiffCompression = decoder.TiffCompression();
    if (!SaveImage(page.View(), ImageFormatOfName(file), options, dst / file.filename())) {
      std::fprintf(stderr, "cannot write %s\n", PathToUtf8(file.filename()).c_str());
      continue;
    }
    ++done;
  }
  std::printf("pages: %d\n", done);
  return 0;
}

int Make(const std::string& kind, const fs::path& dst, const std::vector<fs::path>& sources) {
  const bool g4 = kind == "g4", colour = kind == "colour-jpeg";
  if (!g4 && !colour && kind != "grey-jpeg") return 2;
  std::error_code ec;
  fs::create_directories(dst, ec);
  ImageDecoder decoder;
  for (const fs::path& source : sources) {
    BmpImage in;
    if (!DecodeFile(source, decoder, in)) {
      std::fprintf(stderr, "cannot decode %s\n", PathToUtf8(source).c_str());
      continue;
    }
    BmpImage out = OnA4Page(in, colour);
    if (g4) {
      out = BilevelOf(out);
      if (out.Empty()) return 1;
    }
    EncodeOptions options;
    options.jpegQuality = DefaultProcessSettings().filesave.jpgquality;
    options.tiffCompression = kTiffCcittG4;
    fs::path name = source.filename();
    name.replace_extension(g4 ? ".tif" : ".jpg");
    if (!SaveImage(out.View(), g4 ? ImageFormat::kTiff : ImageFormat::kJpeg, options, dst / name)) {
      std::fprintf(stderr, "cannot write %s\n", PathToUtf8(name).c_str());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && !std::strcmp(argv[1], "--make")) {
    std::vector<fs::path> sources;
    for (int i = 4; i < argc; ++i) sources.push_back(PathFromUtf8(argv[i]));
    return Make(argv[2], PathFromUtf8(argv[3]), sources);
  }
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: codec_floor SRC DST | codec_floor --make grey-jpeg|colour-jpeg|g4 DST FILE...\n");
    return 2;
  }
  return Floor(PathFromUtf8(argv[1]), PathFromUtf8(argv[2]));
}
