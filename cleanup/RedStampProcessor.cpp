#include "cleanup/RedStampProcessor.h"

#include <algorithm>
#include <array>

#include "analysis/PhotoDetector.h"
#include "core/Image.h"
#include "core/Logger.h"
#include "core/Units.h"
#include "imaging/PixelOps.h"

namespace velodoc {

namespace {

// Grey below it is print; at or above it, paper.
constexpr uint8_t kDarkPrint = 128;

// The runs [x0, x1) of each row y that lie in at least one of the boxes
// (left <= x < right, top <= y < bottom), each pixel of the union once:
// fn(y, x0, x1).
template <class Fn>
void ForEachBoxRun(const std::vector<StampRegion>& regions, int width, int height, Fn fn) {
  struct Box {
    int left, top, right, bottom;
  };
  std::vector<Box> boxes;
  for (const StampRegion& r : regions) {
    const Box b{std::max(0, r.left), std::max(0, r.top), std::min(width, r.right),
                std::min(height, r.bottom)};
    if (b.left < b.right && b.top < b.bottom) boxes.push_back(b);
  }
  if (boxes.empty()) return;
  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.top < b.top; });
  std::vector<std::pair<int, int>> active;
  size_t next = 0;
  std::vector<const Box*> open;
  for (int y = boxes.front().top; y < height; ++y) {
    while (next < boxes.size() && boxes[next].top <= y) open.push_back(&boxes[next++]);
    std::erase_if(open, [y](const Box* b) { return b->bottom <= y; });
    if (open.empty()) {
      if (next == boxes.size()) return;
      y = boxes[next].top - 1;
      continue;
    }
    active.clear();
    for (const Box* b : open) active.emplace_back(b->left, b->right);
    std::sort(active.begin(), active.end());
    int x0 = active.front().first, x1 = active.front().second;
    for (size_t i = 1; i < active.size(); ++i) {
      if (active[i].first > x1) {
        fn(y, x0, x1);
        x0 = active[i].first;
      }
      x1 = std::max(x1, active[i].second);
    }
    fn(y, x0, x1);
  }
}

}  // namespace

int CRedStampProcessor::HaloPixels(int resolution) {
  return TwoMmInPixels(resolution);
}

int64_t CRedStampProcessor::MinimumBoxArea(int minAreaMm2, int resolution) {
  const auto side = static_cast<int64_t>(MmToPixels(static_cast<float>(minAreaMm2), resolution));
  return side * static_cast<int64_t>(static_cast<float>(resolution) * 0.03937008f);
}

void CRedStampProcessor::Process(const RedStampProcessorRequest& request) {
  const PageView& page = request.page;
  // The stamps' coordinates are 16-bit: a side above 32767 is refused rather
  // than wrapped.
  if (!page.color || page.width <= 0 || page.height <= 0 || page.width > kMaxImageSide ||
      page.height > kMaxImageSide)
    return;
  m_request = request;
  m_redMask.Clear();
  m_regions.clear();
  m_bPaperRed = false;
  m_nPaperRed = 0;
  // Without a 24-bit page no pixel is red: no stamps, no change.
  if (page.bitDepth != 24) return;
  MarkRedPixels();
  if (PaperPassesRedTest()) {
    m_bPaperRed = true;
    LogInfo(
        "red stamps: %s: the paper itself is red (its light pixels' red stands %d above their other "
        "channels), so there is no stamp to find: page left unchanged",
        page.imageName.c_str(), m_nPaperRed);
    return;
  }
  FindStampRegions();
  if (m_regions.empty()) return;
  if (request.mode == kStampRemove) {
    RemoveStamps();
  } else if (request.mode == kStampStrengthen) {
    for (const StampRegion& region : m_regions) StretchBoxLevels(region);
    StrengthenRedPixels();
  }
}

void CRedStampProcessor::MarkRedPixels() {
  const PageView& page = m_request.page;
  const ColourPixelLimits red{m_request.saturation, m_request.colourDelta, true};
  BuildRedMask(page.color, page.width, page.height, red, HaloPixels(m_request.resolution), m_redMask);
}

