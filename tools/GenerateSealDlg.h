#pragma once
// The archive seal tool "生成归档印章": its folders, the seal's appearance
// settings (kept while the program runs) and a run on the tool frame
// (tools/SealTool.h). The worker tells its progress with message 1125
// (done, total) and its end with 1127; the window writes the lines and
// enables "开始处理" again at every end.
#include <QDialog>
#include <string>

#include "engine/SealImage.h"
#include "platform/ui/NumberedControls.h"
#include "platform/ui/UiServices.h"
#include "tools/ToolRun.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velodoc {

inline constexpr char kCaptionGenerateSeal[] = "生成归档印章";
inline constexpr unsigned kMsgSealProgress = 1125;  // wParam done, lParam total
inline constexpr unsigned kMsgSealRunEnded = 1127;
inline constexpr char kSealHelpFormat1[] =
    "目录名格式    全宗号-项目代码-案卷号-序号\n文件名格式    全宗号-项目代码-案卷号-序号-页数";
inline constexpr char kSealHelpFormat2[] = "目录名格式    全宗号-类别·项目·年度-建号";

class CGenerateSealDlg : public QDialog, public ui::CMessageTarget, private IToolRunSink {
  Q_OBJECT
 public:
  explicit CGenerateSealDlg(QWidget* parent = nullptr);
  ~CGenerateSealDlg() override;

  int DoModal();
  void OnInitDialog();
  void ShowSizeMode(int mode);
  void ShowSide(int fromLeft);
  void OnLineColor();
  void OnTextColor();
  void OnFormatChanged();
  void OnStart();
  void ShowProgress(int done, int total);
  intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

  QWidget* Control(int id) const { return m_controls.Find(id); }
  CToolRun& Run() { return m_run; }

  // The seal settings (the members the seal drawing reads) and the format
  // list's last selection, kept while the program runs.
  SealSettings m_seal;
  int m_nFormat = kSealTwoColumns;
  std::string m_szSourceDir, m_szTargetDir;

 private:
  // Worker side (IToolRunSink): posts to the window.
  void OnProgress(int done, int total) override;
  void OnEnd(const std::string& notice, bool stopped) override;
  void TakeControls();
  void PaintSwatches();

  ui::CNumberedControls m_controls;
  QComboBox* m_comboFormat = nullptr;    // 5193
  QLabel* m_staticFormatHelp = nullptr;  // 1370
  QCheckBox* m_chkSubfolders = nullptr;  // 1162
  QLineEdit* m_editSource = nullptr;     // 1000
  QLineEdit* m_editTarget = nullptr;     // 1008
  QLabel* m_staticProgress = nullptr;    // 1009
  QPushButton* m_btnStart = nullptr;     // 1002
  QFrame* m_swatchLine = nullptr;        // 1121
  QFrame* m_swatchText = nullptr;        // 1122
  QCheckBox* m_chkLineWidth = nullptr;   // 1125
  QCheckBox* m_chkFontSize = nullptr;    // 9128
  QRadioButton* m_radioRight = nullptr;  // 1127
  QRadioButton* m_radioLeft = nullptr;   // 1128
  QRadioButton* m_radioRatio = nullptr;  // 1119
  QRadioButton* m_radioFixed = nullptr;  // 1120
  CToolRun m_run;                        // last: joined before the controls go
};

}  // namespace velodoc
