/*
 * Runs the two cutting tools as per-file callbacks on a CToolRun. Each start function fixes the
 * extensions and captures the options by value; the callback then loads the page into a fresh
 * engine, has it write the halves, and turns its report into the run's outcome. The tools differ
 * on a file that cannot be decoded: the A3 cut copies it, the half cut lists it as failed.
 */
#include "tools/SplitTools.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/OutputPaths.h"
#include "core/Files.h"
#include "core/PaperSize.h"
#include "core/ScanStepFlags.h"

namespace velodoc {

namespace {

// An engine for one file of the run, its page decoded by extension; null
// when the file cannot be read or decoded. Its saves never land on a source
// of the run.
std::unique_ptr<CImageProcessor> LoadPage(CToolRun& run, const fs::path& path,
                                          const ProcessSettings& settings) {
  auto engine =
      std::make_unique<CImageProcessor>(settings, std::vector<OperationOrderEntry>{}, ScanStepFlags());
  // The source path and the test for other sources are set before anything is loaded, so every
  // engine handed out already carries them.
  engine->SetSourcePath(path);
  engine->Target().isOtherSource = [&run](const fs::path& target) { return run.IsSource(target); };
  // The bytes are read first and decoding is tried only if that worked. Both failures end in the
  // same null, so callers cannot tell them apart.
  if (!engine->ReadWholeFile(path) || !engine->LoadImageFile(path, true)) return nullptr;
  return engine;
}

// Makes the item's output folder; false (the item failed) when it cannot be.
bool MakeOutputFolder(CToolRun& run, const ToolRunItem& item) {
  if (CreateFolderChain(item.outputFolder)) return true;
  run.Fail(item.node->fullPath, "cannot create the output folder " + item.outputFolder);
  return false;
}

ToolItemOutcome CopyUnchanged(CToolRun& run, const ToolRunItem& item) {
  std::string why;
  const fs::path source = PathFromUtf8(item.node->fullPath);
  if (run.CopyFile(source, PathFromUtf8(item.outputFolder) / PathFromUtf8(item.node->name), why))
    return ToolItemOutcome::kDone;
  run.Fail(item.node->fullPath, why);
  return ToolItemOutcome::kFailed;
}

// Gives the run the engine's reason only when nothing was written; a written split is done without
// an entry.
ToolItemOutcome Outcome(CToolRun& run, const ToolRunItem& item, const SplitOutcome& split) {
  if (split.written) return ToolItemOutcome::kDone;
  run.Fail(item.node->fullPath, split.reason);
  return ToolItemOutcome::kFailed;
}

}  // namespace

const std::vector<std::string>& SplitToolExtensions() {
  static const std::vector<std::string> extensions = {"tiff", "tif", "jpg", "jpeg", "png"};
  return extensions;
}

bool IsA3(int width, int height, int dpi, float tolerancePercent) {
  // The sizes are inches. At 300 dpi and 5 % the short side may be about 3331 to 3682 pixels and
  // the long side about 4708 to 5203.
  return PaperSidesFit(width, height, static_cast<float>(dpi), tolerancePercent, 11.69f, 16.52f);
}

ToolItemOutcome CutA3File(CToolRun& run, const ToolRunItem& item, const A3CutOptions& options) {
  const fs::path path = PathFromUtf8(item.node->fullPath);
  // Made before decoding, since each way on from here, copy or cut, writes into it.
  if (!MakeOutputFolder(run, item)) return ToolItemOutcome::kFailed;
  std::unique_ptr<CImageProcessor> engine = LoadPage(run, path, options.settings);
  // An undecodable file goes along unchanged, as a page that is not A3.
  if (!engine ||
      !IsA3(engine->Planes().width, engine->Planes().height, engine->Planes().xDpi, options.tolerancePercent))
    return CopyUnchanged(run, item);
  return Outcome(run, item,
                 engine->SplitA3Page(PathFromUtf8(item.outputFolder), item.node->name, options.split));
}

ToolItemOutcome CutFileInHalf(CToolRun& run, const ToolRunItem& item, const HalfCutOptions& options) {
  // Decoded before the output folder is made, the reverse of CutA3File: a file that fails here is
  // not copied, so it needs no folder.
  std::unique_ptr<CImageProcessor> engine =
      LoadPage(run, PathFromUtf8(item.node->fullPath), options.settings);
  if (!engine) {
    run.Fail(item.node->fullPath, "cannot be decoded");
    return ToolItemOutcome::kFailed;
  }
  if (!MakeOutputFolder(run, item)) return ToolItemOutcome::kFailed;
  return Outcome(run, item,
                 engine->CutPageInHalf(PathFromUtf8(item.outputFolder), item.node->name, options.cut));
}

ToolRunStart StartA3Cut(CToolRun& run, ToolRunRequest request, const A3CutOptions& options,
                        IToolRunSink& sink) {
  request.extensions = SplitToolExtensions();
  request.items = ToolRunItems::kFiles;
  // The options are copied into the callback, so changes the caller makes after the start do not
  // reach the run.
  return run.Start(request, sink,
                   [options](CToolRun& r, const ToolRunItem& item) { return CutA3File(r, item, options); });
}

ToolRunStart StartHalfCut(CToolRun& run, ToolRunRequest request, const HalfCutOptions& options,
                          IToolRunSink& sink) {
  request.extensions = SplitToolExtensions();
  request.items = ToolRunItems::kFiles;
  return run.Start(request, sink, [options](CToolRun& r, const ToolRunItem& item) {
    return CutFileInHalf(r, item, options);
  });
}

}  // namespace velodoc
