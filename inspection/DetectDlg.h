#pragma once
// The inspection settings window "质检": the seven inspection items, the
// criteria page by page (nine pages, the white-edge and coloured-edge pages
// not offered), "保存" and "默认" for the page shown, and the result file the
// next run continues. It edits the criteria of the inspection model and its
// resume file; the main window's inspection boxes follow its boxes through
// core/MainWindowServices.h.
#include <QDialog>
#include <QIcon>
#include <array>
#include <string>

#include "inspection/InspectionModel.h"
#include "platform/ui/NumberedControls.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QTimer;

namespace velodoc {

class CDetectPage;

inline constexpr const char* kTextCriteriaSaved = "保存设置完成.";
inline constexpr const char* kTextDefaultsRestored = "已恢复成默认.";
inline constexpr const char* kResumeFileFilter = "质检结果(*.xml)|*.xml|所有文件(*.*)|*.*||";

class CDetectDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CDetectDlg(CInspectionModel& model, QWidget* parent = nullptr);
  ~CDetectDlg() override;

  // Opens the window modally, starting on page 1 with every page reloaded.
  int DoModal();
  // What every opening does first.
  void OnInitDialog();

  // The page shown, 1..9.
  int CurrentPage() const { return m_page; }
  void ShowPage(int page);
  CDetectPage* Page(int page) const;  // 1..9, null otherwise
  // A control of the window itself (not of a page), null when there is none.
  QWidget* Control(int id) const;

  // "保存" and "默认" for the page shown.
  void OnSave();
  void OnDefault();
  // "打开..." and "清除" of the resume file.
  void OnOpenResumeFile();
  void OnClearResumeFile();
  // The status text's timer (3000 ms, started by "保存" and "默认"); when it
  // fires the status text is emptied and hidden.
  QTimer* StatusTimer() const { return m_statusTimer; }
  void OnStatusTimer();

 private:
  void BuildControls();
  void OnCheckBox(int id);
  void SyncCheckBoxes();  // the seven boxes and the main window's
  void ShowStatus(const char* text);

  CInspectionModel& m_model;
  std::array<CDetectPage*, 10> m_pages{};  // 1..9
  ui::CNumberedControls m_controls;
  QStackedWidget* m_stack = nullptr;
  QLabel* m_title = nullptr;      // 6223
  QLabel* m_status = nullptr;     // 1009
  QLineEdit* m_resume = nullptr;  // 1302
  QTimer* m_statusTimer = nullptr;
  int m_page = 1;
  QIcon m_icon;
};

}  // namespace velodoc
