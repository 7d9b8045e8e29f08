// The folder difference's listing and matching of two trees of 20,000
// files, and drawing the archive seal for an A4 page.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/Files.h"
#include "engine/ImageProcessor.h"
#include "tools/FolderDifference.h"

namespace velodoc {
namespace {

// A and B, both named "scan", each with `files` empty images in 100
// subfolders; B lacks every `missingEvery`-th file of A (0: none).
struct DiffTrees {
  fs::path root;
  DiffTrees(int files, int missingEvery) {
    root = fs::temp_directory_path() / ("velodoc_diffbench_" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (int i = 0; i < files; ++i) {
      const std::string sub = "s" + std::to_string(i % 100), name = "p" + std::to_string(i) + ".jpg";
      for (const char* side : {"a", "b"}) {
        if (side[0] == 'b' && missingEvery > 0 && i % missingEvery == 0) continue;
        const fs::path folder = root / side / "scan" / sub;
        fs::create_directories(folder);
        std::ofstream(folder / name).put('x');
      }
    }
  }
  ~DiffTrees() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string A() const { return PathToUtf8(root / "a" / "scan"); }
  std::string B() const { return PathToUtf8(root / "b" / "scan"); }
};

void BM_FolderDifferenceListAndMatch(benchmark::State& state) {
  const DiffTrees trees(static_cast<int>(state.range(0)), 0);
  const std::string c = PathToUtf8(trees.root / "c");
  fs::create_directories(c);
  for (auto _ : state) {
    CFileFinder finderA, finderB;
    const FolderDifferenceResult r = RunFolderDifference(trees.A(), trees.B(), c, finderA, finderB);
    if (r.onlyInA != 0) state.SkipWithError("unexpected difference");
    benchmark::DoNotOptimize(r.copied);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_FolderDifferenceListAndMatch)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DrawArchiveSeal(benchmark::State& state) {
  const SealSettings settings;
  const SealGeometry layout = SealLayout(2480, 300, settings, kSealTwoColumns);
  for (auto _ : state) {
    CImageProcessor engine;
    engine.Seal().archivePrefix = "Q1-WS";
    engine.Seal().archiveVolume = 12;
    engine.Seal().archiveSerial = 3;
    benchmark::DoNotOptimize(engine.DrawArchiveSeal(settings, layout));
  }
}
BENCHMARK(BM_DrawArchiveSeal)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velodoc
