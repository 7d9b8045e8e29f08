#pragma once
// Whether a component looks like a written character, the test both removers
// make before filling a component that might be text: its size lies in the
// character window, its box shape and fill are plausible, peeling shows a
// stroke-like body, its Zhang-Suen skeleton is long for its area (a stroke of
// uniform width has a skeleton whose length times its half width is about its
// area), and its strokes have nearly one width.
//
// Components are layout-B records (16-bit points, inclusive boxes) of a page
// of width x height; the grey plane has padded rows, bottom-up.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/Components.h"

namespace velodoc {

// The differences between the two users of the test.
struct CharacterShapeRule {
  float aspectMin = 0.0f;  // w / h (single precision), both ends included
  float aspectMax = 0.0f;
  int fillFactor = 0;           // point count x fillFactor >= w x h
  bool twoSizeForms = false;    // the stroke size rule changes form at 1.2 mm
  double variationLimit = 0.0;  // StrokeWidthVariation must not exceed it
};

// CBlackBorderRemover: aspect 0.067 .. 15, a twentieth filled, both size
// forms, variation <= 0.6 (dark: value < threshold).
inline constexpr CharacterShapeRule kBorderCharacterRule{0.067f, 15.0f, 20, true, 0.6};
// CBindHoleRemover: aspect 0.1 .. 10, a tenth filled, the first size form,
// variation <= 0.5 (dark: value < thresholdMax).
inline constexpr CharacterShapeRule kHoleCharacterRule{0.1f, 10.0f, 10, false, 0.5};

// What the test reads of the page.
struct CharacterShapePage {
  const uint8_t* gray = nullptr;
  int width = 0;
  int height = 0;
  int dpi = 300;
  int darkBelow = 0;  // StrokeWidthVariation: a pixel is dark when its value is below this
  CharacterSizeWindow window;
};

// StrokeWidthVariation: over the box columns left .. right - 1 and rows
// top .. bottom - 1, the length of the dark run through each pixel along its
// row, lowered to the run length along its column; pixels whose four
// neighbours are all dark and inside are left out; the result is the
// standard deviation over the mean of the remaining widths (single
// precision), 0 when none remain.
float StrokeWidthVariation(const ComponentRecordB& component, const uint8_t* gray, ptrdiff_t stride,
                           int darkBelow);

// The test with its skeleton grid (kept between calls to save allocations).
class CCharacterShapeTest {
 public:
  bool IsCharacterLike(const ComponentRecordB& component, const CharacterShapeRule& rule,
                       const CharacterShapePage& page);

  // ThinComponent: Zhang-Suen thinning of the component's points (points on
  // the page's outer rows and columns are never removed); afterwards
  // PassCount() holds the passes made, the pass that found nothing included.
  void ThinComponent(const ComponentRecordB& component, int pageWidth, int pageHeight);
  // IsStrokeLike, after ThinComponent on the same component. Raises the pass
  // count to at least 1.
  bool IsStrokeLike(const ComponentRecordB& component, bool twoSizeForms, int dpi);

  int PassCount() const { return m_nPasses; }
  // The number of the component's points left on the skeleton.
  int64_t SkeletonLength(const ComponentRecordB& component) const;

 private:
  uint8_t& Cell(int x, int y) {
    return m_grid[static_cast<size_t>(y - m_nTop + 1) * static_cast<size_t>(m_nGridWidth) +
                  static_cast<size_t>(x - m_nLeft + 1)];
  }
  uint8_t CellAt(int x, int y) const {
    return m_grid[static_cast<size_t>(y - m_nTop + 1) * static_cast<size_t>(m_nGridWidth) +
                  static_cast<size_t>(x - m_nLeft + 1)];
  }

  // The skeleton grid: the component's box with a frame of one cell.
  std::vector<uint8_t> m_grid;
  int m_nGridWidth = 0;
  int m_nLeft = 0;
  int m_nTop = 0;
  int m_nPasses = 0;
  std::vector<size_t> m_removed;  // points collected by one sub-pass
};

}  // namespace velodoc
