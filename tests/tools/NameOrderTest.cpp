#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/NameOrder.h"

namespace velodoc {
namespace {

enum class Order { kBefore, kAfter, kTie };

Order OrderOf(const std::u16string& a, const std::u16string& b, bool pinyin) {
  const RenameEntry x = MakeRenameEntry(a, 0, pinyin);
  const RenameEntry y = MakeRenameEntry(b, 1, pinyin);
  const bool xy = CompareNaturalOrder(x, y), yx = CompareNaturalOrder(y, x);
  EXPECT_FALSE(xy && yx);
  return xy ? Order::kBefore : yx ? Order::kAfter : Order::kTie;
}

std::string Show(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[12];
      std::snprintf(hex, sizeof hex, "<%04X>", unsigned(c));
      out += hex;
    }
  }
  return out;
}

TEST(NameOrder, CasesOfTheNaturalAndPinyinOrder) {
  constexpr bool kPlain = false, kPinyin = true;
  struct Case {
    std::u16string a, b;
    bool pinyin;
    Order order;
  };
  const Case cases[] = {
      // Numbers by value; the number's "0" among the text units.
      {u"2.jpg", u"10.jpg", kPlain, Order::kBefore},
      {u"a2", u"a10", kPlain, Order::kBefore},
      {u"a.jpg", u"a1.jpg", kPlain, Order::kBefore},    // "." is below the number
      {u"a-1.jpg", u"a1.jpg", kPlain, Order::kBefore},  // so is "-"
      {u"a1.jpg", u"a_1.jpg", kPlain, Order::kBefore},  // "_" is above it
      {u"a1.jpg", u"ab.jpg", kPlain, Order::kBefore},
      {u"B.jpg", u"a.jpg", kPlain, Order::kBefore},   // no case folding
      {u"a7.jpg", u"a007.jpg", kPlain, Order::kTie},  // leading zeros do not count
      {u"0.jpg", u"000.jpg", kPlain, Order::kTie},
      {u"p1-2", u"p1-10", kPlain, Order::kBefore},  // every run by itself
      // Prefixes and the empty key.
      {u"ab", u"abc", kPlain, Order::kBefore},
      {u"", u"a", kPlain, Order::kBefore},
      {u"", u"", kPlain, Order::kTie},
      // Runs longer than a 64-bit value compare by their digits.
      {u"2.jpg", u"1234567890123456789012345.jpg", kPlain, Order::kBefore},
      {u"2.jpg", u"18446744073709551617.jpg", kPlain, Order::kBefore},  // 2^64 + 1
      {u"9223372036854775807", u"9223372036854775808", kPlain, Order::kBefore},
      {u"1234567890123456789012345", u"1234567890123456789012346", kPlain, Order::kBefore},
      {u"99999999999999999999", u"100000000000000000000", kPlain, Order::kBefore},
      {u"x0001234567890123456789012345", u"x1234567890123456789012345", kPlain, Order::kTie},
      // Chinese names: by code point in plain order, by readings in pinyin order.
      {u"一.jpg", u"三.jpg", kPlain, Order::kBefore},
      {u"三.jpg", u"二.jpg", kPlain, Order::kBefore},
      {u"二.jpg", u"三.jpg", kPinyin, Order::kBefore},  // er4, san1, yi1
      {u"三.jpg", u"一.jpg", kPinyin, Order::kBefore},
      {u"z.jpg", u"张.jpg", kPinyin, Order::kBefore},  // U+00FF above every letter
      {u"zhang1san1.jpg", u"张三.jpg", kPinyin, Order::kBefore},
      {u"张三.jpg", u"zhang1san1.jpg", kPlain, Order::kAfter},
      {u"张9.jpg", u"张10.jpg", kPinyin, Order::kBefore},
      {u"张.jpg", u"あ.jpg", kPinyin, Order::kBefore},  // kana keep their unit, above U+00FF
      {u"张.jpg", u"あ.jpg", kPlain, Order::kAfter},
      {u"丆.jpg", u"a.jpg", kPinyin, Order::kAfter},  // a row without readings still sorts as Chinese
      // Full-width forms: the ASCII form first, then the full-width unit.
      {u"A.jpg", u"AB.jpg", kPinyin, Order::kBefore},
      {u"AB.jpg", u"Ａ.jpg", kPinyin, Order::kBefore},
      {u"Ａ.jpg", u"B.jpg", kPinyin, Order::kBefore},
      {u"Ａ.jpg", u"a.jpg", kPinyin, Order::kBefore},
      {u"Ａ.jpg", u"a.jpg", kPlain, Order::kAfter},
      {u"１０.jpg", u"9.jpg", kPinyin, Order::kBefore},  // one digit at a time, not as 10
      {u"１０.jpg", u"9.jpg", kPlain, Order::kAfter},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OrderOf(c.a, c.b, c.pinyin), c.order)
        << Show(c.a) << " vs " << Show(c.b) << (c.pinyin ? " (pinyin)" : " (plain)");
}

TEST(NameOrder, PinyinKeyFramesEachCharactersReadings) {
  struct Case {
    std::u16string name, key;
  };
  const Case cases[] = {
      {u"上1.jpg", u"\u00FFshang4,shang3_1.jpg"},
      {u"丆", u"\u00FF_"},  // a row without readings is still framed
      {u"著", u"\u00FFzhu4,zhe5,zhao1,zhao2,zhu3,zi1,zhuo2_"},
      {u"\uFF00\uFF10\uFF21\uFF5F", u" \uFF000\uFF10A\uFF21\u007F\uFF5F"},
      {u"\U00020000x", u"\U00020000x"},  // surrogate halves are kept
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToPinyinSortKey(c.name), c.key) << Show(c.name);
  EXPECT_EQ(ToPinyinSortKey(u"著").size(), 38u);
}

TEST(NameOrder, SortingRanksAFolderAndKeepsEachEntry) {
  const std::u16string names[] = {u"10.jpg", u"张.jpg", u"2.jpg", u"Ａ.jpg", u"a.jpg", u"二.jpg", u"B.jpg"};
  std::vector<RenameEntry> entries;
  for (int32_t i = 0; i < 7; ++i) entries.push_back(MakeRenameEntry(names[i], i, true));
  SortRenameEntries(entries);
  std::vector<std::u16string> sorted;
  for (const RenameEntry& e : entries) {
    EXPECT_EQ(e.name, names[e.index]);
    sorted.push_back(e.name);
  }
  const std::vector<std::u16string> expected = {u"2.jpg", u"10.jpg", u"Ａ.jpg", u"B.jpg",
                                                u"a.jpg", u"二.jpg", u"张.jpg"};
  EXPECT_EQ(sorted, expected);
}

}  // namespace
}  // namespace velodoc
