// The manual window's waits on 300-DPI A4 colour pages (offscreen, a
// 1400 x 900 window): the next file of the tree decoded, shown fitted and
// composed; a cheap step (crop, erase inside a box, +-90 degrees, pencil)
// run and its new picture composed; undo and redo with the picture composed.
// The wheel and the pan are image_view_bench's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/analysis/PageFixtures.h"
#include "bench/common/QtBenchmarkMain.h"
#include "manual/ImagePannel.h"
#include "manual/ManualDlg.h"
#include "manual/ManualPageSettings.h"
#include "platform/imagefile/ImageFile.h"

namespace velodoc {
namespace {

namespace fs = std::filesystem;

// A folder of three colour pages in `format` and a window on it.
class WindowOnPages {
 public:
  explicit WindowOnPages(ImageFormat format) {
    m_root = fs::temp_directory_path() /
             ("velodoc_manual_window_bench_" + std::to_string(static_cast<int>(format)));
    fs::remove_all(m_root);
    fs::create_directories(m_root / "pages");
    fs::create_directories(m_root / "config");
    bench::Page page = bench::TextPage(200);
    cv::circle(bench::Header(page.colour), cv::Point(1800, 3000), 200, cv::Scalar(40, 40, 220), 12);
    BmpImage bmp;
    bmp.Allocate(page.colour.width, page.colour.height, 24, {}, 300, 300);
    for (int y = 0; y < page.colour.height; ++y)
      std::memcpy(bmp.Row(y), page.colour.Row(y), static_cast<size_t>(page.colour.Stride()));
    std::vector<uint8_t> bytes;
    EncodeImage(bmp.View(), format, EncodeOptions{}, bytes);
    const char* extension = format == ImageFormat::kJpeg ? ".jpg" : ".bmp";
    for (const char* name : {"1", "2", "3"}) {
      std::ofstream(m_root / "pages" / (std::string(name) + extension), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    SaveManualConfig(ManualConfigPath(m_root / "config"), {{}, (m_root / "pages").string(), true});
    dlg = std::make_unique<CManualDlg>(nullptr, m_root / "config");
    dlg->resize(1400, 900);
    dlg->InitDialog();
    dlg->show();
    QApplication::processEvents();
    view = static_cast<manual::CImagePannel*>(dlg->Control(1117));
    view->Compose();
  }
  ~WindowOnPages() {
    dlg.reset();
    fs::remove_all(m_root);
  }
  bool Loaded() const { return view->HasImage() && view->Frame().imageWidth == bench::kA4Width; }

  std::unique_ptr<CManualDlg> dlg;
  manual::CImagePannel* view = nullptr;

 private:
  fs::path m_root;
};

// "下页": the next file decoded, its display copy shown fitted, composed.
void BM_FileFromTree(benchmark::State& state) {
  WindowOnPages w(state.range(0) ? ImageFormat::kJpeg : ImageFormat::kBmp);
  if (!w.Loaded()) return state.SkipWithError("page not loaded");
  for (auto _ : state) {
    w.dlg->OnNextPage();
    w.view->Compose();
  }
  state.SetLabel(state.range(0) ? "jpeg" : "bmp");
}
BENCHMARK(BM_FileFromTree)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

std::unique_ptr<ManualOperation> CheapStep(int kind, const ManualPageSettings& pages) {
  switch (kind) {
    case 0: return BuildBoxOperation(kManualCrop, 200, 200, 2200, 3200, pages);
    case 1: return BuildBoxOperation(kManualEraseInside, 300, 300, 1300, 1300, pages);
    case 2: return BuildTurn(90.0f, pages);
    case 3: return BuildTurn(-90.0f, pages);
    default: {
      std::vector<ManualPoint> points;
      for (int i = 0; i < 60; ++i) points.push_back({300 + 25 * i, 1500 + (i % 10) * 20});
      return BuildPencil(std::move(points));
    }
  }
}

// A step handed to the window (as the view's release hands it), run, and
// the new picture composed; each from the original.
void BM_CheapStep(benchmark::State& state) {
  WindowOnPages w(ImageFormat::kJpeg);
  if (!w.Loaded()) return state.SkipWithError("page not loaded");
  const ManualPageSettings& pages = TheManualPageSettings();
  const int kind = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    w.dlg->Model().OnHistoryClick(0);
    auto op = CheapStep(kind, pages);
    w.view->Compose();
    state.ResumeTiming();
    w.dlg->Model().AddOperation(std::move(op));
    w.view->Compose();
  }
  static const char* names[] = {"crop", "erase inside", "+90", "-90", "pencil"};
  state.SetLabel(names[kind]);
}
BENCHMARK(BM_CheapStep)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Undo and redo in turn (the keys' path), each with the picture composed.
void BM_UndoRedo(benchmark::State& state) {
  WindowOnPages w(ImageFormat::kJpeg);
  if (!w.Loaded()) return state.SkipWithError("page not loaded");
  w.dlg->Model().AddOperation(CheapStep(2, TheManualPageSettings()));
  bool undo = true;
  for (auto _ : state) {
    w.dlg->HandleHotKey(undo ? 0x6E : 0x6B, false);
    w.view->Compose();
    undo = !undo;
  }
}
BENCHMARK(BM_UndoRedo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  return velodoc::bench::RunQtBenchmarks(argc, argv);
}
