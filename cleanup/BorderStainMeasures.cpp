/*
 * Runs the border-and-stain remover in its measuring mode and turns the totals into report
 * entries. The report function wraps the image buffers in one page view and hands it to both
 * measures. Borders are measured on copied planes because that pass paints, stains directly on the
 * planes given.
 */
#include "cleanup/BorderStainMeasures.h"

#include "core/NumberFormat.h"

namespace velodoc {

AreaMeasure MeasureBlackBorders(const PageView& page, int32_t borderType) {
  AreaMeasure m;
  if (!page.Usable()) return m;
  std::vector<uint8_t> grey(page.gray, page.gray + static_cast<size_t>(page.GrayStride()) * page.height);
  std::vector<uint8_t> colour;
  if (page.color)
    colour.assign(page.color, page.color + static_cast<size_t>(page.ColorStride()) * page.height);
  PageView copy = page;
  copy.gray = grey.data();
  copy.color = colour.empty() ? nullptr : colour.data();
  // The remover's totals only grow, so a reused object would add earlier pages to this one.
  CBlackBorderRemover remover;
  remover.Remove(BorderMeasureRequest(copy, borderType));
  m.count = remover.BorderCount();
  m.areaMm2 = remover.BorderAreaMm2();
  return m;
}

AreaMeasure MeasureStains(const PageView& page, float stainMaxAreaMm2) {
  AreaMeasure m;
  CBlackBorderRemover remover;
  remover.Remove(StainMeasureRequest(page, stainMaxAreaMm2));
  m.count = remover.StainCount();
  m.areaMm2 = remover.StainAreaMm2();
  return m;
}

void AppendBorderStainReport(PageReport& report, const ImageBuffer& grey, const ImageBuffer* colour) {
  if (grey.bitCount != 8 || grey.Empty()) return;
  PageView page;
  // The view needs a writable pointer; the cast relies on both measures leaving these planes
  // unchanged.
  page.gray = const_cast<uint8_t*>(grey.Data());
  // A colour image of another size or depth is ignored, and the page is then measured as grey.
  const bool inColour = colour && colour->bitCount == 24 && !colour->Empty() && colour->width == grey.width &&
                        colour->height == grey.height;
  page.color = inColour ? const_cast<uint8_t*>(colour->Data()) : nullptr;
  page.width = grey.width;
  page.height = grey.height;
  page.bitDepth = inColour ? 24 : 8;
  page.dpi = grey.xDpi > 0 ? grey.xDpi : kDefaultDpi;
  const AreaMeasure borders = MeasureBlackBorders(page, 0);
  const AreaMeasure stains = MeasureStains(page, 4.0f);
  report.emplace_back("black_border_mm2", FormatFloat2(borders.areaMm2));
  report.emplace_back("stain_count", FormatInt(stains.count));
  report.emplace_back("stain_mm2", FormatFloat2(stains.areaMm2));
}

}  // namespace velodoc
