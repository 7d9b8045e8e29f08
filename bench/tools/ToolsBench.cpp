// The batch tools against the image file kit's own floor, one worker each:
//   - cutting a 4960 x 3508 colour JPEG in half at the middle, against the
//     kit's decode and the encodes of both halves;
//   - merging 100 A4 colour JPEGs into one multi-page TIFF, against decoding
//     each and appending it, with the growth of the peak resident memory;
//   - measuring 2,000 A4 JPEGs (one of them damaged) for the page-size
//     statistics, against a full decode of each, checking that every row is
//     the one a full decode gives; with ImageMagick's identify on the same
//     files beside it when it is installed.
// Run by hand: bench_tools [--benchmark_filter=...]. Pages are generated
// under the temporary folder and removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bench/imagefile/ScanPage.h"
#include "core/Files.h"
#include "core/ProcessSettings.h"
#include "platform/imagefile/ImageFile.h"
#include "tools/MultiPageTiff.h"
#include "tools/PageSizeStats.h"
#include "tools/SplitTools.h"

extern char** environ;

using namespace velodoc;

namespace {

constexpr int kMergePages = 100;
constexpr int kMeasuredFiles = 2000;
constexpr uint64_t kReadLimit = uint64_t{1} << 30;

// The folders of the benchmarks, made once.
struct Fixture {
  fs::path root;
  fs::path a3Folder, mergeFolder, measureFolder, out;
  std::vector<fs::path> measured;  // the measured files, in name order
  std::vector<uint8_t> a4Jpeg;
  int quality = DefaultProcessSettings().filesave.jpgquality;

  Fixture() {
    root = fs::temp_directory_path() / ("velodoc_bench_tools_" + std::to_string(::getpid()));
    a3Folder = root / "a3";
    mergeFolder = root / "merge";
    measureFolder = root / "measure";
    out = root / "out";
    for (const fs::path& p : {a3Folder, mergeFolder, measureFolder, out}) fs::create_directories(p);

    const BmpImage& a4 = ScanLikePage();
    EncodeOptions options;
    options.jpegQuality = quality;
    EncodeImage(a4.View(), ImageFormat::kJpeg, options, a4Jpeg);

    // Two A4 pages side by side: a landscape A3 scan.
    BmpImage a3;
    a3.Allocate(2 * kScanPageWidth, kScanPageHeight, 24, {}, kScanPageDpi, kScanPageDpi);
    for (int y = 0; y < kScanPageHeight; ++y)
      for (int half = 0; half < 2; ++half)
        std::memcpy(a3.Row(y) + static_cast<size_t>(half) * kScanPageWidth * 3, a4.Row(y),
                    static_cast<size_t>(kScanPageWidth) * 3);
    SaveImage(a3.View(), ImageFormat::kJpeg, options, a3Folder / "a3.jpg");

    WriteFileBytesAtomically(mergeFolder / "page0000.jpg", a4Jpeg.data(), a4Jpeg.size());
    for (int i = 1; i < kMergePages; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "page%04d.jpg", i);
      fs::create_hard_link(mergeFolder / "page0000.jpg", mergeFolder / name);
    }
    // The measured set: hard links of one page, and a damaged file.
    WriteFileBytesAtomically(measureFolder / "page0000.jpg", a4Jpeg.data(), a4Jpeg.size());
    for (int i = 1; i < kMeasuredFiles - 1; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "page%04d.jpg", i);
      fs::create_hard_link(measureFolder / "page0000.jpg", measureFolder / name);
    }
    WriteFileBytesAtomically(measureFolder / "page9999.jpg", a4Jpeg.data(), a4Jpeg.size() / 3);
    for (const auto& e : fs::directory_iterator(measureFolder)) measured.push_back(e.path());
    std::sort(measured.begin(), measured.end());
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// Waits for a run's end.
class WaitingSink : public IToolRunSink {
 public:
  void OnProgress(int, int) override {}
  void OnEnd(const std::string&, bool) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_ended = true;
    m_cv.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_cv.wait(lock, [this] { return m_ended; });
    m_ended = false;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_ended = false;
};

ToolRunRequest RequestFor(const fs::path& source) {
  ToolRunRequest request;
  request.source = PathToUtf8(source);
  request.destination = PathToUtf8(TheFixture().out);
  return request;
}

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
long StatusKb(const char* key) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kb = 0;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, key, n) == 0 && line[n] == ':') kb = std::atol(line + n + 1);
  std::fclose(status);
  return kb;
}

// Starts the peak resident memory afresh from the memory now resident.
void ResetPeakRss() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// ---- Cutting in half ----

void BM_CutInHalf_Tool(benchmark::State& state) {
  Fixture& f = TheFixture();
  HalfCutOptions options;
  options.settings = DefaultProcessSettings();
  CToolRun run;
  WaitingSink sink;
  for (auto _ : state) {
    if (StartHalfCut(run, RequestFor(f.a3Folder), options, sink) != ToolRunStart::kStarted)
      state.SkipWithError("start");
    sink.Wait();
    run.Join();
  }
  if (!run.FailedItems().empty()) state.SkipWithError("a half failed");
}

