/*
 * Shows the inspection text and processed mark of the file last opened in the folder page, and
 * lets the user flip that mark. Showing and toggling both go through CurrentResult, and do nothing
 * when it finds no result. A toggle changes the result attached to the tree node and the entry in
 * the review's list, then redraws this page and the tree item, and finally writes the list to the
 * result file.
 */
#include "manual/ManualCheckPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Files.h"
#include "core/Logger.h"
#include "inspection/DetectResultFile.h"
#include "manual/ManualDirPage.h"
#include "manual/ManualDlg.h"
#include "platform/ui/ColorGroupBox.h"
#include "platform/ui/WindowLooks.h"

namespace velodoc {

namespace {

using ui::U;

// Returns the widget with its own type, so the call can be nested in addWidget or assigned to a
// member. Id 1289 gives the object name "ctl1289".
template <typename W>
W* Numbered(W* widget, int id) {
  widget->setObjectName(QString("ctl%1").arg(id));
  return widget;
}

}  // namespace

// The state and button texts set here stay until ShowCurrentResult first finds a result.
CManualCheckPage::CManualCheckPage(CManualDlg& owner, QWidget* parent)
    : CManualOptionPage(owner, "CManualCheckPage", parent) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  auto* group = new QGroupBox(U("当前图片"), this);
  auto* grid = new QGridLayout(group);
  m_text = Numbered(new QPlainTextEdit(group), 1289);
  m_text->setReadOnly(true);
  grid->addWidget(m_text, 0, 0, 1, 2);
  grid->addWidget(Numbered(new QLabel(U("检测结果："), group), 1295), 1, 0);
  grid->addWidget(Numbered(new QLabel(U("失败"), group), 1297), 1, 1);
  grid->addWidget(Numbered(new QLabel(U("状态："), group), 1296), 2, 0);
  m_state = Numbered(new QLabel(U("已处理"), group), 1292);
  grid->addWidget(m_state, 2, 1);
  m_toggle = Numbered(ui::PlainButton(*group, "标记为已处理"), 1231);
  grid->addWidget(m_toggle, 3, 0, 1, 2);
  grid->addWidget(Numbered(new QLabel(U("质检文件"), group), 1294), 4, 0, 1, 2);
  m_file = Numbered(new QLineEdit(group), 1293);
  m_file->setReadOnly(true);
  grid->addWidget(m_file, 5, 0, 1, 2);
  root->addWidget(group);
  root->addStretch(1);
  connect(m_toggle, &QPushButton::clicked, this, [this] { OnToggleProcessed(); });
}

void CManualCheckPage::LoadSettings() {
  const DetectResultBrowser* browser = Owner().Review;
  m_file->setText(browser ? QString::fromStdString(browser->currentFile) : QString());
  ShowCurrentResult();
}

// Use the outputs only after a true return: node is assigned even when the result is false.
bool CManualCheckPage::CurrentResult(FileTreeNode*& node, DetectResultItem*& result) const {
  node = Owner().DirPage().LastSelectedNode();
  // The file last opened can come from the source tree, so the node must also be among the
  // processed files before its result is read.
  const auto& files = Owner().DirPage().ProcessedFinder().FileList();
  if (!Owner().Review || !node || std::find(files.begin(), files.end(), node) == files.end()) return false;
  result = AttachedResult(*node);
  return result != nullptr;
}

void CManualCheckPage::ShowCurrentResult() {
  FileTreeNode* node = nullptr;
  DetectResultItem* result = nullptr;
  if (!CurrentResult(node, result)) return;
  std::string text;
  FormatCheckItemText(Owner().Review->header, *result, text);
  m_text->setPlainText(ui::TextForEdit(text));
  const bool processed = result->manualproc == kManualProcessed;
  m_state->setText(U(processed ? "已完成" : "未处理"));
  m_toggle->setText(U(processed ? "标记为未处理" : "标记为已完成"));
  m_stateColour = ToQColor(processed ? kReviewProcessedColour : kReviewFailingColour);
  ui::SetTextColour(m_state, m_stateColour);
  // Paints the new state at once, before OnToggleProcessed goes on to write the file.
  m_state->repaint();
}

// Memory and display change before the write, so a failed write is logged while the new mark stays
// on show.
void CManualCheckPage::OnToggleProcessed() {
  FileTreeNode* node = nullptr;
  DetectResultItem* result = nullptr;
  if (!CurrentResult(node, result)) return;
  DetectResultBrowser& browser = *Owner().Review;
  result->manualproc = ToggledManualProc(result->manualproc);
  // The first item of the path takes the mark, as the file lists it.
  if (const size_t i = browser.list.Find(result->path); i != CDetectResultList::npos)
    browser.list.SetManualProc(i, result->manualproc);
  ShowCurrentResult();
  Owner().DirPage().ShowItemState(node, result->manualproc);
  if (!WriteDetectResultXml(PathFromUtf8(browser.currentFile), browser.header, browser.list))
    LogInfo("result file not written: %s", browser.currentFile.c_str());
}

}  // namespace velodoc
