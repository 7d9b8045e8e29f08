#pragma once
// Test support for the engine: source files written with the kit or by hand,
// and the frame loop the pipeline runs, reduced to saving each decoded page.
#include <cstdint>
#include <cstring>
#include <filesystem>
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
// colour plane for a colour page kept in colour, else the grey plane.
inline void UseDecodedPageAsResult(CImageProcessor& e) {
  if (e.m_nSrcBitCount == 24 && e.m_settings.filesave.retaincolor) {
    e.SetResult(e.m_color.Data(), e.m_nWidth, e.m_nHeight);
    e.m_nOutputBits = 24;
  } else {
    e.SetResult(e.m_gray.Data(), e.m_nWidth, e.m_nHeight);
    e.m_nOutputBits = e.m_nSrcBitCount == 1 ? 1 : 8;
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
    if (e.m_nFrameCount > 1 && !e.SaveFrameToTemp()) {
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

}  // namespace velodoc::testing
