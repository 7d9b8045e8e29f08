/*
 * Keeps the mark in step with a view's selection: a change that selects rows moves it, and
 * onChange runs after that. The slot is tied to the selection model present at construction, so
 * the view needs its model first.
 */
#include "platform/ui/SelectionMark.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace velodoc::ui {

CSelectionMark::CSelectionMark(QAbstractItemView* view) : QObject(view), m_view(view) {
  connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection&) {
            if (!selected.isEmpty()) {
              // The row clicked or reached by the keyboard is the current one;
              // a selection made otherwise marks its last row.
              const QModelIndex current = m_view->selectionModel()->currentIndex();
              if (current.isValid() && selected.contains(current))
                m_mark = current.row();
              else
                m_mark = selected.indexes().isEmpty() ? m_mark : selected.indexes().last().row();
            }
            if (onChange) onChange();
          });
}

void CSelectionMark::Set(int row, bool only) {
  QAbstractItemModel* model = m_view->model();
  const QModelIndex index = model->index(row, 0);
  if (!index.isValid()) return;
  QItemSelectionModel* sel = m_view->selectionModel();
  const auto rows = QItemSelectionModel::Rows;
  // The current row moves first, so that the slot, run from within select(), finds it among the
  // newly selected rows.
  sel->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  sel->select(index, (only ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) | rows);
  // Set here as well, because a row that was already selected is not reported as newly selected
  // and the slot would leave the mark elsewhere.
  m_mark = row;
  m_view->setFocus();
}

}  // namespace velodoc::ui
