#pragma once
// The inspection's black-border and stain measures of a page, and the page
// report's keys for them.
#include <cstdint>

#include "analysis/PageReport.h"
#include "cleanup/BlackBorderRemover.h"
#include "core/Image.h"
#include "core/PageView.h"

namespace velodoc {

struct BorderStainMeasures {
  int32_t borderCount = 0;
  float borderAreaMm2 = 0.0f;
  int32_t stainCount = 0;
  float stainAreaMm2 = 0.0f;
};

// Both measures as the inspection takes them, each with a fresh remover: the
// border measure (BorderMeasureRequest with the given border type) on copies
// of the planes, which it paints; the stain measure (StainMeasureRequest with
// the given largest stain) on the planes themselves, which it leaves as they
// are. The page's planes are unchanged afterwards.
BorderStainMeasures MeasureBordersAndStains(const PageView& page, int32_t borderType, float stainMaxAreaMm2);

// Appends black_border_mm2 ("%.2f"), stain_count and stain_mm2 ("%.2f"): the
// measures with the inspection's default criteria (border type 0, stains up
// to 4 mm²) on an 8-bit grey page (its xDpi as resolution) and, for a colour
// source, its 24-bit plane. Any other grey depth appends nothing.
void AppendBorderStainReport(PageReport& report, const ImageBuffer& grey, const ImageBuffer* colour);

}  // namespace velodoc
