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

bool Fits(float d, float u, float t, float shortInches, float longInches, int32_t shortSide,
          int32_t longSide) {
  const float a = std::trunc(d * shortInches);
  const float b = std::trunc(d * longInches);
  return SideFits(a, u, t, shortSide) && SideFits(b, u, t, longSide);
}

}  // namespace

int32_t ClassifyPaperSize(int32_t width, int32_t height, int32_t dpi, int32_t tolerance) {
  const float d = static_cast<float>(dpi);
  const float t = 1.0f + static_cast<float>(tolerance) * 0.01f;
  const float u = 1.0f - static_cast<float>(tolerance) * 0.01f;
  const int32_t shortSide = std::min(width, height);
  const int32_t longSide = std::max(width, height);
  if (Fits(d, u, t, 8.26f, 11.69f, shortSide, longSide)) return kPaperA4;
  if (Fits(d, u, t, 11.69f, 16.52f, shortSide, longSide)) return kPaperA3;
  if (Fits(d, u, t, 16.52f, 23.39f, shortSide, longSide)) return kPaperA2;
  return 0;
}

}  // namespace velodoc
