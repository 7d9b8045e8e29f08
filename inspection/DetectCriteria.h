#pragma once
// The inspection settings window's rules for the criteria (core/DetectSettings.h):
// what "默认" sets on each page and how "保存" converts the typed texts. Pure
// functions; the window reads its controls and writes the results.
#include <cstdint>
#include <string_view>

#include "core/DetectSettings.h"

namespace velodoc {

// The settings window's pages: 1 skew, 2 white edges, 3 coloured edges,
// 4 black borders, 5 stains, 6 blank pages, 7 text direction, 8 paper size,
// 9 DPI.
inline constexpr int kDetectPageCount = 9;

// "默认" on page n: page 1 validanglemax 0.2; page 4 blackbordertype 0 and
// blackbordervalidareamax 20; page 5 stainsvalidareamax 20 and
// stainsingleareamax 4; page 6 blankcontentratio 1.0 and blanktextratio 0.1;
// page 8 turns the paper-size item off, sizevalidflag 4, sizetolerance 10.
// Pages 2, 3, 7 and 9 (and any other number) change nothing.
void ApplyDetectPageDefaults(DetectSettings& settings, int page);

// "保存" conversions of the typed texts (C locale; no range check unless said):
// the skew limit by decimal conversion to floating point (0 for text that is
// no number);
float SkewLimitFromText(std::string_view text);
// an integer limit from the decimal number at the start of the text (0 when
// there is none);
int32_t IntegerLimitFromText(std::string_view text);
// the tolerance likewise, then held to 1..50 (so text that is no number gives 1);
int32_t SizeToleranceFromText(std::string_view text);
// the accepted sizes from the three boxes: A2 1, A3 2, A4 4 (none ticked: 0).
int32_t SizeValidFlagFromBoxes(bool a2, bool a3, bool a4);

}  // namespace velodoc
