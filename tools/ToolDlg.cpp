/*
 * Common window of the folder tools: it collects the source and target folders, shows progress and
 * guards closing while a run is on. The run reports through OnProgress and OnEnd, which only post
 * messages; OnMessage then updates the controls. m_bBusy is set by Started and cleared by the end
 * message, and it decides whether Start is enabled and whether reject needs the guard. The end
 * notice is the one piece of text passed across, under m_noticeLock.
 */
#include "tools/ToolDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Files.h"
#include "core/Messages.h"
#include "platform/ui/WindowLooks.h"
#include "tools/ToolFolderButton.h"

namespace velodoc {

using ui::U;

CToolDlg::CToolDlg(const char* caption, ToolCloseGuard guard, const char* closeQuestion, QWidget* parent)
    : QDialog(parent), m_guard(guard), m_closeQuestion(closeQuestion ? closeQuestion : "") {
  setWindowTitle(U(caption));
  ui::UseDialogFont(*this);
  auto* root = new QVBoxLayout(this);
  auto* files = new QGroupBox(U("文件选择"));
  auto* rows = new QVBoxLayout(files);

  // Builds one folder row. The edit is taken by reference so that the member itself is filled in,
  // which the browse handlers and ReadFolders use later.
  auto row = [&](const char* label, QLineEdit*& edit, int editId, int buttonId, auto handler) {
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(U(label)));
    edit = m_controls.Register(editId, FolderEdit(nullptr));
    line->addWidget(edit, 1);
    auto* button = m_controls.Register(buttonId, new QPushButton(U("选择...")));
    // In a dialog Qt makes push buttons auto-default, so Enter on a focused browse button would
    // press it; this way Enter goes to the default button, Start.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, handler);
    line->addWidget(button);
    rows->addLayout(line);
  };
  row("要处理的目录：", m_editSource, 1000, 3, [this] { OnBrowseSource(); });
  m_subfolders = m_controls.Register(1162, new QCheckBox(U("包含子目录")));
  rows->addWidget(m_subfolders);
  row("结果导出到目录：", m_editTarget, 1008, 7004, [this] { OnBrowseTarget(); });
  root->addWidget(files);

  // Left empty here; its place in the root layout puts whatever is added to it between the file
  // group and the progress line.
  m_options = new QVBoxLayout;
  root->addLayout(m_options);

  m_progress = m_controls.Register(1009, new QLabel);
  m_progress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  root->addWidget(m_progress);
  m_start = m_controls.Register(1002, new QPushButton(U("开始处理")));
  m_start->setDefault(true);
  connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(m_start);
  root->addLayout(bottom);
}

CToolDlg::~CToolDlg() = default;

int CToolDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CToolDlg::OnInitDialog() {
  m_editSource->clear();
  m_editTarget->clear();
  m_progress->clear();
  m_subfolders->setChecked(true);
  // A dialog closed during a run can be shown again before the worker has ended; Start then stays
  // disabled until WM_TOOL_RUN_END arrives.
  m_start->setEnabled(!m_bBusy);
}

std::string CToolDlg::ProgressLine(int done, int total) {
  // 3 of 10 gives the progress text; 10 of 10, and also 0 of 0, gives the done text with the
  // elapsed time.
  return done < total ? ToolProgressText(done, total) : ToolDoneText(done, Run().ElapsedSeconds());
}

void CToolDlg::OnBrowseSource() {
  std::filesystem::path chosen;
  if (!ui::ChooseFolder(this, kChooseSourceTitle, {}, chosen)) return;
  m_szSourceFolder = chosen;
  m_editSource->setText(QString::fromStdString(PathToUtf8(chosen)));
}

void CToolDlg::OnBrowseTarget() {
  std::filesystem::path chosen;
  if (!ui::ChooseFolder(this, kChooseTargetTitle, {}, chosen)) return;
  m_szTargetFolder = chosen;
  m_editTarget->setText(QString::fromStdString(PathToUtf8(chosen)));
}

bool CToolDlg::ReadFolders(ToolRunRequest& request) {
  // The folders come from the text of the edits, not from m_szSourceFolder and m_szTargetFolder.
  // On a false return the request is only partly filled and must not be started.
  request.source = m_editSource->text().toStdString();
  request.destination = m_editTarget->text().toStdString();
  if (request.source.empty()) {
    ui::AfxMessageBox(kAskSourceFolder);
    return false;
  }
  if (request.destination.empty()) {
    ui::AfxMessageBox(kAskDestinationFolder);
    return false;
  }
  request.includeSubfolders = m_subfolders->isChecked();
  return true;
}

// Takes the result of the start. A refusal or an empty run leaves the dialog idle; a null
// `nothing` means an empty run shows no box.
void CToolDlg::Started(ToolRunStart started, const char* nothing) {
  if (started == ToolRunStart::kRefused) {
    ui::AfxMessageBox(Run().Refusal());
    return;
  }
  if (started == ToolRunStart::kNothing) {
    if (nothing) ui::AfxMessageBox(nothing);
    return;
  }
  m_bBusy = true;
  m_start->setEnabled(false);
}

void CToolDlg::StopRun() {
  // The stop is requested before joining; otherwise Join would wait for all the remaining files.
  Run().RequestStop();
  Run().Join();
}

void CToolDlg::OnProgress(int done, int total) {
  ui::PostMessage(this, WM_BATCH_PROGRESS, static_cast<uintptr_t>(done), total);
}

void CToolDlg::OnEnd(const std::string& notice, bool stopped) {
  {
    // The notice is stored before the message is posted; the other way round the handler could run
    // first and find it empty.
    std::lock_guard<std::mutex> lock(m_noticeLock);
    m_notice = notice;
  }
  ui::PostMessage(this, WM_TOOL_RUN_END, stopped ? 1 : 0, 0);
}

intptr_t CToolDlg::OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WM_BATCH_PROGRESS) {
    m_progress->setText(
        QString::fromStdString(ProgressLine(static_cast<int>(wParam), static_cast<int>(lParam))));
    m_progress->repaint();
  } else if (msg == WM_TOOL_RUN_END) {
    m_bBusy = false;
    m_start->setEnabled(true);
    std::string notice;
    {
      // Swapping takes the notice and empties the member, so it is not shown twice. The lock is
      // released before the box opens, so a box left open cannot hold up OnEnd.
      std::lock_guard<std::mutex> lock(m_noticeLock);
      notice.swap(m_notice);
    }
    // wParam is 1 for a stopped run, which ends without a box.
    if (!notice.empty() && wParam == 0) ui::MessageBox(this, notice, ui::kCaptionNotice);
  }
  return 0;
}

// Qt comes here for Esc and for the window's close button. Closing does not join the worker, which
// may still post to this dialog, so the object must outlive the run.
void CToolDlg::reject() {
  if (m_bBusy) {
    if (m_guard == ToolCloseGuard::kRefuse) {
      ui::MessageBox(this, kRefuseCloseWhileRunning, ui::kCaptionNotice);
      return;
    }
    if (ui::MessageBox(this, m_closeQuestion, ui::kCaptionNotice, ui::MB_OKCANCEL) != ui::IDOK) return;
    Run().RequestStop();  // the worker ends after the file in hand, without its report
  }
  QDialog::reject();
}

}  // namespace velodoc
