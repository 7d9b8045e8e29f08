/*
 * Checks how the option pages turn edit text into numbers and numbers back into text, including
 * bad input and a foreign locale.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "manual/ManualPageRules.h"

namespace velodoc {
namespace {

struct ReadCase {
  const char* text;
  int32_t asInt;
  float asFloat;
};

TEST(ManualPageRules, EditsReadAsNumbersOrZero) {
  const ReadCase cases[] = {
      {"12", 12, 12.0f}, {" 7.5", 7, 7.5f}, {"-3", -3, -3.0f},  {"abc", 0, 0.0f},   {"", 0, 0.0f},
      {"-", 0, 0.0f},    {"0.1", 0, 0.1f},  {"3mm", 3, 3.0f},   {"1e39", 1, 0.0f},  {"-1e39", -1, 0.0f},
      {"inf", 0, 0.0f},  {"nan", 0, 0.0f},  {"1e2", 1, 100.0f}, {"1e-50", 1, 0.0f},
  };
  // The integer reader stops at the first non-digit, so "1e2" gives 1 where the float reader gives
  // 100. "1e39" exceeds the float range and reads as 0.
  for (const ReadCase& c : cases) {
    EXPECT_EQ(ParseIntLenient(c.text), c.asInt) << c.text;
    EXPECT_EQ(ReadPageFloat(c.text), c.asFloat) << c.text;
  }
}

TEST(ManualPageRules, NumbersShowInTheCLocaleWhateverTheUsersLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied, since later setlocale calls may overwrite the returned string.
  const std::string kept = old ? old : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // a comma locale where installed
  EXPECT_EQ(FormatFloat1(0.5f), "0.5");
  EXPECT_EQ(FormatFloat2(0.15f), "0.15");
  EXPECT_EQ(FormatFixed(3.0f, 0), "3");
  EXPECT_EQ(FormatInt(-50), "-50");
  EXPECT_EQ(ReadPageFloat("2.5"), 2.5f);
  std::setlocale(LC_ALL, kept.c_str());
}

}  // namespace
}  // namespace velodoc
