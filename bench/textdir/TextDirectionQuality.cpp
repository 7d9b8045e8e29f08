// textdir_quality [--corpus DIR] [--threads N] [--verbose]: what the upright
// rotation by text direction (operation 0x4000, default settings) does with
// real pages lying in each of the four orientations. Every page of the
// corpus is first set upright by its manifest (orient_deg: the page is stored
// turned that far counter-clockwise), then turned 0, 90, 180 and 270 degrees
// clockwise and decided on; for each orientation the tool counts the pages
// the operation turns back upright, the pages it leaves as they are and the
// pages it turns wrongly (for an upright page: left upright, or turned).
// "zh/" holds Chinese pages; "scans/" holds pages without Chinese text, where
// the score has no strokes to count and a turn is always a wrong one. The
// counts are given for all pages and for each half of the corpus split by a
// hash of the file name.
// Run by hand; the corpus is not part of the repository (default: the folder
// beside it, or $VELODOC_CORPUS; absent: nothing to measure, exit code 0).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "analysis/TextDirectionAnalyzer.h"
#include "bench/CorpusPages.h"
#include "core/Files.h"
#include "core/ProcessSettings.h"
#include "imaging/Rotation.h"

namespace fs = std::filesystem;

namespace velodoc {
namespace {

constexpr int kLying[] = {0, 90, 180, 270};  // clockwise turns applied to the upright page

struct Sample {
  std::string file;
  int orient = 0;  // stored turned this far counter-clockwise
};

struct Outcome {
  int width = 0, height = 0, dpi = 0;
  bool loaded = false;
  TextDirectionScores scores[4]{};
  int applied[4]{};  // the operation's turn, degrees clockwise
  double seconds = 0.0;
};

// The manifest's pages with their orientation (rows without one are left out).
std::vector<Sample> ReadSamples(const fs::path& folder) {
  std::vector<Sample> pages;
  for (const bench::ManifestRow& row : bench::ReadManifest(folder)) {
    if (row.cells.count("orient_deg") == 0) continue;
    pages.push_back({row.Get("file"), std::atoi(row.Get("orient_deg").c_str())});
  }
  return pages;
}

Outcome Measure(const fs::path& path, int orient) {
  Outcome o;
  bench::CorpusPage page;
  if (!bench::LoadCorpusPage(path, page)) return o;
  const ImageBuffer& grey = page.grey;
  o.loaded = true;
  o.width = grey.width;
  o.height = grey.height;
  o.dpi = page.dpi;
  ImageBuffer upright;
  TurnQuarter(grey.Data(), grey.width, grey.height, 8, orient, upright);
  const ProcessSettings settings = DefaultProcessSettings();
  for (int i = 0; i < 4; ++i) {
    ImageBuffer lying;
    TurnQuarter(upright.Data(), upright.width, upright.height, 8, kLying[i], lying);
    // The default threshold is the fixed one, so a colour page decides on its
    // grey plane alone.
    const PageView view{
        lying.Data(), nullptr, lying.width, lying.height, 8, page.dpi, path.filename().string()};
    const auto start = std::chrono::steady_clock::now();
    const TextDirectionDecision d = DecideTextDirection(view, settings.rotatetextdirect);
    o.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.scores[i] = d.scores;
    o.applied[i] = ClockwiseDegrees(d.angle);
  }
  return o;
}

enum Verdict { kUpright, kLeft, kWrong };

// The half of the corpus a page belongs to: the low bit of the FNV-1a hash of
// its file name (the turn's guard was fitted on half 0 and checked on half 1).
int HashHalf(const std::string& name) {
  uint32_t hash = 2166136261u;
  for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return static_cast<int>(hash & 1u);
}

void PrintCounts(const char* what, const int (&counts)[4][3]) {
  std::printf("  %-10s lying (clockwise)  upright  left  wrong\n", what);
  for (int k = 0; k < 4; ++k)
    std::printf("  %10s %3d               %7d %5d %6d\n", "", kLying[k], counts[k][kUpright],
                counts[k][kLeft], counts[k][kWrong]);
}

Verdict Judge(int lying, int applied) {
  if ((lying + applied) % 360 == 0) return kUpright;
  return applied == 0 ? kLeft : kWrong;
}

int Run(const fs::path& corpus, int threads, bool verbose) {
  int folders = 0;
  for (const char* sub : {"zh", "scans"}) {
    const fs::path folder = corpus / sub;
    const std::vector<Sample> pages = ReadSamples(folder);
    if (pages.empty()) {
      std::printf("%s: no pages (absent)\n", folder.string().c_str());
      continue;
    }
    ++folders;
    std::vector<Outcome> outcomes(pages.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (size_t i; (i = next++) < pages.size();)
          outcomes[i] = Measure(folder / pages[i].file, pages[i].orient);
      });
    }
    for (auto& t : pool) t.join();

    int counts[4][3] = {};
    int halfCounts[2][4][3] = {};  // by HashHalf of the file name
    int measured = 0;
    double seconds = 0.0;
    std::printf("\n%s (%zu pages)\n", folder.string().c_str(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      const Outcome& o = outcomes[i];
      if (!o.loaded) {
        std::printf("  %-44s cannot be decoded\n", pages[i].file.c_str());
        continue;
      }
      ++measured;
      seconds += o.seconds;
      std::string line;
      bool wrong = false;
      for (int k = 0; k < 4; ++k) {
        const Verdict v = Judge(kLying[k], o.applied[k]);
        ++counts[k][v];
        ++halfCounts[HashHalf(pages[i].file)][k][v];
        wrong = wrong || v == kWrong;
        char cell[96];
        std::snprintf(cell, sizeof cell, "  %3d:%d,%d,%d,%d->%d%s", kLying[k], o.scores[k][0], o.scores[k][1],
                      o.scores[k][2], o.scores[k][3], o.applied[k],
                      v == kUpright ? "" : (v == kLeft ? " left" : " WRONG"));
        line += cell;
      }
      if (verbose || wrong || std::strcmp(sub, "zh") == 0)
        std::printf("  %-44s %5dx%-5d %4d dpi%s\n", pages[i].file.c_str(), o.width, o.height, o.dpi,
                    line.c_str());
    }
    PrintCounts("all pages", counts);
    PrintCounts("half 0", halfCounts[0]);
    PrintCounts("half 1", halfCounts[1]);
    std::printf("  %d pages, %.3f s per decision (four scores, %d threads sharing the cores)\n", measured,
                measured ? seconds / (4.0 * measured) : 0.0, threads);
  }
  (void)folders;
  return 0;
}

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  fs::path corpus = velodoc::bench::CorpusFolder(VELODOC_CORPUS);
  int threads = 4;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--corpus" && i + 1 < argc) {
      corpus = velodoc::PathFromUtf8(argv[++i]);
    } else if (a == "--threads" && i + 1 < argc) {
      threads = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--verbose") {
      verbose = true;
    } else {
      std::fprintf(stderr, "usage: textdir_quality [--corpus DIR] [--threads N] [--verbose]\n");
      return 2;
    }
  }
  return velodoc::Run(corpus, threads, verbose);
}
