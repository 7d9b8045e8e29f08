/*
 * Finds dark or grey blobs near the page margins that look like binding holes and covers them with
 * white, with nearby paper or by inpainting. RemoveHoles drives it: a mask of pixels in the grey
 * range is built and labelled, the components are classed and tested for position, and the
 * survivors are filled. The mask is shared state: it must exist before labelling and is refreshed
 * after each filled hole, so later holes are judged on the changed page. Rows count upwards, so
 * the top of the page has the highest y.
 */
#include "cleanup/BindHoleRemover.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/ComponentUsers.h"
#include "core/Units.h"

namespace velodoc {

namespace {

// The hole test as a labelling rule, read from the hole-pixel mask.
class HolePixelRule {
 public:
  // Keeps a reference to the mask, so the mask must outlive the rule and keep its size while
  // labelling runs.
  HolePixelRule(const std::vector<uint8_t>& mask, ptrdiff_t stride) : m_mask(mask), m_stride(stride) {}
  // No bounds check here: x and y must lie on the page.
  bool Joins(int x, int y) const { return m_mask[static_cast<size_t>(y * m_stride + x)] != 0; }
  void CodeRow(int y, uint8_t* codes, int width) const {
    const uint8_t* row = m_mask.data() + y * m_stride;
    for (int x = 0; x < width; ++x) codes[x] = row[x] ? kPixelSeed : kPixelOutside;
  }

 private:
  const std::vector<uint8_t>& m_mask;
  ptrdiff_t m_stride;
};

// trunc((size x percent) x 0.01): the product in integers, the rest in
// single precision; held within 0..size (a zone never reaches past the page).
int PercentOf(int size, int32_t percent) {
  // The 64-bit product cannot overflow. For 1000 pixels, 10 percent gives 100, 150 percent is held
  // at 1000 and a negative percentage gives 0.
  return std::clamp(SaturatedCast(static_cast<float>(static_cast<int64_t>(size) * percent) * 0.01f), 0, size);
}

}  // namespace

// The factor equals 3 / 25.4, so this is 3 mm in pixels, rounded down: 300 dpi gives 35.43, hence
// 35.
int HoleTextAllowancePixels(int dpi) {
  return static_cast<int>(static_cast<float>(dpi) * 0.11811024f);
}

bool CBindHoleRemover::IsHolePixel(int x, int y) const {
  // Points off the page count as not being hole pixels, and so does everything while the mask is
  // empty.
  if (x < 0 || y < 0 || x >= m_page.width || y >= m_page.height || m_holePixels.empty()) return false;
  return m_holePixels[static_cast<size_t>(y) * static_cast<size_t>(m_page.GrayStride()) + x] != 0;
}

// The rectangle includes its right and bottom edges and is clipped to the page, so callers may
// pass a box grown past the border.
void CBindHoleRemover::FindHolePixels(int left, int top, int right, int bottom) {
  // The mask holds the test for the page as it stands: built once before
  // labelling, and brought up to date where a fill changed the page.
  const int w = m_page.width, h = m_page.height;
  const size_t gs = static_cast<size_t>(m_page.GrayStride()), cs = static_cast<size_t>(m_page.ColorStride());
  // The mask uses the grey plane's stride, so one index serves both. It is cleared only when its
  // size changes; otherwise pixels outside the rectangle keep their earlier result.
  if (m_holePixels.size() != gs * static_cast<size_t>(h)) m_holePixels.assign(gs * static_cast<size_t>(h), 0);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, w - 1);
  bottom = std::min(bottom, h - 1);
  const int lo = m_request.thresholdMin, hi = m_request.thresholdMax;
  const bool colourTest = m_request.backgroundNotWhite == 1 && m_page.color;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* g = m_page.gray + static_cast<size_t>(y) * gs;
    uint8_t* m = m_holePixels.data() + static_cast<size_t>(y) * gs;
    // Both thresholds belong to the range.
    for (int x = left; x <= right; ++x) m[x] = lo <= g[x] && g[x] <= hi;
    if (!colourTest) continue;
    // On paper that is not white, a pixel whose channels spread more than the
    // limit is never part of a hole.
    const uint8_t* c = m_page.color + static_cast<size_t>(y) * cs + 3 * static_cast<size_t>(left);
    for (int x = left; x <= right; ++x, c += 3) {
      if (!m[x]) continue;
      // The spread is the largest channel minus the smallest: 200, 180, 150 gives 50, which drops
      // the pixel if the limit is below 50.
      const int top3 = std::max({c[0], c[1], c[2]}), bottom3 = std::min({c[0], c[1], c[2]});
      if (top3 - bottom3 > m_request.colourDelta) m[x] = 0;
    }
  }
}

