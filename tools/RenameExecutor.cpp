/*
 * Renames many files of one folder in two phases, first to temporary names and then to the new
 * ones, so that swaps and chains work. Before the first move a journal with each file's device,
 * inode and three names is synced to disk. A mark appended between the phases tells a later
 * recovery whether to go back or forward. ExecuteRenamePlan uses BringAll to undo a failed run,
 * and RecoverInterruptedRename uses it to settle an interrupted one. Moves and journal writes go
 * through RenameFileOps on an open folder descriptor, which lets FaultingFileOps make a chosen
 * step fail.
 */
#include "tools/RenameExecutor.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <unordered_set>
#include <utility>

#include "core/RenameNoReplace.h"

namespace velodoc {

namespace {

constexpr const char* kJournalHeader = "velodoc-rename 1";
constexpr const char* kJournalEnd = "end";
constexpr const char* kPhaseMark = "phase2";

std::string JournalDraftName() {
  return std::string(kRenameJournalName) + ".new";
}

// An open folder, closed with its owner.
class FolderHandle {
 public:
  explicit FolderHandle(const std::filesystem::path& folder)
      : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), m_error(m_fd < 0 ? errno : 0) {}
  ~FolderHandle() {
    if (m_fd >= 0) ::close(m_fd);
  }
  // A copy would close the same descriptor a second time.
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  int fd() const { return m_fd; }
  int error() const { return m_error; }

