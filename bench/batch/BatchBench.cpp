// A headless batch over 200 generated 2480 x 3508, 300-DPI colour JPEG pages
// with no operation enabled, through the batch controller and the program's
// page engine, for 1, 2, 4 and 8 workers; against it the image file kit's bare
// decode and encode of the same page. Goals: one worker within 1.2 times the
// bare time per page, eight workers at least 6 times the one-worker rate.
//
//   ./bench_batch --benchmark_repetitions=3
//
// The summary at the end gives both ratios from the medians.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/BatchController.h"
#include "bench/batch/BatchBenchSupport.h"
#include "bench/imagefile/DecodeEncode.h"
#include "bench/imagefile/ScanPage.h"
#include "core/Files.h"
#include "core/Operations.h"
#include "core/ProcessSettings.h"

namespace velodoc {
namespace {

constexpr int kPages = 200;
constexpr int kQuality = 85;

// The page as a JPEG file, encoded once.
const std::vector<uint8_t>& PageFile() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> out;
    EncodeOptions options;
    options.jpegQuality = kQuality;
    if (!EncodeImage(ScanLikePage().View(), ImageFormat::kJpeg, options, out)) std::abort();
    return out;
  }();
  return bytes;
}

// The source folder with the 200 pages, made once and removed at exit.
struct Folder {
  fs::path root = fs::temp_directory_path() / ("velodoc-bench-batch-" + std::to_string(::getpid()));
  Folder() {
    fs::create_directories(root / "src");
    for (int i = 0; i < kPages; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "page%03d.jpg", i);
      const std::vector<uint8_t>& bytes = PageFile();
      if (!WriteFileBytesAtomically(root / "src" / name, bytes.data(), bytes.size())) std::abort();
    }
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const Folder& TheFolder() {
  static const Folder folder;
  return folder;
}

std::map<std::string, std::vector<double>> g_msPerPage;  // by benchmark, every repetition

void BM_BareDecodeEncode(benchmark::State& state) {
  const std::vector<uint8_t>& file = PageFile();
  EncodeOptions options;
  options.jpegQuality = kQuality;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bench::DecodeAndEncode(state, file, ImageFormat::kJpeg, options);
    g_msPerPage["bare"].push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_Batch(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  const Folder& folder = TheFolder();
  ProcessSettings& settings = TheProcessSettings();
  settings = DefaultProcessSettings();
  settings.EnableOnly(0);
  settings.filesave.jpgquality = kQuality;
  ResetOperationOrder(OperationOrder());

  std::unique_ptr<IPageEngineFactory> engines = MakeProgramEngineFactory();
  BatchControllerOptions options;
  options.requireOperation = false;
  options.processorCount = std::max(workers, 1);
  options.appName = "bench_batch";
  for (auto _ : state) {
    const bench::TimedBatch run =
        bench::RunTimedBatch(state, *engines, folder.root / "src", folder.root / "out", workers, options);
    if (run.processed != kPages || run.failed != 0) state.SkipWithError("pages lost");
    state.counters["pages_per_s"] = kPages / run.seconds;
    g_msPerPage["workers" + std::to_string(workers)].push_back(1000.0 * run.seconds / kPages);
  }
}

BENCHMARK(BM_BareDecodeEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Batch)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velodoc::TheFolder();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  using velodoc::g_msPerPage;
  using velodoc::bench::Median;
  const double bare = Median(g_msPerPage["bare"]);
  const double one = Median(g_msPerPage["workers1"]);
  std::printf("\nper page: bare decode+encode %.1f ms", bare);
  for (int w : {1, 2, 4, 8}) {
    const double ms = Median(g_msPerPage["workers" + std::to_string(w)]);
    if (ms > 0) std::printf(", %d worker(s) %.1f ms (%.2f pages/s)", w, ms, 1000.0 / ms);
  }
  std::printf("\n");
  if (bare > 0 && one > 0) std::printf("1 worker / bare: %.2f (goal <= 1.20)\n", one / bare);
  const double eight = Median(g_msPerPage["workers8"]);
  if (one > 0 && eight > 0) std::printf("8 workers / 1 worker rate: %.2f (goal >= 6)\n", one / eight);
  return 0;
}
