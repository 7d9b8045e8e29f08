#pragma once
// "按文件夹重命名": copies the images of a folder tree into the destination,
// each copy named after its folder with a number from its rank in the
// (pinyin) natural order. A tool window over the run frame: every option is
// taken when the run starts, start stays disabled while it runs and a close
// is refused meanwhile. Its progress travels as message 1125.
#include "tools/FolderRename.h"
#include "tools/ToolDlg.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace velodoc {

class CBatchRenameDirDlg : public CToolDlg {
  Q_OBJECT
 public:
  explicit CBatchRenameDirDlg(QWidget* parent = nullptr);
  ~CBatchRenameDirDlg() override;
  void OnStart() override;

  // Message 1125 (wParam done, lParam total) shows the progress line.
  intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
  void OnProgress(int done, int total) override;

  int32_t NumberWidth() const { return m_numberWidth; }

 protected:
  void OnInitDialog() override;
  std::string ProgressLine(int done, int total) override;
  CToolRun& Run() override { return m_run; }

 private:
  int32_t m_numberWidth = 3;  // the width of the last start, shown at each opening
  bool m_pinyinOrder = true;
  QLineEdit* m_widthEdit = nullptr;      // 1369
  QCheckBox* m_pinyinBox = nullptr;      // 5186
  QComboBox* m_separatorList = nullptr;  // 1252
  CToolRun m_run;
};

// The width text read as the tool reads it: leading white space and one sign,
// then digits up to the first other character; no digits give 0 (and a
// number beyond 32 bits saturates).
int32_t ReadNumberWidth(const std::string& text);

}  // namespace velodoc
