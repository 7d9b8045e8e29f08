// binarize_quality [--out DIR] [--side N] FILE...: ISauvola against one
// global Otsu threshold on each page's grey plane, and the text binarisation
// of colour pages with the red parts kept.
//
// One line per file, "path<TAB>name=value<TAB>...":
//   otsu_t, otsu_dark_pct, otsu_components, otsu_specks,
//   isauvola_dark_pct, isauvola_components, isauvola_specks
//     dark share, 8-connected dark components and the components of at most
//     4 pixels (specks) of each result;
//   colour pages only: red_pixels (pixels of the red test), red_changed (of
//     those, the ones whose colour the binarisation changed: 0 when the red
//     is kept), pictures (found and kept).
// With --out the results are written there as PNG files, <name>_otsu.png,
// <name>_isauvola.png and, for colour pages, <name>_text.png; --side scales
// them down so that the longer side is at most N pixels.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "analysis/TextBinarizer.h"
#include "bench/CorpusPages.h"
#include "bench/imagefile/PngOut.h"
#include "core/Files.h"
#include "imaging/ColourMarks.h"
#include "imaging/PixelOps.h"
#include "platform/binarize/Binarize.h"
#include "platform/imagefile/ImageFile.h"

using namespace velodoc;

namespace {

struct Counts {
  double darkPct = 0;
  int components = 0;
  int specks = 0;
};

// The dark (0) pixels of an 8-bit plane with padded rows.
Counts CountDark(const ImageBuffer& binary) {
  cv::Mat mask(binary.height, binary.width, CV_8UC1);
  int64_t dark = 0;
  for (int y = 0; y < binary.height; ++y)
    for (int x = 0; x < binary.width; ++x) {
      const bool d = binary.Row(y)[x] == 0;
      mask.at<uint8_t>(y, x) = d ? 255 : 0;
      dark += d;
    }
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
  Counts c;
  c.darkPct = 100.0 * static_cast<double>(dark) / (static_cast<double>(binary.width) * binary.height);
  c.components = n - 1;
  for (int i = 1; i < n; ++i) c.specks += stats.at<int>(i, cv::CC_STAT_AREA) <= 4;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path outDir;
  int side = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      outDir = PathFromUtf8(argv[++i]);
    } else if (!std::strcmp(argv[i], "--side") && i + 1 < argc) {
      side = std::atoi(argv[++i]);
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: binarize_quality [--out DIR] [--side N] FILE...\n");
    return 2;
  }
  int status = 0;
  for (const std::string& file : files) {
    const fs::path path = PathFromUtf8(file);
    bench::CorpusPage page;
    if (!bench::LoadCorpusPage(path, page)) {
      std::fprintf(stderr, "binarize_quality: %s: cannot be read or decoded\n", file.c_str());
      status = 1;
      continue;
    }
    const ImageBuffer& grey = page.grey;
    const int w = grey.width, h = grey.height;

    ImageBuffer otsu;
    const uint8_t t = OtsuThresholdGray(grey.Data(), w, h);
    OtsuBinarizeGray(grey.Data(), w, h, otsu);
    ImageBuffer local(w, h, 8, 0);
    ISauvolaBinarize(grey.Data(), grey.Stride(), w, h, local.Data(), local.Stride());
    const Counts a = CountDark(otsu), b = CountDark(local);
    std::printf(
        "%s\totsu_t=%d\totsu_dark_pct=%.2f\totsu_components=%d\totsu_specks=%d\tisauvola_dark_pct=%.2f"
        "\tisauvola_components=%d\tisauvola_specks=%d",
        file.c_str(), t, a.darkPct, a.components, a.specks, b.darkPct, b.components, b.specks);

    const std::string stem = PathToUtf8(path.stem());
    if (!page.colour.Empty()) {
      ImageBuffer colour = page.colour;
      ImageBuffer greyCopy = grey;
      CTextBinarizer binarizer;
      TextBinarizerRequest r;
      r.page.gray = greyCopy.Data();
      r.page.color = colour.Data();
      r.page.width = w;
      r.page.height = h;
      r.page.bitDepth = 24;
      r.page.dpi = page.dpi;
      binarizer.BinarizeText(r);
      int64_t red = 0, changed = 0;
      const std::vector<uint8_t>& marks = binarizer.Marks();
      for (int y = 0; y < h && !marks.empty(); ++y)
        for (int x = 0; x < w; ++x) {
          if (marks[static_cast<size_t>(y) * grey.Stride() + x] != kMarkColour) continue;
          ++red;
          changed += std::memcmp(colour.Row(y) + 3 * x, page.colour.Row(y) + 3 * x, 3) != 0;
        }
      std::printf("\tred_pixels=%lld\tred_changed=%lld\tpictures=%zu", static_cast<long long>(red),
                  static_cast<long long>(changed), binarizer.PictureCount());
      if (!outDir.empty()) WritePng(colour, outDir / PathFromUtf8(stem + "_text.png"), side);
    }
    std::printf("\n");
    if (!outDir.empty()) {
      WritePng(otsu, outDir / PathFromUtf8(stem + "_otsu.png"), side);
      WritePng(local, outDir / PathFromUtf8(stem + "_isauvola.png"), side);
    }
  }
  return status;
}