// The paper's red: how far the red channel of the page's light pixels (grey
// kDarkPrint and above) stands above the middle channel, at their median (0
// for a pixel whose red is not its largest channel). On white or grey paper
// it is 0; on cream, aged or pink paper the red test's delta is soon reached
// by many scattered paper pixels, which the halo joins into page-wide
// regions. The paper counts as passing the red test from two fifths of its
// delta on (10 for the default 25; white paper gives 0, the corpus's stamped
// pages at most 4, its cream and aged pages 12 to 31).
bool CRedStampProcessor::PaperPassesRedTest() {
  const PageView& page = m_request.page;
  const size_t stride = static_cast<size_t>(page.ColorStride());
  std::array<int64_t, 256> excess{};
  int64_t light = 0;
  for (int y = 0; y < page.height; ++y) {
    const uint8_t* p = page.color + y * stride;
    for (int x = 0; x < page.width; ++x, p += 3) {
      if (GreyOf(p[0], p[1], p[2]) < kDarkPrint) continue;
      ++light;
      const int r = p[2], mid = std::max<int>(p[0], p[1]);
      ++excess[r > mid ? r - mid : 0];
    }
  }
  m_nPaperRed = 0;
  int64_t run = 0;
  for (int v = 0; v < 256; ++v) {
    run += excess[v];
    if (2 * run >= light) {
      m_nPaperRed = v;
      break;
    }
  }
  return light > 0 && 5 * m_nPaperRed >= 2 * m_request.colourDelta;
}

void CRedStampProcessor::FindStampRegions() {
  const PageView& page = m_request.page;
  m_regions = FindMarkedRegions(m_redMask.bytes.data(), page.width, page.height);
  if (m_request.stampType != kStampTypeSeals) return;
  const int64_t minArea = MinimumBoxArea(m_request.minAreaMm2, m_request.resolution);
  std::erase_if(m_regions, [minArea](const StampRegion& r) {
    const int64_t area = static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
    // The red pixels fill between 5 % and 50 % of the box.
    return !(area >= minArea && 2 * r.colourCount <= area && area <= 20 * r.colourCount);
  });
}

// Every pixel of the boxes (their last column and row excluded) takes the
// erase value of its red channel in B, G and R: the red channel lifted by
// the brightness/contrast table around its own mean and the tone curve
// (0, 0), (105, 65), (255, 255). A pixel that is not red keeps its own grey
// where that is darker than the erase value and than kDarkPrint: the print
// under and beside a seal stays as dark as it was.
void CRedStampProcessor::RemoveStamps() {
  const PageView& page = m_request.page;
  const int w = page.width, h = page.height;
  const Histogram red = ChannelHistogram(page.color, w, h, 2);
  int64_t sum = 0;
  for (int v = 0; v < 256; ++v) sum += static_cast<int64_t>(v) * red[v];
  const int mean = static_cast<int>(sum / (static_cast<int64_t>(w) * h));
  const std::array<uint8_t, 256> table = BrightnessContrastTable(
      mean, SaturatedAdd(m_request.eraseStrength, 40), SaturatedAdd(m_request.textStrength, 20));
  const CurvePoint points[3] = {{0.0, 0.0}, {105.0, 65.0}, {255.0, 255.0}};
  m_curve.SetChannel(0);
  m_curve.SetControlPoints(points);
  m_curve.BuildLut();
  std::array<uint8_t, 256> erase{};
  for (int v = 0; v < 256; ++v) erase[v] = m_curve.Table()[table[v]];

  const size_t stride = static_cast<size_t>(page.ColorStride());
  const size_t maskStride = static_cast<size_t>(m_redMask.Stride());
  ForEachBoxRun(m_regions, w, h, [&](int y, int x0, int x1) {
    uint8_t* p = page.color + y * stride + 3 * static_cast<size_t>(x0);
    const uint8_t* mask = m_redMask.bytes.data() + y * maskStride;
    for (int x = x0; x < x1; ++x, p += 3) {
      uint8_t value = erase[p[2]];
      if (mask[x] != kMarkColour) {
        const uint8_t grey = GreyOf(p[0], p[1], p[2]);
        if (grey < value && grey < kDarkPrint) value = grey;
      }
      p[0] = p[1] = p[2] = value;
    }
  });
}

