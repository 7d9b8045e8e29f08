// cleanup_quality [--corpus DIR] [--cases N] [--verbose]
//
// How the border, stain and hole removers do on the real pages of the shared
// corpus (every file of scans/ and zh/ MANIFEST.tsv), each with the default
// settings the engine's step puts into its request:
//
// 1. Black borders (0x10). Each page is placed on a dark, noisy scanner bed:
//    borders of 15 to 260 px on one to four sides, bed grey 5 to 40 with noise
//    of +-8, the page turned by 0.2 to 1 degree (N cases per page, one to four
//    sides in turn). Measured: (a) the share of the bed left dark (grey at or
//    below 160) and (b) the share of the page's own ink (its pixels at or
//    below 160 inside the paper) wiped, also (b') that share for the ink
//    inside the page's own 10 % margins (the text block). A ring of 3 px along
//    the paper's edge, where the turn blends paper and bed, counts for
//    neither; nor do the page's own dark regions that touch its edge (borders
//    of the original scan, which are borders to remove). Goal: under 1 % left
//    and under 0.1 % wiped on every case. A case whose bed is wider on some
//    side than the margin band of that side (10 % of the placed page) is
//    flagged "wide".
// 2. Stains (0x200). Specks of known sizes around the page's stain limit
//    (517 points at 300 DPI) are put where the page is white for 5 mm around;
//    measured: which are removed and how much of the page's own ink goes.
// 3. Binding holes (0x100). Three dark holes of 6 mm are punched in the left
//    margin (at 5 % of the width, 30 %, 50 % and 70 % of the height, moved
//    along the margin to where it is white for 3 mm around); measured: the
//    holes filled and the page's own ink wiped.
//
// Run by hand; the corpus is not part of the repository (absent: nothing to
// measure, exit code 0).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "analysis/Components.h"
#include "bench/CorpusPages.h"
#include "bench/analysis/PageFixtures.h"
#include "cleanup/BindHoleRemover.h"
#include "cleanup/BlackBorderRemover.h"
#include "core/ProcessSettings.h"
#include "core/Units.h"
#include "engine/PipelineSteps.h"
#include "imaging/PixelOps.h"

namespace fs = std::filesystem;

