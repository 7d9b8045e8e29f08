#pragma once
// The order in which the rename-by-folder tool numbers the files of one
// folder: natural order of the names, or of their pinyin sort keys.
//
// A key is cut into tokens: a run of the ASCII digits 0-9 is one number token
// that compares by its value (leading zeros do not count, and a run of any
// length compares by its digits, never wrapping), every other UTF-16 unit is a
// text token that compares by its code. A number token takes part among text
// with the code of "0", so it sorts after space and punctuation below "0" and
// before letters, "_" and Chinese characters. No case folding, no locale.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velodoc {

struct NameToken {
  char16_t code = 0;  // the unit of a text token; u'0' for a number token
  bool isText = false;
  int64_t value = 0;  // a number token's value, INT64_MAX for a longer run; 0 for text
  // Where a number token's digits stand in the key, leading zeros left out.
  uint32_t digitsBegin = 0;
  uint32_t digitCount = 0;
};

// One file of a folder while the folder is sorted.
struct RenameEntry {
  std::u16string name;            // the file's name, extension included
  std::u16string key;             // the name, or its pinyin sort key in pinyin order
  int32_t index = 0;              // the file's position in its folder's child list
  std::vector<NameToken> tokens;  // the tokens of key

  // Replaces tokens with the tokens of key.
  void Tokenise();
};

// The pinyin sort key of a name: each ideograph of the pinyin table becomes
// U+00FF, its readings as stored and "_"; each full-width form U+FF00..U+FF5F
// becomes its ASCII form followed by itself; every other unit stays.
std::u16string ToPinyinSortKey(std::u16string_view name);

// True when a sorts before b; reads the token sequences (and, for numbers
// longer than 18 digits, their digits in the keys).
bool CompareNaturalOrder(const RenameEntry& a, const RenameEntry& b);

// An entry for a file: its key (pinyin or the name itself) already tokenised.
RenameEntry MakeRenameEntry(std::u16string name, int32_t index, bool pinyinOrder);

// Sorts one folder's entries by CompareNaturalOrder; equal keys end up side by
// side in no fixed order. An entry's position afterwards is its rank.
void SortRenameEntries(std::vector<RenameEntry>& entries);

}  // namespace velodoc