 private:
  // Must stay declared before m_error: members are initialised in this order, and m_error reads
  // m_fd and the errno its open left.
  int m_fd;
  int m_error;
};

// The names of a folder's entries ("." and ".." left out).
std::vector<std::string> ListNames(int folder) {
  std::vector<std::string> names;
  // The folder is opened anew because closedir closes the descriptor it was given. The caller's
  // descriptor stays open, and the listing has its own read position starting at the first entry.
  const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

char FoldAscii(char c) {
  // Only ASCII letters are folded; the bytes of multi-byte UTF-8 characters pass unchanged.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string FoldName(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  // Inode numbers are unique only within one device, so both must match.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int ErrnoOr(int fallback) {
  // Zero means success throughout these functions, so a failed call must not return it even if
  // errno was left at 0.
  return errno != 0 ? errno : fallback;
}

// ---- the journal -----------------------------------------------------------

struct JournalEntry {
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string oldName, temporaryName, newName;
};

// Names are written with every byte up to the space, "%" and DEL as %XX.
std::string Escape(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Spaces separate the journal's fields and newlines its entries, so neither may appear raw,
    // and "%" must be escaped to be read back. For example "a b%.tif" becomes "a%20b%25.tif". The
    // unsigned cast keeps UTF-8 bytes from 0x80 up out of the first test where char is signed.
    if (u <= 0x20 || u == '%' || u == 0x7F) {
      // Room for "%", two digits and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Only capitals count, as Escape writes them.
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(const std::string& text, std::string& name) {
  name.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      name += text[i];
      continue;
    }
    // Both digits must be present: in "a%2" the "%" is at index 1, and 1 + 2 reaches the size 3,
    // so the text is refused.
    if (i + 2 >= text.size()) return false;
    const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    name += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return !name.empty();
}

std::string JournalText(const std::vector<JournalEntry>& entries) {
  std::string text = std::string(kJournalHeader) + "\n";
  for (const JournalEntry& e : entries) {
    text += std::to_string(e.device) + " " + std::to_string(e.inode) + " " + Escape(e.oldName) + " " +
            Escape(e.temporaryName) + " " + Escape(e.newName) + "\n";
  }
  // The closing line lets ParseJournal tell a whole journal from one cut short.
  return text + kJournalEnd + "\n";
}

// False for a text that is no whole journal.
bool ParseJournal(const std::string& text, std::vector<JournalEntry>& entries, bool& afterMark) {
  entries.clear();
  afterMark = false;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kJournalHeader) return false;
  bool ended = false;
  while (std::getline(in, line)) {
    if (line == kJournalEnd) {
      ended = true;
      break;
    }
    std::istringstream fields(line);
    JournalEntry e;
    std::string oldText, temporaryText, newText;
    // Escaped names hold no blanks, so extraction by whitespace yields exactly the five fields; a
    // missing field or a bad number rejects the whole journal.
    if (!(fields >> e.device >> e.inode >> oldText >> temporaryText >> newText)) return false;
    // Only names inside the folder: a journal naming a path is no journal.
    if (!Unescape(oldText, e.oldName) || !Unescape(temporaryText, e.temporaryName) ||
        !Unescape(newText, e.newName) || !IsValidFileName(e.oldName) || !IsValidFileName(e.temporaryName) ||
        !IsValidFileName(e.newName))
      return false;
    entries.push_back(std::move(e));
  }
  if (!ended) return false;
  // A mark torn by a crash reads as no mark: phase 1 may then be undone.
  if (std::getline(in, line) && line == kPhaseMark) afterMark = true;
  return true;
}

// ---- moving entries --------------------------------------------------------

bool HoldsEntry(RenameFileOps& ops, int folder, const std::string& name, const JournalEntry& e) {
  struct stat info {};
  // A failed lookup counts as not held. Comparing the inode as well as the name keeps a foreign
  // file that has since taken the name from being moved.
  return ops.Lookup(folder, name, info) == 0 && static_cast<uint64_t>(info.st_dev) == e.device &&
         static_cast<uint64_t>(info.st_ino) == e.inode;
}

// Brings every entry to its new name (toNew) or its old one, through its
// temporary name: first every entry that stands elsewhere goes to its
// temporary name, then every temporary name to the target. Each move is made
// only when the name holds the journal's inode. 0, or the first error (the
// other entries are still tried).
int BringAll(RenameFileOps& ops, int folder, const std::vector<JournalEntry>& entries, bool toNew) {
  int firstError = 0;
  auto note = [&firstError](int error) {
    if (error != 0 && firstError == 0) firstError = error;
  };
  // Marks the entries the second pass may move; one whose first move failed, or that already
  // stands at its target, is left where it is.
  std::vector<bool> atTemporary(entries.size(), false);
  for (size_t i = 0; i < entries.size(); ++i) {
    const JournalEntry& e = entries[i];
    const std::string& target = toNew ? e.newName : e.oldName;
    const std::string& other = toNew ? e.oldName : e.newName;
    // The temporary name first, then the other name, then the target: where
    // case is folded a lookup of the target also finds the other spelling,
    // and a file found under both is moved round once more, harmlessly.
    if (HoldsEntry(ops, folder, e.temporaryName, e)) {
      atTemporary[i] = true;
    } else if (HoldsEntry(ops, folder, other, e)) {
      const int error = ops.Rename(folder, other, e.temporaryName);
      note(error);
      atTemporary[i] = error == 0;
    } else if (!HoldsEntry(ops, folder, target, e)) {
      // None of the three names leads to the file, so it is gone or was moved by someone else. The
      // error is noted and the remaining entries are still handled.
      note(ENOENT);
    }
  }
  // Starts only after the first pass has vacated the names. Take the swap a to b and b to a,
  // stopped with the first file already at b and the second at its temporary name. Undoing moves b
  // to the first temporary name, then both temporary names to a and b; a direct move from b to a
  // would work here, but not when both files have already swapped.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!atTemporary[i]) continue;
    const JournalEntry& e = entries[i];
    note(ops.Rename(folder, e.temporaryName, toNew ? e.newName : e.oldName));
  }
  return firstError;
}

// ---- the plan check --------------------------------------------------------

// True when the folder finds names under other letter case: an existing
// entry's case-swapped name leads to the same inode. Nothing is created.
bool FoldsCase(RenameFileOps& ops, int folder, const std::vector<JournalEntry>& entries) {
  auto test = [&](const std::string& name, int& verdict) {
    // A name without ASCII letters cannot serve as a probe; returning false means no verdict, and
    // the next name is tried.
    const std::string swapped = SwapAsciiCase(name);
    if (swapped == name) return false;
    struct stat own {
    }, other{};
    if (ops.Lookup(folder, name, own) != 0) return false;
    // Finding the swapped spelling is not enough: a case-sensitive folder may hold "A.tif" and
    // "a.tif" as two files, so the inodes are compared.
    verdict = ops.Lookup(folder, swapped, other) == 0 && SameFile(own, other) ? 1 : 0;
    return true;
  };
  int verdict = 0;
  // The plan's own names are tried first, which usually makes listing the folder unnecessary.
  for (const JournalEntry& e : entries) {
    if (test(e.oldName, verdict)) return verdict == 1;
  }
  for (const std::string& name : ListNames(folder)) {
    if (test(name, verdict)) return verdict == 1;
  }
  // With no usable name the folder is treated as case-sensitive.
  return false;
}

std::string TemporaryTag() {
  // Raised on each call, so that two tags made within the same clock tick differ.
  static std::atomic<unsigned> counter{0};
  const auto now =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char tag[16];
  // The mask keeps 20 bits, which always print as five hex digits: 0x3f gives "0003f".
  std::snprintf(
      tag, sizeof tag, "%05llx",
      (now ^ (static_cast<unsigned long long>(::getpid()) << 20) ^ (++counter * 0x9E3779B1ULL)) & 0xFFFFFULL);
  return tag;
}

RenameResult Refused(RenameOutcome outcome, std::string name, int error = 0) {
  RenameResult result;
  result.outcome = outcome;
  result.name = std::move(name);
  result.error = error;
  return result;
}

// Checks the plan against the disk and fills in the journal's entries;
// touches nothing. Outcome kDone when the plan may run.
RenameResult CheckPlan(RenameFileOps& ops, int folder, const std::vector<RenamePair>& plan,
                       std::vector<JournalEntry>& entries) {
  entries.clear();
  std::unordered_set<std::string> oldNames;
  std::set<std::pair<uint64_t, uint64_t>> sources;
  for (const RenamePair& pair : plan) {
    if (!IsValidFileName(pair.oldName)) return Refused(RenameOutcome::kBadName, pair.oldName);
    // The same source listed twice would need two new names for one file.
    if (!oldNames.insert(pair.oldName).second) return Refused(RenameOutcome::kClash, pair.oldName);
    struct stat info {};
    if (const int error = ops.Lookup(folder, pair.oldName, info); error != 0)
      return Refused(RenameOutcome::kRestored, pair.oldName, error);
    // Folders are never renamed by a plan.
    if (S_ISDIR(info.st_mode)) return Refused(RenameOutcome::kRestored, pair.oldName, EISDIR);
    JournalEntry e;
    e.device = static_cast<uint64_t>(info.st_dev);
    e.inode = static_cast<uint64_t>(info.st_ino);
    // Two names of one inode could not be told apart by the journal.
    if (!sources.insert({e.device, e.inode}).second) return Refused(RenameOutcome::kClash, pair.oldName);
    e.oldName = pair.oldName;
    e.newName = pair.newName;
    entries.push_back(std::move(e));
  }

  // Needs the entries filled in above, since their old names are the first probes. Every name
  // comparison below goes through key, so "A.tif" and "a.tif" clash only where the folder treats
  // them as one.
  const bool folded = FoldsCase(ops, folder, entries);
  auto key = [folded](const std::string& name) { return folded ? FoldName(name) : name; };
  std::unordered_set<std::string> targets;
  for (const JournalEntry& e : entries) {
    // A file renamed to the journal's or the draft's name would collide with this code's own
    // files.
    if (!IsValidFileName(e.newName) || key(e.newName) == key(kRenameJournalName) ||
        key(e.newName) == key(JournalDraftName()))
      return Refused(RenameOutcome::kBadName, e.newName);
    if (!targets.insert(key(e.newName)).second) return Refused(RenameOutcome::kClash, e.newName);
    struct stat info {};
    const int error = ops.Lookup(folder, e.newName, info);
    if (error == 0) {
      // A target that exists is accepted when it is itself a source, since phase 1 moves it away.
      // In the plan a to b, b to c, the name b is found but belongs to the plan. A change of case
      // only, where the folder folds case, finds its own file and passes too.
      if (!sources.count({static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)}))
        return Refused(RenameOutcome::kClash, e.newName);
    } else if (error != ENOENT) {
      return Refused(RenameOutcome::kRestored, e.newName, error);
    }
  }

