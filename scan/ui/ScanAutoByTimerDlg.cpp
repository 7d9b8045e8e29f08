/*
 * Repeats a scan request at an interval the operator types. Start hands the typed text and the
 * current tick to the countdown and runs a polling timer; on each timeout OnTimer asks the
 * countdown whether a scan is due, posts WM_TIMED_SCAN to the target if it is, and shows the time
 * left. The buttons and the released Enter and Esc keys all end in Start or Stop. The countdown is
 * held by reference and stopped in the destructor, so it must outlive the window.
 */
#include "scan/ui/ScanAutoByTimerDlg.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "core/Messages.h"
#include "platform/ui/UiServices.h"
#include "scan/ScanPageRules.h"

namespace velodoc {

uint32_t CScanAutoByTimerDlg::SystemTick() {
  using namespace std::chrono;
  // The steady clock is immune to changes of the system time. The cast keeps the low 32 bits, so
  // 4294967296 ms gives 0 again; ticks must be compared by unsigned subtraction, not by size.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CScanAutoByTimerDlg::CScanAutoByTimerDlg(QObject* target, TimedScanCountdown& countdown, QWidget* parent,
                                         TickClock clock)
    : QDialog(parent), m_target(target), m_countdown(countdown), m_clock(std::move(clock)) {
  setObjectName("CScanAutoByTimerDlg");
  setWindowTitle("定时扫描");
  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("间隔时间", this));
  m_interval = m_controls.Register(1335, new QLineEdit(this));
  // The pattern also accepts an empty text and sets no limit on the number of digits, so Start can
  // hand either to the countdown.
  m_interval->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_interval));
  m_interval->setText(QString::number(m_countdown.Interval()));
  row->addWidget(m_interval, 1);
  row->addWidget(new QLabel("毫秒", this));
  top->addLayout(row);
  m_left = m_controls.Register(1336, new QLabel(this));
  top->addWidget(m_left);
  auto* buttons = new QHBoxLayout;
  auto* start = m_controls.Register(1231, new QPushButton("确定", this));
  auto* stop = m_controls.Register(1232, new QPushButton("取消(ESC)", this));
  for (QPushButton* b : {start, stop}) {
    b->setAutoDefault(false);  // Enter and Esc act on their release
    // A focused button receives the space key before the dialog does, so the keys have to be
    // caught on the buttons themselves.
    b->installEventFilter(this);
    buttons->addWidget(b);
  }
  top->addLayout(buttons);
  connect(start, &QPushButton::clicked, this, [this] { Start(); });
  connect(stop, &QPushButton::clicked, this, [this] { Stop(); });
  m_timer = new QTimer(this);
  m_timer->setInterval(static_cast<int>(TimedScanCountdown::kPeriod));
  connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

CScanAutoByTimerDlg::~CScanAutoByTimerDlg() {
  m_countdown.Stop();  // the countdown ends with the window
}

void CScanAutoByTimerDlg::Start() {
  // The text is read here and not on each tick: an interval edited while the countdown runs takes
  // effect at the next Start, which also begins the wait again from now.
  m_countdown.Start(m_interval->text().toStdString(), m_clock());
  m_timer->start();
}

void CScanAutoByTimerDlg::Stop() {
  m_timer->stop();
  m_countdown.Stop();
  // No timeout follows to refresh the label, so it is set by hand.
  m_left->setText("0");
}

void CScanAutoByTimerDlg::OnTimer() {
  uint32_t left = 0;
  if (m_countdown.Tick(m_clock(), left)) ui::Services().PostMessage(m_target, WM_TIMED_SCAN, 0, 0);
  m_left->setText(QString::number(left));
}

bool CScanAutoByTimerDlg::eventFilter(QObject* watched, QEvent* event) {
  // The space bar presses no button of this window.
  const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
  if (key && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) return true;
  return QDialog::eventFilter(watched, event);
}

void CScanAutoByTimerDlg::keyPressEvent(QKeyEvent* event) {
  // Esc stops on its release and leaves the window open.
  if (event->key() == Qt::Key_Escape) return event->accept();
  // An Enter press that reaches QDialog clicks nothing, because no button is a default one;
  // otherwise one keystroke would start twice, on press and on release.
  QDialog::keyPressEvent(event);
}

void CScanAutoByTimerDlg::keyReleaseEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: Start(); break;
    case Qt::Key_Escape: Stop(); break;
    default: return QDialog::keyReleaseEvent(event);
  }
  event->accept();
}

}  // namespace velodoc