// True in the margins along the four sides, except in the corner boxes. A side percentage of 10 on
// a page 1000 wide makes x below 100 part of the left margin.
bool CBindHoleRemover::IsInSearchBand(int x, int y) const {
  const int w = m_page.width, h = m_page.height;
  const auto& side = m_request.sidePercent;  // left, right, top, bottom
  const int left = PercentOf(w, side[0]), right = PercentOf(w, side[1]);
  const int top = PercentOf(h, side[2]), bottom = PercentOf(h, side[3]);
  // Points inside the inner rectangle, clear of all four margins, are out.
  if (left <= x && x < w - right && bottom <= y && y < h - top) return false;
  const auto& c = m_request.cornerPercent;  // left-top, right-top, left-bottom, right-bottom
  // The two top corners are the boxes that end at h, because y grows upwards.
  const PageRect corners[4] = {
      {0, h - PercentOf(h, c[0]), PercentOf(w, c[0]), h},
      {w - PercentOf(w, c[1]), h - PercentOf(h, c[1]), w, h},
      {0, 0, PercentOf(w, c[2]), PercentOf(h, c[2])},
      {w - PercentOf(w, c[3]), 0, w, PercentOf(h, c[3])},
  };
  for (const PageRect& r : corners) {
    if (PtInRect(r, x, y)) return false;
  }
  return true;
}

// An area in square millimetres needs the pixels-per-millimetre scale twice: once through
// MmToPixels, once through the factor. The product is taken in 64 bits.
int64_t CBindHoleRemover::MinHolePixels() const {
  return int64_t{MmToPixels(m_request.areaMinMm2, m_page.dpi)} * PixelsPerMm(m_page.dpi);
}

int64_t CBindHoleRemover::MaxHolePixels() const {
  // Zero, negative and NaN limits all give 0, and then SelectAndFillHoles rejects every hole as
  // too large.
  if (!(m_request.areaMaxMm2 > 0.0f)) return 0;
  // Works from the side of a square of that area: 100 mm2 at 300 dpi has a side of 118.11, cut to
  // 118, so the limit is 13924 pixels.
  const int64_t side =
      SaturatedCast(std::sqrt(m_request.areaMaxMm2) / 25.4f * static_cast<float>(m_page.dpi));
  return side * side;
}

int CBindHoleRemover::FillRadius() const {
  // Nothing spreads past the page; a negative radius spreads nothing.
  const int r = MmToPixels(static_cast<float>(m_request.radiusMm), m_page.dpi);
  // A radius of 0 leaves the fill squares empty, so the fills then write just the hole's own
  // points.
  return std::clamp(r, 0, std::max(m_page.width, m_page.height));
}

