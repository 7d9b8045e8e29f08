// What the seal tool reads from names.
#include <gtest/gtest.h>

#include "tools/SealNames.h"

namespace velodoc {
namespace {

// The text after the last dash counts: Q1-WS-0012-0003-0002.jpg gives 2, and p--3.png gives 3
// rather than -3. A1-x.jpg gives 0, which is still a page number, while a name without a dash
// gives -1.
TEST(PageNumberFromName, Table) {
  const struct {
    const char* name;
    int32_t number;
  } cases[] = {
      {"A1-WS-0003.jpg", 3},
      {"page-12.tif", 12},
      {"scan.jpg", -1},
      {"A1-.jpg", -1},
      {"A1-x.jpg", 0},
      {"a.b-7", 7},
      {"a-b", -1},
      {"Q1-WS-0012-0003-0002.jpg", 2},
      {"p- 5.png", 5},
      {"p--3.png", 3},
      {"p-100000000.jpg", 100000000},
  };
  for (const auto& c : cases) EXPECT_EQ(PageNumberFromName(c.name), c.number) << c.name;
}

// The prefix ends before the second dash from the right, so Q1-WS-0012 splits into Q1, a middle
// part WS that reads as 0, and 12. With fewer than two dashes the whole name stays as the prefix.
TEST(SplitArchiveNumber, Table) {
  const struct {
    const char* name;
    ArchiveNumber number;
  } cases[] = {
      {"Q001-WS-0012-0003", {"Q001-WS", 12, 3}},
      {"A7-0005", {"A7-0005", 0, 5}},
      {"2019", {"2019", 2019, 2019}},
      {"Q1-WS-0012", {"Q1", 0, 12}},
      {"Q1-WS-0012-0003", {"Q1-WS", 12, 3}},
      {"-5", {"-5", 0, 5}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitArchiveNumber(c.name), c.number) << c.name;
}

TEST(FirstPageIndex, SmallestNumberBelowAHundredMillionEarlierOnTies) {
  EXPECT_EQ(FirstPageIndex({2, 1, 3}), 1);
  EXPECT_EQ(FirstPageIndex({-1, 4, 0, 0}), 2);  // 0 (A1-x.jpg) is a candidate; the earlier of two
  // The bound is exclusive: 99999999 is still taken, while 100000000 alone gives -1, just as an
  // empty list does.
  EXPECT_EQ(FirstPageIndex({100000000, 99999999}), 1);
  EXPECT_EQ(FirstPageIndex({100000000, -1}), -1);
  EXPECT_EQ(FirstPageIndex({}), -1);
}

}  // namespace
}  // namespace velodoc
