/*
 * Adds the options for renaming by folder to the common tool dialog and starts the run. OnStart
 * copies the options out of the controls and passes them, with the folders, to StartFolderRename
 * together with this dialog. Progress comes in through OnProgress, is posted under the tool's own
 * message number, and OnMessage turns that number into the one the base class handles.
 */
#include "tools/BatchRenameDirDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>
#include <limits>

#include "core/Files.h"
#include "core/Messages.h"
#include "platform/ui/WindowLooks.h"

namespace velodoc {

using ui::U;

namespace {

// The tool's own progress message.
constexpr unsigned kWmRenameDirProgress = WM_IMAGE_DONE;  // 1125

}  // namespace

// For " -12abc" the blank is skipped, the minus is taken, the digits build 1 and then 12, and the
// "a" ends the scan, giving -12. A second sign ends it at once, so "--5" gives 0.
int32_t ReadNumberWidth(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The clamp in each step keeps the value within 32 bits, so the next multiplication by 10 cannot
  // overflow 64 bits. Negative input therefore stops at -2147483647.
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(negative ? -value : value);
}

CBatchRenameDirDlg::CBatchRenameDirDlg(QWidget* parent)
    : CToolDlg("按文件夹重命名", ToolCloseGuard::kRefuse, nullptr, parent) {
  setObjectName("CBatchRenameDirDlg");
  // This tool's destination row: "保存到目录：" and its button 7.
  for (QLabel* label : findChildren<QLabel*>()) {
    // The base constructor has already built this row, so its label is found by its text; without
    // an exact match nothing changes.
    if (label->text() == U("结果导出到目录：")) label->setText(U("保存到目录："));
  }
  if (QWidget* button = Control(7004)) Controls().Register(7, button);

  Options()->addWidget(new QLabel(U("用文件所在的 文件夹名作前缀"), this));
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(U("序号补0的位数"), this), 0, 0);
  m_widthEdit = Controls().Register(1369, new QLineEdit(this));
  grid->addWidget(m_widthEdit, 0, 1);
  m_pinyinBox = Controls().Register(5186, new QCheckBox(U("按拼音排序"), this));
  grid->addWidget(m_pinyinBox, 0, 2);
  grid->addWidget(new QLabel(U("分隔符"), this), 1, 0);
  m_separatorList = Controls().Register(1252, new QComboBox(this));
  grid->addWidget(m_separatorList, 1, 1);
  Options()->addLayout(grid);
}

CBatchRenameDirDlg::~CBatchRenameDirDlg() {
  // The run has to stop here: by the time the base destructor runs, m_run and this class's
  // overrides are gone.
  StopRun();
}

void CBatchRenameDirDlg::OnInitDialog() {
  CToolDlg::OnInitDialog();
  m_widthEdit->setText(QString::number(m_numberWidth));
  // Sorting and separator go back to their defaults at each opening; only the width carries over.
  m_pinyinBox->setChecked(true);
  m_pinyinOrder = true;
  m_separatorList->clear();
  m_separatorList->addItem(U("_ (下划线)"));
  m_separatorList->addItem(U(". (点)"));
  m_separatorList->setCurrentIndex(0);
}

std::string CBatchRenameDirDlg::ProgressLine(int done, int total) {
  // A total of 0 takes the second branch, because 0 < 0 is false, and shows the finished text.
  return done < total ? ToolProgressText(done, total) : ToolDoneTextLong(done, m_run.ElapsedSeconds());
}

void CBatchRenameDirDlg::OnStart() {
  if (Busy()) return;
  // Every option is taken here; the worker reads no control.
  m_numberWidth = ReadNumberWidth(m_widthEdit->text().toStdString());
  m_pinyinOrder = m_pinyinBox->isChecked();
  const auto empty = [this](int id) { return static_cast<QLineEdit*>(Control(id))->text().isEmpty(); };
  if (empty(1000)) {
    ui::MessageBox(this, "请选择要处理的图片所在文件夹.", ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  if (empty(1008)) {
    ui::MessageBox(this, "请选择要保存到的文件夹.", ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  ToolRunRequest request;
  if (!ReadFolders(request)) return;
  FolderRenameOptions options;
  options.width = m_numberWidth;
  options.pinyinOrder = m_pinyinOrder;
  // Entry 0 is the underscore; any other index counts as the dot, so the order of the entries in
  // OnInitDialog matters.
  options.dotSeparator = m_separatorList->currentIndex() != 0;
  Started(StartFolderRename(m_run, request, options, *this));
}

void CBatchRenameDirDlg::OnProgress(int done, int total) {
  ui::PostMessage(this, kWmRenameDirProgress, static_cast<uintptr_t>(done), total);
}

intptr_t CBatchRenameDirDlg::OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
  return CToolDlg::OnMessage(msg == kWmRenameDirProgress ? WM_BATCH_PROGRESS : msg, wParam, lParam);
}

}  // namespace velodoc
