#pragma once
// Timed scanning ("定时扫描"): once started, a scan is asked of the settings
// page (WM_TIMED_SCAN) each time the interval has passed, on a 50 ms timer
// over the countdown; the label shows the milliseconds left.
#include <QDialog>
#include <cstdint>
#include <functional>

#include "platform/ui/NumberedControls.h"

class QLabel;
class QLineEdit;
class QTimer;

namespace velodoc {

class TimedScanCountdown;

class CScanAutoByTimerDlg : public QDialog {
 public:
  // The system's milliseconds, wrapping at 32 bits.
  using TickClock = std::function<uint32_t()>;
  static uint32_t SystemTick();

  // Posts WM_TIMED_SCAN to `target`; the countdown keeps the interval.
  CScanAutoByTimerDlg(QObject* target, TimedScanCountdown& countdown, QWidget* parent,
                      TickClock clock = SystemTick);
  ~CScanAutoByTimerDlg() override;

  void Start();  // "确定", Enter released
  void Stop();   // "取消(ESC)", Esc released
  void OnTimer();

  QTimer* Timer() const { return m_timer; }
  QWidget* Control(int id) const { return m_controls.Find(id); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QObject* m_target;
  TimedScanCountdown& m_countdown;
  TickClock m_clock;
  ui::CNumberedControls m_controls;
  QLineEdit* m_interval = nullptr;
  QLabel* m_left = nullptr;
  QTimer* m_timer = nullptr;
};

}  // namespace velodoc
