/*
 * Sorts file names so that numbers in them count by value. MakeRenameEntry builds an entry's key
 * and cuts it into tokens once, and SortRenameEntries then compares only those tokens. Number
 * tokens hold offsets into the key, so a key that changes needs Tokenise again before the next
 * comparison.
 */
#include "tools/NameOrder.h"

#include <algorithm>
#include <limits>

#include "pinyin/PinyinTable.h"

namespace velodoc {
namespace {

constexpr char16_t kNumberCode = u'0';
constexpr char16_t kIdeographMark = 0x00FF;  // in front of the readings of an ideograph
constexpr char16_t kIdeographEnd = u'_';     // after them
// Every value of up to this many digits fits in a signed 64-bit integer.
constexpr uint32_t kDigitsThatFit = std::numeric_limits<int64_t>::digits10;  // 18

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Orders two number tokens by value: fewer significant digits is smaller; as
// many digits compare by value, or digit by digit when they may not fit.
int CompareNumbers(const NameToken& a, const std::u16string& aKey, const NameToken& b,
                   const std::u16string& bKey) {
  if (a.digitCount != b.digitCount) return a.digitCount < b.digitCount ? -1 : 1;
  if (a.digitCount <= kDigitsThatFit) return a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
  std::u16string_view ad = std::u16string_view(aKey).substr(a.digitsBegin, a.digitCount);
  std::u16string_view bd = std::u16string_view(bKey).substr(b.digitsBegin, b.digitCount);
  // Both runs have the same length here, so comparing unit by unit gives the numeric order.
  return ad.compare(bd);
}

}  // namespace

void RenameEntry::Tokenise() {
  tokens.clear();
  const std::size_t n = key.size();
  std::size_t i = 0;
  while (i < n) {
    if (!IsDigit(key[i])) {
      tokens.push_back({key[i], true, 0, 0, 0});
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && IsDigit(key[end])) ++end;
    // For the key "a007" the run spans 1 to 4 and first stops at 3, giving digitsBegin 3,
    // digitCount 1 and value 7. A run of zeros alone gets digitCount 0 and value 0, which puts it
    // below any other number.
    std::size_t first = i;
    while (first < end && key[first] == u'0') ++first;
    NameToken number{kNumberCode, false, 0, static_cast<uint32_t>(first), static_cast<uint32_t>(end - first)};
    for (std::size_t k = first; k < end; ++k) {
      const int digit = key[k] - u'0';
      // Dividing the limit instead of multiplying the value keeps the test itself from
      // overflowing.
      if (number.value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
        number.value = std::numeric_limits<int64_t>::max();  // too long to hold: the digits decide
        break;
      }
      number.value = number.value * 10 + digit;
    }
    tokens.push_back(number);
    i = end;
  }
}

std::u16string ToPinyinSortKey(std::u16string_view name) {
  std::u16string key;
  key.reserve(name.size() * 2);
  for (char16_t c : name) {
    if (const PinyinEntry* row = FindPinyinEntry(c)) {
      key += kIdeographMark;
      key += row->readings;
      key += kIdeographEnd;
    } else if (c >= 0xFF00 && c <= 0xFF5F) {
      // The full-width A, U+FF21, becomes "A" (0x41) followed by U+FF21, so it sorts among the
      // ASCII letters yet its key still differs from that of a plain "A".
      key += static_cast<char16_t>(c - 0xFEE0);
      key += c;
    } else {
      key += c;
    }
  }
  return key;
}

bool CompareNaturalOrder(const RenameEntry& a, const RenameEntry& b) {
  const std::size_t n = std::min(a.tokens.size(), b.tokens.size());
  for (std::size_t i = 0; i < n; ++i) {
    const NameToken& x = a.tokens[i];
    const NameToken& y = b.tokens[i];
    // A mixed pair cannot tie, as a digit is never a text token: "-" (0x2D) goes before a number
    // (0x30) and "a" (0x61) after it.
    if (x.isText || y.isText) {
      if (x.code != y.code) return x.code < y.code;
      continue;
    }
    // Equal values go on to the next token, so "a01" and "a1" end up as equivalent.
    if (int order = CompareNumbers(x, a.key, y, b.key)) return order < 0;
  }
  // When one sequence begins the other, the shorter goes first: "img" before "img2".
  return a.tokens.size() < b.tokens.size();
}

RenameEntry MakeRenameEntry(std::u16string name, int32_t index, bool pinyinOrder) {
  RenameEntry entry;
  // The key is made before the name is moved from, as it reads the same string.
  entry.key = pinyinOrder ? ToPinyinSortKey(name) : name;
  entry.name = std::move(name);
  entry.index = index;
  entry.Tokenise();
  return entry;
}

void SortRenameEntries(std::vector<RenameEntry>& entries) {
  std::sort(entries.begin(), entries.end(), CompareNaturalOrder);
}

}  // namespace velodoc
