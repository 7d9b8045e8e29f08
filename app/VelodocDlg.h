#pragma once
// The main window: folders and save target, batch options, the operation and
// inspection check boxes with the order text, the two tabs, concurrency,
// start and stop with the progress and status lines, and the buttons, links
// and menus that open the other windows. The batch itself is the batch
// controller's (BatchView.h); the window shows it.
#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/BatchView.h"
#include "app/InspectionResults.h"
#include "core/MainWindowServices.h"
#include "inspection/InspectionModel.h"
#include "platform/ui/NumberedControls.h"
#include "platform/ui/UiServices.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace velodoc {

class CA3CutToA4Dlg;
class CBatchPumpDriver;
class CBatchRenameDirDlg;
class CBatchRenameDlg;
class CCutInHalfDlg;
class CImgStatisticBySizeDlg;
class CMultiPageTiffDlg;
class CColorGroupBox;
class CDetectDlg;
class CDetectRealTimeResultDlg;
class CDetectResultDlg;
class CLinkCtrl;
class CManualDlg;
class CSettingDlg;
class CScanDlg;
class CSystemSettingDlg;
class CTemplateDlg;
class CGenerateSealDlg;
class CMoreFeaturesDlg;
class CPdfConverterDlg;
class CVersionDlg;

inline constexpr const char* kAppTitle = "维洛图文工坊";
inline constexpr const char* kAppVersion = "7.6.05";

// The refusal of commands that wait for the end of a run.
inline constexpr const char* kTextBusyRefusal = "处理完成后才能使用此功能。";

class CVelodocDlg : public QDialog, public ui::CMessageTarget, public IBatchView, public IMainWindowServices {
  Q_OBJECT
 public:
  // `makeBatch` builds the batch controller (the program passes
  // theApp.m_makeBatch); without it the start button starts nothing.
  explicit CVelodocDlg(QWidget* parent = nullptr, const BatchControlFactory& makeBatch = {});
  ~CVelodocDlg() override;

  // "维洛图文工坊 7.6.05"
  static QString CaptionText();

  // A control by its number (objectName "ctl<number>"); null when the window
  // has none. Menu commands are actions of the two pop-ups.
  QWidget* Control(int id) const;
  QString ControlText(int id) const;
  QAction* Command(int id) const;
  QMenu* MoreMenu() const { return m_menuMore; }
  QMenu* HelpMenu() const { return m_menuHelp; }

  // --- Folders and options, also read and written by the template window.
  std::filesystem::path m_szSrcDir;  // source folder, shown in edit 1000
  std::filesystem::path m_szDstDir;  // destination folder, shown in edit 1008
  bool m_bSaveToNewDir = false;      // true: results go under the destination folder
  void SetSourceFolder(const std::filesystem::path& folder) override;
  void SetDestFolder(const std::filesystem::path& folder) override;
  // 1 selects "保存到新目录" and shows the destination controls, 0 selects
  // "保存到原目录" and hides them.
  void SetSaveToNewFolder(int flag) override;
  MainFolderOptions FolderOptions() const override;
  void SetFolderChecks(bool includeSubDirs, bool reprocessAll) override;
  QComboBox* ConcurrencyList() const { return m_concurrency; }
  QCheckBox* IncludeSubDirsBox() const;
  QCheckBox* ReprocessAllBox() const;
  // The number of the selected concurrency entry, 0 when none is selected.
  int SelectedConcurrency() const override;
  // Selects the entry with that number; false when there is none.
  bool SelectConcurrency(int count) override;

  // --- Run state and the batch. The run state is the controller's: 0 idle
  // (also while a stop is pending), 1 running, 2 watching for new files or
  // searching blank pages for the scanning window.
  int RunState() const { return m_batch ? m_batch->RunState() : 0; }
  bool IsProcessTab() const { return m_bProcessTab; }
  // Start when idle, stop when running (the start button, WM_TOGGLE_BATCH).
  void StartOrStop();
  IBatchControl* BatchControl() const { return m_batch.get(); }

