#pragma once
// The UI thread's queue of the batch's messages and timers. Workers post; the
// UI thread drains the queue and hands every message and every due timer to
// one handler (the controller's OnMessage switch).
//
// A Qt window drives it by installing a wake handler that schedules
// DispatchPending on its own thread (a queued call) and by re-arming a single
// shot timer at NextTimerDue after each drain. Tests and command-line tools
// call PumpFor in a loop.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/PageEngine.h"

namespace velodoc {

// The window message of a due timer (wParam: the timer's id).
inline constexpr unsigned kWmTimer = 0x0113;
// The status line text of the file a worker has in hand (text).
inline constexpr unsigned kWmBatchStatus = 1130;

struct BatchMessage {
  unsigned msg = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  std::unique_ptr<IPageEngine> engine;  // the engine handed to the UI thread, if any
  std::string text;
};

class CBatchMessagePump {
 public:
  using Clock = std::chrono::steady_clock;
  using Handler = std::function<void(BatchMessage&)>;

  CBatchMessagePump() = default;
  CBatchMessagePump(const CBatchMessagePump&) = delete;
  CBatchMessagePump& operator=(const CBatchMessagePump&) = delete;

  void SetHandler(Handler handler) { m_handler = std::move(handler); }
  // Called after every post and timer change, from the posting thread.
  void SetWakeHandler(std::function<void()> wake);

  // Any thread.
  void Post(BatchMessage message);
  void Post(unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0);

  // UI thread.
  void SetTimer(unsigned id, std::chrono::milliseconds period);
  void KillTimer(unsigned id);
  bool HasTimer(unsigned id) const;
  std::optional<Clock::time_point> NextTimerDue() const;
  // Handles the messages queued now and the timers due now; the count handled.
  int DispatchPending();
  // Waits up to `maxWait` for a message or a due timer, then dispatches.
  int PumpFor(std::chrono::milliseconds maxWait);
  size_t QueuedCount() const;
  // Drops every queued message (engines in them are deleted).
  void Clear();

 private:
  void Wake();

  mutable std::mutex m_lock;
  std::condition_variable m_posted;
  std::deque<BatchMessage> m_queue;
  struct Timer {
    std::chrono::milliseconds period;
    Clock::time_point due;
  };
  std::map<unsigned, Timer> m_timers;  // UI thread only
  Handler m_handler;
  std::function<void()> m_wake;
  std::mutex m_wakeLock;
};

}  // namespace velodoc
