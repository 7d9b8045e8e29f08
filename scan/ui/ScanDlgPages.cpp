// The scanning window's switched pages ("基本", "更多", the processing steps,
// "白页"), the blank-page search's rows and progress, and the windows it opens
// over the scan folder: the manual-processing window and the settings window.
#include <QLayout>
#include <QTreeWidget>

#include "manual/ImagePannel.h"
#include "manual/ManualDlg.h"
#include "scan/ui/ScanDlg.h"
#include "scan/ui/ScanPreviewPage.h"
#include "scan/ui/ScanProcPage.h"
#include "scan/ui/ScanSettingMorePage.h"
#include "scan/ui/ScanSettingPage.h"
#include "scan/ui/ScanWhitePage.h"
#include "settings/SettingDlg.h"

namespace velodoc {

void CScanDlg::DestroySwitchedPages() {
  delete m_procPage;
  delete m_morePage;
  delete m_whitePage;
  m_procPage = nullptr;
  m_morePage = nullptr;
  m_whitePage = nullptr;
}

void CScanDlg::CreateSwitchedPages() {
  m_procPage = new CScanProcPage(m_pageHost);
  m_procPage->onOpenSettings = [this](int page) { OpenScanSettings(page); };
  m_morePage = new CScanSettingMorePage(m_pageHost, m_workFolder);
  m_morePage->disconnectOnClose = &DisconnectScannerOnClose;
  m_morePage->mainSettings = MainSystemSettings;
  m_morePage->mainWindowPresent = m_mainWindowPresent;
  m_morePage->onBackground = [this](int style, int colour) { m_view->SetBackground(style, colour); };
  m_morePage->InitPage();
  m_whitePage = new CScanWhitePage(m_pageHost);
  m_whitePage->batchIdle = [this] { return mainBatchIdle && mainBatchIdle(); };
  m_whitePage->onFindBlankPages = [this] {
    if (startBlankPageSearch) startBlankPageSearch();
  };
  m_whitePage->onOpenSettings = [this](int page) { OpenScanSettings(page); };
  m_whitePage->onSelectFile = [this](const std::string& path) {
    for (const FileTreeNode* node : m_previewPage->Files())
      if (node->fullPath == path) return m_previewPage->Tree()->setCurrentItem(m_previewPage->ItemOf(node));
  };
  for (QWidget* page : {static_cast<QWidget*>(m_procPage), static_cast<QWidget*>(m_morePage),
                        static_cast<QWidget*>(m_whitePage)})
    m_pageHost->layout()->addWidget(page);
}

void CScanDlg::ShowPage(int page) {
  QWidget* pages[] = {m_settingPage, m_morePage, m_procPage, m_whitePage};
  for (QWidget* p : pages)
    if (p) p->hide();
  if (page >= 0 && page < 4 && pages[page]) pages[page]->show();
}

void CScanDlg::ShowBlankPageSearchProgress(int total, int done) {
  if (!isVisible() || !m_whitePage) return;
  m_whitePage->UpdateFindButton();
  m_whitePage->ShowProgress(total, done);
}

void CScanDlg::AddBlankPageRow(const std::string& path, const std::string& fileName) {
  if (!isVisible() || !m_whitePage) return;  // a row found while hidden is dropped
  m_whitePage->AddRow(path, fileName);
}

void CScanDlg::OpenManualWindow() {
  // Its own top-level window, as the main window's is: its controls stay its own.
  if (!m_dlgManual) m_dlgManual = std::make_unique<CManualDlg>(nullptr, m_workFolder);
  m_dlgManual->ManualMode = kManualFromScan;
  m_dlgManual->ModeFolder = ScanGlobals().settings.ScanFolder;  // the folder, not the sub-folder
  if (runManualDlg)
    runManualDlg(*m_dlgManual);
  else
    m_dlgManual->DoModal();
}

void CScanDlg::OpenScanSettings(int page) {
  m_dlgSetting->SettingsWindowMode = 1;
  m_dlgSetting->CurrentSettingsPage = page;
  m_dlgSetting->DoModal();
}

}  // namespace velodoc
