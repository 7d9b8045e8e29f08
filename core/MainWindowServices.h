#pragma once
// What the windows of the other subsystems use of the main window, without
// depending on it: the main window implements this interface and registers
// itself for its lifetime; while no main window exists the pointer is null
// and every step that needs it is skipped. Tests register a fake.
//
// The interface grows with its users: a window that needs another service of
// the main window (its folder options, its inspection boxes, its language…)
// adds one pure virtual function here, implements it in CVelodocDlg and in
// the test fakes, and calls it through MainWindowServices().
#include <filesystem>

namespace velodoc {

// The main window's folder options, as a template saves and applies them.
struct MainFolderOptions {
  bool saveToNewFolder = false;        // results under the destination folder
  bool includeSubDirs = false;         // box 1162 "包含子目录"
  bool reprocessAll = false;           // box 1164 "全部重新处理"
  std::filesystem::path sourceFolder;  // edit 1000
  std::filesystem::path destFolder;    // edit 1008
};

class IMainWindowServices {
 public:
  virtual ~IMainWindowServices() = default;

  // Sets the main window's operation check boxes from ProcessSettings.
  virtual void SyncOperationChecks() = 0;
  // Repaints the main window.
  virtual void RepaintMainWindow() = 0;
  // Rebuilds the text of the enabled operations in the operator's order.
  virtual void RefreshOrderText() = 0;

  // The folder options as the window shows them.
  virtual MainFolderOptions FolderOptions() const = 0;
  // 1 selects "保存到新目录" and shows the destination controls, 0 selects
  // "保存到原目录" and hides them.
  virtual void SetSaveToNewFolder(int flag) = 0;
  // Ticks or clears the boxes 1162 and 1164.
  virtual void SetFolderChecks(bool includeSubDirs, bool reprocessAll) = 0;
  // The source and destination folders with their edits 1000 and 1008.
  virtual void SetSourceFolder(const std::filesystem::path& folder) = 0;
  virtual void SetDestFolder(const std::filesystem::path& folder) = 0;
  // The worker count of the selected concurrency entry, 0 when none is
  // selected; selecting the first entry of a count (false when none has it).
  virtual int SelectedConcurrency() const = 0;
  virtual bool SelectConcurrency(int count) = 0;

  // The values of the main window's system settings, in effect for the
  // whole program: the configuration folder, the language of its texts
  // (0 Chinese, 1 English) and the manual window's autosave flag.
  virtual std::filesystem::path WorkFolder() const = 0;
  virtual int UiLanguage() const = 0;
  virtual void SetUiLanguage(int language) = 0;
  // Sets the main window's texts and caption in its language.
  virtual void ApplyUiLanguage() = 0;
  virtual int ManualAutoSave() const = 0;
  virtual void SetManualAutoSave(int flag) = 0;

  // Sets the main window's inspection check boxes from the seven enable
  // flags of DetectSettings and refreshes its inspection item text.
  virtual void SyncCheckItemChecks() = 0;
};

// The main window's services, null while none are registered. UI thread
// only.
IMainWindowServices* MainWindowServices();

// Registers services until the object ends. A later registration replaces
// an earlier one; the end of a registration that is still in force leaves
// none registered, the end of a replaced one changes nothing.
class MainWindowServicesRegistration {
 public:
  explicit MainWindowServicesRegistration(IMainWindowServices& services);
  ~MainWindowServicesRegistration();
  MainWindowServicesRegistration(const MainWindowServicesRegistration&) = delete;
  MainWindowServicesRegistration& operator=(const MainWindowServicesRegistration&) = delete;

 private:
  IMainWindowServices* m_services;
};

}  // namespace velodoc
