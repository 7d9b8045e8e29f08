/*
 * Finds dark components on a scanned page and removes three sorts of them: stains, borders, and
 * black background connected to the page edge. Remove runs the stages in a fixed order: bands and
 * corners, seal and line masks, labelling, measuring, classifying, then filling or, for an
 * inspection, measuring only. The stages pass their results on through the component list in
 * m_analysis, where the kind of a component decides which later pass takes it. White fills are
 * painted at once, while inpainting only marks components and is done for all of them at the end.
 * The last two functions prepare requests that measure instead of removing.
 */
#include "cleanup/BlackBorderRemover.h"

#include <algorithm>
#include <cstring>

#include "analysis/ComponentUsers.h"
#include "core/Units.h"

namespace velodoc {

namespace {

// The pixel rule of the remover's labelling: dark on the working plane, and
// never in an ignored corner, in a seal of the margins, or (black background
// without colour pixels) coloured on the thresholded colour plane.
class BorderPixelRule {
 public:
  // Keeps only pointers and a reference, so the remover and both planes must outlive the rule. The
  // row strides are derived from the width, and a null thresholded plane turns the colour test
  // off.
  BorderPixelRule(const CBlackBorderRemover& remover, const uint8_t* plane, int width, int threshold,
                  const uint8_t* thresholded, bool corners, bool seals)
      : m_remover(remover),
        m_plane(plane),
        m_stride(GrayRowStride(width)),
        m_colourStride(RgbRowStride(width)),
        m_threshold(threshold),
        m_thresholded(thresholded),
        m_corners(corners),
        m_seals(seals) {}

  bool Joins(int x, int y) const {
    // A value equal to the threshold still joins: with 160, grey 160 is dark and 161 is not.
    if (m_plane[static_cast<ptrdiff_t>(y) * m_stride + x] > m_threshold) return false;
    if (m_thresholded) {
      const uint8_t* p = m_thresholded + static_cast<ptrdiff_t>(y) * m_colourStride + 3 * x;
      // Or-ing the bytes makes a pixel count as coloured as soon as one channel is not 0.
      if (p[0] | p[1] | p[2]) return false;
    }
    if (m_corners && m_remover.IsInIgnoredCorner(x, y)) return false;
    if (m_seals && m_remover.IsSealInMargin(x, y)) return false;
    return true;
  }

  // The row form of Joins. Both must give the same answer for each pixel, so a change to one rule
  // belongs in the other too.
  void CodeRow(int y, uint8_t* codes, int width) const {
    ThresholdCodeRow(m_plane + static_cast<ptrdiff_t>(y) * m_stride, codes, width, m_threshold);
    if (m_thresholded) {
      const uint8_t* p = m_thresholded + static_cast<ptrdiff_t>(y) * m_colourStride;
      for (int x = 0; x < width; ++x, p += 3) {
        if (p[0] | p[1] | p[2]) codes[x] = kPixelOutside;
      }
    }
    if (m_corners || m_seals) {
      for (int x = 0; x < width; ++x) {
        // Pixels already outside need no corner or seal test; the later tests can only take pixels
        // away.
        if (codes[x] == kPixelOutside) continue;
        if ((m_corners && m_remover.IsInIgnoredCorner(x, y)) || (m_seals && m_remover.IsSealInMargin(x, y)))
          codes[x] = kPixelOutside;
      }
    }
  }

