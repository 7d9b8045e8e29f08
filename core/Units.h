#pragma once
// Millimetres and pixels.
#include <cstdint>

namespace velodoc {

// mm / 25.4 * DPI in single precision, truncated toward zero.
inline int MmToPixels(float mm, int dpi) {
  return static_cast<int>(mm / 25.4f * static_cast<float>(dpi));
}

// The same, rounded half up (black-border, stain, black-background and
// colour-removal distances).
inline int MmToPixelsRounded(float mm, int dpi) {
  return static_cast<int>(mm / 25.4f * static_cast<float>(dpi) + 0.5f);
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
  return static_cast<int>(ppm * 0.0254 + 0.5);
}
inline int DpiToPixelsPerMetre(int dpi) {
  return static_cast<int>(dpi / 0.0254 + 0.5);
}

}  // namespace velodoc
