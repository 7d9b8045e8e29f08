#pragma once
// Image enhancement (operation 0x4 图像增强): the contrast of a page is
// improved in place in one of three ways:
//   auto contrast   - a linear stretch between the clipped histogram ends;
//   automatic gamma - the smallest gamma (1.2 .. 3.6) that makes the page's
//                     text characters dark enough, found on its connected
//                     components;
//   fixed gamma     - the gamma of the settings.
// At depth 24 the colour plane is enhanced and the grey plane recomputed from
// it with the engine's grey rule; at depth 8 only the grey plane changes.
#include <cstdint>

#include "analysis/Components.h"
#include "core/Image.h"
#include "core/ProcessSettings.h"

namespace velodoc {

// Modes of the enhancement (autocontrast.mode; any other value of the
// settings counts as the fixed gamma).
enum EnhanceMode : uint32_t {
  kEnhanceAutoContrast = 0,  // "自动对比度"
  kEnhanceAutoGamma = 1,     // "自动gamma校正"
  kEnhanceFixedGamma = 2,    // "gamma校正"
};

// One page to enhance. The planes are borrowed and changed in place: the
// grey plane GrayRowStride(width) bytes a row, the colour plane (BGR, null
// for depth 8) RgbRowStride(width) bytes a row, both bottom-up.
struct ImageEnhancerRequest {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitDepth = 8;  // 24 or 8
  uint32_t dpi = kDefaultDpi;
  uint8_t* grayPlane = nullptr;
  uint8_t* colorPlane = nullptr;
  uint32_t mode = kEnhanceAutoContrast;  // 0..2
  float shadowClip = 0.1f;               // percent of the pixels clipped at the dark end
  float highlightClip = 0.1f;            // percent clipped at the light end
  float gamma = 1.5f;                    // the fixed gamma
};

// The request the engine's step builds from the settings: the mode (0 stays
// 0, 1 stays 1, anything else 2), the two clips and the gamma. The page is
// enhanced in colour (depth 24) when a colour plane is given, else on its
// grey plane (depth 8).
ImageEnhancerRequest MakeImageEnhancerRequest(const ProcessSettings::Autocontrast& settings, uint8_t* gray,
                                              uint8_t* color, int width, int height, int dpi);

// A new enhancer for every page.
class CImageEnhancer {
 public:
  CImageEnhancer() = default;
  CImageEnhancer(const CImageEnhancer&) = delete;
  CImageEnhancer& operator=(const CImageEnhancer&) = delete;

  // Enhances the request's planes in place. Nothing happens without a grey
  // plane, with a size that is not positive, or at depth 24 without a colour
  // plane.
  void Enhance(ImageEnhancerRequest& request);

  // The gamma the page got, or the request's gamma when automatic gamma
  // left the page alone.
  float Gamma() const { return m_fGamma; }
  // The last gamma automatic gamma tried (1.0 when the text was dark from the
  // start).
  float SearchedGamma() const { return m_fSearchedGamma; }
  // What the component analysis of automatic gamma found.
  float DominantTypeSize() const { return m_analysis.dominantSizeMm; }
  bool LinesHorizontal() const { return m_analysis.linesHorizontal; }
  const ComponentList<ComponentRecordB>& Components() const { return m_analysis.components; }

 private:
  void AutoContrastGray();
  void AutoContrastRgb();
  void RefreshGray();
  void ApplyGamma(float gamma);
  void FindCharacters();
  void AttachParts();
  void SearchGamma();

  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  int32_t m_nBitCount = 8;
  int32_t m_nDpi = kDefaultDpi;
  uint8_t* m_pColor = nullptr;  // borrowed; null at depth 8
  uint8_t* m_pGray = nullptr;   // borrowed
  float m_fShadowClip = 0.1f;
  float m_fHighlightClip = 0.1f;
  int32_t m_nMode = kEnhanceAutoContrast;
  int32_t m_nThreshold = 160;  // dark test of the component analysis
  float m_fGamma = 1.5f;
  float m_fSearchedGamma = 1.0f;
  // The components of automatic gamma (the list owns the visited mask).
  ComponentAnalysis<ComponentRecordB> m_analysis;
};

// The engine's enhancement step, run once operation 0x4 is found on: `color`
// is the colour plane when the page is processed in colour
// (filesave.retaincolor and a 24-bit source), else null, and `depth` 24 or 8
// accordingly; a depth of 24 without a colour plane works on the grey plane.
// Reads autocontrast.mode, .low, .high and .gamma; changes the planes in
// place.
void RunEnhanceStep(uint8_t* gray, uint8_t* color, int width, int height, int depth, int dpi,
                    const ProcessSettings::Autocontrast& settings);

}  // namespace velodoc
