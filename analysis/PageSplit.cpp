#include "analysis/PageSplit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis/ComponentUsers.h"
#include "core/Units.h"

namespace velodoc {

namespace {

// The search band reaches 30 mm to each side of the middle; a separator is
// thinner than 10 mm across the cut.
int BandReach(int dpi) {
  return static_cast<int>(static_cast<float>(dpi) * 1.1811024f);
}
int SeparatorWidthLimit(int dpi) {
  return static_cast<int>(static_cast<float>(dpi) * 0.39370078f);
}

}  // namespace

bool IsWritableHalf(const PageRect& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height && r.left < r.right &&
         r.top < r.bottom;
}

// ---------------------------------------------------------------------------
// CA3SplitFinder

void CA3SplitFinder::Label(const A3SplitRequest& request) {
  const PageView& page = request.page;
  const int w = page.width, h = page.height;
  const int fx = static_cast<int>(w * 0.03), fy = static_cast<int>(h * 0.03);
  // The work copy with a white frame: rows below fy or above h - fy, columns
  // below fx or above w - fx.
  const size_t stride = static_cast<size_t>(page.GrayStride());
  std::vector<uint8_t> work(page.gray, page.gray + stride * h);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = work.data() + y * stride;
    if (y < fy || y > h - fy) {
      std::memset(row, 255, static_cast<size_t>(w));
      continue;
    }
    for (int x = 0; x < w; ++x)
      if (x < fx || x > w - fx) row[x] = 255;
  }
  // Seeds from row fy to row h - fy and from column fx to column w - fx, both
  // inclusive; on a side under 34 pixels the frame is 0 wide and the last
  // row or column is the page's own.
  const LabelRegion region{fx, fy, std::min(w - fx, w - 1), std::min(h - fy, h - 1)};
  const ComponentParams params = A3SplitFinderParams(page.dpi, request.darkThreshold);
  LabelComponents(m_components, w, h,
                  DarkAtMost{work.data(), static_cast<ptrdiff_t>(stride), params.threshold}, region);
  MeasureComponentBoxes(m_components);
  MeasureStrokeGaps(m_components, work.data(), static_cast<ptrdiff_t>(stride), params.threshold);
  ClassifyComponentsStrict(m_components, params.window, params.strictKinds, params.thinFactor);
  m_components.ReleaseLabellingBuffers();
}

bool CA3SplitFinder::Find(const A3SplitRequest& request) {
  m_first = m_second = PageRect{};
  m_bSeparator = m_bErased = false;
  ClearTextComponents(m_components);
  const PageView& page = request.page;
  if (!page.Usable()) return false;
  const int w = page.width, h = page.height;
  m_bLandscape = h < w;
  const int middle = m_bLandscape ? w / 2 : h / 2;
  m_nCut = middle;

  if (request.searchSeparator) {
    Label(request);
    const int reach = BandReach(page.dpi);
    const int bandStart = middle - reach, bandEnd = middle + reach;
    const int acrossLimit = SeparatorWidthLimit(page.dpi);
    const ComponentRecordB* chosen = nullptr;
    int chosenAlong = -1;
    for (const ComponentRecordB& r : m_components) {
      const int start = m_bLandscape ? r.left : r.top, end = m_bLandscape ? r.right : r.bottom;
      const int along = m_bLandscape ? r.ExtentY() : r.ExtentX();
      const int across = m_bLandscape ? r.ExtentX() : r.ExtentY();
      if (start < bandStart || end > bandEnd || across >= acrossLimit) continue;
      if (along > chosenAlong) {
        chosen = &r;
        chosenAlong = along;
      }
    }
    const int halfSide = m_bLandscape ? h / 2 : w / 2;
    if (chosen && chosenAlong > halfSide) {
      m_bSeparator = true;
      const int start = m_bLandscape ? chosen->left : chosen->top;
      m_nCut = start + (m_bLandscape ? chosen->ExtentX() : chosen->ExtentY()) / 2;
      if (chosen->kind == StrictKindCodes{}.large) Erase(*chosen, page);
    }
    ClearTextComponents(m_components);
  }

  if (m_bLandscape) {
    m_first = {0, 0, m_nCut, h};
    m_second = {m_nCut, 0, w, h};
  } else {
    m_first = {0, 0, w, m_nCut};
    m_second = {0, m_nCut, w, h};
  }
  return true;
}

void CA3SplitFinder::Erase(const ComponentRecordB& separator, const PageView& page) {
  // Around every point the pixels at offsets -3 .. +2 in both directions,
  // inside the page: on a colour page in the colour plane (and the point
  // itself in the grey plane), otherwise in the grey plane.
  const int w = page.width, h = page.height;
  const bool colour = page.bitDepth == 24 && page.color != nullptr;
  const size_t greyStride = static_cast<size_t>(page.GrayStride());
  const size_t colourStride = static_cast<size_t>(page.ColorStride());
  for (const ComponentPointB& p : separator.points) {
    if (colour) page.gray[p.y * greyStride + p.x] = 255;
    const int y0 = std::max(0, p.y - 3), y1 = std::min(h - 1, p.y + 2);
    const int x0 = std::max(0, p.x - 3), x1 = std::min(w - 1, p.x + 2);
    for (int y = y0; y <= y1; ++y) {
      if (colour)
        std::memset(page.color + y * colourStride + 3 * static_cast<size_t>(x0), 255,
                    3 * static_cast<size_t>(x1 - x0 + 1));
      else
        std::memset(page.gray + y * greyStride + x0, 255, static_cast<size_t>(x1 - x0 + 1));
    }
  }
  m_bErased = true;
}

// ---------------------------------------------------------------------------
// CHalfSplitLayout

bool CHalfSplitLayout::Compute(const HalfSplitRequest& request) {
  m_first = m_second = PageRect{};
  m_strRefusal.clear();
  const PageView& page = request.page;
  m_nStrip = 0;
  if (!page.Usable()) return false;
  const int w = page.width, h = page.height;
  const int g = MmToPixels(request.stripWidthMm, page.dpi);
  m_nStrip = g;
  const bool leftRight = request.direction == 1 || (request.direction == 0 && w > h);
  const bool topBottom = request.direction == 2 || (request.direction == 0 && h >= w);
  if (leftRight) {
    m_first = {0, 0, w / 2 - g / 2, h};
    m_second = {w / 2 + g / 2, 0, w, h};
  } else if (topBottom) {
    m_first = {0, h / 2 + g / 2, w, h};
    m_second = {0, 0, w, h / 2 - g / 2};
  } else {
    return false;
  }
  const int side = leftRight ? w : h;
  if (g >= side) {
    m_strRefusal = "the strip (" + std::to_string(g) + " px) is as wide as the page or wider (" +
                   std::to_string(side) + " px)";
  } else if (!IsWritableHalf(m_first, w, h) || !IsWritableHalf(m_second, w, h)) {
    m_strRefusal = "the strip (" + std::to_string(g) + " px) leaves a half empty or outside the page";
  }
  return true;
}

}  // namespace velodoc