void CBindHoleRemover::RemoveHoles(const BindHoleRemoverRequest& request) {
  if (!request.page.Usable()) return;
  m_request = request;
  m_nFilled = 0;
  BeginPage(request.page, request.useDilatedCopy, request.makeComparison);
  const int w = m_page.width, h = m_page.height, dpi = m_page.dpi;

  // The line mask later shields single pixels from filling, and the line frame rules out
  // candidates.
  DetectProtectedLines(WorkingPlane(), w, h, m_lineMask, m_lineFrame);

  // Labelling and the stroke gap measurement below both read this mask, so it has to cover the
  // whole page first.
  FindHolePixels(0, 0, w - 1, h - 1);
  auto& list = m_analysis.components;
  const ptrdiff_t gs = m_page.GrayStride();
  LabelComponents(list, w, h, HolePixelRule(m_holePixels, gs));
  MeasureComponentBoxes(list);
  m_analysis.window = CharacterSizeWindowFor(dpi);
  const uint8_t* holes = m_holePixels.data();
  MeasureStrokeGapsWith(list, [holes, gs](int x, int y) { return holes[y * gs + x] != 0; });
  ClassifyHoleComponents();
  SizeAndJoinCharacters(BindHoleRemoverParams(dpi).join);

  // Large components touching the border get their own kind, so the overlap test in
  // SelectAndFillHoles, which looks for kLarge alone, does not let them block the holes they
  // overlap.
  for (HoleRecord& r : list) {
    if ((r.kind == hole_kind::kLarge || r.kind == hole_kind::kNew) &&
        (r.left == 0 || r.right == w - 1 || r.top == 0 || r.bottom == h - 1))
      r.kind = hole_kind::kLargeAtEdge;
  }
  // Frame and text area are derived from the component list, so they come after classing and
  // joining and before the candidates are marked, which needs both.
  m_pageFrame = FindPageFrame(list, w, h);
  m_textArea = FindTextArea(list, w, h, 0.05f, 0.3f);

  MarkHoleCandidates();
  SelectAndFillHoles();
  // Inpainting waits until every hole has been chosen. On a grey page mode 2 has already filled
  // with white, so there is nothing left to do.
  if (ColourPage() && request.fillMode == 2) {
    const int r = FillRadius();
    InpaintMarkedComponents(m_page, list, hole_kind::kInpaint, [r](const HoleRecord&) { return r; });
  }
  list.ReleaseLabellingBuffers();
  // Swapping with an empty vector gives the memory back, which clear() need not do. From here on
  // IsHolePixel answers false.
  std::vector<uint8_t>().swap(m_holePixels);
  std::vector<uint8_t>().swap(m_working);
}

void CBindHoleRemover::ClassifyHoleComponents() {
  const CharacterSizeWindow window = m_analysis.window;
  for (HoleRecord& r : m_analysis.components) {
    // Components that already have another kind keep it.
    if (r.kind != hole_kind::kNew) continue;
    const int w = r.Width(), h = r.Height();
    const int s = std::max(w, h);
    if (s > window.max) {
      r.kind = hole_kind::kLarge;
      continue;
    }
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    // A character needs gaps between strokes, sides within 1:10, a tenth of its box filled and
    // thin strokes. A 20 x 30 box thus needs at least 60 points.
    const bool characterLike = r.gapRatioMax > kCharacterGapLimit && aspect >= 0.1f && aspect <= 10.0f &&
                               r.PointCount() * 10 >= static_cast<int64_t>(w) * h && IsThinComponent(r);
    if (characterLike)
      r.kind = hole_kind::kCharacter;
    else
      r.kind = s < window.min ? hole_kind::kSmall : hole_kind::kPlain;
  }
}

// Judges by position alone; size and shape are left to SelectAndFillHoles. Characters are skipped,
// since they are never filled.
void CBindHoleRemover::MarkHoleCandidates() {
  for (HoleRecord& r : m_analysis.components) {
    if (r.kind == hole_kind::kCharacter) continue;
    // A twentieth of the component inside the page frame is enough to rule it out.
    if (m_pageFrame && FractionInRect(*m_pageFrame, r) >= 0.05f) {
      r.candidate = 0;
      continue;
    }
    // The corners of the box first: they cost nothing.
    const bool inBand = IsInSearchBand(r.left, r.top) && IsInSearchBand(r.right, r.top) &&
                        IsInSearchBand(r.left, r.bottom) && IsInSearchBand(r.right, r.bottom);
    // The area fractions are worked out only when all four corners pass. The limits differ: a
    // twentieth inside the line frame rejects, but it takes half inside the text area.
    r.candidate = inBand && (!m_lineFrame || FractionInRect(*m_lineFrame, r) < 0.05f) &&
                  (!m_textArea || FractionInRect(*m_textArea, r) < 0.5f);
  }
}

