#pragma once
// The application object: runs the main window modally; when it closes the
// program ends. Other windows reach the main window through it.
#include "app/MainWindowBatch.h"

class QWidget;

namespace velodoc {

class CVelodocDlg;

class CVelodocApp {
 public:
  // Needs a QApplication. Shows the main window modally and returns false
  // once it has closed, so the program ends.
  bool InitInstance();

  // The batch controller of the main window (none: the start button starts
  // nothing).
  BatchControlFactory m_makeBatch;

  // The main window while it exists, else null.
  QWidget* m_pMainWnd = nullptr;
};

// The one application object.
extern CVelodocApp theApp;

// The main window, null while none exists.
CVelodocDlg* MainDlg();

}  // namespace velodoc
