// inspect_quality [--corpus DIR] [--workers N] [--rounds R]
//
// The inspection's four running checks (skew, blank page, paper size, DPI)
// over the shared corpus pages, through the batch controller and the
// program's engine as an inspection run takes them. For every page it
// compares the width, height and DPI of its result item with MANIFEST.tsv
// (the DPI where the manifest gives a plain or tagged number), and it lists
// every page with text that was judged blank (scans/ pages with the role
// "notext" or "near_blank" have none). Then it times R rounds of the
// inspection and of a deskew batch (operation 0x2, written to a temporary
// folder) over the same pages with the same workers, in turn, and prints both
// rates. Run by hand; prints a line and ends when the corpus is absent.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/BatchController.h"
#include "app/InspectionResults.h"
#include "core/Files.h"
#include "core/Operations.h"
#include "core/ProcessSettings.h"
#include "inspection/InspectionModel.h"

namespace velodoc {
namespace {

namespace fs = std::filesystem;

struct Expected {
  int width = 0, height = 0;
  int dpi = 0;  // 0: the manifest gives none (none, n/a, about, a guess with "?")
  bool text = true;
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> cols;
  std::stringstream s(line);
  for (std::string c; std::getline(s, c, '\t');) cols.push_back(c);
  return cols;
}

// "300", "300 (pHYs tag)", "600 (JFIF)", "72 tag" give their number;
// "150?", "about 200", "none", "n/a", "photo" give 0.
int ManifestDpi(const std::string& text) {
  size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  if (digits == 0 || (digits < text.size() && text[digits] != ' ')) return 0;
  return std::atoi(text.c_str());
}

std::map<std::string, Expected> ReadManifest(const fs::path& folder) {
  std::map<std::string, Expected> pages;
  std::ifstream in(folder / "MANIFEST.tsv");
  std::string line;
  if (!std::getline(in, line)) return pages;
  const std::vector<std::string> head = Split(line);
  auto column = [&](const char* name) {
    const auto it = std::find(head.begin(), head.end(), name);
    return it == head.end() ? -1 : static_cast<int>(it - head.begin());
  };
  const int file = column("file"), w = column("width"), h = column("height"), dpi = column("dpi");
  const int roles = column("roles");
  while (std::getline(in, line)) {
    const std::vector<std::string> c = Split(line);
    if (file < 0 || static_cast<int>(c.size()) <= std::max({file, w, h, dpi})) continue;
    Expected e;
    e.width = std::atoi(c[w].c_str());
    e.height = std::atoi(c[h].c_str());
    e.dpi = ManifestDpi(c[dpi]);
    if (roles >= 0 && roles < static_cast<int>(c.size()))
      e.text =
          c[roles].find("notext") == std::string::npos && c[roles].find("near_blank") == std::string::npos;
    pages[c[file]] = e;
  }
  return pages;
}

class SilentView : public IBatchView {
 public:
  BatchInputs inputs;
  BatchInputs ReadBatchInputs() override { return inputs; }
  void ShowMessageBox(const std::string&, const std::string&) override {}
  void SetProgressText(const std::string&) override {}
  void SetStatusText(const std::string&) override {}
  void ShowRunState(int) override {}
  void SetStartButton(const std::string&, bool) override {}
};

struct BatchRun {
  double pagesPerSecond = 0;
  std::vector<std::string> failed;
};

// One batch over `folder`: an inspection into `results` (not null) or a
// deskew into `out`.
BatchRun RunBatch(const fs::path& folder, int workers, IInspectionResults* results, const fs::path& out) {
  SilentView view;
  view.inputs.srcDir = PathToUtf8(folder);
  view.inputs.dstDir = PathToUtf8(out);
  view.inputs.saveToNewDir = !results;
  view.inputs.includeSubDirs = false;
  view.inputs.reprocessAll = true;
  view.inputs.concurrency = workers;
  view.inputs.processTab = !results;
  std::unique_ptr<IPageEngineFactory> factory = MakeProgramEngineFactory();
  BatchControllerOptions options;
  options.processorCount = workers;
  options.requireOperation = false;
  CBatchController controller(view, *factory, results, options);
  const auto start = std::chrono::steady_clock::now();
  controller.StartOrStop();
  while (controller.PoolAlive() || controller.Pump().QueuedCount() != 0)
    controller.Pump().PumpFor(std::chrono::milliseconds(20));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {seconds > 0 ? controller.Processed() / seconds : 0.0, controller.FailedList()};
}

}  // namespace
}  // namespace velodoc

