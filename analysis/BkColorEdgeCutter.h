#pragma once
// Cutting edges by background colour (根据背景色切边, operation 0x80): a colour
// page is reduced to the eight corner colours of the RGB cube against its mean
// grey, and cut to the region whose lines are mostly of the colours the
// operator ticked ("选中颜色区域不切掉": those regions stay), for example a white
// sheet lying on a black or blue scanner bed.
//
// Four search types: from the sides inwards or from the centre outwards, each
// once or over 13 threshold offsets keeping the best rectangle ("自动调节").
#include <array>
#include <cstdint>
#include <vector>

#include "analysis/ContentEdges.h"
#include "core/PageView.h"
#include "core/ProcessSettings.h"

namespace velodoc {

// Search types of cutbybkcolor.searchtype.
inline constexpr int32_t kSearchFromSides = 0;
inline constexpr int32_t kSearchFromSidesAuto = 1;
inline constexpr int32_t kSearchFromCentre = 2;
inline constexpr int32_t kSearchFromCentreAuto = 3;

// The offsets of the auto variants, in the order they are tried.
inline constexpr std::array<int, 13> kBkColorAutoOffsets = {0,   -3,  -5,  -6,  -7,  -8, -9,
                                                            -10, -11, -12, -13, -14, -15};

// Filled by the engine from cutbybkcolor.* or by the manual window from its own
// options. page.color is the 24-bit page that is cut (required), with its size
// and DPI.
struct BkColorEdgeCutterRequest {
  PageView page;
  int32_t red = 0, yellow = 0, green = 0, cyan = 0, blue = 0, purple = 0;
  int32_t black = 0;  // "黑 (所有)"
  int32_t white = 0;
  int32_t blackOnlyText = 0;  // "黑 (仅内容)": black counts only inside the page
  int32_t marginUnit = 1;     // 0 pixels, 1 millimetres
  int32_t searchType = kSearchFromSides;
  float margin = 0.0f;
  float contentRatio = 50.0f;  // percent of a line that must be page colour
  float areaCancel = 50.0f;    // percent of the page below which the cut is given up
  bool skipWhite = false;
  int32_t detectWidth = 1;  // consecutive page lines that confirm an edge
};

// The request's options from the settings group (the page is the caller's).
BkColorEdgeCutterRequest BkColorEdgeCutterRequestFrom(const ProcessSettings::Cutbybkcolor& settings);

class CBkColorEdgeCutter {
 public:
  // Takes the request's options (a detect width of 0 or less counts as 1) and
  // runs its search type on page.color. True when the page was cut: `cut` then
  // holds the cut image, a new buffer that the caller owns (the engine makes
  // it its result). False leaves `cut` as it was: no colour ticked, a mostly
  // white page with skip white on, no valid rectangle, a cut below the area
  // share, an unknown search type or an unusable page.
  bool CutEdgeByBkColor(const BkColorEdgeCutterRequest& request, ImageBuffer& cut);

  // The four search types on the options and page taken over.
  bool CutFromSides(ImageBuffer& cut);
  bool CutFromSidesAuto(ImageBuffer& cut);
  bool CutFromCentre(ImageBuffer& cut);
  bool CutFromCentreAuto(ImageBuffer& cut);

  // The line tests of the centre search (gap limit 50) on the page as the last
  // search reduced it.
  bool IsPageColumn(int x) const;
  bool IsPageRow(int y) const;

  // The rectangle of the last search (inclusive), not Found() when it found none.
  const ContentEdges& LastEdges() const { return m_edges; }
  // The margin in pixels of the options taken over.
  int32_t MarginPixels() const { return m_nMarginPx; }

 private:
  bool Prepare();
  void Reduce(int offset);
  bool Matches(uint8_t code) const { return (m_nTargets >> code) & 1u; }
  bool IsPageLine(const uint8_t* codes, ptrdiff_t step, int n, int gapLimit) const;
  int ScanSide(int count, bool rows, bool forward) const;
  ContentEdges FindColourEdges() const;  // side search up to the area check
  ContentEdges FindFromCentre() const;   // centre search up to the area check
  ContentEdges Checked(ContentEdges raw) const;
  bool CutToColourEdges(ImageBuffer& cut);
  bool CutAuto(bool fromCentre, ImageBuffer& cut);
  bool CutTo(const ContentEdges& edges, ImageBuffer& cut);

  // Options, in the order of the request.
  int32_t m_bRed = 0, m_bYellow = 0, m_bGreen = 0, m_bCyan = 0, m_bBlue = 0, m_bPurple = 0, m_bBlack = 0,
          m_bWhite = 0;
  int32_t m_bBlackOnlyText = 0;
  int32_t m_nSearchType = 0;
  int32_t m_nMarginUnit = 1;
  float m_fMargin = 0.0f;
  float m_fContentRatio = 50.0f;
  float m_fAreaCancel = 50.0f;
  bool m_bSkipWhite = false;
  int32_t m_nDetectWidth = 1;

  // The page taken over (borrowed) and the working state of a run.
  const uint8_t* m_pPage = nullptr;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  int32_t m_nBitCount = 24;
  int32_t m_nDpi = kDefaultDpi;
  int64_t m_nMean = 0;           // the page's mean grey
  uint32_t m_nTargets = 0;       // bit c: corner colour c is a page colour
  std::vector<uint8_t> m_codes;  // the reduced page: one corner code per pixel, rows of m_nWidth
  int32_t m_nMarginPx = 0;
  float m_fShare = 0.5f;  // min(1, content ratio / 100)
  ContentEdges m_edges;
};

}  // namespace velodoc
