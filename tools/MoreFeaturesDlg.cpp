/*
 * Lets the user pick three folders and copies what the first has beyond the second into the third.
 * The page keeps the chosen paths as members; the host window's button calls the page's Run, which
 * hands them to RunFolderDifference and shows the outcome in a box. The work is done inside the
 * click handler, so the handler returns only after the copies and the box.
 */
#include "tools/MoreFeaturesDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/UiServices.h"
#include "platform/ui/WindowLooks.h"
#include "tools/FolderDifference.h"
#include "tools/ToolFolderButton.h"

namespace velodoc {

using ui::U;

CMoreFindDirDiffPage::CMoreFindDirDiffPage(QWidget* parent) : QWidget(parent) {
  setObjectName("CMoreFindDirDiffPage");
  auto* grid = new QGridLayout(this);
  grid->setColumnStretch(0, 1);
  auto addRow = [&](int row, const char* label, int editId, QLineEdit*& edit, int buttonId) {
    grid->addWidget(new QLabel(U(label), this), 2 * row, 0, 1, 2);
    edit = m_controls.Register(editId, FolderEdit(this));
    grid->addWidget(edit, 2 * row + 1, 0);
    auto* button = m_controls.Register(buttonId, new QPushButton(U("选择..."), this));
    grid->addWidget(button, 2 * row + 1, 1);
    return button;
  };
  auto* a = addRow(0, "原文件夹A:", 1000, m_editA, 3);
  auto* b = addRow(1, "文件夹B (B与A同名，并且B属于A的子集)：", 5148, m_editB, 5147);
  auto* c = addRow(2, "A-B（A中有，B中无）的结果，存放到目录C：", 1010, m_editC, 10);
  connect(a, &QPushButton::clicked, this, [this] { OnChooseFolderA(); });
  connect(b, &QPushButton::clicked, this, [this] { OnChooseFolderB(); });
  connect(c, &QPushButton::clicked, this, [this] { OnChooseFolderC(); });
}

void CMoreFindDirDiffPage::OnInitDialog() {
  for (QLineEdit* edit : {m_editA, m_editB, m_editC}) edit->clear();
}

void CMoreFindDirDiffPage::OnChooseFolderA() {
  ChooseToolFolder(this, kChooseSourceTitle, m_folderA, m_editA);
}
void CMoreFindDirDiffPage::OnChooseFolderB() {
  ChooseToolFolder(this, kChooseSourceTitle, m_folderB, m_editB);
}
void CMoreFindDirDiffPage::OnChooseFolderC() {
  ChooseToolFolder(this, kChooseSourceTitle, m_folderC, m_editC);
}

void CMoreFindDirDiffPage::Run() {
  // The paths come from the members, not from the text in the edits.
  const FolderDifferenceResult r = RunFolderDifference(m_folderA, m_folderB, m_folderC, m_finderA, m_finderB);
  if (!r.refusal.empty()) {
    ui::MessageBox(this, r.refusal, ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  // A refusal has already returned above with its own text; a result that is neither refused nor
  // listed ends without a box.
  if (r.listed) ui::MessageBox(this, FolderDifferenceReport(r.copied), ui::kCaptionNotice, ui::MB_OK);
}

CMoreFeaturesDlg::CMoreFeaturesDlg(std::function<bool()> batchRunning, QWidget* parent)
    : QDialog(parent), m_batchRunning(std::move(batchRunning)) {
  setObjectName("CMoreFeaturesDlg");
  setWindowTitle(U(kCaptionFolderDifference));
  ui::UseDialogFont(*this);
  auto* layout = new QVBoxLayout(this);
  auto* frame = m_controls.Register(1087, new QGroupBox(this));
  auto* inFrame = new QVBoxLayout(frame);
  // Qt's parent chain owns the page through the frame, so m_page is a plain pointer and must not
  // be deleted by hand.
  m_page = new CMoreFindDirDiffPage(frame);
  inFrame->addWidget(m_page);
  layout->addWidget(frame);
  auto* execute = m_controls.Register(1002, new QPushButton(U("执行"), this));
  execute->setDefault(true);
  layout->addWidget(execute, 0, Qt::AlignRight);
  layout->addWidget(m_controls.Register(1009, new QLabel(U(" "), this)));
  connect(execute, &QPushButton::clicked, this, [this] { OnExecute(); });
  resize(650, 360);
}

int CMoreFeaturesDlg::DoModal() {
  // The edits have to be emptied first, because exec returns only once the dialog has closed.
  m_page->OnInitDialog();
  return exec();
}

void CMoreFeaturesDlg::OnExecute() {
  m_page->Run();
}

void CMoreFeaturesDlg::reject() {
  // An empty function counts as no batch running; calling it without this test would throw
  // std::bad_function_call.
  if (m_batchRunning && m_batchRunning()) {
    ui::MessageBox(this, kTextBusyNoClose, ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  QDialog::reject();
}

}  // namespace velodoc
