// tool_run tiff: the images of each folder merged into a multi-page TIFF.
#include "ToolRunCommands.h"
#include "core/ProcessSettings.h"
#include "tools/MultiPageTiff.h"

namespace velodoc::toolrun {

int RunTiff(int argc, char** argv) {
  const SubCommand& command = CommandNamed("tiff");
  cli::OptionReader reader(argv[0]);
  CommonArguments common;
  // Zero or above is an exit code to return at once, before any settings are read or a run is
  // made.
  if (const int status = ReadArguments(reader, command, argc, argv, common); status >= 0) return status;
  MultiPageTiffOptions options;
  // Compression and JPEG quality come from the process settings, not from the command line.
  options.tiffCompress = TheProcessSettings().filesave.tiffcompress;
  options.jpegQuality = TheProcessSettings().filesave.jpgquality;
  const ToolRunRequest request = RequestOf(common);
  CToolRun run;
  ConsoleSink sink([](int done, int total) {
    return done < total ? MultiPageProgressText(done, total) : MultiPageDoneText(done, total);
  });
  // Unlike the cutting commands, this one hands FinishRun a message of its own, kNothingToMerge,
  // in place of a null pointer.
  return FinishRun(run, sink, StartMultiPageTiff(run, request, options, sink), kNothingToMerge);
}

}  // namespace velodoc::toolrun
