// The scanning window's UI-thread cost of one arriving page (offscreen): the
// page is written into the target folder (not timed, the scan thread's
// work), announced as the scan thread does, and the window's handling of it
// timed with the events it posts itself (the decode of the page on the
// window's decoding thread is not), in a target folder that starts empty and
// in one that starts with 5,000 pages. The page is a generated
// 300-DPI A4 colour page as JPEG, or a quarter of it per side.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "../imagefile/DecodeEncode.h"
#include "../imagefile/ScanPage.h"
#include "bench/common/QtBenchmarkMain.h"
#include "bench/common/TempFolder.h"
#include "core/Files.h"
#include "core/Messages.h"
#include "platform/ui/UiRecorder.h"
#include "scan/ScanState.h"
#include "scan/check/ScanPathFile.h"
#include "scan/ui/ScanDlg.h"

namespace velodoc {
namespace {

using Folder = bench::TempFolder;

// The page as JPEG: whole (300-DPI A4) or every fourth pixel of each side.
const std::vector<uint8_t>& PageJpeg(bool whole) {
  static const std::array<std::vector<uint8_t>, 2> files = [] {
    const BmpImage& page = ScanLikePage();
    BmpImage small;
    small.Allocate(page.Width() / 4, page.Height() / 4, 24, {}, 75, 75);
    for (int y = 0; y < small.Height(); ++y)
      for (int x = 0; x < small.Width(); ++x)
        for (int c = 0; c < 3; ++c) small.Row(y)[x * 3 + c] = page.Row(y * 4)[x * 12 + c];
    std::array<std::vector<uint8_t>, 2> out;
    EncodeImage(small.View(), ImageFormat::kJpeg, {}, out[0]);
    EncodeImage(page.View(), ImageFormat::kJpeg, {}, out[1]);
    return out;
  }();
  return files[whole ? 1 : 0];
}

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Name(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "%06d.jpg", number);
  return name;
}

// range(0): pages in the folder at the start; range(1): 1 for the whole page.
void BM_PageArrives(benchmark::State& state) {
  const int existing = static_cast<int>(state.range(0));
  const bool whole = state.range(1) != 0;
  ui::CUiRecorder recorder;
  ui::ScopedUiServices useRecorder(recorder);
  Folder work, scan;
  for (int i = 1; i <= existing; ++i) std::ofstream(scan.path / Name(i)) << "x";
  WriteScanPath(ScanPathFileIn(work.path), PathToUtf8(scan.path));
  ScanGlobals().settings = ScanSessionSettings();
  ScanGlobals().settings.ScanToSelectedFolder = 0;
  CScanDlg dlg(nullptr, work.path);
  dlg.OnInitDialog();
  dlg.SetupTimer()->stop();
  dlg.show();
  QCoreApplication::processEvents();
  int number = existing;
  using Clock = std::chrono::steady_clock;
  Clock::duration message{}, events{};
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path page = scan.path / Name(++number);
    Write(page, PageJpeg(whole));
    ScanGlobals().AppendScannedFile(PathToUtf8(page));
    state.ResumeTiming();
    const auto start = Clock::now();
    dlg.OnMessage(WM_SCAN_FILE_SAVED, 0, 0);
    message += Clock::now() - start;
    state.PauseTiming();  // the decode runs on a thread of its own
    while (!dlg.PreviewDecoder().Idle()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.ResumeTiming();
    const auto shown = Clock::now();
    QCoreApplication::processEvents();  // the picture shown, the tree and the view repainted
    events += Clock::now() - shown;
  }
  // The two parts: the arrival's message, and the events after it.
  const auto perPage = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
  };
  state.counters["message_ms"] = perPage(message);
  state.counters["events_ms"] = perPage(events);
  state.SetLabel(whole ? "300-DPI A4 page" : "quarter page");
  dlg.reject();
}
BENCHMARK(BM_PageArrives)
    ->ArgsProduct({{0, 5000}, {0, 1}})
    ->ArgNames({"pages", "whole"})
    ->Iterations(40)  // the folder grows by a page each time: "empty" stays near empty
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  return velodoc::bench::RunQtBenchmarks(argc, argv);
}