  // Temporary names: short, free on disk (by one listing of the folder; a
  // name taken since fails its move, which never replaces), no one's target.
  std::unordered_set<std::string> taken;
  for (const std::string& name : ListNames(folder)) taken.insert(key(name));
  // One taken name discards the whole batch and draws a new tag; after 16 failed batches the plan
  // is refused with nothing changed.
  for (int attempt = 0;; ++attempt) {
    if (attempt == 16) return Refused(RenameOutcome::kRestored, "", EEXIST);
    const std::string tag = "~" + TemporaryTag();
    bool free = true;
    for (size_t i = 0; i < entries.size() && free; ++i) {
      // The index keeps the names of one batch apart: tag "~0003f" gives "~0003f0" and "~0003f1",
      // each followed by the common ending.
      entries[i].temporaryName = tag + std::to_string(i) + kTemporaryNameEnd;
      const std::string k = key(entries[i].temporaryName);
      free = !targets.count(k) && !taken.count(k);
    }
    if (free) break;
  }
  return {};
}

}  // namespace

// ---- the system's operations -------------------------------------------------

int RenameFileOps::Lookup(int folder, const std::string& name, struct stat& info) {
  // A symbolic link is described itself, not its target, so the journal records the link's own
  // inode, which is what a rename moves. A link to a folder therefore does not count as a folder
  // in CheckPlan.
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : ErrnoOr(EIO);
}

