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
// step by threshold and by text) and type_size (the dominant type size in mm
// found by the text component chain, "%.2f"). Any other depth gives an empty
// report.
PageReport MeasurePageReport(const ImageBuffer& grey);

// The report line without its line end.
std::string FormatPageReportLine(const std::string& path, const PageReport& report);

}  // namespace velodoc