  // What the controller reads and shows (IBatchView).
  BatchInputs ReadBatchInputs() override;
  void ShowMessageBox(const std::string& text, const std::string& caption) override;
  void SetProgressText(const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  void ShowRunState(int state) override;
  void SetStartButton(const std::string& text, bool enabled) override;
  void ShowLiveResultButton(bool show) override;
  void OpenManualWindow() override;
  // The scanning window's blank-page search, shown there.
  void ShowBlankPageSearchProgress(int total, int done) override;
  void AddBlankPageRow(const std::string& path, const std::string& fileName) override;
  // The inspection results of the window's model, handed to its controller.
  IInspectionResults* InspectionResults() override { return &m_inspectionResults; }

  // --- The inspection windows' data: the settings window's run header and
  // resume file, the result browser's header, list and file, the run's list.
  CInspectionModel& InspectionModel() { return m_inspection; }
  // The three inspection windows over that model, built with the window:
  // the settings window (link 5131, command 32809), the result browser
  // (link 5132) and the live result list (button 15).
  CDetectDlg* DetectDlg() const { return m_dlgDetect.get(); }
  CDetectResultDlg* DetectResultDlg() const { return m_dlgDetectResult.get(); }
  CDetectRealTimeResultDlg* RealTimeResultDlg() const { return m_dlgRealTimeResult.get(); }

  // --- Check boxes, order text, tabs and language.
  void SyncOperationChecks() override;
  void SyncDeskewAndBkColorChecks();
  void SyncCheckItemChecks() override;
  void RefreshOrderText() override;
  void RefreshCheckItemText();
  void SwitchMainTab(int tab);  // 0 processing, 1 inspection
  // The texts in the system settings' language.
  void ApplyUiLanguage() override;
  int Language() const { return m_nLanguage; }

  // The system settings in effect (configuration folder, shortcut keys,
  // language, autosave), held by the system-settings window (button 14).
  CSystemSettingDlg* SystemSettingDlg() const { return m_dlgSystemSetting.get(); }
  std::filesystem::path WorkFolder() const override;
  int UiLanguage() const override;
  void SetUiLanguage(int language) override;
  int ManualAutoSave() const override;
  void SetManualAutoSave(int flag) override;
  // The template window (button 1047 "配置").
  CTemplateDlg* TemplateDlg() const { return m_dlgTemplate.get(); }
  // The batch tools' windows (menu entries 32815, 32822, 32824, 32805).
  CA3CutToA4Dlg* A3CutToA4Dlg() const { return m_dlgA3CutToA4.get(); }
  CCutInHalfDlg* CutInHalfDlg() const { return m_dlgCutInHalf.get(); }
  CMultiPageTiffDlg* MultiPageTiffDlg() const { return m_dlgMultiPageTiff.get(); }
  CImgStatisticBySizeDlg* ImgStatisticBySizeDlg() const { return m_dlgImgStatisticBySize.get(); }

  int TabBottom() const { return m_nTabBottom; }
  int TabHeight() const { return m_nTabHeight; }

  // The processing-settings window in batch mode on its first page, then the
  // operation boxes and the order text.
  void OpenSettingsDialog();
  CSettingDlg* SettingDlg() const { return m_dlgSetting.get(); }
  // The manual-processing window (link 1129, WM_OPEN_MANUAL_DLG).
  CManualDlg* ManualDlg() const { return m_dlgManual.get(); }
  CScanDlg* ScanDlg() const { return m_dlgScan.get(); }
  CBatchRenameDlg* BatchRenameDlg() const { return m_dlgBatchRename.get(); }
  CBatchRenameDirDlg* BatchRenameDirDlg() const { return m_dlgBatchRenameDir.get(); }
  CMoreFeaturesDlg* MoreFeaturesDlg() const { return m_dlgMoreFeatures.get(); }
  CGenerateSealDlg* GenerateSealDlg() const { return m_dlgGenerateSeal.get(); }
  CPdfConverterDlg* PdfConverterDlg() const { return m_dlgPdfConverter.get(); }
  CVersionDlg* VersionDlg() const { return m_dlgVersion.get(); }

  // The main window's services to the other windows (IMainWindowServices).
  void RepaintMainWindow() override;

  // The window's messages (CMessageTarget).
  intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
  // A menu command by its number: those of the two pop-ups, and 32809 (the
  // inspection settings), which no menu carries.
  void OnCommand(int id);

 protected:
  // Closing while workers are alive stops the batch and waits for them with
  // the window's messages still handled.
  void done(int result) override;

 private:
  void BuildControls();
  void BuildMenus();
  void OnInitDialog();
  void SetupImages();
  void SetupLinkFonts();
  void Register(int id, QWidget* control);
  void SetControlText(int id, const QString& text);
  void UpdateOrderTextColour();
  void StopAndWaitForWorkers();
  bool RefusedWhileRunning();

  void OnBnClickedOpenSource();
  void OnBnClickedOpenDest();
  void OnBnClickedSaveToSource();
  void OnBnClickedSaveToNew();
  void OnBnClickedStart();
  void OnBnClickedProcessTab();
  void OnBnClickedCheckTab();
  void OnBnClickedScan();
  void OnBnClickedSystem();
  void OnBnClickedConfig();
  void OnBnClickedPdf();
  void OnBnClickedRealTimeResult();
  void OnBnClickedMore();
  void OnBnClickedHelp();
  void OnNMClickManualLink();
  void OnNMClickSettingLink();
  void OnNMClickCheckSetupLink();
  void OnNMClickCheckResultLink();
  void OnBnClickedOperation(int id);
  void OnBnClickedCheckItem(int id);
  void OpenDetectDialog();

  ui::CNumberedControls m_controls;
  std::map<int, QAction*> m_commands;

  int m_nLanguage = 0;
  bool m_bProcessTab = true;
  int m_nTabBottom = 0;
  int m_nTabHeight = 0;

  QIcon m_hIcon;
  QPixmap m_hbmpStartProcess, m_hbmpStartCheck, m_hbmpBusyProcess, m_hbmpBusyCheck;
  QPixmap m_hbmpOrderProcess, m_hbmpOrderCheck;
  QPixmap m_tabProcessOn, m_tabProcessOff, m_tabCheckOn, m_tabCheckOff;
  QFont m_fontLink;

  QMenu* m_menu = nullptr;  // never shown itself: it holds the two pop-ups
  QMenu* m_menuMore = nullptr;
  QMenu* m_menuHelp = nullptr;

  QPushButton* m_start = nullptr;            // 1002
  QPushButton* m_tabProcess = nullptr;       // 8
  QPushButton* m_tabCheck = nullptr;         // 9
  QLabel* m_progress = nullptr;              // 1009
  QLabel* m_status = nullptr;                // 1096
  QLabel* m_orderText = nullptr;             // 1211
  QLabel* m_orderImage = nullptr;            // 1270
  QLineEdit* m_editSrc = nullptr;            // 1000
  QLineEdit* m_editDst = nullptr;            // 1008
  QComboBox* m_concurrency = nullptr;        // 1091
  CColorGroupBox* m_groupOptions = nullptr;  // 1191
  CColorGroupBox* m_groupFolders = nullptr;  // 1276

  // The processing settings, built with the window; like the other tool
  // windows its own top-level window rather than a child, so that the main
  // window's controls stay its own.
  std::unique_ptr<CSettingDlg> m_dlgSetting;
  std::unique_ptr<CManualDlg> m_dlgManual;
  std::unique_ptr<CScanDlg> m_dlgScan;
  std::unique_ptr<CTemplateDlg> m_dlgTemplate;
  std::unique_ptr<CSystemSettingDlg> m_dlgSystemSetting;

  CInspectionModel m_inspection;  // before the batch, which uses it
  CInspectionResults m_inspectionResults{m_inspection};
  // The inspection windows show the model: built after it, gone before it.
  std::unique_ptr<CDetectDlg> m_dlgDetect;
  std::unique_ptr<CDetectResultDlg> m_dlgDetectResult;
  std::unique_ptr<CDetectRealTimeResultDlg> m_dlgRealTimeResult;
  // The renaming tools (menu entries 32817 and 32819).
  std::unique_ptr<CBatchRenameDlg> m_dlgBatchRename;
  std::unique_ptr<CBatchRenameDirDlg> m_dlgBatchRenameDir;
  // The batch tools' windows: built with the window, their runs joined when
  // it goes.
  std::unique_ptr<CA3CutToA4Dlg> m_dlgA3CutToA4;
  std::unique_ptr<CCutInHalfDlg> m_dlgCutInHalf;
  std::unique_ptr<CMultiPageTiffDlg> m_dlgMultiPageTiff;
  std::unique_ptr<CImgStatisticBySizeDlg> m_dlgImgStatisticBySize;
  std::unique_ptr<CMoreFeaturesDlg> m_dlgMoreFeatures;
  std::unique_ptr<CGenerateSealDlg> m_dlgGenerateSeal;
  std::unique_ptr<CPdfConverterDlg> m_dlgPdfConverter;
  std::unique_ptr<CVersionDlg> m_dlgVersion;
  std::unique_ptr<IBatchControl> m_batch;
  std::unique_ptr<CBatchPumpDriver> m_pumpDriver;  // drains the controller's messages on this thread
  bool m_bClosing = false;
  MainWindowServicesRegistration m_services{*this};  // for the window's lifetime
};

}  // namespace velodoc
