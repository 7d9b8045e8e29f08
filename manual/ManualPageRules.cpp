/*
 * Turns edit texts into floats, looks up form entries with fallbacks, formats numbers for the
 * edits and wraps an apply's result as a step or a refusal.
 */
#include "manual/ManualPageRules.h"

#include <cmath>
#include <limits>

#include "core/NumberFormat.h"

namespace velodoc {

float ReadPageFloat(std::string_view text) {
  const double v = ParseDoubleLenient(text);
  // The test is negated so that NaN, which fails every comparison, also gives 0; "1e39" exceeds
  // the float maximum of about 3.4e38 and does too.
  if (!(std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()))) return 0.0f;
  return static_cast<float>(v);
}

const std::string& PageForm::Text(int id) const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string none;
  const auto it = texts.find(id);
  return it == texts.end() ? none : it->second;
}

int32_t PageForm::Value(int id) const {
  const auto it = values.find(id);
  return it == values.end() ? 0 : it->second;
}

void PutInt(PageForm& f, int id, int32_t value) {
  f.texts[id] = FormatInt(value);
}
void PutFloat1(PageForm& f, int id, float value) {
  f.texts[id] = FormatFloat1(value);
}
void PutFloat2(PageForm& f, int id, float value) {
  f.texts[id] = FormatFloat2(value);
}

void RestoreGroupDefaults(const PageGroupRules& group, ManualPageSettings& s) {
  // The defaults are built from s before restore writes to it, so fields that carry over keep
  // their present values.
  if (group.restore) group.restore(s, ManualPageDefaults(s));
}

PageApply PageStep(int32_t type, const ManualPageSettings& s) {
  return PageApply{BuildManualOperation(type, s), {}};
}

PageApply PageRefusal(const char* text) {
  return PageApply{nullptr, text};
}

}  // namespace velodoc
