#pragma once
// The two cutting tools below their windows: A3 pages cut into two A4 halves
// (other pages copied unchanged), and every page cut in half with a strip
// taken out between the halves. Each file is decoded by its own engine on the
// run's worker; the halves are written by the engine's savers into the
// output folder that mirrors the source tree.
#include <string>

#include "core/ProcessSettings.h"
#include "engine/ImageProcessor.h"
#include "tools/ToolRun.h"

namespace velodoc {

// The extensions both tools list.
const std::vector<std::string>& SplitToolExtensions();

// The A3 test at the page's own DPI, in single precision, conversions
// truncating: short side within (int)((1 - t) * s) .. (int)((1 + t) * s) with
// s = (int)(dpi * 11.69), the long side likewise with 16.52; t = tolerance %.
bool IsA3(int width, int height, int dpi, float tolerancePercent);

// Options taken when a run starts.
struct A3CutOptions {
  float tolerancePercent = 5.0f;
  A3SplitSettings split;
  ProcessSettings settings;  // the file-saving settings the savers apply
};
struct HalfCutOptions {
  HalfCutSettings cut;
  ProcessSettings settings;
};

// Starts a run of the tool over the request's folders (its extensions and
// list kind are set here).
ToolRunStart StartA3Cut(CToolRun& run, ToolRunRequest request, const A3CutOptions& options,
                        IToolRunSink& sink);
ToolRunStart StartHalfCut(CToolRun& run, ToolRunRequest request, const HalfCutOptions& options,
                          IToolRunSink& sink);

// The per-file bodies (also for a test that drives one file).
ToolItemOutcome CutA3File(CToolRun& run, const ToolRunItem& item, const A3CutOptions& options);
ToolItemOutcome CutFileInHalf(CToolRun& run, const ToolRunItem& item, const HalfCutOptions& options);

}  // namespace velodoc
