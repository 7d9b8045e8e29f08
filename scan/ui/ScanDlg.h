#pragma once
// The scanning window ("扫描"): the settings page on the left, the image view
// of the scanned pages in the middle, the folder tree on the right. It hosts
// the scan session, which reaches it only through posted window messages.
#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/NumberedControls.h"
#include "platform/ui/UiServices.h"
#include "scan/ScanPreviewDecoder.h"
#include "scan/ScanSession.h"
#include "settings/ShotKeys.h"

class QCheckBox;
class QLabel;
class QTimer;

namespace velodoc {

namespace manual {
class CImagePannel;
}
using manual::CImagePannel;
class CManualDlg;
class CScanPreviewPage;
class CScanProcPage;
class CScanSettingMorePage;
class CScanSettingPage;
class CScanWhitePage;
class CSettingDlg;
struct SystemSettingsState;

inline constexpr unsigned kZoomLabelMessage = 1124;
inline constexpr float kScanZoomMin = 0.2f;
inline constexpr float kScanZoomMax = 1.0f;

class CScanDlg : public QDialog, public ui::CMessageTarget, public ScanSessionHost {
 public:
  // `workFolder`: the configuration folder (scanpath.txt, scanconfig.xml).
  // The main window exists when the window has a parent or is the main
  // window's own (a top-level window of its own, so that the main window's
  // controls stay its own).
  CScanDlg(QWidget* parent, std::filesystem::path workFolder, bool mainWindowsOwn = false);
  ~CScanDlg() override;

  int DoModal();
  // Rebuilds the pages, reads scanpath.txt and starts the set-up timer.
  void OnInitDialog();
  // The set-up timer: a fresh source list, reconnecting to the default source.
  void OnSetupTimer();

  void ShowSelectedFile(const std::string& path);
  void UpdatePageCountText();
  void UpdateScanStateText();
  void PreviousFile();
  void NextFile();
  void ZoomBy(float step);
  void StartScan(int mode);
  // Closing: cancels a running session and waits for it, then releases the
  // TWAIN objects when DisconnectScannerOnClose is on.
  void reject() override;

  // Set from the "更多" page's option "断开扫描设备连接".
  bool DisconnectScannerOnClose = true;
  // The scan shortcut table in effect, set by the main window (null: none).
  const ShotKeyTable* ScanKeys = nullptr;
  // What the window asks of the main window, which sets them: its system
  // settings (the "更多" page's keys), whether its batch is idle, and the
  // blank-page search of ScanFolder. Unset: nothing.
  SystemSettingsState* MainSystemSettings = nullptr;
  std::function<bool()> mainBatchIdle;
  std::function<void()> startBlankPageSearch;

  // The configuration folder of the next opening.
  void SetWorkFolder(std::filesystem::path workFolder) { m_workFolder = std::move(workFolder); }
  // 0 settings, 1 "更多", 2 processing steps, 3 blank pages; else none.
  void ShowPage(int page);
  // The main window's blank-page search, while this window is shown.
  void ShowBlankPageSearchProgress(int total, int done);
  void AddBlankPageRow(const std::string& path, const std::string& fileName);
  // "手动处理": the manual-processing window on ScanFolder, modally.
  void OpenManualWindow();
  // The settings window in its scanning mode at page 0 or 1, modally.
  void OpenScanSettings(int page);
  // How the manual window is run (its modal loop); tests replace it.
  std::function<int(CManualDlg&)> runManualDlg;

  ScanSession* Session() const { return m_session.get(); }
  CScanSettingPage* SettingPage() const { return m_settingPage; }
  CScanPreviewPage* PreviewPage() const { return m_previewPage; }
  CScanProcPage* ProcPage() const { return m_procPage; }
  CScanSettingMorePage* MorePage() const { return m_morePage; }
  CScanWhitePage* WhitePage() const { return m_whitePage; }
  CSettingDlg* SettingDlg() const { return m_dlgSetting.get(); }
  CManualDlg* ManualDlg() const { return m_dlgManual.get(); }
  CImagePannel* View() const { return m_view; }
  QTimer* SetupTimer() const { return m_setupTimer; }
  // The decoding of arriving pages (their pictures come with a message).
  const ScanPreviewDecoder& PreviewDecoder() const { return *m_decoder; }
  QWidget* Control(int id) const { return m_controls.Find(id); }

  intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

  // ScanSessionHost, called from the scan thread (SelectedFileName on the
  // UI thread when a scan starts).
  void PostToScanWindow(unsigned message) override;
  void OpenFile(const std::string& path) override;
  bool MainWindowPresent() override { return m_mainWindowPresent; }
  std::string SelectedFileName() override;
  void SaveScanFolder(const std::string& folder) override;

 protected:
  // What the window takes before its controls do: the wheel over any part
  // of it steps through the files (with Ctrl it goes where it points); the
  // space bar presses no button.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ScannedFileArrived();
  bool ScanKeyReleased(int key, bool ctrl);
  void ScannedFileDecoded();
  std::filesystem::path TargetFolder() const;
  void ShowPageCount(int count);
  bool PreviewScannedFile(const std::string& path);
  void StepFile(int direction);
  void RefreshZoomLabel();
  void DestroyPages();
  void CreateSwitchedPages();
  void DestroySwitchedPages();

  ui::CNumberedControls m_controls;
  std::filesystem::path m_workFolder;
  std::unique_ptr<ScanSession> m_session;
  std::unique_ptr<ScanPreviewDecoder> m_decoder;
  int m_lastScanMode = 0;        // of the latest session started here
  size_t m_nextScannedFile = 0;  // the first in ScannedFileList not yet in the tree
  CScanSettingPage* m_settingPage = nullptr;
  CScanPreviewPage* m_previewPage = nullptr;
  CScanProcPage* m_procPage = nullptr;
  CScanSettingMorePage* m_morePage = nullptr;
  CScanWhitePage* m_whitePage = nullptr;
  std::unique_ptr<CSettingDlg> m_dlgSetting;
  std::unique_ptr<CManualDlg> m_dlgManual;
  QWidget* m_pageHost = nullptr;
  QWidget* m_previewHost = nullptr;
  CImagePannel* m_view = nullptr;
  QLabel* m_stateLabel = nullptr;
  QLabel* m_pageText = nullptr;
  QLabel* m_zoomLabel = nullptr;
  QCheckBox* m_keepRatio = nullptr;
  QTimer* m_setupTimer = nullptr;
  float m_savedZoom = 1.0f;
  bool m_mainWindowPresent = false;
};

}  // namespace velodoc
