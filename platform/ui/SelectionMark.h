#pragma once
// A list's selection mark: the row selected last, whatever else is
// selected. It follows the rows that become selected (a click, the keyboard,
// a program's selection), not the current row a view sets on focus, and
// stays when its row is deselected until it is cleared or set again.
#include <QObject>
#include <functional>

class QAbstractItemView;

namespace velodoc::ui {

class CSelectionMark : public QObject {
  Q_OBJECT
 public:
  // Watches the view's selection for as long as the view lives.
  explicit CSelectionMark(QAbstractItemView* view);

  int Mark() const { return m_mark; }  // -1 for no mark
  void Clear() { m_mark = -1; }
  // Selects and focuses the row and makes it the mark; other selected rows
  // stay selected unless `only` is set.
  void Set(int row, bool only);

  // Called whenever a row's selection state changes.
  std::function<void()> onChange;

 private:
  QAbstractItemView* m_view;
  int m_mark = -1;
};

}  // namespace velodoc::ui