namespace velodoc {
namespace {

constexpr int kDark = 160;  // the removers' default threshold

using bench::Header;

PageView ViewOf(bench::CorpusPage& page) {
  return BufferViewOf(page.grey, &page.colour, page.dpi);
}

// part / whole in percent; 0 for an empty whole.
double Percent(int64_t part, int64_t whole) {
  return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// ---------------------------------------------------------------------------
// 1. Black borders on a scanner bed

struct BedCase {
  int widths[4] = {0, 0, 0, 0};  // left, top, right, bottom
  int level = 0;
  double angle = 0.0;
};

struct BedResult {
  int64_t bedPixels = 0, bedLeft = 0;
  int64_t inkPixels = 0, inkWiped = 0;
  int64_t blockPixels = 0, blockWiped = 0;  // the ink inside the page's own 10 % margins
  bool wide = false;                        // a bed wider than its side's margin band
  double ms = 0;
  double BlockShare() const { return Percent(blockWiped, blockPixels); }
  double LeftShare() const { return Percent(bedLeft, bedPixels); }
  double WipedShare() const { return Percent(inkWiped, inkPixels); }
};

BedCase MakeBedCase(int sides, std::mt19937& rng) {
  BedCase c;
  std::vector<int> order = {0, 1, 2, 3};
  std::shuffle(order.begin(), order.end(), rng);
  std::uniform_int_distribution<int> width(15, 260), level(5, 40);
  std::uniform_real_distribution<double> angle(0.2, 1.0);
  for (int i = 0; i < sides; ++i) c.widths[order[static_cast<size_t>(i)]] = width(rng);
  c.level = level(rng);
  c.angle = angle(rng) * (rng() % 2 ? 1.0 : -1.0);
  return c;
}

// 255 on the page's own dark regions that touch its edge, and 128 on the
// page's text block (the page less 10 % on each side), else 0.
cv::Mat PageRegions(const ImageBuffer& grey) {
  const int w = grey.width, h = grey.height;
  cv::Mat regions(h, w, CV_8UC1, cv::Scalar(0));
  cv::Rect block(w / 10, h / 10, w - 2 * (w / 10), h - 2 * (h / 10));
  regions(block).setTo(128);
  ComponentList<ComponentRecordB> list;
  LabelComponents(list, w, h, DarkAtMost{grey.Data(), grey.Stride(), kDark});
  MeasureComponentBoxes(list);
  for (const ComponentRecordB& r : list) {
    if (r.left != 0 && r.top != 0 && r.right != w - 1 && r.bottom != h - 1) continue;
    for (const ComponentPointB& p : r.points) regions.at<uint8_t>(p.y, p.x) = 255;
  }
  return regions;
}

BedResult RunBedCase(const bench::CorpusPage& source, const cv::Mat& regions, const BedCase& c,
                     unsigned seed) {
  const int w = source.grey.width, h = source.grey.height;
  const int cw = w + c.widths[0] + c.widths[2], ch = h + c.widths[1] + c.widths[3];
  const bool colour = !source.colour.Empty();
  // The page turned about its centre and moved onto the bed (buffer rows:
  // the "bottom" border is the first rows).
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(w / 2.0f, h / 2.0f), c.angle, 1.0);
  m.at<double>(0, 2) += c.widths[0];
  m.at<double>(1, 2) += c.widths[3];
  bench::CorpusPage placed;
  placed.dpi = source.dpi;
  placed.grey = ImageBuffer(cw, ch, 8);
  ImageBuffer sourceGrey = source.grey, sourceColour = source.colour;
  cv::Mat paper;
  cv::warpAffine(cv::Mat(h, w, CV_8UC1, cv::Scalar(255)), paper, m, cv::Size(cw, ch), cv::INTER_NEAREST,
                 cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::Mat turnedGrey, turnedColour;
  cv::warpAffine(Header(sourceGrey), turnedGrey, m, cv::Size(cw, ch), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  if (colour) {
    placed.colour = ImageBuffer(cw, ch, 24);
    cv::warpAffine(Header(sourceColour), turnedColour, m, cv::Size(cw, ch), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
  }
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-8, 8);
  for (int y = 0; y < ch; ++y) {
    const uint8_t* on = paper.ptr<uint8_t>(y);
    uint8_t* g = placed.grey.Row(y);
    uint8_t* col = colour ? placed.colour.Row(y) : nullptr;
    for (int x = 0; x < cw; ++x) {
      if (on[x]) {
        if (colour) {
          const uint8_t* s = turnedColour.ptr<uint8_t>(y) + 3 * x;
          std::memcpy(col + 3 * x, s, 3);
          g[x] = GreyOf(s[0], s[1], s[2]);
        } else {
          g[x] = turnedGrey.at<uint8_t>(y, x);
        }
        continue;
      }
      const int v = std::clamp(c.level + noise(rng), 0, 255);
      if (colour) {
        uint8_t* p = col + 3 * x;
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(std::clamp(v + noise(rng) / 4, 0, 255));
        p[2] = static_cast<uint8_t>(std::clamp(v + noise(rng) / 4, 0, 255));
        g[x] = GreyOf(p[0], p[1], p[2]);
      } else {
        g[x] = static_cast<uint8_t>(v);
      }
    }
  }
  cv::Mat placedRegions;
  cv::warpAffine(regions, placedRegions, m, cv::Size(cw, ch), cv::INTER_NEAREST, cv::BORDER_CONSTANT,
                 cv::Scalar(0));
  cv::Mat inner, outer;
  const cv::Mat ring = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7));
  cv::erode(paper, inner, ring);
  cv::dilate(paper, outer, ring);
  const ImageBuffer before = placed.grey;

  ProcessSettings settings;
  const auto start = std::chrono::steady_clock::now();
  CBlackBorderRemover remover;
  remover.Remove(MakeBorderOrStainRequest(settings, BorderPass::kBlackBorders, ViewOf(placed)));
  BedResult r;
  r.ms = Ms(start);
  const int bandX = static_cast<int>(10.0f * 0.01f * static_cast<float>(cw));
  const int bandY = static_cast<int>(10.0f * 0.01f * static_cast<float>(ch));
  r.wide = c.widths[0] > bandX || c.widths[2] > bandX || c.widths[1] > bandY || c.widths[3] > bandY;
  for (int y = 0; y < ch; ++y) {
    const uint8_t* in = inner.ptr<uint8_t>(y);
    const uint8_t* out = outer.ptr<uint8_t>(y);
    const uint8_t* region = placedRegions.ptr<uint8_t>(y);
    const uint8_t* b = before.Row(y);
    const uint8_t* a = placed.grey.Row(y);
    for (int x = 0; x < cw; ++x) {
      if (!out[x]) {
        ++r.bedPixels;
        r.bedLeft += a[x] <= kDark;
      } else if (in[x] && b[x] <= kDark && region[x] != 255) {
        ++r.inkPixels;
        r.inkWiped += a[x] > kDark;
        if (region[x] == 128) {
          ++r.blockPixels;
          r.blockWiped += a[x] > kDark;
        }
      }
    }
  }
  return r;
}

// ---------------------------------------------------------------------------
// Placing marks where the page is white

// A position (left, top) for a box of side `side` with `margin` px of white
// around it inside the region, or false.
bool FindWhiteSpot(const ImageBuffer& grey, int side, int margin, int x0, int x1, int y0, int y1,
                   std::mt19937& rng, int& left, int& top) {
  const int span = side + 2 * margin;
  if (x1 - x0 < span || y1 - y0 < span) return false;
  std::uniform_int_distribution<int> xs(x0, x1 - span), ys(y0, y1 - span);
  for (int attempt = 0; attempt < 400; ++attempt) {
    const int l = xs(rng), t = ys(rng);
    bool white = true;
    for (int y = t; y < t + span && white; ++y) {
      const uint8_t* row = grey.Row(y);
      for (int x = l; x < l + span; ++x)
        if (row[x] <= kDark) {
          white = false;
          break;
        }
    }
    if (white) {
      left = l + margin;
      top = t + margin;
      return true;
    }
  }
  return false;
}

// Marks the box [x0, x1) x [y0, y1), clipped to the page, in a mask laid out
// like the page's grey plane.
void MarkBox(std::vector<uint8_t>& mask, const ImageBuffer& page, int x0, int y0, int x1, int y1) {
  for (int y = std::max(0, y0); y < std::min(page.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(page.width, x1); ++x)
      mask[static_cast<size_t>(y) * page.Stride() + x] = 1;
}

// The page's own ink (dark before the removal) outside the marked boxes, and
// how much of it the removal wiped.
void CountWipedInk(const ImageBuffer& before, const ImageBuffer& after, const std::vector<uint8_t>& marked,
                   int64_t& ink, int64_t& wiped) {
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x) {
      if (marked[static_cast<size_t>(y) * before.Stride() + x] || before.Row(y)[x] > kDark) continue;
      ++ink;
      wiped += after.Row(y)[x] > kDark;
    }
}

void SetPixel(bench::CorpusPage& page, int x, int y, uint8_t v) {
  page.grey.Row(y)[x] = v;
  if (!page.colour.Empty()) {
    uint8_t* p = page.colour.Row(y) + 3 * x;
    p[0] = p[1] = p[2] = v;
  }
}

// ---------------------------------------------------------------------------
// 2. Stains

struct Speck {
  int left, top, side, points;
};

struct StainResult {
  int removedAtOrBelow = 0, atOrBelow = 0, keptAbove = 0, above = 0, unplaced = 0;
  int64_t inkPixels = 0, inkWiped = 0;
  double ms = 0;

