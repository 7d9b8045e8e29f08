#pragma once
// Millimetres and pixels, and the one conversion of a settings value from a
// float to an integer.
#include <cstdint>
#include <limits>
#include <type_traits>

namespace velodoc {

// A float or double truncated toward zero into the range of I: NaN gives 0,
// a value beyond the range the nearer end of it. Inside the range the same
// as static_cast<I>. Every float-to-integer conversion of a value that comes
// from the settings goes through here.
template <class I = int, class F>
inline I SaturatedCast(F value) {
  static_assert(std::is_floating_point_v<F> && std::is_integral_v<I> && std::is_signed_v<I>);
  const F top = -static_cast<F>(std::numeric_limits<I>::min());  // 2^31 or 2^63, exact
  if (!(value == value)) return 0;
  if (value >= top) return std::numeric_limits<I>::max();
  if (value < -top) return std::numeric_limits<I>::min();
  return static_cast<I>(value);
}

// a + b held within the int range (a sum of settings values never wraps).
inline int SaturatedAdd(int a, int b) {
  const int64_t sum = int64_t{a} + b;
  if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}

// mm / 25.4 * DPI in single precision, truncated toward zero.
inline int MmToPixels(float mm, int dpi) {
  return SaturatedCast(mm / 25.4f * static_cast<float>(dpi));
}

// The same, rounded half up (black-border, stain, black-background and
// colour-removal distances).
inline int MmToPixelsRounded(float mm, int dpi) {
  return SaturatedCast(mm / 25.4f * static_cast<float>(dpi) + 0.5f);
}

// Whole pixels per millimetre: trunc(DPI * 0.03937008); 11 at 300 DPI.
inline int PixelsPerMm(int dpi) {
  return static_cast<int>(dpi * 0.03937008);
}

// 2 mm in whole pixels as the stroke and halo rules take it: trunc(DPI *
// 0.07874016) in single precision; 23 at 300 DPI.
inline int TwoMmInPixels(int dpi) {
  return static_cast<int>(static_cast<float>(dpi) * 0.07874016f);
}

// Square millimetres to pixels: area * (DPI / 25.4)^2 in single precision.
inline float MmSquaredToPixels(float mm2, int dpi) {
  const float perMm = static_cast<float>(dpi) / 25.4f;
  return mm2 * perMm * perMm;
}

// Pixels per metre (as files store resolution) to DPI, rounded to nearest.
inline int PixelsPerMetreToDpi(double ppm) {
  return SaturatedCast(ppm * 0.0254 + 0.5);
}
inline int DpiToPixelsPerMetre(int dpi) {
  return SaturatedCast(dpi / 0.0254 + 0.5);
}

}  // namespace velodoc
