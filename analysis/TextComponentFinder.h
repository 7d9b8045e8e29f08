#pragma once
// The text-only image of the cut-white-borders step: keeps only the pixels of
// character components, so that the border search ignores pictures, rules,
// stains and specks.
#include <cstdint>
#include <string>

#include "analysis/Components.h"
#include "core/PageView.h"

namespace velodoc {

// Filled by the engine's cut-white-borders step; the planes are borrowed:
// page.gray the page in grey (required), page.color its 24-bit BGR, which
// receives the text-only image; page.bitDepth 8 or 24 is kept, not used for
// decisions.
struct TextComponentFinderRequest {
  PageView page;
  int32_t threshold = 160;  // dark test
};

class CTextComponentFinder : private ComponentPage<uint8_t> {
 public:
  // Runs the whole component chain and keeps the character pixels. With a
  // colour plane the colour plane is rewritten; without one (grey pages) the
  // grey plane itself keeps only the characters. Returns at once on a null
  // grey plane or a size that is not positive.
  void Find(const TextComponentFinderRequest& request);

  const TypeSizeHistogram& TypeSizeCounts() const { return m_analysis.histogram; }
  CharacterSizeWindow SizeWindow() const { return m_analysis.window; }
  float DominantTypeSizeMm() const { return m_analysis.dominantSizeMm; }
  bool LinesHorizontal() const { return m_analysis.linesHorizontal; }
  // The components of the last Find; components larger than the size window
  // keep no points.
  const ComponentList<ComponentRecordA>& Components() const { return m_analysis.components; }
  const std::string& ImageName() const { return m_strName; }

 private:
  ComponentAnalysis<ComponentRecordA> m_analysis;
};

}  // namespace velodoc
