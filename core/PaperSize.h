#pragma once
// The paper-size class of a page for the inspection's size item: A4, A3 or
// A2 when the page's shorter and longer sides, in pixels, lie within the
// tolerance of the nominal sides at the page's DPI.
#include <cstdint>

namespace velodoc {

// 4 (A4) when the sides fit 8.26 x 11.69 inches, else 2 (A3) for 11.69 x
// 16.52, else 1 (A2) for 16.52 x 23.39, else 0. In single precision: with
// d = float(dpi), u = 1 - tolerance * 0.01 and t = 1 + tolerance * 0.01, a
// nominal side of a inches is A = float(trunc(d * a)), and a page side x fits
// it when trunc(A * u) <= x <= trunc(A * t). The orientation does not matter.
// Pure; any input is allowed (a DPI of 0 or less fits no page with sides).
int32_t ClassifyPaperSize(int32_t width, int32_t height, int32_t dpi, int32_t tolerance);

// The rule above for one sheet of shortInches x longInches, with the DPI and
// the tolerance (per cent) as floats: the tools' A3 test and page-size
// statistics.
bool PaperSidesFit(int32_t width, int32_t height, float dpi, float tolerancePercent, float shortInches,
                   float longInches);

}  // namespace velodoc
