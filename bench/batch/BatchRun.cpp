// batch_run SRC DST [--workers N] [--ops 0x2,0x1000,...] [--subdirs] [--reprocess] [--beside-source]
// batch_run SRC [DST] --inspect [--checks 0x1,0x10,0x40,0x80] [--continue FILE] [--workers N] [--subdirs]
//
// Runs one processing batch of the batch controller over a folder without the
// window: the operations given by their ids run with their default
// parameters. Prints the progress and completion texts as the window shows
// them and, last, "pages/s: X"; the log's lines (failed pages with their
// reason, removed blank pages) go to standard error. Exit status: 0 when
// every page of the batch was processed (also when no page needs
// processing), 1 when a page failed or the run was refused, 2 for a usage
// error.
//
// With --inspect it runs an inspection batch instead, every image of the
// folder again: --checks turns on the inspection items by their check bits
// (default the skew item alone, 0 none) with the criteria's start values,
// --continue continues an earlier result file. The result file goes to the
// "check" folder of the configuration folder; after the completion text it
// prints "result file: PATH" ("result file: -" when none was written).
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/BatchController.h"
#include "app/InspectionResults.h"
#include "bench/common/OptionReader.h"
#include "core/ConfigFolder.h"
#include "core/DetectSettings.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Operations.h"
#include "core/ProcessSettings.h"
#include "inspection/InspectionModel.h"

using namespace velodoc;
namespace fs = std::filesystem;

namespace {

// More worker threads than any machine this runs on has processors.
constexpr long kMostWorkers = 1024;

void Usage(FILE* out = stderr) {
  std::fprintf(
      out,
      "usage: batch_run SRC DST [--workers N] [--ops 0x2,0x1000,...] [--subdirs] [--reprocess] "
      "[--beside-source]\n"
      "       batch_run SRC [DST] --inspect [--checks 0x1,0x10,0x40,0x80] [--continue FILE] "
      "[--workers N] [--subdirs]\n"
      "Runs one batch over the images (jpg, tif, tiff, png, bmp) of the folder SRC without the window.\n"
      "  SRC              the source folder; its images are never changed\n"
      "  DST              the destination folder, which must exist; outputs go to DST/<name of SRC>/..., "
      "mirroring SRC\n"
      "  --workers N      worker threads (default and at most: the processors)\n"
      "  --ops LIST       runs exactly the listed operations (ids, e.g. 0x2 deskew, 0x1000 blank pages) "
      "with their default parameters; without it none runs: each page is decoded and encoded only\n"
      "  --subdirs        takes the images of the subfolders too\n"
      "  --reprocess      processes every page again; without it a second run skips the pages whose output "
      "exists\n"
      "  --beside-source  writes the outputs beside the sources instead: F/x.jpg goes to F/<name of F>/x.jpg "
      "(DST may then be left out)\n"
      "  --inspect        inspects instead of processing; the result file goes to the configuration "
      "folder's check/\n"
      "  --checks LIST    the inspection checks by their bits (default 0x1; 0 none)\n"
      "  --continue FILE  continues an earlier result file\n"
      "  --help           prints this text\n"
      "A batch writes, replaces and deletes files only in the output folders that batches made (each carries "
      "a hidden \".velodoc-output\"); a page whose output folder exists without it fails and is left alone.\n"
      "Failed pages are listed, one source path a line, in image_failed_<date>_<batch number>.txt in DST "
      "(beside the sources: in SRC; an inspection's in DST when given, else beside its result file in the "
      "configuration folder's check/); the log on stderr gives each reason.\n"
      "Prints the progress and completion lines, then \"pages/s: X\" (after \"result file: PATH\" with "
      "--inspect).\n"
      "Exit status: 0 when every page was processed or no page needs processing (that notice on stderr), 1 "
      "when a page failed or the run was refused (the reason on stderr), 2 for a usage error (the argument "
      "at fault named on stderr).\n");
}

bool KnownOperation(long bit) {
  for (const OperationOrderEntry& entry : OperationTable()) {
    if (entry.bit == bit) return true;
  }
  return false;
}

bool KnownCheck(long bit) {
  for (const int32_t check : kCheckBitOrder) {
    if (check == bit) return true;
  }
  return false;
}

// A comma-separated list of numbers that `known` accepts; false (naming the
// first that it does not in `why`) otherwise.
bool ParseBitList(std::string_view list, bool (*known)(long), const char* what, std::vector<long>& bits,
                  std::string& why) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    long bit = 0;
    if (!cli::ParseWhole(item, bit) || !known(bit)) {
      why = std::string("unknown ") + what + ": " + std::string(item);
      return false;
    }
    bits.push_back(bit);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return true;
}

// The window's progress line and boxes on the console.
class ConsoleView : public IBatchView {
 public:
  BatchInputs inputs;

  BatchInputs ReadBatchInputs() override { return inputs; }
  void ShowMessageBox(const std::string& text, const std::string& caption) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  }
  void SetProgressText(const std::string& text) override {
    if (text == m_last) return;
    m_last = text;
    std::printf("%s\n", text.c_str());
  }
  void SetStatusText(const std::string&) override {}
  void ShowRunState(int) override {}
  void SetStartButton(const std::string& text, bool) override { std::printf("%s\n", text.c_str()); }

 private:
  std::string m_last;
};

}  // namespace