 private:
  const CBlackBorderRemover& m_remover;
  const uint8_t* m_plane;
  ptrdiff_t m_stride;
  ptrdiff_t m_colourStride;
  int m_threshold;
  const uint8_t* m_thresholded;
  bool m_corners;
  bool m_seals;
};

}  // namespace

void CBlackBorderRemover::Remove(const BlackBorderRemoverRequest& request) {
  if (!request.page.Usable()) return;
  m_request = request;
  BeginPage(request.page, request.useDilatedCopy, request.makeComparison);
  const int w = m_page.width, h = m_page.height, dpi = m_page.dpi;
  // No square spreads past the page (a negative spread paints the point alone, as 0 does).
  m_request.spreadPx = std::clamp(request.spreadPx, 0, std::max(w, h));
  m_request.largeSpreadPx = std::clamp(request.largeSpreadPx, 0, std::max(w, h));
  // The limit is counted in pixels. At 300 DPI, 5 mm2 gives 59 x 11 = 649 pixels. The product is
  // formed in 64 bits so that a large area cannot overflow an int.
  m_nStainLimitPx = int64_t{MmToPixels(request.stainMaxAreaMm2, dpi)} * PixelsPerMm(dpi);
  ComputeBands();

  // The seal mask belongs to this page: one built for another call (maybe of
  // another size) is never read.
  m_redMask.Clear();
  // Must come before labelling, whose pixel rule asks this mask. Seals are looked for only when
  // borders are removed, and only on a colour page.
  if (request.removeBorders && request.ignoreSeal && ColourPage())
    BuildRedMask(m_page.color, w, h, kSealMaskRed, PixelsPerMm(dpi), m_redMask);

  // Straight lines: only the border pass reads the line mask and frame, so the
  // other passes do not look for lines.
  m_lineMask.Clear();
  m_lineFrame.reset();
  if (request.protectLines && request.removeBorders)
    DetectProtectedLines(WorkingPlane(), w, h, m_lineMask, m_lineFrame);

  LabelBorderComponents();
  auto& list = m_analysis.components;
  MeasureComponentBoxes(list);
  m_analysis.window = CharacterSizeWindowFor(dpi);
  // Needs the boxes and the size window from the lines above, and supplies the gap ratios that the
  // classification below reads.
  MeasureBorderStrokeGaps();
  ClassifyBorderComponents();
  SizeAndJoinCharacters(BlackBorderRemoverParams(dpi, request.threshold).join);

  // A component taken by the stain pass for inpainting changes its kind, so the background pass no
  // longer sees it as its own.
  if (!request.detectOnly) {
    if (request.removeStains) RunStainPass();
    if (request.removeBorders) SelectBorders();
    if (request.removeBackground) RunBackgroundPass();
    // Runs after the passes so that the components they marked are handled together, each with the
    // spread that suits its size.
    if (ColourPage())
      InpaintMarkedComponents(m_page, list, border_kind::kInpaint,
                              [this](const ComponentRecordB& c) { return SpreadFor(c); });
  } else {
    // Background removal has no measuring counterpart, so removeBackground has no pass of its own
    // in this branch.
    if (request.removeStains) MeasureStains();
    if (request.removeBorders) SelectBorders();
  }
  list.ReleaseLabellingBuffers();
}

// Turns the requested margins and corners into pixels. Unit 1 reads the millimetre values and any
// other unit the percentages; both arrays of margins run left, top, right, bottom.
void CBlackBorderRemover::ComputeBands() {
  const int w = m_page.width, h = m_page.height, dpi = m_page.dpi;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const auto& r = m_request;
  if (r.marginUnit == 1) {
    m_bands.left = MmToPixels(r.marginMm[0], dpi);
    m_bands.top = MmToPixels(r.marginMm[1], dpi);
    m_bands.right = MmToPixels(r.marginMm[2], dpi);
    m_bands.bottom = MmToPixels(r.marginMm[3], dpi);
    for (size_t i = 0; i < 4; ++i) m_corners[i] = MmToPixels(r.cornerMm[i], dpi);
  } else {
    // Left and right are shares of the width, top and bottom of the height: 10 percent of a width
    // of 2485 is 248.5, so 248 columns.
    m_bands.left = SaturatedCast(r.marginPercent[0] * 0.01f * fw);
    m_bands.top = SaturatedCast(r.marginPercent[1] * 0.01f * fh);
    m_bands.right = SaturatedCast(r.marginPercent[2] * 0.01f * fw);
    m_bands.bottom = SaturatedCast(r.marginPercent[3] * 0.01f * fh);
    // The corners are squares, so their side is a share of the width alone, even for the vertical
    // extent.
    for (size_t i = 0; i < 4; ++i) m_corners[i] = SaturatedCast(fw * r.cornerPercent[i] * 0.01f);
  }
  // No band reaches past the page, and none is negative; a corner square
  // larger than the page covers it whole.
  m_bands.left = std::clamp(m_bands.left, 0, w);
  m_bands.right = std::clamp(m_bands.right, 0, w);
  m_bands.top = std::clamp(m_bands.top, 0, h);
  m_bands.bottom = std::clamp(m_bands.bottom, 0, h);
  for (int& corner : m_corners) corner = std::clamp(corner, 0, std::max(w, h));
}

bool CBlackBorderRemover::IsInIgnoredCorner(int x, int y) const {
  if (!m_request.removeBorders) return false;
  const int w = m_page.width, h = m_page.height;
  const int lt = m_corners[0], rt = m_corners[1], lb = m_corners[2], rb = m_corners[3];
  // Rows run bottom-up, so the bottom corners start at y = 0 and the top ones end at y = h. On a
  // page of 2000 x 3000, a left-top corner of 200 covers columns 0 to 199 and rows 2800 to 2999. A
  // size of 0 gives an empty rectangle that holds no point.
  return PtInRect(PageRect{0, 0, lb, lb}, x, y) || PtInRect(PageRect{w - rb, 0, w, rb}, x, y) ||
         PtInRect(PageRect{0, h - lt, lt, h}, x, y) || PtInRect(PageRect{w - rt, h - rt, w, h}, x, y);
}

// True for a marked pixel of the seal mask inside one of the four bands. The mask must match the
// page size, and a point off the page is refused before the mask is read.
bool CBlackBorderRemover::IsSealInMargin(int x, int y) const {
  const int w = m_page.width, h = m_page.height;
  if (!m_request.removeBorders || !m_request.ignoreSeal || !m_redMask.For(w, h)) return false;
  if (x < 0 || y < 0 || x >= w || y >= h) return false;
  const bool inBand =
      x < m_bands.left || x >= w - m_bands.right || y < m_bands.bottom || y >= h - m_bands.top;
  if (!inBand) return false;
  const uint8_t v = m_redMask.At(x, y);
  // Pixels near a seal colour count as well as the colour itself, so the fringe of a seal is left
  // out of the components too.
  return v == kMarkColour || v == kMarkNear;
}

void CBlackBorderRemover::LabelBorderComponents() {
  auto& list = m_analysis.components;
  const int w = m_page.width, h = m_page.height;
  const bool colourOut =
      m_request.removeBackground && m_request.thresholdedColourPlane && !m_request.includeColourPixels;
  // Worked out once for the page, so that labelling skips the corner test on each pixel when all
  // four corners are empty.
  const bool corners = m_request.removeBorders &&
                       (m_corners[0] > 0 || m_corners[1] > 0 || m_corners[2] > 0 || m_corners[3] > 0);
  const bool seals = m_request.removeBorders && m_request.ignoreSeal && m_redMask.For(w, h);
  const BorderPixelRule rule(*this, WorkingPlane(), w, m_request.threshold,
                             colourOut ? m_request.thresholdedColourPlane : nullptr, corners, seals);
  list.BeginLabelling(w, h, rule);
  // Black-background candidates first: seeds in the edge band, grown without
  // limit.
  const int band = m_request.removeBackground ? std::max(0, m_request.bandPx) : 0;
  // Background goes first because a pixel belongs to the component that reaches it first. A dark
  // area touching the edge band is thus grown whole as background, even far into the page, before
  // the general labelling can claim it.
  if (band > 0) {
    const auto growRow = [&](int y, int x0, int x1) {
      int x = x0;
      // x1 is inclusive, and a negative result means that the row has no seed left. The search
      // resumes one column further, since the seed just found now belongs to a component.
      while ((x = list.NextSeedInRow(y, x, x1)) >= 0) {
        list.GrowComponent(x, y, border_kind::kBackground);
        ++x;
      }
    };
    for (int y = 0; y < h; ++y) {
      if (y < band || y >= h - band) {
        growRow(y, 0, w - 1);
      } else {
        // With a width of 1000 and a band of 20 this covers columns 0 to 19, and the next call 980
        // to 999. On a page narrower than the band, the min and max keep both spans on the page.
        growRow(y, 0, std::min(band, w) - 1);
        growRow(y, std::max(w - band, 0), w - 1);
      }
    }
  }
  // Whatever the band pass did not take becomes a new component, the only kind that
  // ClassifyBorderComponents looks at.
  GrowComponentsInRegion(list, {}, border_kind::kNew);
}

void CBlackBorderRemover::MeasureBorderStrokeGaps() {
  auto& list = m_analysis.components;
  const uint8_t* gray = m_page.gray;
  const ptrdiff_t stride = m_page.GrayStride();
  const int threshold = m_request.threshold;
  const int windowMax = m_analysis.window.max;
  std::vector<uint8_t> light;
  for (ComponentRecordB& r : list) {
    // Background candidates are never classified; their ratios are not read.
    if (r.kind == border_kind::kBackground) continue;
    StrokeGapSums sums;
    // A component larger than the window along both axes may enclose other content, so it is
    // measured by its own points; the rest are measured on all grey pixels of their box.
    if (r.ExtentX() > windowMax && r.ExtentY() > windowMax) {
      // Measured on a plane that is dark everywhere but at the component's own
      // points lighter than the threshold (they exist when labelling used the
      // thickened copy).
      const int bw = r.Width();
      bool anyLight = false;
      for (const ComponentPointB& p : r.points) {
        if (gray[static_cast<ptrdiff_t>(p.y) * stride + p.x] > threshold) {
          anyLight = true;
          break;
        }
      }
      // Without a light point the sums keep their initial values, and neither the buffer nor the
      // scan is needed.
      if (anyLight) {
        // One byte for each pixel of the box, addressed relative to its left and top. The vector
        // lives outside the loop so that its memory is reused.
        light.assign(static_cast<size_t>(bw) * static_cast<size_t>(r.Height()), 0);
        for (const ComponentPointB& p : r.points) {
          if (gray[static_cast<ptrdiff_t>(p.y) * stride + p.x] > threshold)
            light[static_cast<size_t>(p.y - r.top) * bw + (p.x - r.left)] = 1;
        }
        sums = MeasureStrokeGapSumsWith(
            [&](int x, int y) { return light[static_cast<size_t>(y - r.top) * bw + (x - r.left)] == 0; },
            r.left, r.top, r.right, r.bottom);
      }
    } else {
      sums = MeasureStrokeGapSums(gray, stride, threshold, r.left, r.top, r.right, r.bottom);
    }
    SetStrokeGapRatios(sums, r.Width(), r.Height(), r.gapRatioMax, r.gapRatioMin);
  }
}

// Sorts new components by size first, then by stroke gaps. Above the window they are large; inside
// it with a low gap ratio they are gapless; with a high ratio they are characters if the shape
// agrees, even below the window's minimum; the rest are small.
void CBlackBorderRemover::ClassifyBorderComponents() {
  const CharacterSizeWindow window = m_analysis.window;
  for (ComponentRecordB& r : m_analysis.components) {
    if (r.kind != border_kind::kNew) continue;
    const int w = r.Width(), h = r.Height();
    const int s = std::max(w, h);
    if (s > window.max) {
      r.kind = border_kind::kLarge;
    } else if (s >= window.min && r.gapRatioMax <= kCharacterGapLimit) {
      r.kind = border_kind::kGapless;
    } else if (r.gapRatioMax > kCharacterGapLimit) {
      const float aspect = static_cast<float>(w) / static_cast<float>(h);
      // A character may be at most ten times longer than wide or wider than long, and must fill at
      // least a fifteenth of its box: a box of 20 x 30 needs 40 points. The integer product avoids
      // a rounded division.
      const bool shape = aspect >= 0.1f && aspect <= 10.0f &&
                         r.PointCount() * 15 >= static_cast<int64_t>(w) * h && IsThinComponent(r);
      r.kind = shape ? border_kind::kCharacter : border_kind::kSmall;
    } else {
      r.kind = border_kind::kSmall;
    }
  }
}

// The longer side decides, and a component exactly at the window's maximum still gets the ordinary
// spread.
int CBlackBorderRemover::SpreadFor(const ComponentRecordB& component) const {
  return std::max(component.Width(), component.Height()) > m_analysis.window.max ? m_request.largeSpreadPx
                                                                                 : m_request.spreadPx;
}

void CBlackBorderRemover::PaintWhiteSquares(const ComponentRecordB& component, int r, bool skipLines) {
  const int w = m_page.width, h = m_page.height;
  const auto skip = [&](const ComponentPointB& p) { return skipLines && m_lineMask.Protects(p.x, p.y); };
  if (ColourPage()) {
    uint8_t* colour = m_page.color;
    const size_t stride = static_cast<size_t>(m_page.ColorStride());
    const bool marks = m_request.makeComparison && m_colourComparison.requested;
    // The callback receives spans whose x1 lies outside, hence the length x1 - x0, times three
    // bytes on the colour plane.
    CoverSquares(component.points, r, w, h, skip, [&](int y, int x0, int x1) {
      std::memset(colour + y * stride + 3 * static_cast<size_t>(x0), 255, 3 * static_cast<size_t>(x1 - x0));
      if (marks) PaintMagenta(m_colourComparison, y, x0, x1);
    });
  } else {
    uint8_t* gray = m_page.gray;
    const size_t stride = static_cast<size_t>(m_page.GrayStride());
    CoverSquares(component.points, r, w, h, skip, [&](int y, int x0, int x1) {
      std::memset(gray + y * stride + static_cast<size_t>(x0), 255, static_cast<size_t>(x1 - x0));
    });
  }
}

// Paints the comparison image only. The page itself stays unchanged here because its pixels are
// filled later by inpainting.
void CBlackBorderRemover::MarkRemovedSquares(const ComponentRecordB& component, int r, bool skipLines) {
  if (!ColourPage() || !m_request.makeComparison || !m_colourComparison.requested) return;
  const int w = m_page.width, h = m_page.height;
  const auto skip = [&](const ComponentPointB& p) { return skipLines && m_lineMask.Protects(p.x, p.y); };
  CoverSquares(component.points, r, w, h, skip,
               [&](int y, int x0, int x1) { PaintMagenta(m_colourComparison, y, x0, x1); });
}

void CBlackBorderRemover::FillComponent(ComponentRecordB& component, int r, bool skipLines) {
  // Inpainting needs a colour page; a grey page is painted white even in mode 1. Marking replaces
  // the component's former kind, and Remove later finds it by the new one.
  if (m_request.fillMode == 1 && ColourPage()) {
    MarkRemovedSquares(component, r, skipLines);
    component.kind = border_kind::kInpaint;
  } else {
    PaintWhiteSquares(component, r, skipLines);
  }
}

void CBlackBorderRemover::RunStainPass() {
  for (ComponentRecordB& r : m_analysis.components) {
    // A stain of exactly the limit is still removed. MeasureStains uses the same comparison, so a
    // change here must be made there as well.
    if (r.kind == border_kind::kStain && r.PointCount() <= m_nStainLimitPx)
      FillComponent(r, m_request.spreadPx, false);
  }
}

void CBlackBorderRemover::RunBackgroundPass() {
  for (ComponentRecordB& r : m_analysis.components) {
    // Unlike stains, background components have no size limit.
    if (r.kind == border_kind::kBackground) FillComponent(r, m_request.spreadPx, false);
  }
}

namespace {

// total / trunc(DPI x 0.03937008) / DPI x 25.4 in single precision, left to
// right; 0 when the resolution gives no whole pixel per millimetre.
float PixelsToMm2(int64_t total, int dpi) {
  const int perMm = PixelsPerMm(dpi);
  if (perMm <= 0 || dpi <= 0) return 0.0f;
  // Reverses the stain limit's conversion: at 300 DPI, 649 pixels give 649 / 11 / 300 x 25.4,
  // about 5.0 mm2.
  return static_cast<float>(total) / static_cast<float>(perMm) / static_cast<float>(dpi) * 25.4f;
}

}  // namespace

void CBlackBorderRemover::MeasureStains() {
  for (const ComponentRecordB& r : m_analysis.components) {
    if (r.kind != border_kind::kStain || r.PointCount() > m_nStainLimitPx) continue;
    ++m_nStainCount;
    m_nStainPixels += r.PointCount();
  }
  // The area comes from the summed pixel count, not from adding up areas already converted for
  // single stains.
  m_fStainArea = PixelsToMm2(m_nStainPixels, m_page.dpi);
}

// Adds one border component to the totals and brings the area up to date each time, so no closing
// step is needed.
void CBlackBorderRemover::AddBorderMeasure(const ComponentRecordB& component) {
  m_nBorderPixels += component.PointCount();
  ++m_nBorderCount;
  m_fBorderArea = PixelsToMm2(m_nBorderPixels, m_page.dpi);
}

// ---------------------------------------------------------------------------
// The inspection's requests

BlackBorderRemoverRequest BorderMeasureRequest(const PageView& page, int32_t borderType) {
  BlackBorderRemoverRequest r;
  r.page = page;
  r.threshold = 160;
  r.removeBorders = 1;
  r.spreadPx = 0;
  r.largeSpreadPx = 10;
  r.fillMode = 0;
  r.borderType = borderType;
  r.textRegion = 1;
  // Unit 0 selects the percentages, so ComputeBands does not read the millimetre values set below.
  r.marginUnit = 0;
  r.marginPercent = {10.0f, 10.0f, 10.0f, 10.0f};
  r.marginMm = {15.0f, 15.0f, 15.0f, 15.0f};
  r.cornerPercent = {10.0f, 10.0f, 10.0f, 10.0f};
  r.cornerMm = {};
  r.ignoreSeal = 1;
  r.stainMaxAreaMm2 = 0.0f;
  r.makeComparison = 0;
  r.useDilatedCopy = 1;
  r.protectLines = 1;
  r.detectOnly = 1;
  return r;
}

BlackBorderRemoverRequest StainMeasureRequest(const PageView& page, float stainMaxAreaMm2) {
  BlackBorderRemoverRequest r = BorderMeasureRequest(page, 0);
  r.removeStains = 1;
  // With borders off, corners and seals no longer exclude pixels and no line mask is built, so
  // stains are found there too.
  r.removeBorders = 0;
  r.textRegion = 0;
  r.cornerPercent = {};
  r.ignoreSeal = 0;
  r.stainMaxAreaMm2 = stainMaxAreaMm2;
  return r;
}

}  // namespace velodoc