std::array<uint8_t, 256> StretchLevelsTable(const std::array<std::array<uint32_t, 256>, 3>& histograms,
                                            int64_t n, int32_t clipPerMille) {
  const auto c = static_cast<int64_t>(static_cast<float>(n * clipPerMille) * 0.001f);
  int lo = 255, hi = 0;
  for (const auto& hist : histograms) {
    int low = 0, high = 255;
    int64_t run = 0;
    for (int v = 0; v < 256; ++v) {
      run += hist[v];
      if (run > c) {
        low = v;
        break;
      }
    }
    run = 0;
    for (int v = 255; v >= 0; --v) {
      run += hist[v];
      if (run > c) {
        high = v;
        break;
      }
    }
    lo = std::min(lo, low);
    hi = std::max(hi, high);
  }
  std::array<uint8_t, 256> table{};
  for (int m = 0; m < 256; ++m) {
    if (m <= lo) {
      table[m] = 0;
    } else if (m >= hi) {
      table[m] = 255;
    } else {
      table[m] = static_cast<uint8_t>(static_cast<float>(m - lo) / static_cast<float>(hi - lo) * 255.0f);
    }
  }
  return table;
}

// The box from left to right - 1 and top to bottom - 1, inside the page, in
// place: each box is stretched as the boxes before it left it.
void CRedStampProcessor::StretchBoxLevels(const StampRegion& region) {
  const PageView& page = m_request.page;
  const int x0 = std::max(0, region.left), x1 = std::min(page.width, region.right);
  const int y0 = std::max(0, region.top), y1 = std::min(page.height, region.bottom);
  if (x0 >= x1 || y0 >= y1) return;
  const size_t stride = static_cast<size_t>(page.ColorStride());
  std::array<std::array<uint32_t, 256>, 3> histograms{};
  for (int y = y0; y < y1; ++y) {
    const uint8_t* p = page.color + y * stride + 3 * static_cast<size_t>(x0);
    for (int x = x0; x < x1; ++x, p += 3) {
      ++histograms[0][p[2]];
      ++histograms[1][p[1]];
      ++histograms[2][p[0]];
    }
  }
  const int64_t n = static_cast<int64_t>(x1 - x0) * (y1 - y0);
  const std::array<uint8_t, 256> table = StretchLevelsTable(histograms, n, m_request.clipPerMille);
  for (int y = y0; y < y1; ++y) {
    uint8_t* p = page.color + y * stride + 3 * static_cast<size_t>(x0);
    for (int x = x0; x < x1; ++x, p += 3) {
      p[0] = table[p[0]];
      p[1] = table[p[1]];
      p[2] = table[p[2]];
    }
  }
}

// The red channel of every red pixel inside a box through the tone curve
// (0, 0), (75, 188), (255, 255).
void CRedStampProcessor::StrengthenRedPixels() {
  const PageView& page = m_request.page;
  const CurvePoint points[3] = {{0.0, 0.0}, {75.0, 188.0}, {255.0, 255.0}};
  m_curve.SetChannel(1);
  m_curve.SetControlPoints(points);
  m_curve.BuildLut();
  const std::array<uint8_t, 256>& lut = m_curve.Table();
  const size_t stride = static_cast<size_t>(page.ColorStride());
  const size_t maskStride = static_cast<size_t>(m_redMask.Stride());
  ForEachBoxRun(m_regions, page.width, page.height, [&](int y, int x0, int x1) {
    uint8_t* p = page.color + y * stride + 3 * static_cast<size_t>(x0);
    const uint8_t* mask = m_redMask.bytes.data() + y * maskStride;
    for (int x = x0; x < x1; ++x, p += 3)
      if (mask[x] == kMarkColour) p[2] = lut[p[2]];
  });
}

}  // namespace velodoc