int main(int argc, char** argv) {
  int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<long> ops;
  bool subdirs = false, reprocess = false, beside = false;
  bool inspect = false, checksGiven = false;
  std::vector<long> checks;
  std::string resume;
  cli::OptionReader args("batch_run");
  args.Whole("--workers", 1, kMostWorkers, workers);
  args.Value("--ops", [&ops](std::string_view list, std::string& why) {
    return ParseBitList(list, KnownOperation, "operation id", ops, why);
  });
  args.Value("--checks", [&](std::string_view list, std::string& why) {
    checks.clear();
    checksGiven = true;
    return list == "0" || ParseBitList(list, KnownCheck, "check bit", checks, why);
  });
  args.Value("--continue", resume);
  args.Flag("--inspect", inspect);
  args.Flag("--subdirs", subdirs);
  args.Flag("--reprocess", reprocess);
  args.Flag("--beside-source", beside);
  switch (args.Parse(argc, argv)) {
    case cli::Parsed::Help: Usage(stdout); return 0;
    case cli::Parsed::Error: Usage(); return 2;
    case cli::Parsed::Ok: break;
  }
  const std::vector<std::string>& positional = args.Positional();
  const auto usageError = [&args](std::string_view arg, std::string_view why) {
    args.Fail(arg, why);
    Usage();
    return 2;
  };
  if (positional.empty()) return usageError("SRC", "missing");
  if (positional.size() == 1 && !inspect && !beside) return usageError("DST", "missing");
  if (positional.size() > 2) return usageError(positional[2], "one folder too many");
  if (!inspect && checksGiven) return usageError("--checks", "only with --inspect");
  if (!inspect && !resume.empty()) return usageError("--continue", "only with --inspect");

  // The default parameters with exactly the operations asked for.
  ProcessSettings& settings = TheProcessSettings();
  settings = DefaultProcessSettings();
  settings.EnableOnly(0);
  settings.edgeop.choice = 0;
  for (long bit : ops) settings.SetEnableFlag(static_cast<int32_t>(bit), 1);
  ResetOperationOrder(OperationOrder());

  // The inspection items asked for, with the criteria's start values.
  DetectSettings& criteria = TheDetectSettings();
  criteria = DetectSettings();
  if (inspect && checksGiven) {
    for (const int32_t bit : kCheckBitOrder) criteria.SetCheckEnabled(bit, false);
    for (long bit : checks) criteria.SetCheckEnabled(static_cast<int32_t>(bit), true);
  }
  CInspectionModel model(criteria);
  CInspectionResults results(model);
  if (inspect) {
    model.SetWorkFolder(FindOrCreateWorkFolder(CurrentConfigLocations()));
    model.ResumeResultPath() = resume;
    if (positional.size() > 1) results.SetFailedListFolder(positional[1]);
  }

  // The log (failed pages, removed blank pages) beside the progress lines.
  CLogger::Instance().SetConsole(&std::cerr);

  ConsoleView view;
  view.inputs.srcDir = positional[0];
  view.inputs.dstDir = positional.size() > 1 ? positional[1] : std::string();
  view.inputs.saveToNewDir = !beside && positional.size() > 1;
  view.inputs.includeSubDirs = subdirs;
  view.inputs.reprocessAll = reprocess || inspect;  // an inspection looks at every image
  view.inputs.concurrency = workers;
  view.inputs.processTab = !inspect;
  view.inputs.continuationFile = model.ResumeResultPath();

  std::unique_ptr<IPageEngineFactory> factory = MakeProgramEngineFactory();
  BatchControllerOptions options;
  options.requireOperation = false;  // a run without operations measures reading and writing
  options.appName = "batch_run";
  CBatchController controller(view, *factory, inspect ? &results : nullptr, options);

  const auto start = std::chrono::steady_clock::now();
  controller.StartOrStop();
  if (!controller.PoolAlive()) {  // refused: the box says why
    std::error_code ec;
    if (view.inputs.saveToNewDir && fs::is_regular_file(PathFromUtf8(view.inputs.dstDir), ec))
      std::fprintf(stderr, "batch_run: %s: a file, not a folder\n", view.inputs.dstDir.c_str());
    return 1;
  }
  while (controller.PoolAlive() || controller.Pump().QueuedCount() != 0) {
    controller.Pump().PumpFor(std::chrono::milliseconds(50));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int pages = controller.Processed();
  if (inspect) {
    const std::string file = PathToUtf8(model.LastResultFile());
    std::printf("result file: %s\n", file.empty() ? "-" : file.c_str());
  }
  std::printf("pages/s: %.2f\n", seconds > 0 ? pages / seconds : 0.0);
  std::fflush(stdout);
  // Pages of an earlier result file that a continued inspection takes over count as done.
  const bool allDone =
      controller.Failed() == 0 && controller.JobTable().CountDoneJobs() >= controller.Total();
  return allDone ? 0 : 1;  // no page needing processing (the box on stderr) is no failure
}
