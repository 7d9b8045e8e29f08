// The console side every sub-command of tool_run shares.
#include <cstdio>

#include "ToolRunCommands.h"

namespace velodoc::toolrun {

// Callers register their own options on `reader` first, because Parse runs in here and must know
// them by then. SRC and DST reach `common` only when -1 is returned.
int ReadArguments(cli::OptionReader& reader, const SubCommand& command, int argc, char** argv,
                  CommonArguments& common) {
  reader.Flag("--no-subdirs", common.noSubdirs);
  switch (reader.Parse(argc, argv)) {
    case cli::Parsed::Help: PrintUsage(stdout, &command); return kExitOk;
    case cli::Parsed::Error: PrintUsage(stderr, &command); return kExitUsage;
    case cli::Parsed::Ok: break;
  }
  const std::vector<std::string>& positional = reader.Positional();
  if (positional.size() < 2 || positional.size() > 2) {
    // Names the first argument that is absent: with none given SRC is missing, with one given DST
    // is. With three or more, positional[2], the first surplus one, is reported.
    reader.Fail(positional.size() < 1   ? "SRC"
                : positional.size() < 2 ? "DST"
                                        : positional[2],
                positional.size() > 2 ? "one argument too many" : "missing");
    PrintUsage(stderr, &command);
    return kExitUsage;
  }
  common.source = positional[0];
  common.destination = positional[1];
  return -1;
}

void PrintLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  // A piped stdout is fully buffered, so without the flush progress lines would arrive late and
  // out of step with the failures on stderr.
  std::fflush(stdout);
}

void ConsoleSink::OnProgress(int done, int total) {
  PrintLine(m_line(done, total));
}

void ConsoleSink::OnEnd(const std::string& notice, bool) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_notice = notice;
  m_bEnded = true;
  // Notifying while m_lock is held keeps the waiting thread from returning, and its caller from
  // destroying the sink, while m_ended is still in use here.
  m_ended.notify_all();
}

std::string ConsoleSink::WaitForEnd() {
  std::unique_lock<std::mutex> lock(m_lock);
  // The predicate covers an OnEnd that came before this wait as well as spurious wake-ups.
  m_ended.wait(lock, [this] { return m_bEnded; });
  return m_notice;
}

int FinishRun(CToolRun& run, ConsoleSink& sink, ToolRunStart started, const char* nothing) {
  if (started == ToolRunStart::kRefused) {
    std::fprintf(stderr, "%s\n", run.Refusal().c_str());
    return kExitFailed;
  }
  if (started == ToolRunStart::kNothing) {
    if (nothing == nullptr) return kExitOk;
    PrintLine(nothing);
    return kExitFailed;
  }
  const std::string notice = sink.WaitForEnd();
  // Joined before FailedItems is read and before the caller's sink and run go out of scope, since
  // the worker calls into the sink.
  run.Join();
  if (!notice.empty()) PrintLine(notice);
  const std::vector<std::string> failed = run.FailedItems();
  for (const std::string& line : failed) std::fprintf(stderr, "file failed: %s\n", line.c_str());
  return failed.empty() ? kExitOk : kExitFailed;
}

ToolRunRequest RequestOf(const CommonArguments& common) {
  ToolRunRequest request;
  request.source = common.source;
  request.destination = common.destination;
  request.includeSubfolders = !common.noSubdirs;
  return request;
}

}  // namespace velodoc::toolrun