  StainResult& operator+=(const StainResult& o) {
    removedAtOrBelow += o.removedAtOrBelow;
    atOrBelow += o.atOrBelow;
    keptAbove += o.keptAbove;
    above += o.above;
    unplaced += o.unplaced;
    inkPixels += o.inkPixels;
    inkWiped += o.inkWiped;
    ms += o.ms;
    return *this;
  }
};

StainResult RunStains(const bench::CorpusPage& source, unsigned seed) {
  bench::CorpusPage page = source;
  const int limit = MmToPixels(4.0f, page.dpi) * PixelsPerMm(page.dpi);
  const int sizes[] = {30, limit / 2, limit - 10, limit - 1, limit, limit + 1, limit + 10, 2 * limit};
  const int margin = MmToPixels(5.0f, page.dpi);
  std::mt19937 rng(seed);
  std::vector<Speck> specks;
  StainResult r;
  for (int n : sizes) {
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    Speck s{0, 0, side, n};
    if (!FindWhiteSpot(page.grey, side, margin, 0, page.grey.width, 0, page.grey.height, rng, s.left,
                       s.top)) {
      ++r.unplaced;
      continue;
    }
    for (int i = 0; i < n; ++i) SetPixel(page, s.left + i % side, s.top + i / side, 20);
    specks.push_back(s);
  }
  const ImageBuffer before = page.grey;
  ProcessSettings settings;
  const auto start = std::chrono::steady_clock::now();
  CBlackBorderRemover remover;
  const BlackBorderRemoverRequest request =
      MakeBorderOrStainRequest(settings, BorderPass::kStains, ViewOf(page));
  remover.Remove(request);
  r.ms = Ms(start);
  const int spread = request.spreadPx;
  std::vector<uint8_t> skip(before.pixels.size(), 0);
  for (const Speck& s : specks) {
    int dark = 0;
    for (int i = 0; i < s.points; ++i)
      dark += page.grey.Row(s.top + i / s.side)[s.left + i % s.side] <= kDark;
    const bool removed = dark == 0;
    if (s.points <= limit) {
      ++r.atOrBelow;
      r.removedAtOrBelow += removed;
    } else {
      ++r.above;
      r.keptAbove += dark == s.points;
    }
    MarkBox(skip, before, s.left - spread, s.top - spread, s.left + s.side + spread, s.top + s.side + spread);
  }
  CountWipedInk(before, page.grey, skip, r.inkPixels, r.inkWiped);
  return r;
}

// ---------------------------------------------------------------------------
// 3. Binding holes

struct HoleResult {
  int placed = 0, filled = 0, unplaced = 0;
  int64_t inkPixels = 0, inkWiped = 0;
  double ms = 0;

