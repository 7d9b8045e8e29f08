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
namespace velodoc {

class IMainWindowServices {
 public:
  virtual ~IMainWindowServices() = default;

  // Sets the main window's operation check boxes from ProcessSettings.
  virtual void SyncOperationChecks() = 0;
  // Repaints the main window.
  virtual void RepaintMainWindow() = 0;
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
