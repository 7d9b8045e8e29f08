#pragma once
// The application object: runs the main window modally; when it closes the
// program ends. Other windows reach the main window through it.
#include <memory>

#include "app/BatchView.h"
#include "app/PageEngine.h"

class QWidget;

namespace velodoc {

class CVelodocDlg;

// The main window's batch: the batch controller over these engines and the
// view's inspection results.
std::unique_ptr<IBatchControl> MakeMainWindowBatch(IBatchView& view,
                                                   std::unique_ptr<IPageEngineFactory> engines);
// The same over the program's engines (MakeProgramEngineFactory).
std::unique_ptr<IBatchControl> MakeProgramBatch(IBatchView& view);

class CVelodocApp {
 public:
  // Needs a QApplication. Shows the main window modally and returns false
  // once it has closed, so the program ends.
  bool InitInstance();

  // Builds the batch controller of the main window.
  BatchControlFactory m_makeBatch = MakeProgramBatch;

  // The main window while it exists, else null.
  QWidget* m_pMainWnd = nullptr;
};

// The one application object.
extern CVelodocApp theApp;

// The main window, null while none exists.
CVelodocDlg* MainDlg();

}  // namespace velodoc
