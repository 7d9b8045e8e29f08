/*
 * Sets the page counts it was given beside what is found under the current scan folder. FillList
 * counts the scanned folders and PageCountListLines turns both into lines of text. The constructor
 * fills the list once; a later call counts again and replaces the lines.
 */
#include "scan/ui/ScanCheckPageDlg.h"

#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "scan/ScanState.h"

namespace velodoc {

CScanCheckPageDlg::CScanCheckPageDlg(std::vector<PageCountRow> rows, bool mainWindowPresent, QWidget* parent)
    : QDialog(parent), m_rows(std::move(rows)), m_mainWindowPresent(mainWindowPresent) {
  setObjectName("CScanCheckPageDlg");
  setWindowTitle("页码检查");
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel("页码检查", this));
  m_list = m_controls.Register(1344, new QTreeWidget(this));
  m_list->setColumnCount(3);
  m_list->setHeaderLabels({"文件夹", "页数", "已扫描"});
  m_list->setRootIsDecorated(false);
  const int widths[] = {160, 80, 80};
  for (int i = 0; i < 3; ++i) m_list->setColumnWidth(i, widths[i]);
  top->addWidget(m_list, 1);
  FillList();
}

void CScanCheckPageDlg::FillList() {
  if (!m_mainWindowPresent) return;
  m_list->clear();
  const auto scanned = CountScannedFolders(ScanGlobals().settings.ScanFolder);
  // The tree given as parent owns each item, so no pointer is kept and clear() deletes them.
  for (const PageCountListLine& line : PageCountListLines(m_rows, scanned))
    new QTreeWidgetItem(m_list, {QString::fromStdString(line.folder), QString::fromStdString(line.pages),
                                 QString::fromStdString(line.scanned)});
}

}  // namespace velodoc
