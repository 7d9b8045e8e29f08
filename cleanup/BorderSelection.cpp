// The border pass of CBlackBorderRemover: which components are black borders,
// their filling, and their measure for the inspection.
#include "cleanup/BlackBorderRemover.h"

namespace velodoc {

// The limits start inverted, so without any character right stays below left, the method returns
// false and box keeps what the caller had in it. It reads the kinds, so the components must be
// classified first.
bool CBlackBorderRemover::TextBoundingBox(PageRect& box) const {
  int left = 1000000, top = 1000000, right = -1000000, bottom = -1000000;
  for (const ComponentRecordB& r : m_analysis.components) {
    if (r.kind != border_kind::kCharacter) continue;
    left = std::min(left, r.left);
    top = std::min(top, r.top);
    right = std::max(right, r.right);
    bottom = std::max(bottom, r.bottom);
  }
  if (right < left || bottom < top) return false;
  box = PageRect{left, top, right, bottom};
  return true;
}

// A seal needs its centre outside the middle of the page and more than half of its points red. On
// a page 1000 wide mw is 100, so centre columns 100 to 900 count as middle; if the row is in the
// middle too, the colour is not even looked at.
bool CBlackBorderRemover::IsRedSeal(const ComponentRecordB& component) const {
  const int w = m_page.width, h = m_page.height;
  const int cx = component.left + (component.right - component.left) / 2;
  const int cy = component.top + (component.bottom - component.top) / 2;
  const int mw = static_cast<int>(0.1f * static_cast<float>(w));
  const int mh = static_cast<int>(0.1f * static_cast<float>(h));
  if (mw <= cx && cx <= w - mw && mh <= cy && cy <= h - mh) return false;
  if (!ColourPage()) return false;
  const size_t stride = static_cast<size_t>(m_page.ColorStride());
  // Points outside the page are skipped below but still count here. With 7 points half is 3 and
  // the fourth red one decides; with 8 points it takes five.
  const int64_t half = component.PointCount() / 2;
  int64_t red = 0;
  for (const ComponentPointB& p : component.points) {
    if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) continue;
    const uint8_t* s = m_page.color + p.y * stride + 3 * static_cast<size_t>(p.x);
    if (IsColourPixel(s[0], s[1], s[2], kRedSealTest) && ++red > half) return true;
  }
  return false;
}

void CBlackBorderRemover::SelectBorders() {
  auto& list = m_analysis.components;
  const int w = m_page.width, h = m_page.height;
  m_pageFrame = FindPageFrame(list, w, h);
  m_textArea = FindTextArea(list, w, h, 0.025f, 0.1f);

  // The text rectangle.
  PageRect text;
  PageRect characters;
  const bool haveCharacters = TextBoundingBox(characters);
  const bool automatic = m_request.textRegion == 1;
  if (automatic) {
    if (!haveCharacters) return;  // a page without characters: nothing is a border
    text = characters;
  } else {
    // Row 0 is the displayed bottom, so the bottom band gives the rectangle's top and the top band
    // its bottom. Characters reaching into the margins then widen it.
    text = PageRect{m_bands.left, m_bands.bottom, w - m_bands.right, h - m_bands.top};
    if (haveCharacters) {
      text.left = std::min(text.left, characters.left);
      text.top = std::min(text.top, characters.top);
      text.right = std::max(text.right, characters.right);
      text.bottom = std::max(text.bottom, characters.bottom);
    }
  }
  // The side bands stop where the bottom and top bands begin, so a corner belongs to one band and
  // is not counted twice in the sum below.
  const PageRect bands[4] = {
      {0, m_bands.bottom, m_bands.left, h - m_bands.top},       // left
      {w - m_bands.right, m_bands.bottom, w, h - m_bands.top},  // right
      {0, 0, w, m_bands.bottom},                                // bottom
      {0, h - m_bands.top, w, h},                               // top
  };
  const int32_t type = m_request.borderType;
  const int32_t selectedKind = type == 2 ? border_kind::kLargeBorder : border_kind::kBorder;

  for (ComponentRecordB& c : list) {
    // Kind filter.
    if (type == 2) {
      if (c.kind != border_kind::kLarge) continue;
    } else {
      if (c.kind == border_kind::kCharacter) continue;
      if (type == 1 && c.kind == border_kind::kLarge) continue;
    }
    // Parts of the page: inside the page frame, the line frame or the text area.
    if (m_pageFrame && FractionInRect(*m_pageFrame, c) >= 0.05f) continue;
    if (m_lineFrame && FractionInRect(*m_lineFrame, c) >= 0.05f) continue;
    if (m_textArea && FractionInRect(*m_textArea, c) >= 0.05f) continue;

    if (automatic) {
      const bool meets = std::max(text.left, c.left) <= std::min(text.right, c.right) &&
                         std::max(text.top, c.top) <= std::min(text.bottom, c.bottom);
      // In automatic mode this share alone decides: neither the margin bands nor the character
      // shape are consulted.
      if (meets && FractionInRect(text, c) >= 0.3f) continue;
      c.kind = selectedKind;
    } else {
      const bool touchesNoEdge = c.left != 0 && c.top != 0 && c.right < w - 1 && c.bottom < h - 1;
      // Large components and those at a page edge skip this test, but they still have to pass the
      // band sum.
      if (touchesNoEdge && c.kind != border_kind::kLarge && FractionInRect(text, c) > 0.3f) continue;
      float inBands = 0.0f;
      bool selected = false;
      for (const PageRect& band : bands) {
        inBands += FractionInRect(band, c);
        // Shares add up across bands: 0.5 in the left band and 0.4 in the bottom band give 0.9,
        // enough although neither band would do alone.
        if (inBands > 0.8f) {
          selected = true;
          break;
        }
      }
      if (!selected) continue;
      c.kind = selectedKind;
      // A handwritten mark in the margin stays.
      if (IsCharacterLike(c, kBorderCharacterRule, m_request.threshold)) continue;
    }
    // Measuring does not replace filling: with detectOnly the fill below still paints. A red seal
    // is counted here although it is then left unpainted.
    if (m_request.detectOnly) AddBorderMeasure(c);
    // Protected line pixels are no centres (the squares of their neighbours
    // may still cover them).
    if (!IsRedSeal(c)) FillComponent(c, SpreadFor(c), true);
  }
}

}  // namespace velodoc
