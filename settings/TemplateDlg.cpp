/*
 * Runs the window that saves the current processing state as a template file, puts a saved one
 * back into effect or deletes it. DoModal calls OnInitDialog, which takes the folder from the main
 * window and lists its templates into m_entries, one list row per entry in the same order. The
 * selection mark is an index into both, and the apply and delete buttons act on the entry it
 * names. A TemplateState carries the values between the files, the process settings and the main
 * window.
 */
#include "settings/TemplateDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <system_error>

#include "core/Files.h"
#include "core/MainWindowServices.h"
#include "core/ProcessSettings.h"
#include "platform/ui/SelectionMark.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/WindowLooks.h"

namespace velodoc {

using ui::U;

namespace fs = std::filesystem;

namespace {
QString PathText(const fs::path& p) {
  return QString::fromStdString(PathToUtf8(p));
}
}  // namespace

CTemplateDlg::CTemplateDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CTemplateDlg");
  setWindowTitle(U(kCaptionTemplates));
  ui::UseDialogFont(*this);
  setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));

  // The two group frames lie under the controls in one grid, so that the
  // controls stay the window's own children.
  auto* grid = new QGridLayout(this);
  grid->setColumnMinimumWidth(0, 8);
  grid->setColumnMinimumWidth(4, 8);
  grid->setColumnStretch(2, 1);
  auto* addGroup = new QGroupBox(U("添加一个配置文件"), this);
  auto* listGroup = new QGroupBox(U("当前有的配置"), this);
  grid->addWidget(addGroup, 0, 0, 5, 5);
  grid->addWidget(listGroup, 5, 0, 5, 5);
  // Each frame spans five rows and its controls use the middle three: rows 0 and 5 leave room for
  // the titles, rows 4 and 9 for the lower edges.
  for (int row : {0, 5}) grid->setRowMinimumHeight(row, 14);
  for (int row : {4, 9}) grid->setRowMinimumHeight(row, 6);

  m_withFolders = new QCheckBox(U("文件目录选择"), this);
  m_withSettings = new QCheckBox(U("功能设置"), this);
  grid->addWidget(Register(5145, m_withFolders), 1, 1);
  grid->addWidget(Register(1182, m_withSettings), 1, 2);
  grid->addWidget(new QLabel(U("文 件名"), this), 2, 1);
  m_name = new QLineEdit(this);
  grid->addWidget(Register(1283, m_name), 2, 2);
  auto* create = ui::PlainButton(*this, "创建配置", QStyle::SP_FileDialogNewFolder);
  grid->addWidget(Register(1124, create), 2, 3);
  grid->addWidget(new QLabel(U("配置文件保存在工作目录 "), this), 3, 1);
  m_folderLabel = new QLabel(this);
  grid->addWidget(Register(1284, m_folderLabel), 3, 2, 1, 2);

  m_path = new QLineEdit(this);
  m_path->setReadOnly(true);
  grid->addWidget(Register(1000, m_path), 6, 1, 1, 3);
  m_list = new QListWidget(this);
  // Several rows may be highlighted, yet the buttons work on one entry, the one at the mark.
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Sorting by the list would break the match between row number and index in m_entries.
  m_list->setSortingEnabled(false);
  m_list->setIconSize(QSize(20, 20));
  m_list->setMinimumHeight(180);
  grid->addWidget(Register(1260, m_list), 7, 1, 1, 3);
  auto* apply = ui::PlainButton(*this, "应用此配置", QStyle::SP_DialogApplyButton);
  auto* remove = ui::PlainButton(*this, "删除", QStyle::SP_TrashIcon);
  grid->addWidget(Register(6, apply), 8, 1);
  grid->addWidget(Register(7, remove), 8, 3);
  for (QPushButton* b : {create, apply, remove}) b->setIconSize(QSize(20, 20));

  m_mark = new ui::CSelectionMark(m_list);
  m_mark->onChange = [this] { OnTemplateSelChanged(); };
  connect(create, &QPushButton::clicked, this, [this] { OnCreateTemplate(); });
  connect(apply, &QPushButton::clicked, this, [this] { OnApplyTemplate(); });
  connect(remove, &QPushButton::clicked, this, [this] { OnDeleteTemplate(); });
  resize(520, 460);
}

CTemplateDlg::~CTemplateDlg() = default;

QWidget* CTemplateDlg::Register(int id, QWidget* control) {
  return m_controls.Register(id, control);
}

QWidget* CTemplateDlg::Control(int id) const {
  return m_controls.Find(id);
}

int CTemplateDlg::SelectionMark() const {
  return m_mark->Mark();
}

// The range check covers both no mark and one past the entries. The pointer goes into m_entries,
// so it holds only until FillTemplateList replaces them.
const TemplateEntry* CTemplateDlg::MarkedEntry() const {
  const int mark = SelectionMark();
  return mark >= 0 && mark < static_cast<int>(m_entries.size()) ? &m_entries[mark] : nullptr;
}

int CTemplateDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CTemplateDlg::OnInitDialog() {
  IMainWindowServices* main = MainWindowServices();
  // With no services the folder stays empty: the list comes out empty, and creating a template
  // ends with the save-failed message even for a valid name.
  m_folder = main ? main->WorkFolder() : fs::path();
  m_folderLabel->setText(PathText(m_folder));
  m_name->clear();
  m_path->clear();
  m_withFolders->setChecked(true);
  // The processing settings are always saved.
  m_withSettings->setChecked(true);
  m_withSettings->setEnabled(false);
  FillTemplateList();
}

