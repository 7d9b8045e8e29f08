// colour_quality [--out DIR] [--side N] [--seal FILE]... [--paper FILE]... [CORPUS_DIR]
//
// The red-seal and paper checks of the colour cleanup on real pages, with the
// default settings the engine's steps use. Without files, CORPUS_DIR (default
// ../shared/corpus/zh beside the repository) and its MANIFEST.tsv choose the
// pages: a red_stamp column starting with "YES" or "faded" makes a seal page,
// a "blue seal" a blue-seal page, and pages whose description speaks of
// aged, beige, brown, yellowed, grey or bluish paper are paper pages.
//
// One line per check, "path<TAB>check<TAB>name=value...":
//   seal  (0x400 then, on the page as it was, 0x800):
//     stamps              the stamps the removal found
//     red_in_stamps_before / red_in_stamps_after
//                         pixels of the red test inside the stamps' boxes
//     red_on_page_before / red_on_page_after
//                         pixels of the red test on the whole page
//     strokes_under       dark pixels (grey < 128) inside the boxes that are
//                         not red ink (the black strokes under a seal)
//     strokes_lost        of those, the ones no longer dark after the removal
//     dark_outside_lost   dark pixels outside the boxes no longer dark
//     blue_before / blue_after
//                         blue pixels (largest channel blue, the same limits)
//     saturation_before / saturation_after
//                         mean (max - min) / max of the red pixels in the
//                         boxes before and after strengthening
//     changed_outside     pixels outside the boxes that strengthening changed
//     largest_regions     the three largest red regions (with their halo):
//                         box area and the share of it that is red
//     all_red_type_red_after / all_red_type_dark_lost
//                         with every red region removed (type "所有红色"):
//                         red pixels left, and dark pixels that were not red
//                         and are no longer dark
//   paper (0x1, colour pages in colour, grey pages in grey):
//     otsu                the page's Otsu threshold before
//     paper_median_before / paper_median_after
//                         median grey of the paper (grey above the threshold)
//     text_dark           text pixels (grey at most the threshold)
//     text_lost_pct       share of them lighter than the threshold after
//   no_stamp (0x400 on the other pages of the manifest):
//     stamps              the stamps the removal found (none is right)
//     paper_red           1 when the paper itself passes the red test
//     paper_red_excess    the median red excess of the light pixels
//     changed_pct         share of the page's pixels the removal changed
//     white_before_pct / white_after_pct
//                         pixels of grey 250 and above
//     dark_lost_pct       dark pixels (grey < 128) no longer dark
// With --out the pages are written there as PNG files (<name>_seal_removed,
// <name>_seal_strengthened, <name>_seal_marks: the red pixels, their halo and
// the stamps' boxes; <name>_paper), scaled to --side pixels.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/CorpusPages.h"
#include "bench/imagefile/PngOut.h"
#include "cleanup/BkColorRemover.h"
#include "cleanup/RedStampProcessor.h"
#include "core/Files.h"
#include "engine/PipelineSteps.h"
#include "imaging/ColourMarks.h"
#include "imaging/PixelOps.h"

using namespace velodoc;

namespace {

constexpr ColourPixelLimits kRed{0.15f, 25, true};
constexpr ColourPixelLimits kAnyColour{0.15f, 25, false};

using Page = bench::CorpusPage;

const uint8_t* Px(const ImageBuffer& colour, int x, int y) {
  return colour.Row(y) + 3 * x;
}

bool Blue(const uint8_t* p) {
  return IsColourPixel(p[0], p[1], p[2], kAnyColour) && p[0] >= p[1] && p[0] >= p[2];
}

float Saturation(const uint8_t* p) {
  const int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
  return mx == 0 ? 0.0f : static_cast<float>(mx - mn) / static_cast<float>(mx);
}

// The red-stamp steps' view of a colour result: the colour plane alone.
PageView ColourResultView(ImageBuffer& colour, int dpi) {
  PageView v;
  v.color = colour.Data();
  v.width = colour.width;
  v.height = colour.height;
  v.bitDepth = 24;
  v.dpi = dpi;
  return v;
}

bool InBoxes(const std::vector<StampRegion>& boxes, int x, int y) {
  return std::any_of(boxes.begin(), boxes.end(), [x, y](const StampRegion& r) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  });
}

