#include "settings/ShotKeyFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/ui/Keys.h"

namespace velodoc {

CShotKeyFilter::CShotKeyFilter(QWidget* window, TableSource table, CommandHandler command)
    : QObject(window), m_window(window), m_table(std::move(table)), m_command(std::move(command)) {
  // Seen before any control of the window handles the key.
  qApp->installEventFilter(this);
}

CShotKeyFilter::CShotKeyFilter(QWidget* window, KeyHandler keys)
    : QObject(window), m_window(window), m_keys(std::move(keys)) {
  qApp->installEventFilter(this);
}

CShotKeyFilter::~CShotKeyFilter() {
  qApp->removeEventFilter(this);
}

bool CShotKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != m_window) return false;
  // A release travels from the focused control up to the window: it is
  // looked up once, where it starts.
  QWidget* focus = QApplication::focusWidget();
  const bool focusHere = focus && focus->window() == m_window;
  if (focusHere ? widget != focus : widget != m_window) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->isAutoRepeat() || (focusHere && ui::IsEditControl(focus))) return false;
  const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
  if (m_keys) return m_keys(ui::VirtualKeyOf(*key), ctrl);
  const ShotKeyTable* table = m_table ? m_table() : nullptr;
  if (!table) return false;
  if (const ShotKeyEntry* entry = FindShotKey(*table, ui::VirtualKeyOf(*key), ctrl))
    if (m_command) m_command(entry->operation);
  return false;
}

}  // namespace velodoc
