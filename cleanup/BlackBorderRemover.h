#pragma once
// CBlackBorderRemover: removes stains (0x200 去污点), black borders (0x10 去黑边)
// and a black background (0x8 去黑底) from a page, or measures black borders
// and stains for the inspection without removing them.
//
// The dark pixels are grouped into 8-connected components with the shared
// component machinery (layout-B records); the components are classified as
// characters, stain candidates, large dark regions and background
// candidates, and each pass fills the components it chooses: white paint, or
// on colour pages with the background fill mode, inpainting. The state and
// steps it shares with CBindHoleRemover are CComponentRemover's. The border
// pass (SelectBorders) lives in BorderSelection.cpp.
//
// Coordinates are (column, buffer row), row 0 the bottom of the displayed
// page, so the top margin is the band of the last rows. Rectangles are
// {left, top, right, bottom} with right and bottom outside.
#include <array>
#include <cstdint>
#include <vector>

#include "analysis/Components.h"
#include "analysis/PageRect.h"
#include "cleanup/ComponentRemover.h"
#include "cleanup/SealMask.h"
#include "core/PageView.h"

namespace velodoc {

// One call of CBlackBorderRemover::Remove. The planes of `page` are
// borrowed and changed in place (the grey plane always, the colour plane
// when present). The defaults are those the engine's border-and-stain step
// starts from.
struct BlackBorderRemoverRequest {
  PageView page;
  // The colour plane after BinarizeByMean (every channel 0 or 255); only the
  // black-background step on colour pages passes it.
  const uint8_t* thresholdedColourPlane = nullptr;
  int32_t threshold = 0;  // dark: value <= threshold
  uint8_t removeStains = 0;
  uint8_t removeBorders = 0;
  uint8_t removeBackground = 0;
  int32_t spreadPx = 0;        // half-size of the square painted around a removed point
  int32_t largeSpreadPx = 10;  // the same for components above the character window (borders)
  int32_t fillMode = 0;        // 0 white, 1 background colour (inpainting on colour pages)
  int32_t bandPx = 0;          // edge band in which a black background must have a pixel
  uint8_t includeColourPixels = 0;
  int32_t borderType = 0;  // 0 all but text, 1 small borders or stains, 2 large borders only
  int32_t textRegion = 0;  // 0 the page minus the margin bands, 1 automatic
  int32_t marginUnit = 0;  // 0 percent, 1 millimetres
  std::array<float, 4> marginPercent{10.0f, 10.0f, 10.0f, 10.0f};  // left, top, right, bottom
  std::array<float, 4> marginMm{15.0f, 15.0f, 15.0f, 15.0f};
  std::array<float, 4> cornerPercent{};  // left-top, right-top, left-bottom, right-bottom; of the width
  std::array<float, 4> cornerMm{};
  uint8_t ignoreSeal = 0;  // red seals in the margin bands never join a component
  float stainMaxAreaMm2 = 0.0f;
  uint8_t makeComparison = 0;
  uint8_t useDilatedCopy = 1;  // label on a copy whose dark strokes are thickened
  uint8_t protectLines = 1;    // never fill the pixels of straight line segments
  uint8_t detectOnly = 0;      // measure instead of removing
};

// Kind codes of the remover's components.
namespace border_kind {
inline constexpr int32_t kNew = 0;
inline constexpr int32_t kCharacter = 1;
inline constexpr int32_t kStain = 2;         // small, near no character
inline constexpr int32_t kSmall = 3;         // survives joining only above 30000 of them
inline constexpr int32_t kGapless = 4;       // between classification and joining only
inline constexpr int32_t kLarge = 6;         // longer side above the character window
inline constexpr int32_t kLargeBorder = 30;  // chosen by the border pass with type 2
inline constexpr int32_t kBorder = 31;       // chosen by the border pass otherwise
inline constexpr int32_t kBackground = 32;   // grown from a seed in the edge band
inline constexpr int32_t kInpaint = 33;      // removed, waiting for inpainting
}  // namespace border_kind

class CBlackBorderRemover : public CComponentRemover<ComponentRecordB> {
 public:
  CBlackBorderRemover() = default;

  // Runs the passes the request selects, or measures (detectOnly). Returns at
  // once, changing nothing, for a null grey plane or a size outside 1..32767.
  void Remove(const BlackBorderRemoverRequest& request);

  // Measures (they only grow over the object's life).
  int64_t BorderPixelTotal() const { return m_nBorderPixels; }
  int32_t BorderCount() const { return m_nBorderCount; }
  float BorderAreaMm2() const { return m_fBorderArea; }
  int64_t StainPixelTotal() const { return m_nStainPixels; }
  int32_t StainCount() const { return m_nStainCount; }
  float StainAreaMm2() const { return m_fStainArea; }

  // The state the last call left beyond the shared one.
  int64_t StainLimitPixels() const { return m_nStainLimitPx; }
  const RedMask& SealMask() const { return m_redMask; }

  // Margin bands and ignored corners of the current request, in pixels.
  struct Bands {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  Bands MarginBands() const { return m_bands; }
  bool IsInIgnoredCorner(int x, int y) const;
  bool IsSealInMargin(int x, int y) const;

  // Border selection pieces (BorderSelection.cpp).
  bool TextBoundingBox(PageRect& box) const;
  bool IsRedSeal(const ComponentRecordB& component) const;

 private:
  void ComputeBands();
  void LabelBorderComponents();
  void MeasureBorderStrokeGaps();
  void ClassifyBorderComponents();
  void RunStainPass();
  void RunBackgroundPass();
  void MeasureStains();
  void AddBorderMeasure(const ComponentRecordB& component);
  // Paints the component white with squares of half-size r, or on colour
  // pages with the background fill mode marks it for inpainting.
  void FillComponent(ComponentRecordB& component, int r, bool skipLines);
  // PaintWhiteSquare / MarkRemovedSquare over a component's points (those
  // that skipLines protects left out as centres).
  void PaintWhiteSquares(const ComponentRecordB& component, int r, bool skipLines);
  void MarkRemovedSquares(const ComponentRecordB& component, int r, bool skipLines);
  int SpreadFor(const ComponentRecordB& component) const;

  void SelectBorders();

  // The request as copied in.
  BlackBorderRemoverRequest m_request;
  int64_t m_nStainLimitPx = 0;
  RedMask m_redMask;

  Bands m_bands;
  std::array<int, 4> m_corners{};  // left-top, right-top, left-bottom, right-bottom sides

  int64_t m_nBorderPixels = 0;
  int32_t m_nBorderCount = 0;
  float m_fBorderArea = 0.0f;
  int64_t m_nStainPixels = 0;
  int32_t m_nStainCount = 0;
  float m_fStainArea = 0.0f;
};

// The requests of the inspection's two measurements on a page (borders:
// threshold 160, automatic text region, ignored corners 10 %, seals ignored;
// stains: threshold 160, the given largest stain). Run Remove with them; the
// border measure paints the planes it is given, so measure on copies or
// restore the planes afterwards.
BlackBorderRemoverRequest BorderMeasureRequest(const PageView& page, int32_t borderType);
BlackBorderRemoverRequest StainMeasureRequest(const PageView& page, float stainMaxAreaMm2);

}  // namespace velodoc
