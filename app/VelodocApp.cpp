/*
 * Starts the program's main window and gives it a batch controller built over the page engines.
 * InitInstance shows the window modally, and while it is open other code finds it through MainDlg.
 */
#include "app/VelodocApp.h"

#include "app/BatchController.h"
#include "app/VelodocDlg.h"
#include "platform/ui/NoticeBoxes.h"
#include "platform/ui/UiServices.h"

namespace velodoc {

CVelodocApp theApp;

std::unique_ptr<IBatchControl> MakeMainWindowBatch(IBatchView& view,
                                                   std::unique_ptr<IPageEngineFactory> engines) {
  BatchControllerOptions options;
  options.appName = ui::ApplicationName();  // the caption of the boxes that carry the program's name
  return std::make_unique<CBatchController>(view, std::move(engines), view.InspectionResults(),
                                            std::move(options));
}

std::unique_ptr<IBatchControl> MakeProgramBatch(IBatchView& view) {
  return MakeMainWindowBatch(view, MakeProgramEngineFactory());
}

bool CVelodocApp::InitInstance() {
  ui::ScopedNoticeBoxes notices;
  CVelodocDlg dlg(nullptr, m_makeBatch);
  // Set only after the constructor has returned, so MainDlg() gives null while the window is still
  // building itself.
  m_pMainWnd = &dlg;
  dlg.exec();
  // The window lives on this stack frame, so the pointer is cleared before it goes.
  m_pMainWnd = nullptr;
  return false;
}

CVelodocDlg* MainDlg() {
  return dynamic_cast<CVelodocDlg*>(theApp.m_pMainWnd);
}

}  // namespace velodoc
