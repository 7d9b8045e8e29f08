#pragma once
// The system-settings window "系统设置": a column of page buttons beside four
// pages — the manual window's keys, the scanning window's keys, the
// configuration folder and the other options (language, the manual window's
// view background, autosave) — with "恢复默认" and
// "刪除工作目录下所有文件" under them. The window holds the system settings
// (settings/SystemSettings.h) for as long as it lives; the language and
// autosave it edits are the main window's, reached through
// core/MainWindowServices.h.
#include <QDialog>
#include <QWidget>
#include <memory>

#include "platform/ui/NumberedControls.h"
#include "settings/SystemSettings.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace velodoc {

class CSysSettingAddShotCutDlg;
class CSystemSettingDlg;
struct ShotKeyPageKind;

inline constexpr const char* kTextDeleteWorkFolderQuestion =
    "此操作会让你的修改快捷键、处理目录都变成默认。检测记录也会被删除。仍确定删除工作目录下所有的文件吗？";

// A page whose controls are numbered "ctl<number>".
class CNumberedPage : public QWidget {
  Q_OBJECT
 public:
  CNumberedPage(const char* name, QWidget* parent);
  QWidget* Control(int id) const;

 protected:
  QWidget* Register(int id, QWidget* control);

 private:
  ui::CNumberedControls m_controls;
};

// A key page: one read-only key box and one edit button per command, shown
// from the page's own copy of its table.
class CShotKeyPage : public CNumberedPage {
  Q_OBJECT
 public:
  // `scan`: the scanning window's three commands, else the manual window's
  // fourteen.
  CShotKeyPage(CSystemSettingDlg& owner, bool scan, const char* name, QWidget* parent);
  ~CShotKeyPage() override;

  // Copies a table into the page and writes every key box from it.
  void ShowKeys(const ShotKeyTable& table);
  // The button beside a command's box: capture a key, refuse one in use,
  // else store it and write the window's table and file at once.
  void EditShotKey(int32_t operation);
  // "恢复默认": the window's table and file back to the defaults, shown.
  void RestoreDefaults();

  const ShotKeyTable& Keys() const { return m_table; }
  CSysSettingAddShotCutDlg& CaptureDialog() const { return *m_capture; }

 private:
  void WriteKeyBoxes();

  CSystemSettingDlg& m_owner;
  const ShotKeyPageKind& m_kind;
  ShotKeyTable m_table;
  // Its own top-level window, so that this page's controls stay its own.
  std::unique_ptr<CSysSettingAddShotCutDlg> m_capture;
};

class CSysSettingShotKeyPage : public CShotKeyPage {
  Q_OBJECT
 public:
  CSysSettingShotKeyPage(CSystemSettingDlg& owner, QWidget* parent);
};

class CSysSettingScanKeyPage : public CShotKeyPage {
  Q_OBJECT
 public:
  CSysSettingScanKeyPage(CSystemSettingDlg& owner, QWidget* parent);
};

// The configuration folder in use, read-only.
class CSysSettingWorkPathPage : public CNumberedPage {
  Q_OBJECT
 public:
  explicit CSysSettingWorkPathPage(QWidget* parent);
  void ShowFolder(const std::filesystem::path& folder);
};

// Language, the manual window's view background and autosave.
class CSystemSettingLanguagePage : public CNumberedPage {
  Q_OBJECT
 public:
  CSystemSettingLanguagePage(CSystemSettingDlg& owner, QWidget* parent);
  // The controls from the values in effect.
  void ShowOptions();
  // "恢复默认": Chinese, no autosave (written to its file) and the
  // checkerboard in "护眼绿色", shown.
  void RestoreDefaults();

 private:
  void OnLanguage(int language);
  void SaveOtherSettings();
  void StoreAutoSave(int flag);

  CSystemSettingDlg& m_owner;
};

class CSystemSettingDlg : public QDialog, public SystemSettingsState {
  Q_OBJECT
 public:
  explicit CSystemSettingDlg(QWidget* parent = nullptr);
  ~CSystemSettingDlg() override;

  // The pages by index: 0 manual keys, 1 scan keys, 2 configuration folder,
  // 3 other options.
  static constexpr int kManualKeysPage = 0;
  static constexpr int kScanKeysPage = 1;
  static constexpr int kWorkFolderPage = 2;
  static constexpr int kOtherPage = 3;

  // Opens the window modally at the configuration-folder page (the scan-key
  // page with OpenAtScanKeys); the result means nothing.
  int DoModal();
  void OnInitDialog();
  void ShowPage(int index);
  int CurrentPage() const { return m_currentPage; }

  // "恢复默认" and "刪除工作目录下所有文件".
  void OnRestoreDefaults();
  void OnDeleteWorkFolderFiles();

  // The window's own controls (page buttons 1233, 1232, 10, 11, line 5146,
  // buttons 5133 and 1231), null for another number.
  QWidget* Control(int id) const;
  CShotKeyPage* ManualKeysPage() const;
  CShotKeyPage* ScanKeysPage() const;
  CSysSettingWorkPathPage* WorkPathPage() const { return m_workPathPage; }
  CSystemSettingLanguagePage* OtherPage() const { return m_otherPage; }
  QWidget* Page(int index) const;

 private:
  ui::CNumberedControls m_controls;
  QStackedWidget* m_stack = nullptr;
  CSysSettingShotKeyPage* m_manualPage = nullptr;
  CSysSettingScanKeyPage* m_scanPage = nullptr;
  CSysSettingWorkPathPage* m_workPathPage = nullptr;
  CSystemSettingLanguagePage* m_otherPage = nullptr;
  int m_currentPage = kWorkFolderPage;
};

}  // namespace velodoc