// Near means within the allowance on both axes at once; one close axis is not enough.
bool CBindHoleRemover::IsNearText(const HoleRecord& hole) const {
  const int a = HoleTextAllowancePixels(m_page.dpi);
  for (const HoleRecord& c : m_analysis.components) {
    if (c.kind != hole_kind::kCharacter) continue;
    // The gap is negative where the spans overlap. A hole ending at x = 100 and a character
    // starting at 130 are 30 apart, within the 35 allowed at 300 dpi.
    const int gapX = std::max(c.left - hole.right, hole.left - c.right);
    const int gapY = std::max(c.top - hole.bottom, hole.top - c.bottom);
    if (gapX <= a && gapY <= a) return true;
  }
  return false;
}

// Looks for a shift that puts the hole's shape on clean paper, moving towards the middle of the
// page. On failure it returns false and leaves dx and dy as they were.
bool CBindHoleRemover::FindCleanOffset(const HoleRecord& hole, int& dx, int& dy) const {
  const int w = m_page.width, h = m_page.height;
  const int ex = hole.ExtentX(), ey = hole.ExtentY();
  const int cx = hole.left + ex / 2, cy = hole.top + ey / 2;
  const int fx = ex / 2, fy = ey / 2;
  const double n = static_cast<double>(hole.points.size());
  // Clean: fewer than a tenth of the moved points are hole pixels.
  const auto clean = [&](int sx, int sy) {
    // With 100 points, 9 hole pixels still pass and the tenth ends the count early. With 10 points
    // or fewer, a single one fails.
    int64_t holes = 0;
    for (const ComponentPointB& p : hole.points) {
      if (IsHolePixel(p.x + sx, p.y + sy) && !(n * 0.1 > static_cast<double>(++holes))) return false;
    }
    return n * 0.1 > static_cast<double>(holes);
  };
  const int bottomBand = PercentOf(h, m_request.sidePercent[3]);
  const int topBand = PercentOf(h, m_request.sidePercent[2]);
  // Holes in the top or bottom margin move sideways, the others up or down, so the search runs
  // along the margin.
  if (cy < bottomBand || cy > h - topBand) {
    if (cx > w / 2) {
      for (int s = -2 * ex; cx + s >= fx; s -= 5) {
        if (clean(s, 0)) return dx = s, dy = 0, true;
      }
    } else {
      // Starting at twice the extent keeps the shifted shape off the hole itself. With ex = 40, cx
      // = 100 and w = 2480, it tries 80, 85 and so on while cx + s stays below 2460.
      for (int s = 2 * ex; cx + s < w - fx; s += 5) {
        if (clean(s, 0)) return dx = s, dy = 0, true;
      }
    }
    return false;
  }
  if (cy > h / 2) {
    for (int s = -2 * ey; cy + s >= fy; s -= 5) {
      if (clean(0, s)) return dx = 0, dy = s, true;
    }
  } else {
    for (int s = 2 * ey; cy + s < h - fy; s += 5) {
      if (clean(0, s)) return dx = 0, dy = s, true;
    }
  }
  return false;
}

