#include "analysis/TextMaskBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/ComponentUsers.h"
#include "analysis/SpatialIndex.h"
#include "core/Image.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velodoc {

namespace {

constexpr int kMaxInnerGaps = 5;   // more inner gaps than this in a line count as excess
constexpr int64_t kMaxExcess = 4;  // more excess than this: a many-stroke pattern
constexpr size_t kSmallLimit = 10000;
const float kAspectMin = 1.0f / 6.0f;
constexpr float kAspectMax = 6.0f;

bool AspectInside(float aspect) {
  return aspect >= kAspectMin && aspect <= kAspectMax;
}

// extent_x / extent_y (float) beyond 6 or below 1/6, with the float rules for
// a zero divisor: a flat box is beyond, a single point is not.
bool ExtentRatioBeyond(int extentX, int extentY) {
  if (extentY == 0) return extentX > 0;
  const float e = static_cast<float>(extentX) / static_cast<float>(extentY);
  return e > kAspectMax || e < kAspectMin;
}

}  // namespace

int64_t ExcessInnerGaps(const uint8_t* plane, ptrdiff_t stride, int threshold, int left, int top, int right,
                        int bottom) {
  if (right < left || bottom < top) return 0;
  // With no pixel dark, or every one, no line has more than one dark run.
  if (threshold < 0 || threshold >= 255) return 0;
  const uint8_t t = static_cast<uint8_t>(threshold);
  const int w = right - left + 1;
  // A column of at most 32767 pixels has at most 16384 dark runs.
  std::vector<uint16_t> columnRuns(static_cast<size_t>(w), 0);
  std::vector<uint8_t> above(static_cast<size_t>(w), 0);  // 0xFF: the pixel of the previous row was dark
  const auto excessOf = [](int64_t runs) { return std::max<int64_t>(0, runs - 1 - kMaxInnerGaps); };
  int64_t excess = 0;
  for (int y = top; y <= bottom; ++y) {
    const uint8_t* row = plane + static_cast<ptrdiff_t>(y) * stride + left;
    int64_t rowRuns = 0;
    int i = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time: a run starts at a dark pixel whose left (or
    // upper) neighbour is light.
    const __m128i limit = _mm_set1_epi8(static_cast<char>(t));
    const __m128i one = _mm_set1_epi8(1), zero = _mm_setzero_si128();
    __m128i before = zero, starts = zero;
    for (; i + 16 <= w; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
      const __m128i dark = _mm_cmpeq_epi8(_mm_min_epu8(v, limit), v);
      const __m128i left1 = _mm_or_si128(_mm_slli_si128(dark, 1), _mm_srli_si128(before, 15));
      starts = _mm_add_epi64(starts, _mm_sad_epu8(_mm_and_si128(_mm_andnot_si128(left1, dark), one), zero));
      before = dark;
      uint8_t* a = above.data() + i;
      const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
      const __m128i down = _mm_andnot_si128(up, dark);  // 0xFF: a column's run starts here
      _mm_storeu_si128(reinterpret_cast<__m128i*>(a), dark);
      auto* c = reinterpret_cast<__m128i*>(columnRuns.data() + i);
      // 0xFFFF is -1: subtracting it counts the start.
      _mm_storeu_si128(c, _mm_sub_epi16(_mm_loadu_si128(c), _mm_unpacklo_epi8(down, down)));
      _mm_storeu_si128(c + 1, _mm_sub_epi16(_mm_loadu_si128(c + 1), _mm_unpackhi_epi8(down, down)));
    }
    rowRuns = _mm_cvtsi128_si64(starts) + _mm_cvtsi128_si64(_mm_srli_si128(starts, 8));
#endif
    bool previous = i > 0 && row[i - 1] <= t;
    for (; i < w; ++i) {
      const bool dark = row[i] <= t;
      if (dark && !previous) ++rowRuns;
      if (dark && !above[i]) ++columnRuns[i];
      previous = dark;
      above[i] = dark ? 0xFF : 0;
    }
    excess += excessOf(rowRuns);
  }
  for (const uint16_t runs : columnRuns) excess += excessOf(runs);
  return excess;
}

void CTextMaskBuilder::Build(const TextMaskBuilderRequest& request) {
  const PageView& page = request.page;
  if (!TakePage(page.gray, page.color, page.width, page.height, page.bitDepth, request.threshold, page.dpi,
                page.imageName))
    return;

  const ComponentParams params = TextMaskBuilderParams(m_nDpi, m_nThreshold);
  auto& list = m_analysis.components;
  // Only parts inside the window are ever painted.
  list.KeepPointsUpTo(params.window.max);
  LabelComponents(list, m_nWidth, m_nHeight, DarkAtMost{m_pGray, GrayRowStride(m_nWidth), m_nThreshold});
  m_analysis.window = params.window;
  MeasureComponentBoxes(list);
  MeasureGapsAndStrokes();
  Classify();
  EstimateTypeSize(list, m_analysis.window, m_nDpi, m_analysis.histogram, m_analysis.dominantSizeMm);
  Join();
  list.ReleaseLabellingBuffers();
}

void CTextMaskBuilder::MeasureGapsAndStrokes() {
  const ptrdiff_t stride = GrayRowStride(m_nWidth);
  for (TextMaskRecord& r : m_analysis.components) {
    const StrokeGapSums sums =
        MeasureStrokeGapSums(m_pGray, stride, m_nThreshold, r.left, r.top, r.right, r.bottom);
    SetStrokeGapRatios(sums, r.Width(), r.Height(), r.gapRatioMax, r.gapRatioMin);
    if (ExcessInnerGaps(m_pGray, stride, m_nThreshold, r.left, r.top, r.right, r.bottom) > kMaxExcess) {
      r.gapRatioMax = r.gapRatioMin = 0.0;
      r.kind = kMaskRejected;
    }
  }
}

void CTextMaskBuilder::Classify() {
  const CharacterSizeWindow window = m_analysis.window;
  for (TextMaskRecord& r : m_analysis.components) {
    if (r.kind != kMaskUnclassified) continue;
    const int w = r.Width(), h = r.Height();
    const int s = std::max(w, h);
    const bool aspectOk = AspectInside(static_cast<float>(w) / static_cast<float>(h));
    if (s > window.max) {
      r.kind = kMaskLarge;
    } else if (s < window.min) {
      r.kind = kMaskSmall;
    } else if (r.gapRatioMax > kCharacterGapLimit) {
      r.kind = aspectOk ? kMaskCharacter : kMaskRejected;
    } else {
      r.kind = aspectOk ? kMaskGapless : kMaskRejected;
    }
  }
}

void CTextMaskBuilder::Join() {
  auto& list = m_analysis.components;
  if (list.empty()) return;
  const float a = static_cast<float>(TypeSizePixels(m_analysis.dominantSizeMm, m_nDpi));
  const int reachA = static_cast<int>(std::ceil(a)) + 1;

  int minX = std::numeric_limits<int>::max(), minY = minX;
  int maxX = std::numeric_limits<int>::min(), maxY = maxX;
  for (const TextMaskRecord& r : list) {
    minX = std::min(minX, r.CentreX());
    maxX = std::max(maxX, r.CentreX());
    minY = std::min(minY, r.CentreY());
    maxY = std::max(maxY, r.CentreY());
  }
  // The characters do not change while joining, so one index serves both
  // passes.
  CentreGrid characters(minX, minY, maxX, maxY, 64);
  for (size_t i = 0; i < list.size(); ++i) {
    const TextMaskRecord& r = list[i];
    if (r.kind == kMaskCharacter) {
      characters.Insert(static_cast<int32_t>(i), r.CentreX(), r.CentreY(), r.ExtentX(), r.ExtentY());
    }
  }

  // Gapless candidates join when a character's centre lies within half the
  // sum of the widths plus one type size.
  for (size_t i = 0; i < list.size(); ++i) {
    TextMaskRecord& x = list[i];
    if (x.kind != kMaskGapless) continue;
    const int ex = x.ExtentX(), cx = x.CentreX(), cy = x.CentreY();
    const int reach = (ex + characters.MaxExtentX()) / 2 + reachA;
    const bool found = characters.Any(cx - reach, cy - reach, cx + reach, cy + reach, [&](int32_t j) {
      if (static_cast<size_t>(j) == i) return false;
      const TextMaskRecord& y = list[static_cast<size_t>(j)];
      const float limit = static_cast<float>((ex + y.ExtentX()) / 2) + a;
      const double dx = y.CentreX() - cx, dy = y.CentreY() - cy;
      return std::sqrt(dx * dx + dy * dy) < static_cast<double>(limit);
    });
    if (found) {
      x.kind = ExtentRatioBeyond(x.ExtentX(), x.ExtentY()) ? kMaskRejected : kMaskJoinedPart;
    } else {
      x.kind = kMaskLonely;
    }
  }

  size_t smallCount = 0;
  for (const TextMaskRecord& r : list) smallCount += r.kind == kMaskSmall;
  if (smallCount > kSmallLimit) return;

  // Small marks join the first character with a free place that overlaps
  // them or lines up with them; a character takes at most two.
  for (size_t i = 0; i < list.size(); ++i) {
    TextMaskRecord& x = list[i];
    if (x.kind != kMaskSmall) continue;
    const int ex = x.ExtentX(), ey = x.ExtentY();
    if (ExtentRatioBeyond(ex, ey)) {
      x.kind = kMaskRejected;
      continue;
    }
    const int cx = x.CentreX(), cy = x.CentreY();
    const int rx = ex + characters.MaxExtentX() + 1;
    const int ry = (ey + characters.MaxExtentY()) / 2 + 1;
    const int32_t j = characters.First(cx - rx, cy - ry, cx + rx, cy + ry, [&](int32_t k) {
      if (static_cast<size_t>(k) == i) return false;
      const TextMaskRecord& y = list[static_cast<size_t>(k)];
      if (y.attached >= 2) return false;
      if (RectsOverlap(x, y)) return true;
      return std::abs(cx - y.CentreX()) <= ex + y.ExtentX() &&
             std::abs(cy - y.CentreY()) <= (ey + y.ExtentY()) / 2;
    });
    if (j >= 0) {
      x.kind = kMaskJoinedPart;
      ++list[static_cast<size_t>(j)].attached;
    } else {
      x.kind = kMaskLonely;
    }
  }
}

void CTextMaskBuilder::PaintTextMask(uint8_t* mask, int width, int height) const {
  if (!mask) return;
  const size_t stride = static_cast<size_t>(GrayRowStride(width));
  ForEachTextPixel(width, height,
                   [&](int x, int y) { mask[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] = 0; });
}

}  // namespace velodoc
