/*
 * Checks the functions that turn source paths into output paths, format the batch texts and create
 * output folders. The first tests work on text alone and pin down edge cases such as roots that
 * match only as text, trailing separators and multi-byte characters. The folder tests use a
 * temporary directory and look at the disk afterwards, because a refused folder must also leave
 * nothing behind.
 */
#include <gtest/gtest.h>

#include "BatchTestSupport.h"
#include "app/OutputPaths.h"

using namespace velodoc;
using namespace velodoc::batchtest;

TEST(OutputPaths, MakeOutputSubfolder) {
  struct Case {
    const char* folder;
    const char* root;
    const char* name;
    const char* expected;
  };
  // The result is the name, a "/" and the folder text without its first characters: the root's
  // length plus one for the separator. The root "/in/box" has 7 characters, so 8 are dropped and
  // "/in/boxes" leaves "s". An empty root, an empty folder or a root that is not found gives an
  // empty result.
  const Case cases[] = {
      {"/in/box", "/in/box", "box", "box"},
      {"/in/box/s1/s2", "/in/box", "box", "box/s1/s2"},
      {"/in/box/s1", "", "box", ""},
      {"", "/in/box", "box", ""},
      {"/other/s1", "/in/box", "box", ""},
      // The root found later in the folder path: still cut from the start.
      {"/x/in/box/s1", "/in/box", "box", "box/x/s1"},
      {"/in/boxes", "/in/box", "box", "box/s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeOutputSubfolder(c.folder, c.root, c.name), c.expected) << c.folder << " " << c.root;
  }
  // With true the result goes below the given output folder and repeats the source's levels. With
  // false it goes into a subfolder of the source folder that bears the second argument's name, and
  // the output folder is not used.
  EXPECT_EQ(OutputFolderOf("/in/box/s1", "s1", true, "/out", "/in/box", "box"), "/out/box/s1");
  EXPECT_EQ(OutputFolderOf("/in/box", "box", true, "/out", "/in/box", "box"), "/out/box");
  EXPECT_EQ(OutputFolderOf("/in/box", "box", false, "", "/in/box", "box"), "/in/box/box");
  EXPECT_EQ(OutputFolderOf("/in/box/s1", "s1", false, "", "/in/box", "box"), "/in/box/s1/s1");
}

TEST(OutputPaths, SmallPathHelpers) {
  EXPECT_EQ(GetFileNameFromPath("/a/b/c.jpg"), "c.jpg");
  EXPECT_EQ(GetFileNameFromPath("/a/b/"), "");
  EXPECT_EQ(GetFileNameFromPath("c.jpg"), "c.jpg");

  std::string out = "unchanged";
  EXPECT_TRUE(GetRelativePath("/a", "/a/b/c.jpg", out));
  EXPECT_EQ(out, "b/c.jpg");
  // The text is reset because a failed call must leave it as it was; the result of the call before
  // would hide a change.
  out = "unchanged";
  EXPECT_FALSE(GetRelativePath("/x", "/a/b/c.jpg", out));
  EXPECT_FALSE(GetRelativePath("", "/a/b/c.jpg", out));
  EXPECT_EQ(out, "unchanged");
  EXPECT_TRUE(GetRelativePath("/a", "/a", out));
  EXPECT_EQ(out, "") << "a path that is the root itself";
  EXPECT_TRUE(GetRelativePath("/扫描", "/扫描/第一卷/页.tif", out));
  EXPECT_EQ(out, "第一卷/页.tif");
  // The root matches as text, in the middle of a folder name. One whole character after it is
  // dropped as if it were the separator; that character takes three bytes in UTF-8, and dropping a
  // single byte would leave broken text.
  EXPECT_TRUE(GetRelativePath("/a/扫", "/a/扫描/页.tif", out));
  EXPECT_EQ(out, "/页.tif") << "the character behind the root goes whole";

  EXPECT_EQ(ConvertedOutputName("a.tif", 1), "a.tiff");
  EXPECT_EQ(ConvertedOutputName("b.jpeg", 2), "b.jpg");
  EXPECT_EQ(ConvertedOutputName("c.png", 0), "c.png");
  // Without a dot the whole name counts as the extension and is replaced, so nothing of "noext"
  // remains.
  EXPECT_EQ(ConvertedOutputName("noext", 1), "tiff");

  EXPECT_EQ(NormaliseFolderText("/a/b/"), "/a/b");
  // The "." part vanishes, ".." takes "b" with it, and the separators at the end go. Only the root
  // keeps its "/", as the next check shows.
  EXPECT_EQ(NormaliseFolderText("/a/./b/../c//"), "/a/c");
  EXPECT_EQ(NormaliseFolderText("/"), "/");
  EXPECT_EQ(NormaliseFolderText(""), "");
  // A relative text is completed from the current folder, while an empty one stays empty and does
  // not become that folder.
  EXPECT_EQ(NormaliseFolderText("rel"), PathToUtf8(fs::current_path() / "rel"));
  EXPECT_TRUE(IsRootFolder("/"));
  EXPECT_TRUE(IsRootFolder("//"));
  EXPECT_FALSE(IsRootFolder("/a"));

  // Nesting holds in both directions but compares whole parts, so "/input" is not inside "/in",
  // and a folder is not nested in itself.
  EXPECT_TRUE(FolderTextsNested("/in", "/in/out"));
  EXPECT_TRUE(FolderTextsNested("/in/out", "/in"));
  EXPECT_FALSE(FolderTextsNested("/in", "/input"));
  EXPECT_FALSE(FolderTextsNested("/in", "/in"));
  EXPECT_FALSE(FolderTextsNested("/In", "/in/x"));  // case-sensitive
}

TEST(OutputPaths, CreateFolderChain) {
  TempDir dir("chain");
  EXPECT_FALSE(CreateFolderChain(""));
  EXPECT_FALSE(CreateFolderChain("/"));
  const fs::path deep = dir.path() / "a" / "b" / "c";
  EXPECT_TRUE(CreateFolderChain(PathToUtf8(deep)));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(CreateFolderChain(PathToUtf8(deep) + "/"));  // existing folders are fine
  WriteFile(dir.path() / "file", "x");
  // A file stands where the chain needs a folder, so the level below it cannot be made.
  EXPECT_FALSE(CreateFolderChain(PathToUtf8(dir.path() / "file" / "sub")));
}

TEST(OutputPaths, TextsAndNames) {
  std::tm date{};
  date.tm_year = 2024 - 1900;
  // tm_mon counts from 0, so 2 gives the "03" in the file name.
  date.tm_mon = 2;
  date.tm_mday = 7;
  EXPECT_EQ(FailedListFileName(date, 1718), "image_failed_2024-03-07_1718.txt");

  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 31;  // the day is not part of the number
  t.tm_hour = 1;
  t.tm_min = 2;
  t.tm_sec = 3;
  // January is tm_mon 0 but counts as month 1. The minutes add up to 1,063,857,662, and times 60
  // plus 3 seconds that is 63,831,459,723, too large for 32 bits, hence the ull.
  EXPECT_EQ(SeedBatchNumber(t), ((2024ull * 525600 + 1 * 43200 + 60 + 2) * 60 + 3));

  EXPECT_EQ(ProcessingProgressText(3, 10, 1),
            "**********处理中请等待,处理进度 3 / 10 张, 失败1张************");
  EXPECT_EQ(InspectionProgressText(3, 10, 1),
            "**********质检中请等待,检测进度 3 / 10 张, 失败1张************");
  EXPECT_EQ(AutoDetectProgressText(3, 10, 1), "**********自动检测中,处理进度 3 / 10 张, 1张失败************");
  // The order of the arguments differs from the progress texts: here it is total, failed and
  // seconds, there done, total and failed.
  EXPECT_EQ(ProcessingDoneText(10, 2, 5),
            "**********处理完成,总共处理了 10 张, 其中失败2张.用了 5 秒************");
  EXPECT_EQ(InspectionDoneText(10, 2, 5),
            "**********质检完成,总共检测了 10 张, 其中失败2张.用了 5 秒************");
  EXPECT_EQ(ProcessingStatusText("/a.jpg"), "正在处理: /a.jpg");
  EXPECT_EQ(InspectionStatusText("/a.jpg"), "正在检测: /a.jpg");
}

// Which folders the output-folder guard lets a batch write into: only the
// base's own levels by whole parts, and never a text whose "." or ".." parts
// could lead elsewhere.
TEST(OutputPaths, PrepareOutputFolderTakesOnlyLevelsBelowTheBase) {
  TempDir dir("prepare");
  const std::string out = PathToUtf8(dir.path() / "out");
  fs::create_directories(dir.path() / "out");
  fs::create_directories(dir.path() / "outside");
  struct Case {
    std::string base;
    std::string folder;
    bool taken;
    const char* made;  // the level created below the temporary folder, or empty
  };
  const Case cases[] = {
      {out, out + "/a/b", true, "out/a/b"},
      {out, out + "/c/", true, "out/c"},  // a trailing "/" names the same folder
      {out + "/", out + "/d", true, "out/d"},
      {out, out, false, ""},                    // the base itself is no level below it
      {out, out + "/", false, ""},              // nor with a trailing "/"
      {out, out + "side/b", false, ""},         // a sibling that shares the base's text
      {out, out + "/../outside/b", false, ""},  // would create out/outside/b
      {out, out + "/x/../y", false, ""},
      {out, out + "/./e", false, ""},
      {out, out + "/f/.", false, ""},
      {out + "/../out", out + "/g", false, ""},
      {"", "/g", false, ""},
      {"out", out + "/h", false, ""},  // a relative base never matches an absolute folder
  };
  // The cases share one folder tree and run in order, so each taken case uses a level of its own.
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(PrepareOutputFolder(c.base, c.folder, true, why), c.taken) << c.base << " | " << c.folder;
    // The reason is filled exactly when the folder is refused. It is declared inside the loop, so
    // that text from one case cannot satisfy the next.
    EXPECT_EQ(why.empty(), c.taken) << c.folder << ": " << why;
    if (*c.made) {
      EXPECT_TRUE(IsMarkedOutputFolder(PathToUtf8(dir.path() / c.made))) << c.made;
    }
  }
  // A refusal has to come before anything is created. These are the levels the refused cases would
  // have left behind, for example "out/outside" from "/../outside/b".
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "outside"));
  EXPECT_FALSE(fs::exists(dir.path() / "outside" / "b"));
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "y"));
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "e"));
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "g"));
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "h"));
  // Levels created on the way are marked as well, not only the last one.
  EXPECT_TRUE(IsMarkedOutputFolder(PathToUtf8(dir.path() / "out" / "a")));

  // Without create a missing level counts as usable and nothing is made;
  // a level that is a file or an unmarked folder refuses.
  std::string why;
  EXPECT_TRUE(PrepareOutputFolder(out, out + "/later", false, why));
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "later"));
  WriteFile(dir.path() / "out" / "file", "x");
  EXPECT_FALSE(PrepareOutputFolder(out, out + "/file/sub", true, why));
  // Made directly and not through PrepareOutputFolder, so the folder carries no mark and nothing
  // may be created below it.
  fs::create_directories(dir.path() / "out" / "plain");
  EXPECT_FALSE(PrepareOutputFolder(out, out + "/plain/sub", true, why));
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "plain" / "sub"));
}
