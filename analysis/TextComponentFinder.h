#pragma once
// The text-only image of the cut-white-borders step: keeps only the pixels of
// character components, so that the border search ignores pictures, rules,
// stains and specks. Its text chain, CTextChainAnalysis, is also the one of
// content centring (CContentCenter).
#include <cstdint>
#include <string>

#include "analysis/Components.h"
#include "core/PageView.h"

namespace velodoc {

// The whole text chain over a borrowed page, and the analysis it leaves. The
// state carries from one call to the next: the dominant size and the line
// flag stay when a page yields no measurable character.
class CTextChainAnalysis : protected ComponentPage<uint8_t> {
 public:
  const TypeSizeHistogram& TypeSizeCounts() const { return m_analysis.histogram; }
  CharacterSizeWindow SizeWindow() const { return m_analysis.window; }
  float DominantTypeSizeMm() const { return m_analysis.dominantSizeMm; }
  bool LinesHorizontal() const { return m_analysis.linesHorizontal; }
  // The components of the last call; components larger than the size window
  // keep no points.
  const ComponentList<ComponentRecordA>& Components() const { return m_analysis.components; }
  const std::string& ImageName() const { return m_strName; }

 protected:
  // Takes the page of a request over (TakePage); false, taking nothing, on a
  // null grey plane or a size that is not positive.
  bool TakePageView(const PageView& page, int threshold) {
    return TakePage(page.gray, page.color, page.width, page.height, page.bitDepth, threshold, page.dpi,
                    page.imageName);
  }
  // Runs the chain with `params` on the grey plane of the page taken over.
  // Only the characters' own points are needed afterwards, and no character
  // is larger than the window, so larger components keep no points.
  void RunChain(const ComponentParams& params);

  ComponentAnalysis<ComponentRecordA> m_analysis;
};

// Filled by the engine's cut-white-borders step; the planes are borrowed:
// page.gray the page in grey (required), page.color its 24-bit BGR, which
// receives the text-only image; page.bitDepth 8 or 24 is kept, not used for
// decisions.
struct TextComponentFinderRequest {
  PageView page;
  int32_t threshold = 160;  // dark test
};

class CTextComponentFinder : public CTextChainAnalysis {
 public:
  // Runs the whole component chain and keeps the character pixels. With a
  // colour plane the colour plane is rewritten; without one (grey pages) the
  // grey plane itself keeps only the characters. Returns at once on a null
  // grey plane or a size that is not positive.
  void Find(const TextComponentFinderRequest& request);
};

}  // namespace velodoc
