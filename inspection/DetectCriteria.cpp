/*
 * Holds the fixed defaults of each settings page and converts typed limits and ticked boxes to
 * stored values, keeping no state between calls.
 */
#include "inspection/DetectCriteria.h"

#include <algorithm>
#include <string>

#include "core/NumberFormat.h"

namespace velodoc {

void ApplyDetectPageDefaults(DetectSettings& s, int page) {
  switch (page) {
    case 1: s.validanglemax = 0.2f; break;
    case 4:
      s.blackbordertype = 0;
      s.blackbordervalidareamax = 20;
      break;
    case 5:
      s.stainsvalidareamax = 20;
      s.stainsingleareamax = 4;
      break;
    case 6:
      s.blankcontentratio = 1.0f;
      s.blanktextratio = 0.1f;
      break;
    case 8:
      s.sizecheck = false;
      s.sizevalidflag = kPaperA4;
      s.sizetolerance = 10;
      break;
    default: break;
  }
}

float SkewLimitFromText(std::string_view text) {
  // The copy supplies the terminating null that a string_view need not have.
  return static_cast<float>(ParseDoubleAsAtof(std::string(text).c_str()));
}

int32_t IntegerLimitFromText(std::string_view text) {
  return ParseIntLenient(text);
}

int32_t SizeToleranceFromText(std::string_view text) {
  // For example, "0" gives 1, "10" stays 10 and "75" gives 50.
  return std::clamp(ParseIntLenient(text), 1, 50);
}

int32_t SizeValidFlagFromBoxes(bool a2, bool a3, bool a4) {
  // A3 and A4 ticked give 2 | 4 = 6.
  return (a2 ? kPaperA2 : 0) | (a3 ? kPaperA3 : 0) | (a4 ? kPaperA4 : 0);
}

}  // namespace velodoc
