#pragma once
// The processing-settings window: a top bar (pages, order, save, defaults)
// over three pages that show every field of ProcessSettings. Each opening
// reloads the three pages; "保存设置" stores them, "恢复默认" restores the
// defaults, and a few controls store their field at once. The window shows
// the records of settings/SettingsPages.h and runs their rules; it reaches
// the main window only through core/MainWindowServices.h.
#include <QDialog>
#include <QIcon>
#include <memory>

#include "settings/SettingsPages.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace velodoc {

class COperateSortDlg;
class CSettingsPage;
class CSettingPage1;
class CSettingPage2Dlg;
class CSettingPage3Dlg;

inline constexpr const char* kCaptionBatchSettings = "批量操作设置";
inline constexpr const char* kCaptionScanSettings = "扫描处理设置";

class CSettingDlg : public QDialog {
  Q_OBJECT
 public:
  // Builds the window, its pages and its order editor, which refills
  // OperationOrder from OperationTable: the operator's order starts as the
  // table's.
  explicit CSettingDlg(QWidget* parent = nullptr);
  ~CSettingDlg() override;

  // The page shown, 0..2; kept from one opening to the next.
  int CurrentSettingsPage = 0;
  // 0 batch settings ("批量操作设置"), 1 scan processing ("扫描处理设置").
  int SettingsWindowMode = 0;

  // Opens the window modally (OnInitDialog, then the modal run) and returns
  // when it is closed with its close box or Esc.
  int DoModal();
  // What every opening does first: the pages as built, with the captions of
  // a fresh window, loaded from ProcessSettings, the current page shown.
  void OnInitDialog();

  // Fills the three pages from ProcessSettings; `reload` keeps the page shown.
  void LoadSettingsToControls(bool reload);
  // "保存设置": stores page 1, 2 and 3 and shows the box the save ends with.
  void SaveSettingsFromControls();
  // "恢复默认": the defaults, at once, and the pages reloaded.
  void RestoreDefaultSettings();
  void ShowSettingsPage();
  void UpdateOrderCaptions();
  // Colours the groups of all three pages from their enable boxes.
  void UpdateGroupColours();
  void UpdateCaptionAndVisibility();

  CSettingsPage* Page(int index) const;
  // A control of the top bar (1056, 5157, 1055, 1132, 1137, 1031, 4, 5146).
  QWidget* TopBarControl(int id) const;
  // The order editor "调整顺序" opens.
  COperateSortDlg* OrderEditor() const { return m_dlgOrder.get(); }

 private:
  void BuildTopBar();
  // Runs the rule of a page's control with the three pages' states.
  void OnPageControl(int page, int control);
  void OnSwatchClicked();
  void OnPreviousPage();
  void OnNextPage();
  void OnOrderEditor();
  void OnDefaultOrder();
  SettingsPages ReadPages() const;
  void WritePages(const SettingsPages& pages);

  CSettingPage1* m_page1 = nullptr;
  CSettingPage2Dlg* m_page2 = nullptr;
  CSettingPage3Dlg* m_page3 = nullptr;
  QStackedWidget* m_stack = nullptr;
  QLabel* m_counter = nullptr;  // 5157
  int m_pageCount = kSettingsPageCount;
  QIcon m_icon;
  // Its own top-level window, so that this window's controls stay its own.
  std::unique_ptr<COperateSortDlg> m_dlgOrder;
};

}  // namespace velodoc
