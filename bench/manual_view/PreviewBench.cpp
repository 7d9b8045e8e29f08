// The live preview of "去底色" on a 300-DPI A4 colour page, one thread, as a
// slider drag sees it: the whole preview at the page's start values (the
// reload of the display copy, the removal, the preview copy and the view's
// new picture rescaled and composed in a 1200 x 1000 view), its own cost
// (all of that but the removal), the view's part of it, and the removal
// alone. The argument is the text-mask flag: 1 for the first preview after a
// colour setting changed, 0 for the positions of a drag after it.
#include <benchmark/benchmark.h>

#include <QThreadPool>
#include <opencv2/core.hpp>

#include "bench/common/QtBenchmarkMain.h"
#include "bench/manual/ManualPageFile.h"
#include "engine/ImageProcessor.h"
#include "engine/ManualSteps.h"
#include "manual/ImagePannel.h"
#include "manual/ManualModel.h"
#include "manual/ManualRemovalPages.h"

namespace velodoc {
namespace {

// The processed view as the window shows a picture: copied, then rescaled
// and composed by the repaint.
class PannelView : public IManualView {
 public:
  PannelView() { m_view.resize(1200, 1000); }
  void ShowStatus(const std::string&) override {}
  void ShowPicture(const ImageBuffer& picture, bool fit) override {
    m_view.SetImage(picture.Data(), picture.width, picture.height);
    if (fit) m_view.FitToWindow();
    m_view.Compose();
  }
  void ShowHistoryRows(const std::vector<std::string>&) override {}

 private:
  manual::CImagePannel m_view;
};

std::unique_ptr<ManualOperation> StartPreview(const ManualPageSettings& s, bool textmask) {
  return RmbkcolorPreview(RmbkcolorForm(s), s, textmask);
}

// The window's model with the page loaded into the view.
struct LoadedWindow {
  PannelView view;
  ManualPageSettings pages;
  CManualModel model{view, pages};
  bool loaded = model.LoadFile(bench::ManualPageFile(true));
};

// The preview as a tick runs it.
void BM_PreviewWhole(benchmark::State& state) {
  LoadedWindow w;
  if (!w.loaded) {
    state.SkipWithError("page not loaded");
    return;
  }
  const auto op = StartPreview(w.pages, state.range(0) != 0);
  for (auto _ : state) w.model.ShowPreview(*op);
}
BENCHMARK(BM_PreviewWhole)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with a step that does no work: the reload, the preview copy and
// the view.
void BM_PreviewOwnCost(benchmark::State& state) {
  LoadedWindow w;
  if (!w.loaded) {
    state.SkipWithError("page not loaded");
    return;
  }
  ManualOperation nothing;
  nothing.type = 13;  // a code that runs no step
  for (auto _ : state) w.model.ShowPreview(nothing);
}
BENCHMARK(BM_PreviewOwnCost)->Unit(benchmark::kMillisecond)->UseRealTime();

// Of that own cost, the view's part: the picture copied, rescaled and composed.
void BM_PreviewView(benchmark::State& state) {
  LoadedWindow w;
  if (!w.loaded) {
    state.SkipWithError("page not loaded");
    return;
  }
  for (auto _ : state) w.view.ShowPicture(w.model.DisplayCopy(), false);
}
BENCHMARK(BM_PreviewView)->Unit(benchmark::kMillisecond)->UseRealTime();

// The removal's call alone, each from the reloaded display copy.
void BM_PreviewRemover(benchmark::State& state) {
  CImageProcessor e;
  const auto path = bench::ManualPageFile(true);
  if (!e.ReadWholeFile(path) || !e.LoadImageFile(path, true)) {
    state.SkipWithError("page not loaded");
    return;
  }
  const ImageBuffer display = GetDisplayImage(e);
  ManualPageSettings pages;
  const auto op = StartPreview(pages, state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    ReloadFromSnapshot(e, display.Data(), display.width, display.height);
    state.ResumeTiming();
    ManualRemoveBkColor(e, *op);
  }
}
BENCHMARK(BM_PreviewRemover)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  // One thread: no OpenCV workers, and Qt's picture scaling in the caller's.
  cv::setNumThreads(1);
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  return velodoc::bench::RunQtBenchmarks(argc, argv);
}
