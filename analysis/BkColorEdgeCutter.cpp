#include "analysis/BkColorEdgeCutter.h"

#include <algorithm>

#include "core/Image.h"
#include "core/Units.h"
#include "imaging/PixelOps.h"

namespace velodoc {

namespace {

// A reduced pixel is one corner of the RGB cube: bit 2 red, bit 1 green, bit 0
// blue, each set when the channel became 255.
constexpr uint8_t kCodeBlack = 0;
constexpr uint8_t kCodeBlue = 1;
constexpr uint8_t kCodeGreen = 2;
constexpr uint8_t kCodeCyan = 3;
constexpr uint8_t kCodeRed = 4;
constexpr uint8_t kCodePurple = 5;
constexpr uint8_t kCodeYellow = 6;
constexpr uint8_t kCodeWhite = 7;

constexpr int kSideGapLimit = 20;
constexpr int kCentreGapLimit = 50;
constexpr int kLongRun = 5;  // a run or a gap counts when longer than this

}  // namespace

BkColorEdgeCutterRequest BkColorEdgeCutterRequestFrom(const ProcessSettings::Cutbybkcolor& s) {
  BkColorEdgeCutterRequest r;
  r.red = s.red;
  r.yellow = s.yellow;
  r.green = s.green;
  r.cyan = s.cyan;
  r.blue = s.blue;
  r.purple = s.purple;
  r.black = s.black;
  r.white = s.white;
  r.blackOnlyText = s.blackonlytext;
  r.marginUnit = s.magrinunit;
  r.searchType = s.searchtype;
  r.margin = s.margin;
  r.contentRatio = s.contentratio;
  r.areaCancel = s.areamaxcancel;
  r.skipWhite = s.skipwhite != 0;
  r.detectWidth = s.checkwidth;
  return r;
}

bool CBkColorEdgeCutter::CutEdgeByBkColor(const BkColorEdgeCutterRequest& r, ImageBuffer& cut) {
  m_bRed = r.red;
  m_bYellow = r.yellow;
  m_bGreen = r.green;
  m_bCyan = r.cyan;
  m_bBlue = r.blue;
  m_bPurple = r.purple;
  m_bBlack = r.black;
  m_bWhite = r.white;
  m_bBlackOnlyText = r.blackOnlyText;
  m_nSearchType = r.searchType;
  m_nMarginUnit = r.marginUnit;
  m_fMargin = r.margin;
  m_fContentRatio = r.contentRatio;
  m_fAreaCancel = r.areaCancel;
  m_bSkipWhite = r.skipWhite;
  m_nDetectWidth = std::max(r.detectWidth, 1);
  m_nBitCount = 24;
  m_nDpi = r.page.dpi;
  const bool usable = r.page.color && r.page.width > 0 && r.page.height > 0 &&
                      r.page.width <= kMaxImageSide && r.page.height <= kMaxImageSide;
  m_pPage = usable ? r.page.color : nullptr;
  m_nWidth = usable ? r.page.width : 0;
  m_nHeight = usable ? r.page.height : 0;
  m_edges = ContentEdges{};
  if (!usable) return false;
  switch (m_nSearchType) {
    case kSearchFromSides: return CutFromSides(cut);
    case kSearchFromSidesAuto: return CutFromSidesAuto(cut);
    case kSearchFromCentre: return CutFromCentre(cut);
    case kSearchFromCentreAuto: return CutFromCentreAuto(cut);
    default: return false;
  }
}

// ---- Preparation ----

bool CBkColorEdgeCutter::Prepare() {
  if (!m_pPage) return false;
  // The page colours, in the order red, yellow, green, cyan, blue, purple,
  // black (all), white; black only as text adds none.
  m_nTargets = 0;
  const auto add = [&](int32_t flag, uint8_t code) {
    if (flag) m_nTargets |= 1u << code;
  };
  add(m_bRed, kCodeRed);
  add(m_bYellow, kCodeYellow);
  add(m_bGreen, kCodeGreen);
  add(m_bCyan, kCodeCyan);
  add(m_bBlue, kCodeBlue);
  add(m_bPurple, kCodePurple);
  add(m_bBlack, kCodeBlack);
  add(m_bWhite, kCodeWhite);
  if (m_nTargets == 0) return false;

  m_nMean = MeanGreyOfBgr(m_pPage, m_nWidth, m_nHeight);
  Reduce(0);
  if (m_bSkipWhite) {
    // On the reduced page every channel is 0 or 255: a pixel is at 250 or
    // more in all three exactly when it is white.
    const auto white = std::count(m_codes.begin(), m_codes.end(), kCodeWhite);
    if (white > static_cast<int64_t>(m_nWidth) * m_nHeight / 2) return false;
  }
  // Millimetres take whole pixels per millimetre first (11 at 300 DPI).
  m_nMarginPx = m_nMarginUnit == 1 ? SaturatedCast(static_cast<float>(PixelsPerMm(m_nDpi)) * m_fMargin)
                                   : SaturatedCast(m_fMargin + 0.49f);
  // A margin wider than the page keeps the whole page, as the page's own size would.
  m_nMarginPx = std::clamp(m_nMarginPx, 0, std::max(m_nWidth, m_nHeight));
  m_fShare = std::min(1.0f, m_fContentRatio / 100.0f);
  return true;
}

// The page reduced against its mean grey at this offset (the rule of
// BinarizeByMean), as one corner code per pixel.
void CBkColorEdgeCutter::Reduce(int offset) {
  const LevelTable table = MeanThresholdTable(m_nMean, offset);
  m_codes.resize(static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight));
  const size_t stride = static_cast<size_t>(RgbRowStride(m_nWidth));
  uint8_t* out = m_codes.data();
  for (int y = 0; y < m_nHeight; ++y) {
    const uint8_t* p = m_pPage + static_cast<size_t>(y) * stride;
    for (int x = 0; x < m_nWidth; ++x, p += 3) {
      *out++ = static_cast<uint8_t>((table[p[2]] & 4) | (table[p[1]] & 2) | (table[p[0]] & 1));
    }
  }
}

