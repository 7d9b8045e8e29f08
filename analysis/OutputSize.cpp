#include "analysis/OutputSize.h"

#include <algorithm>
#include <array>
#include <utility>

#include "analysis/ContentEdges.h"
#include "analysis/WhiteBorders.h"
#include "core/SettingRanges.h"
#include "core/Units.h"

namespace velodoc {

namespace {

// Portrait sizes in inches.
struct PaperInches {
  float width;
  float height;
};
constexpr std::array<PaperInches, kOutputPaperCount> kPapers = {{
    {8.267716f, 11.692914f},   // A4 210 x 297 mm
    {11.692914f, 16.535433f},  // A3 297 x 420 mm
    {16.535433f, 23.385828f},  // A2 420 x 594 mm
}};

// The largest canvas side: the largest output size the settings take.
constexpr int kMaxCanvasSide = 32768;

bool Place(const uint8_t* result, int width, int height, int bits, int tw, int th,
           const ProcessSettings::Output& output, ImageBuffer& canvas) {
  if (!result || width <= 0 || height <= 0 || tw <= 0 || th <= 0 || tw > kMaxCanvasSide ||
      th > kMaxCanvasSide)
    return false;
  const uint8_t fill = output.fillcolor == 1 ? 255 : 0;
  // Canvas row r shows result row r + oy, canvas column c result column c + ox.
  const int oy = (height - th) / 2;
  int ox = (width - tw) / 2;
  if (output.cutside == 1) {
    // The columns holding more than 5 % dark pixels of the result's Otsu mask.
    ContentSearch search;
    search.checkScale = 5.0f;
    const ContentEdges content = FindContentEdges(result, width, height, bits, search);
    const bool leftNarrower =
        content.left >= 0 && content.right >= 0 && content.left <= width - 1 - content.right;
    ox = leftNarrower ? 0 : width - tw;
  }
  ImageBuffer placed(tw, th, bits, fill);
  CopyPageWindow(result, width, height, bits, ox, oy, placed);
  canvas = std::move(placed);
  return true;
}

bool Fit(const OutputSizeRequest& r, int bits, ImageBuffer& canvas) {
  const uint8_t* plane = bits == 24 ? r.page.color : r.page.gray;
  if (!plane || r.page.width <= 0 || r.page.height <= 0) return false;
  const CanvasSize size = OutputCanvasSize(r, bits);
  // A canvas no setting the window keeps asks for is refused.
  const int most = static_cast<int>(kRangeOutputPixels.hi);
  if (size.width < 1 || size.height < 1 || size.width > most || size.height > most) return false;
  return Place(plane, r.page.width, r.page.height, bits, size.width, size.height, r.output, canvas);
}

}  // namespace

CanvasSize PaperSize(int paper, int xDpi, int yDpi) {
  if (paper < 0 || paper >= kOutputPaperCount) return {};
  const PaperInches& p = kPapers[static_cast<size_t>(paper)];
  return {SaturatedCast(static_cast<float>(xDpi) * p.width + 0.5f),
          SaturatedCast(static_cast<float>(yDpi) * p.height + 0.5f)};
}

CanvasSize OutputCanvasSize(const OutputSizeRequest& r, int bits) {
  const ProcessSettings::Output& o = r.output;
  const int w = r.page.width, h = r.page.height;
  CanvasSize target{r.widthPx, r.heightPx};
  if (o.maintainhw && (w > h) != (target.width > target.height)) target = {o.heipixel, o.widpixel};
  if (o.sizetype == 1) return target;

  const int xDpi = r.dpi.on ? r.dpi.dst : r.xDpi;
  const int yDpi = r.dpi.on ? r.dpi.dst : r.yDpi;
  const int s = std::min(w, h), l = std::max(w, h);
  const double t = o.tolerance * 0.01;
  const int p = o.rangemin, q = o.rangemax;
  // The papers from index `from` to q that exist, in order.
  const auto firstPaper = [&](int from, auto&& matches) {
    for (int i = std::max(from, 0); i <= q && i < kOutputPaperCount; ++i) {
      const CanvasSize paper = PaperSize(i, xDpi, yDpi);
      if (matches(paper)) return i;
    }
    return -1;
  };

  int chosen = -1;
  if (o.outrange == 0) {
    // Within the tolerance above the paper: the 24-bit fit asks strictly.
    const auto within = [&](const CanvasSize& paper) {
      const double pw = (1 + t) * paper.width, ph = (1 + t) * paper.height;
      return bits == 24 ? (s < pw && l < ph) : (s <= pw && l <= ph);
    };
    const bool firstFits = p >= 0 && p < kOutputPaperCount && within(PaperSize(p, xDpi, yDpi));
    chosen = firstFits ? p : firstPaper(p + 1, within);
    target = chosen >= 0 ? PaperSize(chosen, xDpi, yDpi) : CanvasSize{s, l};
  } else {
    const auto near = [&](const CanvasSize& paper) {
      return (1 - t) * paper.width <= s && s <= (1 + t) * paper.width && (1 - t) * paper.height <= l &&
             l <= (1 + t) * paper.height;
    };
    chosen = firstPaper(p, near);
    if (chosen < 0) return {w, h};
    target = PaperSize(chosen, xDpi, yDpi);
  }
  // Landscape pages get a landscape paper.
  if (w >= h && o.maintainhw) std::swap(target.width, target.height);
  return target;
}

bool FitOutputSize(const OutputSizeRequest& request, ImageBuffer& canvas) {
  return Fit(request, 8, canvas);
}

bool FitOutputSizeRgb(const OutputSizeRequest& request, ImageBuffer& canvas) {
  return Fit(request, 24, canvas);
}

bool PlaceOnCanvas(const uint8_t* result, int width, int height, int tw, int th,
                   const ProcessSettings::Output& output, ImageBuffer& canvas) {
  return Place(result, width, height, 8, tw, th, output, canvas);
}

bool PlaceOnCanvasRgb(const uint8_t* result, int width, int height, int tw, int th,
                      const ProcessSettings::Output& output, ImageBuffer& canvas) {
  return Place(result, width, height, 24, tw, th, output, canvas);
}

}  // namespace velodoc
