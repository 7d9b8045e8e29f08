#pragma once
// The shortcut keys at work: one filter that a window installs to have its
// key releases looked up in a shortcut table. On every release (auto-repeats
// aside) in the window while no edit control has the focus, the first entry
// with the released key and the state of Ctrl is found and its command run.
// The release itself goes on to the control as before. A window that reads
// every release itself (digits and undo keys besides its table) gives a key
// handler instead, under the same rules; the release it takes goes no
// further.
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
  // The released key's virtual-key code and whether Ctrl is down; true when
  // the window took the release.
  using KeyHandler = std::function<bool(int key, bool ctrl)>;

  // Watches `window` for as long as the window lives.
  CShotKeyFilter(QWidget* window, TableSource table, CommandHandler command);
  CShotKeyFilter(QWidget* window, KeyHandler keys);
  ~CShotKeyFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* m_window;
  TableSource m_table;
  CommandHandler m_command;
  KeyHandler m_keys;
};

}  // namespace velodoc
