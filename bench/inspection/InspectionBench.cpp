// A large run's results: N images x 4 checks (skew, blank page, paper size,
// DPI) merged one measurement at a time into the run's list as the UI thread
// does, the result file written, and read back into the browser. Should stay
// under 1 s for 100,000 images on one core and grow linearly with N.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "inspection/DetectResultFile.h"
#include "inspection/InspectionModel.h"

namespace velodoc {
namespace {

namespace fs = std::filesystem;

// The header is filled against an empty list, so nothing in it can depend on the items merged
// later. The four checks switched on here are the four types MergeImage reports, so a change to
// one set belongs in the other too.
DetectResultHeader Header() {
  DetectSettings s;
  s.path = "/archive/卷宗/第一批";
  s.skewcheck = s.blankcheck = s.sizecheck = s.dpicheck = true;
  DetectResultHeader h;
  FillDetectResultHeader(h, s, CDetectResultList());
  return h;
}

// Integer division puts 500 images in each folder: i = 1234 gives folder 2 and page_1234. The full
// index stays in the name, so no two images of a run share a path.
std::string PathOf(int i) {
  return "第" + std::to_string(i / 500) + "卷/page_" + std::to_string(i) + ".jpg";
}

// One image's four measurements, in bit order.
void MergeImage(CDetectResultList& list, const DetectResultHeader& h, const std::string& path, int i) {
  DetectResultItem m;
  m.path = path;
  m.type = kCheckSkew;
  // The angle cycles over 97 images from -0.6 to about 0.715 (96 * 0.0137 - 0.6), so the run has
  // skews of both signs.
  m.angle = static_cast<float>(i % 97) * 0.0137f - 0.6f;
  list.Merge(m, h);
  // Starting from a fresh item keeps the previous check's fields out of the next measurement,
  // which is why the path has to be set again each time.
  m = DetectResultItem{};
  m.path = path;
  m.type = kCheckBlankPage;
  m.isblankpage = i % 50 == 0;
  list.Merge(m, h);
  m = DetectResultItem{};
  m.path = path;
  m.type = kCheckPaperSize;
  m.sizetype = kPaperA4;
  m.w = 2480;
  m.h = 3508;
  list.Merge(m, h);
  m = DetectResultItem{};
  m.path = path;
  m.type = kCheckDpi;
  m.dpi = 300;
  m.w = 2480;
  m.h = 3508;
  list.Merge(m, h);
}

void BM_MergeWriteRead(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const DetectResultHeader header = Header();
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(n));
  // The paths are built before the timed loop, so formatting them is not part of the measured
  // time.
  for (int i = 0; i < n; ++i) paths.push_back(PathOf(i));
  const fs::path file =
      fs::temp_directory_path() / ("velodoc_inspection_bench_" + std::to_string(::getpid()) + ".xml");
  size_t bytes = 0;
  for (auto _ : state) {
    CDetectResultList list;
    for (int i = 0; i < n; ++i) MergeImage(list, header, paths[static_cast<size_t>(i)], i);
    if (!WriteDetectResultXml(file, header, list)) state.SkipWithError("write failed");
    DetectResultBrowser browser;
    ReadCheckResultFile(browser, file.string(), browser.list);
    // Comparing the counts keeps a partial read from being reported as a fast one.
    if (browser.list.size() != list.size()) state.SkipWithError("read back a different count");
    benchmark::DoNotOptimize(browser.list);
    bytes = static_cast<size_t>(fs::file_size(file));
  }
  fs::remove(file);
  state.SetComplexityN(n);
  // Items here are images, not measurements, so the rate counts each image once for its four
  // merges.
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_MergeWriteRead)
    ->Arg(12500)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The three phases apart at 100,000 images.
void BM_Phase(benchmark::State& state) {
  const int n = 100000;
  const int phase = static_cast<int>(state.range(0));
  const DetectResultHeader header = Header();
  const fs::path file =
      fs::temp_directory_path() / ("velodoc_inspection_phase_" + std::to_string(::getpid()) + ".xml");
  // The list and its file are prepared untimed whatever the phase: writing needs the full list,
  // and reading needs the file to exist before the first iteration.
  CDetectResultList list;
  for (int i = 0; i < n; ++i) MergeImage(list, header, PathOf(i), i);
  WriteDetectResultXml(file, header, list);
  for (auto _ : state) {
    if (phase == 0) {
      CDetectResultList fresh;
      // Unlike BM_MergeWriteRead, this phase builds each path inside the timed loop, so its time
      // includes PathOf.
      for (int i = 0; i < n; ++i) MergeImage(fresh, header, PathOf(i), i);
      benchmark::DoNotOptimize(fresh);
    } else if (phase == 1) {
      WriteDetectResultXml(file, header, list);
    } else {
      DetectResultBrowser browser;
      ReadCheckResultFile(browser, file.string(), browser.list);
      benchmark::DoNotOptimize(browser.list);
    }
  }
  fs::remove(file);
  state.SetLabel(phase == 0 ? "merge 4 x 100000" : phase == 1 ? "write" : "read");
}
BENCHMARK(BM_Phase)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc

BENCHMARK_MAIN();
