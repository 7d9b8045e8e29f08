/*
 * Pins down how batch renames are planned, working on strings without touching a file. Names go
 * through ParseName into entries, and PlanRenumber or PlanPrefix then writes newName into those
 * entries and returns the old and new name pairs, or a refusal text. The entries are thus both
 * input and output, so a test reads them after the plan call. CheckNewName and MakeNewName stand
 * apart from this path: one judges a single typed name, the other builds a name from folder, rank
 * and width.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/BatchRenamePlans.h"

namespace velodoc {
namespace {

// Keeps the order of the names, because start indexes and expected lists refer to positions in it.
std::vector<RenumberEntry> Entries(const std::vector<std::string>& names, bool subPages = false) {
  std::vector<RenumberEntry> entries;
  for (const std::string& name : names) entries.push_back(ParseName(name, subPages));
  return entries;
}

// Reads the entries rather than plan.pairs, since pairs leave out names that stay the same. An
// entry before the start of a renumbering shows up here as an empty string.
std::vector<std::string> NewNames(const std::vector<RenumberEntry>& entries) {
  std::vector<std::string> names;
  for (const RenumberEntry& e : entries) names.push_back(e.newName);
  return names;
}

// The number is the digit run right before the extension, so a1b2.tif splits into "a1b" and "2".
// With subPages on, a tail such as "-1" is split off first, but the two-digit "-12" is not: there
// 12 becomes the number and "档案000012-" the prefix. A name without a dot, such as 0012, yields no
// parts.
TEST(BatchRenamePlans, ParseNameTakesNamesApart) {
  struct Case {
    std::string name;
    bool subPages;
    std::string prefix, number, extension, subPage;
  };
  const Case cases[] = {
      {"档案000012.jpg", false, "档案", "000012", "jpg", ""},
      {"00001.jpg", false, "", "00001", "jpg", ""},
      {"a1b2.tif", false, "a1b", "2", "tif", ""},
      {"IMG.0007.PNG", false, "IMG.", "0007", "PNG", ""},
      {"IMG_1.JPG", false, "IMG_", "1", "JPG", ""},
      {"scan.jpg", false, "scan", "", "jpg", ""},
      {"0012", false, "", "", "", ""},
      {"档案000012-1.jpg", true, "档案", "000012", "jpg", "1"},
      {"档案000012-12.jpg", true, "档案000012-", "12", "jpg", ""},
      {"档案000012-1.jpg", false, "档案000012-", "1", "jpg", ""},
  };
  for (const Case& c : cases) {
    const RenumberEntry e = ParseName(c.name, c.subPages);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.prefix, c.prefix) << c.name;
    EXPECT_EQ(e.number, c.number) << c.name;
    EXPECT_EQ(e.extension, c.extension) << c.name;
    EXPECT_EQ(e.hasNumber, !c.number.empty()) << c.name;
    EXPECT_EQ(e.hasSubPage, !c.subPage.empty()) << c.name;
    EXPECT_EQ(e.subPage, c.subPage) << c.name;
  }
}

TEST(BatchRenamePlans, RenumberPlans) {
  struct Case {
    std::vector<std::string> names;
    size_t start;
    std::string typed;
    bool subPages;
    std::vector<std::string> expected;
  };
  // s1 to s12 become s5 to s16, so most new names are still held by later entries of the same
  // list. The plan must accept that overlap, and the number must grow from 9 to 10 without
  // padding.
  std::vector<std::string> twelve, twelveNew;
  for (int i = 1; i <= 12; ++i) {
    twelve.push_back("s" + std::to_string(i) + ".jpg");
    twelveNew.push_back("s" + std::to_string(i + 4) + ".jpg");
  }
  // The typed text sets the width as well as the value: "0010" gives four digits, "7" gives one.
  // An entry without a number keeps its name and uses up no number, so a0005 after x.jpg becomes
  // a0012. A subpage shares the new number of its page: 000012-1 becomes 000020-1.
  const Case cases[] = {
      {{"a0001.jpg", "a0002.jpg", "x.jpg", "a0005.jpg"},
       0,
       "0010",
       false,
       {"a0010.jpg", "a0011.jpg", "x.jpg", "a0012.jpg"}},
      {{"a0001.jpg", "a0002.jpg", "a0005.jpg"}, 0, "7", false, {"a7.jpg", "a8.jpg", "a9.jpg"}},
      {twelve, 0, "5", false, twelveNew},
      {{"档案000012.jpg", "档案000012-1.jpg", "档案000013.jpg"},
       0,
       "000020",
       true,
       {"档案000020.jpg", "档案000020-1.jpg", "档案000021.jpg"}},
      {{"p0001.jpg", "p0002.jpg", "p0004.jpg", "p0005.jpg"},
       2,
       "0003",
       false,
       {"", "", "p0003.jpg", "p0004.jpg"}},
      // Numbers past every integer type are counted on in decimal.
      {{"a99999999999999999999.jpg", "a1.jpg"},
       0,
       "99999999999999999999",
       false,
       {"a99999999999999999999.jpg", "a100000000000000000000.jpg"}},
      // A subfolder whose name has a number takes none.
      {{"a1.jpg", "sub2.d", "a3.jpg"}, 0, "1", false, {"a1.jpg", "sub2.d", "a2.jpg"}},
  };
  for (const Case& c : cases) {
    auto entries = Entries(c.names, c.subPages);
    // ParseName sees text alone and cannot know a folder, so the flag is set here, before the plan
    // reads it. The extension "d" marks folders in these cases.
    for (auto& e : entries) e.isFolder = e.extension == "d";
    const RenamePlan plan = PlanRenumber(entries, c.start, c.typed);
    EXPECT_TRUE(plan.refusal.empty());
    EXPECT_EQ(NewNames(entries), c.expected) << c.typed;
    // A name that comes out unchanged must not form a pair, as with a99999999999999999999.jpg,
    // which gets its own number back.
    for (const RenamePair& p : plan.pairs) EXPECT_NE(p.oldName, p.newName);
  }
}

TEST(BatchRenamePlans, RenumberRefusesWhatIsNoNumber) {
  auto entries = Entries({"a1.jpg"});
  // The typed text must consist of ASCII digits alone: blanks are not trimmed, a sign is not
  // accepted, and full-width digits do not count.
  for (const std::string typed : {"12a", " 1", "１２", "-1"})
    EXPECT_EQ(PlanRenumber(entries, 0, typed).refusal, "新序号只能包含数字") << typed;
  EXPECT_EQ(PlanRenumber(entries, 0, "").refusal, "新序号不能为空");
}

TEST(BatchRenamePlans, CountsAndTheClashOfP0004) {
  auto entries = Entries({"p0001.jpg", "p0002.jpg", "p0004.jpg", "p0005.jpg"});
  // The start is a zero-based index, so 2 means p0004.jpg and leaves two of the four entries to
  // rename.
  const RenameGroupCounts counts = CountRenameGroups(entries, 2);
  EXPECT_EQ(counts.fromStart, 2);
  EXPECT_EQ(counts.fromStartWithoutNumber, 0);
  EXPECT_EQ(counts.all, 4);
  EXPECT_EQ(counts.allWithoutNumber, 0);
  // The start number is handed back as text, with its leading zeros.
  EXPECT_EQ(counts.startNumber, "0004");
  EXPECT_TRUE(counts.startHasNumber);
  // The flag describes the start entry itself; the number in the a1.jpg after it does not help.
  EXPECT_FALSE(CountRenameGroups(Entries({"scan.jpg", "a1.jpg"}), 0).startHasNumber);

  // From 0002 the plan gives p0004 the name of p0002, which is not its own:
  // the executor refuses it before touching anything.
  const RenamePlan plan = PlanRenumber(entries, 2, "0002");
  // Stops the test here if the size is wrong, because the next line indexes the pairs.
  ASSERT_EQ(plan.pairs.size(), 2u);
  EXPECT_EQ(plan.pairs[0].newName, "p0002.jpg");
}

TEST(BatchRenamePlans, PrefixPlans) {
  auto entries = Entries({"a0001.jpg", "b0002.tif", "x.jpg"});
  // The prefix replaces whatever stood before the number, so "a" and "b" both turn into 档案.
  // Without a number x.jpg keeps its name and forms no pair.
  RenamePlan plan = PlanPrefix(entries, "档案");
  EXPECT_EQ(NewNames(entries), (std::vector<std::string>{"档案0001.jpg", "档案0002.tif", "x.jpg"}));
  EXPECT_EQ(plan.pairs.size(), 2u);
  // Planning again on the same entries starts from the parsed parts, not from the earlier newName.
  plan = PlanPrefix(entries, "");
  EXPECT_EQ(entries[0].newName, "0001.jpg");
  for (const std::string bad : {"a/b", "../", "x:y", "a*", "q?"})
    EXPECT_EQ(PlanPrefix(entries, bad).refusal, "名字中存在非法字符") << bad;
  EXPECT_TRUE(PlanPrefix(entries, "..").refusal.empty());  // "..0001.jpg" is a name
}

TEST(BatchRenamePlans, CheckNewNameRefusals) {
  const std::vector<std::string> siblings = {"a.jpg", "b.jpg"};
  struct Case {
    std::string text;
    // Null skips the check for an existing name: a.jpg is refused against the siblings but
    // accepted without them.
    const std::vector<std::string>* siblings;
    std::string refusal;
  };
  // Names are compared exactly as typed. Letter case and leading blanks make a different name, and
  // "a" does not clash with a.jpg. "." and ".." are refused as whole names, although ".." is
  // accepted as a prefix.
  const Case cases[] = {
      {"", &siblings, "不能为空"},
      {"a.jpg", &siblings, "名字已存在"},
      {"A.jpg", &siblings, ""},
      {"  ", &siblings, ""},
      {" a.jpg", &siblings, ""},
      {"a", &siblings, ""},
      {"a.jpg", nullptr, ""},
      {".", nullptr, "名字中存在非法字符"},
      {"..", nullptr, "名字中存在非法字符"},
      {"x/y", nullptr, "名字中存在非法字符"},
      {"x\\y", nullptr, "名字中存在非法字符"},
      {"a\"b", nullptr, "名字中存在非法字符"},
      {"a<b>", nullptr, "名字中存在非法字符"},
      {"a|b", nullptr, "名字中存在非法字符"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckNewName(c.text, c.siblings), c.refusal) << c.text;
}

TEST(BatchRenamePlans, MakeNewNameFormats) {
  struct Case {
    std::string folder;
    bool dot;
    // The rank counts from zero and the name shows rank + 1. A positive width pads with zeros on
    // the left, a negative one with blanks on the right: rank 4 at -3 gives "5" and two blanks.
    // The width is a minimum, so rank 999 at width 3 still prints 1000.
    int rank, width;
    std::string file, expected;
  };
  const Case cases[] = {
      {"卷一", false, 0, 3, "1.jpg", "卷一_001.jpg"},   {"卷一", false, 1, 3, "10.JPG", "卷一_002.JPG"},
      {"卷一", true, 999, 3, "a.tif", "卷一.1000.tif"}, {"卷一", false, 0, 3, "jpg", "卷一_001.jpg"},
      {"f", false, 4, 0, "a.b.png", "f_5.png"},         {"f", false, 4, -3, "a.png", "f_5  .png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeNewName(c.folder, c.dot, c.rank, c.width, c.file), c.expected) << c.expected;
  // Widths are clamped: the number never passes 127 characters.
  EXPECT_EQ(MakeNewName("f", false, 0, 500, "a.jpg"), "f_" + std::string(126, '0') + "1.jpg");
  // The limit holds for blanks too: one digit and 126 blanks make 127 characters.
  EXPECT_EQ(MakeNewName("f", false, 0, -500, "a.jpg"), "f_1" + std::string(126, ' ') + ".jpg");
}

}  // namespace
}  // namespace velodoc