  HoleResult& operator+=(const HoleResult& o) {
    placed += o.placed;
    filled += o.filled;
    unplaced += o.unplaced;
    inkPixels += o.inkPixels;
    inkWiped += o.inkWiped;
    ms += o.ms;
    return *this;
  }
};

HoleResult RunHoles(const bench::CorpusPage& source, unsigned seed) {
  bench::CorpusPage page = source;
  const int w = page.grey.width, h = page.grey.height;
  const int d = MmToPixels(6.0f, page.dpi), rad = d / 2;
  const int clear = MmToPixels(3.0f, page.dpi);
  std::mt19937 rng(seed);
  struct Hole {
    int cx, cy;
  };
  std::vector<Hole> holes;
  HoleResult r;
  const int band = w / 10;
  for (double at : {0.3, 0.5, 0.7}) {
    // Near 5 % of the width and the given height, where the margin is white.
    const int cy = static_cast<int>(at * h);
    int left = 0, top = 0;
    const int x0 = std::max(1, w / 20 - rad - clear - band / 4),
              x1 = std::min(band, w / 20 + rad + clear + band / 4);
    if (!FindWhiteSpot(page.grey, d, clear, x0, x1, std::max(0, cy - h / 10), std::min(h, cy + h / 10), rng,
                       left, top)) {
      ++r.unplaced;
      continue;
    }
    holes.push_back({left + rad, top + rad});
  }
  std::uniform_int_distribution<int> noise(-6, 6);
  for (const Hole& hole : holes)
    for (int y = hole.cy - rad; y <= hole.cy + rad; ++y)
      for (int x = hole.cx - rad; x <= hole.cx + rad; ++x)
        if ((x - hole.cx) * (x - hole.cx) + (y - hole.cy) * (y - hole.cy) <= rad * rad)
          SetPixel(page, x, y, static_cast<uint8_t>(25 + noise(rng)));
  const ImageBuffer before = page.grey;
  ProcessSettings settings;
  const auto start = std::chrono::steady_clock::now();
  CBindHoleRemover remover;
  const BindHoleRemoverRequest request = MakeBindHoleRequest(settings, ViewOf(page));
  remover.RemoveHoles(request);
  r.ms = Ms(start);
  const int reach = rad + MmToPixels(static_cast<float>(request.radiusMm), page.dpi) + 2;
  std::vector<uint8_t> skip(before.pixels.size(), 0);
  for (const Hole& hole : holes) {
    ++r.placed;
    int dark = 0;
    for (int y = hole.cy - rad; y <= hole.cy + rad; ++y)
      for (int x = hole.cx - rad; x <= hole.cx + rad; ++x)
        if ((x - hole.cx) * (x - hole.cx) + (y - hole.cy) * (y - hole.cy) <= rad * rad)
          dark += page.grey.Row(y)[x] <= kDark;
    r.filled += dark == 0;
    MarkBox(skip, before, hole.cx - reach, hole.cy - reach, hole.cx + reach + 1, hole.cy + reach + 1);
  }
  CountWipedInk(before, page.grey, skip, r.inkPixels, r.inkWiped);
  return r;
}

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  using namespace velodoc;
  fs::path corpus = VELODOC_CORPUS;
  int cases = 4;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--corpus" && i + 1 < argc)
      corpus = argv[++i];
    else if (a == "--cases" && i + 1 < argc)
      cases = std::max(1, std::atoi(argv[++i]));
    else if (a == "--verbose")
      verbose = true;
    else {
      std::fprintf(stderr, "usage: cleanup_quality [--corpus DIR] [--cases N] [--verbose]\n");
      return 2;
    }
  }
  if (!fs::is_directory(corpus)) {
    std::printf("no corpus at %s: nothing to measure\n", corpus.string().c_str());
    return 0;
  }