void BM_CutInHalf_Floor(benchmark::State& state) {
  Fixture& f = TheFixture();
  EncodeOptions options;
  options.jpegQuality = f.quality;
  for (auto _ : state) {
    std::vector<uint8_t> bytes;
    ImageDecoder decoder;
    BmpImage page;
    if (!ReadFileBytes(f.a3Folder / "a3.jpg", bytes, kReadLimit) ||
        !decoder.Decode(bytes, ImageFormat::kJpeg, page))
      state.SkipWithError("decode");
    BmpView half = page.View();
    half.width = page.Width() / 2;
    SaveImage(half, ImageFormat::kJpeg, options, f.out / "floorB.jpg");
    half.pixels = page.Row(0) + static_cast<size_t>(half.width) * 3;
    SaveImage(half, ImageFormat::kJpeg, options, f.out / "floorA.jpg");
  }
}

// ---- Merging into a multi-page TIFF ----

MultiPageTiffOptions MergeOptions() {
  return MultiPageTiffOptions{1, TheFixture().quality};  // JPEG pages, as "tiffcompress" 1 asks
}

void BM_MergeTiff_Tool(benchmark::State& state) {
  Fixture& f = TheFixture();
  ResetPeakRss();
  const long before = StatusKb("VmRSS");
  CToolRun run;
  WaitingSink sink;
  for (auto _ : state) {
    if (StartMultiPageTiff(run, RequestFor(f.mergeFolder), MergeOptions(), sink) != ToolRunStart::kStarted)
      state.SkipWithError("start");
    sink.Wait();
    run.Join();
  }
  state.counters["peak_rss_growth_MB"] = static_cast<double>(StatusKb("VmHWM") - before) / 1024.0;
  state.counters["page_MB"] = static_cast<double>(ScanLikePage().pixels.size()) / (1024.0 * 1024.0);
}

void BM_MergeTiff_Floor(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(f.mergeFolder)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  EncodeOptions options;
  options.tiffCompression = kTiffJpeg;
  options.jpegQuality = f.quality;
  for (auto _ : state) {
    TiffPageWriter writer;
    writer.Open(f.out / "floor.tif");
    std::vector<uint8_t> bytes;
    ImageDecoder decoder;
    BmpImage page;
    for (const fs::path& file : files) {
      if (!ReadFileBytes(file, bytes, kReadLimit) || !decoder.Decode(bytes, ImageFormat::kJpeg, page))
        state.SkipWithError("decode");
      writer.AppendPage(page.View(), options);
    }
    if (!writer.Close()) state.SkipWithError("close");
  }
}

// ---- Measuring page sizes ----

// What a full decode gives each file, as the statistics would put it.
std::vector<SizeStatEntry> FullDecodeRows(const std::vector<fs::path>& files) {
  std::vector<SizeStatEntry> rows;
  std::vector<uint8_t> bytes;
  ImageDecoder decoder;
  BmpImage page;
  for (const fs::path& file : files) {
    SizeStatEntry e;
    e.name = PathToUtf8(file.filename());
    e.type = "JPG";
    if (ReadFileBytes(file, bytes, kReadLimit) && decoder.Decode(bytes, ImageFormat::kJpeg, page)) {
      e.width = page.Width();
      e.height = page.Height();
      e.xDpi = decoder.XDpiStored() ? decoder.XDpi() : kUnstoredDpi;
      e.yDpi = decoder.YDpiStored() ? decoder.YDpi() : kUnstoredDpi;
    }
    e.sizeClass = ClassifyPageSize(e.width, e.height, e.xDpi, PageSizeOptions{});
    rows.push_back(e);
  }
  return rows;
}

std::vector<SizeStatEntry> g_fullRows;

void BM_MeasurePages_Tool(benchmark::State& state) {
  Fixture& f = TheFixture();
  CPageSizeStatistics tool;
  WaitingSink sink;
  for (auto _ : state) {
    if (tool.Start(RequestFor(f.measureFolder), PageSizeOptions{}, sink) != ToolRunStart::kStarted)
      state.SkipWithError("start");
    sink.Wait();
    tool.Run().Join();
    fs::remove(PathFromUtf8(tool.ReportPath()));
  }
  // Every row as the full decode gives it (run after the floor).
  int differ = 0;
  const std::vector<SizeStatEntry>& rows = tool.Entries();
  for (size_t i = 0; i < rows.size() && i < g_fullRows.size(); ++i) {
    const SizeStatEntry &a = rows[i], &b = g_fullRows[i];
    differ += a.name != b.name || a.width != b.width || a.height != b.height || a.xDpi != b.xDpi ||
              a.yDpi != b.yDpi || a.sizeClass != b.sizeClass;
  }
  state.counters["rows"] = static_cast<double>(rows.size());
  state.counters["rows_unlike_full_decode"] =
      differ + std::abs(static_cast<int>(rows.size() - g_fullRows.size()));
  state.counters["damaged_row_0X0"] = !rows.empty() && rows.back().width == 0 && rows.back().height == 0;
}

void BM_MeasurePages_FullDecode(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) g_fullRows = FullDecodeRows(f.measured);
}

// ImageMagick's identify over the same files, one process; skipped when it
// is not installed.
void BM_MeasurePages_Identify(benchmark::State& state) {
  Fixture& f = TheFixture();
  std::vector<std::string> args = {"identify", "-format", "%f,%wX%h,%y,%x\n"};
  for (const fs::path& file : f.measured) args.push_back(PathToUtf8(file));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "identify", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) == 127) {
      state.SkipWithError("identify is not installed");
      break;
    }
  }
}

}  // namespace

BENCHMARK(BM_MergeTiff_Tool)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_MergeTiff_Floor)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CutInHalf_Tool)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CutInHalf_Floor)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_MeasurePages_FullDecode)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MeasurePages_Tool)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MeasurePages_Identify)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
