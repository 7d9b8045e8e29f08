/*
 * Shows the shared operation order as a numbered list and edits it in place. A move button takes
 * the row from the selection mark, has MoveOrderEntryUp or MoveOrderEntryDown swap the entry, and
 * passes the returned row to ShowMoved, which rebuilds the list and sets the mark again. Since
 * each move writes to OperationOrder directly, closing the dialog without "保存" does not take moves
 * back. DoModal fills the list through OnInitDialog before it enters the modal loop.
 */
#include "settings/OperateSortDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Operations.h"
#include "platform/ui/SelectionMark.h"
#include "platform/ui/WindowLooks.h"
#include "settings/OrderEditor.h"

namespace velodoc {

using ui::U;

COperateSortDlg::COperateSortDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("COperateSortDlg");
  setWindowTitle(U("操作顺序编辑"));
  ui::UseDialogFont(*this);

  auto* root = new QVBoxLayout(this);
  m_hint = new QLabel(this);
  m_hint->setObjectName("ctl1009");
  m_hint->setAlignment(Qt::AlignCenter);
  root->addWidget(m_hint);

  auto* row = new QHBoxLayout;
  m_list = new QTreeWidget(this);
  m_list->setObjectName("ctl1248");
  m_list->setRootIsDecorated(false);
  // A row's index is used as the entry's index in the order, so the list must not sort itself.
  m_list->setSortingEnabled(false);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setColumnCount(2);
  m_list->setHeaderLabels({U("操作"), U("顺序")});
  m_list->headerItem()->setTextAlignment(0, Qt::AlignCenter);
  m_list->headerItem()->setTextAlignment(1, Qt::AlignCenter);
  m_list->header()->setStretchLastSection(false);
  m_list->setColumnWidth(0, 120);
  m_list->setColumnWidth(1, 60);
  m_list->setMinimumSize(200, 380);
  m_mark = new ui::CSelectionMark(m_list);
  // Any change of a row's state takes the hint away.
  m_mark->onChange = [this] { m_hint->clear(); };
  row->addWidget(m_list, 1);

  auto* buttons = new QVBoxLayout;
  // Buttons stack in the order of the calls below, and the number becomes the object name, so 1231
  // gives "ctl1231".
  auto button = [this, buttons](int id, const char* text) {
    auto* b = ui::PlainButton(*this, text);
    b->setObjectName(QString("ctl%1").arg(id));
    buttons->addWidget(b);
    return b;
  };
  connect(button(1231, "上移"), &QPushButton::clicked, this, [this] { OnMoveUp(); });
  connect(button(1249, "下移"), &QPushButton::clicked, this, [this] { OnMoveDown(); });
  connect(button(5133, "默认"), &QPushButton::clicked, this, [this] { OnDefaultOrder(); });
  buttons->addStretch(1);
  connect(button(1, "保存"), &QPushButton::clicked, this, [this] { accept(); });
  row->addLayout(buttons);
  root->addLayout(row);

  setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
  ResetOrderToDefault(false);
}

COperateSortDlg::~COperateSortDlg() = default;

int COperateSortDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void COperateSortDlg::OnInitDialog() {
  m_hint->clear();
  // An order that is empty at opening is replaced by the default one, so the list does not open
  // empty.
  if (!OperationOrder().empty())
    FillOrderList();
  else
    ResetOrderToDefault(true);
}

int COperateSortDlg::SelectionMark() const {
  return m_mark->Mark();
}

void COperateSortDlg::FillOrderList() {
  // The mark goes first, before the rows it refers to are deleted.
  m_mark->Clear();
  m_list->clear();
  const auto& order = OperationOrder();
  QList<QTreeWidgetItem*> rows;
  for (size_t i = 0; i < order.size(); ++i) {
    auto* item = new QTreeWidgetItem({QString::fromStdString(order[i].name), QString::number(i + 1)});
    item->setTextAlignment(0, Qt::AlignCenter);
    item->setTextAlignment(1, Qt::AlignCenter);
    rows.append(item);
  }
  m_list->addTopLevelItems(rows);
  m_list->clearSelection();
}

void COperateSortDlg::ResetOrderToDefault(bool refill) {
  ResetOperationOrder(OperationOrder());
  if (refill) FillOrderList();
}

void COperateSortDlg::ShowMoved(int mark, bool moved) {
  // Tested before `moved`: a mark outside the order comes back as kNoMark, which differs from the
  // old mark and so arrives here with `moved` true.
  if (mark == kNoMark) {
    m_hint->setText(U(kTextChooseARow));
    return;
  }
  // The refill drops the mark and the selection, so it has to come before the mark is set below.
  if (moved) FillOrderList();
  // After a move only the moved row is selected; at the first or last row
  // the row is selected again and the others stay as they were.
  m_mark->Set(mark, moved);
  m_list->setFocus();
}

void COperateSortDlg::OnMoveUp() {
  const int before = SelectionMark();
  const int mark = MoveOrderEntryUp(OperationOrder(), before);
  // An unchanged mark means that nothing moved: row 2 comes back as 1, while row 0 comes back as
  // 0.
  ShowMoved(mark, mark != before);
}

void COperateSortDlg::OnMoveDown() {
  const int before = SelectionMark();
  const int mark = MoveOrderEntryDown(OperationOrder(), before);
  ShowMoved(mark, mark != before);
}

void COperateSortDlg::OnDefaultOrder() {
  ResetOrderToDefault(true);
}

}  // namespace velodoc
