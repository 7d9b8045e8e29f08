#pragma once
// The fixed texts of the main window: the bilingual table, the names of the
// operations in the order text and the inspection item names.
#include <array>
#include <cstdint>
#include <vector>

namespace velodoc {

inline constexpr int kLangTextRows = 40;
inline constexpr int kLanguageChinese = 0;
inline constexpr int kLanguageEnglish = 1;

// {Chinese, English} per row, read as LangTextTable()[row][language]. Row 0 is
// the caption title, rows 1 to 39 one control each (LangTextControls).
const std::array<std::array<const char*, 2>, kLangTextRows>& LangTextTable();

// The controls of rows 1 to 39, in row order (row 15 has two).
struct LangTextRow {
  int row;
  std::vector<int> controls;
};
const std::vector<LangTextRow>& LangTextControls();

// Name of an operation in the order text; empty for an unknown bit.
const char* OrderTextName(int32_t bit);

// One operation check box: its control, text, operation bit and the bits its
// ticking clears.
struct OperationBox {
  int control;
  const char* text;
  int32_t bit;
  std::vector<int32_t> clears;
};
const std::vector<OperationBox>& OperationBoxes();

// One inspection check box, in the order of the item text.
struct CheckItemBox {
  int control;
  const char* text;  // the box's text as built, also its name in the item text
};
const std::vector<CheckItemBox>& CheckItemBoxes();

// The DetectSettings flag of an inspection box (0 for another control).
int CheckItemFlag(int control);
void SetCheckItemFlag(int control, int value);

}  // namespace velodoc