// Runs the cheap tests on shape, density and size first, and the searches through the list and the
// page last. A hole failing any of them is left untouched.
void CBindHoleRemover::SelectAndFillHoles() {
  if (m_request.enabled == 0) return;
  const int w = m_page.width, h = m_page.height;
  const int64_t minPx = MinHolePixels(), maxPx = MaxHolePixels();
  auto& list = m_analysis.components;
  for (HoleRecord& hole : list) {
    if (!hole.candidate || hole.kind == hole_kind::kCharacter) continue;
    const int ex = hole.ExtentX(), ey = hole.ExtentY();
    if (ey == 0) {
      if (ex != 0) continue;  // counts as above 8
    } else {
      const float shape = static_cast<float>(ex) / static_cast<float>(ey);
      // Neither side may be more than eight times the other.
      if (shape > 8.0f || shape < 0.125f) continue;
    }
    const int64_t n = static_cast<int64_t>(hole.points.size());
    // Integer division makes the limit slightly loose: a 40 x 40 extent with 146 points gives 10
    // and passes, with 145 it gives 11 and is dropped.
    if (n == 0 || static_cast<int64_t>(ex) * ey / n > 10) continue;
    if (hole.left == 0 || hole.top == 0 || hole.right == w - 1 || hole.bottom == h - 1) continue;
    // Both limits are themselves allowed sizes.
    if (n < minPx || n > maxPx) continue;
    if (IsNearText(hole)) continue;
    bool underPicture = false;
    for (const HoleRecord& big : list) {
      if (big.kind == hole_kind::kLarge && RectsOverlap(big, hole)) {
        underPicture = true;
        break;
      }
    }
    if (underPicture) continue;
    if (IsCharacterLike(hole, kHoleCharacterRule, m_request.thresholdMax)) continue;
    int dx = 0, dy = 0;
    // The shift is required in every fill mode, even for white: without clean paper in reach the
    // hole stays as it is.
    if (!FindCleanOffset(hole, dx, dy)) continue;
    for (const ComponentPointB& p : hole.points) {
      if (m_lineMask.Protects(p.x, p.y)) continue;
      // Mode 2 inpaints, mode 0 on paper that is not white copies from the shifted place, and
      // every other combination fills with white.
      if (m_request.fillMode == 2)
        MarkHoleForInpaint(p.x, p.y, dx, dy);
      else if (m_request.fillMode == 0 && m_request.backgroundNotWhite == 1)
        FillHoleByCopy(p.x, p.y, dx, dy);
      else
        FillHoleWhite(p.x, p.y, dx, dy);
    }
    // This kind is what InpaintMarkedComponents is later told to look for.
    if (m_request.fillMode == 2) hole.kind = hole_kind::kInpaint;
    // Counts holes, not pixels.
    ++m_nFilled;
    // Later holes look for clean paper on the page as it now is.
    const int r = FillRadius();
    // The squares reach up to r pixels beyond the hole's box, so the mask is rebuilt over the
    // grown box.
    FindHolePixels(hole.left - r, hole.top - r, hole.right + r, hole.bottom + r);
  }
}

// ---------------------------------------------------------------------------
// Filling

void CBindHoleRemover::MarkComparison(int x, int y) {
  if (!m_request.makeComparison || !m_colourComparison.requested) return;
  const int r = FillRadius();
  // The point is painted separately because the loop below does nothing when the radius is 0.
  PaintMagenta(m_colourComparison, y, x, x + 1);
  for (int k = -r; k < r; ++k) PaintMagenta(m_colourComparison, y + k, x - r, x + r);
}

// Gives the square as half-open offsets from the point. False means the shifted point is off the
// page, and the callers then write nothing for it.
bool CBindHoleRemover::ClipFillSquare(int x, int y, int dx, int dy, FillSquare& square) const {
  const int w = m_page.width, h = m_page.height;
  if (x + dx < 0 || y + dy < 0 || x + dx >= w || y + dy >= h) return false;
  const int r = FillRadius();
  // Square pixels are written when they and their source lie on the page.
  square.i0 = std::max({-r, -x, -x - dx});
  // For x = 3, dx = 80 and r = 6, far from the right edge, columns run from -3 up to but not
  // including 6: 9 instead of 12.
  square.i1 = std::min({r, w - x, w - x - dx});
  square.k0 = std::max({-r, -y, -y - dy});
  square.k1 = std::min({r, h - y, h - y - dy});
  return true;
}

