/*
 * Exercises the folder helpers in two layers. Mapping a path between folders, stepping an index
 * and building a save filter run on literal tables without touching the disk. The file copy and
 * the config storage run in a scratch folder that the fixture creates before a test and deletes
 * after it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "manual/ManualFolders.h"

namespace velodoc {
namespace {

namespace fs = std::filesystem;

struct MapCase {
  const char* path;
  const char* from;
  const char* to;
  const char* expected;
};

TEST(ManualFoldersTest, MapsByComponents) {
  const MapCase cases[] = {
      {"/p/a/x.png", "/p", "/s", "/s/a/x.png"},
      {"/p/a/x.png", "/p/", "/s/", "/s/a/x.png"},  // trailing separators
      {"/x.png", "/", "/s", "/s/x.png"},           // the root folder
      {"/p/x.png", "/p", "/", "/x.png"},
      {"/pq/x.png", "/p", "/s", ""},  // a name that only starts like the folder
      {"/q/x.png", "/p", "/s", ""},   // outside
      {"/p/../q/x.png", "/p", "/s", ""},
      {"/p/x.png", "", "/s", ""},
      {"/p/x.png", "/p", "", ""},
  };
  for (const MapCase& c : cases) {
    // An empty expected path means the mapping refused. Comparing as fs::path works by components,
    // not by raw text.
    EXPECT_EQ(MapBetweenFolders(c.path, c.from, c.to), fs::path(c.expected)) << c.path << " from " << c.from;
  }
}

// The index is unsigned, so a plain (0 - 1) % 3 would wrap to the largest size_t and give 0
// instead of 2.
TEST(ManualFoldersTest, WrapsAtBothEnds) {
  struct {
    size_t index, count;
    int step;
    size_t expected;
  } cases[] = {{0, 3, -1, 2}, {2, 3, +1, 0}, {1, 3, +1, 2}, {1, 3, -1, 0}, {0, 1, +1, 0}, {0, 1, -1, 0}};
  for (const auto& c : cases) EXPECT_EQ(WrapStep(c.index, c.count, c.step), c.expected) << c.index << c.step;
  // An empty list must return 0 before any remainder by the count is taken.
  EXPECT_EQ(WrapStep(0, 0, 1), 0u);
}

TEST(ManualFoldersTest, SaveAsFilterTakesTheLastExtension) {
  EXPECT_EQ(SaveAsFilter("page.png"), "(*.png)|*.png||");
  EXPECT_EQ(SaveAsFilter("a.b.tif"), "(*.tif)|*.tif||");
  EXPECT_EQ(SaveAsFilter("page"), "(*.)|*.||");
  // An extension is cut to 127 characters, in both halves of the filter.
  EXPECT_EQ(SaveAsFilter("x." + std::string(200, 'e')),
            "(*." + std::string(127, 'e') + ")|*." + std::string(127, 'e') + "||");
}

class ManualFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    m_dir = fs::temp_directory_path() / ("velodoc_manual_folders_" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next call reads it.
  void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path m_dir;
};

TEST_F(ManualFilesTest, CopyOverReplacesThroughATemporaryName) {
  Write(m_dir / "from", "source");
  Write(m_dir / "to", "processed");
  EXPECT_TRUE(CopyOverFile(m_dir / "from", m_dir / "to"));
  EXPECT_EQ(Read(m_dir / "to"), "source");
  // Two entries, "from" and "to", show that no temporary file stayed behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);
}

TEST_F(ManualFilesTest, CopyOverLeavesTheFileAloneWhenNothingCanBeCopied) {
  Write(m_dir / "to", "processed");
  EXPECT_FALSE(CopyOverFile(m_dir / "missing", m_dir / "to"));
  // The same file under two spellings: copying it onto itself would empty it.
  EXPECT_FALSE(CopyOverFile(m_dir / "." / "to", m_dir / "to"));
  EXPECT_FALSE(CopyOverFile(m_dir / "to", {}));
  EXPECT_EQ(Read(m_dir / "to"), "processed");
}

TEST_F(ManualFilesTest, ConfigRoundTripAndMissingFile) {
  ManualConfig config{"/src/a", "/dst/b", false};
  // Each field differs from the saved config, so a value that was not loaded would show. A failed
  // load must also leave these values as they are.
  ManualConfig read{"x", "y", true};
  const fs::path file = ManualConfigPath(m_dir);
  EXPECT_FALSE(LoadManualConfig(file, read));
  EXPECT_EQ(read.sourceFolder, "x");
  ASSERT_TRUE(SaveManualConfig(file, config));
  ASSERT_TRUE(LoadManualConfig(file, read));
  EXPECT_EQ(read.sourceFolder, "/src/a");
  EXPECT_EQ(read.processedFolder, "/dst/b");
  EXPECT_FALSE(read.direct);
  EXPECT_NE(Read(file).find("directproc=\"0\""), std::string::npos);
  // Well-formed XML without the expected content counts as a failed load too.
  Write(file, "<manual><other/></manual>");
  EXPECT_FALSE(LoadManualConfig(file, read));
}

}  // namespace
}  // namespace velodoc
