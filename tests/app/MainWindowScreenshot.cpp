// Renders the main window into a PNG file (run with QT_QPA_PLATFORM=offscreen):
//   main_window_screenshot OUT.png [--english] [--inspection]
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/VelodocDlg.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [--english] [--inspection]\n", argv[0]);
    return 2;
  }
  bool english = false, inspection = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--english") == 0) english = true;
    if (std::strcmp(argv[i], "--inspection") == 0) inspection = true;
  }
  // Keep the window's configuration folder away from the user's.
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("velodoc_screenshot_" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  // Doubles as the exit status: it stays 1 until the picture is saved.
  int ok = 1;
  {
    // Lives in an inner block so that the window and the application are gone before their
    // configuration folder is deleted below.
    QApplication app(argc, argv);
    velodoc::CVelodocDlg dlg;
    dlg.SetSourceFolder("/data/扫描/第一卷");
    if (english) {
      dlg.SetUiLanguage(1);
      dlg.ApplyUiLanguage();
    }
    if (inspection) dlg.SwitchMainTab(1);
    dlg.show();
    // Lets the events queued by show run before the picture is taken.
    QApplication::processEvents();
    ok = dlg.grab().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
    if (ok != 0) std::fprintf(stderr, "cannot write %s\n", argv[1]);
  }
  std::error_code ec;
  // The error_code overload does not throw on a filesystem error, so a failed clean-up leaves the
  // exit status as it is.
  std::filesystem::remove_all(config, ec);
  return ok;
}