int RenameFileOps::ReadFile(int folder, const std::string& name, std::string& bytes) {
  bytes.clear();
  // A symbolic link standing under the name is refused rather than followed.
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return ErrnoOr(EIO);
  char buffer[65536];
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = ErrnoOr(EIO);
    // Ends on end of file as well as on an error; after an error, bytes still holds what was read
    // before it.
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return error;
}

int RenameFileOps::Rename(int folder, const std::string& from, const std::string& to) {
  return RenameNoReplace(folder, from, folder, to);
}

namespace {

int WriteAllAndSync(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from the count already written.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrnoOr(EIO);
    done += static_cast<size_t>(n);
  }
  // Success is reported only after fsync, because the moves that follow rely on the journal's text
  // being on disk.
  return ::fsync(fd) == 0 ? 0 : ErrnoOr(EIO);
}

int WriteAndClose(int fd, const std::string& bytes) {
  // The descriptor comes straight from openat in the argument list, so errno here still tells why
  // the open failed.
  if (fd < 0) return ErrnoOr(EIO);
  int error = WriteAllAndSync(fd, bytes);
  // An error from closing counts only when writing and syncing went well; otherwise the earlier
  // one is kept.
  if (::close(fd) != 0 && error == 0) error = ErrnoOr(EIO);
  return error;
}

}  // namespace

int RenameFileOps::WriteNewFile(int folder, const std::string& name, const std::string& bytes) {
  // O_EXCL makes an existing file fail with EEXIST, which ExecuteRenamePlan treats apart from
  // other errors.
  return WriteAndClose(
      ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644), bytes);
}

int RenameFileOps::Append(int folder, const std::string& name, const std::string& bytes) {
  // Without O_CREAT a vanished journal makes this fail, so no file consisting of the mark alone
  // can arise.
  return WriteAndClose(::openat(folder, name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW), bytes);
}

int RenameFileOps::Remove(int folder, const std::string& name) {
  return ::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : ErrnoOr(EIO);
}

int RenameFileOps::SyncFolder(int folder) {
  // Syncing the directory makes its name changes durable; syncing a file does not cover the entry
  // that names it.
  return ::fsync(folder) == 0 ? 0 : ErrnoOr(EIO);
}

RenameFileOps& SystemFileOps() {
  static RenameFileOps ops;
  return ops;
}

// ---- fault injection ---------------------------------------------------------

int FaultingFileOps::TakeStep() {
  ++m_steps;
  // With m_step at 3, kFailFromThereOn hits at counts 3, 4, 5 and onwards, the other faults at 3
  // alone.
  const bool hit = m_fault == Fault::kFailFromThereOn ? m_steps >= m_step : m_steps == m_step;
  if (!hit) return 0;
  // _exit runs no destructors and no exit handlers, so the folder is left just as a crash at this
  // step would leave it.
  if (m_fault == Fault::kEndProcess) ::_exit(kFaultExitCode);
  return m_error;
}

int FaultingFileOps::Lookup(int folder, const std::string& name, struct stat& info) {
  // Lookup and ReadFile take no step; the count covers writes, moves, removals and folder syncs.
  const int error = m_inner.Lookup(folder, name, info);
  if (error != ENOENT || !m_foldCase) return error;
  // Imitates a case-folding folder: the exact spelling was not found, so the first entry equal
  // after folding answers instead.
  for (const std::string& entry : ListNames(folder)) {
    if (FoldName(entry) == FoldName(name)) return m_inner.Lookup(folder, entry, info);
  }
  return error;
}

