// The TWAIN layer's costs: the virtual scanner's file transfer of 300-DPI A4
// colour pages against the file kit's decode and encode of the same page; a
// memory transfer's own allocations against the page it carries; and the
// SANE source on SANE's "test" backend against scanimage set alike (whole
// processes, scan_probe against scanimage).
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "../imagefile/DecodeEncode.h"
#include "../imagefile/ScanPage.h"
#include "bench/common/TempFolder.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "platform/twain/VirtualSource.h"
#include "scan/twain/SourceSession.h"

namespace velodoc {
namespace {

namespace fs = std::filesystem;

// Times scanning two ways: batches pulled in-process from a virtual TWAIN source, and SANE scans
// run as shell commands. One in-memory JPEG page feeds both the decode-and-encode floor and the
// folder that the virtual source serves, so those figures concern the same picture. A transfer
// benchmark builds a rig, picks the transfer mechanism, then runs batches and empties the output
// folder with the clock stopped. The memory benchmark also swaps the DSM's allocation entry for a
// recording one while it runs.
constexpr int kBatch = 4;

using Folder = bench::TempFolder;

const std::vector<uint8_t>& PageJpeg() {
  static const std::vector<uint8_t> file = [] {
    std::vector<uint8_t> out;
    EncodeImage(ScanLikePage().View(), ImageFormat::kJpeg, {}, out);
    return out;
  }();
  return file;
}

// One iteration is one page here, while the transfer benchmarks count kBatch pages an iteration;
// items per second is the figure to compare.
void BM_DecodeEncodeFloor(benchmark::State& state) {
  for (auto _ : state) bench::DecodeAndEncode(state, PageJpeg(), ImageFormat::kJpeg, {});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeEncodeFloor)->Unit(benchmark::kMillisecond);

// The virtual scanner over a folder holding the page as JPEG.
struct VirtualRig {
  // Declared before the app, so the folders are destroyed after it.
  Folder pages, out;
  std::unique_ptr<TwainAppCMD> app;
  VirtualRig() {
    // The temporary stream closes at the end of the statement, so the page is complete on disk
    // before the source is opened.
    std::ofstream(pages.path / "page.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(PageJpeg().data()),
               static_cast<std::streamsize>(PageJpeg().size()));
    // The provider captures a copy of the path, not the rig, so it holds no pointer into this
    // object.
    const fs::path dir = pages.path;
    twain::SetSourceProviders(
        {[dir] { return std::vector<twain::SourceEntry>{twain::VirtualSourceEntry(dir)}; }});
    twain::SetDefaultSourceFolder(out.path);
    app = std::make_unique<TwainAppCMD>(nullptr);
    app->OpenDsm();
    app->OpenSource(static_cast<int32_t>(app->m_DataSources.at(0).Id));
    app->m_SavePath = PathToUtf8(out.path);
    // Four pages are asked for although the folder holds one file; the benchmarks check that four
    // arrive.
    app->SetCapabilityOneValue(CAP_XFERCOUNT, kBatch, TWTY_INT16);
  }
  ~VirtualRig() {
    app->CloseDsm();
    twain::ResetSourceProviders();
  }
  void Clear() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out.path)) fs::remove(e.path(), ec);
  }
};

