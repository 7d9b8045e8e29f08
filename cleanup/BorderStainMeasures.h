#pragma once
// The inspection's black-border and stain measures of a page, and the page
// report's keys for them.
#include <cstdint>

#include "analysis/PageReport.h"
#include "cleanup/BlackBorderRemover.h"
#include "core/Image.h"
#include "core/PageView.h"

namespace velodoc {

// A count and its area in mm² as the remover measures them.
struct AreaMeasure {
  int32_t count = 0;
  float areaMm2 = 0.0f;
};

// The inspection's black-border measure (BorderMeasureRequest with the given
// border type) with a fresh remover on copies of the planes, which it paints:
// the page is unchanged afterwards.
AreaMeasure MeasureBlackBorders(const PageView& page, int32_t borderType);

// The inspection's stain measure (StainMeasureRequest with the given largest
// stain) with a fresh remover on the planes, which it leaves as they are.
AreaMeasure MeasureStains(const PageView& page, float stainMaxAreaMm2);

// Appends black_border_mm2 ("%.2f"), stain_count and stain_mm2 ("%.2f"): the
// measures with the inspection's default criteria (border type 0, stains up
// to 4 mm²) on an 8-bit grey page (its xDpi as resolution) and, for a colour
// source, its 24-bit plane. Any other grey depth appends nothing.
void AppendBorderStainReport(PageReport& report, const ImageBuffer& grey, const ImageBuffer* colour);

}  // namespace velodoc
