#pragma once
// The job table of a batch: one job {path, state} per file, the worker counts
// and the pool's mode. Taking the next job, marking one done and counting the
// done jobs cost O(1): a cursor over the pending jobs, an index of the jobs not
// yet done by path, and a counter. Workers wait on a condition variable.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/BatchMode.h"

namespace velodoc {

// The work state the workers read (the window's run state of the pool).
enum BatchRunState : int32_t {
  kBatchStopped = 0,
  kBatchNormal = 1,       // processing or inspection
  kBatchAutoDetect = 2,   // the folder is watched for new files
  kBatchBlankSearch = 3,  // blank-page search for the scanning window
};

enum BatchJobState : int32_t { kJobPending = 0, kJobTaken = 1, kJobDone = 2 };

struct BatchJob {
  std::string path;
  int32_t state = kJobPending;
};

struct TakenJob {
  int index = -1;
  std::string path;
};

class CBatchJobTable {
 public:
  CBatchJobTable() = default;
  CBatchJobTable(const CBatchJobTable&) = delete;
  CBatchJobTable& operator=(const CBatchJobTable&) = delete;

  // Replaces every job by pending jobs of these paths (no pool running).
  void Fill(const std::vector<std::string>& paths);
  // Appends pending jobs while a pool runs; waiting workers are woken.
  void AppendJobs(const std::vector<std::string>& paths);

  // Takes the lowest pending job and marks it taken; none left: nullopt.
  std::optional<TakenJob> TakeNextPending();

  // Marks the first job that is not yet done and whose path equals `path`
  // exactly; no such job: nothing.
  void MarkJobDone(const std::string& path);

  int CountDoneJobs() const;
  size_t Size() const;
  int32_t State(int index) const;  // -1 beyond the list

  // Waits until the job is done; also returns when the index is beyond the
  // list or the table was aborted (then false).
  bool WaitUntilDone(int index);
  // An idle worker's wait for new jobs or a change of the run state.
  void WaitForWork(std::chrono::milliseconds timeout);
  // Wakes every waiting worker (the run state changed).
  void WakeAll();
  // Ends every wait at once and for good (until the next Fill): used when the
  // owner is destroyed with workers alive.
  void Abort();

  // Worker counts of the pool.
  void StartPool(int workers, int32_t mode);
  int WorkerCount() const { return m_nWorkers.load(); }
  // Counts a leaving worker; true for the one whose addition reaches the count.
  bool WorkerLeft() { return m_nFinished.fetch_add(1) + 1 == m_nWorkers.load(); }
  int FinishedCount() const { return m_nFinished.load(); }
  int32_t Mode() const { return m_nMode.load(); }
  void SetMode(int32_t mode) { m_nMode.store(mode); }

 private:
  void AppendLocked(const std::vector<std::string>& paths);

  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<BatchJob> m_jobs;  // a deque: appending keeps the paths in place for the index
  size_t m_cursor = 0;          // every job before it is taken or done
  int m_nDone = 0;
  std::unordered_map<std::string_view, std::deque<int>> m_open;  // path -> indices not yet done
  bool m_bAborted = false;
  uint64_t m_nWakes = 0;  // counts WakeAll calls
  std::atomic<int> m_nWorkers{0};
  std::atomic<int> m_nFinished{0};
  std::atomic<int32_t> m_nMode{kModeProcess};
};

}  // namespace velodoc