void SealCheck(const std::string& file, const Page& page, const fs::path& outDir, int side) {
  if (page.colour.Empty()) {
    std::printf("%s\tseal\tgrey page: nothing to do\n", file.c_str());
    return;
  }
  const ProcessSettings settings;
  const int w = page.colour.width, h = page.colour.height;
  ImageBuffer removed = page.colour;
  CRedStampProcessor removal;
  removal.Process(MakeRedStampRemovalRequest(settings.rmredseal, ColourResultView(removed, page.dpi)));
  const std::vector<StampRegion>& boxes = removal.Regions();
  int64_t redInBefore = 0, redInAfter = 0, redBefore = 0, redAfter = 0;
  int64_t under = 0, underLost = 0, darkOutsideLost = 0, blueBefore = 0, blueAfter = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* a = Px(page.colour, x, y);
      const uint8_t* b = Px(removed, x, y);
      const bool redA = IsColourPixel(a[0], a[1], a[2], kRed), redB = IsColourPixel(b[0], b[1], b[2], kRed);
      const bool darkA = GreyOf(a[0], a[1], a[2]) < 128, darkB = GreyOf(b[0], b[1], b[2]) < 128;
      const bool in = InBoxes(boxes, x, y);
      redBefore += redA;
      redAfter += redB;
      blueBefore += Blue(a);
      blueAfter += Blue(b);
      if (in) {
        redInBefore += redA;
        redInAfter += redB;
        if (darkA && !redA && removal.Mask().At(x, y) != kMarkColour) {
          ++under;
          underLost += !darkB;
        }
      } else if (darkA && !darkB) {
        ++darkOutsideLost;
      }
    }

  // The regions behind the stamp test: the three largest boxes with their
  // red share, and the page after a removal of every red region (type 1).
  std::vector<MarkedRegion> regions = FindMarkedRegions(removal.Mask().bytes.data(), w, h);
  std::sort(regions.begin(), regions.end(), [](const MarkedRegion& a, const MarkedRegion& b) {
    return int64_t{a.right - a.left} * (a.bottom - a.top) > int64_t{b.right - b.left} * (b.bottom - b.top);
  });
  std::string largest;
  for (size_t i = 0; i < regions.size() && i < 3; ++i) {
    const MarkedRegion& r = regions[i];
    const int64_t area = int64_t{r.right - r.left} * (r.bottom - r.top);
    char text[96];
    std::snprintf(text, sizeof text, "%s%lldpx/%.1f%%", i ? "," : "", static_cast<long long>(area),
                  area ? 100.0 * static_cast<double>(r.colourCount) / static_cast<double>(area) : 0.0);
    largest += text;
  }
  ImageBuffer allRed = page.colour;
  {
    ProcessSettings::Rmredseal every = settings.rmredseal;
    every.type = 1;
    CRedStampProcessor stamps;
    stamps.Process(MakeRedStampRemovalRequest(every, ColourResultView(allRed, page.dpi)));
  }
  int64_t redAfterAll = 0, darkLostAll = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* a = Px(page.colour, x, y);
      const uint8_t* b = Px(allRed, x, y);
      redAfterAll += IsColourPixel(b[0], b[1], b[2], kRed);
      darkLostAll += !IsColourPixel(a[0], a[1], a[2], kRed) && GreyOf(a[0], a[1], a[2]) < 128 &&
                     GreyOf(b[0], b[1], b[2]) >= 128;
    }

  ImageBuffer strengthened = page.colour;
  CRedStampProcessor strengthen;
  strengthen.Process(
      MakeRedStampStrengtheningRequest(settings.strenredseal, ColourResultView(strengthened, page.dpi)));
  double satBefore = 0, satAfter = 0;
  int64_t sealRed = 0, changedOutside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* a = Px(page.colour, x, y);
      const uint8_t* b = Px(strengthened, x, y);
      if (!InBoxes(strengthen.Regions(), x, y)) {
        changedOutside += std::memcmp(a, b, 3) != 0;
      } else if (strengthen.Mask().At(x, y) == kMarkColour) {
        ++sealRed;
        satBefore += Saturation(a);
        satAfter += Saturation(b);
      }
    }
  std::printf(
      "%s\tseal\tstamps=%zu\tred_in_stamps_before=%lld\tred_in_stamps_after=%lld\tred_on_page_before=%lld"
      "\tred_on_page_after=%lld\tstrokes_under=%lld\tstrokes_lost=%lld\tdark_outside_lost=%lld"
      "\tblue_before=%lld\tblue_after=%lld\tsaturation_before=%.3f\tsaturation_after=%.3f"
      "\tchanged_outside=%lld\tlargest_regions=%s\tall_red_type_red_after=%lld\tall_red_type_dark_lost=%"
      "lld\n",
      file.c_str(), boxes.size(), static_cast<long long>(redInBefore), static_cast<long long>(redInAfter),
      static_cast<long long>(redBefore), static_cast<long long>(redAfter), static_cast<long long>(under),
      static_cast<long long>(underLost), static_cast<long long>(darkOutsideLost),
      static_cast<long long>(blueBefore), static_cast<long long>(blueAfter),
      sealRed ? satBefore / static_cast<double>(sealRed) : 0.0,
      sealRed ? satAfter / static_cast<double>(sealRed) : 0.0, static_cast<long long>(changedOutside),
      largest.c_str(), static_cast<long long>(redAfterAll), static_cast<long long>(darkLostAll));
  if (!outDir.empty()) {
    const std::string stem = PathToUtf8(PathFromUtf8(file).stem());
    WritePng(removed, outDir / PathFromUtf8(stem + "_seal_removed.png"), side);
    WritePng(strengthened, outDir / PathFromUtf8(stem + "_seal_strengthened.png"), side);
    // What the removal saw: red pixels pure red, their halo pale, the stamps'
    // boxes outlined in green.
    ImageBuffer marks = page.colour;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = marks.Row(y) + 3 * x;
        const uint8_t m = removal.Mask().At(x, y);
        if (m == kMarkColour) p[0] = 0, p[1] = 0, p[2] = 255;
        if (m == kMarkNear) p[0] = p[1] = p[2] = static_cast<uint8_t>(128 + p[1] / 2);
      }
    for (const StampRegion& r : boxes)
      for (int t = 0; t < 4; ++t)
        for (int x = r.left; x <= r.right; ++x)
          for (int y : {r.top + t, r.bottom - t}) {
            if (y < 0 || y >= h || x < 0 || x >= w) continue;
            uint8_t* p = marks.Row(y) + 3 * x;
            p[0] = 0, p[1] = 200, p[2] = 0;
          }
    WritePng(marks, outDir / PathFromUtf8(stem + "_seal_marks.png"), side);
  }
}