int FaultingFileOps::ReadFile(int folder, const std::string& name, std::string& bytes) {
  return m_inner.ReadFile(folder, name, bytes);
}

int FaultingFileOps::Rename(int folder, const std::string& from, const std::string& to) {
  if (const int error = TakeStep()) return error;
  // Where case is folded a name under other case is taken too.
  struct stat info {};
  // Moving "a.tif" straight to "A.tif" is refused here as well, because the lookup finds the file
  // itself. By way of the temporary name it succeeds, as "a.tif" is gone by the second move.
  if (m_foldCase && Lookup(folder, to, info) == 0) return EEXIST;
  return m_inner.Rename(folder, from, to);
}

int FaultingFileOps::WriteNewFile(int folder, const std::string& name, const std::string& bytes) {
  if (const int error = TakeStep()) return error;
  return m_inner.WriteNewFile(folder, name, bytes);
}

int FaultingFileOps::Append(int folder, const std::string& name, const std::string& bytes) {
  if (const int error = TakeStep()) return error;
  return m_inner.Append(folder, name, bytes);
}

int FaultingFileOps::Remove(int folder, const std::string& name) {
  if (const int error = TakeStep()) return error;
  return m_inner.Remove(folder, name);
}

int FaultingFileOps::SyncFolder(int folder) {
  if (const int error = TakeStep()) return error;
  return m_inner.SyncFolder(folder);
}

// ---- names and texts ---------------------------------------------------------

