// The result browser's exports and the live list's refresh over large runs:
// the CSV and the two XLSX workbooks of 20,000 items (goals: CSV under 0.2 s,
// XLSX under 3 s), and judging 100,000 items for the live list, alone and
// through the window's rows (goal: under 0.5 s).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/QtBenchmarkMain.h"
#include "inspection/DetectExport.h"
#include "inspection/DetectRealTimeResultDlg.h"
#include "inspection/InspectionModel.h"
#include "inspection/LiveResultRows.h"

namespace velodoc {
namespace {

namespace fs = std::filesystem;

// A run of skew, blank page, paper size and DPI checks.
void FillRun(DetectSettings& settings, CDetectResultList& list, int n) {
  settings.path = "/archive/卷宗/第一批";
  settings.skewcheck = settings.blankcheck = settings.sizecheck = settings.dpicheck = true;
  settings.searchcnt = n;
  // Clearing first means the list ends with exactly n items, whatever the caller's list held.
  list.Clear();
  list.Reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    DetectResultItem item;
    item.path = "第" + std::to_string(i / 500) + "卷/page_" + std::to_string(i) + ".jpg";
    // One item carries all four check bits with its values already combined, so the run is built
    // by n appends with no merging.
    item.type = kCheckSkew | kCheckBlankPage | kCheckPaperSize | kCheckDpi;
    item.angle = static_cast<float>(i % 97) * 0.0137f - 0.6f;
    item.isblankpage = i % 50 == 0;
    // The odd values recur at different intervals: blank every 50th image, A3 every 40th, 200 DPI
    // every 30th. All three meet at i = 0 and then every 600 images, while i = 40 is A3 only. The
    // pixel size stays 2480 x 3508 even for the A3 items.
    item.sizetype = i % 40 == 0 ? kPaperA3 : kPaperA4;
    item.w = 2480;
    item.h = 3508;
    item.dpi = i % 30 == 0 ? 200 : 300;
    list.Append(std::move(item));
  }
}

fs::path BenchFolder() {
  // The process id keeps benchmark processes running at the same time out of each other's folder,
  // which BM_Export removes whole when it ends.
  const fs::path dir = fs::temp_directory_path() / ("velodoc_export_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

void BM_Export(benchmark::State& state) {
  const bool xlsx = state.range(0) == 1;
  const int n = 20000;
  DetectSettings settings;
  CDetectResultList list;
  FillRun(settings, list, n);
  DetectResultHeader header;
  // The header takes the list as input, so it is filled only after FillRun has completed the run.
  FillDetectResultHeader(header, settings, list);
  const fs::path dir = BenchFolder();
  for (auto _ : state) {
    const DetectExportResult r = xlsx ? ExportDetectResultsXlsx(dir, "Book1_20240102-030405", header, list)
                                      : ExportDetectResultsCsv(dir, "Book1_20240102-030405", header, list);
    if (r.status != DetectExportStatus::kDone) state.SkipWithError("export failed");
  }
  uintmax_t bytes = 0;
  // The sizes are summed over the folder because the XLSX export also leaves a chart workbook.
  // This has to happen before remove_all.
  for (const auto& e : fs::directory_iterator(dir)) bytes += e.file_size();
  state.counters["files_MB"] = static_cast<double>(bytes) / 1e6;
  fs::remove_all(dir);
  state.SetLabel(xlsx ? "xlsx + chart workbook, 20000 items" : "csv, 20000 items");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LiveRefresh(benchmark::State& state) {
  const bool window = state.range(0) == 1;
  const int n = 100000;
  DetectSettings settings;
  CInspectionModel model(settings);
  FillRun(settings, model.Results(), n);
  CLiveResultRows rows;
  CDetectRealTimeResultDlg dlg(model);
  if (window) {
    dlg.OnInitDialog();
    dlg.show();
    // Handling the pending events here keeps the window's first showing out of the timed loop.
    QCoreApplication::processEvents();
  }
  for (auto _ : state) {
    if (window) {
      dlg.Refresh();
      // Events that the refresh has queued are handled within the iteration, so their cost counts
      // towards the window case.
      QCoreApplication::processEvents();
      benchmark::DoNotOptimize(dlg.Rows()->Rows().PassedCount());
    } else {
      rows.Refresh(model);
      benchmark::DoNotOptimize(rows.PassedCount());
    }
  }
  state.SetLabel(window ? "window rows and counts, 100000 items" : "verdicts and counts, 100000 items");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_LiveRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  // BM_LiveRefresh creates a window and processes events, and Qt needs a QApplication before any
  // widget exists, so the plain benchmark main would not do here.
  return velodoc::bench::RunQtBenchmarks(argc, argv);
}
