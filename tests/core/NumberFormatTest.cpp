/*
 * Checks that numbers are written and read with a decimal point whatever the locale, and how
 * strict and lenient parsing differ. The fixture switches the locale of the whole process, and its
 * tests are skipped where the German one is missing.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "core/NumberFormat.h"

using namespace velodoc;

namespace {
// Runs the body under a decimal-comma locale when the machine has one.
class DecimalCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* got = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!got) GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    try {
      // The C++ global locale is set besides the C one; the constructor throws if the name is
      // unknown to it.
      std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (...) {
    }
  }
  void TearDown() override {
    // Locales are process-wide, so without this the later tests would run with a decimal comma.
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
  }
};
}  // namespace

TEST_F(DecimalCommaLocale, WritesAndReadsWithAPoint) {
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  EXPECT_STREQ(probe, "0,5");  // the locale really is active
  EXPECT_EQ(FormatFloat1(0.5), "0.5");
  EXPECT_EQ(FormatFloat2(0.15f), "0.15");
  EXPECT_EQ(*ParseDouble("0.5"), 0.5);
  // 12.25 is exact in binary, and the tie rounds to the even digit: 12.2.
  EXPECT_DOUBLE_EQ(ParseDoubleLenient(FormatFloat1(12.25)), 12.2);
}

TEST(NumberFormat, PrintfForms) {
  struct {
    double v;
    int decimals;
    const char* text;
  } cases[] = {{0.5, 1, "0.5"},    {2.0, 1, "2.0"},  {-3.25, 2, "-3.25"},
               {100, 2, "100.00"}, {0.05, 1, "0.1"}, {1234567.0, 1, "1234567.0"}};
  for (const auto& c : cases) {
    char expect[64];
    // The expected text comes from snprintf itself; the text column only labels a failure.
    std::snprintf(expect, sizeof expect, "%.*f", c.decimals, c.v);
    EXPECT_EQ(FormatFixed(c.v, c.decimals), expect) << c.text;
  }
  EXPECT_EQ(FormatInt(-42), "-42");
}

TEST(NumberFormat, Parsing) {
  EXPECT_EQ(ParseInt("17"), 17);
  EXPECT_EQ(ParseInt(" +17 "), 17);
  // The strict parser allows spaces around the number but no other tail.
  EXPECT_FALSE(ParseInt("17x"));
  EXPECT_FALSE(ParseInt(""));
  EXPECT_FALSE(ParseDouble("0,5"));
  // Edit-control rules: no number gives 0, a tail is ignored.
  EXPECT_EQ(ParseIntLenient("abc"), 0);
  EXPECT_EQ(ParseIntLenient("12mm"), 12);
  EXPECT_EQ(ParseIntLenient("99999999999"), 2147483647);
  EXPECT_DOUBLE_EQ(ParseDoubleLenient("2.5mm"), 2.5);
  EXPECT_DOUBLE_EQ(ParseDoubleLenient("x"), 0.0);
}
