/*
 * Builds the system settings window: a column of buttons switches a stack of four pages, with a
 * restore button and a delete button below. The window carries the settings state, and both key
 * pages share one class, told apart by a ShotKeyPageKind. Opening refills the pages from that
 * state and from the main window's services where these are present. There is no common OK step: a
 * confirmed key or a clicked option is passed on at once, so closing the window takes nothing
 * back.
 */
#include "settings/SystemSettingDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "core/Files.h"
#include "core/MainWindowServices.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/WindowLooks.h"
#include "settings/SysSettingAddShotCutDlg.h"

namespace velodoc {

using ui::U;

namespace {

constexpr const char* kTextMouseHint =
    "图片浏览： 滚轮上下滚动，上一页/下一页。 Ctrl+滚轮上下滚动， 缩放当前图片";

// The page buttons: {control, text, page}.
struct PageButton {
  int control;
  const char* text;
  int page;
};
// The order of the rows is the order of the buttons in the column; the page number, not the row,
// selects the page.
constexpr PageButton kPageButtons[] = {{1233, "工作目录", CSystemSettingDlg::kWorkFolderPage},
                                       {1232, "快捷键-手动", CSystemSettingDlg::kManualKeysPage},
                                       {10, "快捷键-扫描", CSystemSettingDlg::kScanKeysPage},
                                       {11, "其它设置", CSystemSettingDlg::kOtherPage}};

// A page button's picture: plain while its page is hidden, coloured while
// it is shown.
QIcon PageButtonIcon(bool current) {
  QPixmap pix(20, 20);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(current ? QColor(25, 149, 221) : QColor(170, 170, 170));
  p.drawRoundedRect(QRectF(2, 2, 16, 16), 4, 4);
  return QIcon(pix);
}

}  // namespace

// What tells the two key pages apart: their commands, the window's table
// they edit, its defaults and its file.
struct ShotKeyPageKind {
  const std::vector<ShotKeyCommand>& (*commands)();
  // A pointer to member, so a constant kind can serve the window that owns the page:
  // m_owner.*m_kind.table groups as m_owner.*(m_kind.table) and yields that window's own table.
  ShotKeyTable SystemSettingsState::*table;
  const ShotKeyTable& (*defaults)();
  // Receives the window's state and nothing else, so a changed table has to be stored there before
  // the call.
  void (*save)(const SystemSettingsState&);
};

namespace {

constexpr ShotKeyPageKind kManualKeys{ManualShotKeyCommands, &SystemSettingsState::ManualShotKeyTable,
                                      DefaultManualShotKeys, SaveManualShotKeys};
constexpr ShotKeyPageKind kScanKeys{ScanShotKeyCommands, &SystemSettingsState::ScanShotKeyTable,
                                    DefaultScanShotKeys, SaveScanShotKeys};

}  // namespace

// ---------------------------------------------------------------------------
// Pages

CNumberedPage::CNumberedPage(const char* name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
}

QWidget* CNumberedPage::Control(int id) const {
  return m_controls.Find(id);
}

QWidget* CNumberedPage::Register(int id, QWidget* control) {
  return m_controls.Register(id, control);
}

// Builds a row of label, key box and edit button for each command of the page's kind. The capture
// dialog is created once and reused for every edit; it has no parent widget and belongs to the
// page. The boxes stay empty until ShowKeys.
CShotKeyPage::CShotKeyPage(CSystemSettingDlg& owner, bool scan, const char* name, QWidget* parent)
    : CNumberedPage(name, parent),
      m_owner(owner),
      m_kind(scan ? kScanKeys : kManualKeys),
      m_capture(std::make_unique<CSysSettingAddShotCutDlg>()) {
  auto* root = new QVBoxLayout(this);
  const auto& commands = m_kind.commands();
  QGroupBox* group = nullptr;
  QGridLayout* grid = nullptr;
  int row = 0;
  for (const ShotKeyCommand& c : commands) {
    // A change of group title starts a new box and counts rows from 0 again. The manual commands
    // give three boxes of 2, 8 and 4 rows, the scanning commands one box of 3.
    if (!group || group->title() != U(c.group)) {
      group = new QGroupBox(U(c.group), this);
      grid = new QGridLayout(group);
      root->addWidget(group);
      row = 0;
    }
    grid->addWidget(new QLabel(U(c.label), group), row, 0);
    auto* box = new QLineEdit(group);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    Register(c.box, box);
    grid->addWidget(box, row, 1);
    auto* edit = ui::PlainButton(*group, "", QStyle::SP_FileDialogContentsView);
    edit->setIconSize(QSize(16, 16));
    Register(c.button, edit);
    grid->addWidget(edit, row, 2);
    // Captured by value, as the lambda runs long after the loop variable is gone.
    const int32_t operation = c.operation;
    connect(edit, &QPushButton::clicked, this, [this, operation] { EditShotKey(operation); });
    ++row;
  }
  if (!scan) {
    auto* hint = new QLabel(U(kTextMouseHint), this);
    hint->setWordWrap(true);
    root->addWidget(hint);
  }
  root->addStretch(1);
}

CShotKeyPage::~CShotKeyPage() = default;

// The page works on its own copy of the table, which EditShotKey changes and then writes back to
// the window.
void CShotKeyPage::ShowKeys(const ShotKeyTable& table) {
  m_table = table;
  WriteKeyBoxes();
}

void CShotKeyPage::WriteKeyBoxes() {
  for (const ShotKeyCommand& c : m_kind.commands()) {
    // A command the table lacks shows an empty box, and EditShotKey returns at once for it.
    const ShotKeyEntry* e = FindCommandEntry(m_table, c.operation);
    auto* box = static_cast<QLineEdit*>(Control(c.box));
    box->setText(e ? QString::fromStdString(FormatShotKeyText(*e, true)) : QString());
  }
}

// Hands the entry to the capture dialog and takes the result in steps: the page's table first,
// then the boxes, then the window's table and the file. A cancel or a refused key ends it before
// the window's table or the file is touched.
void CShotKeyPage::EditShotKey(int32_t operation) {
  const ShotKeyEntry* entry = FindCommandEntry(m_table, operation);
  if (!entry) return;
  CSysSettingAddShotCutDlg& dlg = *m_capture;
  dlg.key = entry->key;
  dlg.combine = entry->combine;
  dlg.ascii = entry->ascii;
  if (dlg.DoModal() != QDialog::Accepted) return;
  const ShotKeyEntry captured{operation, dlg.ascii, dlg.key, dlg.combine};
  // Only a key in use can fail here, as the command's entry was found above. The check looks at
  // this page's table alone, so the manual and scanning windows may share a key.
  if (StoreCapturedKey(m_table, operation, captured) != ShotKeyEdit::kStored) {
    ui::MessageBox(this, kTextShotKeyInUse, ui::kCaptionNotice, ui::MB_OK);
    return;
  }
  WriteKeyBoxes();
  // The change is on disk at once.
  m_owner.*m_kind.table = m_table;
  m_kind.save(m_owner);
}

// Replaces the whole table, saves it and shows it again. The last step also refreshes the page's
// own copy; without it the next edit would write the old bindings back over the defaults.
void CShotKeyPage::RestoreDefaults() {
  ShotKeyTable& table = m_owner.*m_kind.table;
  table = m_kind.defaults();
  m_kind.save(m_owner);
  ShowKeys(table);
}

CSysSettingShotKeyPage::CSysSettingShotKeyPage(CSystemSettingDlg& owner, QWidget* parent)
    : CShotKeyPage(owner, false, "CSysSettingShotKeyPage", parent) {}

CSysSettingScanKeyPage::CSysSettingScanKeyPage(CSystemSettingDlg& owner, QWidget* parent)
    : CShotKeyPage(owner, true, "CSysSettingScanKeyPage", parent) {}

CSysSettingWorkPathPage::CSysSettingWorkPathPage(QWidget* parent)
    : CNumberedPage("CSysSettingWorkPathPage", parent) {
  auto* root = new QVBoxLayout(this);
  auto* edit = new QLineEdit(this);
  edit->setReadOnly(true);
  edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  root->addWidget(Register(1278, edit));
  root->addStretch(1);
}

void CSysSettingWorkPathPage::ShowFolder(const std::filesystem::path& folder) {
  // The cast relies on 1278 having been registered as a line edit in the constructor.
  static_cast<QLineEdit*>(Control(1278))->setText(QString::fromStdString(PathToUtf8(folder)));
}

// Radio buttons exclude each other when they share a parent, so each pair needs its own group box;
// under one parent, choosing a background would untick the language.
CSystemSettingLanguagePage::CSystemSettingLanguagePage(CSystemSettingDlg& owner, QWidget* parent)
    : CNumberedPage("CSystemSettingLanguagePage", parent), m_owner(owner) {
  auto* root = new QVBoxLayout(this);
  auto* language = new QGroupBox(U("语言"), this);
  auto* languageRow = new QHBoxLayout(language);
  auto* chinese = new QRadioButton(U("简体中文"), language);
  auto* english = new QRadioButton("English", language);
  languageRow->addWidget(Register(1157, chinese));
  languageRow->addWidget(Register(1168, english));
  languageRow->addStretch(1);
  root->addWidget(language);

  auto* background = new QGroupBox(U("图片浏览背景色"), this);
  auto* backgroundGrid = new QGridLayout(background);
  auto* checker = new QRadioButton(U("黑白格子"), background);
  auto* plain = new QRadioButton(U("颜色"), background);
  auto* colours = new QComboBox(background);
  // The item's position is the number stored as the colour, so reordering the names would change
  // what a stored number shows.
  for (const char* c : kViewBackgroundColours) colours->addItem(U(c));
  backgroundGrid->addWidget(Register(1349, checker), 0, 0);
  backgroundGrid->addWidget(Register(1043, plain), 1, 0);
  backgroundGrid->addWidget(new QLabel(U("背景色"), background), 1, 1);
  backgroundGrid->addWidget(Register(1252, colours), 1, 2);
  root->addWidget(background);

  auto* autoSave = new QCheckBox(U("手动处理上下页切换时，执行自动保存"), this);
  root->addWidget(Register(5186, autoSave));
  root->addStretch(1);

  // clicked comes from the user, not from setChecked, so filling the page in ShowOptions changes
  // and saves nothing.
  connect(chinese, &QRadioButton::clicked, this, [this] { OnLanguage(0); });
  connect(english, &QRadioButton::clicked, this, [this] { OnLanguage(1); });
  connect(autoSave, &QCheckBox::clicked, this, [this] { SaveOtherSettings(); });
  connect(checker, &QRadioButton::clicked, this, [] { ManualViewBackgroundMode() = 0; });
  connect(plain, &QRadioButton::clicked, this, [] { ManualViewBackgroundMode() = 2; });
  // Choosing a colour stores its number, 0 to 3, and leaves the mode alone: the checkerboard stays
  // chosen if it was.
  connect(colours, &QComboBox::activated, this, [](int item) {
    if (item >= 0 && item < 4) ManualViewBackgroundColor() = item;
  });
}

void CSystemSettingLanguagePage::ShowOptions() {
  // The values in effect are the main window's; without one, the window's own.
  IMainWindowServices* main = MainWindowServices();
  const int language = main ? main->UiLanguage() : m_owner.UiLanguage;
  const int autoSave = main ? main->ManualAutoSave() : m_owner.ManualAutoSave;
  // Qt ignores the unticking of the ticked button in an exclusive pair. Going from language 0 to
  // 1, this call does nothing and the next one ticks English, which unticks Chinese.
  static_cast<QRadioButton*>(Control(1157))->setChecked(language == 0);
  static_cast<QRadioButton*>(Control(1168))->setChecked(language == 1);
  static_cast<QCheckBox*>(Control(5186))->setChecked(autoSave != 0);
  static_cast<QComboBox*>(Control(1252))->setCurrentIndex(ManualViewBackgroundColor());
  // Mode 2 is the plain colour; another value shows as the checkerboard.
  const bool plain = ManualViewBackgroundMode() == 2;
  static_cast<QRadioButton*>(Control(1349))->setChecked(!plain);
  static_cast<QRadioButton*>(Control(1043))->setChecked(plain);
}

// The language belongs to the main window, so without one nothing changes. ApplyUiLanguage takes
// no argument, so the new value has to be set before it.
void CSystemSettingLanguagePage::OnLanguage(int language) {
  IMainWindowServices* main = MainWindowServices();
  if (!main) return;
  main->SetUiLanguage(language);
  main->ApplyUiLanguage();
  main->RepaintMainWindow();
}

void CSystemSettingLanguagePage::SaveOtherSettings() {
  StoreAutoSave(static_cast<QCheckBox*>(Control(5186))->isChecked() ? 1 : 0);
}

// Changes the running value and the file together, the file being the one in the main window's
// work folder. Without a main window neither is written.
void CSystemSettingLanguagePage::StoreAutoSave(int flag) {
  IMainWindowServices* main = MainWindowServices();
  if (!main) return;
  main->SetManualAutoSave(flag);
  SaveOtherSettingsFile(main->WorkFolder(), flag);
}

// Sets Chinese, auto-save off, the checkerboard and colour 0. ShowOptions comes last because it
// reads back the values in effect; without a main window it shows language and auto-save from the
// window's own fields.
void CSystemSettingLanguagePage::RestoreDefaults() {
  OnLanguage(0);
  StoreAutoSave(0);
  ManualViewBackgroundMode() = 0;
  ManualViewBackgroundColor() = 0;
  ShowOptions();
}

// ---------------------------------------------------------------------------
// The window

CSystemSettingDlg::CSystemSettingDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CSystemSettingDlg");
  setWindowTitle(U("系统设置"));
  ui::UseDialogFont(*this);
  setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));

  auto own = [this](int id, QWidget* control) { return m_controls.Register(id, control); };
  auto* grid = new QGridLayout(this);
  auto* column = new QVBoxLayout;
  for (const PageButton& b : kPageButtons) {
    auto* button = new QPushButton(PageButtonIcon(false), U(b.text), this);
    button->setIconSize(QSize(20, 20));
    // A push button in a dialog is auto-default unless told otherwise, and Enter could then switch
    // the page.
    button->setAutoDefault(false);
    column->addWidget(own(b.control, button));
    const int page = b.page;
    connect(button, &QPushButton::clicked, this, [this, page] { ShowPage(page); });
  }
  column->addStretch(1);
  grid->addLayout(column, 0, 0);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  grid->addWidget(own(5146, line), 0, 1);

  m_stack = new QStackedWidget(this);
  m_manualPage = new CSysSettingShotKeyPage(*this, m_stack);
  m_scanPage = new CSysSettingScanKeyPage(*this, m_stack);
  m_workPathPage = new CSysSettingWorkPathPage(m_stack);
  m_otherPage = new CSystemSettingLanguagePage(*this, m_stack);
  // The order of adding fixes each page's index in the stack. ShowPage passes the page constants
  // straight to setCurrentIndex, so the two must agree.
  for (QWidget* page : {static_cast<QWidget*>(m_manualPage), static_cast<QWidget*>(m_scanPage),
                        static_cast<QWidget*>(m_workPathPage), static_cast<QWidget*>(m_otherPage)})
    m_stack->addWidget(page);
  grid->addWidget(m_stack, 0, 2);
  grid->setColumnStretch(2, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  auto* restore = ui::PlainButton(*this, "恢复默认");
  bottom->addWidget(own(5133, restore));
  auto* wipe = ui::PlainButton(*this, "刪除工作目录下所有文件");
  bottom->addWidget(own(1231, wipe));
  grid->addLayout(bottom, 1, 0, 1, 3);
  connect(restore, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
  connect(wipe, &QPushButton::clicked, this, [this] { OnDeleteWorkFolderFiles(); });
  resize(620, 560);
}

CSystemSettingDlg::~CSystemSettingDlg() = default;

QWidget* CSystemSettingDlg::Control(int id) const {
  return m_controls.Find(id);
}

CShotKeyPage* CSystemSettingDlg::ManualKeysPage() const {
  return m_manualPage;
}

CShotKeyPage* CSystemSettingDlg::ScanKeysPage() const {
  return m_scanPage;
}

// An index outside the stack gives null.
QWidget* CSystemSettingDlg::Page(int index) const {
  return m_stack->widget(index);
}

int CSystemSettingDlg::DoModal() {
  OnInitDialog();
  return exec();
}

// Runs at each DoModal, so the pages show the present state and not that of the last visit. The
// key tables are the window's own and must be filled beforehand; the folder is the main window's
// when there is one.
void CSystemSettingDlg::OnInitDialog() {
  m_manualPage->ShowKeys(ManualShotKeyTable);
  m_scanPage->ShowKeys(ScanShotKeyTable);
  IMainWindowServices* main = MainWindowServices();
  m_workPathPage->ShowFolder(main ? main->WorkFolder() : WorkFolder);
  m_otherPage->ShowOptions();
  ShowPage(OpenAtScanKeys ? kScanKeysPage : kWorkFolderPage);
}

// The restore button acts on m_currentPage, so pages must be switched through here and not on the
// stack directly. A number outside 0..kOtherPage changes nothing, which takes kOtherPage to be the
// highest page.
void CSystemSettingDlg::ShowPage(int index) {
  if (index < 0 || index > kOtherPage) return;
  m_stack->setCurrentIndex(index);
  m_currentPage = index;
  // The work folder page has no defaults to restore, and deletion is offered on the kOtherPage
  // page alone.
  Control(5133)->setVisible(index != kWorkFolderPage);
  Control(1231)->setVisible(index == kOtherPage);
  for (const PageButton& b : kPageButtons)
    static_cast<QPushButton*>(Control(b.control))->setIcon(PageButtonIcon(b.page == index));
}

void CSystemSettingDlg::OnRestoreDefaults() {
  switch (m_currentPage) {
    case kManualKeysPage: m_manualPage->RestoreDefaults(); return;
    case kScanKeysPage: m_scanPage->RestoreDefaults(); return;
    case kOtherPage: m_otherPage->RestoreDefaults(); return;
    default: return;
  }
}

// Asks before deleting; an answer other than OK ends it with the folder untouched.
void CSystemSettingDlg::OnDeleteWorkFolderFiles() {
  if (!MainWindowServices()) return;
  if (ui::MessageBox(this, kTextDeleteWorkFolderQuestion, ui::kCaptionNotice, ui::MB_OKCANCEL) != ui::IDOK)
    return;
  // An empty path names no folder, so it must not reach the deletion.
  if (WorkFolder.empty()) return;
  std::string error;
  // The reason for a failure comes back in error, and the box appears when there is a text to
  // show.
  if (!DeleteFolderContents(WorkFolder, error) && !error.empty())
    ui::MessageBox(this, error, ui::kCaptionNotice, ui::MB_OK);
}

}  // namespace velodoc