void BM_VirtualFileTransfer(benchmark::State& state) {
  VirtualRig rig;
  rig.app->SetCapabilityOneValue(ICAP_XFERMECH, TWSX_FILE, TWTY_UINT16);
  rig.app->SetCapabilityOneValue(ICAP_IMAGEFILEFORMAT, TWFF_JFIF, TWTY_UINT16);
  for (auto _ : state) {
    // A fresh naming for each batch, so its lists count this batch's pages alone.
    FolderScanNaming naming(PathToUtf8(rig.out.path));
    RunSource(*rig.app, naming, {});
    if (naming.saved.size() != kBatch) state.SkipWithError("pages missing");
    state.PauseTiming();
    rig.Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_VirtualFileTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest block the application side asks for during a memory transfer.
std::atomic<TW_UINT32> g_largest{0};
// Must hold the real entry before CountingAllocate is installed, which calls through it without a
// check.
DSM_MEMALLOCATE g_allocate = nullptr;
TW_HANDLE CountingAllocate(TW_UINT32 size) {
  TW_UINT32 seen = g_largest;
  // A failed exchange reloads `seen`, so the test repeats against the newer value: with seen 100
  // and size 300, if another thread stores 500 first, the loop ends and 500 stays.
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
  return g_allocate(size);
}

void BM_VirtualMemoryTransfer(benchmark::State& state) {
  VirtualRig rig;
  rig.app->SetCapabilityOneValue(ICAP_XFERMECH, TWSX_MEMORY, TWTY_UINT16);
  g_allocate = reinterpret_cast<DSM_MEMALLOCATE>(DsmEntryPoints.DSM_MemAllocate);
  DsmEntryPoints.DSM_MemAllocate = reinterpret_cast<TW_MEMREF>(&CountingAllocate);
  // Reset on each entry, as the library may call this function several times while it settles the
  // iteration count.
  g_largest = 0;
  for (auto _ : state) {
    FolderScanNaming naming(PathToUtf8(rig.out.path));
    RunSource(*rig.app, naming, {});
    if (naming.opened.size() != kBatch) state.SkipWithError("pages missing");
    state.PauseTiming();
    rig.Clear();
    state.ResumeTiming();
  }
  // Put back before the rig's destructor closes the DSM and before another benchmark runs.
  DsmEntryPoints.DSM_MemAllocate = reinterpret_cast<TW_MEMREF>(g_allocate);
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["largest_app_block_bytes"] = static_cast<double>(g_largest.load());
  // Three bytes a pixel without row padding; 3LL makes the product 64-bit. A page of 2480 x 3508
  // pixels would give 26,099,520.
  state.counters["page_bytes"] = static_cast<double>(3LL * kScanPageWidth * kScanPageHeight);
}
BENCHMARK(BM_VirtualMemoryTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();

// SANE's test backend with a bed of 297 x 297 mm (A4's height both ways),
// colour at 300 DPI, one uncompressed TIFF page; each run a whole process.
struct SaneConfig {
  Folder dir, out;
  SaneConfig() {
    std::ofstream(dir.path / "dll.conf") << "test\n";
    std::ofstream(dir.path / "test.conf") << "number_of_devices 1\nmode Color\nresolution 300\n"
                                          << "geometry_min 0.0\ngeometry_max 297.0\ngeometry_quant 1.0\n"
                                          << "test-picture \"Color pattern\"\n";
  }
  // The subshell lets the exports and the outer redirection cover a whole && chain. Only a normal
  // exit with code 0 counts as success, so a process ended by a signal fails.
  bool Run(const std::string& command) {
    const std::string line = "(export SANE_CONFIG_DIR='" + dir.path.string() + "' VELODOC_SANE=1; " +
                             command + ") >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

void BM_SaneScanProbe(benchmark::State& state) {
  SaneConfig sane;
  const std::string probe = (fs::path(SCAN_PROBE)).string();
  for (auto _ : state) {
    if (!sane.Run("'" + probe +
                  "' --source 1 --pages 1 --dpi 300 --pixel 2 --format tif --xfer file --out '" +
                  sane.out.path.string() + "' && rm -f '" + sane.out.path.string() + "'/*.tif"))
      state.SkipWithError("scan_probe failed (is SANE's test backend installed?)");
  }
}
// The work happens in child processes, whose CPU time is not this process's own, so wall time is
// measured.
BENCHMARK(BM_SaneScanProbe)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SaneScanimage(benchmark::State& state) {
  SaneConfig sane;
  for (auto _ : state) {
    // The inner redirection overrides the /dev/null one for scanimage's output, and each run
    // overwrites the same page.tif.
    if (!sane.Run(
            "scanimage -d test:0 --mode Color --resolution 300 -l 0 -t 0 -x 297 -y 297 --format=tiff > '" +
            sane.out.path.string() + "/page.tif'"))
      state.SkipWithError("scanimage failed");
  }
}
BENCHMARK(BM_SaneScanimage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  velodoc::CLogger::Instance().SetThreshold(velodoc::kLogWarn);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
