/*
 * Checks conversion between UTF-8 and UTF-16, with U+FFFD for malformed input, and cutting UTF-8
 * text to a number of UTF-16 units.
 */
#include <gtest/gtest.h>

#include "core/Utf16.h"

namespace velodoc {
namespace {

TEST(Utf16, ConvertsAndReplacesWhatIsMalformed) {
  EXPECT_EQ(Utf8ToUtf16("a档\U0001F4C1"), std::u16string(u"a档\U0001F4C1"));
  EXPECT_EQ(Utf16ToUtf8(u"a档\U0001F4C1"), "a档\U0001F4C1");
  const std::vector<std::pair<std::string, std::u16string>> bad = {
      {"\xE6\xA1", u"\uFFFD\uFFFD"},    // cut short
      {"\xC0\xAF", u"\uFFFD"},          // overlong "/"
      {"\xED\xA0\x80", u"\uFFFD"},      // a surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},  // beyond U+10FFFF
      {"\xFF"
       "a",
       u"\uFFFDa"},
  };
  for (const auto& [utf8, utf16] : bad) EXPECT_EQ(Utf8ToUtf16(utf8), utf16) << utf8;
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00)) + u"a"),
            "\xEF\xBF\xBD"
            "a");
}

TEST(Utf16, LimitsByUnitsAtWholeCharacters) {
  EXPECT_EQ(LimitUtf16Units("abc", 2), "ab");
  EXPECT_EQ(LimitUtf16Units("a档案", 2), "a档");
  // The last character needs two units, 3 with the "a"; a limit of 2 drops it whole.
  EXPECT_EQ(LimitUtf16Units("a\U0001F4C1", 2), "a");
  EXPECT_EQ(LimitUtf16Units("a\U0001F4C1", 3), "a\U0001F4C1");
  EXPECT_EQ(LimitUtf16Units("", 5), "");
}

}  // namespace
}  // namespace velodoc
