// Item paths from result files and copying the failing files: refused paths,
// what is opened, the counts, and that no copy lands on a source or outside
// the copy folder.
#include <gtest/gtest.h>

#include "inspection/ItemFiles.h"
#include "tests/inspection/InspectionTestSupport.h"

using namespace velodoc;
using velodoc::testing::Item;
using velodoc::testing::ReadAll;
using velodoc::testing::WriteText;
namespace fs = std::filesystem;

TEST(ItemPaths, RelativeUnderTheRunFolderOnly) {
  struct Case {
    const char* item;
    const char* relative;  // null: refused
  } cases[] = {
      {"a.jpg", "a.jpg"},
      {"sub/a.jpg", "sub/a.jpg"},
      {"sub\\deeper\\a.jpg", "sub/deeper/a.jpg"},
      {"./sub//a.jpg", "sub/a.jpg"},
      {"..a.jpg", "..a.jpg"},
      {"sub/...", "sub/..."},
      {"第一卷\\页 1.tif", "第一卷/页 1.tif"},
      {"", nullptr},
      {".", nullptr},
      {"/etc/passwd", nullptr},
      {"\\server\\share\\a.jpg", nullptr},
      {"../a.jpg", nullptr},
      {"sub/../../a.jpg", nullptr},
      {"sub\\..\\a.jpg", nullptr},
      {"sub/..", nullptr},
      {"D:\\scans\\a.jpg", nullptr},
      {"c:a.jpg", nullptr},
  };
  for (const Case& c : cases) {
    const auto relative = RelativeItemPath(c.item);
    if (!c.relative) {
      EXPECT_FALSE(relative.has_value()) << c.item;
    } else {
      ASSERT_TRUE(relative.has_value()) << c.item;
      EXPECT_EQ(PathToUtf8(*relative), c.relative) << c.item;
    }
  }
  EXPECT_FALSE(ItemSourceFile("", "a.jpg")) << "no run folder, no file";
}

TEST(ItemPaths, WhatTheLiveListOpens) {
  const std::string run = "/scans/Book1";
  EXPECT_EQ(ItemImageToOpen(run, "sub\\p.JPG"), fs::path("/scans/Book1/sub/p.JPG"));
  for (const char* ext : {"jpg", "tif", "tiff", "png", "bmp", "Tiff"})
    EXPECT_TRUE(ItemImageToOpen(run, std::string("p.") + ext)) << ext;
  for (const char* item : {"p.txt", "p", "p.sh", "p.jpg.desktop", "../p.jpg", "/p.jpg"})
    EXPECT_FALSE(ItemImageToOpen(run, item)) << item;
  EXPECT_EQ(ItemFolderToOpen(run, "p.jpg"), fs::path(run))
      << "a path without a folder opens the run's folder";
  EXPECT_EQ(ItemFolderToOpen(run, "sub\\x\\p.txt"), fs::path("/scans/Book1/sub/x"));
  EXPECT_FALSE(ItemFolderToOpen(run, "..\\p.jpg"));
  EXPECT_EQ(RunFolderName("D:\\scans\\Book1"), "Book1");
  EXPECT_EQ(RunFolderName("/scans/Book1/"), "");
}

namespace {

// A run folder "Book1" with three failing images, one passing, one failing
// item whose file is missing and two whose paths leave the folder.
class CopyFailing : public velodoc::testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    run = temp / "Book1";
    for (const char* f : {"pass.jpg", "b.jpg", "sub/c.tif", "sub/deeper/d.png"})
      WriteText(run / f, std::string("img ") + f);
    WriteText(temp / "secret.jpg", "outside");
    header.path = PathToUtf8(run);
    header.validanglemax = 0.2f;
    list.Append(Item("pass.jpg", kCheckSkew, 0.1f));
    list.Append(Item("b.jpg", kCheckSkew, 0.5f));
    list.Append(Item("sub\\c.tif", kCheckSkew, -0.5f));
    list.Append(Item("sub/deeper/d.png", kCheckSkew, 1.0f));
    list.Append(Item("missing.jpg", kCheckSkew, 1.0f));
    list.Append(Item("../secret.jpg", kCheckSkew, 1.0f));
    list.Append(Item(PathToUtf8(temp / "secret.jpg"), kCheckSkew, 1.0f));
    out = temp / "out";
    fs::create_directories(out);
  }

  fs::path run, out;
  DetectResultHeader header;
  CDetectResultList list;
};

}  // namespace