  int bedCases = 0, bedGood = 0, bedLeftMiss = 0, bedWipeMiss = 0, bedBlockMiss = 0, wideCases = 0,
      leftMissWide = 0;
  int64_t blockAll = 0, blockAllWiped = 0;
  double bedLeftSum = 0, bedWipeSum = 0, bedLeftMax = 0, bedWipeMax = 0, bedMs = 0;
  int64_t bedAll = 0, bedAllLeft = 0, inkAll = 0, inkAllWiped = 0;
  int pagesWiped = 0, pages = 0;
  StainResult stains;
  HoleResult holes;
  int stainPagesWiping = 0, holePagesWiping = 0;
  unsigned seed = 1;
  std::printf("section\tfile\tcase\tdetail\n");
  for (const char* sub : {"scans", "zh"}) {
    const fs::path folder = corpus / sub;
    for (const bench::ManifestRow& row : bench::ReadManifest(folder)) {
      const std::string file = row.Get("file");
      bench::CorpusPage page;
      if (!bench::LoadCorpusPage(folder / file, page)) {
        std::fprintf(stderr, "skip %s/%s: cannot decode\n", sub, file.c_str());
        continue;
      }
      if (page.grey.width > 6000 || page.grey.height > 6000) continue;
      ++pages;
      bool wiped = false;
      std::mt19937 rng(seed);
      const cv::Mat regions = PageRegions(page.grey);
      for (int k = 0; k < cases; ++k, ++seed) {
        const BedCase c = MakeBedCase(k % 4 + 1, rng);
        const BedResult r = RunBedCase(page, regions, c, seed);
        ++bedCases;
        const bool leftOk = r.LeftShare() < 1.0, wipeOk = r.WipedShare() < 0.1;
        bedGood += leftOk && wipeOk;
        bedLeftMiss += !leftOk;
        bedWipeMiss += !wipeOk;
        bedBlockMiss += r.BlockShare() >= 0.1;
        wideCases += r.wide;
        leftMissWide += !leftOk && r.wide;
        blockAll += r.blockPixels;
        blockAllWiped += r.blockWiped;
        wiped = wiped || !wipeOk;
        bedLeftSum += r.LeftShare();
        bedWipeSum += r.WipedShare();
        bedLeftMax = std::max(bedLeftMax, r.LeftShare());
        bedWipeMax = std::max(bedWipeMax, r.WipedShare());
        bedAll += r.bedPixels;
        bedAllLeft += r.bedLeft;
        inkAll += r.inkPixels;
        inkAllWiped += r.inkWiped;
        bedMs += r.ms;
        if (verbose || !leftOk || !wipeOk)
          std::printf(
              "borders\t%s/%s\t%d\tdpi=%d size=%dx%d widths(l,t,r,b)=%d,%d,%d,%d bed=%d turn=%.2f "
              "left=%.3f%% wiped=%.3f%% block_wiped=%.3f%% ms=%.0f%s%s\n",
              sub, file.c_str(), k, page.dpi, page.grey.width, page.grey.height, c.widths[0], c.widths[1],
              c.widths[2], c.widths[3], c.level, c.angle, r.LeftShare(), r.WipedShare(), r.BlockShare(), r.ms,
              r.wide ? " wide" : "", leftOk && wipeOk ? "" : "  MISS");
      }
      pagesWiped += wiped;

      const StainResult s = RunStains(page, seed++);
      stains += s;
      const double stainWipe = Percent(s.inkWiped, s.inkPixels);
      stainPagesWiping += stainWipe >= 0.1;
      if (verbose || s.removedAtOrBelow < s.atOrBelow || s.keptAbove < s.above || stainWipe >= 0.1)
        std::printf(
            "stains\t%s/%s\t-\tlimit=%d removed<=limit %d/%d kept>limit %d/%d unplaced=%d wiped=%.3f%% "
            "ms=%.0f\n",
            sub, file.c_str(), MmToPixels(4.0f, page.dpi) * PixelsPerMm(page.dpi), s.removedAtOrBelow,
            s.atOrBelow, s.keptAbove, s.above, s.unplaced, stainWipe, s.ms);

      const HoleResult h = RunHoles(page, seed++);
      holes += h;
      const double holeWipe = Percent(h.inkWiped, h.inkPixels);
      holePagesWiping += holeWipe >= 0.1;
      if (verbose || h.filled < h.placed || holeWipe >= 0.1)
        std::printf("holes\t%s/%s\t-\tfilled %d/%d unplaced=%d wiped=%.3f%% ms=%.0f\n", sub, file.c_str(),
                    h.filled, h.placed, h.unplaced, holeWipe, h.ms);
    }
  }
  if (pages == 0) {
    std::printf("no pages found under %s\n", corpus.string().c_str());
    return 0;
  }
  std::printf(
      "\nblack borders: %d pages, %d cases; both goals met on %d (%.1f %%); bed left >= 1 %%: %d cases, "
      "ink wiped >= 0.1 %%: %d cases on %d pages\n",
      pages, bedCases, bedGood, Percent(bedGood, bedCases), bedLeftMiss, bedWipeMiss, pagesWiped);
  std::printf("  beds wider than their margin band: %d cases, %d of the %d bed misses\n", wideCases,
              leftMissWide, bedLeftMiss);
  std::printf("  text-block ink wiped: %.3f %% of it; >= 0.1 %% on %d cases\n",
              Percent(blockAllWiped, blockAll), bedBlockMiss);
  std::printf("  bed left dark: %.3f %% of all bed pixels, mean per case %.3f %%, worst %.3f %%\n",
              Percent(bedAllLeft, bedAll), bedLeftSum / bedCases, bedLeftMax);
  std::printf(
      "  page ink wiped: %.3f %% of all ink pixels, mean per case %.3f %%, worst %.3f %%; %.0f ms per case\n",
      Percent(inkAllWiped, inkAll), bedWipeSum / bedCases, bedWipeMax, bedMs / bedCases);
  std::printf(
      "stains: %d pages; specks at or below the limit removed %d/%d, above it kept %d/%d, not placed %d; "
      "page ink wiped %.3f %% (pages wiping >= 0.1 %%: %d); %.0f ms per page\n",
      pages, stains.removedAtOrBelow, stains.atOrBelow, stains.keptAbove, stains.above, stains.unplaced,
      Percent(stains.inkWiped, stains.inkPixels), stainPagesWiping, stains.ms / pages);
  std::printf(
      "binding holes: %d pages; holes filled %d/%d, not placed %d; page ink wiped %.3f %% (pages wiping >= "
      "0.1 %%: %d); %.0f ms per page\n",
      pages, holes.filled, holes.placed, holes.unplaced, Percent(holes.inkWiped, holes.inkPixels),
      holePagesWiping, holes.ms / pages);
  return 0;
}
