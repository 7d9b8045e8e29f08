#pragma once
// The split geometry of the two cutting tools: where an A3 sheet is cut in
// two (the middle of its long side, or a separator line near it, which is
// then painted out), and the two halves of a page cut in half with a strip
// taken out between them. Rectangles are {left, top, right, bottom} in buffer
// rows (row 0 the bottom of the page), right and bottom exclusive.
#include <cstdint>
#include <string>

#include "analysis/Components.h"
#include "analysis/PageRect.h"
#include "core/PageView.h"

namespace velodoc {

// The page (grey plane, colour plane or null, size, depth, DPI); the planes
// are changed where a separator is painted out. With depth 24 and both planes
// the colour plane is painted, otherwise the grey plane.
struct A3SplitRequest {
  PageView page;
  int32_t darkThreshold = 240;  // a work-copy value at or below it is dark
  bool searchSeparator = true;  // the A3 tool's "分隔线位置优先"
};

class CA3SplitFinder {
 public:
  // Finds the cut and the two rectangles. False, with no rectangles, on a
  // null grey plane or a side outside 1..32767.
  bool Find(const A3SplitRequest& request);

  const PageRect& First() const { return m_first; }    // left, or the lower half
  const PageRect& Second() const { return m_second; }  // right, or the upper half
  bool Landscape() const { return m_bLandscape; }
  int32_t Cut() const { return m_nCut; }  // column (landscape) or row of the cut
  bool SeparatorFound() const { return m_bSeparator; }
  bool SeparatorErased() const { return m_bErased; }

 private:
  void Label(const A3SplitRequest& request);
  void Erase(const ComponentRecordB& separator, const PageView& page);

  ComponentList<ComponentRecordB> m_components;
  PageRect m_first, m_second;
  bool m_bLandscape = false;
  bool m_bSeparator = false;
  bool m_bErased = false;
  int32_t m_nCut = 0;
};

struct HalfSplitRequest {
  PageView page;
  int32_t threshold = 128;    // carried for the tool; the layout does not use it
  float stripWidthMm = 0.0f;  // the cut-in-half tool's strip, as typed
  int32_t direction = 0;      // 0 across the longer side, 1 left and right, 2 top and bottom
};

class CHalfSplitLayout {
 public:
  // Lays out the halves. False, with no rectangles, on a null grey plane, a
  // side outside 1..32767 or a direction other than 0, 1 and 2. True with a
  // refusal when the strip leaves a half empty (it is as wide as the page or
  // wider) or puts a half outside the page (a negative strip wider than the
  // page): then nothing may be written.
  bool Compute(const HalfSplitRequest& request);

  const PageRect& First() const { return m_first; }    // the "B" half: left, or the upper half
  const PageRect& Second() const { return m_second; }  // the "A" half: right, or the lower half
  int32_t StripPixels() const { return m_nStrip; }
  const std::string& Refusal() const { return m_strRefusal; }

 private:
  PageRect m_first, m_second;
  int32_t m_nStrip = 0;
  std::string m_strRefusal;
};

// A rectangle is a half that can be written: not empty and inside a width x
// height page.
bool IsWritableHalf(const PageRect& r, int width, int height);

}  // namespace velodoc
