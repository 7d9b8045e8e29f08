/*
 * Hands out the jobs of a batch in list order and records which are finished, with one mutex over
 * the list, the cursor, the path index and the done count. Jobs are taken by position but finished
 * by path, which the index turns back into a position. Appending, finishing, waking and aborting
 * each notify the one condition variable after releasing the lock, and every waiter then checks
 * its own condition again.
 */
#include "app/BatchJobTable.h"

namespace velodoc {

void CBatchJobTable::Fill(const std::vector<std::string>& paths) {
  std::lock_guard<std::mutex> lock(m_lock);
  // The index is cleared first because its keys are views into the path strings that m_jobs owns.
  m_open.clear();
  m_jobs.clear();
  m_cursor = 0;
  m_nDone = 0;
  m_bAborted = false;
  AppendLocked(paths);
}

void CBatchJobTable::AppendJobs(const std::vector<std::string>& paths) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    AppendLocked(paths);
  }
  m_changed.notify_all();
}

void CBatchJobTable::AppendLocked(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const int index = static_cast<int>(m_jobs.size());
    m_jobs.push_back({path, kJobPending});
    // The key views the stored copy, not the caller's string; push_back on a deque leaves existing
    // elements in place, so the view stays valid.
    m_open[std::string_view(m_jobs.back().path)].push_back(index);
  }
}

std::optional<TakenJob> CBatchJobTable::TakeNextPending() {
  std::lock_guard<std::mutex> lock(m_lock);
  // Jobs never return to pending, so the cursor only moves forward.
  while (m_cursor < m_jobs.size() && m_jobs[m_cursor].state != kJobPending) ++m_cursor;
  if (m_cursor >= m_jobs.size()) return std::nullopt;
  // MarkJobDone can finish a job nobody has taken, so the loop above has to step over more than
  // taken ones.
  BatchJob& job = m_jobs[m_cursor];
  job.state = kJobTaken;
  TakenJob taken{static_cast<int>(m_cursor), job.path};
  ++m_cursor;
  return taken;
}

void CBatchJobTable::MarkJobDone(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_open.find(std::string_view(path));
    if (it == m_open.end()) return;
    // With one path at indices 2 and 5, the first call finishes 2, the second 5, and a third finds
    // no entry.
    const int index = it->second.front();
    it->second.pop_front();
    if (it->second.empty()) m_open.erase(it);
    m_jobs[static_cast<size_t>(index)].state = kJobDone;
    ++m_nDone;
  }
  m_changed.notify_all();
}

int CBatchJobTable::CountDoneJobs() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_nDone;
}

size_t CBatchJobTable::Size() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_jobs.size();
}

int32_t CBatchJobTable::State(int index) const {
  std::lock_guard<std::mutex> lock(m_lock);
  if (index < 0 || static_cast<size_t>(index) >= m_jobs.size()) return -1;
  return m_jobs[static_cast<size_t>(index)].state;
}

bool CBatchJobTable::WaitUntilDone(int index) {
  std::unique_lock<std::mutex> lock(m_lock);
  m_changed.wait(lock, [&] {
    return m_bAborted || index < 0 || static_cast<size_t>(index) >= m_jobs.size() ||
           m_jobs[static_cast<size_t>(index)].state == kJobDone;
  });
  // After an abort this is false even for a finished job; an index outside the list gives true.
  return !m_bAborted;
}

void CBatchJobTable::WaitForWork(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_lock);
  // Only changes after this snapshot end the wait early; a job appended just before the call is
  // noticed when the timeout expires.
  const size_t size = m_jobs.size();
  const uint64_t wakes = m_nWakes;
  m_changed.wait_for(lock, timeout, [&] { return m_bAborted || m_jobs.size() != size || m_nWakes != wakes; });
}

void CBatchJobTable::WakeAll() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Without a changed counter the predicate would stay false and a notified worker would go back
    // to sleep.
    ++m_nWakes;
  }
  m_changed.notify_all();
}

void CBatchJobTable::Abort() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_bAborted = true;
  }
  m_changed.notify_all();
}

void CBatchJobTable::StartPool(int workers, int32_t mode) {
  // WorkerLeft compares against these counts, so they are set before the pool's threads can leave.
  m_nFinished.store(0);
  m_nWorkers.store(workers);
  m_nMode.store(mode);
}

}  // namespace velodoc
