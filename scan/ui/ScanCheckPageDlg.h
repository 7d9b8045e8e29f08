#pragma once
// The page-count check's list ("页码检查"): each row of the workbook with its
// page count and the images found in the scan folder's folder of that name.
#include <QDialog>
#include <vector>

#include "platform/ui/NumberedControls.h"
#include "scan/check/PageCountCheck.h"

class QTreeWidget;

namespace velodoc {

class CScanCheckPageDlg : public QDialog {
 public:
  // `mainWindowPresent`: without a main window the list stays empty.
  CScanCheckPageDlg(std::vector<PageCountRow> rows, bool mainWindowPresent, QWidget* parent);

  void FillList();
  QTreeWidget* List() const { return m_list; }

 private:
  ui::CNumberedControls m_controls;
  std::vector<PageCountRow> m_rows;
  bool m_mainWindowPresent;
  QTreeWidget* m_list = nullptr;
};

}  // namespace velodoc
