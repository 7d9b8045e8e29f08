#include "engine/ImageEnhancer.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "analysis/ComponentUsers.h"
#include "imaging/PixelOps.h"

namespace velodoc {

namespace {

// Automatic gamma: at most 30 attempts, each 0.1 above the last, from 1.0.
constexpr int kGammaAttempts = 30;
constexpr float kGammaStep = 0.1f;
// A gamma found is used when it lies strictly between these.
constexpr float kLowestSearchedGamma = 1.1f;
constexpr float kHighestSearchedGamma = 3.6f;
// The search stops once more than this share of the character points is dark.
constexpr float kDarkShare = 0.1f;

// The identity table: the characters keep their own values.
LevelTable IdentityTable() {
  LevelTable table;
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  return table;
}

}  // namespace

ImageEnhancerRequest MakeImageEnhancerRequest(const ProcessSettings::Autocontrast& settings,
                                              const PageView& page) {
  ImageEnhancerRequest request;
  request.page = page;
  request.page.width = std::max(page.width, 0);
  request.page.height = std::max(page.height, 0);
  request.page.dpi = std::max(page.dpi, 0);
  request.page.bitDepth = page.HasColour() ? 24 : 8;
  if (!page.HasColour()) request.page.color = nullptr;
  request.mode = settings.mode == 0 ? kEnhanceAutoContrast
                                    : (settings.mode == 1 ? kEnhanceAutoGamma : kEnhanceFixedGamma);
  request.shadowClip = settings.low;
  request.highlightClip = settings.high;
  request.gamma = settings.gamma;
  return request;
}

void RunEnhanceStep(const PageView& page, const ProcessSettings::Autocontrast& settings,
                    const RequestSeen<ImageEnhancerRequest>& seen) {
  ImageEnhancerRequest request = MakeImageEnhancerRequest(settings, page);
  ShowRequest(seen, request);
  CImageEnhancer enhancer;  // nothing carries over to the next page
  enhancer.Enhance(request);
}

void CImageEnhancer::Enhance(ImageEnhancerRequest& request) {
  const PageView& page = request.page;
  m_nWidth = page.width;
  m_nHeight = page.height;
  m_nBitCount = page.bitDepth;
  m_nDpi = page.dpi;
  m_pGray = page.gray;
  m_pColor = page.color;
  m_fShadowClip = request.shadowClip;
  m_fHighlightClip = request.highlightClip;
  m_nMode = static_cast<int32_t>(request.mode);
  m_fGamma = request.gamma;
  m_fSearchedGamma = 1.0f;
  if (!m_pGray || m_nWidth <= 0 || m_nHeight <= 0) return;
  if (m_nBitCount == 24 && !m_pColor) return;
  if (m_nBitCount != 24) m_pColor = nullptr;

  switch (m_nMode) {
    case kEnhanceAutoContrast:
      if (m_nBitCount == 24) {
        AutoContrastRgb();
      } else {
        AutoContrastGray();
      }
      break;
    case kEnhanceAutoGamma:
      FindCharacters();
      SearchGamma();
      break;
    default: ApplyGamma(m_fGamma); break;
  }
  m_analysis.components.ReleaseLabellingBuffers();
}

// Auto contrast leaves a page alone whose clipped range is empty (high <= low):
// a blank or near-blank page, or one of a single level, would otherwise be
// mapped to 0 up to `low` and turn black.
void CImageEnhancer::AutoContrastGray() {
  const LevelRange range =
      ClipLevels(GrayHistogram(m_pGray, m_nWidth, m_nHeight), m_fShadowClip, m_fHighlightClip);
  if (range.high <= range.low) return;
  ApplyTableGray(m_pGray, m_nWidth, m_nHeight, LevelsTable(range));
}

void CImageEnhancer::AutoContrastRgb() {
  const LevelRange range = RgbLevelRange(m_pColor, m_nWidth, m_nHeight, m_fShadowClip, m_fHighlightClip);
  if (range.high <= range.low) return;
  ApplyTableBgr(m_pColor, m_nWidth, m_nHeight, LevelsTable(range));
  RefreshGray();
}

void CImageEnhancer::RefreshGray() {
  GreyPlaneFromBgr(m_pColor, m_pGray, m_nWidth, m_nHeight);
}

// A gamma that is not above 0 is refused and the page stays as it was (0
// would make the whole page white, below 0 the table leaves 0..255).
void CImageEnhancer::ApplyGamma(float gamma) {
  LevelTable table;
  if (!GammaTable(gamma, table)) return;
  if (m_nBitCount == 24) {
    ApplyTableBgr(m_pColor, m_nWidth, m_nHeight, table);
    RefreshGray();
  } else {
    ApplyTableGray(m_pGray, m_nWidth, m_nHeight, table);
  }
}

// The characters of the page: its dark components (grey at most 160 where
// the Otsu mask is dark), measured, classified with the strict scheme and
// joined with their parts.
void CImageEnhancer::FindCharacters() {
  // The text mask: 255 where the pixel (its grey) is at or above Otsu's
  // threshold. It becomes the whitened grey in place: 255 where the mask is
  // light, the grey plane's value elsewhere.
  ImageBuffer whitened;
  if (m_nBitCount == 24) {
    OtsuBinarizeRgb(m_pColor, m_nWidth, m_nHeight, whitened);
  } else {
    OtsuBinarizeGray(m_pGray, m_nWidth, m_nHeight, whitened);
  }
  if (whitened.Empty()) return;
  const size_t bytes = whitened.pixels.size();
  uint8_t* w = whitened.Data();
  for (size_t i = 0; i < bytes; ++i) w[i] = w[i] == 255 ? uint8_t{255} : m_pGray[i];

  const ComponentParams params = ImageEnhancerParams(m_nDpi);
  m_nThreshold = params.threshold;
  const ptrdiff_t stride = GrayRowStride(m_nWidth);
  auto& list = m_analysis.components;
  // Only characters need their points, and a component larger than the
  // window is never one.
  list.KeepPointsUpTo(params.window.max);
  LabelComponents(list, m_nWidth, m_nHeight, DarkAtMost{whitened.Data(), stride, m_nThreshold});
  whitened = ImageBuffer{};
  list.ReleaseLabellingBuffers();
  m_analysis.window = params.window;
  MeasureComponentBoxes(list);
  MeasureStrokeGaps(list, m_pGray, stride, m_nThreshold);
  ClassifyComponentsStrict(list, m_analysis.window, params.strictKinds, params.thinFactor);
  EstimateTypeSize(list, m_analysis.window, m_nDpi, m_analysis.histogram, m_analysis.dominantSizeMm);
  m_analysis.linesHorizontal =
      DetectTextLineDirection(list, m_nWidth, m_nHeight, m_analysis.dominantSizeMm, m_nDpi);
  AttachParts();
}

// Parts without inner gaps (kind 5) join a character whose centre lies
// within the sum of both widths plus one type size, else become kind 6;
// specks (kind 4) join a character they overlap or line up with, unless
// there are more than 30000 of them.
void CImageEnhancer::AttachParts() {
  JoinCharacterParts(m_analysis.components, m_analysis.dominantSizeMm, m_nDpi, m_analysis.linesHorizontal,
                     AttachPartsRule());
}

// The smallest gamma from 1.2 on that makes more than a tenth of the
// character points dark. Every attempt maps the character points through the
// gamma table of that attempt; the first keeps their own values.
void CImageEnhancer::SearchGamma() {
  constexpr int32_t kCharacter = 1;
  const bool colour = m_nBitCount == 24;
  // The character points' values: a histogram of grey values at depth 8, the
  // colour pixels at depth 24.
  int64_t characters = 0;
  for (const ComponentRecordB& r : m_analysis.components) {
    if (r.kind == kCharacter) characters += static_cast<int64_t>(r.points.size());
  }
  Histogram greyValues{};
  std::vector<std::array<uint8_t, 3>> colourValues;
  if (colour) colourValues.reserve(static_cast<size_t>(characters));
  const size_t greyStride = static_cast<size_t>(GrayRowStride(m_nWidth));
  const size_t colourStride = static_cast<size_t>(RgbRowStride(m_nWidth));
  for (const ComponentRecordB& r : m_analysis.components) {
    if (r.kind != kCharacter) continue;
    for (const ComponentPointB& p : r.points) {
      if (colour) {
        const uint8_t* px = m_pColor + static_cast<size_t>(p.y) * colourStride + 3 * static_cast<size_t>(p.x);
        colourValues.push_back({px[0], px[1], px[2]});
      } else {
        ++greyValues[m_pGray[static_cast<size_t>(p.y) * greyStride + static_cast<size_t>(p.x)]];
      }
    }
  }
  const float enough = static_cast<float>(characters) * kDarkShare;

  float d = 1.0f;
  LevelTable table = IdentityTable();
  for (int attempt = 0; attempt < kGammaAttempts; ++attempt) {
    if (attempt > 0) {
      d += kGammaStep;
      GammaTable(d, table);
    }
    int64_t dark = 0;
    if (colour) {
      // Each of B, G and R in 0..25 or 230..255, and not all three light:
      // black, blue, green, red, cyan, yellow or magenta.
      enum : uint8_t { kMid = 0, kLow = 1, kHigh = 2 };
      std::array<uint8_t, 256> band;
      for (int v = 0; v < 256; ++v) band[v] = table[v] <= 25 ? kLow : (table[v] >= 230 ? kHigh : kMid);
      for (const auto& px : colourValues) {
        const uint8_t b = band[px[0]], g = band[px[1]], r = band[px[2]];
        dark += b != kMid && g != kMid && r != kMid && !(b == kHigh && g == kHigh && r == kHigh);
      }
    } else {
      for (int v = 0; v < 256; ++v) {
        if (table[v] < 25) dark += greyValues[v];
      }
    }
    if (static_cast<float>(dark) > enough) break;
  }
  m_fSearchedGamma = d;
  if (kLowestSearchedGamma < d && d < kHighestSearchedGamma) {
    m_fGamma = d;
    ApplyGamma(d);
  }
}

}  // namespace velodoc