// ---- The line test ----

bool CBkColorEdgeCutter::IsPageLine(const uint8_t* codes, ptrdiff_t step, int n, int gapLimit) const {
  int acceptedRun = 0, rejectedRun = 0;
  int runStart = -1, firstLong = -1, lastMatch = n - 1;
  int64_t accepted = 0;
  int gaps = 0;
  bool inPage = true;
  for (int i = 0; i < n; ++i) {
    const uint8_t code = codes[static_cast<ptrdiff_t>(i) * step];
    bool accept = false;
    if (Matches(code)) {
      if (firstLong < 0 && runStart < 0) runStart = i;
      inPage = true;
      lastMatch = i;
      accept = true;
    } else if (m_bBlackOnlyText && code == kCodeBlack && firstLong >= 0) {
      accept = true;  // text inside the page
    }
    if (accept) {
      ++acceptedRun;
      ++accepted;
      rejectedRun = 0;
      if (acceptedRun > kLongRun && firstLong < 0) firstLong = runStart;
    } else {
      ++rejectedRun;
      acceptedRun = 0;
      runStart = -1;
      if (rejectedRun > kLongRun && inPage) {
        ++gaps;
        inPage = false;
      }
    }
  }
  const float needed = static_cast<float>(n) * m_fShare;
  return firstLong >= 0 && firstLong < lastMatch && static_cast<float>(lastMatch - firstLong) >= needed &&
         gaps < gapLimit && static_cast<float>(accepted) >= needed;
}

bool CBkColorEdgeCutter::IsPageColumn(int x) const {
  if (x < 0 || x >= m_nWidth || m_codes.empty()) return false;
  return IsPageLine(m_codes.data() + x, m_nWidth, m_nHeight, kCentreGapLimit);
}

bool CBkColorEdgeCutter::IsPageRow(int y) const {
  if (y < 0 || y >= m_nHeight || m_codes.empty()) return false;
  return IsPageLine(m_codes.data() + static_cast<size_t>(y) * m_nWidth, 1, m_nWidth, kCentreGapLimit);
}

// ---- The searches ----

// One side scan: the first line of the first streak of detect-width page
// lines, else the last page line met, else -1.
int CBkColorEdgeCutter::ScanSide(int count, bool rows, bool forward) const {
  int streak = 0, streakStart = -1, lastPage = -1;
  for (int k = 0; k < count; ++k) {
    const int i = forward ? k : count - 1 - k;
    const bool page =
        rows ? IsPageLine(m_codes.data() + static_cast<size_t>(i) * m_nWidth, 1, m_nWidth, kSideGapLimit)
             : IsPageLine(m_codes.data() + i, m_nWidth, m_nHeight, kSideGapLimit);
    if (!page) {
      streak = 0;
      continue;
    }
    if (streak == 0) streakStart = i;
    lastPage = i;
    if (++streak >= m_nDetectWidth) return streakStart;
  }
  return lastPage;
}

ContentEdges CBkColorEdgeCutter::FindColourEdges() const {
  ContentEdges e;
  e.first = ScanSide(m_nHeight, true, true);
  e.last = ScanSide(m_nHeight, true, false);
  e.left = ScanSide(m_nWidth, false, true);
  e.right = ScanSide(m_nWidth, false, false);
  return Checked(e);
}

