#pragma once
// CComponentRemover: what the black-border remover and the binding-hole
// remover hold and do alike. Both take a page, label its components on their
// own pixel rule, classify them their own way and fill the ones they choose;
// around that they keep the same state — the page of the call, the component
// analysis, the thickened working copy, the comparison copies, the protected
// lines with their frame, the page frame, the text area and the character
// test — and run the same steps to start a call, to size and join the
// characters, and to ask whether a component looks like one.
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/Components.h"
#include "analysis/PageRect.h"
#include "cleanup/CharacterShape.h"
#include "cleanup/RemovalShared.h"
#include "core/PageView.h"

namespace velodoc {

template <class Record>
class CComponentRemover {
 public:
  CComponentRemover(const CComponentRemover&) = delete;
  CComponentRemover& operator=(const CComponentRemover&) = delete;

  // The comparison copy of the last call that asked for one (a colour copy
  // with the filled areas marked on colour pages, a plain grey copy on grey
  // pages).
  const ComparisonImage& ColourComparison() const { return m_colourComparison; }
  const ComparisonImage& GreyComparison() const { return m_greyComparison; }
  ComparisonImage& ColourComparison() { return m_colourComparison; }
  ComparisonImage& GreyComparison() { return m_greyComparison; }

  // The state the last call left, for tests and the quality tools.
  const ComponentList<Record>& Components() const { return m_analysis.components; }
  CharacterSizeWindow Window() const { return m_analysis.window; }
  float DominantTypeSizeMm() const { return m_analysis.dominantSizeMm; }
  bool LinesHorizontal() const { return m_analysis.linesHorizontal; }
  const std::optional<PageRect>& PageFrame() const { return m_pageFrame; }
  const std::optional<PageRect>& TextArea() const { return m_textArea; }
  const std::optional<PageRect>& LineFrame() const { return m_lineFrame; }
  const LineMask& Lines() const { return m_lineMask; }

 protected:
  CComponentRemover() = default;
  ~CComponentRemover() = default;

  bool ColourPage() const { return m_page.HasColour(); }

  // Takes the page of a call: the working copy with its dark strokes
  // thickened twice (or none), and the comparison copy of this call; the
  // other kind of copy goes so that no copy of an earlier page is taken for
  // this one.
  void BeginPage(const PageView& page, bool dilatedCopy, bool comparison) {
    m_page = page;
    const int w = page.width, h = page.height;
    if (dilatedCopy) {
      const size_t bytes = static_cast<size_t>(page.GrayStride()) * static_cast<size_t>(h);
      m_working.assign(page.gray, page.gray + bytes);
      DilateDarkPixels(m_working.data(), w, h);
      DilateDarkPixels(m_working.data(), w, h);
    } else {
      std::vector<uint8_t>().swap(m_working);
    }
    m_colourComparison.requested = m_greyComparison.requested = false;
    if (!comparison) return;
    if (page.color) {
      CopyForComparison(page.color, w, h, 24, m_colourComparison);
      m_greyComparison.Clear();
    } else {
      CopyForComparison(page.gray, w, h, 8, m_greyComparison);
      m_colourComparison.Clear();
    }
  }

  // The grey plane the components are found on: the thickened copy when the
  // call asked for one, else the page's own.
  uint8_t* WorkingPlane() { return m_working.empty() ? m_page.gray : m_working.data(); }

  // After classifying: the dominant type size, the direction of the text
  // lines, and the joining of character parts with the remover's rule.
  void SizeAndJoinCharacters(const JoinRule& join) {
    auto& list = m_analysis.components;
    const int dpi = m_page.dpi;
    EstimateTypeSize(list, m_analysis.window, dpi, m_analysis.histogram, m_analysis.dominantSizeMm);
    m_analysis.linesHorizontal =
        DetectTextLineDirection(list, m_page.width, m_page.height, m_analysis.dominantSizeMm, dpi);
    JoinCharacterParts(list, m_analysis.dominantSizeMm, dpi, m_analysis.linesHorizontal, join);
  }

  // The character test on the page's grey plane, dark below darkBelow.
  bool IsCharacterLike(const ComponentRecordB& component, const CharacterShapeRule& rule, int darkBelow) {
    CharacterShapePage page;
    page.gray = m_page.gray;
    page.width = m_page.width;
    page.height = m_page.height;
    page.dpi = m_page.dpi;
    page.darkBelow = darkBelow;
    page.window = m_analysis.window;
    return m_shape.IsCharacterLike(component, rule, page);
  }

  PageView m_page;
  ComponentAnalysis<Record> m_analysis;
  std::vector<uint8_t> m_working;  // the thickened grey copy, when asked for
  ComparisonImage m_colourComparison;
  ComparisonImage m_greyComparison;
  LineMask m_lineMask;
  std::optional<PageRect> m_lineFrame;
  std::optional<PageRect> m_pageFrame;
  std::optional<PageRect> m_textArea;
  CCharacterShapeTest m_shape;
};

}  // namespace velodoc
