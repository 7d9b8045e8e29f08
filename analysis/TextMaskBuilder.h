#pragma once
// The mask of the text-mask deskew method: a white plane in which only the
// pixels of text characters and of the small marks that belong to them are
// dark, so that the projection search is not disturbed by pictures, rules,
// frames, hatching or specks. Built over the component machinery with its own
// size window (3 mm .. 22.64 mm), a many-stroke test, an aspect test and its
// own joining.
#include <cstdint>
#include <string>

#include "analysis/Components.h"
#include "core/PageView.h"

namespace velodoc {

// Kind codes of the text mask.
enum TextMaskKind : int32_t {
  kMaskUnclassified = 0,
  kMaskCharacter = 1,  // inside the window, gap ratio above 0.2, aspect 1/6 .. 6
  kMaskJoinedPart = 2,
  kMaskLonely = 3,    // a candidate with no character near it
  kMaskSmall = 4,     // smaller than the window
  kMaskGapless = 5,   // inside the window, gap ratio <= 0.2, aspect 1/6 .. 6
  kMaskRejected = 6,  // aspect beyond 6 or 1/6, or more than 4 excess inner gaps
  kMaskLarge = 7,     // larger than the window
};

// A layout-A record with the number of small marks attached to it.
struct TextMaskRecord : ComponentRecordA {
  int32_t attached = 0;
};

struct TextMaskBuilderRequest {
  // The page, only read: its grey plane (required), its colour plane (kept,
  // not used for decisions), bitDepth 24 for colour pages, else 8.
  PageView page;
  int32_t threshold = 160;  // dark: value <= threshold
};

// The many-stroke measurement of one box: the excess of inner gaps, summed
// over rows and columns, of every line with more than 5 inner gaps (light runs
// between two dark runs).
int64_t ExcessInnerGaps(const uint8_t* plane, ptrdiff_t stride, int threshold, int left, int top, int right,
                        int bottom);

class CTextMaskBuilder : private ComponentPage<const uint8_t> {
 public:
  // Labels and classifies the page's components. Returns at once on a null
  // grey plane or a size that is not positive.
  void Build(const TextMaskBuilderRequest& request);

  // Sets to 0 every pixel of every character and joined part in the 8-bit mask
  // (rows padded to 4 bytes). Nothing when the mask is null or its size is not
  // that of the last Build.
  void PaintTextMask(uint8_t* mask, int width, int height) const;
  // The pixels PaintTextMask sets, visit(x, buffer row y) for each, under
  // the same conditions.
  template <class Visit>
  void ForEachTextPixel(int width, int height, Visit visit) const {
    if (width != m_nWidth || height != m_nHeight || width <= 0 || height <= 0) return;
    for (const TextMaskRecord& r : m_analysis.components) {
      if (r.kind != kMaskCharacter && r.kind != kMaskJoinedPart) continue;
      for (const ComponentPointA& p : r.points) visit(p.x, p.y);
    }
  }

  const ComponentList<TextMaskRecord>& Components() const { return m_analysis.components; }
  const TypeSizeHistogram& TypeSizeCounts() const { return m_analysis.histogram; }
  CharacterSizeWindow SizeWindow() const { return m_analysis.window; }
  float DominantTypeSizeMm() const { return m_analysis.dominantSizeMm; }
  const std::string& ImageName() const { return m_strName; }

 private:
  void MeasureGapsAndStrokes();
  void Classify();
  void Join();

  ComponentAnalysis<TextMaskRecord> m_analysis;
};

}  // namespace velodoc