void CBindHoleRemover::FillHoleWhite(int x, int y, int dx, int dy) {
  FillSquare square;
  if (!ClipFillSquare(x, y, dx, dy, square)) return;
  const auto [i0, i1, k0, k1] = square;
  const size_t gs = static_cast<size_t>(m_page.GrayStride());
  if (!ColourPage()) {
    m_page.gray[static_cast<size_t>(y) * gs + x] = 255;
    // Without the i0 < i1 test a negative width would turn into a huge memset length.
    for (int k = k0; k < k1 && i0 < i1; ++k)
      std::memset(m_page.gray + static_cast<size_t>(y + k) * gs + (x + i0), 255,
                  static_cast<size_t>(i1 - i0));
    return;
  }
  const size_t cs = static_cast<size_t>(m_page.ColorStride());
  std::memset(m_page.color + static_cast<size_t>(y) * cs + 3 * static_cast<size_t>(x), 255, 3);
  for (int k = k0; k < k1 && i0 < i1; ++k) {
    std::memset(m_page.color + static_cast<size_t>(y + k) * cs + 3 * static_cast<size_t>(x + i0), 255,
                3 * static_cast<size_t>(i1 - i0));
    std::memset(m_page.gray + static_cast<size_t>(y + k) * gs + (x + i0), 255, static_cast<size_t>(i1 - i0));
  }
  MarkComparison(x, y);
}

// Copies within the same plane, pixel by pixel, so a source pixel written earlier is read with its
// new value.
void CBindHoleRemover::FillHoleByCopy(int x, int y, int dx, int dy) {
  FillSquare square;
  if (!ClipFillSquare(x, y, dx, dy, square)) return;
  const auto [i0, i1, k0, k1] = square;
  const size_t gs = static_cast<size_t>(m_page.GrayStride());
  uint8_t* gray = m_page.gray;
  if (!ColourPage()) {
    gray[static_cast<size_t>(y) * gs + x] = gray[static_cast<size_t>(y + dy) * gs + (x + dx)];
    for (int k = k0; k < k1; ++k) {
      for (int i = i0; i < i1; ++i)
        gray[static_cast<size_t>(y + k) * gs + (x + i)] =
            gray[static_cast<size_t>(y + k + dy) * gs + (x + i + dx)];
    }
    return;
  }
  const size_t cs = static_cast<size_t>(m_page.ColorStride());
  uint8_t* colour = m_page.color;
  // Takes page coordinates; ClipFillSquare has already made sure that both the pixel and its
  // source are on the page.
  const auto copyPixel = [&](int px, int py) {
    uint8_t* d = colour + static_cast<size_t>(py) * cs + 3 * static_cast<size_t>(px);
    const uint8_t* s = colour + static_cast<size_t>(py + dy) * cs + 3 * static_cast<size_t>(px + dx);
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  };
  copyPixel(x, y);
  for (int k = k0; k < k1; ++k) {
    for (int i = i0; i < i1; ++i) {
      copyPixel(x + i, y + k);
      // On a colour page the grey plane gets white instead of the copied paper; the mask refresh
      // reads this plane.
      gray[static_cast<size_t>(y + k) * gs + (x + i)] = 255;
    }
  }
  MarkComparison(x, y);
}

// On a colour page the hole's pixels stay unchanged here and only the comparison image is marked,
// as the inpainting at the end of RemoveHoles does the filling.
void CBindHoleRemover::MarkHoleForInpaint(int x, int y, int dx, int dy) {
  if (!ColourPage()) {
    FillHoleWhite(x, y, dx, dy);
    return;
  }
  MarkComparison(x, y);
}

}  // namespace velodoc
