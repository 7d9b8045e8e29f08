#include "app/VelodocApp.h"

#include "app/VelodocDlg.h"
#include "platform/ui/NoticeBoxes.h"

namespace velodoc {

CVelodocApp theApp;

bool CVelodocApp::InitInstance() {
  ui::ScopedNoticeBoxes notices;
  CVelodocDlg dlg(nullptr, m_makeBatch);
  m_pMainWnd = &dlg;
  dlg.exec();
  m_pMainWnd = nullptr;
  return false;
}

CVelodocDlg* MainDlg() {
  return dynamic_cast<CVelodocDlg*>(theApp.m_pMainWnd);
}

}  // namespace velodoc
