// Runs the table generator on a small Unihan excerpt and reads back the rows it
// writes: tone marks, combining marks, u: and e^, the order of the three
// fields, dropped syllables, the overrides and the refusals.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own for the generator's input, output and messages. A test
// writes the Unihan file and the overrides, calls Run, then looks at Rows or errors_.
class MakePinyinTable : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velodoc_pinyin_gen_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteUnihan(const std::string& text) {
    // bzip2 can make short or dense text larger, and asks for one per cent plus 600 bytes of room;
    // 1024 also covers the rounding of the division.
    std::vector<char> packed(text.size() + text.size() / 100 + 1024);
    unsigned packedSize = static_cast<unsigned>(packed.size());
    // The C interface takes a non-const source although it only reads it. On return packedSize
    // holds the packed length, which is what gets written.
    ASSERT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &packedSize, const_cast<char*>(text.data()),
                                       static_cast<unsigned>(text.size()), 9, 0, 0),
              BZ_OK);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // generator opens it.
    std::ofstream(dir_ / "Unihan_Readings.txt.bz2", std::ios::binary).write(packed.data(), packedSize);
  }
  void WriteOverrides(const std::string& text) { std::ofstream(dir_ / "overrides.tsv") << text; }

  // Runs the generator; its exit status, with what it said kept in errors_.
  int Run() {
    // Each path is in single quotes for the shell. The order is database, overrides, table,
    // summary, and the error output goes to a file that is read back below.
    const std::string command =
        std::string("'") + VELODOC_MAKE_PINYIN_TABLE + "' '" + (dir_ / "Unihan_Readings.txt.bz2").string() +
        "' '" + (dir_ / "overrides.tsv").string() + "' '" + (dir_ / "out.inc").string() + "' '" +
        (dir_ / "summary.txt").string() + "' 2>'" + (dir_ / "errors.txt").string() + "'";
    // This is the raw status from system, not the plain exit code, so the tests compare it with 0
    // only.
    const int status = std::system(command.c_str());
    std::ifstream in(dir_ / "errors.txt");
    errors_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return status;
  }

  // The rows of the written table, from U+4E00 on.
  std::vector<std::string> Rows() const {
    std::ifstream in(dir_ / "out.inc");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> strings;
    std::size_t at = text.find("kReadingTexts");
    const std::size_t stringsEnd = text.find("};", at);
    // Only literals before the closing brace of the array count. When none is left, npos is larger
    // than stringsEnd and ends the loop too.
    while ((at = text.find("u\"", at)) < stringsEnd) {
      const std::size_t end = text.find('"', at + 2);
      strings.push_back(text.substr(at + 2, end - at - 2));
      at = end + 1;
    }
    // The second array holds one index into the strings for each row. Reading stops at the closing
    // brace, which is no number, and an index out of range throws in at().
    std::istringstream indexes(text.substr(text.find('{', text.find("kRowText[")) + 1));
    std::vector<std::string> rows;
    std::size_t index;
    char comma;
    while (indexes >> index >> comma) rows.push_back(strings.at(index));
    return rows;
  }

  fs::path dir_;
  std::string errors_;
};

TEST_F(MakePinyinTable, ConvertsMergesDropsAndOverrides) {
  // U+4E00 joins its three fields as yi1, yi2, yi4 and ignores the definition. U+4E02 keeps the
  // order of the line, tones 1, 3, 2, not that of the locations. U+4E04 ends up empty because hm
  // is dropped, while U+4E07 loses only its first syllable.
  WriteUnihan(
      "# comment\n"
      "U+3400\tkMandarin\tqiū\n"  // outside the range
      "U+4E00\tkMandarin\tyī\n"
      "U+4E00\tkXHC1983\t1351.020:yī 1360.040:yí\n"
      "U+4E00\tkTGHZ2013\t430.150:yì\n"
      "U+4E00\tkDefinition\tone\n"
      "U+4E01\tkMandarin\tlǜ\n"
      "U+4E01\tkXHC1983\t0740.100,0740.110:lù\n"
      "U+4E02\tkTGHZ2013\t088.010:\u00EA\u0304 088.030:\u00EA\u030C 088.020:\u1EBF\n"  // combining tone marks
      "U+4E03\tkMandarin\tde\n"
      "U+4E04\tkMandarin\thm\n"
      "U+4E05\tkXHC1983\t0811.010:ń 0826.030:ǹg\n"
      "U+4E06\tkMandarin\tnu\u0308\u0300\n"  // combining diaeresis and grave
      "U+4E07\tkMandarin\tkēi dà\n"
      "U+4E08\tkMandarin\tzhàng\n"
      "U+9FA5\tkMandarin\tyù\n");
  // An override without readings empties the row that had zhang4, and U+4E09, which has no Unihan
  // line, gets its reading from here alone.
  WriteOverrides("# code, readings, note\nU+4E08\t\tcleared\nU+4E09\tsan1\tadded\n");
  ASSERT_EQ(Run(), 0) << errors_;
  const std::vector<std::string> rows = Rows();
  // 0x9FA5 - 0x4E00 + 1 = 20902. A character without data still has a row, such as U+4E0A, the
  // last of the eleven compared below.
  ASSERT_EQ(rows.size(), 20902u);
  const std::vector<std::string> head(rows.begin(), rows.begin() + 11);
  const std::vector<std::string> expected = {
      "yi1,yi2,yi4", "lu:4,lu4", "e^1,e^3,e^2", "de5", "", "n2,ng4", "nu:4", "da4", "", "san1", ""};
  EXPECT_EQ(head, expected);
  EXPECT_EQ(rows.back(), "yu4");
}

TEST_F(MakePinyinTable, RefusesBadOverridesAndAMissingDatabase) {
  struct Case {
    std::string overrides;
    std::string message;
  };
  // Each text breaks one rule, and the message must name that rule. U+9FA6 is the first code past
  // the end of the range.
  const Case cases[] = {
      {"U+4E00\tlv4\t\n", "not part of the notation"},
      {"U+4E00\tyu:2\t\n", "only after l and n"},
      {"U+4E00\tyi\t\n", "tone digit"},
      {"U+4E00\tyi1,,er4\t\n", "empty reading"},
      {"U+4E00\thm1\t\n", "not in the vocabulary"},
      {"U+4E00\tyi1,yi1\t\n", "twice"},
      {"U+9FA6\tyi1\t\n", "U+4E00..U+9FA5"},
      {"U+4E00\tyi1\t\nU+4E00\tyi2\t\n", "fixed twice"},
  };
  // The database is good for all the cases, so a failure comes from the overrides.
  WriteUnihan("U+4E00\tkMandarin\tyī\n");
  for (const Case& c : cases) {
    WriteOverrides(c.overrides);
    EXPECT_NE(Run(), 0) << c.overrides;
    EXPECT_NE(errors_.find(c.message), std::string::npos) << c.overrides << errors_;
  }
  // The last bad override is cleared first; otherwise it could be the cause of the two failures
  // that follow, with the database absent and then unreadable.
  WriteOverrides("");
  fs::remove(dir_ / "Unihan_Readings.txt.bz2");
  EXPECT_NE(Run(), 0);
  EXPECT_NE(errors_.find("unicode-data"), std::string::npos) << errors_;
  std::ofstream(dir_ / "Unihan_Readings.txt.bz2") << "not bzip2";
  EXPECT_NE(Run(), 0);
  EXPECT_NE(errors_.find("not a readable bzip2 file"), std::string::npos) << errors_;
}

}  // namespace
