#pragma once
// Test support for the engine: source files written with the kit or by hand,
// and the frame loop the pipeline runs, reduced to saving each decoded page.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Files.h"
#include "engine/ImageProcessor.h"
#include "tests/imagefile/LibraryReaders.h"

namespace velodoc::testing {

// Writes `page` to `path` in `format` through the kit.
inline void WriteSource(const fs::path& path, const BmpImage& page, ImageFormat format,
                        const EncodeOptions& options = {}) {
  std::vector<uint8_t> bytes;
  if (!EncodeImage(page.View(), format, options, bytes)) throw std::runtime_error("encode");
  WriteBytes(path, bytes);
}

// A BMP file with a 40-byte header, the given palette and rows as stored.
inline std::vector<uint8_t> HandMadeBmp(int width, int height, int bits,
                                        const std::vector<BmpPaletteEntry>& palette,
                                        const std::vector<uint8_t>& rows, int pixelsPerMetre = 0) {
  BmpFileHeader fh;
  BmpInfoHeader ih;
  ih.width = width;
  ih.height = height;
  ih.bitCount = static_cast<uint16_t>(bits);
  ih.coloursUsed = static_cast<uint32_t>(palette.size());
  ih.xPelsPerMeter = ih.yPelsPerMeter = pixelsPerMetre;
  fh.pixelOffset = kBmpHeadersSize + static_cast<uint32_t>(4 * palette.size());
  fh.fileSize = fh.pixelOffset + static_cast<uint32_t>(rows.size());
  std::vector<uint8_t> out(fh.fileSize);
  std::memcpy(out.data(), &fh, 14);
  std::memcpy(out.data() + 14, &ih, 40);
  if (!palette.empty()) std::memcpy(out.data() + 54, palette.data(), 4 * palette.size());
  std::memcpy(out.data() + fh.pixelOffset, rows.data(), rows.size());
  return out;
}

// What the pipeline leaves for saving when no operation changes the page: the
// colour plane for a colour page kept in colour, else the grey plane (here a
// copy, so the planes stay for the test to look at).
inline void UseDecodedPageAsResult(CImageProcessor& e) {
  if (e.Planes().srcBitCount == 24 && e.Settings().filesave.retaincolor) {
    e.SetResult(ImageBuffer(e.Planes().color));
    e.SetOutputBits(24);
  } else {
    e.SetResult(ImageBuffer(e.Planes().gray));
    e.SetOutputBits(e.Planes().srcBitCount == 1 ? 1 : 8);
  }
}

// The frame loop: decode a frame, leave its result, write it to the
// temporary folder when the source has several frames, go on to the next.
// False when a frame cannot be decoded or written (the file then counts as
// undecodable and its frames are gone).
inline bool RunFrames(CImageProcessor& e, const fs::path& source) {
  if (!e.ReadWholeFile(source) || !e.LoadImageFile(source, true)) return false;
  for (;;) {
    UseDecodedPageAsResult(e);
    if (e.Source().frameCount > 1 && !e.SaveFrameToTemp()) {
      e.RemoveTempFrames();
      return false;
    }
    if (!e.HasMoreFrames()) return true;
    if (!e.LoadNextFrame(source)) return false;
  }
}

// The first bytes of a file tell its format.
inline ImageFormat SniffFormat(const std::vector<uint8_t>& b) {
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8) return ImageFormat::kJpeg;
  if (b.size() >= 8 && b[0] == 0x89 && b[1] == 'P') return ImageFormat::kPng;
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ImageFormat::kBmp;
  if (b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M')))
    return ImageFormat::kTiff;
  return ImageFormat::kUnknown;
}

inline size_t FileCount(const fs::path& dir) {
  size_t n = 0;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) ++n;
  return n;
}

// A three-page TIFF in src/ with its engine writing to out/.
struct TiffDocument {
  TempFolder dir;
  fs::path source;
  std::vector<BmpImage> pages;

  // Page 0 bilevel G4 at 300 DPI, page 1 colour JPEG at 200, page 2 grey LZW
  // at 150: a mixed document.
  explicit TiffDocument(const std::string& name = "doc.tif") {
    fs::create_directory(dir / "src");
    source = dir / "src" / name;
    pages.push_back(MakePage(60, 40, 1, 300));
    pages.push_back(MakePage(61, 41, 24, 200, true));
    pages.push_back(MakePage(62, 42, 8, 150));
    const int compressions[] = {kTiffCcittG4, kTiffJpeg, kTiffLzw};
    TiffPageWriter w;
    if (!w.Open(source)) throw std::runtime_error("open");
    for (int i = 0; i < 3; ++i) {
      EncodeOptions o;
      o.tiffCompression = compressions[i];
      o.jpegQuality = 90;
      if (!w.AppendPage(pages[i].View(), o)) throw std::runtime_error("append");
    }
    if (!w.Close()) throw std::runtime_error("close");
  }

  std::unique_ptr<CImageProcessor> Engine() const {
    auto e = std::make_unique<CImageProcessor>();
    e->SetSourcePath(source);
    e->Target().folder = dir / "out";
    e->Target().name = PathToUtf8(source.filename());
    return e;
  }
  fs::path Out(const std::string& name) const { return dir / "out" / name; }
  fs::path TempFolderPath() const { return dir / "out" / (PathToUtf8(source.stem()) + "_tmpformultiframe"); }
};

// A document whose second frame cannot be decoded: its (JPEG) strips are
// overwritten with zeros.
inline void BreakSecondFrame(const fs::path& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  ASSERT_TRUE(TIFFSetDirectory(tif, 1));
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets));
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts));
  std::vector<std::pair<uint64_t, uint64_t>> strips;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) strips.emplace_back(offsets[s], counts[s]);
  TIFFClose(tif);
  auto bytes = ReadBytes(path);
  for (auto [at, n] : strips) std::fill_n(bytes.begin() + static_cast<long>(at), n, 0);
  WriteBytes(path, bytes);
}

}  // namespace velodoc::testing
