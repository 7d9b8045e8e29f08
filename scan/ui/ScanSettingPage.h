#pragma once
// The scanning window's settings page: the scan folder, the device, the
// plans and the capability lists, the naming edits with their example, and
// the three scan buttons. Its rules live below the window (ScanPageRules.h,
// ScanPlans.h); this page only shows them.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/NumberedControls.h"
#include "platform/ui/UiServices.h"
#include "scan/ScanPlans.h"
#include "scan/ScanSession.h"
#include "settings/ShotKeys.h"

class QComboBox;
class QLineEdit;

namespace velodoc {

class CScanSettingPage : public QWidget, public ui::CMessageTarget {
 public:
  CScanSettingPage(QWidget* parent, std::filesystem::path workFolder);

  // What the page asks of its window.
  std::function<void(int mode)> onStartScan;          // 1 scan, 2 insert, 3 replace
  std::function<bool(int16_t index)> onChooseDevice;  // false: refused
  // The folder or sub-folder changed; the tree is rebuilt selecting `select`.
  std::function<void(const std::string& select)> onFolderChanged;
  // The scan shortcut table in effect (null: none).
  const ShotKeyTable* scanKeys = nullptr;

  // The controls from the scan settings.
  void SyncControls();
  // The device list from the session; its selection chosen (reconnects).
  void FillSourceList(ScanSession& session);
  void SelectScanSource();
  // The folder chooser ("打开").
  void ChooseScanFolder();
  // Writes the sub-folder edit as "设置为扫描目录" does.
  void SetSubFolderText(const std::string& text);
  void CreateSubFolder();
  void NextSubFolder();
  // A released key (its virtual-key code): keypad 1 to 9 apply plans 0 to 8,
  // the scan table's keys start scans.
  void HandleScanHotkey(int virtualKey, bool ctrlHeld);

  // The plan dialog ("保存为方案") and the timed-scan dialog ("自动定时扫描"),
  // both modal.
  void OpenPlanDialog();
  void OpenTimedScanDialog();
  // The plans' names into "模板", the first selected (none applied).
  void FillPlanCombo();
  // scanconfig.xml from the plans; "保存失败." when it cannot be written.
  void SavePlans();
  // The controls a plan holds, as they stand.
  ScanPageControls CaptureControls() const;

  // WM_TIMED_SCAN starts a scan as "扫描" does.
  intptr_t OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

  QWidget* Control(int id) const { return m_controls.Find(id); }
  const std::vector<ScanPlan>& Plans() const { return m_plans; }
  std::vector<ScanPlan>& Plans() { return m_plans; }

 private:
  QComboBox* List(int id) const;
  QLineEdit* Edit(int id) const;
  void ApplyControls();  // lists → settings
  void ApplyPlanAt(int index);
  void ShowControls();  // m_state and the settings → the controls
  void UpdateExample();
  void NamingChanged();
  void CreateAndShow(const std::string& subFolder);

  ui::CNumberedControls m_controls;
  std::filesystem::path m_workFolder;
  ScanPageControls m_state;
  std::vector<ScanPlan> m_plans;
  std::vector<ScanSession::DeviceItem> m_devices;
  int m_shownDevice = -1;
  bool m_syncing = false;
};

// The settings a scan folder choice keeps: scanpath.txt in the configuration
// folder and "SavePath" ("Velodoc", "Scan").
void KeepScanFolder(const std::filesystem::path& workFolder, const std::string& folder);
void WriteSavePath(const std::string& folder);

}  // namespace velodoc
