#pragma once
// The shortcut keys at work: one filter that a window installs to have its
// key releases looked up in a shortcut table. On every release (auto-repeats
// aside) in the window while no edit control has the focus, the first entry
// with the released key and the state of Ctrl is found and its command run.
// The release itself goes on to the control as before.
#include <QObject>
#include <functional>

#include "settings/ShotKeys.h"

class QWidget;

namespace velodoc {

class CShotKeyFilter : public QObject {
  Q_OBJECT
 public:
  // The table in effect at each release (null for none) and the command to run.
  using TableSource = std::function<const ShotKeyTable*()>;
  using CommandHandler = std::function<void(int32_t operation)>;

  // Watches `window` for as long as the window lives.
  CShotKeyFilter(QWidget* window, TableSource table, CommandHandler command);
  ~CShotKeyFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* m_window;
  TableSource m_table;
  CommandHandler m_command;
};

}  // namespace velodoc
