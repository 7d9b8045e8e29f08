#include "cleanup/ColorRemover.h"

#include <algorithm>
#include <cstring>

#include "analysis/ComponentUsers.h"
#include "analysis/LineSkewDetector.h"
#include "core/Units.h"

namespace velodoc {

namespace {

// The dark pixels of the grey working copy (value <= threshold) that lie on
// no detected line and in no picture.
struct ColourTextPixels {
  const uint8_t* grey = nullptr;
  ptrdiff_t stride = 0;
  int threshold = 200;
  const LineMask* lines = nullptr;
  const std::vector<PageRect>* pictures = nullptr;

  bool Joins(int x, int y) const {
    if (grey[y * stride + x] > threshold || lines->Protects(x, y)) return false;
    return std::none_of(pictures->begin(), pictures->end(),
                        [x, y](const PageRect& r) { return PtInRect(r, x, y); });
  }
  void CodeRow(int y, uint8_t* codes, int width) const {
    ThresholdCodeRow(grey + y * stride, codes, width, threshold);
    if (lines->Built()) {
      const uint8_t* line =
          lines->bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(lines->Stride());
      for (int x = 0; x < width; ++x)
        if (line[x] == 255) codes[x] = kPixelOutside;
    }
    for (const PageRect& r : *pictures) {
      if (y < r.top || y >= r.bottom) continue;
      const int x0 = std::max(0, r.left), x1 = std::min(width, r.right);
      if (x0 < x1) std::memset(codes + x0, kPixelOutside, static_cast<size_t>(x1 - x0));
    }
  }
};

// More than 60 % of n: the share in single precision against 0.6 in single
// precision, so that a share of exactly 60 % is not more.
bool MoreThanSixtyPercent(int64_t part, int64_t n) {
  return n > 0 && static_cast<float>(part) / static_cast<float>(n) > 0.6f;
}

}  // namespace

bool CColorRemover::IsColourPixel(int x, int y) const {
  const PageView& page = m_request.page;
  if (!page.HasColour() || x < 0 || y < 0 || x >= page.width || y >= page.height) return false;
  const uint8_t* p = page.color + static_cast<size_t>(y) * page.ColorStride() + 3 * static_cast<size_t>(x);
  return velodoc::IsColourPixel(p[0], p[1], p[2], m_limits);
}

void CColorRemover::RemoveColor(const ColorRemoverRequest& request) {
  const PageView& page = request.page;
  if (!page.Usable()) return;
  m_request = request;
  m_limits = ColourPixelLimits{request.saturation, request.colourDelta, request.removeType == kRemoveRedOnly};
  m_colourMarks.assign(static_cast<size_t>(page.GrayStride()) * static_cast<size_t>(page.height), kMarkNone);
  m_lineMask.Clear();
  if (request.removeType == kRemoveAllColours || request.removeType == kRemoveRedOnly) {
    RemoveMarkedColour();
  } else if (request.removeType == kRemoveColourText) {
    RemoveColourText();
  }
  m_colourMarks = {};
  m_analysis.components.ReleaseLabellingBuffers();
}

// Types 0 and 1: every coloured pixel and its margin become white in the
// colour plane; the grey copy is not changed.
void CColorRemover::RemoveMarkedColour() {
  const PageView& page = m_request.page;
  if (!page.HasColour()) return;
  const int w = page.width, h = page.height;
  if (MarkColourPixels(page.color, w, h, m_limits, m_colourMarks.data()) == 0) return;
  WidenColourMarks(m_colourMarks.data(), w, h, m_request.radiusPx);
  const size_t markStride = static_cast<size_t>(page.GrayStride());
  const size_t colourStride = static_cast<size_t>(page.ColorStride());
  for (int y = 0; y < h; ++y) {
    const uint8_t* mark = m_colourMarks.data() + y * markStride;
    uint8_t* bgr = page.color + y * colourStride;
    for (int x = 0; x < w; ++x)
      if (mark[x] != kMarkNone) bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = 255;
  }
}

void CColorRemover::RemoveColourText() {
  const PageView& page = m_request.page;
  if (!page.HasColour()) {
    // No pixel is coloured: whitening changes nothing and the copy keeps no
    // pixel.
    std::memset(page.gray, 255, static_cast<size_t>(page.GrayStride()) * static_cast<size_t>(page.height));
    return;
  }
  MarkColourPixels(page.color, page.width, page.height, m_limits, m_colourMarks.data());
  DetectPictures();
  BuildLineMask();

  // First pass.
  auto& list = m_analysis.components;
  m_analysis.window = CharacterSizeWindowFor(page.dpi);
  LabelDarkComponents();
  ClassifyComponents(true, false);
  EstimateTypeSize(list, m_analysis.window, page.dpi, m_analysis.histogram, m_analysis.dominantSizeMm);
  m_analysis.linesHorizontal =
      DetectTextLineDirection(list, page.width, page.height, m_analysis.dominantSizeMm, page.dpi);
  AttachParts();
  WhitenColourComponents();

  KeepOnlyColourInGrey();

  // Second pass over the coloured pixels left in the copy.
  LabelDarkComponents();
  ClassifyComponents(false, true);
  WhitenColourComponents();
}

void CColorRemover::DetectPictures() {
  // Pictures of more than 10 mm.
  const PageView& page = m_request.page;
  const auto minSide = static_cast<int32_t>(static_cast<float>(page.dpi) * 0.39370078f);
  Detect(NonWhitePhotoRequestOver(page, minSide));
}

// The segments the line-segment detector keeps on the grey copy (at 300 DPI,
// 10 mm and longer, 5 % margins), each marked with squares of its width.
void CColorRemover::BuildLineMask() {
  const PageView& page = m_request.page;
  CLineSkewDetector detector(10, 0.05f);
  detector.DetectSkewByLineSegments(LineSkewRequestOver(page, 0.05f));
  velodoc::BuildLineMask(detector.Segments(), page.width, page.height, m_lineMask, kColourLineSquares);
}

void CColorRemover::LabelDarkComponents() {
  const PageView& page = m_request.page;
  auto& list = m_analysis.components;
  // Only components inside the size window are ever read point by point.
  list.KeepPointsUpTo(m_analysis.window.max);
  const ColourTextPixels rule{page.gray, page.GrayStride(), ColorRemoverParams(page.dpi).threshold,
                              &m_lineMask, &m_pictures};
  LabelComponents(list, page.width, page.height, rule);
  MeasureComponentBoxes(list);
  MeasureStrokeGaps(list, page.gray, page.GrayStride(), rule.threshold);
}

void CColorRemover::ClassifyComponents(bool acceptSmall, bool forceInWindow) {
  const CharacterSizeWindow window = m_analysis.window;
  for (ComponentRecordB& r : m_analysis.components) {
    if (r.kind != ColourKinds::kNone) continue;
    const int s = std::max(r.Width(), r.Height());
    const double g = r.gapRatioMax;
    if (s > window.max) {
      r.kind = ColourKinds::kLarge;
    } else if (s < window.min) {
      r.kind = acceptSmall && g > kCharacterGapLimit && PassesCharacterShapeTests(r, kThinFactor)
                   ? ColourKinds::kCharacter
                   : ColourKinds::kRejected;
    } else {
      if (g > kStrictCharacterGapLimit) {
        if (PassesCharacterShapeTests(r, kThinFactor)) {
          r.kind = ColourKinds::kCharacter;
          CheckColourShare(r);
        } else {
          r.kind = ColourKinds::kRejected;
        }
      } else {
        r.kind = ColourKinds::kGapless;
      }
      if (forceInWindow) r.kind = ColourKinds::kCharacter;
    }
  }
}

bool CColorRemover::MostlyColoured(const ComponentRecordB& component) const {
  const size_t stride = static_cast<size_t>(m_request.page.GrayStride());
  int64_t coloured = 0;
  for (const ComponentPointB& p : component.points)
    coloured += m_colourMarks[static_cast<size_t>(p.y) * stride + static_cast<size_t>(p.x)] == kMarkColour;
  return MoreThanSixtyPercent(coloured, static_cast<int64_t>(component.points.size()));
}

void CColorRemover::CheckColourShare(ComponentRecordB& component) const {
  if (MostlyColoured(component)) component.kind = ColourKinds::kColourCharacter;
}

// Parts without inner gaps join a character within the full extent sums plus
// one type size (then the colour share decides 1 or 2) or become kind 6;
// specks join a character they overlap or line up with, unless there are
// more than 30000 of them. The spatial index of the joining finds the same
// partners as a walk over the whole list.
void CColorRemover::AttachParts() {
  JoinCharacterParts(m_analysis.components, m_analysis.dominantSizeMm, m_request.page.dpi,
                     m_analysis.linesHorizontal, AttachPartsRule(),
                     [this](ComponentRecordB& r) { CheckColourShare(r); });
}

void CColorRemover::WhitenColourComponents() {
  const int limit = MmToPixels(m_request.fontSizeMm, m_request.page.dpi);
  for (const ComponentRecordB& r : m_analysis.components) {
    if (r.kind != ColourKinds::kCharacter && r.kind != ColourKinds::kColourCharacter) continue;
    if (std::max(r.ExtentX(), r.ExtentY()) > limit) continue;
    if (MostlyColoured(r)) WhitenAround(r.points, true);
  }
}

// Each point and the 4 x 4 block from x - 2 to x + 1 and y - 2 to y + 1
// become white (colour plane, when included, and grey copy), except the
// pixels of detected lines; a point on a line whitens nothing.
void CColorRemover::WhitenAround(std::span<const ComponentPointB> points, bool includeColour) {
  const PageView& page = m_request.page;
  if (!page.HasColour()) return;
  const size_t greyStride = static_cast<size_t>(page.GrayStride());
  const size_t colourStride = static_cast<size_t>(page.ColorStride());
  const LineMask& lines = m_lineMask;
  CoverSquares(
      points, 2, page.width, page.height,
      [&lines](const ComponentPointB& p) { return lines.Protects(p.x, p.y); },
      [&](int y, int x0, int x1) {
        uint8_t* grey = page.gray + y * greyStride;
        uint8_t* bgr = page.color + y * colourStride;
        uint8_t* mark = m_colourMarks.data() + y * greyStride;
        for (int x = x0; x < x1; ++x) {
          if (lines.Protects(x, y)) continue;
          grey[x] = 255;
          if (includeColour) {
            bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = 255;
            mark[x] = kMarkNone;  // white is never coloured
          }
        }
      });
}

// Around the black points of the characters the copy turns white; then every
// pixel that is not coloured does. The dark pixels left are coloured pixels
// away from black characters.
void CColorRemover::KeepOnlyColourInGrey() {
  const PageView& page = m_request.page;
  const size_t stride = static_cast<size_t>(page.GrayStride());
  std::vector<ComponentPointB> black;
  for (const ComponentRecordB& r : m_analysis.components) {
    if (r.kind != ColourKinds::kCharacter) continue;
    black.clear();
    for (const ComponentPointB& p : r.points)
      if (m_colourMarks[static_cast<size_t>(p.y) * stride + static_cast<size_t>(p.x)] != kMarkColour)
        black.push_back(p);
    WhitenAround(black, false);
  }
  for (int y = 0; y < page.height; ++y) {
    uint8_t* grey = page.gray + y * stride;
    const uint8_t* mark = m_colourMarks.data() + y * stride;
    for (int x = 0; x < page.width; ++x)
      if (mark[x] != kMarkColour) grey[x] = 255;
  }
}

}  // namespace velodoc
