/*
 * Lists the blank pages found and relays the user's actions through callbacks: the find button
 * asks for a search, AddRow adds a page as not yet viewed, and choosing a row hands out its path
 * and marks it viewed. AddRow appends to m_entries and to the tree together, so a row's index is
 * also its entry's index, and RowChosen relies on that. A timer polls batchIdle to enable or
 * disable the find button.
 */
#include "scan/ui/ScanWhitePage.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "core/ScanStepFlags.h"

namespace velodoc {

namespace {

constexpr int kButtonTimerMs = 100;
constexpr int kSecondSettingsPage = 1;

}  // namespace

CScanWhitePage::CScanWhitePage(QWidget* parent) : QWidget(parent) {
  setObjectName("CScanWhitePage");
  auto* grid = new QGridLayout(this);
  grid->addWidget(m_controls.Register(1009, new QLabel("找到的白页", this)), 0, 0, 1, 2);
  m_list = m_controls.Register(1346, new QTreeWidget(this));
  m_list->setColumnCount(2);
  m_list->setHeaderLabels({"白页", "处理状态"});
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->header()->setDefaultAlignment(Qt::AlignCenter);
  m_list->setColumnWidth(0, 220);
  m_list->setColumnWidth(1, 80);
  grid->addWidget(m_list, 1, 0, 1, 2);
  grid->addWidget(m_controls.Register(1011, new QLabel("去白页参数：", this)), 2, 0);
  auto* settings = m_controls.Register(1233, new QPushButton("进设置", this));
  grid->addWidget(settings, 2, 1);
  auto* find = m_controls.Register(1231, new QPushButton("查找白页", this));
  grid->addWidget(find, 3, 0);
  m_progress = m_controls.Register(1010, new QLabel(this));
  grid->addWidget(m_progress, 3, 1);

  connect(find, &QPushButton::clicked, this, [this] { FindBlankPages(); });
  connect(settings, &QPushButton::clicked, this, [this] {
    if (onOpenSettings) onOpenSettings(kSecondSettingsPage);
  });
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { RowChosen(); });
  m_timer = new QTimer(this);
  m_timer->setInterval(kButtonTimerMs);
  connect(m_timer, &QTimer::timeout, this, [this] { UpdateFindButton(); });
  m_timer->start();
}

void CScanWhitePage::FindBlankPages() {
  // The button follows the batch with a delay of up to one timer interval, so the state is asked
  // again here. An unset batchIdle counts as busy.
  if (!batchIdle || !batchIdle()) return;
  // Raised before the callback, so that whatever the callback runs already sees it.
  TheScanStepFlags().ScanStepRmBlankPage = 1;
  if (onFindBlankPages) onFindBlankPages();
}

void CScanWhitePage::UpdateFindButton() {
  Control(1231)->setEnabled(batchIdle && batchIdle());
}

void CScanWhitePage::AddRow(const std::string& path, const std::string& fileName) {
  m_entries.push_back({path, fileName, 0});
  auto* row = new QTreeWidgetItem(m_list, {QString::fromStdString(fileName), kBlankPageNotViewed});
  row->setTextAlignment(0, Qt::AlignCenter);
  row->setTextAlignment(1, Qt::AlignCenter);
}

void CScanWhitePage::ShowProgress(int total, int done) {
  // The arguments come total first but are shown done first: ShowProgress(20, 3) gives "3/20".
  m_progress->setText(QString::asprintf("%d/%d", done, total));
}

void CScanWhitePage::RowChosen() {
  const QList<QTreeWidgetItem*> chosen = m_list->selectedItems();
  // The signal also fires when the selection becomes empty.
  if (chosen.isEmpty()) return;
  const int row = m_list->indexOfTopLevelItem(chosen.front());
  if (row < 0 || row >= static_cast<int>(m_entries.size())) return;
  if (onSelectFile) onSelectFile(m_entries[static_cast<size_t>(row)].path);
  chosen.front()->setText(1, kBlankPageViewed);
}

}  // namespace velodoc
