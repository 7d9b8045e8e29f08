// The result file: its name, its exact text, reading it back, and the reading
// rules on small hand-written files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/Files.h"
#include "inspection/DetectResultFile.h"

using namespace velodoc;
namespace fs = std::filesystem;

namespace {

// Holds the XML result file to its exact bytes and to what comes back when it is read. The fixture
// gives each test its own folder, and two builders supply a header and two items with awkward
// values: non-ASCII paths, markup characters and floats with more than two decimals. What the
// writer produces goes through the reader and is written once more, so each direction checks the
// other. Hand-written documents then show that the reader replaces the caller's header and list
// independently of each other, and that an unreadable file changes neither.
class DetectResultFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run side by side out of each other's
    // folder.
    dir = fs::temp_directory_path() / ("velodoc_detectfile_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder with this name behind; removing one that does
    // not exist is no error.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path file = dir / name;
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before a reader opens it.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  // Binary mode keeps line ends untouched for the exact comparison. A file that cannot be opened
  // gives an empty string, not an error.
  static std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir;
};

DetectResultHeader SomeHeader() {
  DetectResultHeader h;
  h.path = "/扫描/第一卷";
  h.searchcnt = 3;
  h.detectcnt = 2;
  h.type = 0x81;
  h.validanglemax = 0.2f;
  h.blackbordervalidareamax = 100.0f;
  h.stainsvalidareamax = 50.0f;
  h.sizevalidflag = 4;
  h.dpivalidflag = 2;
  return h;
}

// Item a leaves most fields at their defaults, and item b fills those that a leaves out, so
// between them they show both kinds of output.
CDetectResultList SomeItems() {
  CDetectResultList list;
  DetectResultItem a;
  a.path = "子目录/页 1.jpg";
  a.type = 0x81;
  a.angle = 0.126f;
  a.manualproc = 1;
  a.w = 2480;
  a.h = 3508;
  a.dpi = 200;
  list.Append(a);
  DetectResultItem b;
  b.path = "b&<\">.tif";
  // Inside a double-quoted attribute &, < and the quote must be escaped. > may stay, and the
  // expected text keeps it as it is.
  b.type = 0x5C;
  b.angle = -1.0f;
  b.whiteedge = 7;
  b.blackborderarea = 12.345f;
  // Rounds up to 0.01, so a small area does not vanish in the two-decimal text.
  b.stainsarea = 0.006f;
  b.isblankpage = 1;
  b.sizetype = 2;
  list.Append(b);
  return list;
}

}  // namespace

TEST_F(DetectResultFile, NameFromTheFoldersLastPartAndTheTime) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March. The single digits show the
  // zero padding: 20240305-070809.
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  EXPECT_EQ(DetectResultFileName("/data/扫描/第一卷", t), "第一卷_20240305-070809.xml");
  // With a trailing slash the last part of the path is empty, and the name starts at the
  // underscore.
  EXPECT_EQ(DetectResultFileName("/data/", t), "_20240305-070809.xml");
  EXPECT_EQ(DetectResultFileName("box", t), "box_20240305-070809.xml");
}

