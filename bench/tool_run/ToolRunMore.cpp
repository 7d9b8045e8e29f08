// tool_run diff, pdf and version: the folder difference, the PDF tool
// launcher and the version box, which have no run of their own.
#include <cstdio>

#include "ToolRunCommands.h"
#include "core/Files.h"
#include "platform/ui/DetachedProgram.h"
#include "tools/FolderDifference.h"
#include "tools/PdfLauncher.h"
#include "tools/ProgramVersion.h"

namespace velodoc::toolrun {

namespace {

// Parses options only (no SRC and DST); -1 to go on, else the exit status.
int ReadOptions(cli::OptionReader& reader, const SubCommand& command, int argc, char** argv,
                size_t positionals, const char* const* names) {
  switch (reader.Parse(argc, argv)) {
    case cli::Parsed::Help: PrintUsage(stdout, &command); return kExitOk;
    case cli::Parsed::Error: PrintUsage(stderr, &command); return kExitUsage;
    case cli::Parsed::Ok: break;
  }
  const std::vector<std::string>& positional = reader.Positional();
  // `names` may be null when `positionals` is 0: an unsigned size is never below 0, so the
  // branches that index `names` are not taken then.
  if (positional.size() != positionals) {
    // The count given is also the index of the first missing name: for diff, one argument gives
    // names[1], so B is missing. Four arguments give positional[3], the first one too many.
    reader.Fail(positional.size() < positionals ? names[positional.size()] : positional[positionals],
                positional.size() < positionals ? "missing" : "one argument too many");
    PrintUsage(stderr, &command);
    return kExitUsage;
  }
  return -1;
}

}  // namespace

// Works without ConsoleSink and FinishRun: RunFolderDifference hands back a finished result, so
// the exit status is worked out here from its refusal, its `listed` flag and its failed copies, in
// that order.
int RunDiff(int argc, char** argv) {
  cli::OptionReader reader(argv[0]);
  static const char* const names[] = {"A", "B", "C"};
  if (const int status = ReadOptions(reader, CommandNamed("diff"), argc, argv, 3, names); status >= 0)
    return status;
  const std::vector<std::string>& folders = reader.Positional();
  CFileFinder finderA, finderB;
  const FolderDifferenceResult result =
      RunFolderDifference(folders[0], folders[1], folders[2], finderA, finderB);
  if (!result.refusal.empty()) {
    std::fprintf(stderr, "%s\n", result.refusal.c_str());
    return kExitFailed;
  }
  if (!result.listed) return kExitFailed;
  for (const std::string& line : result.failedCopies) std::fprintf(stderr, "file failed: %s\n", line.c_str());
  // The report is printed even when some copies failed; those failures then still turn the exit
  // status into 1.
  PrintLine(FolderDifferenceReport(result.copied));
  return result.failedCopies.empty() ? kExitOk : kExitFailed;
}

int RunPdf(int argc, char** argv) {
  cli::OptionReader reader(argv[0]);
  // Set before the option is registered, so that it stays as the default when --program-folder is
  // not given.
  std::string folder = PathToUtf8(GetExeFolder());
  reader.Value("--program-folder", folder);
  if (const int status = ReadOptions(reader, CommandNamed("pdf"), argc, argv, 0, nullptr); status >= 0)
    return status;
  const std::string setting =
      ui::ReadToolSetting(kPdfToolSettingsOrganisation, kPdfToolSettingsApplication, kPdfToolSettingKey);
  std::string why;
  fs::path started;
  // The callback notes the path it is handed, because LaunchPdfTool returns just an outcome and
  // the messages below have to name the program.
  const PdfLaunch launch = LaunchPdfTool(setting, PathFromUtf8(folder), [&](const fs::path& program) {
    started = program;
    return ui::StartProgramDetached(program, why);
  });
  switch (launch) {
    case PdfLaunch::kStarted: PrintLine("started: " + PathToUtf8(started)); return kExitOk;
    case PdfLaunch::kMissing: std::fprintf(stderr, "%s\n", kPdfToolMissing); return kExitFailed;
    // Leaves the switch for the message after it, which joins the noted path with the reason in
    // `why`.
    case PdfLaunch::kNotStarted: break;
  }
  std::fprintf(stderr, "not started: %s: %s\n", PathToUtf8(started).c_str(), why.c_str());
  return kExitFailed;
}

// The arguments are parsed although none is expected, so --help works and a stray argument ends
// with status 2 instead of being ignored.
int RunVersion(int argc, char** argv) {
  cli::OptionReader reader(argv[0]);
  if (const int status = ReadOptions(reader, CommandNamed("version"), argc, argv, 0, nullptr); status >= 0)
    return status;
  PrintLine(kProgramVersion);
  return kExitOk;
}

}  // namespace velodoc::toolrun