int Median(std::vector<uint8_t>& values) {
  if (values.empty()) return -1;
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

void PaperCheck(const std::string& file, const Page& page, const fs::path& outDir, int side) {
  const ProcessSettings settings;
  const bool colour = !page.colour.Empty();
  const int w = page.grey.width, h = page.grey.height;
  ImageBuffer grey = page.grey, work = page.colour;
  CBkColorRemover remover;
  remover.RemoveBkColor(MakeBkColorRemoverRequest(settings.rmbkcolor, BufferViewOf(grey, &work, page.dpi)));
  // The page after: the colour plane's grey on a colour page, else the grey.
  ImageBuffer after = grey;
  if (colour) GreyPlaneFromBgr(work.Data(), after.Data(), w, h);
  const int t = OtsuThresholdGray(page.grey.Data(), w, h);
  std::vector<uint8_t> paperBefore, paperAfter;
  int64_t text = 0, lost = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t a = page.grey.Row(y)[x], b = after.Row(y)[x];
      if (a > t) {
        paperBefore.push_back(a);
        paperAfter.push_back(b);
      } else {
        ++text;
        lost += b > t;
      }
    }
  std::printf(
      "%s\tpaper\t%s\totsu=%d\tpaper_median_before=%d\tpaper_median_after=%d\ttext_dark=%lld"
      "\ttext_lost_pct=%.3f\n",
      file.c_str(), colour ? "colour" : "grey", t, Median(paperBefore), Median(paperAfter),
      static_cast<long long>(text),
      text ? 100.0 * static_cast<double>(lost) / static_cast<double>(text) : 0.0);
  if (!outDir.empty()) {
    const std::string stem = PathToUtf8(PathFromUtf8(file).stem());
    WritePng(colour ? work : grey, outDir / PathFromUtf8(stem + "_paper.png"), side);
  }
}