TEST_F(CopyFailing, CopiesTheFailingFilesAndCountsTheOthers) {
  FailingFilesCopy r = CopyFailingFiles(header, list, out);
  EXPECT_FALSE(r.refused);
  EXPECT_EQ(r.copied, 3);
  EXPECT_EQ(r.notCopied, 3) << "missing, and two paths leaving the run folder";
  EXPECT_EQ(r.message, "导出成功，共复制了 3 个文件。\n另有 3 个文件未复制。");
  EXPECT_EQ(ReadAll(out / "Book1/b.jpg"), "img b.jpg");
  EXPECT_EQ(ReadAll(out / "Book1/sub/c.tif"), "img sub/c.tif");
  EXPECT_EQ(ReadAll(out / "Book1/sub/deeper/d.png"), "img sub/deeper/d.png");
  EXPECT_FALSE(fs::exists(out / "Book1/pass.jpg"));
  EXPECT_FALSE(fs::exists(out / "secret.jpg")) << "\"../\" copies nothing outside";
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(out)) files += e.is_regular_file();
  EXPECT_EQ(files, 3u);

  // Again into the same folder: nothing is overwritten, and the box says so.
  WriteText(out / "Book1/b.jpg", "kept");
  r = CopyFailingFiles(header, list, out);
  EXPECT_EQ(r.copied, 0);
  EXPECT_EQ(r.notCopied, 6);
  EXPECT_EQ(r.message, "导出成功，共复制了 0 个文件。\n另有 6 个文件未复制。");
  EXPECT_EQ(ReadAll(out / "Book1/b.jpg"), "kept");
}

TEST_F(CopyFailing, AllPassingCopiesNothing) {
  CDetectResultList passing;
  passing.Append(Item("pass.jpg", kCheckSkew, 0.1f));
  passing.Append(Item("b.jpg", 0, 5.0f));  // no bits: passes
  const FailingFilesCopy r = CopyFailingFiles(header, passing, out);
  EXPECT_EQ(r.copied, 0);
  EXPECT_EQ(r.notCopied, 0);
  EXPECT_EQ(r.message, "导出成功，共复制了 0 个文件。");
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(CopyFailing, TheRunFolderByAnyPathIsRefused) {
  fs::create_directory_symlink(run, temp / "link");
  for (const fs::path& folder :
       {run, fs::path(PathToUtf8(run) + "/"), temp / "out/../Book1", temp / "link"}) {
    const FailingFilesCopy r = CopyFailingFiles(header, list, folder);
    EXPECT_TRUE(r.refused) << folder;
    EXPECT_EQ(r.message, "保存的路径不能和源路径一样");
    EXPECT_EQ(r.copied + r.notCopied, 0);
  }
  EXPECT_FALSE(fs::exists(run / "Book1"));
}

TEST_F(CopyFailing, TheRunFoldersParentCopiesOntoNoSource) {
  // The targets are the sources themselves: nothing is copied, every source
  // keeps its bytes, and the box says how many were not copied.
  const FailingFilesCopy r = CopyFailingFiles(header, list, temp);
  EXPECT_EQ(r.copied, 0);
  EXPECT_EQ(r.notCopied, 6);
  EXPECT_EQ(r.message, "导出成功，共复制了 0 个文件。\n另有 6 个文件未复制。");
  EXPECT_EQ(ReadAll(run / "b.jpg"), "img b.jpg");
  EXPECT_EQ(ReadAll(run / "sub/c.tif"), "img sub/c.tif");
  EXPECT_EQ(ReadAll(temp / "secret.jpg"), "outside");
}

TEST_F(CopyFailing, ALinkInsideTheCopyFolderLeadsNowhereElse) {
  // "out/Book1" links to a folder outside the copy folder: the targets
  // would leave it, so nothing is written there.
  const fs::path elsewhere = temp / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, out / "Book1");
  const FailingFilesCopy r = CopyFailingFiles(header, list, out);
  EXPECT_EQ(r.copied, 0);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}
