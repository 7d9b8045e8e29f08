// The deskew batch against the decode+encode floor of its pages, for 1-bit
// CCITT G4 TIFF pages and for grey JPEG pages, in one run.
//
// The pages: the corpus's 1-bit 300-DPI pages of scans/ (VELODOC_CORPUS, or
// ../shared/corpus beside the repository's folder), each placed on a 300-DPI
// A4 page and written once as a 1-bit G4 TIFF (dark below 128) and once as a
// grey JPEG. Without the corpus every benchmark is skipped.
//
// BM_Floor/<kind>: the image file kit's decode of each file and its encode in
// the same format (G4, or JPEG at the default quality), one after another on
// this thread. BM_Deskew/<kind>: a processing batch of the controller with
// one worker and deskew (0x2) alone over the folder of those files, as
// `batch_run --ops 0x2 --workers 1` runs it. The summary at the end gives each
// kind's milliseconds a page from the medians and the batch's multiple of its
// floor. BM_LineSegments/<kind>: the deskew's line detector alone over the
// same pages as the engine loads them (the largest single part of the
// batch's time). Pin it to one processor for steady figures:
//
//   taskset -c 3 ./bench_deskew_floor --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "analysis/LineSkewDetector.h"
#include "app/BatchController.h"
#include "bench/CorpusPages.h"
#include "bench/batch/BatchBenchSupport.h"
#include "bench/imagefile/DecodeEncode.h"
#include "bench/imagefile/ScanPage.h"
#include "core/Files.h"
#include "core/Operations.h"
#include "core/ProcessSettings.h"

namespace velodoc {
namespace {

constexpr size_t kMostPages = 12;
constexpr uint64_t kReadLimit = uint64_t{1} << 30;

using bench::Median;

enum Kind { kG4 = 0, kGreyJpeg = 1 };
const char* const kKindNames[] = {"g4", "grey_jpeg"};

// One kind's pages: the files in a folder of their own and their bytes.
struct KindPages {
  fs::path folder;
  ImageFormat format = ImageFormat::kUnknown;
  EncodeOptions options;
  std::vector<std::vector<uint8_t>> bytes;
};

// Both kinds made once from the same corpus pages, removed at exit.
struct Pages {
  fs::path root = fs::temp_directory_path() / ("velodoc-bench-deskew-" + std::to_string(::getpid()));
  KindPages kinds[2];

  Pages() {
    const fs::path scans = bench::CorpusFolder(VELODOC_CORPUS) / "scans";
    kinds[kG4].format = ImageFormat::kTiff;
    kinds[kG4].options.tiffCompression = kTiffCcittG4;
    kinds[kGreyJpeg].format = ImageFormat::kJpeg;
    kinds[kGreyJpeg].options.jpegQuality = DefaultProcessSettings().filesave.jpgquality;
    for (int k : {kG4, kGreyJpeg}) {
      kinds[k].folder = root / kKindNames[k];
      fs::create_directories(kinds[k].folder);
    }
    ImageDecoder decoder;
    for (const bench::ManifestRow& row : bench::ReadManifest(scans)) {
      if (kinds[kG4].bytes.size() >= kMostPages) break;
      if (row.Get("mode") != "1-bit" || row.Get("dpi") != "300") continue;
      std::vector<uint8_t> data;
      BmpImage page;
      const fs::path source = scans / PathFromUtf8(row.Get("file"));
      if (!ReadFileBytes(source, data, kReadLimit) || !decoder.Decode(data, ImageFormatOfName(source), page))
        continue;
      const BmpImage grey = OnA4Page(page, false);
      Add(kG4, source, BilevelOf(grey));
      Add(kGreyJpeg, source, grey);
    }
  }
  ~Pages() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void Add(int kind, const fs::path& source, const BmpImage& page) {
    KindPages& k = kinds[kind];
    std::vector<uint8_t> out;
    if (page.Empty() || !EncodeImage(page.View(), k.format, k.options, out)) std::abort();
    fs::path name = source.filename();
    name.replace_extension(kind == kG4 ? ".tif" : ".jpg");
    if (!WriteFileBytesAtomically(k.folder / name, out.data(), out.size())) std::abort();
    k.bytes.push_back(std::move(out));
  }
};

const Pages& ThePages() {
  static const Pages pages;
  return pages;
}

std::map<std::string, std::vector<double>> g_msPerPage;  // by benchmark and kind, every repetition

void BM_Floor(benchmark::State& state) {
  const auto kind = static_cast<int>(state.range(0));
  const KindPages& pages = ThePages().kinds[kind];
  if (pages.bytes.empty()) {
    state.SkipWithError("no corpus pages");
    return;
  }
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::vector<uint8_t>& file : pages.bytes)
      bench::DecodeAndEncode(state, file, pages.format, pages.options);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    g_msPerPage[std::string("floor/") + kKindNames[kind]].push_back(ms /
                                                                    static_cast<double>(pages.bytes.size()));
  }
  state.SetLabel(kKindNames[kind]);
}

