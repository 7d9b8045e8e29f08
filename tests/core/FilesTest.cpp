/*
 * Exercises atomic replacement, size-limited reading and path comparison on real files in a
 * temporary folder named after the process id.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/Files.h"

using namespace velodoc;

TEST(Files, ReplaceKeepsTheOldFileOnFailure) {
  const fs::path dir = fs::temp_directory_path() / ("velodoc_files_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path target = dir / "page.jpg";
  std::ofstream(target) << "old";
  // The writer fills a temporary path and reports failure, so the target must keep its old bytes.
  EXPECT_FALSE(ReplaceFileAtomically(target, [](const fs::path& tmp) {
    std::ofstream(tmp) << "half";
    return false;
  }));
  std::ifstream in(target);
  std::string s;
  in >> s;
  EXPECT_EQ(s, "old");
  // One entry means only page.jpg is left and the half-written file is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  const char data[] = "new";
  // Length 3 leaves out the terminating zero of the array.
  EXPECT_TRUE(WriteFileBytesAtomically(target, data, 3));
  std::vector<uint8_t> back;
  EXPECT_TRUE(ReadFileBytes(target, back, 1 << 20));
  EXPECT_EQ(std::string(back.begin(), back.end()), "new");
  EXPECT_FALSE(ReadFileBytes(target, back, 2));     // over the limit
  EXPECT_FALSE(ReadFileBytes(dir, back, 1 << 20));  // a folder
  fs::remove_all(dir);
}

TEST(Files, SameAndInside) {
  const fs::path dir = fs::temp_directory_path() / ("velodoc_same_" + std::to_string(::getpid()));
  fs::create_directories(dir / "a" / "b");
  EXPECT_TRUE(SamePath(dir / "a" / ".." / "a", dir / "a"));
  EXPECT_FALSE(SamePath(dir / "a", dir / "a" / "b"));
  EXPECT_TRUE(PathInside(dir / "a" / "b", dir / "a"));
  EXPECT_TRUE(PathInside(dir / "a", dir / "a"));
  EXPECT_FALSE(PathInside(dir / "a", dir / "a" / "b"));
  // As text "ab" starts with "a", so the comparison must go by whole path components.
  EXPECT_FALSE(PathInside(dir / "ab", dir / "a"));
  fs::create_directory_symlink(dir / "a", dir / "link");
  // The link is resolved before comparing.
  EXPECT_TRUE(SamePath(dir / "link" / "b", dir / "a" / "b"));
  fs::remove_all(dir);
}