void CTemplateDlg::FillTemplateList() {
  // The mark indexes the old entries, so it is dropped before they are replaced, and dropped again
  // below whatever the refill did to it.
  m_mark->Clear();
  m_entries = ListTemplates(m_folder);
  m_list->clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
  for (const TemplateEntry& e : m_entries)
    m_list->addItem(new QListWidgetItem(icon, QString::fromStdString(e.displayName)));
  m_mark->Clear();
}

bool CTemplateDlg::SaveTemplateFile(const fs::path& path) {
  TemplateState state;
  state.settings = TheProcessSettings();
  if (IMainWindowServices* main = MainWindowServices()) {
    state.folders = main->FolderOptions();
    state.concurrency = main->SelectedConcurrency();
  }
  // OnInitDialog checks and disables the second box, so in an opened window the user cannot reach
  // kNothingChosen by clearing the first.
  const TemplateSections sections{m_withFolders->isChecked(), m_withSettings->isChecked()};
  switch (WriteTemplateFile(path, state, sections)) {
    case TemplateWrite::kNothingChosen:
      ui::MessageBox(this, kTextChooseOneSection, ui::kCaptionNotice, ui::MB_OK);
      return false;
    case TemplateWrite::kFailed:
      ui::MessageBox(this, kTextSaveFailed, ui::kCaptionNotice, ui::MB_OK);
      return false;
    case TemplateWrite::kWritten: break;
  }
  ui::MessageBox(this, "保存成功。文件为 " + PathToUtf8(path), ui::kCaptionNotice, ui::MB_OK);
  return true;
}

void CTemplateDlg::OnCreateTemplate() {
  const std::string name = m_name->text().toStdString();
  switch (CheckTemplateName(name)) {
    case TemplateNameCheck::kEmpty:
      ui::MessageBox(this, kTextNameEmpty, ui::kCaptionNotice, ui::MB_OK);
      return;
    case TemplateNameCheck::kIllegal:
      ui::MessageBox(this, kTextNameIllegal, ui::kCaptionNotice, ui::MB_OK);
      return;
    case TemplateNameCheck::kOk: break;
  }
  const std::optional<fs::path> path = TemplatePath(m_folder, name);
  if (!path) {
    // No configuration folder to write into.
    ui::MessageBox(this, kTextSaveFailed, ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link whose target is gone still counts as
  // existing and brings up the question below.
  if (!fs::exists(fs::symlink_status(*path, ec))) {
    SaveTemplateFile(*path);
    FillTemplateList();
  } else if (ui::MessageBox(this, kTextTemplateExists, ui::kCaptionNotice, ui::MB_OKCANCEL) == ui::IDOK) {
    // The row keeps its place: the list is not refilled.
    SaveTemplateFile(*path);
  }
  // Reached after a failed save or a refused overwrite too; only the early returns above keep the
  // typed name.
  m_name->clear();
}

void CTemplateDlg::ApplyTemplateFile(const fs::path& path) {
  IMainWindowServices* main = MainWindowServices();
  TemplateState state;
  // The state starts from the settings in effect because the reader skips elements the file lacks:
  // a template without "dpi" leaves the current dpi values alone.
  state.settings = TheProcessSettings();
  const TemplateRead read = ReadTemplateFile(path, state);
  // An unreadable file or one with another root element ends here, with nothing changed and no
  // message.
  if (!read.config) return;
  // The record is replaced before the main window is asked to sync, since those calls are given no
  // values to show.
  if (read.settings) TheProcessSettings() = state.settings;
  if (main) {
    if (read.folders) {
      main->SetSaveToNewFolder(state.folders.saveToNewFolder ? 1 : 0);
      main->SetFolderChecks(state.folders.includeSubDirs, state.folders.reprocessAll);
      main->SetSourceFolder(state.folders.sourceFolder);
      main->SetDestFolder(state.folders.destFolder);
    }
    if (read.settings) {
      main->SyncOperationChecks();
      main->RefreshOrderText();
    }
    // A count no entry has leaves the selection as it was.
    if (read.other) main->SelectConcurrency(state.concurrency);
  }
  ui::MessageBox(this, "配置为 " + PathToUtf8(path) + " 成功", ui::kCaptionNotice, ui::MB_OK);
}

void CTemplateDlg::OnApplyTemplate() {
  if (const TemplateEntry* entry = MarkedEntry()) ApplyTemplateFile(entry->path);
}

void CTemplateDlg::OnDeleteTemplate() {
  const TemplateEntry* entry = MarkedEntry();
  if (!entry) {
    ui::MessageBox(this, kTextChooseTemplate, ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  // The entry itself goes (a link, never what it points to); one that
  // cannot be removed is listed again.
  DeleteTemplateEntry(entry->path);
  // This replaces m_entries, so `entry` must not be used afterwards.
  FillTemplateList();
}

void CTemplateDlg::OnTemplateSelChanged() {
  // With no mark the box keeps the path it last showed, until OnInitDialog clears it.
  if (const TemplateEntry* entry = MarkedEntry()) m_path->setText(PathText(entry->path));
}

}  // namespace velodoc