void BM_Deskew(benchmark::State& state) {
  const auto kind = static_cast<int>(state.range(0));
  const Pages& all = ThePages();
  const KindPages& pages = all.kinds[kind];
  if (pages.bytes.empty()) {
    state.SkipWithError("no corpus pages");
    return;
  }
  ProcessSettings& settings = TheProcessSettings();
  settings = DefaultProcessSettings();
  settings.EnableOnly(0);
  settings.edgeop.choice = 0;
  settings.SetEnableFlag(kOpDeskew, 1);
  ResetOperationOrder(OperationOrder());
  std::unique_ptr<IPageEngineFactory> engines = MakeProgramEngineFactory();
  BatchControllerOptions options;
  options.requireOperation = false;
  options.processorCount = 1;
  options.appName = "bench_deskew_floor";
  const auto count = static_cast<int>(pages.bytes.size());
  for (auto _ : state) {
    const bench::TimedBatch run =
        bench::RunTimedBatch(state, *engines, pages.folder, all.root / "out", 1, options);
    if (run.processed != count || run.failed != 0) state.SkipWithError("pages lost");
    g_msPerPage[std::string("deskew/") + kKindNames[kind]].push_back(1000.0 * run.seconds / count);
  }
  state.SetLabel(kKindNames[kind]);
}

void BM_LineSegments(benchmark::State& state) {
  const auto kind = static_cast<int>(state.range(0));
  const KindPages& pages = ThePages().kinds[kind];
  std::vector<bench::CorpusPage> loaded;
  for (const fs::directory_entry& e : fs::directory_iterator(pages.folder)) {
    bench::CorpusPage page;
    if (bench::LoadCorpusPage(e.path(), page)) loaded.push_back(std::move(page));
  }
  if (loaded.empty()) {
    state.SkipWithError("no corpus pages");
    return;
  }
  std::vector<DetectedSegment> segments;
  for (auto _ : state) {
    for (const bench::CorpusPage& page : loaded) {
      const LineSkewRequest r = LineSkewRequestOver(ReaderViewOf(page.grey), 0.05f);
      FindVotedLineSegments(r.page.gray, r.page.width, r.page.height, page.dpi, r.minLengthMm, r.margin,
                            segments);
      benchmark::DoNotOptimize(segments.data());
    }
  }
  state.counters["ms_a_page"] =
      benchmark::Counter(static_cast<double>(loaded.size()) / 1000.0,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(kKindNames[kind]);
}

BENCHMARK(BM_Floor)->Arg(kG4)->Arg(kGreyJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Deskew)->Arg(kG4)->Arg(kGreyJpeg)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LineSegments)->Arg(kG4)->Arg(kGreyJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const velodoc::Pages& pages = velodoc::ThePages();
  if (pages.kinds[velodoc::kG4].bytes.empty())
    std::fprintf(stderr, "no 1-bit corpus pages (set VELODOC_CORPUS): every benchmark is skipped\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  using velodoc::g_msPerPage;
  const double goals[] = {4.0, 3.0};
  for (int k : {velodoc::kG4, velodoc::kGreyJpeg}) {
    const std::string name = velodoc::kKindNames[k];
    const double floor = velodoc::bench::Median(g_msPerPage["floor/" + name]);
    const double deskew = velodoc::bench::Median(g_msPerPage["deskew/" + name]);
    if (floor <= 0 || deskew <= 0) continue;
    std::printf(
        "%s, %zu pages: floor %.1f ms a page, deskew batch %.1f ms a page, %.2f x the floor (goal <= %.0f)\n",
        name.c_str(), pages.kinds[k].bytes.size(), floor, deskew, deskew / floor, goals[k]);
  }
  return 0;
}
