#pragma once
// The scanning window's "更多" page: whether closing the window releases the
// scanner, the three scan keys with the key settings, the page-count check of
// a workbook against the scan folder, and the background of the window's view.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/ui/NumberedControls.h"

namespace velodoc {

class CSystemSettingDlg;
struct SystemSettingsState;

class CScanSettingMorePage : public QWidget {
 public:
  CScanSettingMorePage(QWidget* parent, std::filesystem::path workFolder);
  ~CScanSettingMorePage() override;

  // The option "断开扫描设备连接" (the scanning window's).
  bool* disconnectOnClose = nullptr;
  // The main window's system settings (null: none), and whether it exists.
  SystemSettingsState* mainSettings = nullptr;
  bool mainWindowPresent = false;
  // The view's background: style (0 or 2) and colour index.
  std::function<void(int style, int colour)> onBackground;

  // The controls from the values (each opening).
  void InitPage();
  // Labels 1338 to 1340 from the main window's scan keys.
  void ShowScanKeys();
  void OpenKeySettings();  // "快捷键设置"
  void ChooseWorkbook();   // "打开EXCEL"
  void CheckPageCounts();  // "检查已扫描页数"

  CSystemSettingDlg* KeySettings() const { return m_keySettings.get(); }
  QWidget* Control(int id) const { return m_controls.Find(id); }

 private:
  void BackgroundChosen();

  ui::CNumberedControls m_controls;
  std::filesystem::path m_workFolder;
  std::unique_ptr<CSystemSettingDlg> m_keySettings;
};

}  // namespace velodoc
