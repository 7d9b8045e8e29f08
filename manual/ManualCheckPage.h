#pragma once
// The inspection page "质检信息" of the manual window's review: the
// inspection text of the file on show, whether it is marked processed, the
// result file's path, and the button that toggles the mark, written back to
// the result file at once.
#include <QColor>

#include "manual/ManualOptionPage.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velodoc {

struct DetectResultItem;
struct FileTreeNode;

class CManualCheckPage : public CManualOptionPage {
 public:
  CManualCheckPage(CManualDlg& owner, QWidget* parent);

  // Every opening: the result file's path and the current file's result.
  void LoadSettings() override;
  void PageShown() override { ShowCurrentResult(); }
  // Its controls keep the keys released in them.
  bool LeavesKeysAlone() const override { return true; }

  void ShowCurrentResult();
  // "标记为已完成" / "标记为未处理".
  void OnToggleProcessed();

  // The colour of the state text.
  QColor StateColour() const { return m_stateColour; }

 private:
  // The file on show in the review (the folder page's last opened file of the
  // processed tree) with its result; false when either is missing.
  bool CurrentResult(FileTreeNode*& node, DetectResultItem*& result) const;

  QPlainTextEdit* m_text = nullptr;  // 1289
  QLabel* m_state = nullptr;         // 1292
  QPushButton* m_toggle = nullptr;   // 1231
  QLineEdit* m_file = nullptr;       // 1293
  QColor m_stateColour;
};

}  // namespace velodoc
