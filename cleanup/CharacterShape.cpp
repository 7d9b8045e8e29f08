/*
 * Decides whether a dark component is shaped like a written character. Tests on the bounding box
 * and point count come first, then the component is thinned to a skeleton, and its length and the
 * number of passes are compared with the point count and the extents. Last, the evenness of the
 * stroke width is measured on the grey plane. The thinning leaves its grid and pass count in the
 * object, so the skeleton tests are valid only for the component thinned last.
 */
#include "cleanup/CharacterShape.h"

#include <cmath>

namespace velodoc {

// Returns the standard deviation of the stroke width divided by its mean, taken over edge pixels.
// A pixel's width is the shorter of its dark runs along row and column: a bar 3 wide and 20 tall
// gets 3 everywhere and returns 0, while equal numbers of widths 2 and 4 give 1 / 3. Each dark
// pixel in the box counts, even one of another component, and the box must lie inside the plane.
float StrokeWidthVariation(const ComponentRecordB& component, const uint8_t* gray, ptrdiff_t stride,
                           int darkBelow) {
  const int ex = component.ExtentX(), ey = component.ExtentY();
  if (!gray || ex <= 0 || ey <= 0) return 0.0f;
  const size_t cells = static_cast<size_t>(ex) * static_cast<size_t>(ey);
  std::vector<int32_t> widths(cells, 0);
  // The limit is exclusive: a pixel equal to darkBelow is light, unlike the request's threshold,
  // which is itself dark.
  const auto dark = [&](int i, int j) {
    return gray[static_cast<ptrdiff_t>(component.top + j) * stride + component.left + i] < darkBelow;
  };
  // Runs along the rows.
  for (int j = 0; j < ey; ++j) {
    int32_t* row = widths.data() + static_cast<size_t>(j) * ex;
    int i = 0;
    while (i < ex) {
      if (!dark(i, j)) {
        ++i;
        continue;
      }
      const int start = i;
      while (i < ex && dark(i, j)) ++i;
      for (int t = start; t < i; ++t) row[t] = i - start;
    }
  }
  // Runs along the columns lower them.
  for (int i = 0; i < ex; ++i) {
    int j = 0;
    while (j < ey) {
      if (widths[static_cast<size_t>(j) * ex + i] == 0) {
        ++j;
        continue;
      }
      const int start = j;
      while (j < ey && widths[static_cast<size_t>(j) * ex + i] != 0) ++j;
      const int32_t length = j - start;
      for (int t = start; t < j; ++t) {
        int32_t& v = widths[static_cast<size_t>(t) * ex + i];
        // A run is at least 1 long, so a dark cell never drops to 0 and zero keeps meaning light.
        v = std::min(v, length);
      }
    }
  }
  // Inner pixels go; the widths at the edges of the dark regions stay.
  std::vector<uint8_t> inner(cells, 0);
  for (int j = 1; j + 1 < ey; ++j) {
    for (int i = 1; i + 1 < ex; ++i) {
      const size_t c = static_cast<size_t>(j) * ex + i;
      // The marks go to a separate array because clearing widths at once would make the next cells
      // look like edges. Cells on the box border are never inner.
      inner[c] = widths[c - 1] != 0 && widths[c + 1] != 0 && widths[c - ex] != 0 && widths[c + ex] != 0;
    }
  }
  int64_t k = 0, sum = 0;
  for (size_t c = 0; c < cells; ++c) {
    if (inner[c]) widths[c] = 0;
    if (widths[c] != 0) {
      ++k;
      sum += widths[c];
    }
  }
  if (k == 0) return 0.0f;
  const float m = static_cast<float>(sum) / static_cast<float>(k);
  if (std::fabs(m) < 1e-5f) return 0.0f;
  float v = 0.0f;
  for (size_t c = 0; c < cells; ++c) {
    if (widths[c] == 0) continue;
    const float d = static_cast<float>(widths[c]) - m;
    v += d * d;
  }
  v /= static_cast<float>(k);
  return std::sqrt(v) / m;
}

void CCharacterShapeTest::ThinComponent(const ComponentRecordB& component, int pageWidth, int pageHeight) {
  m_nLeft = component.left;
  m_nTop = component.top;
  m_nGridWidth = component.Width() + 2;
  // The two extra columns and rows leave room around the box for the neighbour reads of points on
  // its edge.
  m_grid.assign(static_cast<size_t>(m_nGridWidth) * static_cast<size_t>(component.Height() + 2), 0);
  for (const ComponentPointB& p : component.points) Cell(p.x, p.y) = 1;
  m_nPasses = 0;
  const auto points = component.points;
  // One sub-pass: the points to remove are collected first, then removed.
  const auto subPass = [&](bool first) {
    // Collecting first lets each point be judged on the same grid; removing at once would make the
    // result depend on the order of the points.
    m_removed.clear();
    for (size_t i = 0; i < points.size(); ++i) {
      const int x = points[i].x, y = points[i].y;
      if (x <= 0 || y <= 0 || x >= pageWidth - 1 || y >= pageHeight - 1) continue;
      if (CellAt(x, y) != 1) continue;
      const int p2 = CellAt(x, y - 1), p3 = CellAt(x + 1, y - 1), p4 = CellAt(x + 1, y);
      const int p5 = CellAt(x + 1, y + 1), p6 = CellAt(x, y + 1), p7 = CellAt(x - 1, y + 1);
      const int p8 = CellAt(x - 1, y), p9 = CellAt(x - 1, y - 1);
      const int b = p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9;
      // Fewer than 2 neighbours marks a stroke end, which must stay or lines would shrink; more
      // than 6 marks the inside.
      if (b < 2 || b > 6) continue;
      const int a = (p2 == 0 && p3 == 1) + (p3 == 0 && p4 == 1) + (p4 == 0 && p5 == 1) +
                    (p5 == 0 && p6 == 1) + (p6 == 0 && p7 == 1) + (p7 == 0 && p8 == 1) +
                    (p8 == 0 && p9 == 1) + (p9 == 0 && p2 == 1);
      // One change from empty to set around the point means that removing it cuts nothing. Inside
      // a one-pixel line there are two, so the point stays.
      if (a != 1) continue;
      // The sub-passes peel opposite sides. In a vertical stroke two pixels wide the first takes
      // the right column (p4 is 0) and keeps the left; peeling both together would erase the
      // stroke.
      const int product = first ? (p2 + p8) * p4 * p6 : (p4 + p6) * p8 * p2;
      if (product != 0) continue;
      m_removed.push_back(i);
    }
    for (size_t i : m_removed) Cell(points[i].x, points[i].y) = 0;
    return !m_removed.empty();
  };
  for (;;) {
    const bool firstFound = subPass(true);
    const bool secondFound = subPass(false);
    // The final pass, which removes nothing, counts too, so a straight one-pixel line gives 1.
    ++m_nPasses;
    if (!firstFound && !secondFound) break;
  }
}

int64_t CCharacterShapeTest::SkeletonLength(const ComponentRecordB& component) const {
  int64_t a = 0;
  for (const ComponentPointB& p : component.points) a += CellAt(p.x, p.y) == 1;
  return a;
}

bool CCharacterShapeTest::IsStrokeLike(const ComponentRecordB& component, bool twoSizeForms, int dpi) {
  const int64_t n = static_cast<int64_t>(component.points.size());
  if (n == 0) return false;
  const int64_t a = SkeletonLength(component);
  if (m_nPasses < 1) m_nPasses = 1;
  const int b = m_nPasses;
  // Passes stand for about half the stroke width. A stroke 100 long and 5 wide has 500 points and
  // takes about 3 passes, giving 0.6; a solid blob has a short skeleton and falls below the range.
  const float c = static_cast<float>(a * b) / static_cast<float>(n);
  const int ex = component.ExtentX(), ey = component.ExtentY();
  const int thickStroke = static_cast<int>(static_cast<float>(dpi) * 0.047244098f);  // 1.2 mm
  // At 300 dpi thickStroke is 14. With twoSizeForms, 14 passes or more need b + 1 within 0.4 of
  // both extents: 15 fails at an extent of 36 (14.4) and passes at 38 (15.2).
  if (!twoSizeForms || b < thickStroke) {
    if (ex / 2 < b || ey / 2 < b) return false;
  } else if (b + 1 > 0.4 * ex || b + 1 > 0.4 * ey) {
    return false;
  }
  return c > 0.4 && c < 1.2 && static_cast<double>(a) > (ex + ey) * 0.5;
}

bool CCharacterShapeTest::IsCharacterLike(const ComponentRecordB& component, const CharacterShapeRule& rule,
                                          const CharacterShapePage& page) {
  const int w = component.Width(), h = component.Height();
  const int s = std::max(w, h);
  if (s < page.window.min || s > page.window.max) return false;
  const float aspect = static_cast<float>(w) / static_cast<float>(h);
  if (aspect < rule.aspectMin || aspect > rule.aspectMax) return false;
  // Rejects sparse components: with a factor of 10, a box of 20 by 30 needs at least 60 points.
  if (component.PointCount() * rule.fillFactor < static_cast<int64_t>(w) * h) return false;
  if (!IsThinComponent(component)) return false;
  ThinComponent(component, page.width, page.height);
  if (!IsStrokeLike(component, rule.twoSizeForms, page.dpi)) return false;
  return StrokeWidthVariation(component, page.gray, GrayRowStride(page.width), page.darkBelow) <=
         rule.variationLimit;
}

}  // namespace velodoc
