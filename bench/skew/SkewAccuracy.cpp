// skew_accuracy [--corpus DIR] [--threads N] [--verbose] [--explain] [--only TEXT]
// [--angle A] [--method M] [--autotry K] [--lines-reference]: how far the skew that the deskew step finds
// (default settings, or correct.angle / correct.method / correct.autotryother
// as given) lies from the truth, on real
// straight pages of the corpus turned by known angles in [-10, 10] degrees,
// once with white fill and once lying on a dark scanner bed. Prints the
// median, 95th percentile and maximum error, by group, with how many cases
// off by more than 0.25 degrees were left further from upright than they came
// or turned the wrong way round, and every case off by more than 0.25 degrees (with --explain, followed by
// what each method gives on its own at the maximum and at 30 degrees). With --lines-reference it compares
// instead, on every case and on every corpus page as it is, the vote over the line detector's segments with
// the vote over OpenCV's LSD segments: success, long-lines flag, winning bin and angle. Run by hand; the
// corpus is not part of the repository (absent: nothing to measure, exit code 0).
//
// Pages whose manifest gives vertical text are measured with
// correct.textdirecthor off, as the operator sets it for such books.
//
// Truth: the manifests give each page's own skew (counter-clockwise positive);
// a page turned by a further angle a counter-clockwise has the skew
// -(base + a) in the detector's sense (positive when lines drop to the right).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "analysis/SkewDetector.h"
#include "core/Files.h"
#include "engine/ImageProcessor.h"
#include "imaging/PixelOps.h"

namespace fs = std::filesystem;

