// tool_run a3 and tool_run half: the two cutting tools.
#include "ToolRunCommands.h"
#include "core/ProcessSettings.h"
#include "tools/SplitTools.h"

namespace velodoc::toolrun {

namespace {

// Shared end of both commands: the sink goes to `start`, and the outcome of that call goes to
// FinishRun. The run must already exist, as the progress text asks it for the elapsed time.
template <class Start>
int RunCut(CToolRun& run, Start start) {
  // With 10 items, done = 9 still gives the progress text; done = 10 gives the closing text with
  // the seconds.
  ConsoleSink sink([&run](int done, int total) {
    return done < total ? ToolProgressText(done, total) : ToolDoneText(done, run.ElapsedSeconds());
  });
  return FinishRun(run, sink, start(sink), nullptr);
}

}  // namespace

int RunA3(int argc, char** argv) {
  const SubCommand& command = CommandNamed("a3");
  cli::OptionReader reader(argv[0]);
  A3CutOptions options;
  // The reason is set only on refusal; an accepted value goes straight into the options.
  reader.Value("--tolerance", [&](std::string_view value, std::string& why) {
    if (ReadTolerancePercent(std::string(value), options.tolerancePercent)) return true;
    why = kRefuseTolerance;
    return false;
  });
  reader.Whole("--split", 0, 1, options.split.splitMode);
  reader.Whole("--threshold", -2147483647L, 2147483647L, options.split.darkThreshold);
  CommonArguments common;
  // A status of 0 or more ends the command with that exit code; a negative one means carry on.
  if (const int status = ReadArguments(reader, command, argc, argv, common); status >= 0) return status;
  options.settings = TheProcessSettings();
  CToolRun run;
  // Capturing by reference works because RunCut calls the lambda before these locals go away.
  return RunCut(run, [&](IToolRunSink& sink) { return StartA3Cut(run, RequestOf(common), options, sink); });
}

int RunHalf(int argc, char** argv) {
  const SubCommand& command = CommandNamed("half");
  cli::OptionReader reader(argv[0]);
  HalfCutOptions options;
  double strip = 0.0;
  reader.Real("--strip-mm", strip);
  reader.Whole("--direction", 0, 2, options.cut.direction);
  CommonArguments common;
  if (const int status = ReadArguments(reader, command, argc, argv, common); status >= 0) return status;
  // The width is read as a double and narrowed only once the arguments have been accepted.
  options.cut.stripWidthMm = static_cast<float>(strip);
  options.settings = TheProcessSettings();
  CToolRun run;
  return RunCut(run, [&](IToolRunSink& sink) { return StartHalfCut(run, RequestOf(common), options, sink); });
}

}  // namespace velodoc::toolrun
