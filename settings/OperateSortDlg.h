#pragma once
// The order editor "操作顺序编辑": the operator's order as a list, one entry
// moved up or down at a time, or the default order restored. Each move
// changes OperationOrder at once; the editor keeps no copy of it.
#include <QDialog>

class QLabel;
class QTreeWidget;

namespace velodoc {

namespace ui {
class CSelectionMark;
}

class COperateSortDlg : public QDialog {
  Q_OBJECT
 public:
  // Building an editor refills OperationOrder from OperationTable.
  explicit COperateSortDlg(QWidget* parent = nullptr);
  ~COperateSortDlg() override;

  // Opens the editor modally: Accepted when "保存" ended it, Rejected when it
  // was closed otherwise (close box, Esc).
  int DoModal();
  void OnInitDialog();

  // Rebuilds the list from OperationOrder: no row selected, no mark.
  void FillOrderList();
  // OperationOrder := the table's order; with `refill`, the list as well.
  void ResetOrderToDefault(bool refill);

  // "上移", "下移", "默认".
  void OnMoveUp();
  void OnMoveDown();
  void OnDefaultOrder();

  // The row selected last, -1 for none.
  int SelectionMark() const;
  QTreeWidget* OrderList() const { return m_list; }
  QLabel* Hint() const { return m_hint; }

 private:
  void ShowMoved(int mark, bool moved);

  QTreeWidget* m_list = nullptr;  // 1248
  QLabel* m_hint = nullptr;       // 1009
  ui::CSelectionMark* m_mark = nullptr;
};

}  // namespace velodoc
