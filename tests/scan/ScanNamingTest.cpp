// The names of scanned pages: the worked examples of numbering, insert- and
// replace-scan, and the cases where a page could be lost or a file
// overwritten.
#include <gtest/gtest.h>

#include <fstream>

#include "../imagefile/LibraryReaders.h"
#include "core/Files.h"
#include "core/Messages.h"
#include "scan/ScanNaming.h"

namespace velodoc::testing {
namespace {

// Files named as given, each holding its own name, in a folder.
void Touch(const fs::path& folder, std::initializer_list<const char*> names) {
  fs::create_directories(folder);
  for (const char* name : names) std::ofstream(folder / name) << name;
}

std::string Holds(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(PathToUtf8(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

ScanSessionSettings Settings(const fs::path& folder, const char* prefix, uint32_t length,
                             const char* suffix = "", const char* sub = "") {
  ScanSessionSettings s;
  s.ScanFolder = PathToUtf8(folder);
  s.ScanFilePrefix = prefix;
  s.ScanCodeLength = length;
  s.ScanFileSuffix = suffix;
  s.ScanSubFolder = sub;
  return s;
}

TEST(ScanNaming, NextNumberIgnoresOtherNamesAndSubFolders) {
  TempFolder dir;
  Touch(dir.Path(), {"A0001.jpg", "A0002.jpg", "A0007.tif", "B0009.jpg", "A01.jpg"});
  Touch(dir / "inner", {"A0050.jpg"});
  ScanCounters c;
  EXPECT_EQ(ComputeNextScanCode(Settings(dir.Path(), "A", 4), c), 8u);
  EXPECT_EQ(c.ScanNextCode, 8u);
}

TEST(ScanNaming, StartNumberIsNoLowerBound) {
  TempFolder dir;
  Touch(dir.Path(), {"P000001.jpg", "P000003.jpg"});
  ScanSessionSettings s = Settings(dir.Path(), "P", 6);
  s.ScanStartCode = 10;
  ScanCounters c;
  EXPECT_EQ(ComputeNextScanCode(s, c), 4u);
  TempFolder empty;
  EXPECT_EQ(ComputeNextScanCode(Settings(empty.Path(), "P", 6), c), 1u);
  std::string name;
  ASSERT_TRUE(MakeScanFileName(name, TWFF_JFIF, Settings(empty.Path(), "P", 6), c));
  EXPECT_EQ(name, PathToUtf8(empty / "P000001.jpg"));
}

TEST(ScanNaming, NormalNameInTheSubFolder) {
  TempFolder dir;
  ScanSessionSettings s = Settings(dir.Path(), "P", 4, "_a", "Book1");
  ScanCounters c;
  c.ScanNextCode = 7;
  std::string name;
  ASSERT_TRUE(MakeScanFileName(name, TWFF_JFIF, s, c));
  EXPECT_EQ(name, PathToUtf8(dir / "Book1" / "P0007_a.jpg"));
  EXPECT_TRUE(fs::is_directory(dir / "Book1"));
  EXPECT_EQ(c.ScanNextCode, 8u);
  ASSERT_TRUE(MakeScanFileName(name, TWFF_TIFF, s, c));
  EXPECT_EQ(name, PathToUtf8(dir / "Book1" / "P0008_a.tif"));
}

// "Book1 " and "Book1" are two folders here: counting, naming and creating
// all use the trimmed one.
TEST(ScanNaming, SubFolderBlanksAreTrimmedEverywhere) {
  TempFolder dir;
  Touch(dir / "Book1", {"P0003.jpg"});
  ScanSessionSettings s = Settings(dir.Path(), "P", 4, "", " Book1 ");
  ScanCounters c;
  EXPECT_EQ(ComputeNextScanCode(s, c), 4u);
  std::string name;
  ASSERT_TRUE(MakeScanFileName(name, TWFF_JFIF, s, c));
  EXPECT_EQ(name, PathToUtf8(dir / "Book1" / "P0004.jpg"));
  EXPECT_FALSE(fs::exists(dir / " Book1 "));
}

// P99 with length 2 gives P100, which the next session does not recognise:
// it is passed over instead of written again.
TEST(ScanNaming, NumberWiderThanTheLengthIsNotReused) {
  TempFolder dir;
  Touch(dir.Path(), {"P98.jpg", "P99.jpg"});
  ScanSessionSettings s = Settings(dir.Path(), "P", 2);
  ScanCounters c;
  EXPECT_EQ(ComputeNextScanCode(s, c), 100u);
  std::string name;
  ASSERT_TRUE(MakeScanFileName(name, TWFF_JFIF, s, c));
  EXPECT_EQ(name, PathToUtf8(dir / "P100.jpg"));
  std::ofstream(name) << "first";
  ScanCounters next;
  EXPECT_EQ(ComputeNextScanCode(s, next), 100u);
  ASSERT_TRUE(MakeScanFileName(name, TWFF_JFIF, s, next));
  EXPECT_EQ(name, PathToUtf8(dir / "P101.jpg"));
}

TEST(ScanNaming, NameOver255BytesIsRefused) {
  TempFolder dir;
  ScanSessionSettings s = Settings(dir.Path(), std::string(250, 'p').c_str(), 6);
  ScanCounters c;
  c.ScanNextCode = 1;
  std::string name = "x";
  EXPECT_FALSE(MakeScanFileName(name, TWFF_JFIF, s, c));
  EXPECT_TRUE(name.empty());
}

TEST(ScanNaming, ParseReadsOnlyNamesOfTheExactShape) {
  const ScanSessionSettings s = Settings("/x", "P", 3, "_a");
  EXPECT_EQ(ParseScanFileNumber("P012_a.jpg", s), 12);
  EXPECT_EQ(ParseScanFileNumber("P012_b.jpg", s), -1);
  EXPECT_EQ(ParseScanFileNumber("Q012_a.jpg", s), -1);
  EXPECT_EQ(ParseScanFileNumber("P0012_a.jpg", s), -1);
  EXPECT_EQ(ParseScanFileNumber("P012_a", s), -1);      // no extension: empty stem
  EXPECT_EQ(ParseScanFileNumber("P 7x_a.tif", s), 7);   // blanks skipped, stops at x
  EXPECT_EQ(ParseScanFileNumber("Pabc_a.tif", s), 0);   // no digits give 0
  EXPECT_EQ(ParseScanFileNumber("P-01_a.tif", s), -1);  // negative
}

// P001, P002, P003 and P005 with P002 selected: P003 becomes P004, P002
// becomes P003, the page is saved as P002, P005 stays.
TEST(ScanNaming, InsertMovesTheRunUpToTheFirstGap) {
  TempFolder dir;
  Touch(dir.Path(), {"P001.jpg", "P002.jpg", "P003.jpg", "P005.jpg"});
  const ScanSessionSettings s = Settings(dir.Path(), "P", 3);
  const int32_t number = SelectionScanNumber("P002.jpg", s);
  ASSERT_EQ(number, 2);
  std::vector<ScanFileEntry> list;
  std::string path;
  ASSERT_EQ(FindInsertPosition(number, TWFF_JFIF, s, list, path), 2);
  EXPECT_EQ(path, PathToUtf8(dir / "P002.jpg"));
  ASSERT_TRUE(ShiftFollowingFiles(list, number, s));
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"P001.jpg", "P003.jpg", "P004.jpg", "P005.jpg"}));
  EXPECT_EQ(Holds(dir / "P003.jpg"), "P002.jpg");
  EXPECT_EQ(Holds(dir / "P004.jpg"), "P003.jpg");
  EXPECT_EQ(Holds(dir / "P005.jpg"), "P005.jpg");
}

TEST(ScanNaming, SelectionThatDoesNotFit) {
  TempFolder dir;
  const ScanSessionSettings s = Settings(dir.Path(), "P", 3, "_a");
  EXPECT_EQ(SelectionScanNumber("", s), -1);
  EXPECT_EQ(SelectionScanNumber("XP002_a.jpg", s), -1);
  EXPECT_EQ(SelectionScanNumber("P002_b.jpg", s), -1);
  EXPECT_EQ(SelectionScanNumber("P2_a.jpg", s), 2);  // any width here
  EXPECT_EQ(SelectionScanNumber("P2_a.jpg", Settings(dir / "missing", "P", 3, "_a")), -1);
}

struct Recorder final : ScanHost {
  std::vector<unsigned> posted;
  std::vector<std::string> opened;
  void PostToScanWindow(unsigned message) override { posted.push_back(message); }
  void OpenFile(const std::string& path) override { opened.push_back(path); }
};

// Each page of a session's insert-scan: the names it gets and the files
// the folder holds after each is saved.
std::vector<std::string> InsertPages(const fs::path& dir, const ScanSessionSettings& s, const char* selected,
                                     int pages, TW_UINT16 format = TWFF_JFIF) {
  ScanCounters c;
  ComputeNextScanCode(s, c);
  Recorder host;
  SessionNaming naming(s, 2, SelectionScanNumber(selected, s), c, &host, 1);
  std::vector<std::string> names;
  for (int i = 0; i < pages; ++i) {
    const std::string name = naming.PageName(format, "");
    std::ofstream(PathFromUtf8(name)) << "new " << i + 1;
    names.push_back(PathToUtf8(PathFromUtf8(name).filename()));
    naming.FileSaved(name);
  }
  EXPECT_EQ(host.posted, std::vector<unsigned>(static_cast<size_t>(pages), WM_SCAN_FILE_SAVED));
  (void)dir;
  return names;
}

TEST(ScanNaming, TwoInsertedPagesKeepTheirOrder) {
  TempFolder dir;
  Touch(dir.Path(), {"P001.jpg", "P002.jpg", "P003.tif"});
  const ScanSessionSettings s = Settings(dir.Path(), "P", 3);
  EXPECT_EQ(InsertPages(dir.Path(), s, "P002.jpg", 2), (std::vector<std::string>{"P002.jpg", "P003.jpg"}));
  // Each moved file keeps its own extension.
  EXPECT_EQ(Names(dir.Path()),
            (std::vector<std::string>{"P001.jpg", "P002.jpg", "P003.jpg", "P004.jpg", "P005.tif"}));
  EXPECT_EQ(Holds(dir / "P002.jpg"), "new 1");
  EXPECT_EQ(Holds(dir / "P003.jpg"), "new 2");
  EXPECT_EQ(Holds(dir / "P004.jpg"), "P002.jpg");
  EXPECT_EQ(Holds(dir / "P005.tif"), "P003.tif");
}

// The selected number is carried only by a file of a sub-folder: nothing
// moves and the page is named as in a normal scan.
TEST(ScanNaming, InsertNumberOnlyInASubFolderGivesNormalNaming) {
  TempFolder dir;
  Touch(dir.Path(), {"P001.jpg", "P004.jpg"});
  Touch(dir / "old", {"P002.jpg", "P003.jpg"});
  const ScanSessionSettings s = Settings(dir.Path(), "P", 3);
  EXPECT_EQ(InsertPages(dir.Path(), s, "P002.jpg", 1), std::vector<std::string>{"P005.jpg"});
  EXPECT_EQ(Names(dir / "old"), (std::vector<std::string>{"P002.jpg", "P003.jpg"}));
}

// A file that cannot move (its new name is taken by a folder): the renames
// made are undone and the page is named as in a normal scan.
TEST(ScanNaming, CollidingRenameRollsBack) {
  TempFolder dir;
  Touch(dir.Path(), {"P001.jpg", "P002.jpg", "P003.jpg"});
  fs::create_directories(dir / "P004.jpg");
  const ScanSessionSettings s = Settings(dir.Path(), "P", 3);
  EXPECT_EQ(InsertPages(dir.Path(), s, "P002.jpg", 1), std::vector<std::string>{"P005.jpg"});
  EXPECT_EQ(Holds(dir / "P002.jpg"), "P002.jpg");
  EXPECT_EQ(Holds(dir / "P003.jpg"), "P003.jpg");
  EXPECT_TRUE(fs::is_directory(dir / "P004.jpg"));
}

TEST(ScanNaming, ReplaceScanNamesFromTheCode) {
  TempFolder dir;
  ScanSessionSettings s = Settings(dir.Path(), "A", 6);
  ScanCounters c;
  c.ScanReplaceCode = 7;
  Recorder host;
  SessionNaming naming(s, 3, -1, c, &host, 1);
  EXPECT_EQ(naming.PageName(TWFF_JFIF, ""), PathToUtf8(dir / "A000007.jpg"));
  EXPECT_EQ(naming.PageName(TWFF_JFIF, ""), PathToUtf8(dir / "A000008.jpg"));
  // TIFFMULTI still takes the replace rule.
  EXPECT_EQ(naming.PageName(TWFF_TIFFMULTI, "batch.tif"), PathToUtf8(dir / "A000009.tif"));
  // Without a code: a normal scan.
  ScanCounters none;
  none.ScanNextCode = 1;
  SessionNaming normal(s, 3, -1, none, &host, 1);
  EXPECT_EQ(normal.PageName(TWFF_JFIF, ""), PathToUtf8(dir / "A000001.jpg"));
  EXPECT_EQ(FindReplaceStartCode("A000002.jpg", s), 2);
}

TEST(ScanNaming, MultiPageFileNamedOnce) {
  TempFolder dir;
  Touch(dir.Path(), {"P001.jpg", "P002.jpg"});
  const ScanSessionSettings s = Settings(dir.Path(), "P", 3);
  ScanCounters c;
  ComputeNextScanCode(s, c);
  SessionNaming naming(s, 2, SelectionScanNumber("P001.jpg", s), c, nullptr, 1);
  const std::string multi = naming.MultiPageName(TWFF_TIFFMULTI);
  EXPECT_EQ(multi, PathToUtf8(dir / "P003.tif"));
  EXPECT_EQ(naming.PageName(TWFF_TIFFMULTI, multi), multi);
  EXPECT_EQ(naming.PageName(TWFF_TIFFMULTI, multi), multi);
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"P001.jpg", "P002.jpg"}));
}

}  // namespace
}  // namespace velodoc::testing
