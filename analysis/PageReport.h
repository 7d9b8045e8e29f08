#pragma once
// What the analyses measure on one page, as name=value pairs for the
// command-line page report: "path<TAB>name=value<TAB>...", names in lower
// case, values in the C locale.
#include <string>
#include <utility>
#include <vector>

#include "core/Image.h"

namespace velodoc {

using PageReport = std::vector<std::pair<std::string, std::string>>;

// Measures an 8-bit grey page (rows bottom-up, its xDpi as resolution) with
// the default settings: blank_threshold and blank_text (0 or 1, the blank-page
// step by threshold and by text), type_size (the dominant type size in mm
// found by the text component chain, "%.2f"), skew (the angle the deskew step
// detects, degrees, positive when text lines drop to the right, "%.2f") and
// skew_method (the method whose angle stands, 0..3, -1 for the fallback to
// 0), content_box (the content rectangle the white-border cut finds with
// the default settings, before its kept margins: "L,T,R,B" in pixels from the
// top-left of the displayed page, R and B one past the last content column
// and row; "-" when it finds none), text_turn (the turn the upright rotation
// by text direction would give the page, 0, 90, 180 or 270 degrees clockwise
// as displayed) and text_scores (its four scores "s0,s90,s180,s270": the page
// as it lies and turned by 90, 180 and 270 degrees counter-clockwise, so s90
// chooses text_turn=270). `colour` is the 24-bit plane of a colour source (or
// null); the cut searches it when it is there. Any other grey depth gives an
// empty report.
PageReport MeasurePageReport(const ImageBuffer& grey, const ImageBuffer* colour = nullptr);

// The report line without its line end.
std::string FormatPageReportLine(const std::string& path, const PageReport& report);

}  // namespace velodoc
