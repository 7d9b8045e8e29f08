/*
 * Writes generated pages and a configuration file into a temporary folder, registers a source
 * provider for that folder, and opens it through the scanning object up to state 4. The providers
 * are global to the process, so the destructor resets them. The pages stay in memory as well, so
 * that a test can turn one into plain pixels and compare it with what a transfer wrote.
 */
#include "TwainTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/Files.h"
#include "platform/twain/VirtualSource.h"

namespace velodoc::testing {

VirtualScanner::VirtualScanner(std::vector<std::string> conf, int pages, int width, int height, int bits,
                               int dpi) {
  // The XOR value grows with the page number, 17 for the first page and 34 for the second, so
  // pages delivered in the wrong order show up.
  for (int i = 0; i < pages; ++i) {
    BmpImage page = MakePage(width, height, bits, dpi);
    // Each page its own: a different first row.
    for (int64_t x = 0; x < page.Stride(); ++x)
      page.Row(page.Height() - 1)[x] ^= static_cast<uint8_t>(17 * (i + 1));
    char name[32];
    std::snprintf(name, sizeof name, "page_%02d.bmp", i + 1);
    EXPECT_TRUE(SaveImage(page.View(), ImageFormat::kBmp, {}, folder / name));
    m_pages.push_back(std::move(page));
  }
  std::ofstream file(folder / twain::kVirtualConfigFile);
  for (const std::string& line : conf) file << line << "\n";
  file.close();
  // The provider captures a copy of the path, so it holds no reference to this object.
  const fs::path dir = folder.Path();
  twain::SetSourceProviders(
      {[dir] { return std::vector<twain::SourceEntry>{twain::VirtualSourceEntry(dir)}; }});
  twain::SetDefaultSourceFolder(config.Path());
}

VirtualScanner::~VirtualScanner() {
  // This runs before the members are destroyed, so the provider is gone before the page folder is.
  twain::ResetSourceProviders();
}

std::unique_ptr<TwainAppCMD> VirtualScanner::Open() const {
  auto app = std::make_unique<TwainAppCMD>(nullptr);
  app->OpenDsm();
  EXPECT_EQ(app->m_DSMState, 3);
  EXPECT_EQ(app->m_DataSources.size(), 1u);
  // EXPECT does not stop the function, so an empty list has to be kept from being indexed.
  if (!app->m_DataSources.empty()) app->OpenSource(static_cast<int32_t>(app->m_DataSources[0].Id));
  EXPECT_EQ(app->m_DSMState, 4);
  app->m_SavePath = PathToUtf8(out.Path());
  return app;
}

bool Configure(TwainAppCMD& app, TW_UINT16 pixelType, TW_UINT16 mechanism, TW_UINT16 fileFormat,
               TW_UINT16 compression) {
  const TW_UINT16 depth = pixelType == TWPT_RGB ? 24 : pixelType == TWPT_GRAY ? 8 : 1;
  // The chain stops at the first set that fails; those made before it stay in force.
  return app.SetCapabilityOneValue(ICAP_PIXELTYPE, pixelType, TWTY_UINT16) == TWRC_SUCCESS &&
         app.SetCapabilityOneValue(ICAP_BITDEPTH, depth, TWTY_UINT16) == TWRC_SUCCESS &&
         app.SetCapabilityOneValue(ICAP_XFERMECH, mechanism, TWTY_UINT16) == TWRC_SUCCESS &&
         app.SetCapabilityOneValue(ICAP_IMAGEFILEFORMAT, fileFormat, TWTY_UINT16) == TWRC_SUCCESS &&
         app.SetCapabilityOneValue(ICAP_COMPRESSION, compression, TWTY_UINT16) == TWRC_SUCCESS;
}

std::vector<uint8_t> ExpectedPixels(const BmpImage& source, TW_UINT16 pixelType) {
  std::vector<uint8_t> out;
  for (int y = 0; y < source.Height(); ++y) {
    for (int x = 0; x < source.Width(); ++x) {
      const auto rgb = PageRgb(source, x, y);
      // The cast cuts the fraction off: pure red gives 76.245, so 76 and black at 1 bit, while
      // pure green gives 149 and white.
      const auto grey = static_cast<uint8_t>(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]);
      if (pixelType == TWPT_RGB) {
        out.insert(out.end(), rgb.begin(), rgb.end());
      } else if (pixelType == TWPT_GRAY) {
        out.push_back(grey);
      } else {
        out.push_back(grey >= 128 ? 255 : 0);
      }
    }
  }
  return out;
}

}  // namespace velodoc::testing
