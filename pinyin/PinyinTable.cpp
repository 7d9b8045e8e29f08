#include "pinyin/PinyinTable.h"

#include <cstdint>
#include <new>

namespace velodoc {
namespace {

// kReadingTexts (each distinct readings string once) and kRowText (per row,
// the index of its string), written at build time by MakePinyinTable.
#include "PinyinReadings.inc"

static_assert(sizeof kRowText / sizeof kRowText[0] == kPinyinRowCount);

// Static storage for the rows that is zero until the fill and never destroyed:
// the end of the process reclaims the strings, so no exit handler can release
// the table under a reader.
union RowStorage {
  constexpr RowStorage() : none{} {}
  ~RowStorage() {}
  char none;
  PinyinEntry rows[kPinyinRowCount];
};
constinit RowStorage gStorage;

// One straight pass in row order before main: the code, then a copy of the
// row's readings string.
bool FillRows() {
  for (std::size_t i = 0; i < kPinyinRowCount; ++i) {
    PinyinEntry* row = ::new (static_cast<void*>(&gStorage.rows[i])) PinyinEntry;
    row->code = static_cast<std::uint16_t>(kPinyinFirstCode + i);
    row->readings = kReadingTexts[kRowText[i]];
  }
  return true;
}
[[maybe_unused]] const bool gFilled = FillRows();

}  // namespace

constinit const std::span<const PinyinEntry, kPinyinRowCount> PinyinTable{gStorage.rows};

}  // namespace velodoc
