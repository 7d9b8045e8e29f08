#pragma once
// Test support: generated pages, and files read back or written with libtiff,
// libpng and libjpeg called directly (not through the kit), so the kit's files
// are checked by the libraries themselves.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/imagefile/ImageFile.h"

namespace velodoc::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const fs::path& Path() const { return m_path; }
  fs::path operator/(const std::string& name) const { return m_path / name; }

 private:
  fs::path m_path;
};

// A page of the given depth with a pattern that exercises every byte of a row
// (odd widths exercise the row padding). smooth: gentle gradients, for lossy
// formats. 1 bit: palette white-then-black unless blackFirst; 8 bits: the
// grey ramp.
BmpImage MakePage(int width, int height, int bits, int dpi, bool smooth = false, bool blackFirst = false);

// RGB of a pixel of a BMP-form page, (x, y) counted from the top row.
std::array<uint8_t, 3> PageRgb(const BmpImage& page, int x, int yFromTop);

std::vector<uint8_t> ReadBytes(const fs::path& path);
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes);

// ---- libtiff ----
struct TiffDirectory {
  uint32_t width = 0, height = 0;
  uint16_t bitsPerSample = 0, samplesPerPixel = 0, photometric = 0, compression = 0;
  float xResolution = 0, yResolution = 0;
  uint16_t resolutionUnit = 0;
  std::vector<uint32_t> rgba;  // libtiff's RGBA reading, top row first
  std::vector<uint8_t> jpegTables;
};
std::vector<TiffDirectory> ReadTiffWithLibtiff(const fs::path& path);

// Pages written with libtiff directly. `rows` are top row first, packed.
struct TiffFixturePage {
  uint32_t width = 0, height = 0;
  uint16_t bitsPerSample = 8, samplesPerPixel = 1, photometric = 1, compression = 1;
  uint16_t planar = 1;
  uint32_t tileWidth = 0, tileHeight = 0;  // 0: strips
  float xResolution = 0, yResolution = 0;  // 0: no resolution tags
  uint16_t resolutionUnit = 2;
  std::vector<uint16_t> colourMap;  // 3 * 2^bps entries for palette pages
  std::vector<uint8_t> rows;        // contiguous; planar 2: plane after plane
};
void WriteTiffWithLibtiff(const fs::path& path, const std::vector<TiffFixturePage>& pages);

// ---- libpng ----
struct PngRead {
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  bool hasPhys = false;
  uint32_t xPpm = 0, yPpm = 0;
  int physUnit = 0;
  std::vector<uint8_t> rgb;  // expanded to 8-bit RGB, top row first
};
bool ReadPngWithLibpng(const std::vector<uint8_t>& bytes, PngRead& out);

struct PngFixture {
  uint32_t width = 0, height = 0;
  int bitDepth = 8, colourType = 0;
  bool interlaced = false;
  std::vector<uint8_t> palette;  // r, g, b triples
  int physPpm = 0;               // 0: no pHYs
  std::vector<uint8_t> rows;     // packed rows, top first
};
std::vector<uint8_t> WritePngWithLibpng(const PngFixture& f);

// ---- libjpeg ----
struct JpegRead {
  uint32_t width = 0, height = 0;
  int components = 0;
  int densityUnit = 0, xDensity = 0, yDensity = 0;
  std::array<uint16_t, 64> luminanceTable{};
  std::vector<uint8_t> rgb;  // top row first (grey repeated for grey files)
};
bool ReadJpegWithLibjpeg(const std::vector<uint8_t>& bytes, JpegRead& out);

// The luminance quantisation table libjpeg itself builds for a quality.
std::array<uint16_t, 64> LibjpegLuminanceTable(int quality);
// The first quantisation table of an abbreviated table stream (JPEGTABLES).
bool TablesStreamLuminanceTable(const std::vector<uint8_t>& tables, std::array<uint16_t, 64>& out);

struct JpegFixture {
  uint32_t width = 0, height = 0;
  int components = 3;  // 1 grey, 3 RGB, 4 CMYK (written with an Adobe marker)
  int densityUnit = 0, xDensity = 1, yDensity = 1;
  bool progressive = false;
  bool arithmetic = false;  // arithmetic coding instead of Huffman
  int quality = 90;
  std::vector<uint8_t> samples;  // top row first, `components` bytes a pixel
};
std::vector<uint8_t> WriteJpegWithLibjpeg(const JpegFixture& f);

}  // namespace velodoc::testing
