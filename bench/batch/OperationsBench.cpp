// What each operation costs on a 300-DPI A4 colour page, and what a batch
// with every operation on achieves.
//
// BM_Floor: the image file kit's bare decode and JPEG encode of each page.
// BM_Operation/<bit>: the program's engine as a batch job runs it (the JPEG
// file read and decoded, the operation alone, the result encoded and written)
// on one thread; bit 0 is the run with no operation, so an operation costs its
// run less that one. BM_EveryOperation: all 21 at once. BM_BatchEveryOperation
// /<workers>: the batch controller with every operation on over a folder of
// the pages, for one worker and for every processor.
//
// The pages: the generated scan-like page and, when the corpus is there
// (VELODOC_CORPUS, or ../shared/corpus beside the repository's folder), its
// colour pages of zh/ placed on A4. The summary at the end gives the floor, the
// costs per page from the medians, the three costliest operations and the
// batch rates.
//
//   ./bench_operations --benchmark_repetitions=1
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/BatchController.h"
#include "bench/CorpusPages.h"
#include "bench/batch/BatchBenchSupport.h"
#include "bench/imagefile/DecodeEncode.h"
#include "bench/imagefile/ScanPage.h"
#include "core/Files.h"
#include "core/Operations.h"
#include "core/ProcessSettings.h"
#include "engine/ImageProcessor.h"

namespace velodoc {
namespace {

constexpr int kQuality = 85;
constexpr size_t kMostCorpusPages = 6;

using bench::Median;

// The corpus: $VELODOC_CORPUS, else the first shared/corpus in a folder above.
fs::path CorpusFolder() {
  for (const char* up : {"../shared/corpus", "../../shared/corpus", "../../../shared/corpus"}) {
    std::error_code ec;
    if (fs::is_directory(up, ec)) return bench::CorpusFolder(up);
  }
  return bench::CorpusFolder({});
}

// The pages as JPEG files in a folder of their own, made once and removed at
// exit.
struct Pages {
  fs::path root = fs::temp_directory_path() / ("velodoc-bench-ops-" + std::to_string(::getpid()));
  std::vector<fs::path> files;
  std::vector<std::vector<uint8_t>> bytes;

  Pages() {
    fs::create_directories(root / "src");
    Add("generated.jpg", ScanLikePage());
    const fs::path zh = CorpusFolder() / "zh";
    std::vector<fs::path> sources;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(zh, ec)) {
      const std::string ext = PathToUtf8(e.path().extension());
      if (ext == ".jpg" || ext == ".png") sources.push_back(e.path());
    }
    std::sort(sources.begin(), sources.end());
    ImageDecoder decoder;
    for (const fs::path& source : sources) {
      if (files.size() > kMostCorpusPages) break;
      std::vector<uint8_t> data;
      BmpImage page;
      if (!ReadFileBytes(source, data, uint64_t{1} << 30)) continue;
      const ImageFormat format =
          PathToUtf8(source.extension()) == ".png" ? ImageFormat::kPng : ImageFormat::kJpeg;
      if (!decoder.Decode(data, format, page) || page.BitCount() < 24) continue;
      fs::path name = source.filename();
      name.replace_extension(".jpg");
      Add(PathToUtf8(name), OnA4Page(page, true));
    }
  }
  ~Pages() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void Add(const std::string& name, const BmpImage& page) {
    EncodeOptions options;
    options.jpegQuality = kQuality;
    std::vector<uint8_t> out;
    if (!EncodeImage(page.View(), ImageFormat::kJpeg, options, out)) std::abort();
    files.push_back(root / "src" / name);
    if (!WriteFileBytesAtomically(files.back(), out.data(), out.size())) std::abort();
    bytes.push_back(std::move(out));
  }
};

const Pages& ThePages() {
  static const Pages pages;
  return pages;
}

ProcessSettings With(int32_t ops) {
  ProcessSettings s = DefaultProcessSettings();
  s.EnableOnly(ops);
  s.filesave.jpgquality = kQuality;
  return s;
}

std::map<std::string, std::vector<double>> g_msPerPage;  // by benchmark, every repetition

void Record(const std::string& key, std::chrono::steady_clock::time_point start, size_t pages) {
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  g_msPerPage[key].push_back(ms / static_cast<double>(pages));
}

void BM_Floor(benchmark::State& state) {
  const Pages& pages = ThePages();
  EncodeOptions options;
  options.jpegQuality = kQuality;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::vector<uint8_t>& file : pages.bytes)
      bench::DecodeAndEncode(state, file, ImageFormat::kJpeg, options);
    Record("floor", start, pages.bytes.size());
  }
}

