/*
 * Carries messages from the workers to one handler on the UI thread and adds the ticks of due
 * timers. Posting appends under m_lock, then signals both a blocked PumpFor and the installed wake
 * handler. A drain takes the whole queue at once, handles it in order and then looks at the
 * timers, which have no lock because only the UI thread touches them.
 */
#include "app/BatchMessages.h"

#include <vector>

namespace velodoc {

void CBatchMessagePump::SetWakeHandler(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(m_wakeLock);
  m_wake = std::move(wake);
}

void CBatchMessagePump::Wake() {
  std::lock_guard<std::mutex> lock(m_wakeLock);
  // Calling under m_wakeLock means that once SetWakeHandler returns, no thread is still inside the
  // old handler. The handler itself must therefore not post, set timers or replace itself, as the
  // mutex is not recursive.
  if (m_wake) m_wake();
}

void CBatchMessagePump::Post(BatchMessage message) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.push_back(std::move(message));
  }
  m_posted.notify_one();
  Wake();
}

void CBatchMessagePump::Post(unsigned msg, uintptr_t wParam, intptr_t lParam) {
  BatchMessage message;
  message.msg = msg;
  message.wParam = wParam;
  message.lParam = lParam;
  Post(std::move(message));
}

void CBatchMessagePump::SetTimer(unsigned id, std::chrono::milliseconds period) {
  // An id already in use starts over with the new period; the wake lets an event loop re-arm for
  // the new due time.
  m_timers[id] = Timer{period, Clock::now() + period};
  Wake();
}

void CBatchMessagePump::KillTimer(unsigned id) {
  m_timers.erase(id);
  Wake();
}

bool CBatchMessagePump::HasTimer(unsigned id) const {
  return m_timers.count(id) != 0;
}

std::optional<CBatchMessagePump::Clock::time_point> CBatchMessagePump::NextTimerDue() const {
  std::optional<Clock::time_point> next;
  for (const auto& [id, timer] : m_timers) {
    if (!next || timer.due < *next) next = timer.due;
  }
  return next;
}

int CBatchMessagePump::DispatchPending() {
  std::deque<BatchMessage> batch;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Handlers run without m_lock, so they may post; what they post waits for the next drain.
    batch.swap(m_queue);
  }
  int handled = 0;
  for (BatchMessage& message : batch) {
    if (m_handler) m_handler(message);
    ++handled;
  }
  // Timers due now; a handler may kill or set timers, so look each one up again.
  const Clock::time_point now = Clock::now();
  std::vector<unsigned> due;
  for (const auto& [id, timer] : m_timers) {
    if (timer.due <= now) due.push_back(id);
  }
  for (unsigned id : due) {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) continue;
    // Counted from now, not from the missed due time: a 1000 ms timer drained 3500 ms late ticks
    // once, not three times. It is set before the handler runs, since that may erase the entry.
    it->second.due = now + it->second.period;
    BatchMessage tick;
    tick.msg = kWmTimer;
    tick.wParam = id;
    if (m_handler) m_handler(tick);
    ++handled;
  }
  return handled;
}

int CBatchMessagePump::PumpFor(std::chrono::milliseconds maxWait) {
  Clock::time_point until = Clock::now() + maxWait;
  // A timer already overdue puts the deadline in the past, so the wait ends at once.
  if (auto next = NextTimerDue(); next && *next < until) until = *next;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    m_posted.wait_until(lock, until, [this] { return !m_queue.empty(); });
  }
  return DispatchPending();
}

size_t CBatchMessagePump::QueuedCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_queue.size();
}

void CBatchMessagePump::Clear() {
  // Declared before the lock, so the dropped messages and their engines are destroyed after the
  // mutex is released.
  std::deque<BatchMessage> dropped;
  std::lock_guard<std::mutex> lock(m_lock);
  dropped.swap(m_queue);
}

}  // namespace velodoc
