#pragma once
// "按文件夹重命名": copies the images of a folder tree into the destination,
// each copy named after its folder with a number from its rank in the
// (pinyin) natural order. The run goes on the tool-run worker; every option
// is taken when it starts, start stays disabled while it runs and a close is
// refused meanwhile.
#include <QDialog>
#include <filesystem>

#include "platform/ui/NumberedControls.h"
#include "platform/ui/UiServices.h"
#include "tools/FolderRename.h"
#include "tools/ToolRun.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velodoc {

// The refusal of a close while the worker runs.
inline constexpr const char* kTextCloseWhileBusy = "正在处理，完成后再关";

class CBatchRenameDirDlg : public QDialog, public ui::CMessageTarget, private IToolRunSink {
  Q_OBJECT
 public:
  explicit CBatchRenameDirDlg(QWidget* parent = nullptr);
  ~CBatchRenameDirDlg() override;

  int DoModal();
  void OnInitDialog();
  void OnBrowseSource();
  void OnBrowseTarget();
  void OnStart();

  // Message 1125: the progress line (wParam done, lParam total).
  intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
  void reject() override;  // Esc and the close box: the close guard

  QWidget* Control(int id) const { return m_controls.Find(id); }
  CToolRun& Run() { return m_run; }
  int32_t NumberWidth() const { return m_numberWidth; }

 private:
  void OnProgress(int done, int total) override;
  void OnEnd(const std::string& notice, bool stopped) override;

  ui::CNumberedControls m_controls;
  std::filesystem::path m_sourceFolder, m_destFolder;
  int32_t m_numberWidth = 3;
  bool m_pinyinOrder = true;
  CToolRun m_run;

  QCheckBox* m_subfolderBox = nullptr;   // 1162
  QLineEdit* m_sourceEdit = nullptr;     // 1000
  QLineEdit* m_destEdit = nullptr;       // 1008
  QLineEdit* m_widthEdit = nullptr;      // 1369
  QCheckBox* m_pinyinBox = nullptr;      // 5186
  QComboBox* m_separatorList = nullptr;  // 1252
  QPushButton* m_start = nullptr;        // 1002
  QLabel* m_progressText = nullptr;      // 1009
};

// The width text read as the tool reads it: leading white space and one sign,
// then digits up to the first other character; no digits give 0 (and a
// number beyond 32 bits saturates).
int32_t ReadNumberWidth(const std::string& text);

}  // namespace velodoc