// One page's job: read, decode, run, write (a blank page's output is removed).
bool RunPage(const ProcessSettings& settings, const fs::path& source, const fs::path& out) {
  CImageProcessor e(settings,
                    std::vector<OperationOrderEntry>(OperationTable().begin(), OperationTable().end()),
                    ScanStepFlags{});
  e.SetSourcePath(source);
  const std::string name = PathToUtf8(source.filename());
  if (!e.ReadWholeFile(source) || !e.ProcessImage(source, out, name, 0, true)) return false;
  return e.DocumentIsBlank() ? e.DeleteBlankPageOutput() : e.WriteResults();
}

void RunOperations(benchmark::State& state, int32_t ops, const std::string& key) {
  const Pages& pages = ThePages();
  const ProcessSettings settings = With(ops);
  const fs::path out = pages.root / "out";
  fs::create_directories(out);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const fs::path& file : pages.files)
      if (!RunPage(settings, file, out)) state.SkipWithError("a page failed");
    Record(key, start, pages.files.size());
  }
}

void BM_Operation(benchmark::State& state) {
  const auto bit = static_cast<int32_t>(state.range(0));
  RunOperations(state, bit, "op" + std::to_string(bit));
}

void BM_EveryOperation(benchmark::State& state) {
  RunOperations(state, -1, "every");
}

int AllWorkers() {
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void BM_BatchEveryOperation(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  const Pages& pages = ThePages();
  // Enough pages for every worker to have several.
  const fs::path src = pages.root / ("batch" + std::to_string(workers));
  fs::create_directories(src);
  const size_t count = std::max<size_t>(3 * static_cast<size_t>(workers), pages.files.size());
  for (size_t i = 0; i < count; ++i) {
    const std::vector<uint8_t>& b = pages.bytes[i % pages.bytes.size()];
    if (!WriteFileBytesAtomically(src / ("page" + std::to_string(i) + ".jpg"), b.data(), b.size()))
      std::abort();
  }
  TheProcessSettings() = With(-1);
  ResetOperationOrder(OperationOrder());
  std::unique_ptr<IPageEngineFactory> engines = MakeProgramEngineFactory();
  BatchControllerOptions options;
  options.processorCount = AllWorkers();
  options.appName = "bench_operations";
  for (auto _ : state) {
    const bench::TimedBatch run =
        bench::RunTimedBatch(state, *engines, src, pages.root / "batchout", workers, options);
    if (run.processed != static_cast<int>(count) || run.failed != 0) state.SkipWithError("pages lost");
    const double ms = 1000.0 * run.seconds / static_cast<double>(count);
    g_msPerPage["batch" + std::to_string(workers)].push_back(ms);
    state.counters["pages_per_s"] = 1000.0 / ms;
  }
}

void OperationArgs(benchmark::internal::Benchmark* b) {
  b->Arg(0);
  for (const OperationOrderEntry& entry : OperationTable()) b->Arg(entry.bit);
}

BENCHMARK(BM_Floor)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Operation)->Apply(OperationArgs)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EveryOperation)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchEveryOperation)
    ->Arg(1)
    ->Arg(AllWorkers())
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void Summary() {
  const Pages& pages = ThePages();
  const double floor = Median(g_msPerPage["floor"]);
  const double none = Median(g_msPerPage["op0"]);
  std::printf(
      "\n%zu A4 colour pages at 300 DPI; per page: JPEG decode+encode floor %.0f ms, engine with no "
      "operation %.0f ms\n",
      pages.files.size(), floor, none);
  std::vector<std::pair<double, const OperationOrderEntry*>> costs;
  for (const OperationOrderEntry& entry : OperationTable()) {
    const double ms = Median(g_msPerPage["op" + std::to_string(entry.bit)]);
    if (ms > 0) costs.emplace_back(ms - none, &entry);
  }
  std::sort(costs.begin(), costs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [ms, entry] : costs)
    std::printf("  0x%-7x %-16s %+8.0f ms\n", entry->bit, entry->name.c_str(), ms);
  if (costs.size() >= 3)
    std::printf("costliest: %s %.0f ms, %s %.0f ms, %s %.0f ms per page\n", costs[0].second->name.c_str(),
                costs[0].first, costs[1].second->name.c_str(), costs[1].first, costs[2].second->name.c_str(),
                costs[2].first);
  const double every = Median(g_msPerPage["every"]);
  if (every > 0)
    std::printf("every operation, one thread: %.0f ms per page (%.1f x the floor)\n", every,
                floor > 0 ? every / floor : 0.0);
  for (const int w : {1, AllWorkers()}) {
    const double ms = Median(g_msPerPage["batch" + std::to_string(w)]);
    if (ms > 0)
      std::printf("batch, every operation, %d worker(s): %.2f pages/s (%.2f pages/s per worker)\n", w,
                  1000.0 / ms, 1000.0 / ms / w);
  }
}

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  velodoc::ThePages();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  velodoc::Summary();
  return 0;
}
