#pragma once
// The pinyin table: the Mandarin readings, in tone-number pinyin, of the
// 20,902 CJK ideographs U+4E00..U+9FA5, one row per code point in code-point
// order. The readings are compiled in and copied into the rows before main
// runs; after that the table is only read, so any number of threads may read
// it without a lock.
//
// A readings string is empty (no reading) or readings joined by ",": each a
// lower-case ASCII syllable ("u:" for u with umlaut after l and n, "e^" for e
// with circumflex) and one tone digit 1-5, 5 for the neutral tone, in the
// order the source lists them: U+4E01 "ding1,zheng1", U+4E0A "shang4,shang3".
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace velodoc {

inline constexpr std::size_t kPinyinRowCount = 20902;
inline constexpr char16_t kPinyinFirstCode = 0x4E00;
inline constexpr char16_t kPinyinLastCode = 0x9FA5;

// One row: the UTF-16 unit of the character and its readings, owned by the row.
struct PinyinEntry {
  std::uint16_t code = 0;
  std::u16string readings;
};

// The rows; row i holds U+4E00 + i. Valid from before main until the process
// ends: the rows are never released, so a reader still running at exit is safe.
extern const std::span<const PinyinEntry, kPinyinRowCount> PinyinTable;

// The row of one UTF-16 unit, or null when the table has none (every unit
// outside U+4E00..U+9FA5, surrogate halves included). A row with an empty
// readings string is found like any other.
inline const PinyinEntry* FindPinyinEntry(char16_t unit) {
  if (unit < kPinyinFirstCode || unit > kPinyinLastCode) return nullptr;
  return &PinyinTable[unit - kPinyinFirstCode];
}

}  // namespace velodoc
