#pragma once
// The one executor of every renaming plan of one folder (renumbering, a new
// prefix, a single rename). It never loses a file:
//
//   1. The whole plan is checked first and nothing is touched when it fails:
//      no two targets alike, no target naming an entry on disk that is not one
//      of the plan's own sources (unlisted files, folders, links and dot-files
//      count), every target a valid name. Where the folder folds letter case,
//      targets are compared case-folded.
//   2. A journal (".velodoc-rename", hidden, in the folder) names each entry's
//      device and inode, its old, temporary and new name.
//   3. Phase 1 moves every old name to its temporary name, a mark in the
//      journal ends it; phase 2 moves every temporary name to the new one;
//      then the journal goes. Every move refuses to replace anything.
//   4. A failed step moves every file back through the temporary names; when
//      that fails too the journal stays, and the next opening of the folder
//      (RecoverInterruptedRename) rolls the run back (before the mark) or
//      completes it (after the mark), moving only the inodes it names.
//
// Every file operation goes through a RenameFileOps, so faults can be
// injected at any step.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velodoc {

// The journal's name.
inline constexpr const char* kRenameJournalName = ".velodoc-rename";
// The end of every temporary name.
inline constexpr const char* kTemporaryNameEnd = "xkdfrgj";

// The file operations of a run. Every call but Lookup and ReadFile changes
// the disk and is one step. Each returns 0 or an errno.
class RenameFileOps {
 public:
  virtual ~RenameFileOps() = default;
  // fstatat without following a link.
  virtual int Lookup(int folder, const std::string& name, struct stat& info);
  virtual int ReadFile(int folder, const std::string& name, std::string& bytes);
  // A move that never replaces (renameat2 RENAME_NOREPLACE).
  virtual int Rename(int folder, const std::string& from, const std::string& to);
  // Creates a new file (never an existing one), writes it and syncs it.
  virtual int WriteNewFile(int folder, const std::string& name, const std::string& bytes);
  // Appends to an existing file and syncs it.
  virtual int Append(int folder, const std::string& name, const std::string& bytes);
  virtual int Remove(int folder, const std::string& name);
  virtual int SyncFolder(int folder);
};

// The operations of the system.
RenameFileOps& SystemFileOps();

// Operations that pass every call on to others, except step `step` (counted
// from 1 over the steps that change the disk): it fails with `error`, or,
// with kFailFromThereOn, it and every later step fail, or with kEndProcess
// the process ends (_exit(kFaultExitCode)) before the step is made.
class FaultingFileOps : public RenameFileOps {
 public:
  enum class Fault { kFailOnce, kFailFromThereOn, kEndProcess };
  static constexpr int kFaultExitCode = 86;

  FaultingFileOps(RenameFileOps& inner, int step, Fault fault, int error = EIO)
      : m_inner(inner), m_step(step), m_fault(fault), m_error(error) {}

  int Lookup(int folder, const std::string& name, struct stat& info) override;
  int ReadFile(int folder, const std::string& name, std::string& bytes) override;
  int Rename(int folder, const std::string& from, const std::string& to) override;
  int WriteNewFile(int folder, const std::string& name, const std::string& bytes) override;
  int Append(int folder, const std::string& name, const std::string& bytes) override;
  int Remove(int folder, const std::string& name) override;
  int SyncFolder(int folder) override;

  // Steps taken so far (the failed ones included).
  int Steps() const { return m_steps; }
  // Pretends the folder folds case: Lookup finds a name under any ASCII case.
  void FoldCase(bool fold) { m_foldCase = fold; }

 private:
  int TakeStep();  // counts a step; 0 to go on, else the error

  RenameFileOps& m_inner;
  int m_step;
  Fault m_fault;
  int m_error;
  int m_steps = 0;
  bool m_foldCase = false;
};

// One entry of a plan: a file of the folder and its new name.
struct RenamePair {
  std::string oldName;
  std::string newName;
};

enum class RenameOutcome {
  kDone,           // every entry renamed (or nothing to do)
  kClash,          // refused: `name` would be given twice or names another entry
  kBadName,        // refused: `name` is no valid file name
  kRestored,       // a step failed; every file has its old name again
  kLeftTemporary,  // a step failed and so did the way back; the journal stays
};

struct RenameResult {
  RenameOutcome outcome = RenameOutcome::kDone;
  std::string name;  // the target at fault (kClash, kBadName)
  int error = 0;     // the errno of the failed step (kRestored, kLeftTemporary)
  int renamed = 0;   // entries that have their new name (kDone)

  bool Done() const { return outcome == RenameOutcome::kDone; }
  // The box text: "处理完成", "失败，因为文件 %s 会重名.", "名字中存在非法字符",
  // "失败，文件名已恢复原样.", "失败，部分文件仍是临时名，重新选择该目录即可恢复.".
  std::string Message() const;
};

// Carries out a plan in `folder`. Entries whose new name is the old are left
// out; a folder (or a missing entry) among the sources refuses the plan.
RenameResult ExecuteRenamePlan(const std::filesystem::path& folder, const std::vector<RenamePair>& plan,
                               RenameFileOps& ops = SystemFileOps());

enum class RecoveryOutcome {
  kNothing,     // no journal
  kRolledBack,  // the run was undone: "上次的重命名没有完成，已还原."
  kCompleted,   // the run was finished: "上次的重命名没有完成，已完成."
  kFailed,  // the journal stays: "失败，部分文件仍是临时名，重新选择该目录即可恢复."
};

// Rolls back or completes a run that a journal in `folder` names.
RecoveryOutcome RecoverInterruptedRename(const std::filesystem::path& folder,
                                         RenameFileOps& ops = SystemFileOps());

// The text for an outcome; empty for kNothing.
std::string RecoveryMessage(RecoveryOutcome outcome);

// True when `name` can be a file's name: not empty, not "." or "..", no "/"
// and no NUL, at most 255 bytes.
bool IsValidFileName(const std::string& name);

// The name with its ASCII letters in the other case.
std::string SwapAsciiCase(const std::string& name);

}  // namespace velodoc
