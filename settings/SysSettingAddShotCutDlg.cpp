/*
 * Captures one key for a shortcut entry: the caller fills key, combine and ascii, runs DoModal and
 * reads the fields back when it returns Accepted. While the dialog is visible, a filter on the
 * application sees its key events before the controls do. Releases go to OnKeyReleased, which
 * changes key and ascii, while combine changes through the list. The fields are live working
 * values, so after a cancel they may hold a key that was not confirmed.
 */
#include "settings/SysSettingAddShotCutDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/Keys.h"
#include "platform/ui/WindowLooks.h"
#include "settings/ShotKeys.h"

namespace velodoc {

using ui::U;

CSysSettingAddShotCutDlg::CSysSettingAddShotCutDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CSysSettingAddShotCutDlg");
  setWindowTitle(U("快捷键"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(U("快捷键"), this), 0, 0);
  grid->addWidget(new QLabel(U("组合键"), this), 0, 2);
  m_edit = new QLineEdit(this);
  m_edit->setObjectName("ctl1275");
  m_edit->setReadOnly(true);
  m_edit->setAlignment(Qt::AlignCenter);
  grid->addWidget(m_edit, 1, 0);
  grid->addWidget(new QLabel("+", this), 1, 1);
  m_list = new QComboBox(this);
  m_list->setObjectName("ctl1252");
  grid->addWidget(m_list, 1, 2);
  auto* ok = new QPushButton(U("确定"), this);
  ok->setObjectName("ctl1231");
  ok->setDefault(true);
  auto* cancel = ui::PlainButton(*this, "取消");
  cancel->setObjectName("ctl1232");
  grid->addWidget(ok, 2, 0);
  grid->addWidget(cancel, 2, 2);
  connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  // "取消" closes without a change, as the close box and Esc do.
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  // activated fires on a user's choice, not on setCurrentIndex, so the clearing in OnInitDialog
  // leaves combine as the caller set it.
  connect(m_list, &QComboBox::activated, this,
          [this](int item) { combine = item == 1 ? kCombineCtrl : kCombineNone; });
}

CSysSettingAddShotCutDlg::~CSysSettingAddShotCutDlg() = default;

// One dialog object can be opened many times: each run refills the list and redraws the key from
// the fields.
int CSysSettingAddShotCutDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CSysSettingAddShotCutDlg::OnInitDialog() {
  m_list->clear();
  m_list->addItems({U("无"), U("CTRL")});
  m_list->setCurrentIndex(-1);
  ShowKey();
  SelectCombine();
}

// Formatted without " + Ctrl", since the list beside the edit shows the modifier. The operation 0
// only fills the entry; the formatter does not read it.
void CSysSettingAddShotCutDlg::ShowKey() {
  m_edit->setText(QString::fromStdString(FormatShotKeyText({0, ascii, key, combine}, false)));
}

void CSysSettingAddShotCutDlg::SelectCombine() {
  // Another value leaves the list's selection as it is.
  if (combine == kCombineNone)
    m_list->setCurrentIndex(0);
  else if (combine == kCombineCtrl)
    m_list->setCurrentIndex(1);
}

// A code that JudgeReleasedKey turns down, such as Ctrl (17), leaves the last captured key
// standing.
void CSysSettingAddShotCutDlg::OnKeyReleased(int virtualKey) {
  const auto captured = JudgeReleasedKey(virtualKey);
  if (!captured) return;
  ascii = captured->ascii;
  key = captured->key;
  ShowKey();
  SelectCombine();
}

// The filter sits on the whole application, so it is installed only while the dialog is visible.
void CSysSettingAddShotCutDlg::showEvent(QShowEvent* event) {
  qApp->installEventFilter(this);
  QDialog::showEvent(event);
}

void CSysSettingAddShotCutDlg::hideEvent(QHideEvent* event) {
  qApp->removeEventFilter(this);
  QDialog::hideEvent(event);
}

bool CSysSettingAddShotCutDlg::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // The application's filter also sees the event on its way to the native window object, which is
  // no QWidget; it must pass there or it would not reach the controls. The open popup of the list
  // is a window of its own and keeps its keys.
  if (!widget || widget->window() != this) return false;
  auto* keyEvent = static_cast<QKeyEvent*>(event);
  if (type == QEvent::KeyRelease) {
    // Every release is the dialog's; a held key repeats only its press.
    if (!keyEvent->isAutoRepeat()) OnKeyReleased(ui::VirtualKeyOf(*keyEvent));
    return true;
  }
  // Presses keep their dialog meaning (Enter, Esc, moving the focus); any
  // other press would only act on a control the release is captured from.
  switch (keyEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return false;
    default: return true;
  }
}

}  // namespace velodoc
