#pragma once
// What the sub-commands of tool_run share: their entry in the table of
// ToolRun.cpp, the console sink that prints a run's lines, and the common
// ending of a run. A family of sub-commands lives in a file of its own
// (ToolRunSplit.cpp: a3 and half; ToolRunTiff.cpp; ToolRunPageSize.cpp) and
// adds one line per sub-command to the table.
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bench/common/OptionReader.h"
#include "tools/ToolRun.h"

namespace velodoc::toolrun {

// One sub-command: its name, its usage line(s), what its options do, and its
// entry, called with argv[0] = "tool_run NAME" and the arguments after NAME.
struct SubCommand {
  const char* name;
  const char* usage;
  const char* options;
  int (*run)(int argc, char** argv);
};

// The table (ToolRun.cpp).
const std::vector<SubCommand>& SubCommands();
// Prints the usage of every sub-command (or of one) to `out`.
void PrintUsage(FILE* out, const SubCommand* only = nullptr);

// The sub-commands (one family a file).
int RunA3(int argc, char** argv);        // ToolRunSplit.cpp
int RunHalf(int argc, char** argv);      // ToolRunSplit.cpp
int RunTiff(int argc, char** argv);      // ToolRunTiff.cpp
int RunPageSize(int argc, char** argv);  // ToolRunPageSize.cpp
int RunSeal(int argc, char** argv);      // ToolRunSeal.cpp
int RunDiff(int argc, char** argv);      // ToolRunMore.cpp
int RunPdf(int argc, char** argv);       // ToolRunMore.cpp
int RunVersion(int argc, char** argv);   // ToolRunMore.cpp

// The renaming tools (ToolRunRename.cpp).
int RunFolderRename(int argc, char** argv);
int RunRenumber(int argc, char** argv);
int RunPrefix(int argc, char** argv);
int RunRenameFile(int argc, char** argv);
int RunRenameRecover(int argc, char** argv);

// Exit statuses, as batch_run's.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Reads the sub-command's arguments: the registered options, then SRC and
// DST as the two positional arguments (--no-subdirs is registered here).
// Returns -1 to go on, else the exit status (help printed, or a usage error).
struct CommonArguments {
  std::string source;
  std::string destination;
  bool noSubdirs = false;
};
int ReadArguments(cli::OptionReader& reader, const SubCommand& command, int argc, char** argv,
                  CommonArguments& common);
// The run's request from SRC, DST and --no-subdirs.
ToolRunRequest RequestOf(const CommonArguments& common);

// The table entry of a name (for ReadArguments' usage).
const SubCommand& CommandNamed(const char* name);

// Prints every progress line the worker tells, built by `line` (done, total),
// and waits for the end.
class ConsoleSink : public IToolRunSink {
 public:
  explicit ConsoleSink(std::function<std::string(int done, int total)> line) : m_line(std::move(line)) {}
  void OnProgress(int done, int total) override;
  void OnEnd(const std::string& notice, bool stopped) override;
  // Waits for OnEnd; returns the notice.
  std::string WaitForEnd();

 private:
  std::function<std::string(int, int)> m_line;
  std::mutex m_lock;
  std::condition_variable m_ended;
  bool m_bEnded = false;
  std::string m_notice;
};

// The end of a started run: prints the end step's notice on stdout, the
// failed items on stderr, and gives the exit status (1 when an item failed).
// A refusal prints its text on stderr (1); a run with nothing to do prints
// `nothing` on stderr when given (1), else succeeds.
int FinishRun(CToolRun& run, ConsoleSink& sink, ToolRunStart started, const char* nothing);

// The first line a started run shows (0 done).
void PrintLine(const std::string& line);

}  // namespace velodoc::toolrun
