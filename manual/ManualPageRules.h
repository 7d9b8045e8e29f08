#pragma once
// How every option page of the manual window reads its edits and shows its
// numbers, and what an apply hands back. Plain C++: the pages copy their
// controls' texts to and from these rules.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/ManualOperation.h"
#include "core/NumberFormat.h"
#include "manual/ManualPageSettings.h"

namespace velodoc {

// The caption of the pages' refusal boxes.
inline constexpr char kPageBoxCaption[] = "提示";

// An edit is read as a whole number by ParseIntLenient (core/NumberFormat.h)
// and shown by FormatInt, FormatFixed, FormatFloat1 and FormatFloat2, in the
// C locale whatever the user's locale.
//
// An edit read as a decimal number: 0 for text that is no number and for a
// number the float fields cannot hold ("1e39", "inf", "nan").
float ReadPageFloat(std::string_view text);

// The clamps of the tables, written once.
inline float ClampPage(float value, float low, float high) {
  return value < low ? low : (value > high ? high : value);
}
inline int32_t ClampPage(int32_t value, int32_t low, int32_t high) {
  return value < low ? low : (value > high ? high : value);
}

// A page's controls by their numbers: the edits' texts, and the values of the
// others (a slider's position, a combo's index, 1 for a ticked box or radio).
// A control the form does not name reads "" or 0.
struct PageForm {
  std::map<int, std::string> texts;
  std::map<int, int32_t> values;

  const std::string& Text(int id) const;
  int32_t Value(int id) const;
  bool Checked(int id) const { return Value(id) != 0; }
};

// A field shown in its edit, in the formats above.
void PutInt(PageForm& form, int id, int32_t value);
void PutFloat1(PageForm& form, int id, float value);
void PutFloat2(PageForm& form, int id, float value);

// What an apply gives: the step to hand to the window, or a refusal's text
// for a "提示" box and no step. An apply without either stored its fields
// and runs nothing.
struct PageApply {
  std::unique_ptr<ManualOperation> op;
  std::string refusal;
};

// One group of a page: its controls from the settings, its apply, and its
// own fields put back to their defaults (the other groups' stay).
struct PageGroupRules {
  PageForm (*load)(const ManualPageSettings& s) = nullptr;
  PageApply (*apply)(const PageForm& form, ManualPageSettings& s) = nullptr;
  void (*restore)(ManualPageSettings& s, const ManualPageSettings& defaults) = nullptr;
};
// The group's defaults, running nothing.
void RestoreGroupDefaults(const PageGroupRules& group, ManualPageSettings& s);

// The step of `type` built from the stored fields; a refusal's box text.
PageApply PageStep(int32_t type, const ManualPageSettings& s);
PageApply PageRefusal(const char* text);

}  // namespace velodoc
