/*
 * Shows a run's results as a two-column list beside the details of one chosen row. The table model
 * keeps the verdicts of its last refresh but reads the paths from the shared inspection model, so
 * the two can differ in length and a row is checked against both. DoModal fills the list, then
 * shows the window. Selecting a row stores its number and builds its text, and the open buttons
 * work from that stored number, not from the view's selection.
 */
#include "inspection/DetectRealTimeResultDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/Files.h"
#include "core/Logger.h"
#include "inspection/ItemFiles.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/WindowLooks.h"

namespace velodoc {

namespace {

using ui::U;

}  // namespace

// ---------------------------------------------------------------------------
// The rows

CLiveResultTableModel::CLiveResultTableModel(CInspectionModel& model, QObject* parent)
    : QAbstractTableModel(parent), m_model(model) {}

void CLiveResultTableModel::Refresh() {
  beginResetModel();
  m_rows.Refresh(m_model);
  endResetModel();
}

// A valid parent is a row, and rows have no children: giving the full count there would make the
// tree view find the whole table again under each row.
int CLiveResultTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CLiveResultTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

// The verdict comes from the last refresh, the path from the run's list as it is now. If that list
// has become shorter, say 3 items under 5 rows, rows 3 and 4 get an empty path instead of a read
// past its end.
QVariant CLiveResultTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const size_t row = static_cast<size_t>(index.row());
  if (row >= m_rows.size()) return {};
  if (index.column() == 1) return U(m_rows.Passed(row) ? kVerdictPassed : kVerdictFailed);
  const CDetectResultList& list = m_model.Results();
  return row < list.size() ? QString::fromStdString(list[row].path) : QString();
}

QVariant CLiveResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  return section == 0 ? U("路径") : section == 1 ? U("结果") : QVariant();
}

// ---------------------------------------------------------------------------
// The window

CDetectRealTimeResultDlg::CDetectRealTimeResultDlg(CInspectionModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
  setObjectName("CDetectRealTimeResultDlg");
  setWindowTitle(U("实时质检结果"));
  ui::UseDialogFont(*this);
  m_icon = style()->standardIcon(QStyle::SP_FileDialogListView);
  BuildControls();
}

CDetectRealTimeResultDlg::~CDetectRealTimeResultDlg() = default;

QWidget* CDetectRealTimeResultDlg::Control(int id) const {
  return m_controls.Find(id);
}

void CDetectRealTimeResultDlg::BuildControls() {
  auto reg = [this](int id, QWidget* w) { m_controls.Register(id, w); };
  auto button = [this](int id, const char* text, QStyle::StandardPixmap icon) {
    return m_controls.Register(id, ui::PlainButton(*this, text, icon));
  };

  auto* root = new QVBoxLayout(this);
  auto* group = new QGroupBox(U("质检结果"), this);
  auto* columns = new QHBoxLayout(group);

  m_rows = new CLiveResultTableModel(m_model, this);
  m_view = new QTreeView(this);
  reg(1303, m_view);
  // The header calls below name sections 0 and 1, which exist only once the model is set. setModel
  // also gives the view a new selection model, so the connection to selectionModel() further down
  // has to come after it.
  m_view->setModel(m_rows);
  m_view->setRootIsDecorated(false);
  m_view->setItemsExpandable(false);
  m_view->setUniformRowHeights(true);
  m_view->setAllColumnsShowFocus(true);
  m_view->setHeaderHidden(true);
  m_view->setSelectionMode(QAbstractItemView::SingleSelection);
  m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
  // A tree view stretches its last column by default, which would override the fixed 50 pixels of
  // the verdict; the path column takes the remaining width.
  m_view->header()->setStretchLastSection(false);
  m_view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  m_view->header()->setSectionResizeMode(1, QHeaderView::Fixed);
  m_view->header()->resizeSection(1, 50);
  columns->addWidget(m_view, 3);

  auto* right = new QVBoxLayout;
  m_itemEdit = new QPlainTextEdit(this);
  m_itemEdit->setReadOnly(true);
  reg(1289, m_itemEdit);
  right->addWidget(m_itemEdit, 3);
  m_countsEdit = new QPlainTextEdit(this);
  m_countsEdit->setReadOnly(true);
  reg(1290, m_countsEdit);
  right->addWidget(m_countsEdit, 1);
  columns->addLayout(right, 2);
  root->addWidget(group, 1);

  auto* buttons = new QHBoxLayout;
  connect(button(1291, "刷新列表", QStyle::SP_BrowserReload), &QPushButton::clicked, this,
          [this] { Refresh(); });
  connect(button(1288, "打开选中文件", QStyle::SP_FileIcon), &QPushButton::clicked, this,
          [this] { OnOpenFile(); });
  connect(button(1292, "打开所在文件夹", QStyle::SP_DirOpenIcon), &QPushButton::clicked, this,
          [this] { OnOpenFolder(); });
  for (int id : {1291, 1288, 1292}) buttons->addWidget(Control(id));
  buttons->addStretch(1);
  root->addLayout(buttons);

  connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { OnSelectionChanged(); });
  resize(720, 480);
}

int CDetectRealTimeResultDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CDetectRealTimeResultDlg::OnInitDialog() {
  setWindowIcon(m_icon);
  Refresh();
}

void CDetectRealTimeResultDlg::Refresh() {
  // The model reset empties the selection without a selectionChanged signal, so the mark is
  // dropped by hand; otherwise the open buttons would act on a row no longer highlighted.
  m_selectionMark = -1;
  m_rows->Refresh();
  m_countsEdit->setPlainText(QString::fromStdString(m_rows->Rows().CountsText()));
}

void CDetectRealTimeResultDlg::OnSelectionChanged() {
  const QModelIndexList rows = m_view->selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  const int row = rows.front().row();
  if (row < 0 || static_cast<size_t>(row) >= m_rows->Rows().size() ||
      static_cast<size_t>(row) >= m_model.Results().size())
    return;
  m_selectionMark = row;
  // FormatCheckItemText appends, so the previous image's text has to go first.
  m_itemText.clear();
  FormatCheckItemText(m_model.RunHeader(), m_model.Results()[static_cast<size_t>(row)], m_itemText);
  m_itemEdit->setPlainText(ui::TextForEdit(m_itemText));
}

// Checks the mark against the run's list at each call, as the list may have shrunk since the
// selection. The pointer leads into that list, so use it at once and don't keep it across a change
// of the list.
const DetectResultItem* CDetectRealTimeResultDlg::SelectedItem() {
  if (m_selectionMark >= 0 && static_cast<size_t>(m_selectionMark) < m_model.Results().size())
    return &m_model.Results()[static_cast<size_t>(m_selectionMark)];
  ui::MessageBox(this, kTextSelectAnItem, ui::kCaptionNotice, ui::MB_OK);
  return nullptr;
}

void CDetectRealTimeResultDlg::OpenSelected(ItemTarget target, const char* refusal) {
  const DetectResultItem* item = SelectedItem();
  if (!item) return;
  const auto shown = target(m_model.RunHeader().path, item->path);
  // The user sees no message in this case; the reason goes to the log only.
  if (!shown) {
    LogInfo("not opened, %s: %s", refusal, item->path.c_str());
    return;
  }
  ui::OpenInFileManager(*shown);
}

void CDetectRealTimeResultDlg::OnOpenFile() {
  OpenSelected(ItemImageToOpen, "no image under the run's folder");
}

void CDetectRealTimeResultDlg::OnOpenFolder() {
  OpenSelected(ItemFolderToOpen, "outside the run's folder");
}

}  // namespace velodoc
