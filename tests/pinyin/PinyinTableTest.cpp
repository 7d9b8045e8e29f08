/*
 * Checks the built-in table of readings for the characters U+4E00 to U+9FA5. One test fixes its
 * size and order, others look up chosen characters inside and outside the range through
 * FindPinyinEntry, and the last parses every row against the notation. The tests only read the
 * table, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "pinyin/PinyinTable.h"

namespace velodoc {
namespace {

// Cuts each unit to one byte, which is right only for ASCII: U+0141 would come out as "A".
std::string Ascii(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

TEST(PinyinTable, RowsCoverTheRangeInCodeOrder) {
  ASSERT_EQ(PinyinTable.size(), 20902u);
  // A row's index is its code less 0x4E00, so 0x9FA5 is at 20901. ASSERT stops at the first gap,
  // since one missing row would make all later ones fail.
  for (std::size_t i = 0; i < PinyinTable.size(); ++i) ASSERT_EQ(PinyinTable[i].code, 0x4E00 + i) << i;
  EXPECT_EQ(PinyinTable.front().code, 0x4E00);
  EXPECT_EQ(PinyinTable.back().code, 0x9FA5);
}

// The rows that fix the notation by example, each exactly as the row holds it.
TEST(PinyinTable, TellingRowsHoldExactly) {
  struct Row {
    char16_t code;
    std::string_view readings;
  };
  // The order of the readings counts: 0x7EFF has lu:4 first, 0x83C9 has lu4 first. Rows with an
  // empty text are characters that have an entry but no reading.
  const Row rows[] = {
      {0x4E00, "yi1"},
      {0x4E01, "ding1,zheng1"},
      {0x4E02, "kao3"},
      {0x4E03, "qi1"},
      {0x4E04, "shang4,shang3"},
      {0x4E05, "xia4"},
      {0x4E06, ""},
      {0x4E07, "wan4,mo4"},
      {0x4E0A, "shang4,shang3"},
      {0x4E0D, "bu4,bu2,fou3"},
      {0x4E2D, "zhong1,zhong4"},
      {0x56FD, "guo2"},
      {0x5927, "da4,dai4"},
      {0x7684, "de5,di4,di2"},
      {0x4E86, "le5,liao3,liao4"},
      {0x884C, "xing2,hang2,hang4,xing4,heng2"},
      {0x957F, "chang2,zhang3"},
      {0x91CD, "zhong4,chong2"},
      {0x4E50, "le4,yue4"},
      {0x5973, "nu:3,ru3"},
      {0x7EFF, "lu:4,lu4"},
      {0x83C9, "lu4,lu:4"},
      {0x7565, "lu:e4"},
      {0x8650, "nu:e4"},
      {0x55EF, "ng4,ng2,ng3,n2,n3,n4"},
      {0x5452, "m2"},
      {0x54FC, "heng1,hng5"},
      {0x513F, "er2,r2"},
      {0x548C, "he2,he4,huo2,huo4,huo5,hai1,he5,hu2"},
      {0x8BF6, "ei4,ei2,ei3,ai3,e^1,e^2,e^3,e^4"},
      {0x6B38, "e^1,e^2,e^3,e^4,ai3,ai4"},
      {0x8BF4, "shuo1,shui4,yue4"},
      {0x5417, "ma5,ma3,ma2"},
      {0x4E48, "me5,ma5,yao1"},
      {0x554A, "a5,a1,a2,a3,a4"},
      {0x7AD3, "qian1,fen1,zhi1,yi1,gong1,sheng1"},
      {0x7AD5, "shi2,fen1,zhi1,yi1,gong1,sheng1"},
      {0x5159, "shi2,ke4"},
      {0x74E9, "qian2,wa3"},
      {0x6B63, "zheng4,zheng1"},
      {0x75C7, "zheng4,zheng1"},
      {0x8457, "zhu4,zhe5,zhao1,zhao2,zhu3,zi1,zhuo2"},
      {0x5BB6, "jia1,gu1,jie5,jia5"},
      {0x5575, "bo5"},
      {0x4E7A, ""},
      {0x4E7B, ""},
      {0x4E7C, ""},
      {0x4E7D, ""},
      {0x8000, "yao4,yue4"},
      {0x9F99, "long2"},
      {0x9FA5, "yue4"},
  };
  for (const Row& row : rows) {
    const PinyinEntry* entry = FindPinyinEntry(row.code);
    // An empty row must still be found; null is kept for units outside the range. The cast makes
    // the stream print a number in hex.
    ASSERT_NE(entry, nullptr) << std::hex << unsigned(row.code);
    EXPECT_EQ(entry->code, row.code);
    EXPECT_EQ(Ascii(entry->readings), row.readings) << std::hex << unsigned(row.code);
  }
  // Seven readings take 30 units and the six commas between them 6.
  EXPECT_EQ(FindPinyinEntry(0x8457)->readings.size(), 36u);  // the longest string, held whole
}

TEST(PinyinTable, UnitsOutsideTheRangeAreNotFound) {
  // The first two are the direct neighbours of the range. Others are full-width forms, ideographs
  // from other blocks and single surrogates.
  const char16_t units[] = {0x4DFF, 0x9FA6, u'A',   u'z',   u'0',   u'9',   u'.',   u'_',   0xFF01, 0xFF5E,
                            0x3007, 0x3400, 0x4DBF, 0xF900, 0xFAFF, 0xD840, 0xDC00, 0xFFFF, 0x0000};
  for (char16_t u : units) EXPECT_EQ(FindPinyinEntry(u), nullptr) << std::hex << unsigned(u);
}

// Every row keeps the notation: readings joined by single commas, each a
// syllable of lower-case letters (no v), "u:" only after l or n, "^" only
// after e, then one tone digit 1-5; no reading twice in a row.
TEST(PinyinTable, EveryRowKeepsTheNotation) {
  for (const PinyinEntry& row : PinyinTable) {
    const std::string s = Ascii(row.readings);
    if (s.empty()) continue;
    std::vector<std::string> seen;
    std::size_t start = 0;
    // The comparison lets a trailing comma be caught: "yi1," leaves start at 4, equal to the size,
    // and the empty reading fails the length check. After a proper last reading start is size + 1.
    while (start <= s.size()) {
      std::size_t end = s.find(',', start);
      if (end == std::string::npos) end = s.size();
      const std::string reading = s.substr(start, end - start);
      // The shortest reading is one letter and a tone, such as "m2". This also keeps back() from
      // an empty string.
      ASSERT_GE(reading.size(), 2u) << s;
      const char tone = reading.back();
      ASSERT_TRUE(tone >= '1' && tone <= '5') << s;
      for (std::size_t i = 0; i + 1 < reading.size(); ++i) {
        const char c = reading[i];
        if (c == ':') {
          // The index is tested first so that the two look-backs stay inside the string. In "lu:4"
          // the colon is at 2, with u at 1 and l at 0.
          ASSERT_TRUE(i >= 2 && reading[i - 1] == 'u' && (reading[i - 2] == 'l' || reading[i - 2] == 'n'))
              << s;
        } else if (c == '^') {
          ASSERT_TRUE(i >= 1 && reading[i - 1] == 'e') << s;
        } else {
          ASSERT_TRUE(c >= 'a' && c <= 'z' && c != 'v') << s;
        }
      }
      // The tone is part of the comparison, so "yi1,yi2" passes and "yi1,yi1" does not.
      ASSERT_EQ(std::find(seen.begin(), seen.end(), reading), seen.end()) << s;
      seen.push_back(reading);
      start = end + 1;
    }
  }
}

}  // namespace
}  // namespace velodoc
