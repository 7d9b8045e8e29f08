#include <gtest/gtest.h>

#include "../batch/BatchTestSupport.h"
#include "scan/check/ScanPathFile.h"

namespace velodoc {
namespace {

using batchtest::ReadFile;
using batchtest::TempDir;
using batchtest::WriteFile;

TEST(ScanPathFile, HoldsTheFolderAsUtf16InExactly520Bytes) {
  TempDir dir("scanpath");
  const fs::path file = ScanPathFileIn(dir.path());
  EXPECT_EQ(file, dir.path() / "scanpath.txt");
  ASSERT_TRUE(WriteScanPath(file, "/home/档案/扫描"));
  const std::string bytes = ReadFile(file);
  ASSERT_EQ(bytes.size(), 520u);
  // No byte-order mark: the first unit is "/" little-endian.
  EXPECT_EQ(bytes.substr(0, 4), std::string("/\0h\0", 4));
  EXPECT_EQ(bytes.substr(12, 2), "\x63\x68");  // U+6863 档
  EXPECT_EQ(bytes.find_first_not_of('\0', 2 * 11), std::string::npos) << "zeros after the 11 units";

  std::string folder = "before";
  ASSERT_TRUE(ReadScanPath(file, folder));
  EXPECT_EQ(folder, "/home/档案/扫描");

  // Characters beyond the basic plane take two units and survive.
  ASSERT_TRUE(WriteScanPath(file, "/scan/\U0001F4C1"));
  ASSERT_TRUE(ReadScanPath(file, folder));
  EXPECT_EQ(folder, "/scan/\U0001F4C1");
}

TEST(ScanPathFile, KeepsAtMost259Characters) {
  const std::string long300(300, 'a');
  EXPECT_EQ(DecodeScanPath(EncodeScanPath(long300)), std::string(259, 'a'));
  // A character of two units that would pass the limit is left out whole.
  EXPECT_EQ(DecodeScanPath(EncodeScanPath(std::string(258, 'a') + "\U0001F4C1")), std::string(258, 'a'));
  // 520 non-zero bytes give 259 characters ("xx" is U+7878).
  std::string expected;
  for (int i = 0; i < 259; ++i) expected += "\xE7\xA1\xB8";
  EXPECT_EQ(DecodeScanPath(std::string(520, 'x')), expected);
}

TEST(ScanPathFile, ReadsWhatAnyFileHolds) {
  TempDir dir("scanpath");
  const fs::path file = dir.path() / "scanpath.txt";
  struct Case {
    std::string bytes, folder, why;
  };
  const std::vector<Case> table = {
      {std::string("/\0a\0b", 5), "/ab", "an odd length: the last byte pads with zero"},
      {std::string("/\0a\0\0\0b\0", 8), "/a", "the text ends at the first zero unit"},
      {std::string(), "", "an empty file"},
      {std::string("/\0s\0", 4) + std::string(516, '\0') + std::string("/\0x\0", 4), "/s",
       "bytes after 520 are not read"},
      {std::string("\x00\xD8/\0", 4), "\xEF\xBF\xBD/", "a lone surrogate"},
  };
  for (const Case& c : table) {
    WriteFile(file, c.bytes);
    std::string folder = "before";
    EXPECT_TRUE(ReadScanPath(file, folder)) << c.why;
    EXPECT_EQ(folder, c.folder) << c.why;
  }
  std::string folder = "kept";
  EXPECT_FALSE(ReadScanPath(dir.path() / "missing.txt", folder));
  EXPECT_EQ(folder, "kept");
  EXPECT_FALSE(WriteScanPath(dir.path() / "no" / "scanpath.txt", "/a"));
}

TEST(ScanPathFile, TheFolderAtOpening) {
  TempDir dir("scanpath");
  const fs::path work = dir.path() / "config", exe = dir.path() / "bin", docs = dir.path() / "docs";
  fs::create_directories(work);
  fs::create_directories(exe);
  const std::string besideExe = PathToUtf8(exe / "Scan"), inDocs = PathToUtf8(docs / "Scan");

  // No scanpath.txt: the folder stays, and an empty one becomes the default.
  EXPECT_EQ(ScanFolderAtOpening("", work, exe, docs), besideExe);
  EXPECT_EQ(ScanFolderAtOpening("/earlier", work, exe, docs), "/earlier");
  // The file's folder wins; a file of zeros gives the default again.
  ASSERT_TRUE(WriteScanPath(ScanPathFileIn(work), "/chosen"));
  EXPECT_EQ(ScanFolderAtOpening("/earlier", work, exe, docs), "/chosen");
  ASSERT_TRUE(WriteScanPath(ScanPathFileIn(work), ""));
  EXPECT_EQ(ScanFolderAtOpening("/earlier", work, exe, docs), besideExe);

  // Where the executable's folder takes no Scan folder, the documents folder does.
  EXPECT_EQ(DefaultScanFolder(dir.path() / "gone" / "bin", docs), inDocs);
  WriteFile(exe / "Scan", "a file");
  EXPECT_EQ(DefaultScanFolder(exe, docs), inDocs);
  fs::remove(exe / "Scan");
  fs::create_directories(exe / "Scan");
  EXPECT_EQ(DefaultScanFolder(exe, docs), besideExe);
}

}  // namespace
}  // namespace velodoc
