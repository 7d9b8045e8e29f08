#pragma once
// Drives the batch's message pump from a Qt event loop: posts from the workers
// schedule one queued drain on the thread of the driver (the UI thread), and a
// single-shot timer fires at the pump's next due timer. Header-only, Qt Core
// only, so that the batch library itself stays free of Qt.
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>

#include "app/BatchMessages.h"

namespace velodoc {

class CBatchPumpDriver {
 public:
  explicit CBatchPumpDriver(CBatchMessagePump& pump) : m_pump(pump) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_receiver, [this] { Drain(); });
    m_pump.SetWakeHandler([this] {
      if (!m_scheduled.exchange(true)) {
        // Queued to the receiver's thread; dropped by Qt if the driver is gone.
        QMetaObject::invokeMethod(
            &m_receiver, [this] { Drain(); }, Qt::QueuedConnection);
      }
    });
  }
  ~CBatchPumpDriver() { m_pump.SetWakeHandler(nullptr); }
  CBatchPumpDriver(const CBatchPumpDriver&) = delete;
  CBatchPumpDriver& operator=(const CBatchPumpDriver&) = delete;

  // Handles what is queued and due now, then waits for the next timer.
  void Drain() {
    m_scheduled.store(false);
    m_pump.DispatchPending();
    if (auto due = m_pump.NextTimerDue()) {
      const auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(*due - CBatchMessagePump::Clock::now());
      m_timer.start(static_cast<int>(std::max<long long>(0, wait.count())));
    } else {
      m_timer.stop();
    }
  }

 private:
  CBatchMessagePump& m_pump;
  QObject m_receiver;
  QTimer m_timer;
  std::atomic<bool> m_scheduled{false};
};

}  // namespace velodoc
