// edge_quality [--corpus DIR] [--checkscale P] [--verbose]: how often the
// white-border cut (default settings, or cutwhite.checkscale P) finds the content box of a page within 1 mm
// on every side. Each real page of the corpus (every file its MANIFEST.tsv lists) has its content cut out and
// placed on white paper with known margins (40 to 400 px at 300 DPI, scaled to the page's resolution), once
// clean and once with 5 to 30 dust specks of 1 to 4 px in the margins. The plain trim (the bounding box of
// every pixel that is not white, as the common trim tools take it) is measured on the same pages for
// comparison. Run by hand; the corpus is not part of the repository (absent: nothing to measure, exit code
// 0).
//
// The content of a page: the union of the boxes of its dark components (grey
// below the page's Otsu threshold) that are at least 0.5 mm on a side and do
// not touch the page's edge (scanner beds and cut-off borders). The placed page
// holds exactly that part of the page, so the truth is known to the pixel.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "analysis/Components.h"
#include "analysis/ContentEdges.h"
#include "analysis/WhiteBorders.h"
#include "bench/CorpusPages.h"
#include "core/Files.h"
#include "core/ProcessSettings.h"
#include "imaging/PixelOps.h"

namespace fs = std::filesystem;

namespace velodoc {
namespace {

// The content box of a page (see the top of this file).
ContentEdges TruthBox(const ImageBuffer& grey, int dpi) {
  ContentEdges box;
  const int t = OtsuThresholdGray(grey.Data(), grey.width, grey.height);
  ComponentList<ComponentRecordA> list;
  list.KeepPointsUpTo(0);
  LabelComponents(list, grey.width, grey.height, DarkBelow{grey.Data(), grey.Stride(), t});
  MeasureComponentBoxes(list);
  const int minSide = std::max(1, static_cast<int>(0.5 / 25.4 * dpi));
  for (const ComponentRecordA& r : list) {
    if (std::max(r.Width(), r.Height()) < minSide) continue;
    if (r.left == 0 || r.top == 0 || r.right == grey.width - 1 || r.bottom == grey.height - 1) continue;
    if (!box.Found()) {
      box = ContentEdges{r.left, r.right, r.top, r.bottom};
      continue;
    }
    box.left = std::min(box.left, r.left);
    box.right = std::max(box.right, r.right);
    box.first = std::min(box.first, r.top);
    box.last = std::max(box.last, r.bottom);
  }
  return box;
}

// The bounding box of every pixel whose grey is below 250.
ContentEdges Trim(const ImageBuffer& page) {
  ContentSearch search;
  search.checkScale = 0.0f;
  search.thresholdType = 1;
  search.threshold = 250;
  return FindContentEdges(page.Data(), page.width, page.height, page.bitCount, search);
}

struct Placed {
  ImageBuffer page;
  ContentEdges truth;
};

// The page's content on white paper with random margins; dusty: with specks
// in the margins.
Placed Place(const ImageBuffer& source, const ContentEdges& box, int dpi, bool dusty, unsigned seed) {
  std::mt19937 rng(seed);
  const double scale = dpi / 300.0;
  std::uniform_int_distribution<int> margin(static_cast<int>(40 * scale), static_cast<int>(400 * scale));
  const int l = margin(rng), r = margin(rng), t = margin(rng), b = margin(rng);
  Placed p;
  p.page = ImageBuffer(box.Width() + l + r, box.Height() + t + b, source.bitCount, 255);
  p.page.xDpi = p.page.yDpi = dpi;
  CopyPageWindow(source.Data(), source.width, source.height, source.bitCount, box.left - l, box.first - b,
                 p.page);
  // Only the box came along: the rest is white paper.
  for (int y = 0; y < p.page.height; ++y) {
    uint8_t* row = p.page.Row(y);
    const bool inRows = y >= b && y < b + box.Height();
    for (int x = 0; x < p.page.width; ++x) {
      if (inRows && x >= l && x < l + box.Width()) continue;
      if (source.bitCount == 24)
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 255;
      else
        row[x] = 255;
    }
  }
  p.truth = ContentEdges{l, l + box.Width() - 1, b, b + box.Height() - 1};
  if (dusty) {
    std::uniform_int_distribution<int> count(5, 30), side(1, 4);
    std::uniform_int_distribution<int> xs(0, p.page.width - 1), ys(0, p.page.height - 1);
    for (int n = count(rng), placed = 0; placed < n;) {
      const int s = side(rng), x = xs(rng), y = ys(rng);
      if (x + s > p.page.width || y + s > p.page.height) continue;
      const bool meetsBox =
          x + s > p.truth.left && x <= p.truth.right && y + s > p.truth.first && y <= p.truth.last;
      if (meetsBox) continue;
      for (int yy = y; yy < y + s; ++yy)
        for (int xx = x; xx < x + s; ++xx) {
          uint8_t* px = p.page.Row(yy) + (source.bitCount == 24 ? 3 * xx : xx);
          px[0] = 0;
          if (source.bitCount == 24) px[1] = px[2] = 0;
        }
      ++placed;
    }
  }
  return p;
}

// Signed errors in pixels, positive where the found side lies inside the truth.
struct SideErrors {
  int left, right, top, bottom;
  int Worst() const { return std::max({std::abs(left), std::abs(right), std::abs(top), std::abs(bottom)}); }
};

SideErrors ErrorsOf(const ContentEdges& found, const ContentEdges& truth) {
  if (!found.Found()) return {1 << 20, 1 << 20, 1 << 20, 1 << 20};
  return {found.left - truth.left, truth.right - found.right, truth.last - found.last,
          found.first - truth.first};
}

struct Tally {
  int pages = 0;
  int cut = 0;
  int trim = 0;
  int inside = 0;   // misses with a side found inside the content only
  int outside = 0;  // misses with a side found outside it (dust taken for content)
};

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  using namespace velodoc;
  fs::path corpus = fs::path(VELODOC_CORPUS);
  bool verbose = false;
  ContentSearch search = ContentSearchFrom(DefaultProcessSettings().cutwhite);
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--corpus") && i + 1 < argc)
      corpus = PathFromUtf8(argv[++i]);
    else if (!std::strcmp(argv[i], "--checkscale") && i + 1 < argc)
      search.checkScale = static_cast<float>(std::atof(argv[++i]));
    else if (!std::strcmp(argv[i], "--verbose"))
      verbose = true;
    else {
      std::fprintf(stderr, "usage: edge_quality [--corpus DIR] [--checkscale P] [--verbose]\n");
      return 2;
    }
  }
  Tally clean, dusty;
  std::vector<std::string> misses;
  unsigned seed = 1;
  int skipped = 0;
  for (const char* folder : {"scans", "zh"}) {
    const fs::path dir = corpus / folder;
    for (const bench::ManifestRow& row : bench::ReadManifest(dir)) {
      const std::string file = row.Get("file");
      bench::CorpusPage page;
      if (!bench::LoadCorpusPage(dir / PathFromUtf8(file), page)) {
        std::printf("skipped %s/%s: cannot decode\n", folder, file.c_str());
        ++skipped;
        continue;
      }
      const ImageBuffer &grey = page.grey, &colour = page.colour;
      const int dpi = page.dpi;
      const ContentEdges box = TruthBox(grey, dpi);
      if (!box.Found()) {
        std::printf("skipped %s/%s: no content\n", folder, file.c_str());
        ++skipped;
        continue;
      }
      const ImageBuffer& source = colour.Empty() ? grey : colour;
      const int mm = static_cast<int>(std::floor(dpi / 25.4));  // 1 mm in whole pixels
      for (const bool withDust : {false, true}) {
        const Placed p = Place(source, box, dpi, withDust, seed++);
        const ContentEdges found =
            FindContentEdges(p.page.Data(), p.page.width, p.page.height, p.page.bitCount, search);
        const SideErrors cut = ErrorsOf(found, p.truth);
        const SideErrors trim = ErrorsOf(Trim(p.page), p.truth);
        Tally& tally = withDust ? dusty : clean;
        ++tally.pages;
        tally.cut += cut.Worst() <= mm;
        tally.trim += trim.Worst() <= mm;
        char line[512];
        std::snprintf(
            line, sizeof line, "%s %s/%s %dx%d %d dpi: cut off by L %+.1f R %+.1f T %+.1f B %+.1f mm",
            withDust ? "dusty" : "clean", folder, file.c_str(), p.page.width, p.page.height, dpi,
            cut.left * 25.4 / dpi, cut.right * 25.4 / dpi, cut.top * 25.4 / dpi, cut.bottom * 25.4 / dpi);
        if (!found.Found())
          std::snprintf(line, sizeof line, "%s %s/%s: the cut finds no content", withDust ? "dusty" : "clean",
                        folder, file.c_str());
        if (cut.Worst() > mm) {
          misses.push_back(line);
          const bool out = std::min({cut.left, cut.right, cut.top, cut.bottom}) < -mm;
          ++(out ? tally.outside : tally.inside);
        } else if (verbose)
          std::printf("%s\n", line);
      }
    }
  }
  if (clean.pages == 0) {
    std::printf("edge_quality: no corpus pages under %s\n", corpus.string().c_str());
    return 0;
  }
  std::printf("\nwithin 1 mm on every side (positive errors: the side found inside the content)\n");
  std::printf("%-18s %16s %16s\n", "", "clean", "dusty");
  const auto row = [&](const char* name, int Tally::*field) {
    std::printf("%-18s %7d/%-3d %4.0f%% %7d/%-3d %4.0f%%\n", name, clean.*field, clean.pages,
                100.0 * (clean.*field) / clean.pages, dusty.*field, dusty.pages,
                100.0 * (dusty.*field) / dusty.pages);
  };
  row("white-border cut", &Tally::cut);
  row("plain trim", &Tally::trim);
  std::printf(
      "check scale %.1f %%; misses with the cut inside the content: clean %d, dusty %d; outside: clean %d, "
      "dusty %d\n",
      search.checkScale, clean.inside, dusty.inside, clean.outside, dusty.outside);
  if (skipped) std::printf("%d file(s) skipped\n", skipped);
  std::printf("\nmisses of the cut:\n");
  for (const std::string& m : misses) std::printf("  %s\n", m.c_str());
  return 0;
}