// A page without a stamp: the removal should leave it as it is.
void StamplessCheck(const std::string& file, const Page& page) {
  if (page.colour.Empty()) {
    std::printf("%s\tno_stamp\tgrey page: nothing to do\n", file.c_str());
    return;
  }
  const ProcessSettings settings;
  ImageBuffer removed = page.colour;
  CRedStampProcessor removal;
  removal.Process(MakeRedStampRemovalRequest(settings.rmredseal, ColourResultView(removed, page.dpi)));
  int64_t changed = 0, dark = 0, darkLost = 0, whiteBefore = 0, whiteAfter = 0;
  for (int y = 0; y < removed.height; ++y)
    for (int x = 0; x < removed.width; ++x) {
      const uint8_t* a = Px(page.colour, x, y);
      const uint8_t* b = Px(removed, x, y);
      changed += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
      const uint8_t greyA = GreyOf(a[0], a[1], a[2]), greyB = GreyOf(b[0], b[1], b[2]);
      whiteBefore += greyA >= 250;
      whiteAfter += greyB >= 250;
      if (greyA < 128) {
        ++dark;
        darkLost += greyB >= 128;
      }
    }
  const double n = static_cast<double>(removed.width) * removed.height;
  std::printf(
      "%s\tno_stamp\tstamps=%zu\tpaper_red=%d\tpaper_red_excess=%d\tchanged_pct=%.2f\twhite_before_pct=%."
      "2f"
      "\twhite_after_pct=%.2f\tdark_lost_pct=%.2f\n",
      file.c_str(), removal.Regions().size(), removal.PaperIsRed() ? 1 : 0, removal.PaperRed(),
      100.0 * changed / n, 100.0 * whiteBefore / n, 100.0 * whiteAfter / n,
      dark ? 100.0 * darkLost / dark : 0.0);
}

bool Mentions(const std::string& text, std::initializer_list<const char*> words) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::any_of(words.begin(), words.end(),
                     [&](const char* w) { return lower.find(w) != std::string::npos; });
}

// The pages of a corpus folder by its manifest: (file, check) pairs.
std::vector<std::pair<std::string, std::string>> FromManifest(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> pages;
  for (const bench::ManifestRow& row : bench::ReadManifest(dir)) {
    const std::string file = PathToUtf8(dir / PathFromUtf8(row.Get("file")));
    const std::string stamp = row.Get("red_stamp"), shows = row.Get("shows");
    if (stamp.rfind("YES", 0) == 0 || stamp.rfind("faded", 0) == 0 || Mentions(stamp, {"blue seal"})) {
      pages.emplace_back(file, "seal");
    } else {
      pages.emplace_back(file, "no_stamp");
    }
    if (Mentions(shows, {"aged paper", "beige", "brown", "yellow", "grey paper", "bluish", "cream"}))
      pages.emplace_back(file, "paper");
  }
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path outDir;
  int side = 1200;
  std::vector<std::pair<std::string, std::string>> pages;
  fs::path corpus = fs::path("..") / "shared" / "corpus" / "zh";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      outDir = PathFromUtf8(argv[++i]);
    } else if (!std::strcmp(argv[i], "--side") && i + 1 < argc) {
      side = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--seal") && i + 1 < argc) {
      pages.emplace_back(argv[++i], "seal");
    } else if (!std::strcmp(argv[i], "--paper") && i + 1 < argc) {
      pages.emplace_back(argv[++i], "paper");
    } else if (argv[i][0] != '-') {
      corpus = PathFromUtf8(argv[i]);
    } else {
      std::fprintf(
          stderr,
          "usage: colour_quality [--out DIR] [--side N] [--seal FILE]... [--paper FILE]... [CORPUS_DIR]\n");
      return 2;
    }
  }
  if (pages.empty()) {
    if (!fs::exists(corpus / "MANIFEST.tsv")) {
      std::fprintf(stderr, "colour_quality: no pages given and no %s\n",
                   PathToUtf8(corpus / "MANIFEST.tsv").c_str());
      return 0;  // the corpus is absent: nothing to check
    }
    pages = FromManifest(corpus);
  }
  if (!outDir.empty()) fs::create_directories(outDir);
  int status = 0;
  for (const auto& [file, check] : pages) {
    Page page;
    if (!bench::LoadCorpusPage(PathFromUtf8(file), page)) {
      std::fprintf(stderr, "colour_quality: %s: cannot be read or decoded\n", file.c_str());
      status = 1;
      continue;
    }
    if (check == "seal") {
      SealCheck(file, page, outDir, side);
    } else if (check == "no_stamp") {
      StamplessCheck(file, page);
    } else {
      PaperCheck(file, page, outDir, side);
    }
  }
  return status;
}
