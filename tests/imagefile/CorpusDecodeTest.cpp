// Real scanned pages of the shared corpus (skipped when it is absent): every
// JPEG, PNG and TIFF page decodes at the size its manifest gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/imagefile/ImageFile.h"
#include "tests/imagefile/LibraryReaders.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

// The manifest's format column ("JPEG", "PNG", "TIFF/group4", ...): a file's
// name does not always tell (one ".tif" page is a JPEG file).
// The manifest's format column ("JPEG", "PNG", "TIFF/group4", ...) when it has
// one (one ".tif" page is a JPEG file), else the extension.
ImageFormat FormatOf(const std::string& format, const fs::path& file) {
  std::string f = format;
  if (f.empty()) {
    f = file.extension().string();
    for (char& c : f) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    f = f == ".JPG" ? "JPEG" : (f == ".TIF" ? "TIFF" : f.substr(f.empty() ? 0 : 1));
  }
  if (f.rfind("JPEG", 0) == 0) return ImageFormat::kJpeg;
  if (f.rfind("PNG", 0) == 0) return ImageFormat::kPng;
  if (f.rfind("TIFF", 0) == 0) return ImageFormat::kTiff;
  if (f.rfind("BMP", 0) == 0) return ImageFormat::kBmp;
  return ImageFormat::kUnknown;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cols;
  std::stringstream ss(line);
  for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
  return cols;
}

TEST(CorpusDecode, EveryPageDecodesAtItsManifestSize) {
  const fs::path corpus = VELODOC_CORPUS;
  int decoded = 0;
  for (const char* folder : {"scans", "zh"}) {
    std::ifstream manifest(corpus / folder / "MANIFEST.tsv");
    if (!manifest) continue;
    std::string line;
    std::getline(manifest, line);
    const auto names = SplitTabs(line);
    auto column = [&](const char* name) {
      const auto it = std::find(names.begin(), names.end(), name);
      return it == names.end() ? -1 : static_cast<int>(it - names.begin());
    };
    const int fileCol = column("file"), widthCol = column("width"), heightCol = column("height");
    const int formatCol = column("format");
    ASSERT_TRUE(fileCol >= 0 && widthCol >= 0 && heightCol >= 0);
    while (std::getline(manifest, line)) {
      const auto cols = SplitTabs(line);
      if (static_cast<int>(cols.size()) <= std::max({fileCol, widthCol, heightCol, formatCol})) continue;
      const fs::path file = corpus / folder / cols[fileCol];
      const ImageFormat format = FormatOf(formatCol >= 0 ? cols[formatCol] : "", file);
      if (format == ImageFormat::kUnknown || !fs::exists(file)) continue;
      ImageDecoder decoder;
      BmpImage page;
      ASSERT_TRUE(decoder.Decode(ReadBytes(file), format, page)) << file << ": " << decoder.Error();
      EXPECT_EQ(page.Width(), std::stoi(cols[widthCol])) << file;
      EXPECT_EQ(page.Height(), std::stoi(cols[heightCol])) << file;
      EXPECT_GE(decoder.XDpi(), 1) << file;
      ++decoded;
    }
  }
  if (decoded == 0) GTEST_SKIP() << "no corpus at " << corpus;
}

}  // namespace
}  // namespace velodoc
