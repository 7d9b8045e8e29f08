// The folder difference: its refusals in order, the counterparts it finds and
// the copies it makes.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Files.h"
#include "tests/batch/BatchTestSupport.h"
#include "tests/imagefile/LibraryReaders.h"
#include "tools/FolderDifference.h"

namespace velodoc {
namespace {

using velodoc::testing::TempFolder;

void Touch(const fs::path& path, const std::string& content = "x") {
  batchtest::WriteFile(path, content);
}

// Every file below a folder, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) out.push_back(PathToUtf8(fs::relative(it->path(), root)));
  std::sort(out.begin(), out.end());
  return out;
}

struct Folders {
  TempFolder dir;
  std::string a = PathToUtf8(dir / "p" / "scan"), b = PathToUtf8(dir / "q" / "scan"),
              c = PathToUtf8(dir / "c");
  CFileFinder finderA, finderB;
  Folders() {
    fs::create_directories(dir / "p" / "scan");
    fs::create_directories(dir / "q" / "scan");
    fs::create_directories(dir / "c");
  }
  FolderDifferenceResult Run() { return RunFolderDifference(a, b, c, finderA, finderB); }
  FolderDifferenceResult Run(const std::string& a2, const std::string& b2, const std::string& c2) {
    return RunFolderDifference(a2, b2, c2, finderA, finderB);
  }
};

TEST(FolderDifference, RefusalsInOrder) {
  Folders f;
  Touch(f.dir / "p" / "scan" / "1.jpg");
  const std::string root = PathToUtf8(f.dir.Path());
  fs::create_directories(f.dir / "p" / "scan2" / "scan");
  fs::create_directories(f.dir / "e" / "scan");
  fs::create_directories(f.dir / "d" / "scan");  // C already holding "scan"
  const struct {
    std::string a, b, c;
    int refusal;
  } cases[] = {
      {"", f.b, f.c, 0},
      {f.a, f.a, f.c, 1},
      {f.a, root + "/q/other", f.c, 2},
      // The test works on the texts: /p/scan occurs in /p/scan2/scan.
      {f.a, root + "/p/scan2/scan", f.c, 3},
      {f.a, f.b, f.a, 4},
      {f.a, f.b, f.a + "/out", 5},
      {f.a, f.b, root + "/p", 6},
      {f.a, f.b, root + "/d", 7},
      {root + "/e/scan", f.b, f.c, 8},  // no jpg, tif, tiff or png in A
  };
  for (const auto& c : cases) {
    const FolderDifferenceResult r = f.Run(c.a, c.b, c.c);
    EXPECT_EQ(r.refusal, kDiffRefusals[c.refusal]) << c.refusal;
    EXPECT_EQ(r.copied, 0);
  }
  EXPECT_TRUE(FilesBelow(f.dir / "c").empty());
  EXPECT_TRUE(FilesBelow(f.dir / "d").empty());
}

TEST(FolderDifference, CopiesWhatBLacksInAsStructure) {
  Folders f;
  const fs::path a = f.dir / "p" / "scan", b = f.dir / "q" / "scan";
  Touch(a / "same.jpg", "A content");
  Touch(b / "same.jpg", "B content");  // present: content is not compared
  Touch(a / "Case.JPG");
  Touch(b / "Case.jpg");  // letter case counts: not a counterpart
  Touch(a / "s1" / "moved.png");
  Touch(b / "s2" / "moved.png");  // another subfolder: not a counterpart
  Touch(a / "s1" / "deep" / "x.tif");
  Touch(a / "skip.bmp");
  Touch(a / "skip.jpeg");
  Touch(a / ".hidden.jpg");
  Touch(b / "only-in-b.jpg");
  const FolderDifferenceResult r = f.Run();
  EXPECT_TRUE(r.refusal.empty()) << r.refusal;
  EXPECT_EQ(r.onlyInA, 3);
  EXPECT_EQ(r.copied, 3);
  EXPECT_EQ(FilesBelow(f.dir / "c"),
            (std::vector<std::string>{"scan/Case.JPG", "scan/s1/deep/x.tif", "scan/s1/moved.png"}));
  EXPECT_EQ(FolderDifferenceReport(r.copied), "执行完成，共发现 3个 文件只存在A中,并复制了它们到目标位置");
  // The sources are as they were.
  EXPECT_EQ(FilesBelow(a).size(), 7u);
  EXPECT_EQ(velodoc::testing::ReadBytes(a / "same.jpg").size(), 9u);
}

TEST(FolderDifference, AllPresentCreatesNothing) {
  Folders f;
  Touch(f.dir / "p" / "scan" / "s" / "1.jpg");
  Touch(f.dir / "q" / "scan" / "s" / "1.jpg");
  const FolderDifferenceResult r = f.Run();
  EXPECT_TRUE(r.refusal.empty());
  EXPECT_EQ(r.copied, 0);
  EXPECT_TRUE(fs::is_empty(f.dir / "c"));
}

TEST(FolderDifference, EmptyBCopiesEverythingAndATrailingSlashStaysInC) {
  Folders f;
  Touch(f.dir / "p" / "scan" / "1.jpg");
  Touch(f.dir / "p" / "scan" / "s" / "2.tiff");
  const FolderDifferenceResult r = f.Run();
  EXPECT_EQ(r.copied, 2);
  EXPECT_EQ(FilesBelow(f.dir / "c"), (std::vector<std::string>{"scan/1.jpg", "scan/s/2.tiff"}));
  // A trailing "/" on both: the names are empty and equal; an existing C
  // counts as C + "/" + that name, a new one takes the copies themselves.
  EXPECT_EQ(f.Run(f.a + "/", f.b + "/", f.c).refusal, kDiffRefusals[7]);
  const std::string newC = PathToUtf8(f.dir / "new");
  const FolderDifferenceResult slashed = f.Run(f.a + "/", f.b + "/", newC);
  EXPECT_TRUE(slashed.refusal.empty()) << slashed.refusal;
  EXPECT_EQ(FilesBelow(f.dir / "new"), (std::vector<std::string>{"1.jpg", "s/2.tiff"}));
}

}  // namespace
}  // namespace velodoc