int main(int argc, char** argv) {
  using namespace velodoc;
  fs::path corpus = fs::path(VELODOC_CORPUS);
  int workers = 4, rounds = 2;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--corpus") && i + 1 < argc)
      corpus = PathFromUtf8(argv[++i]);
    else if (!std::strcmp(argv[i], "--workers") && i + 1 < argc)
      workers = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
      rounds = std::max(0, std::atoi(argv[++i]));
  }
  TheProcessSettings() = DefaultProcessSettings();
  TheProcessSettings().EnableOnly(0);
  TheProcessSettings().edgeop.choice = 0;
  DetectSettings& criteria = TheDetectSettings();
  criteria = DetectSettings();
  criteria.skewcheck = criteria.blankcheck = criteria.sizecheck = criteria.dpicheck = true;

  const fs::path temp = fs::temp_directory_path() / ("velodoc_inspect_quality_" + std::to_string(::getpid()));
  int pages = 0, sizeMisses = 0, dpiChecked = 0, dpiMisses = 0, textPages = 0, blankText = 0, blankOther = 0;
  std::vector<fs::path> folders;
  for (const char* sub : {"scans", "zh"}) {
    const fs::path folder = corpus / sub;
    const std::map<std::string, Expected> manifest = ReadManifest(folder);
    if (manifest.empty()) continue;
    folders.push_back(folder);
    CInspectionModel model(criteria);
    CInspectionResults results(model);
    fs::create_directories(temp);
    model.SetWorkFolder(temp);  // the result file is written, then removed
    for (const std::string& failed : RunBatch(folder, workers, &results, {}).failed)
      std::printf("failed %s (not decoded)\n", failed.c_str());
    fs::remove_all(temp);
    for (const DetectResultItem& item : model.Results()) {
      const auto it = manifest.find(item.path);
      if (it == manifest.end()) continue;
      const Expected& e = it->second;
      ++pages;
      if (item.w != e.width || item.h != e.height) {
        ++sizeMisses;
        std::printf("size  %s/%s: %d x %d, manifest %d x %d\n", sub, item.path.c_str(), item.w, item.h,
                    e.width, e.height);
      }
      if (e.dpi > 0) {
        ++dpiChecked;
        if (item.dpi != e.dpi) {
          ++dpiMisses;
          std::printf("dpi   %s/%s: %d, manifest %d\n", sub, item.path.c_str(), item.dpi, e.dpi);
        }
      }
      if (e.text) ++textPages;
      if (item.isblankpage) {
        (e.text ? blankText : blankOther)++;
        std::printf("blank %s/%s%s\n", sub, item.path.c_str(), e.text ? ": a page with text" : "");
      }
      std::printf("      %s/%s: skew %.2f, size class %d, %d dpi\n", sub, item.path.c_str(), item.angle,
                  item.sizetype, item.dpi);
    }
  }
  if (pages == 0) {
    std::printf("no corpus pages under %s: nothing measured\n", PathToUtf8(corpus).c_str());
    return 0;
  }
  std::printf(
      "pages %d: size %d misses; dpi %d compared, %d misses; text pages %d, judged blank %d; "
      "pages without text judged blank %d\n",
      pages, sizeMisses, dpiChecked, dpiMisses, textPages, blankText, blankOther);

  // Speed: the inspection against a deskew batch over the same pages, in turn.
  for (int r = 0; r < rounds; ++r) {
    double inspect = 0, deskew = 0;
    int n = 0;
    for (const fs::path& folder : folders) {
      CInspectionModel model(criteria);
      CInspectionResults results(model);
      fs::create_directories(temp);
      model.SetWorkFolder(temp);
      TheProcessSettings().SetEnableFlag(kOpDeskew, 0);
      inspect += RunBatch(folder, workers, &results, {}).pagesPerSecond;
      TheProcessSettings().SetEnableFlag(kOpDeskew, 1);
      deskew += RunBatch(folder, workers, nullptr, temp).pagesPerSecond;
      fs::remove_all(temp);
      ++n;
    }
    std::printf("round %d, %d workers: inspection (4 checks) %.2f pages/s, deskew (0x2) %.2f pages/s\n",
                r + 1, workers, inspect / n, deskew / n);
  }
  return 0;
}
