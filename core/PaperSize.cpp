#include "core/PaperSize.h"

#include <algorithm>
#include <cmath>

#include "core/DetectSettings.h"

namespace velodoc {

namespace {

// trunc() kept in float: the same value as the integer truncation for every
// side a page can have, and no overflow for absurd DPI values.
bool SideFits(float nominal, float u, float t, int32_t side) {
  const float x = static_cast<float>(side);
  return std::trunc(nominal * u) <= x && x <= std::trunc(nominal * t);
}

}  // namespace

bool PaperSidesFit(int32_t width, int32_t height, float dpi, float tolerancePercent, float shortInches,
                   float longInches) {
  const float t = 1.0f + tolerancePercent * 0.01f;
  const float u = 1.0f - tolerancePercent * 0.01f;
  const float a = std::trunc(dpi * shortInches);
  const float b = std::trunc(dpi * longInches);
  return SideFits(a, u, t, std::min(width, height)) && SideFits(b, u, t, std::max(width, height));
}

int32_t ClassifyPaperSize(int32_t width, int32_t height, int32_t dpi, int32_t tolerance) {
  const float d = static_cast<float>(dpi);
  const float percent = static_cast<float>(tolerance);
  if (PaperSidesFit(width, height, d, percent, 8.26f, 11.69f)) return kPaperA4;
  if (PaperSidesFit(width, height, d, percent, 11.69f, 16.52f)) return kPaperA3;
  if (PaperSidesFit(width, height, d, percent, 16.52f, 23.39f)) return kPaperA2;
  return 0;
}

}  // namespace velodoc