bool IsValidFileName(const std::string& name) {
  // The limit counts bytes, not characters. The zero byte must be tested because a std::string can
  // hold one, for instance from "%00" in a journal, while system calls would end the name there.
  return !name.empty() && name != "." && name != ".." && name.size() <= 255 &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string SwapAsciiCase(const std::string& name) {
  std::string swapped = name;
  for (char& c : swapped) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return swapped;
}

std::string RenameResult::Message() const {
  switch (outcome) {
    case RenameOutcome::kDone: return "处理完成";
    case RenameOutcome::kClash: {
      return "失败，因为文件 " + name + " 会重名.";
    }
    case RenameOutcome::kBadName: return "名字中存在非法字符";
    case RenameOutcome::kRestored: return "失败，文件名已恢复原样.";
    case RenameOutcome::kLeftTemporary: return "失败，部分文件仍是临时名，重新选择该目录即可恢复.";
  }
  return {};
}

std::string RecoveryMessage(RecoveryOutcome outcome) {
  switch (outcome) {
    case RecoveryOutcome::kNothing: return {};
    case RecoveryOutcome::kRolledBack: return "上次的重命名没有完成，已还原.";
    case RecoveryOutcome::kCompleted: return "上次的重命名没有完成，已完成.";
    case RecoveryOutcome::kFailed: return "失败，部分文件仍是临时名，重新选择该目录即可恢复.";
  }
  return {};
}

// ---- the run -------------------------------------------------------------------

RenameResult ExecuteRenamePlan(const std::filesystem::path& folder, const std::vector<RenamePair>& plan,
                               RenameFileOps& ops) {
  std::vector<RenamePair> work;
  for (const RenamePair& pair : plan) {
    // Unchanged names are dropped before the check and so are not sources. With a to a and b to a,
    // the second pair then finds a occupied by a file outside the plan and is refused as a clash.
    if (pair.oldName != pair.newName) work.push_back(pair);
  }
  // An empty plan, or one that changes nothing, succeeds without the folder being opened.
  if (work.empty()) return {};
  const FolderHandle dir(folder);
  if (dir.fd() < 0) return Refused(RenameOutcome::kRestored, "", dir.error());

  std::vector<JournalEntry> entries;
  if (RenameResult check = CheckPlan(ops, dir.fd(), work, entries); !check.Done()) return check;

  // The journal lands under its name only whole: written to a draft, synced,
  // moved into place (refusing to replace a journal already there).
  const int folderFd = dir.fd();
  const std::string draft = JournalDraftName();
  if (const int error = ops.WriteNewFile(folderFd, draft, JournalText(entries)); error != 0) {
    // With EEXIST the draft was there before this call and is left alone; after another error a
    // partial draft may be ours and is removed.
    if (error != EEXIST) ops.Remove(folderFd, draft);
    return Refused(RenameOutcome::kRestored, "", error);
  }
  if (const int error = ops.Rename(folderFd, draft, kRenameJournalName); error != 0) {
    ops.Remove(folderFd, draft);
    return Refused(RenameOutcome::kRestored, "", error);
  }

  // A failed step: every file back through its temporary name.
  auto undo = [&](int error) {
    RenameResult result = Refused(RenameOutcome::kRestored, "", error);
    // The order matters: the journal is removed only once every file is back. If a move fails it
    // stays, so that RecoverInterruptedRename can try again from wherever the files stand.
    if (BringAll(ops, folderFd, entries, false) != 0 || ops.Remove(folderFd, kRenameJournalName) != 0) {
      result.outcome = RenameOutcome::kLeftTemporary;
      return result;
    }
    ops.SyncFolder(folderFd);
    return result;
  };

  // The journal's directory entry must be durable before the first move, or a crash could leave
  // temporary names with nothing to explain them.
  if (const int error = ops.SyncFolder(folderFd); error != 0) return undo(error);
  for (const JournalEntry& e : entries) {
    // Phase 1: afterwards all old names are free, including those that are another file's target.
    if (const int error = ops.Rename(folderFd, e.oldName, e.temporaryName); error != 0) return undo(error);
  }
  // The phase 1 moves must reach the disk before the mark that vouches for them.
  if (const int error = ops.SyncFolder(folderFd); error != 0) return undo(error);
  // From here on a crash is completed forward by recovery, whereas a step that fails while the
  // process lives is still undone.
  if (const int error = ops.Append(folderFd, kRenameJournalName, std::string(kPhaseMark) + "\n"); error != 0)
    return undo(error);
  for (const JournalEntry& e : entries) {
    // Phase 2: in a swap of a and b both names are vacant by now, so neither move meets an
    // occupied target.
    if (const int error = ops.Rename(folderFd, e.temporaryName, e.newName); error != 0) return undo(error);
  }
  // Every file has its new name; a journal that cannot go is completed (with
  // nothing left to move) by the next opening of the folder.
  if (ops.Remove(folderFd, kRenameJournalName) == 0) ops.SyncFolder(folderFd);
  RenameResult result;
  // Counts only the files whose name changed, as the unchanged ones were dropped at the start.
  result.renamed = static_cast<int>(entries.size());
  return result;
}

RecoveryOutcome RecoverInterruptedRename(const std::filesystem::path& folder, RenameFileOps& ops) {
  const FolderHandle dir(folder);
  if (dir.fd() < 0) return RecoveryOutcome::kNothing;
  std::string text;
  if (const int error = ops.ReadFile(dir.fd(), kRenameJournalName, text); error != 0) {
    // Only ENOENT means there is no journal; with another error one may exist unread, so the
    // folder is not reported as settled.
    if (error != ENOENT) return RecoveryOutcome::kFailed;
    // A draft that never became the journal (whole or cut short by a crash):
    // nothing was moved after it.
    const std::string header = std::string(kJournalHeader) + "\n";
    // Tested both ways round: a longer draft starts with the header, while one cut short, such as
    // "velodoc-re" or an empty file, is itself the start of the header. A file with other content
    // is kept.
    if (ops.ReadFile(dir.fd(), JournalDraftName(), text) == 0 &&
        (text.starts_with(header) || header.starts_with(text)))
      ops.Remove(dir.fd(), JournalDraftName());
    return RecoveryOutcome::kNothing;
  }
  std::vector<JournalEntry> entries;
  bool afterMark = false;
  // A journal that does not parse stays in place and nothing is moved.
  if (!ParseJournal(text, entries, afterMark)) return RecoveryOutcome::kFailed;
  // Without the mark some files may still have their old names, so all go back; with it every file
  // had reached its temporary name, so all go on to the new ones.
  if (BringAll(ops, dir.fd(), entries, afterMark) != 0) return RecoveryOutcome::kFailed;
  // Removed last: if recovery is interrupted before this, the next one reads the same journal, and
  // BringAll looks up again where each file stands.
  if (ops.Remove(dir.fd(), kRenameJournalName) != 0) return RecoveryOutcome::kFailed;
  ops.SyncFolder(dir.fd());
  return afterMark ? RecoveryOutcome::kCompleted : RecoveryOutcome::kRolledBack;
}

}  // namespace velodoc