namespace velodoc {
namespace {

// Counter-clockwise turns applied to every page.
constexpr double kTurns[] = {-9.83, -8.62, -7.41, -6.18, -5.27, -4.04, -3.06, -2.21, -1.12, -0.37, 0.0,
                             0.58,  1.49,  2.34,  3.32,  4.71,  5.66,  6.95,  7.88,  8.62,  9.97};
constexpr int kBedValue = 35;        // grey of the scanner bed
constexpr double kBedMargin = 0.06;  // bed around the page, share of each side

struct Sample {
  std::string file;
  double base = 0.0;       // the page's own skew, counter-clockwise positive
  bool horizontal = true;  // the text runs in horizontal lines (correct.textdirecthor)
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) out.push_back(cell);
  return out;
}

bool Contains(const std::string& s, const char* what) {
  return s.find(what) != std::string::npos;
}

// Straight pages of one manifest: upright text pages whose own skew is small
// and well known.
std::vector<Sample> SelectPages(const fs::path& folder) {
  std::vector<Sample> pages;
  std::ifstream in(folder / "MANIFEST.tsv");
  std::string line;
  if (!std::getline(in, line)) return pages;
  const std::vector<std::string> head = SplitTabs(line);
  const auto column = [&](const char* name) {
    const auto it = std::find(head.begin(), head.end(), name);
    return it == head.end() ? -1 : static_cast<int>(it - head.begin());
  };
  const int file = column("file"), base = column("base_skew_deg"), spread = column("base_skew_spread_deg"),
            roles = column("roles"), orient = column("orient_deg"), skew = column("skew_deg"),
            capture = column("capture"), direction = column("text_dir");
  while (std::getline(in, line)) {
    const std::vector<std::string> c = SplitTabs(line);
    const auto at = [&](int i) { return i >= 0 && i < static_cast<int>(c.size()) ? c[i] : std::string(); };
    if (at(file).empty() || std::atof(at(orient).c_str()) != 0.0) continue;
    // The operator sets the text direction of vertical books.
    Sample s{at(file), 0.0, !Contains(at(direction), "vertical")};
    if (base >= 0) {  // scans/: estimated skew with its spread
      s.base = std::atof(at(base).c_str());
      if (std::atof(at(spread).c_str()) > 0.1 || std::fabs(s.base) > 0.25) continue;
      if (Contains(at(roles), "notext") || Contains(at(roles), "near_blank")) continue;
    } else if (skew >= 0) {  // zh/: skew to a tenth of a degree
      const std::string k = at(skew), how = at(capture);
      if (k.empty() || !(std::isdigit(static_cast<unsigned char>(k.back())))) continue;  // "about ..."
      s.base = std::atof(k.c_str());
      if (std::fabs(s.base) > 0.25) continue;
      if (!Contains(how, "scan") || Contains(how, "photo") || Contains(how, "crop")) continue;
    } else {
      continue;
    }
    pages.push_back(s);
  }
  return pages;
}

cv::Mat TopDownOf(const ImageBuffer& b) {
  cv::Mat m(b.height, b.width, b.bitCount == 24 ? CV_8UC3 : CV_8UC1);
  const size_t bytes = static_cast<size_t>(b.width) * (b.bitCount / 8);
  for (int r = 0; r < b.height; ++r) std::memcpy(m.ptr(r), b.Row(b.height - 1 - r), bytes);
  return m;
}

ImageBuffer BottomUpOf(const cv::Mat& m, int dpi) {
  ImageBuffer b(m.cols, m.rows, m.channels() == 3 ? 24 : 8);
  const size_t bytes = static_cast<size_t>(m.cols) * m.channels();
  for (int r = 0; r < m.rows; ++r) std::memcpy(b.Row(m.rows - 1 - r), m.ptr(r), bytes);
  b.xDpi = b.yDpi = dpi;
  return b;
}

// The page turned counter-clockwise by `turn` degrees: on a canvas of its own
// size with white fill, or lying on a dark bed that shows around it.
cv::Mat Turn(const cv::Mat& page, double turn, bool bed) {
  const int mx = bed ? static_cast<int>(page.cols * kBedMargin) : 0;
  const int my = bed ? static_cast<int>(page.rows * kBedMargin) : 0;
  cv::Mat rot = cv::getRotationMatrix2D(cv::Point2f(page.cols / 2.0f, page.rows / 2.0f), turn, 1.0);
  rot.at<double>(0, 2) += mx;
  rot.at<double>(1, 2) += my;
  cv::Mat out;
  cv::warpAffine(page, out, rot, cv::Size(page.cols + 2 * mx, page.rows + 2 * my), cv::INTER_LINEAR,
                 cv::BORDER_CONSTANT, cv::Scalar::all(bed ? kBedValue : 255));
  return out;
}

// A page as the engine loads it: grey, and colour for a colour source.
struct DecodedPage {
  ImageBuffer grey;
  ImageBuffer colour;
};

bool LoadPage(const fs::path& path, DecodedPage& page, std::string& error) {
  CImageProcessor engine;
  if (!engine.ReadWholeFile(path)) {
    error = "cannot read the file";
    return false;
  }
  if (!engine.LoadImageFile(path, true)) {
    error =
        engine.Source().decoder.Error().empty() ? "cannot decode the file" : engine.Source().decoder.Error();
    return false;
  }
  page.grey = std::move(engine.Planes().gray);
  page.colour = std::move(engine.Planes().color);
  return true;
}

// The line vote over the detector's segments and over OpenCV's.
struct LineVotes {
  LineVote own, reference;
  bool Same() const {
    return own.success == reference.success && own.longLines == reference.longLines &&
           own.winningBin == reference.winningBin && std::fabs(own.angle - reference.angle) <= 0.01;
  }
};

LineVotes CompareLineVotes(const ImageBuffer& grey) {
  LineVotes v;
  std::vector<DetectedSegment> own, reference;
  FindVotedLineSegments(grey.Data(), grey.width, grey.height, 300, 10, 0.05f, own);
  FindLineSegments(grey.Data(), grey.width, grey.height, reference);
  v.own = VoteLineSegments(own, grey.width, grey.height, 300, 10, 0.05f);
  v.reference = VoteLineSegments(reference, grey.width, grey.height, 300, 10, 0.05f);
  return v;
}

std::string DescribeVote(const LineVote& v) {
  char text[128];
  std::snprintf(text, sizeof text, "%s%s bin %2d angle %+.4f kept %6.1f mm", v.success ? "ok" : "--",
                v.longLines ? " long" : "     ", v.winningBin, v.angle, v.totalMm);
  return text;
}

struct Case {
  size_t page = 0;
  double turn = 0.0;
  bool bed = false;
  // results
  double expected = 0, found = 0, error = 0;
  int method = -1;
  bool accepted = false;
  std::string explained;
  LineVotes votes;
};

// Each method on its own at the maximum and at 30 degrees: "m0/5 ok 5.450 s0.230".
std::string ExplainCase(const ImageBuffer& grey, const ImageBuffer* colour, const ProcessSettings::Correct& c,
                        const std::string& name) {
  SkewRequest r;
  r.page = ReaderViewOf(grey, colour, name);
  r.correct = c;
  std::string out;
  char cell[96];
  for (int maxAngle : {c.angle, 30}) {
    for (int method = 0; method < 3; ++method) {
      CSkewDetector d;
      float angle = 0, score = 0;
      const bool ok =
          d.RunSkewMethod(r, maxAngle, method, method == 2 ? !c.twocolumn : c.twocolumn != 0, angle, score);
      std::snprintf(cell, sizeof cell, " m%d/%d %s %.3f s%.3f", method, maxAngle, ok ? "ok" : "--", angle,
                    score);
      out += cell;
    }
  }
  CSkewDetector d;
  const bool ok = d.DetectSkewByLines(r);
  std::snprintf(cell, sizeof cell, " lines %s %.3f%s", ok ? "ok" : "--", d.LineDetector().Angle(),
                d.LineDetector().LongLines() ? " long" : "");
  return out + cell;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const double at = p * (v.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(at)), hi = static_cast<size_t>(std::ceil(at));
  return v[lo] + (v[hi] - v[lo]) * (at - lo);
}

void Summary(const char* name, const std::vector<const Case*>& cases) {
  std::vector<double> e;
  int over = 0, further = 0, wrongWay = 0;
  for (const Case* c : cases) {
    const double error = std::fabs(c->error);
    e.push_back(error);
    if (error <= 0.25) continue;
    ++over;
    // Left further from upright than it came; turned the wrong way round.
    further += error > std::fabs(c->expected);
    wrongWay += c->found * c->expected < 0.0 && std::fabs(c->found) > 0.05;
  }
  if (e.empty()) return;
  std::printf(
      "%-26s n=%4zu  median %.3f  p95 %.3f  max %.3f  over 0.25: %d (%.1f %%)  further from upright %d  "
      "wrong way %d\n",
      name, e.size(), Percentile(e, 0.5), Percentile(e, 0.95), *std::max_element(e.begin(), e.end()), over,
      100.0 * over / e.size(), further, wrongWay);
}

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  using namespace velodoc;
  fs::path corpus = fs::path(VELODOC_CORPUS);
  int threads = 6;
  bool verbose = false, explain = false, linesReference = false;
  std::string only;  // pages whose name holds this text
  ProcessSettings::Correct correct = DefaultProcessSettings().correct;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--corpus") && i + 1 < argc)
      corpus = PathFromUtf8(argv[++i]);
    else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
      threads = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--verbose"))
      verbose = true;
    else if (!std::strcmp(argv[i], "--explain"))
      explain = true;
    else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
      only = argv[++i];
    else if (!std::strcmp(argv[i], "--lines-reference"))
      linesReference = true;
    else if (!std::strcmp(argv[i], "--angle") && i + 1 < argc)
      correct.angle = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--method") && i + 1 < argc)
      correct.method = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--autotry") && i + 1 < argc)
      correct.autotryother = std::atoi(argv[++i]);
  }
  cv::setNumThreads(1);

  struct Page {
    std::string name;
    double base;
    bool horizontal;
    DecodedPage planes;
  };
  std::vector<Page> pages;
  for (const char* sub : {"scans", "zh"}) {
    const fs::path folder = corpus / sub;
    if (!fs::exists(folder / "MANIFEST.tsv")) continue;
    for (const Sample& s : SelectPages(folder)) {
      if (!only.empty() && s.file.find(only) == std::string::npos) continue;
      std::string error;
      DecodedPage decoded;
      if (!LoadPage(folder / s.file, decoded, error)) {
        std::fprintf(stderr, "skip %s/%s: %s\n", sub, s.file.c_str(), error.c_str());
        continue;
      }
      pages.push_back({std::string(sub) + "/" + s.file, s.base, s.horizontal, std::move(decoded)});
    }
  }
  if (pages.empty()) {
    std::printf("no corpus pages under %s: nothing measured\n", PathToUtf8(corpus).c_str());
    return 0;
  }

  std::vector<Case> cases;
  for (size_t p = 0; p < pages.size(); ++p)
    for (double turn : kTurns)
      for (bool bed : {false, true}) {
        Case c;
        c.page = p;
        c.turn = turn;
        c.bed = bed;
        cases.push_back(std::move(c));
      }

  std::atomic<size_t> next{0};
  std::mutex printing;
  const auto work = [&] {
    for (size_t i; (i = next++) < cases.size();) {
      Case& c = cases[i];
      const Page& page = pages[c.page];
      const bool colour = !page.planes.colour.Empty();
      const int dpi = page.planes.grey.xDpi;
      ImageBuffer grey, rgb;
      if (colour) {
        rgb = BottomUpOf(Turn(TopDownOf(page.planes.colour), c.turn, c.bed), dpi);
        grey = ImageBuffer(rgb.width, rgb.height, 8);
        grey.xDpi = grey.yDpi = dpi;
        GreyPlaneFromBgr(rgb.Data(), grey.Data(), rgb.width, rgb.height);
      } else {
        grey = BottomUpOf(Turn(TopDownOf(page.planes.grey), c.turn, c.bed), dpi);
      }
      if (linesReference) {
        c.votes = CompareLineVotes(grey);
        continue;
      }
      ProcessSettings::Correct settings = correct;
      settings.textdirecthor = page.horizontal;
      const SkewResult r = MeasurePageSkew(grey, colour ? &rgb : nullptr, settings, page.name);
      c.expected = -(page.base + c.turn);
      c.found = r.angle;
      c.error = c.found - c.expected;
      c.method = r.method;
      c.accepted = r.accepted;
      if (explain && std::fabs(c.error) > 0.25)
        c.explained = ExplainCase(grey, colour ? &rgb : nullptr, settings, page.name);
      if (verbose) {
        std::lock_guard<std::mutex> hold(printing);
        std::printf("%-44s turn %6.2f %-5s found %7.3f expected %7.3f error %+.3f method %d%s\n",
                    page.name.c_str(), c.turn, c.bed ? "bed" : "white", c.found, c.expected, c.error,
                    c.method, c.accepted ? "" : " (not accepted)");
        std::fflush(stdout);
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();

  if (linesReference) {
    // Every case, then every corpus page as it is.
    int same = 0, sameSuccess = 0, sameLong = 0, sameBin = 0, sameAngle = 0;
    std::vector<std::string> different;
    const auto count = [&](const LineVotes& v, const std::string& what) {
      same += v.Same();
      sameSuccess += v.own.success == v.reference.success;
      sameLong += v.own.longLines == v.reference.longLines;
      sameBin += v.own.winningBin == v.reference.winningBin;
      sameAngle += std::fabs(v.own.angle - v.reference.angle) <= 0.01;
      if (!v.Same())
        different.push_back(what + "\n      own " + DescribeVote(v.own) + "\n      ref " +
                            DescribeVote(v.reference));
    };
    char name[160];
    for (const Case& c : cases) {
      std::snprintf(name, sizeof name, "  %-44s turn %6.2f %s", pages[c.page].name.c_str(), c.turn,
                    c.bed ? "bed" : "white");
      count(c.votes, name);
    }
    int pagesCompared = 0;
    for (const char* sub : {"scans", "zh"}) {
      std::error_code ec;
      std::vector<fs::path> files;
      for (const fs::directory_entry& e : fs::directory_iterator(corpus / sub, ec))
        if (e.is_regular_file() && e.path().filename() != "MANIFEST.tsv") files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const fs::path& f : files) {
        if (!only.empty() && PathToUtf8(f.filename()).find(only) == std::string::npos) continue;
        DecodedPage decoded;
        std::string error;
        if (!LoadPage(f, decoded, error)) continue;
        ++pagesCompared;
        count(CompareLineVotes(decoded.grey),
              std::string("  ") + sub + "/" + PathToUtf8(f.filename()) + " as it is");
      }
    }
    const int n = static_cast<int>(cases.size()) + pagesCompared;
    std::printf("line vote against OpenCV's LSD: %zu cases and %d corpus pages\n", cases.size(),
                pagesCompared);
    std::printf(
        "  same success %d, same long-lines flag %d, same winning bin %d, angle within 0.01 %d; all four %d "
        "of %d\n",
        sameSuccess, sameLong, sameBin, sameAngle, same, n);
    std::printf("differences:\n");
    for (const std::string& d : different) std::printf("%s\n", d.c_str());
    return 0;
  }
  std::printf(
      "%zu pages x %zu turns x {white fill, dark bed}; correct.angle %d, method %d, autotryother %d\n",
      pages.size(), std::size(kTurns), correct.angle, correct.method, correct.autotryother);
  std::vector<const Case*> all, white, bed, small, large;
  std::map<int, std::vector<const Case*>> byMethod;
  for (const Case& c : cases) {
    all.push_back(&c);
    (c.bed ? bed : white).push_back(&c);
    (std::fabs(c.turn) <= 5.0 ? small : large).push_back(&c);
    byMethod[c.method].push_back(&c);
  }
  Summary("all", all);
  Summary("white fill", white);
  Summary("dark bed", bed);
  Summary("|turn| <= 5", small);
  Summary("|turn| > 5", large);
  for (const auto& [method, list] : byMethod) {
    const std::string name = "won by method " + std::to_string(method);
    Summary(name.c_str(), list);
  }
  std::printf("per page (max error, median error):\n");
  for (size_t p = 0; p < pages.size(); ++p) {
    std::vector<const Case*> mine;
    for (const Case& c : cases)
      if (c.page == p) mine.push_back(&c);
    std::vector<double> e;
    for (const Case* c : mine) e.push_back(std::fabs(c->error));
    std::printf("  %-44s %dx%d %s %s base %+.3f  max %.3f  median %.3f\n", pages[p].name.c_str(),
                pages[p].planes.grey.width, pages[p].planes.grey.height,
                pages[p].planes.colour.Empty() ? "grey  " : "colour", pages[p].horizontal ? "hor" : "ver",
                pages[p].base, *std::max_element(e.begin(), e.end()), Percentile(e, 0.5));
  }
  std::printf("cases off by more than 0.25 degrees:\n");
  for (const Case& c : cases) {
    if (std::fabs(c.error) <= 0.25) continue;
    std::printf("  %-44s turn %6.2f %-5s found %7.3f expected %7.3f error %+.3f method %d%s\n",
                pages[c.page].name.c_str(), c.turn, c.bed ? "bed" : "white", c.found, c.expected, c.error,
                c.method, c.accepted ? "" : " (not accepted)");
    if (!c.explained.empty()) std::printf("     %s\n", c.explained.c_str());
  }
  return 0;
}
