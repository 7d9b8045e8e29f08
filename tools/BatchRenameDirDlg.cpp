#include "tools/BatchRenameDirDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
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

// The tool's own progress message.
constexpr unsigned kWmRenameDirProgress = WM_IMAGE_DONE;  // 1125

int32_t ReadNumberWidth(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(negative ? -value : value);
}

CBatchRenameDirDlg::CBatchRenameDirDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CBatchRenameDirDlg");
  setWindowTitle(U("按文件夹重命名"));
  ui::UseDialogFont(*this);
  auto* root = new QVBoxLayout(this);
  root->addWidget(new QLabel(U("用文件所在的 文件夹名作前缀"), this));

  auto* group = m_controls.Register(1179, new QGroupBox(U("文件目录选择"), this));
  auto* grid = new QGridLayout(group);
  m_subfolderBox = m_controls.Register(1162, new QCheckBox(U("包含子目录"), this));
  grid->addWidget(m_subfolderBox, 0, 1);
  auto folderRow = [&](int r, const char* label, int editId, int buttonId) {
    grid->addWidget(new QLabel(U(label), this), r, 0);
    auto* e = m_controls.Register(editId, new QLineEdit(this));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    grid->addWidget(e, r, 1);
    auto* b = m_controls.Register(buttonId, ui::PlainButton(*this, "选择..."));
    grid->addWidget(b, r, 2);
    return std::make_pair(e, b);
  };
  auto [sourceEdit, sourceButton] = folderRow(1, "要处理的目录：", 1000, 3);
  auto [destEdit, destButton] = folderRow(2, "保存到目录：", 1008, 7);
  m_sourceEdit = sourceEdit;
  m_destEdit = destEdit;
  connect(sourceButton, &QPushButton::clicked, this, [this] { OnBrowseSource(); });
  connect(destButton, &QPushButton::clicked, this, [this] { OnBrowseTarget(); });
  root->addWidget(group);

  auto* options = new QGridLayout;
  options->addWidget(new QLabel(U("序号补0的位数"), this), 0, 0);
  m_widthEdit = m_controls.Register(1369, new QLineEdit(this));
  options->addWidget(m_widthEdit, 0, 1);
  m_pinyinBox = m_controls.Register(5186, new QCheckBox(U("按拼音排序"), this));
  options->addWidget(m_pinyinBox, 0, 2);
  options->addWidget(new QLabel(U("分隔符"), this), 1, 0);
  m_separatorList = m_controls.Register(1252, new QComboBox(this));
  options->addWidget(m_separatorList, 1, 1);
  m_start = m_controls.Register(1002, ui::PlainButton(*this, "开始处理"));
  options->addWidget(m_start, 1, 3);
  connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
  root->addLayout(options);

  m_progressText = m_controls.Register(1009, new QLabel(U(" "), this));
  m_progressText->setAlignment(Qt::AlignCenter);
  root->addWidget(m_progressText);
}

CBatchRenameDirDlg::~CBatchRenameDirDlg() {
  m_run.RequestStop();
  m_run.Join();
}

int CBatchRenameDirDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CBatchRenameDirDlg::OnInitDialog() {
  m_subfolderBox->setChecked(true);
  m_widthEdit->setText(QString::number(m_numberWidth));
  m_pinyinBox->setChecked(true);
  m_pinyinOrder = true;
  m_separatorList->clear();
  m_separatorList->addItem(U("_ (下划线)"));
  m_separatorList->addItem(U(". (点)"));
  m_separatorList->setCurrentIndex(0);
  m_sourceEdit->clear();
  m_destEdit->clear();
  m_progressText->setText(U(" "));
  m_start->setEnabled(!m_run.Running());
}

void CBatchRenameDirDlg::OnBrowseSource() {
  std::filesystem::path chosen;
  if (!ui::ChooseFolder(this, "请选择目录", {}, chosen)) return;
  m_sourceFolder = chosen;
  m_sourceEdit->setText(QString::fromStdString(PathToUtf8(chosen)));
}

void CBatchRenameDirDlg::OnBrowseTarget() {
  std::filesystem::path chosen;
  if (!ui::ChooseFolder(this, "请选择要保存的目录", {}, chosen)) return;
  m_destFolder = chosen;
  m_destEdit->setText(QString::fromStdString(PathToUtf8(chosen)));
}

void CBatchRenameDirDlg::OnStart() {
  if (m_run.Running()) return;
  // Every option is taken here; the worker reads no control.
  m_numberWidth = ReadNumberWidth(m_widthEdit->text().toStdString());
  m_pinyinOrder = m_pinyinBox->isChecked();
  if (m_sourceEdit->text().isEmpty()) {
    ui::MessageBox(this, "请选择要处理的图片所在文件夹.", ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  if (m_destEdit->text().isEmpty()) {
    ui::MessageBox(this, "请选择要保存到的文件夹.", ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  FolderRenameOptions options;
  options.width = m_numberWidth;
  options.pinyinOrder = m_pinyinOrder;
  options.dotSeparator = m_separatorList->currentIndex() != 0;
  ToolRunRequest request;
  request.source = PathToUtf8(m_sourceFolder);
  request.destination = PathToUtf8(m_destFolder);
  request.includeSubfolders = m_subfolderBox->isChecked();
  m_start->setEnabled(false);
  const ToolRunStart started = StartFolderRename(m_run, request, options, *this);
  if (started == ToolRunStart::kStarted) return;
  m_start->setEnabled(true);
  if (started == ToolRunStart::kRefused) ui::MessageBox(this, m_run.Refusal(), ui::kCaptionNotice, ui::MB_OK);
}

void CBatchRenameDirDlg::OnProgress(int done, int total) {
  ui::PostMessage(this, kWmRenameDirProgress, static_cast<uintptr_t>(done), total);
}

void CBatchRenameDirDlg::OnEnd(const std::string&, bool) {}

intptr_t CBatchRenameDirDlg::OnMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
  if (msg != kWmRenameDirProgress) return 0;
  const int done = static_cast<int>(wParam), total = static_cast<int>(lParam);
  if (done < total) {
    m_progressText->setText(QString::fromStdString(ToolProgressText(done, total)));
  } else {
    m_progressText->setText(QString::fromStdString(ToolDoneTextLong(done, m_run.ElapsedSeconds())));
    m_start->setEnabled(true);
  }
  m_progressText->repaint();
  return 0;
}

void CBatchRenameDirDlg::reject() {
  if (m_run.Running()) {
    ui::MessageBox(this, kTextCloseWhileBusy, ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  QDialog::reject();
}

}  // namespace velodoc
