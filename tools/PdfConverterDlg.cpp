/*
 * Builds two small modal dialogs: one starts a separate PDF program or opens its download page,
 * the other shows the version text. The constructors register the controls under numeric ids, and
 * OnInitDialog finds them again by id to fill in the texts left blank until opening. Call DoModal
 * rather than exec, since exec alone would show those labels empty. Which file is started is
 * decided by LaunchPdfTool; the dialog supplies the setting, the folder and the function that
 * starts the process.
 */
#include "tools/PdfConverterDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Files.h"
#include "platform/ui/DetachedProgram.h"
#include "platform/ui/LinkCtrl.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/WindowLooks.h"
#include "tools/PdfLauncher.h"
#include "tools/ProgramVersion.h"

namespace velodoc {

using ui::U;

std::string PdfToolSetting() {
  return ui::ReadToolSetting(kPdfToolSettingsOrganisation, kPdfToolSettingsApplication, kPdfToolSettingKey);
}

CPdfConverterDlg::CPdfConverterDlg(QWidget* parent) : QDialog(parent), m_programFolder(GetExeFolder()) {
  setObjectName("CPdfConverterDlg");
  setWindowTitle(U(kCaptionPdfConverter));
  ui::UseDialogFont(*this);
  auto* grid = new QGridLayout(this);
  auto* help = m_controls.Register(1245, new QLabel(U(kPdfLauncherHelp), this));
  help->setWordWrap(true);
  grid->addWidget(help, 0, 0, 1, 2);
  grid->addWidget(m_controls.Register(1230, new QLabel(this)), 1, 0);
  // The link is created without text because m_downloadAddress is public and may be set between
  // construction and DoModal.
  m_link = m_controls.Register(5131, new CLinkCtrl(QString(), this));
  grid->addWidget(m_link, 1, 1);
  auto* launch = m_controls.Register(1231, new QPushButton(U("启动"), this));
  grid->addWidget(launch, 2, 0, 1, 2, Qt::AlignCenter);
  connect(launch, &QPushButton::clicked, this, [this] { OnLaunch(); });
  connect(m_link, &CLinkCtrl::clicked, this, [this] { OnLinkClicked(); });
  resize(460, 160);
}

int CPdfConverterDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CPdfConverterDlg::OnInitDialog() {
  static_cast<QLabel*>(Control(1230))->setText(U("下载地址:"));
  // An empty address gives an empty text, so no anchor is shown; otherwise the whole address
  // becomes one clickable anchor.
  m_link->SetLinkText(m_downloadAddress.empty() ? QString()
                                                : "<a>" + QString::fromStdString(m_downloadAddress) + "</a>");
}

void CPdfConverterDlg::OnLaunch() {
  // The setting is asked for on each click, not kept in a member.
  const PdfLaunch launch =
      LaunchPdfTool(PdfToolSetting(), m_programFolder, [](const std::filesystem::path& p) {
        std::string why;
        return ui::StartProgramDetached(p, why);
      });
  // Of the three results only kMissing brings up a box; for kNotStarted, LaunchPdfTool has written
  // a log line.
  if (launch == PdfLaunch::kMissing) ui::AfxMessageBox(kPdfToolMissing);
}

void CPdfConverterDlg::OnLinkClicked() {
  ui::OpenWebAddress(m_downloadAddress);
}

CVersionDlg::CVersionDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CVersionDlg");
  setWindowTitle(U(kCaptionVersion));
  ui::UseDialogFont(*this);
  auto* grid = new QGridLayout(this);
  grid->addWidget(m_controls.Register(1238, new QLabel(U(kVersionLabel), this)), 0, 0);
  grid->addWidget(m_controls.Register(5159, new QLabel(this)), 0, 1);
  grid->addWidget(m_controls.Register(1245, new QLabel(U(kSupportedImagesText), this)), 1, 0, 1, 2);
  resize(420, 120);
}

int CVersionDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CVersionDlg::OnInitDialog() {
  static_cast<QLabel*>(Control(5159))->setText(U(kProgramVersion));
}

}  // namespace velodoc