TEST_F(DetectResultFile, ExactTextAndRoundTrip) {
  const fs::path file = dir / "run.xml";
  ASSERT_TRUE(WriteDetectResultXml(file, SomeHeader(), SomeItems()));
  EXPECT_EQ(
      ReadAll(file),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<detectresult>\n"
      "  <header version=\"1\" path=\"/扫描/第一卷\" searchcnt=\"3\" detectcnt=\"2\" type=\"129\" "
      "validanglemax=\"0.20\" blackbordervalidareamax=\"100.00\" stainsvalidareamax=\"50.00\" "
      "sizevalidflag=\"4\" dpivalidflag=\"2\" />\n"
      "  <items>\n"
      "    <item path=\"子目录/页 1.jpg\" type=\"129\" angle=\"0.13\" whiteedge=\"0\" manualproc=\"1\" "
      "blackborderarea=\"0.00\" stainsarea=\"0.00\" isblankpage=\"0\" textangle=\"0\" sizetype=\"0\" "
      "w=\"2480\" h=\"3508\" dpi=\"200\" />\n"
      "    <item path=\"b&amp;&lt;&quot;>.tif\" type=\"92\" angle=\"-1.00\" whiteedge=\"7\" "
      "manualproc=\"0\" blackborderarea=\"12.35\" stainsarea=\"0.01\" isblankpage=\"1\" textangle=\"0\" "
      "sizetype=\"2\" w=\"0\" h=\"0\" dpi=\"0\" />\n"
      "  </items>\n"
      "</detectresult>\n");

  DetectResultHeader header;
  CDetectResultList list;
  ASSERT_EQ(ReadDetectResultXml(file, header, list), DetectFileRead::kItems);
  EXPECT_EQ(header, SomeHeader());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FLOAT_EQ(list[0].angle, 0.13f) << "two decimals are what stays";
  // The expected items are the originals with the floats changed to their two-decimal values:
  // 0.126 to 0.13, 12.345 to 12.35 and 0.006 to 0.01. The other fields must come back unchanged.
  CDetectResultList expected = SomeItems();
  DetectResultItem a = expected[0], b = expected[1];
  a.angle = 0.13f;
  b.blackborderarea = 12.35f;
  b.stainsarea = 0.01f;
  EXPECT_EQ(list[0], a);
  EXPECT_EQ(list[1], b);
  EXPECT_EQ(list.Find("b&<\">.tif"), 1u);

  // Written again, the file read back is the same file.
  const fs::path again = dir / "again.xml";
  // Rounding happens once only: 0.13 is written as 0.13 again, so repeated saving does not drift.
  ASSERT_TRUE(WriteDetectResultXml(again, header, list));
  EXPECT_EQ(ReadAll(again), ReadAll(file));
}

TEST_F(DetectResultFile, NaNStaysAFailureThroughTheFile) {
  CDetectResultList list;
  DetectResultItem item;
  item.path = "nan.jpg";
  item.type = 0x1;
  item.angle = std::numeric_limits<float>::quiet_NaN();
  item.manualproc = 1;
  list.Append(item);
  const fs::path file = dir / "nan.xml";
  ASSERT_TRUE(WriteDetectResultXml(file, SomeHeader(), list));
  DetectResultHeader header;
  CDetectResultList back;
  ASSERT_EQ(ReadDetectResultXml(file, header, back), DetectFileRead::kItems);
  ASSERT_EQ(back.size(), 1u);
  // NaN is not equal to itself, so this needs isnan instead of a comparison.
  EXPECT_TRUE(std::isnan(back[0].angle)) << ReadAll(file);
  // Text that is no number reads as 0, and an angle of 0 is below the limit of 0.2. If NaN were
  // lost that way, the page would pass.
  EXPECT_FALSE(IsCheckItemPassed(header, back[0]));
}

