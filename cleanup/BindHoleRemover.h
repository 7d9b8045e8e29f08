#pragma once
// CBindHoleRemover: finds the punched holes of bound documents (0x100
// 去装订孔) — round or oval components of a chosen grey range in bands along
// the page sides, clear of text, pictures, ruled frames and the ignored
// corners — and fills them with paper copied from beside them, with white, or
// by inpainting.
//
// The twin of CBlackBorderRemover: the same component machinery, state and
// shared operations (CComponentRemover), the same conventions (buffer rows
// bottom-up, rectangles with right and bottom outside).
#include <array>
#include <cstdint>

#include "analysis/Components.h"
#include "cleanup/ComponentRemover.h"
#include "core/PageView.h"

namespace velodoc {

// One call of CBindHoleRemover::RemoveHoles; the planes of `page` are
// borrowed and changed in place. The defaults are those of the settings.
struct BindHoleRemoverRequest {
  PageView page;
  uint8_t makeComparison = 0;
  int32_t enabled = 1;                               // 0: the hole pass does nothing
  std::array<int32_t, 4> sidePercent{10, 10, 0, 0};  // search bands left, right, top, bottom
  float areaMinMm2 = 2.0f;
  float areaMaxMm2 = 100.0f;
  int32_t thresholdMin = 0;  // grey range of hole pixels, both ends included
  int32_t thresholdMax = 160;
  int32_t radiusMm = 1;  // half-size of the square filled around every hole pixel
  std::array<int32_t, 4> cornerPercent{10, 10, 10, 10};  // left-top, right-top, left-bottom, right-bottom
  int32_t backgroundNotWhite = 0;                        // 1: the page is not white paper (colour pages only)
  int32_t colourDelta = 25;    // ... then a pixel whose channels spread more is no hole pixel
  int32_t fillMode = 2;        // 0 copy, 1 white, 2 background colour (inpainting)
  uint8_t useDilatedCopy = 0;  // detect lines on a thickened copy
};

// A component of the hole remover: a layout-B record with its candidate flag.
struct HoleRecord : ComponentRecordB {
  uint8_t candidate = 1;
};

namespace hole_kind {
inline constexpr int32_t kNew = 0;
inline constexpr int32_t kCharacter = 1;
inline constexpr int32_t kLeftover = 2;
inline constexpr int32_t kSmall = 3;
inline constexpr int32_t kPlain = 4;  // inside the window, not character-like (until joining)
inline constexpr int32_t kLarge = 6;
inline constexpr int32_t kLargeAtEdge = 7;
inline constexpr int32_t kInpaint = 9;  // a filled hole waiting for inpainting
}  // namespace hole_kind

// The allowance of the nearness rule: 3 mm, trunc(DPI x 0.11811024) pixels.
int HoleTextAllowancePixels(int dpi);

class CBindHoleRemover : public CComponentRemover<HoleRecord> {
 public:
  CBindHoleRemover() = default;

  // Finds and fills the holes in place. Returns at once for a null grey
  // plane or a size outside 1..32767.
  void RemoveHoles(const BindHoleRemoverRequest& request);

  // The pieces of the search, on the page of the call in progress
  // (IsHolePixel is false for every pixel after the call).
  bool IsHolePixel(int x, int y) const;
  bool IsInSearchBand(int x, int y) const;
  // The source shift of a hole; false when no clean place lies on the page.
  bool FindCleanOffset(const HoleRecord& hole, int& dx, int& dy) const;
  // Nearness rule: a character's box comes within the allowance of the
  // hole's box along both axes.
  bool IsNearText(const HoleRecord& hole) const;
  // The area range in pixels: trunc(min / 25.4 x DPI) x trunc(DPI x 0.03937008)
  // and trunc(sqrt(max) / 25.4 x DPI) squared.
  int64_t MinHolePixels() const;
  int64_t MaxHolePixels() const;

  // Holes filled by the last call.
  int FilledCount() const { return m_nFilled; }

 private:
  // Sets the hole-pixel mask over the inclusive rectangle (clipped to the page).
  void FindHolePixels(int left, int top, int right, int bottom);
  void ClassifyHoleComponents();
  void MarkHoleCandidates();
  void SelectAndFillHoles();
  // The square a fill of (x, y) from (x + dx, y + dy) writes: columns
  // x + i0 .. x + i1 - 1 and rows y + k0 .. y + k1 - 1 of the square of
  // half-size FillRadius(), those pixels that lie on the page with their
  // sources. False when the source of (x, y) itself lies off the page.
  struct FillSquare {
    int i0 = 0, i1 = 0, k0 = 0, k1 = 0;
  };
  bool ClipFillSquare(int x, int y, int dx, int dy, FillSquare& square) const;
  void FillHoleWhite(int x, int y, int dx, int dy);
  void FillHoleByCopy(int x, int y, int dx, int dy);
  void MarkHoleForInpaint(int x, int y, int dx, int dy);
  void MarkComparison(int x, int y);
  int FillRadius() const;

  BindHoleRemoverRequest m_request;
  std::vector<uint8_t> m_holePixels;  // 1 where IsHolePixel holds, during a call
  int m_nFilled = 0;
};

}  // namespace velodoc
