#pragma once
// Colour removal (operation 0x40000 去除彩色) on a 24-bit page: coloured
// pixels become white, either every coloured pixel with a margin around it
// (type 0 "所有彩色"), only the red ones (type 1 "仅红色"), or only coloured
// characters up to a type size (type 2 "彩色文字"), which leaves black text,
// pictures, ruled lines and large coloured areas in place.
//
// Type 2 runs the component machinery twice on the grey working copy (dark:
// value <= 200, never a pixel of a picture or of a detected line): the first
// pass removes the coloured characters it can tell, then the copy keeps only
// the coloured pixels away from black characters and a second pass removes
// the coloured characters among them.
#include <cstdint>
#include <vector>

#include "analysis/Components.h"
#include "analysis/PhotoDetector.h"
#include "cleanup/RemovalShared.h"
#include "core/PageView.h"
#include "imaging/ColourMarks.h"

namespace velodoc {

inline constexpr int32_t kRemoveAllColours = 0;  // 所有彩色
inline constexpr int32_t kRemoveRedOnly = 1;     // 仅红色
inline constexpr int32_t kRemoveColourText = 2;  // 彩色文字

// The page: gray is a grey working copy of color made by the caller (the
// remover changes it), color the page itself (bitDepth 24, or no pixel counts
// as coloured); then the remover's values.
struct ColorRemoverRequest {
  PageView page;
  int32_t removeType = kRemoveColourText;
  int32_t colourDelta = 20;  // colour test: largest minus middle channel must exceed it
  float saturation = 0.15f;  // colour test: minimum (max - min) / max
  int32_t radiusPx = 0;      // types 0 and 1: margin painted around coloured pixels
  float fontSizeMm = 5.0f;   // type 2: largest coloured character removed
};

// Kind codes of the colour remover's components.
struct ColourKinds {
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kCharacter = 1;
  static constexpr int32_t kColourCharacter = 2;  // more than 60 % of its points coloured
  static constexpr int32_t kRejected = 4;         // small, or failing the shape tests
  static constexpr int32_t kGapless = 5;          // inside the size window without inner gaps
  static constexpr int32_t kLoneGapless = 6;      // a kind-5 component that joined no character
  static constexpr int32_t kLarge = 7;            // larger than the size window
};

class CColorRemover : public CPhotoDetector {
 public:
  // Changes color (and gray) in place. Returns at once, changing nothing, on
  // a null grey plane or a side outside 1..32767.
  void RemoveColor(const ColorRemoverRequest& request);

  // The colour test of one pixel: false without a 24-bit colour plane or
  // outside the page.
  bool IsColourPixel(int x, int y) const;

  const ComponentList<ComponentRecordB>& Components() const { return m_analysis.components; }
  const LineMask& Lines() const { return m_lineMask; }
  float DominantTypeSizeMm() const { return m_analysis.dominantSizeMm; }

 private:
  void RemoveMarkedColour();
  void RemoveColourText();
  void DetectPictures();
  void BuildLineMask();
  void LabelDarkComponents();
  void ClassifyComponents(bool acceptSmall, bool forceInWindow);
  void CheckColourShare(ComponentRecordB& component) const;
  bool MostlyColoured(const ComponentRecordB& component) const;
  void AttachParts();
  void WhitenColourComponents();
  void WhitenAround(std::span<const ComponentPointB> points, bool includeColour);
  void KeepOnlyColourInGrey();

  ColorRemoverRequest m_request;  // the values of the last call; planes borrowed
  ColourPixelLimits m_limits;
  // One byte per pixel (grey layout): kMarkColour where the colour plane now
  // holds a coloured pixel (types 0 and 1: the marks and their margin).
  std::vector<uint8_t> m_colourMarks;
  LineMask m_lineMask;
  ComponentAnalysis<ComponentRecordB> m_analysis;
};

}  // namespace velodoc
