// tool_run folder-rename, renumber, prefix, rename and rename-recover: the
// renaming tools. The in-place forms go through the rename executor, so
// --fail-at K (step K fails) and --abort-at K (the process ends before step
// K) inject faults from outside; the next run over the folder recovers.
#include <cerrno>
#include <memory>

#include "ToolRunCommands.h"
#include "app/OutputPaths.h"
#include "core/Files.h"
#include "tools/BatchRenameModel.h"
#include "tools/FolderRename.h"
#include "tools/RenameTreeItem.h"

namespace velodoc::toolrun {

namespace {

// The options every in-place form shares, and the file operations they ask
// for.
struct InPlaceOptions {
  bool subPages = false;
  // 0 means no fault; the accepted range starts at 1, so an explicit option can't be mistaken for
  // it.
  long failAt = 0;
  long abortAt = 0;
  // Owns the operations that Ops() hands out by reference, so this object has to outlive the model
  // or renaming that uses them.
  std::unique_ptr<FaultingFileOps> faulting;

  void Register(cli::OptionReader& reader, bool withSubPages) {
    if (withSubPages) reader.Flag("--subpages", subPages);
    reader.Whole("--fail-at", 1, 1000000000L, failAt);
    reader.Whole("--abort-at", 1, 1000000000L, abortAt);
  }
  // Call it once, after parsing: before that failAt and abortAt are still 0, and with a fault set
  // a second call would destroy the object the first reference points to. When both options are
  // given, --fail-at wins. The casts to int lose nothing, as the largest step accepted,
  // 1000000000, is below 2147483647.
  RenameFileOps& Ops() {
    if (failAt > 0)
      faulting = std::make_unique<FaultingFileOps>(SystemFileOps(), static_cast<int>(failAt),
                                                   FaultingFileOps::Fault::kFailOnce, EIO);
    else if (abortAt > 0)
      faulting = std::make_unique<FaultingFileOps>(SystemFileOps(), static_cast<int>(abortAt),
                                                   FaultingFileOps::Fault::kEndProcess);
    return faulting ? static_cast<RenameFileOps&>(*faulting) : SystemFileOps();
  }
};

// Reads the options, then exactly the named positional arguments. -1 to go
// on, else the exit status.
int ReadPositional(cli::OptionReader& reader, const SubCommand& command, int argc, char** argv,
                   const std::vector<const char*>& names, std::vector<std::string>& values) {
  switch (reader.Parse(argc, argv)) {
    case cli::Parsed::Help: PrintUsage(stdout, &command); return kExitOk;
    case cli::Parsed::Error: PrintUsage(stderr, &command); return kExitUsage;
    case cli::Parsed::Ok: break;
  }
  values = reader.Positional();
  // `names` sets both the expected count and the wording: for renumber, two arguments give
  // names[2], so NUMBER is missing, and a fourth is reported by its own text.
  if (values.size() != names.size()) {
    if (values.size() < names.size())
      reader.Fail(names[values.size()], "missing");
    else
      reader.Fail(values[names.size()], "one argument too many");
    PrintUsage(stderr, &command);
    return kExitUsage;
  }
  return -1;
}

// Prints what the opening of a folder recovered; false when a recovery
// failed.
bool PrintRecovered(const std::vector<RecoveryOutcome>& recovered) {
  bool whole = true;
  for (const RecoveryOutcome outcome : recovered) {
    if (outcome != RecoveryOutcome::kNothing) PrintLine(RecoveryMessage(outcome));
    // No early return on a failure, so the messages of the later outcomes are still printed. An
    // empty list counts as whole.
    whole = whole && outcome != RecoveryOutcome::kFailed;
  }
  return whole;
}

// Renumber and prefix: the folder opened, the start entry selected, the box
// text printed; 0 only for "处理完成".
int RunInPlace(const char* name, int argc, char** argv, bool renumber) {
  const SubCommand& command = CommandNamed(name);
  cli::OptionReader reader(argv[0]);
  InPlaceOptions options;
  options.Register(reader, true);
  std::vector<std::string> args;
  const std::vector<const char*> names = renumber ? std::vector<const char*>{"FOLDER", "START", "NUMBER"}
                                                  : std::vector<const char*>{"FOLDER", "TEXT"};
  if (const int status = ReadPositional(reader, command, argc, argv, names, args); status >= 0) return status;
  // The model gets the chosen operations at construction, so Load's recovery and the renaming
  // after it work with the same object, including any injected fault.
  BatchRenameModel model(options.Ops());
  const std::string folder = NormaliseFolderText(args[0]);
  PrintRecovered(model.Load(folder));
  FileTreeNode* start = model.Root();
  // "." keeps the root as the start, as prefix does throughout; another START is looked up as a
  // child of the root and gives null when there is none.
  if (renumber && args[1] != ".") start = BatchRenameModel::Child(model.Root(), args[1]);
  if (start == nullptr) {
    std::fprintf(stderr, "%s: %s: no such entry of the folder\n", argv[0], args[renumber ? 1 : 0].c_str());
    return kExitFailed;
  }
  // The selection comes before Renumber or ChangePrefix because those calls receive just the new
  // number or prefix; where to start and how to treat sub-pages is settled here.
  model.Select(start, options.subPages);
  const std::string text = renumber ? model.Renumber(args[2]) : model.ChangePrefix(args[1]);
  if (!text.empty()) PrintLine(text);
  // Success is recognised by text: a default-constructed RenameResult supplies the message to
  // compare with, so rewording that message there doesn't break the check.
  return text == RenameResult().Message() ? kExitOk : kExitFailed;
}

}  // namespace

int RunFolderRename(int argc, char** argv) {
  const SubCommand& command = CommandNamed("folder-rename");
  cli::OptionReader reader(argv[0]);
  FolderRenameOptions options;
  bool noPinyin = false;
  // Negative widths are allowed, as they select blanks behind the number. The lower bound leaves
  // out -2147483648, whose opposite doesn't fit in 32 bits.
  reader.Whole("--width", -2147483647L, 2147483647L, options.width);
  reader.Flag("--no-pinyin", noPinyin);
  reader.Flag("--dot", options.dotSeparator);
  CommonArguments common;
  if (const int status = ReadArguments(reader, command, argc, argv, common); status >= 0) return status;
  // Assigned after ReadArguments, since noPinyin gets its value during the parsing.
  options.pinyinOrder = !noPinyin;
  const ToolRunRequest request = RequestOf(common);
  CToolRun run;
  ConsoleSink sink([&run](int done, int total) {
    return done < total ? ToolProgressText(done, total) : ToolDoneTextLong(done, run.ElapsedSeconds());
  });
  return FinishRun(run, sink, StartFolderRename(run, request, options, sink), nullptr);
}

int RunRenumber(int argc, char** argv) {
  return RunInPlace("renumber", argc, argv, true);
}

int RunPrefix(int argc, char** argv) {
  return RunInPlace("prefix", argc, argv, false);
}

int RunRenameFile(int argc, char** argv) {
  const SubCommand& command = CommandNamed("rename");
  cli::OptionReader reader(argv[0]);
  InPlaceOptions options;
  options.Register(reader, false);
  std::vector<std::string> args;
  if (const int status = ReadPositional(reader, command, argc, argv, {"FILE", "NEWNAME"}, args); status >= 0)
    return status;
  // Checked before the operations are created and before recovery, so a refused name leaves the
  // folder untouched.
  const std::string refusal = CheckNewName(args[1], nullptr);
  if (!refusal.empty()) {
    PrintLine(refusal);
    return kExitFailed;
  }
  RenameFileOps& ops = options.Ops();
  const fs::path file = PathFromUtf8(args[0]);
  // Recovery works on a folder, here the one holding the file. A bare name such as "a.tif" has no
  // parent path, so "." stands in for it.
  PrintRecovered(std::vector<RecoveryOutcome>{
      RecoverInterruptedRename(file.has_parent_path() ? file.parent_path() : fs::path("."), ops)});
  FileTreeNode node;
  node.fullPath = args[0];
  node.name = PathToUtf8(file.filename());
  if (RenameTreeItem(node, args[1], ops).Done()) {
    // fullPath is read after the renaming, which updates the node, so this is the new path and not
    // args[0].
    PrintLine(node.fullPath);
    return kExitOk;
  }
  PrintLine(kRenameFailedText);
  return kExitFailed;
}

// Loading the folder is the whole job: Load carries out the recovery, and nothing is selected or
// renamed afterwards. The fault options therefore strike the recovery itself. With nothing to
// recover, no line is printed and the status is 0.
int RunRenameRecover(int argc, char** argv) {
  const SubCommand& command = CommandNamed("rename-recover");
  cli::OptionReader reader(argv[0]);
  InPlaceOptions options;
  options.Register(reader, false);
  std::vector<std::string> args;
  if (const int status = ReadPositional(reader, command, argc, argv, {"FOLDER"}, args); status >= 0)
    return status;
  BatchRenameModel model(options.Ops());
  return PrintRecovered(model.Load(NormaliseFolderText(args[0]))) ? kExitOk : kExitFailed;
}

}  // namespace velodoc::toolrun
