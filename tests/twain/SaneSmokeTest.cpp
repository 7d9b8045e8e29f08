// The SANE source on SANE's "test" backend, under a configuration of its
// own; skipped where the backend is not installed. SANE reads its
// configuration once per process, so each test needs a process of its own
// (as CTest runs them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "TwainTestSupport.h"
#include "core/Files.h"
#include "platform/twain/SaneSource.h"

namespace velodoc::testing {
namespace {

// A SANE configuration with the test backend alone, its bed large enough
// for A4, and `extra` lines for test.conf.
class SaneTestBackend {
 public:
  explicit SaneTestBackend(const std::vector<std::string>& extra = {}) {
    std::ofstream(dir / "dll.conf") << "test\n";
    std::ofstream conf(dir / "test.conf");
    conf << "number_of_devices 1\nmode Gray\ndepth 8\nresolution 50\n"
         << "geometry_min 0.0\ngeometry_max 300.0\ngeometry_quant 1.0\n";
    for (const std::string& line : extra) conf << line << "\n";
    conf.close();
    ::setenv("SANE_CONFIG_DIR", dir.Path().c_str(), 1);
    twain::SetSourceProviders({twain::SaneSources});
    twain::SetDefaultSourceFolder(config.Path());
  }
  ~SaneTestBackend() { twain::ResetSourceProviders(); }

  TempFolder dir, config, out;
};

#define SKIP_WITHOUT_TEST_BACKEND()                                                          \
  if (twain::SaneDevicesProbed()) GTEST_SKIP() << "SANE already read another configuration"; \
  if (twain::SaneSources().empty()) GTEST_SKIP() << "SANE's test backend is not installed"

std::unique_ptr<TwainAppCMD> OpenFirst(const SaneTestBackend& sane) {
  auto app = std::make_unique<TwainAppCMD>(nullptr);
  app->OpenDsm();
  EXPECT_EQ(app->m_DataSources.size(), 1u);
  if (!app->m_DataSources.empty()) app->OpenSource(static_cast<int32_t>(app->m_DataSources[0].Id));
  EXPECT_EQ(app->m_DSMState, 4);
  app->m_SavePath = sane.out.Path().string();
  return app;
}

TEST(SaneSource, FeederGivesItsTenPages) {
  SaneTestBackend sane;
  SKIP_WITHOUT_TEST_BACKEND();
  auto app = OpenFirst(sane);
  ASSERT_TRUE(Configure(*app, TWPT_GRAY, TWSX_FILE, TWFF_TIFF));
  ASSERT_EQ(app->SetXResolution(Fix32(75)), TWRC_SUCCESS);
  FolderScanNaming naming(sane.out.Path().string());
  std::vector<int> states;
  SourceRunOptions options;
  options.stateChanged = [&](int s) { states.push_back(s); };
  ASSERT_TRUE(RunSource(*app, naming, options));
  EXPECT_EQ(naming.saved.size(), 10u);
  EXPECT_EQ(states, (std::vector<int>{5, 6, 5, 4}));
  const auto dirs = ReadTiffWithLibtiff(sane.out / "scan_0010.tif");
  ASSERT_EQ(dirs.size(), 1u);
  // The whole bed at 75 dpi: 300 mm.
  EXPECT_NEAR(dirs[0].width, 886, 1);
  EXPECT_EQ(dirs[0].xResolution, 75.0f);
  EXPECT_EQ(dirs[0].bitsPerSample, 8);
  app->CloseDsm();
}

TEST(SaneSource, JamEndsTheBatchWithoutAFile) {
  SaneTestBackend sane({"read-status-code \"SANE_STATUS_JAMMED\""});
  SKIP_WITHOUT_TEST_BACKEND();
  auto app = OpenFirst(sane);
  ASSERT_TRUE(Configure(*app, TWPT_BW, TWSX_MEMORY));
  FolderScanNaming naming(sane.out.Path().string());
  std::vector<int> states;
  SourceRunOptions options;
  options.stateChanged = [&](int s) { states.push_back(s); };
  ASSERT_TRUE(RunSource(*app, naming, options));
  EXPECT_TRUE(naming.opened.empty());
  EXPECT_TRUE(fs::is_empty(sane.out.Path()));
  EXPECT_EQ(states, (std::vector<int>{5, 6, 5, 4}));
  app->CloseDsm();
}

// A hand-held scanner does not know its length (lines -1): the rows read
// until the end of the frame make the page.
TEST(SaneSource, PageOfUnknownLength) {
  SaneTestBackend sane({"hand-scanner true"});
  SKIP_WITHOUT_TEST_BACKEND();
  auto app = OpenFirst(sane);
  ASSERT_TRUE(Configure(*app, TWPT_RGB, TWSX_NATIVE));
  ASSERT_EQ(app->SetXResolution(Fix32(75)), TWRC_SUCCESS);
  FolderScanNaming naming(sane.out.Path().string());
  ASSERT_TRUE(RunSource(*app, naming, {}));
  ASSERT_EQ(naming.opened.size(), 10u);
  BmpImage page;
  ImageDecoder decoder;
  ASSERT_TRUE(decoder.Decode(ReadBytes(PathFromUtf8(naming.opened[0])), ImageFormat::kBmp, page));
  EXPECT_GT(page.Height(), 0);
  EXPECT_EQ(page.BitCount(), 24);
  app->CloseDsm();
}

}  // namespace
}  // namespace velodoc::testing
