#pragma once
// Test support for the TWAIN layer: a folder of generated pages behind the
// virtual scanner, with its virtual.conf, and the DSM pointed at it alone.
#include <memory>
#include <string>
#include <vector>

#include "../imagefile/LibraryReaders.h"
#include "scan/twain/SourceSession.h"

namespace velodoc::testing {

class VirtualScanner {
 public:
  // `pages` generated pages of that geometry and depth, saved as BMP files
  // page_01.bmp …; `conf` the lines of virtual.conf.
  VirtualScanner(std::vector<std::string> conf = {}, int pages = 2, int width = 40, int height = 30,
                 int bits = 24, int dpi = 300);
  ~VirtualScanner();
  VirtualScanner(const VirtualScanner&) = delete;
  VirtualScanner& operator=(const VirtualScanner&) = delete;

  const std::vector<BmpImage>& Pages() const { return m_pages; }

  // A scanning object with the DSM and the scanner open (state 4).
  std::unique_ptr<TwainAppCMD> Open() const;

  TempFolder folder;  // the scanner's pages
  TempFolder config;  // the default-source file
  TempFolder out;     // where transfers write

 private:
  std::vector<BmpImage> m_pages;
};

// The scanner's settings for one batch: pixel type (with its depth),
// transfer mechanism, file format and compression; false when a set failed.
bool Configure(TwainAppCMD& app, TW_UINT16 pixelType, TW_UINT16 mechanism, TW_UINT16 fileFormat = TWFF_TIFF,
               TW_UINT16 compression = TWCP_NONE);

// The page the scanner delivers for a source page at a pixel type (no
// resampling), top row first: 3 bytes (RGB) a pixel for colour, 1 otherwise
// (0 or 255 for 1 bit).
std::vector<uint8_t> ExpectedPixels(const BmpImage& source, TW_UINT16 pixelType);

}  // namespace velodoc::testing
