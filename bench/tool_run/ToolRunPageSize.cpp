// tool_run pagesize: page sizes counted into a CSV or XLSX report.
#include "ToolRunCommands.h"
#include "tools/PageSizeStats.h"

namespace velodoc::toolrun {

int RunPageSize(int argc, char** argv) {
  const SubCommand& command = CommandNamed("pagesize");
  cli::OptionReader reader(argv[0]);
  PageSizeOptions options;
  // The switches that turn a default off need a callback to store false; --a2 and --xlsx turn
  // something on and bind their member directly.
  reader.Flag("--no-tiff", [&] { options.tiff = false; });
  reader.Flag("--no-jpeg", [&] { options.jpeg = false; });
  reader.Flag("--a2", options.a2);
  reader.Flag("--no-a3", [&] { options.a3 = false; });
  reader.Flag("--no-a4", [&] { options.a4 = false; });
  reader.Flag("--xlsx", options.xlsx);
  reader.Value("--tolerance", [&](std::string_view value, std::string& why) {
    if (ReadTolerancePercent(std::string(value), options.tolerancePercent)) return true;
    why = kRefuseTolerance;
    return false;
  });
  CommonArguments common;
  // The loop stops at the first refusal: with --no-tiff --no-jpeg --no-a3 --no-a4 both conditions
  // hold, but just the text about the format is printed. The status is 1, not the 2 of a usage
  // error.
  if (const int status = ReadArguments(reader, command, argc, argv, common); status >= 0) return status;
  // The window's refusals, in its order.
  for (const auto& [refused, text] : {std::pair{!options.tiff && !options.jpeg, kRefuseNoFormat},
                                      std::pair{!options.a2 && !options.a3 && !options.a4, kRefuseNoPaper}}) {
    if (!refused) continue;
    std::fprintf(stderr, "%s\n", text);
    return kExitFailed;
  }
  const ToolRunRequest request = RequestOf(common);
  CPageSizeStatistics tool;
  CToolRun& run = tool.Run();
  ConsoleSink sink([&run](int done, int total) {
    return done < total ? ToolProgressText(done, total) : ToolDoneText(done, run.ElapsedSeconds());
  });
  // Start is an argument, so it has run before FinishRun begins to wait on the sink.
  const int status = FinishRun(run, sink, tool.Start(request, options, sink), nullptr);
  // A run that had files to count but left no report path counts as failed, even when no single
  // file failed. An empty run keeps its status.
  return tool.ReportPath().empty() && status == kExitOk && run.Total() > 0 ? kExitFailed : status;
}

}  // namespace velodoc::toolrun
