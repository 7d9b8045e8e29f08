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
#include "core/PageView.h"
#include "core/ProcessSettings.h"
#include "core/RequestSeen.h"

namespace velodoc {

// Modes of the enhancement (autocontrast.mode; any other value of the
// settings counts as the fixed gamma).
enum EnhanceMode : uint32_t {
  kEnhanceAutoContrast = 0,  // "自动对比度"
  kEnhanceAutoGamma = 1,     // "自动gamma校正"
  kEnhanceFixedGamma = 2,    // "gamma校正"
};

// One page to enhance. The planes are borrowed and changed in place: the
// grey plane, and at depth 24 the colour plane (BGR), both bottom-up.
struct ImageEnhancerRequest {
  PageView page;
  uint32_t mode = kEnhanceAutoContrast;  // 0..2
  float shadowClip = 0.1f;               // percent of the pixels clipped at the dark end
  float highlightClip = 0.1f;            // percent clipped at the light end
  float gamma = 1.5f;                    // the fixed gamma
};

// The request the engine's step builds from the settings: the mode (0 stays
// 0, 1 stays 1, anything else 2), the two clips and the gamma. The page is
// enhanced in colour (depth 24) when it has colour (PageView::HasColour),
// else on its grey plane alone (depth 8, no colour plane); a negative size or
// resolution counts as 0.
ImageEnhancerRequest MakeImageEnhancerRequest(const ProcessSettings::Autocontrast& settings,
                                              const PageView& page);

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

// The engine's enhancement step, run once operation 0x4 is found on: the
// page at depth 24 with its colour plane when it is processed in colour
// (filesave.retaincolor and a 24-bit source), else at depth 8; a depth of 24
// without a colour plane works on the grey plane. Reads autocontrast.mode,
// .low, .high and .gamma; changes the planes in place. `seen` is shown the
// enhancer's request.
void RunEnhanceStep(const PageView& page, const ProcessSettings::Autocontrast& settings,
                    const RequestSeen<ImageEnhancerRequest>& seen = {});

}  // namespace velodoc
