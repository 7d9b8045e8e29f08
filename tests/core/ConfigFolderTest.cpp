/*
 * Checks where the work folder VelodocConfig is looked for and where it is made. Each test gets
 * its own temporary tree, and most pass its two places explicitly in a ConfigLocations, so the
 * real settings of the machine play no part. The last test goes through the environment instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/ConfigFolder.h"

using namespace velodoc;
namespace fs = std::filesystem;

namespace {
class ConfigFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // tree.
    root = fs::temp_directory_path() / ("velodoc_cfg_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    // Only the exe folder exists at the start; xdg does not, so creating the work folder has to
    // make its parent as well.
    fs::create_directories(root / "exe");
    where.exeFolder = root / "exe";
    where.xdgConfig = root / "xdg";
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
  ConfigLocations where;
};
}  // namespace

TEST_F(ConfigFolderTest, BesideTheExecutableWins) {
  fs::create_directories(where.exeFolder / "VelodocConfig");
  fs::create_directories(where.xdgConfig / "VelodocConfig");
  fs::path work = "unchanged";
  ASSERT_TRUE(FindWorkFolder(where, work));
  EXPECT_EQ(work, where.exeFolder / "VelodocConfig");
}

TEST_F(ConfigFolderTest, NothingFoundLeavesThePath) {
  fs::path work = "unchanged";
  EXPECT_FALSE(FindWorkFolder(where, work));
  EXPECT_EQ(work, "unchanged");
}

TEST_F(ConfigFolderTest, CreatedUnderXdgWithSubfolders) {
  fs::path work = FindOrCreateWorkFolder(where);
  EXPECT_EQ(work, where.xdgConfig / "VelodocConfig");
  for (const char* sub : {"check", "ShotKey", "other", "manual"})
    EXPECT_TRUE(fs::is_directory(work / sub)) << sub;
  // Found the second time.
  fs::path again;
  EXPECT_TRUE(FindWorkFolder(where, again));
  EXPECT_EQ(again, work);
}

TEST_F(ConfigFolderTest, AFileOfThatNameIsNoFolder) {
  fs::create_directories(where.xdgConfig);
  // The unnamed stream closes at the end of the statement, so the file is on disk before the
  // search runs.
  std::ofstream(where.exeFolder / "VelodocConfig") << "x";
  std::ofstream(where.xdgConfig / "VelodocConfig") << "x";
  fs::path work;
  EXPECT_FALSE(FindWorkFolder(where, work));
  // The path tried is handed back even though creation fails.
  EXPECT_FALSE(CreateWorkFolder(where, work));  // logged, not silent
  EXPECT_EQ(work, where.xdgConfig / "VelodocConfig");
  EXPECT_TRUE(fs::is_regular_file(work));  // nothing was overwritten
}

TEST_F(ConfigFolderTest, EnvironmentGivesTheXdgPlace) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // A copy is needed, because setenv may invalidate the text getenv returned.
  std::string saved = oldXdg ? oldXdg : "";
  setenv("XDG_CONFIG_HOME", (root / "xdg2").c_str(), 1);
  EXPECT_EQ(CurrentConfigLocations().xdgConfig, root / "xdg2");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", root.c_str(), 1);
  EXPECT_EQ(CurrentConfigLocations().xdgConfig, root / ".config");
  if (oldXdg) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}