ContentEdges CBkColorEdgeCutter::FindFromCentre() const {
  // From the middle line outwards; each page line moves the edge, two failing
  // lines in a row end the walk.
  const auto walk = [](int from, int to, int step, auto&& isPage) {
    int edge = -1, failures = 0;
    for (int i = from; step > 0 ? i <= to : i >= to; i += step) {
      if (isPage(i)) {
        edge = i;
        failures = 0;
      } else if (++failures == 2) {
        break;
      }
    }
    return edge;
  };
  const auto column = [this](int x) { return IsPageColumn(x); };
  const auto row = [this](int y) { return IsPageRow(y); };
  ContentEdges e;
  e.left = walk(m_nWidth / 2, 0, -1, column);
  e.right = walk(m_nWidth / 2, m_nWidth - 1, 1, column);
  e.first = walk(m_nHeight / 2, 0, -1, row);
  e.last = walk(m_nHeight / 2, m_nHeight - 1, 1, row);
  return Checked(e);
}

// Validity, the margin and the area check: the rectangle to cut, or none.
ContentEdges CBkColorEdgeCutter::Checked(ContentEdges e) const {
  if (!e.Found() || e.left >= e.right || e.first >= e.last) return ContentEdges{};
  const int m = m_nMarginPx;
  e.left = std::max(0, e.left - m);
  e.right = std::min(m_nWidth - 1, e.right + m);
  e.first = std::max(0, e.first - m);
  e.last = std::min(m_nHeight - 1, e.last + m);
  // Bytes with row strides: the uncut page's share against the cut image's.
  const int64_t pageBytes = static_cast<int64_t>(RgbRowStride(m_nWidth)) * m_nHeight;
  const int64_t cutBytes = static_cast<int64_t>(RgbRowStride(e.Width())) * e.Height();
  if (static_cast<float>(pageBytes) * m_fAreaCancel * 0.01 > static_cast<double>(cutBytes))
    return ContentEdges{};
  return e;
}

bool CBkColorEdgeCutter::CutTo(const ContentEdges& edges, ImageBuffer& cut) {
  m_edges = edges;
  return CropToEdges(m_pPage, m_nWidth, m_nHeight, 24, edges, cut);
}

bool CBkColorEdgeCutter::CutToColourEdges(ImageBuffer& cut) {
  const ContentEdges e = FindColourEdges();
  if (!e.Found()) return false;
  return CutTo(e, cut);
}

bool CBkColorEdgeCutter::CutFromSides(ImageBuffer& cut) {
  if (!Prepare()) return false;
  return CutToColourEdges(cut);
}

bool CBkColorEdgeCutter::CutFromCentre(ImageBuffer& cut) {
  if (!Prepare()) return false;
  const ContentEdges e = FindFromCentre();
  if (!e.Found()) return false;
  return CutTo(e, cut);
}

bool CBkColorEdgeCutter::CutFromSidesAuto(ImageBuffer& cut) {
  return CutAuto(false, cut);
}

bool CBkColorEdgeCutter::CutFromCentreAuto(ImageBuffer& cut) {
  return CutAuto(true, cut);
}

bool CBkColorEdgeCutter::CutAuto(bool fromCentre, ImageBuffer& cut) {
  if (!Prepare()) return false;
  ContentEdges best;
  for (const int offset : kBkColorAutoOffsets) {
    Reduce(offset);
    const ContentEdges candidate = fromCentre ? FindFromCentre() : FindColourEdges();
    if (!candidate.Found()) continue;
    if (!best.Found()) {
      best = candidate;
      continue;
    }
    // Areas and the difference use the rectangles half-open.
    const auto area = [](const ContentEdges& r) {
      return static_cast<int64_t>(r.right - r.left) * (r.last - r.first);
    };
    if (area(candidate) <= area(best)) continue;
    const auto inBest = [&](int x, int y) {
      return best.left <= x && x < best.right && best.first <= y && y < best.last;
    };
    int64_t outside = 0, pageColoured = 0;
    for (int y = candidate.first; y < candidate.last; ++y) {
      const uint8_t* row = m_codes.data() + static_cast<size_t>(y) * m_nWidth;
      for (int x = candidate.left; x < candidate.right; ++x) {
        if (inBest(x, y)) continue;
        ++outside;
        const uint8_t code = row[x];
        pageColoured += Matches(code) || (m_bBlackOnlyText && code == kCodeBlack);
      }
    }
    if (outside > 0 &&
        static_cast<double>(pageColoured) / static_cast<double>(outside) > m_fContentRatio * 0.01)
      best = candidate;
  }
  if (!best.Found()) return false;
  return CutTo(best, cut);
}

}  // namespace velodoc