TEST_F(DetectResultFile, ReadingRules) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // Values that differ from the defaults, so that a kept header (/before, 5) can be told from one
  // that was read without attributes (empty path, 0).
  DetectResultHeader before;
  before.path = "/before";
  before.searchcnt = 5;
  CDetectResultList earlier;
  DetectResultItem old;
  old.path = "old.jpg";
  old.type = 0x1;
  earlier.Append(old);

  struct Case {
    const char* what;
    std::string text;
    DetectFileRead read;
    std::string headerPath;  // the header's path after reading
    int32_t searchcnt;
    std::vector<std::string> paths;  // the list's paths after reading
  };
  // A header that is found replaces all that was there: without a searchcnt attribute the count
  // becomes 0 and does not stay 5. Only direct item children of the chosen items element count, so
  // nested.jpg is left out, while an item without attributes still adds an entry with an empty
  // path.
  const Case cases[] = {
      {"not XML", "<detectresult><header", DetectFileRead::kUnreadable, "/before", 5, {"old.jpg"}},
      {"another root",
       decl + "<result><header path=\"/x\"/><items/></result>",
       DetectFileRead::kUnreadable,
       "/before",
       5,
       {"old.jpg"}},
      {"no header: the header stays",
       decl + "<detectresult><items><item path=\"n.jpg\"/></items></detectresult>",
       DetectFileRead::kItems,
       "/before",
       5,
       {"n.jpg"}},
      {"no items: the list stays",
       decl + "<detectresult><header path=\"/h\" searchcnt=\"2\"/></detectresult>",
       DetectFileRead::kNoItems,
       "/h",
       2,
       {"old.jpg"}},
      {"items before the header are not looked at",
       decl + "<detectresult><items><item path=\"x.jpg\"/></items><header path=\"/h\"/></detectresult>",
       DetectFileRead::kNoItems,
       "/h",
       0,
       {"old.jpg"}},
      {"the first items after the header",
       decl + "<detectresult><items><item path=\"x.jpg\"/></items><header path=\"/h\"/><items><item "
              "path=\"y.jpg\"/></items><items><item path=\"z.jpg\"/></items></detectresult>",
       DetectFileRead::kItems,
       "/h",
       0,
       {"y.jpg"}},
      {"an empty items empties the list",
       decl + "<detectresult><header/><items/></detectresult>",
       DetectFileRead::kItems,
       "",
       0,
       {}},
      {"other elements are skipped, missing values are 0 and paths read with /",
       decl + "<detectresult><header/><items><note path=\"n\"/><item path=\"a\\b.jpg\"/><item/>"
              "<item path=\"c.jpg\"><item path=\"nested.jpg\"/></item></items></detectresult>",
       DetectFileRead::kItems,
       "",
       0,
       {"a/b.jpg", "", "c.jpg"}},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh copies, so nothing read by one case can hide a mistake in the
    // next.
    DetectResultHeader header = before;
    CDetectResultList list = earlier;
    const fs::path file = Write("case.xml", c.text);
    EXPECT_EQ(ReadDetectResultXml(file, header, list), c.read) << c.what;
    EXPECT_EQ(header.path, c.headerPath) << c.what;
    EXPECT_EQ(header.searchcnt, c.searchcnt) << c.what;
    std::vector<std::string> paths;
    // Comparing the paths as a vector checks their order as well as their number.
    for (const DetectResultItem& item : list) paths.push_back(item.path);
    EXPECT_EQ(paths, c.paths) << c.what;
  }

  // One header and one list go through all three failing reads, so a change made by any of them
  // shows in the two comparisons at the end.
  DetectResultHeader header = before;
  CDetectResultList list = earlier;
  EXPECT_EQ(ReadDetectResultXml(dir / "missing.xml", header, list), DetectFileRead::kUnreadable);
  EXPECT_EQ(ReadDetectResultXml(Write("empty.xml", ""), header, list), DetectFileRead::kUnreadable);
  EXPECT_EQ(ReadDetectResultXml(dir, header, list), DetectFileRead::kUnreadable) << "a folder";
  EXPECT_EQ(header, before);
  EXPECT_EQ(list, earlier);
}

TEST_F(DetectResultFile, NumbersAreReadAsTheirLeadingDigits) {
  // This document has no XML declaration and is still read. Each attribute has a different flaw:
  // trailing letters, a leading blank, a sign, a fraction, no digits at all or a value too large.
  const fs::path file = Write(
      "numbers.xml",
      "<detectresult><header version=\"x\" searchcnt=\"12abc\" detectcnt=\" 7\" type=\"-1\" "
      "validanglemax=\"0.5deg\" "
      "blackbordervalidareamax=\"abc\" sizevalidflag=\"99999999999\"/>"
      "<items><item path=\"p\" type=\"1\" angle=\"1e3\" dpi=\"300.7\" w=\"+5\" textangle=\"ninety\"/></items>"
      "</detectresult>");
  DetectResultHeader header;
  // Set beforehand, because only a value other than 0 can show that a missing attribute overwrites
  // the field.
  header.dpivalidflag = 9;
  CDetectResultList list;
  ASSERT_EQ(ReadDetectResultXml(file, header, list), DetectFileRead::kItems);
  EXPECT_EQ(header.version, 0) << "read, not checked";
  EXPECT_EQ(header.searchcnt, 12);
  EXPECT_EQ(header.detectcnt, 7);
  EXPECT_EQ(header.type, -1);
  EXPECT_FLOAT_EQ(header.validanglemax, 0.5f);
  EXPECT_EQ(header.blackbordervalidareamax, 0.0f);
  EXPECT_EQ(header.stainsvalidareamax, 0.0f) << "missing";
  // 99999999999 does not fit into 32 bits; it stops at the largest int32_t value and does not wrap
  // around.
  EXPECT_EQ(header.sizevalidflag, 2147483647);
  EXPECT_EQ(header.dpivalidflag, 0) << "missing attributes read as 0";
  EXPECT_EQ(header.path, "");
  ASSERT_EQ(list.size(), 1u);
  // Floats accept an exponent, so 1e3 is 1000 and not 1.
  EXPECT_FLOAT_EQ(list[0].angle, 1000.0f);
  // The integer stops at the decimal point: 300.7 gives 300, without rounding.
  EXPECT_EQ(list[0].dpi, 300);
  EXPECT_EQ(list[0].w, 5);
  EXPECT_EQ(list[0].textangle, 0);
}
