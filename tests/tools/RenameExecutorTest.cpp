/*
 * Runs rename plans on real folders and mainly checks that the files end up either all under their
 * old names or all under their new ones. FaultingFileOps stands between the executor and the
 * system calls and makes a chosen step fail or ends the process there. RecoverInterruptedRename is
 * then called on the same folder, as the next opening would do, and ExpectWhole compares the
 * result with the contents read before the run. The other tests cover plans refused before
 * anything moves, journals that recovery must not follow, and folders that fold case.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/RenameNoReplace.h"
#include "tests/tools/RenameTestFolder.h"
#include "tools/RenameExecutor.h"

namespace velodoc {
namespace {

using test::RenameTestFolder;

// Each target but the last is the source of the next pair, so a single pass from the top would
// meet an occupied name at its first move. Only p0005.jpg is free in the test folders.
std::vector<RenamePair> UpwardRenumber() {
  return {{"p0001.jpg", "p0002.jpg"},
          {"p0002.jpg", "p0003.jpg"},
          {"p0003.jpg", "p0004.jpg"},
          {"p0004.jpg", "p0005.jpg"}};
}

// No target is also a source here, so a half-done run shows as a mix of p and q names.
std::vector<RenamePair> PrefixChange() {
  return {{"p0001.jpg", "q0001.jpg"},
          {"p0002.jpg", "q0002.jpg"},
          {"p0003.jpg", "q0003.jpg"},
          {"p0004.jpg", "q0004.jpg"}};
}

std::set<std::string> OldNames(const std::vector<RenamePair>& plan) {
  std::set<std::string> names;
  for (const auto& p : plan) names.insert(p.oldName);
  return names;
}

std::set<std::string> NewNames(const std::vector<RenamePair>& plan) {
  std::set<std::string> names;
  for (const auto& p : plan) names.insert(p.newName);
  return names;
}

// After a run and a recovery: the same contents, every name old or every
// name new (each file under the name the plan gave it), no temporary name and
// no journal.
void ExpectWhole(const RenameTestFolder& folder, const std::vector<RenamePair>& plan,
                 const std::map<std::string, std::string>& before, const std::string& context) {
  // Read once, so that names and contents below are judged on the same state of the folder.
  const std::map<std::string, std::string> after = folder.Contents();
  std::set<std::string> names;
  for (const auto& [name, content] : after) names.insert(name);
  // Compares contents apart from names: a file lost or overwritten shows here even when the set of
  // names looks right.
  EXPECT_EQ(folder.ContentMultiset(), RenameTestFolder::MultisetOf(before)) << context;
  // Whole sets are compared, so a leftover temporary name or a journal makes both false. For the
  // upward plan old is p0001 to p0004 and new is p0002 to p0005; the three shared names alone
  // decide nothing.
  const bool allOld = names == OldNames(plan), allNew = names == NewNames(plan);
  EXPECT_TRUE(allOld || allNew) << context << ": " << RenameTestFolder::Show(names);
  for (const RenamePair& p : plan) {
    // After a completed upward plan p0003.jpg must hold "content of p0002.jpg"; the right set of
    // names with contents swapped would fail here.
    const std::string& now = allNew ? p.newName : p.oldName;
    // The count keeps at() from throwing. A name missing here has already failed the comparison of
    // the sets above.
    if (after.count(now)) EXPECT_EQ(after.at(now), before.at(p.oldName)) << context << ": " << now;
  }
}

TEST(RenameExecutor, UpwardRenumberAndPrefixKeepEveryFile) {
  for (const auto& plan : {UpwardRenumber(), PrefixChange()}) {
    RenameTestFolder folder("exec", {"p0001.jpg", "p0002.jpg", "p0003.jpg", "p0004.jpg"});
    const auto before = folder.Contents();
    const RenameResult result = ExecuteRenamePlan(folder.path(), plan);
    EXPECT_TRUE(result.Done());
    EXPECT_EQ(result.Message(), "处理完成");
    // Counts files, not moves: each of the four goes by way of a temporary name.
    EXPECT_EQ(result.renamed, 4);
    ExpectWhole(folder, plan, before, "plain run");
    // ExpectWhole would also accept a folder where nothing moved. The last new name, p0005.jpg or
    // q0004.jpg, is there only after a real run.
    EXPECT_TRUE(folder.Contents().count(plan.back().newName));
  }
}

TEST(RenameExecutor, RefusesAPlanThatWouldNameAnotherEntryAndTouchesNothing) {
  struct Case {
    const char* what;
    std::function<void(const RenameTestFolder&)> make;  // puts something at p0005.jpg
  };
  // p0005.jpg is the one target of the upward plan that is not also a source. The dangling link
  // needs a look at the entry itself, since a check that follows links would call the name free.
  const Case cases[] = {
      {"an unlisted file", [](const RenameTestFolder& f) { f.Write("p0005.jpg", "unlisted"); }},
      {"a folder",
       [](const RenameTestFolder& f) { std::filesystem::create_directory(f.path() / "p0005.jpg"); }},
      {"a dangling link",
       [](const RenameTestFolder& f) { std::filesystem::create_symlink("nowhere", f.path() / "p0005.jpg"); }},
  };
  for (const Case& c : cases) {
    RenameTestFolder folder("clash", {"p0001.jpg", "p0002.jpg", "p0003.jpg", "p0004.jpg"});
    c.make(folder);
    // Listing rather than Contents, because a folder and a dangling link are not regular files and
    // would be missing from Contents.
    const auto before = folder.Listing();
    const RenameResult result = ExecuteRenamePlan(folder.path(), UpwardRenumber());
    EXPECT_EQ(result.outcome, RenameOutcome::kClash) << c.what;
    EXPECT_EQ(result.Message(), "失败，因为文件 p0005.jpg 会重名.") << c.what;
    EXPECT_EQ(folder.Listing(), before) << c.what;
  }
}

TEST(RenameExecutor, RefusesTwinTargetsBadNamesAndMissingSources) {
  RenameTestFolder folder("refuse", {"a1.jpg", "a2.jpg", ".hidden"});
  const auto before = folder.Listing();
  struct Case {
    std::vector<RenamePair> plan;
    RenameOutcome outcome;
    std::string message;
  };
  // The cases share one folder and one earlier listing, so a case that moved something would upset
  // those after it. Three rules meet here: a target taken twice or present on disk is a clash, a
  // name that is a path, too long (256 bytes) or the journal's own is bad, and a missing source
  // counts as a failed run with the names restored.
  const Case cases[] = {
      {{{"a1.jpg", "b.jpg"}, {"a2.jpg", "b.jpg"}}, RenameOutcome::kClash, "失败，因为文件 b.jpg 会重名."},
      {{{"a1.jpg", ".hidden"}}, RenameOutcome::kClash, "失败，因为文件 .hidden 会重名."},
      {{{"a1.jpg", "../a1.jpg"}}, RenameOutcome::kBadName, "名字中存在非法字符"},
      {{{"a1.jpg", ".."}}, RenameOutcome::kBadName, "名字中存在非法字符"},
      {{{"a1.jpg", std::string(256, 'x')}}, RenameOutcome::kBadName, "名字中存在非法字符"},
      {{{"a1.jpg", kRenameJournalName}}, RenameOutcome::kBadName, "名字中存在非法字符"},
      {{{"gone.jpg", "b.jpg"}}, RenameOutcome::kRestored, "失败，文件名已恢复原样."},
  };
  for (const Case& c : cases) {
    const RenameResult result = ExecuteRenamePlan(folder.path(), c.plan);
    EXPECT_EQ(result.outcome, c.outcome) << c.message;
    EXPECT_EQ(result.Message(), c.message);
    EXPECT_EQ(folder.Listing(), before) << c.message;
  }
  // A 255-byte name is a name; the unchanged entry is left out.
  const std::string longest(251, 'y');
  // 251 bytes and the 4 of ".jpg" make 255, one less than the name refused above. The pair a2.jpg
  // to a2.jpg must not count as a clash with itself.
  EXPECT_TRUE(ExecuteRenamePlan(folder.path(), {{"a1.jpg", longest + ".jpg"}, {"a2.jpg", "a2.jpg"}}).Done());
  EXPECT_TRUE(folder.Contents().count(longest + ".jpg"));
}

TEST(RenameExecutor, NoReplaceMoveNeverReplaces) {
  RenameTestFolder folder("noreplace", {"a.jpg", "b.jpg"});
  // The error comes back as the return value, 0 meaning success. A plain POSIX rename would
  // replace b.jpg here without a word.
  EXPECT_EQ(RenameNoReplace(folder.path() / "a.jpg", folder.path() / "b.jpg"), EEXIST);
  EXPECT_EQ(folder.Contents().size(), 2u);
  EXPECT_EQ(RenameNoReplace(folder.path() / "a.jpg", folder.path() / "c.jpg"), 0);
  EXPECT_TRUE(folder.Contents().count("c.jpg"));
}

// Every step of both plans fails once, with each of three errors: the run
// says so, every file has its old name again, and nothing is left behind.
TEST(RenameExecutor, AFailedStepRestoresEveryName) {
  for (const auto& plan : {UpwardRenumber(), PrefixChange()}) {
    for (const int error : {ENOSPC, EACCES, EEXIST}) {
      // The number of steps is not known beforehand, so the loop has no bound of its own and ends
      // when the chosen step lies past the last one the run counted. Each step gets a fresh
      // folder, so one fault can't affect the next round.
      for (int step = 1;; ++step) {
        RenameTestFolder folder("fail", {"p0001.jpg", "p0002.jpg", "p0003.jpg", "p0004.jpg"});
        const auto before = folder.Contents();
        FaultingFileOps ops(SystemFileOps(), step, FaultingFileOps::Fault::kFailOnce, error);
        const RenameResult result = ExecuteRenamePlan(folder.path(), plan, ops);
        const std::string context = "step " + std::to_string(step) + " errno " + std::to_string(error);
        if (step > ops.Steps()) {  // past the last step: the run went through
          EXPECT_TRUE(result.Done()) << context;
          ExpectWhole(folder, plan, before, context);
          break;
        }
        // A run may count as done although a step failed, namely when only the journal could not
        // be removed. So the restored outcome is asked for only where the run reports failure.
        if (!result.Done()) {
          EXPECT_EQ(result.outcome, RenameOutcome::kRestored) << context;
          EXPECT_EQ(result.Message(), "失败，文件名已恢复原样.") << context;
          EXPECT_EQ(folder.Contents(), before) << context;
        }
        // A journal that could not go away is completed by the next opening.
        RecoverInterruptedRename(folder.path());
        // Accepts old or new names, since a run that reported success must keep its new names
        // through the recovery.
        ExpectWhole(folder, plan, before, context);
      }
    }
  }
}

// Every step from K on fails, the way back included: the journal stays and
// the next opening rolls the run back or completes it.
TEST(RenameExecutor, AFailedWayBackLeavesTheJournalForRecovery) {
  for (const auto& plan : {UpwardRenumber(), PrefixChange()}) {
    for (int step = 1; step <= 16; ++step) {
      RenameTestFolder folder("stuck", {"p0001.jpg", "p0002.jpg", "p0003.jpg", "p0004.jpg"});
      const auto before = folder.Contents();
      // The fault does not go away after the first failure, so the executor's attempt to put the
      // names back fails as well.
      FaultingFileOps ops(SystemFileOps(), step, FaultingFileOps::Fault::kFailFromThereOn, ENOSPC);
      const RenameResult result = ExecuteRenamePlan(folder.path(), plan, ops);
      const std::string context = "from step " + std::to_string(step);
      // Looked up before the recovery, which removes the journal when it succeeds.
      const bool journal = std::filesystem::exists(folder.path() / kRenameJournalName);
      if (result.outcome == RenameOutcome::kLeftTemporary) {
        EXPECT_EQ(result.Message(), "失败，部分文件仍是临时名，重新选择该目录即可恢复.");
        EXPECT_TRUE(journal) << context;
      }
      // Called without the faulting ops, as a later opening on a working disk would be.
      const RecoveryOutcome recovery = RecoverInterruptedRename(folder.path());
      // Recovery reports nothing to do exactly when there was no journal: a missing one must not
      // be reported as work, nor an existing one passed over.
      EXPECT_EQ(recovery == RecoveryOutcome::kNothing, !journal) << context;
      EXPECT_NE(recovery, RecoveryOutcome::kFailed) << context;
      ExpectWhole(folder, plan, before, context);
    }
  }
}

// The process ends before step K; recovery then rolls back before the phase
// mark and completes after it.
TEST(RenameExecutor, AnEndedProcessIsRolledBackOrCompleted) {
  for (const auto& plan : {UpwardRenumber(), PrefixChange()}) {
    bool sawRollback = false, sawCompletion = false;
    for (int step = 1; step <= 16; ++step) {
      RenameTestFolder folder("abort", {"p0001.jpg", "p0002.jpg", "p0003.jpg", "p0004.jpg"});
      const auto before = folder.Contents();
      // The fault ends the process that runs the plan, so the plan runs in a child; the parent
      // then finds on disk what the child left.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      // The child must leave by _exit: going on would run the rest of the test twice, and
      // returning would let the folder's destructor delete the files the parent is about to
      // examine.
      if (child == 0) {
        FaultingFileOps ops(SystemFileOps(), step, FaultingFileOps::Fault::kEndProcess);
        ExecuteRenamePlan(folder.path(), plan, ops);
        ::_exit(0);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status));
      // The special exit code tells a run cut short from one that got to its end and left with 0.
      const bool ended = WEXITSTATUS(status) == FaultingFileOps::kFaultExitCode;
      const std::string context = "ended at step " + std::to_string(step);
      const RecoveryOutcome recovery = RecoverInterruptedRename(folder.path());
      EXPECT_NE(recovery, RecoveryOutcome::kFailed) << context;
      sawRollback |= recovery == RecoveryOutcome::kRolledBack;
      sawCompletion |= recovery == RecoveryOutcome::kCompleted;
      if (recovery == RecoveryOutcome::kRolledBack) {
        EXPECT_EQ(RecoveryMessage(recovery), "上次的重命名没有完成，已还原.");
        EXPECT_EQ(folder.Contents(), before) << context;
      }
      if (recovery == RecoveryOutcome::kCompleted)
        EXPECT_EQ(RecoveryMessage(recovery), "上次的重命名没有完成，已完成.");
      ExpectWhole(folder, plan, before, context);
      // The child finished before reaching this step, so later step numbers would only repeat a
      // full run.
      if (!ended) break;
    }
    // Both ways must occur for each plan; otherwise the steps tried never reached one side of the
    // phase mark.
    EXPECT_TRUE(sawRollback);
    EXPECT_TRUE(sawCompletion);
  }
}

TEST(RenameExecutor, RecoveryMovesOnlyTheInodesOfItsJournal) {
  RenameTestFolder folder("inode", {"p0001.jpg", "p0002.jpg", "p0003.jpg", "p0004.jpg"});
  // End the run inside phase 1, after two moves.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Step 6 falls after the second move of phase 1; the count of two temporary files below
    // confirms it. If the executor's steps before the moves change, this number has to follow.
    FaultingFileOps ops(SystemFileOps(), 6, FaultingFileOps::Fault::kEndProcess);
    ExecuteRenamePlan(folder.path(), PrefixChange(), ops);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Another program then moves one temporary file away and puts a file of
  // its own under that name and under a new name of the plan.
  std::vector<std::string> temporary;
  for (const auto& [name, content] : folder.Contents()) {
    if (name.ends_with(kTemporaryNameEnd)) temporary.push_back(name);
  }
  ASSERT_EQ(temporary.size(), 2u);
  // The content tells which original file this was, whatever temporary name it had been given.
  const std::string moved = folder.Contents().at(temporary[0]);
  std::filesystem::rename(folder.path() / temporary[0], folder.path() / "elsewhere.jpg");
  folder.Write(temporary[0], "someone else's");
  folder.Write("q0001.jpg", "someone else's too");

  // Going by name alone, recovery would take the foreign file for its own and move it back. The
  // inode differs, so the file is left where it is and the recovery reports failure.
  EXPECT_EQ(RecoverInterruptedRename(folder.path()), RecoveryOutcome::kFailed);
  const auto contents = folder.Contents();
  EXPECT_EQ(contents.at(temporary[0]), "someone else's");
  EXPECT_EQ(contents.at("q0001.jpg"), "someone else's too");
  EXPECT_EQ(contents.at("elsewhere.jpg"), moved);
  // Three original files under their old names, elsewhere.jpg, the two foreign files and the
  // journal: 3 + 1 + 2 + 1.
  EXPECT_EQ(contents.size(), 7u);  // p0002-p0004 back, the foreign files, the journal
  // The journal outlives a failed recovery, as it still holds the record of the file that could
  // not be put back.
  EXPECT_TRUE(contents.count(kRenameJournalName));
}

TEST(RenameExecutor, AJournalThatNamesPathsOrIsTornMovesNothing) {
  RenameTestFolder folder("badjournal", {"a.jpg"});
  struct stat info {};
  ASSERT_EQ(::stat((folder.path() / "a.jpg").c_str(), &info), 0);
  // The true device and inode of a.jpg, so that a journal is refused for its names or its missing
  // end and not because the file fails to match.
  const std::string entry = std::to_string(info.st_dev) + " " + std::to_string(info.st_ino);
  // An entry holds device, inode, old name, temporary name and new name. The first journal leaves
  // the folder openly, the second through an escaped slash (%2F), and both claim phase 2, where
  // recovery would move files to their new names.
  const std::string journals[] = {
      "velodoc-rename 1\n" + entry + " a.jpg ~t0xkdfrgj ../outside.jpg\nend\nphase2\n",
      "velodoc-rename 1\n" + entry + " a.jpg ~t0xkdfrgj b%2Fc.jpg\nend\nphase2\n",
      "velodoc-rename 1\n" + entry + " a.jpg ~t0xkdfrgj b.jpg\n",  // no end
      "something else\n",
  };
  for (const std::string& journal : journals) {
    folder.Write(kRenameJournalName, journal);
    EXPECT_EQ(RecoverInterruptedRename(folder.path()), RecoveryOutcome::kFailed) << journal;
    // A refused journal is neither followed nor deleted.
    EXPECT_EQ(folder.Listing(), (std::set<std::string>{"a.jpg", kRenameJournalName})) << journal;
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "outside.jpg"));
  }
  // A draft cut short by a crash is ours and goes; nothing moved after it.
  std::filesystem::remove(folder.path() / kRenameJournalName);
  // The draft has its own name, the journal's with ".new" added, so a half-written text never
  // stands under the journal's name.
  folder.Write(std::string(kRenameJournalName) + ".new", "velodoc-rena");
  EXPECT_EQ(RecoverInterruptedRename(folder.path()), RecoveryOutcome::kNothing);
  EXPECT_EQ(folder.Listing(), (std::set<std::string>{"a.jpg"}));
  folder.Write(kRenameJournalName, "something else\n");
  // A plan does not start over a journal it did not write.
  EXPECT_EQ(ExecuteRenamePlan(folder.path(), {{"a.jpg", "b.jpg"}}).outcome, RenameOutcome::kRestored);
  EXPECT_EQ(folder.Listing(), (std::set<std::string>{"a.jpg", kRenameJournalName}));
}

TEST(RenameExecutor, CaseFoldingThroughTheSeam) {
  // A case-sensitive folder is told apart from one that folds case.
  {
    // Needs a temporary directory that tells case apart; on a folding one b.jpg would clash with
    // B.jpg.
    RenameTestFolder folder("case", {"a.jpg", "B.jpg"});
    EXPECT_TRUE(ExecuteRenamePlan(folder.path(), {{"a.jpg", "b.jpg"}}).Done());
  }
  RenameTestFolder folder("fold", {"a.jpg", "B.jpg", "p1.jpg", "p2.jpg"});
  const auto before = folder.Listing();
  // The tests count steps from 1, so step 0 sets off no fault and the ops serve only to fold case
  // over an ordinary folder.
  FaultingFileOps folding(SystemFileOps(), 0, FaultingFileOps::Fault::kFailOnce);
  folding.FoldCase(true);
  // "b.jpg" names "B.jpg" where case is folded.
  RenameResult result = ExecuteRenamePlan(folder.path(), {{"a.jpg", "b.jpg"}}, folding);
  EXPECT_EQ(result.Message(), "失败，因为文件 b.jpg 会重名.");
  // Two targets alike but for case.
  result = ExecuteRenamePlan(folder.path(), {{"p1.jpg", "P.jpg"}, {"p2.jpg", "p.jpg"}}, folding);
  EXPECT_EQ(result.outcome, RenameOutcome::kClash);
  EXPECT_EQ(folder.Listing(), before);
  // A change of case alone passes through the temporary name.
  result = ExecuteRenamePlan(folder.path(), {{"a.jpg", "A.jpg"}, {"B.jpg", "b.jpg"}}, folding);
  // Under folding, A.jpg names the very file that is being renamed, so a target that matches its
  // own source must not count as a clash.
  EXPECT_TRUE(result.Done());
  EXPECT_EQ(folder.Listing(), (std::set<std::string>{"A.jpg", "b.jpg", "p1.jpg", "p2.jpg"}));
}

// A real case-folding folder (vfat, exFAT, casefolded ext4) when one is named.
TEST(RenameExecutor, CaseFoldingInARealFolder) {
  const char* where = std::getenv("VELODOC_CASEFOLD_DIR");
  // An empty value is treated like an unset one; without this the folder would be made relative to
  // the working directory.
  if (!where || !*where) GTEST_SKIP() << "VELODOC_CASEFOLD_DIR names no case-folding folder";
  RenameTestFolder folder(std::filesystem::path(where), "real", {"a.jpg", "B.jpg"});
  EXPECT_EQ(ExecuteRenamePlan(folder.path(), {{"a.jpg", "b.jpg"}}).outcome, RenameOutcome::kClash);
  EXPECT_TRUE(ExecuteRenamePlan(folder.path(), {{"a.jpg", "A.jpg"}}).Done());
  EXPECT_EQ(folder.Listing(), (std::set<std::string>{"A.jpg", "B.jpg"}));
}

}  // namespace
}  // namespace velodoc
