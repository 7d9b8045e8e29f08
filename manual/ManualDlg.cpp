/*
 * Shows one processed picture for editing, with its source beside it in compare mode, and moves
 * through the files of a folder tree. exec runs InitDialog first, which resets the window, applies
 * the opening mode, reads the stored settings and shows page 4. LoadFile settles on the processed
 * path, loads it into the editing model and, when comparing, puts the matching source into a
 * second model. Buttons, hot keys and the wheel share StepFile for turning files, while boxes and
 * strokes drawn on the processed view become model steps.
 */
#include "manual/ManualDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>

#include "core/ConfigFolder.h"
#include "core/MainWindowServices.h"
#include "core/Messages.h"
#include "imaging/PencilStrokes.h"
#include "manual/ManualDirPage.h"
#include "manual/ManualOptionPage.h"
#include "manual/ManualToolOptionPages.h"
#include "platform/ui/Keys.h"
#include "platform/ui/WindowLooks.h"
#include "settings/ShotKeyFilter.h"
#include "settings/SystemSettings.h"

namespace velodoc {

namespace fs = std::filesystem;

namespace {

// Keys of m_controls. Callers cast what Control returns to a concrete type, for example QLabel for
// kCtlPageTitle, so a number must stay tied to the type BuildControls registers under it.
enum : int {
  kCtlProcessedView = 1117,
  kCtlSourceView = 1118,
  kCtlLeftColumn = 5218,
  kCtlRightColumn = 5219,
  kCtlViews = 1128,
  kCtlPrevFile = 1121,
  kCtlNextFile = 1122,
  kCtlFit = 9129,
  kCtlCenter = 1123,
  kCtlSave = 1124,
  kCtlSaveAs = 1125,
  kCtlApplyFollowing = 1127,
  kCtlApplyAll = 1129,
  kCtlLock = 5186,
  kCtlZoomText = 1244,
  kCtlPrevFailing = 1130,
  kCtlNextFailing = 1131,
  kCtlRestore = 1132,
  kCtlCheckPage = 9111,
  kCtlHistory = 1126,
  kCtlHistoryLabel = 5141,
  kCtlStatus = 5142,
  kCtlSourceLabel = 5214,
  kCtlPageTitle = 6223,
};

// The page buttons: control, caption, page.
struct PageButton {
  int id;
  const char* caption;
  int page;
};
// Order matters: the first kMarkedButtons rows get checkable buttons, and HighlightPageButton
// walks just those. A new row that takes no mark belongs after them.
constexpr PageButton kPageButtons[] = {
    {1103, "底色 1", 4},     {9107, "黑底 2", 5},    {1110, "黑边污点 3", 6}, {1111, "装订孔 4", 7},
    {1100, "校正 5", 2},     {1109, "切边 6", 3},    {1108, "居中 7", 1},     {9103, "对比度 8", 8},
    {5308, "框选去污 0", 9}, {9110, "固定输出", 10}, {1119, "裁剪", 11},      {9104, "背景色 9", 12},
    {1120, "画笔", 14},
};
// The buttons the digit keys mark (the first eight).
constexpr int kMarkedButtons = 8;
constexpr const char* kPageTitles[] = {"居中",         "校正",       "切边",       "去底色",   "去黑底",
                                       "去黑边、污点", "装订孔",     "自动对比度", "框选去污", "固定输出",
                                       "裁剪",         "修改背景色", "质检信息",   "画笔"};
// The inspection page "质检信息".
constexpr int kReviewPage = 13;
// The digit keys 1 to 9 and the page each selects.
constexpr int kDigitPages[] = {4, 5, 6, 7, 2, 3, 1, 8, 9};

enum : int {
  kOpCrop = 2,
  kOpOutputSize = 3,
  kOpPrevFile = 6,
  kOpNextFile = 7,
  kOpFit = 8,
  kOpCenter = 9,
  kOpSave = 10,
  kOpSaveAs = 11,
  kOpApply = 12,
  kOpDefaults = 13,
  kOpApplySecond = 14,
  kOpDefaultsSecond = 15,
};

constexpr int kStatusMilliseconds = 3000;
// The status line, the page title and the label "原图" are drawn in this colour.
const QColor kTextColour(200, 127, 0);

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

void CManualDlg::SourceSide::ShowPicture(const ImageBuffer& picture, bool fit) {
  m_view->SetImage(picture.pixels.data(), picture.width, picture.height);
  if (fit) m_view->FitToWindow();
}

// The views do not exist yet while the members are built. SourceSide therefore holds a reference
// to the pointer m_sourceView, which BuildControls fills later, and m_sourceModel is declared
// after m_sourceSide because it is built on it.
CManualDlg::CManualDlg(QWidget* parent, fs::path configFolder)
    : QDialog(parent),
      m_configFolder(std::move(configFolder)),
      m_model(*this),
      m_sourceSide(m_sourceView),
      m_sourceModel(m_sourceSide) {
  setObjectName("CManualDlg");
  setWindowTitle("手动处理");
  m_statusTimer.setSingleShot(true);
  m_statusTimer.setInterval(kStatusMilliseconds);
  connect(&m_statusTimer, &QTimer::timeout, this, [this] {
    m_status->clear();
    m_status->hide();
  });
  BuildControls();
  // Qt gives the wheel to the widget under the pointer: the window watches
  // them all, its own pages included.
  qApp->installEventFilter(this);
  new CShotKeyFilter(this, [this](int key, bool ctrl) { return KeyReleased(key, ctrl); });
}

CManualDlg::~CManualDlg() = default;

// Runs once, from the constructor. m_view, m_sourceView and m_dirPage are still null while the
// option pages are built, and m_historyList is null while the folder page is built, so their
// constructors must not reach for these through the dialog.
void CManualDlg::BuildControls() {
  auto* columns = new QHBoxLayout(this);

  // The left column: the page buttons and the page title.
  auto* pages = m_leftColumn = new QWidget(this);
  auto* pageLayout = new QVBoxLayout(pages);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  auto* title = m_controls.Register(kCtlPageTitle, new QLabel(this));
  QFont titleFont = title->font();
  titleFont.setFamilies({"Arial", "Liberation Sans", "WenQuanYi Micro Hei", "Noto Sans CJK SC"});
  titleFont.setPixelSize(20);
  titleFont.setWeight(QFont::ExtraBold);
  title->setFont(titleFont);
  ui::SetTextColour(title, kTextColour);
  pageLayout->addWidget(title);
  for (const PageButton& b : kPageButtons) {
    auto* button = m_controls.Register(b.id, new QPushButton(b.caption, this));
    button->setCheckable(&b - kPageButtons < kMarkedButtons);
    pageLayout->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, page = b.page] { ShowPage(page); });
  }
  m_pages = CreateManualOptionPages(*this, pages);
  for (CManualOptionPage* page : m_pages) {
    pageLayout->addWidget(page);
    page->hide();
  }
  pageLayout->addStretch(1);
  columns->addWidget(pages);

  // The view buttons.
  auto* buttons = new QVBoxLayout;
  auto addButton = [this, buttons](int id, const char* text) {
    auto* button = m_controls.Register(id, new QPushButton(text, this));
    buttons->addWidget(button);
    return button;
  };
  auto* left = addButton(kCtlLeftColumn, "左侧");
  auto* right = addButton(kCtlRightColumn, "右侧");
  auto* views = addButton(kCtlViews, "视图");
  connect(addButton(kCtlPrevFile, "上页"), &QPushButton::clicked, this, [this] { OnPrevPage(); });
  connect(addButton(kCtlNextFile, "下页"), &QPushButton::clicked, this, [this] { OnNextPage(); });
  connect(addButton(kCtlFit, "适配"), &QPushButton::clicked, this, [this] { FitViews(); });
  connect(addButton(kCtlCenter, "居中"), &QPushButton::clicked, this, [this] { CenterViews(); });
  connect(addButton(kCtlSave, "保存"), &QPushButton::clicked, this, [this] { OnSave(); });
  connect(addButton(kCtlSaveAs, "另存为"), &QPushButton::clicked, this, [this] { OnSaveAs(); });
  addButton(kCtlApplyFollowing, "应用到 后面的文件")->hide();
  addButton(kCtlApplyAll, "应用到 所有文件")->hide();
  auto* lock = m_controls.Register(kCtlLock, new QCheckBox("锁定", this));
  buttons->addWidget(lock);
  m_zoomText = m_controls.Register(kCtlZoomText, new QLabel(this));
  buttons->addWidget(m_zoomText);
  connect(addButton(kCtlPrevFailing, "上一不合格页"), &QPushButton::clicked, this,
          [this] { OnPrevFailingPage(); });
  connect(addButton(kCtlNextFailing, "下一不合格页"), &QPushButton::clicked, this,
          [this] { OnNextFailingPage(); });
  connect(addButton(kCtlCheckPage, "质检信息"), &QPushButton::clicked, this,
          [this] { ShowPage(kReviewPage); });
  connect(addButton(kCtlRestore, "恢复成原图"), &QPushButton::clicked, this, [this] { OnRestoreOriginal(); });
  buttons->addStretch(1);
  m_status = m_controls.Register(kCtlStatus, new QLabel(this));
  ui::SetTextColour(m_status, kTextColour);
  m_status->setWordWrap(true);
  m_status->hide();
  buttons->addWidget(m_status);
  columns->addLayout(buttons);

  // The views: the source view has no owner, so a drag on it only pans.
  auto* middle = new QVBoxLayout;
  auto* sourceLabel = m_controls.Register(kCtlSourceLabel, new QLabel("原图", this));
  ui::SetTextColour(sourceLabel, kTextColour);
  middle->addWidget(sourceLabel, 0, Qt::AlignRight);
  auto* pictures = new QHBoxLayout;
  m_view = m_controls.Register(kCtlProcessedView, new manual::CImagePannel(this, this));
  m_sourceView = m_controls.Register(kCtlSourceView, new manual::CImagePannel(this));
  pictures->addWidget(m_view, 1);
  pictures->addWidget(m_sourceView, 1);
  middle->addLayout(pictures, 1);
  columns->addLayout(middle, 1);

  // The right column: the folder page and the history.
  auto* rightColumn = m_rightColumn = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(rightColumn);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  m_dirPage = new CManualDirPage(*this, rightColumn);
  rightLayout->addWidget(m_dirPage, 1);
  rightLayout->addWidget(m_controls.Register(kCtlHistoryLabel, new QLabel("操作历史", rightColumn)));
  m_historyList = m_controls.Register(kCtlHistory, new QListWidget(rightColumn));
  rightLayout->addWidget(m_historyList);
  columns->addWidget(rightColumn);

  // The list row serves as the history index, so ShowHistoryRows must keep adding one item per row
  // in the order given. Its setCurrentRow does not emit itemClicked, so a refresh does not come
  // back as a click.
  connect(m_historyList, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { m_model.OnHistoryClick(m_historyList->row(item)); });
  connect(lock, &QCheckBox::toggled, this, [this](bool on) { m_lockZoom = on; });
  connect(views, &QPushButton::clicked, this, [this] { SetSingleView(!m_singleView); });
  connect(left, &QPushButton::clicked, this, [this] { ShowLeftPanel(m_leftColumn->isHidden()); });
  connect(right, &QPushButton::clicked, this,
          [rightColumn] { rightColumn->setVisible(!rightColumn->isVisible()); });
  resize(1200, 800);
}

std::string CManualDlg::ModeCaption() const {
  switch (ManualMode) {
    case kManualFromScan: return "手动处理(从扫描进)";
    case kManualFromInspection: return "手动处理(从质检进)";
    default: return "手动处理";
  }
}

int CManualDlg::exec() {
  InitDialog();
  return QDialog::exec();
}

// Lets one window object be opened repeatedly: the pictures, models, trees and folders of the last
// run are cleared before the mode and the stored settings are applied. The zoom lock is carried
// over.
void CManualDlg::InitDialog() {
  const uint8_t white[4] = {255, 255, 255, 0};
  m_view->SetImage(white, 1, 1);
  m_sourceView->SetImage(white, 1, 1);
  m_currentName.clear();
  m_model.CloseFile();
  m_sourceModel.CloseFile();
  m_config = ManualConfig{};
  m_dirPage->ShowFolders({}, {});
  m_dirPage->ClearTree();
  m_dirPage->ShowProcessedTree();
  m_dirPage->SetDirectMode(true);
  SetSingleView(false);
  static_cast<QCheckBox*>(Control(kCtlLock))->setChecked(m_lockZoom);
  // SetupMode goes first because it sets m_config.processedFolder to ModeFolder, which
  // LoadManualConfig keeps in mode 1 and may load again.
  SetupMode();
  LoadManualConfig();
  for (auto* view : {m_view, m_sourceView}) {
    const bool plain = ManualViewBackgroundMode() != 0;
    view->SetBackground(plain ? 2 : 0, plain ? ManualViewBackgroundColor() : 0);
  }
  Control(kCtlApplyFollowing)->hide();
  Control(kCtlApplyAll)->hide();
  ShowLeftPanel(true);
  m_rightColumn->show();
  // The defaults are assigned afresh before the file is merged in, so a shortcut merged at an
  // earlier opening does not linger.
  m_shotKeys = DefaultManualShotKeys();
  MergeShotKeyFile(ManualShotKeyPath(ConfigFolder()), m_shotKeys);
  for (CManualOptionPage* page : m_pages) page->LoadSettings();
  ShowPage(4);
}

fs::path CManualDlg::ConfigFolder() const {
  return m_configFolder.empty() ? FindOrCreateWorkFolder(CurrentConfigLocations()) : m_configFolder;
}

// Page numbers start at 1, and a number outside the title table is ignored. That table must stay
// as long as m_pages, since its size is the only limit checked. Choosing the page already on show
// calls PageShown again.
void CManualDlg::ShowPage(int page) {
  if (page < 1 || page > static_cast<int>(std::size(kPageTitles))) return;
  m_page = page;
  static_cast<QLabel*>(Control(kCtlPageTitle))->setText(kPageTitles[page - 1]);
  for (CManualOptionPage* other : m_pages) {
    if (other != m_pages[page - 1]) other->hide();
  }
  m_pages[page - 1]->show();
  m_pages[page - 1]->PageShown();
  PromptToolCursor();  // the pointer may rest over the view
}

CManualOptionPage* CManualDlg::OptionPage(int n) const {
  return n >= 1 && n <= static_cast<int>(m_pages.size()) ? m_pages[n - 1] : nullptr;
}

// At most one of the marked buttons stays checked. A number outside these rows clears them all:
// 5308 sits in row 8, so choosing page 9 by key leaves none checked.
void CManualDlg::HighlightPageButton(int id) {
  for (int i = 0; i < kMarkedButtons; ++i) {
    static_cast<QPushButton*>(Control(kPageButtons[i].id))->setChecked(kPageButtons[i].id == id);
  }
}

// Digits come first, then the shortcut table, then the fixed undo and redo keys. Ctrl counts in
// the table alone, so Ctrl with 1 to 8 selects a page as the bare digit does, and a table entry
// for it is not reached. Numpad 3 gives digit 3, page 6 and the mark on button 1110.
void CManualDlg::HandleHotKey(int key, bool ctrl) {
  key &= 0xFF;
  const int digit = key >= ui::kVkNumpad0 && key <= ui::kVkNumpad0 + 9 ? key - ui::kVkNumpad0 : key - '0';
  if (digit >= 1 && digit <= 9) {
    const int page = kDigitPages[digit - 1];
    ShowPage(page);
    for (const PageButton& b : kPageButtons) {
      if (b.page == page) HighlightPageButton(b.id);
    }
    if (digit != 9) return;  // 9 also goes on to the table
  }
  const ShotKeyEntry* entry = FindShotKey(m_shotKeys, key, ctrl);
  const int op = entry ? entry->operation : 0;
  switch (op) {
    case kOpCrop: HighlightPageButton(0), ShowPage(11); return;
    case kOpOutputSize: ShowPage(10); return;
    case kOpFit: FitViews(); return;
    case kOpCenter: CenterViews(); return;
    case kOpSave: OnSave(); return;
    case kOpSaveAs: OnSaveAs(); return;
    case kOpApply: m_pages[m_page - 1]->ApplyKey(false); return;
    case kOpDefaults: m_pages[m_page - 1]->DefaultsKey(false); return;
    case kOpApplySecond: m_pages[m_page - 1]->ApplyKey(true); return;
    case kOpDefaultsSecond: m_pages[m_page - 1]->DefaultsKey(true); return;
    default: break;
  }
  // Operations handled in the switch win over these fixed keys, but the fixed keys win over file
  // steps: with kOpPrevFile assigned to the minus key, that key still undoes.
  if (key == ui::kVkAdd || key == ui::kVkOemPlus) {
    m_model.Redo();
  } else if (key == ui::kVkDecimal || key == ui::kVkOemMinus) {
    m_model.Undo();
  } else if (op == kOpPrevFile) {
    OnPrevPage();
  } else if (op == kOpNextFile) {
    OnNextPage();
  }
}

void CManualDlg::SetupMode() {
  setWindowTitle(Q(ModeCaption()));
  const bool review = ManualMode == kManualFromInspection;
  for (int id : {kCtlPrevFailing, kCtlNextFailing, kCtlCheckPage}) Control(id)->setVisible(review);
  m_dirPage->LockFolderChoice(review);
  if (ManualMode == kManualFromScan || review) {
    m_config.processedFolder = ModeFolder;
    m_dirPage->ShowFolders(ModeFolder, {});
    // The review passes false as the last argument and fills the tree itself below, once the
    // results are on the nodes that IsNodeShown filters.
    m_dirPage->LoadFolderTree(ModeFolder, true, !review);
  }
  if (review && m_dirPage->ProcessedFinder().RootPath() == ModeFolder) {
    AttachInspectionResults();
    m_dirPage->FillTree(m_dirPage->ProcessedFinder());
  }
}

void CManualDlg::AttachInspectionResults() {
  if (Review)
    velodoc::AttachInspectionResults(m_dirPage->ProcessedFinder().FileList(), Review->header.path,
                                     Review->list);
}

// With a filter other than kReviewAllFiles but no Review, the review shows no node at all.
bool CManualDlg::IsNodeShown(const FileTreeNode& node) const {
  if (ManualMode != kManualFromInspection || ReviewFilter == kReviewAllFiles) return true;
  return Review && velodoc::IsNodeShown(node, ReviewFilter, Review->header);
}

// The tree's own filter is handed to the search, so that it can pass over nodes the tree hides. A
// null answer leaves the selection where it is.
void CManualDlg::StepFailingPage(bool forward) {
  if (!Review) return;
  const FileTreeNode* found =
      FindFailingPage(m_dirPage->ProcessedFinder().FileList(), m_dirPage->SelectedNode(), forward,
                      Review->header, [this](const FileTreeNode& node) { return IsNodeShown(node); });
  if (found) m_dirPage->SelectNode(found);
}

bool CManualDlg::IsPointInView(QPoint screenPoint) const {
  return m_view->rect().contains(m_view->mapFromGlobal(screenPoint));
}

void CManualDlg::SetTitle(const fs::path& path) {
  setWindowTitle(Q(ModeCaption() + "--" + path.string()));
}

bool CManualDlg::TwoViews() const {
  return !m_dirPage->DirectMode() && !m_singleView;
}

// DirectMode has to be set before this call, because the source view's visibility and the state of
// the "视图" button are worked out here and do not follow it by themselves. LoadManualConfig
// therefore calls it again with the value unchanged.
void CManualDlg::SetSingleView(bool single) {
  m_singleView = single;
  Control(kCtlViews)->setEnabled(!m_dirPage->DirectMode());
  const bool two = TwoViews();
  m_sourceView->setVisible(two);
  Control(kCtlSourceLabel)->setVisible(two);
  if (two) FitViews();
}

void CManualDlg::ShowLeftPanel(bool show) {
  m_leftColumn->setVisible(show);
  m_status->setVisible(show && m_statusTimer.isActive());
}

// Expects SetupMode to have run. With ModeFolder /out in mode 1 and a stored src /in and dst /old,
// m_config ends up with /out and /in; mode 0 would take /old and /in. An unreadable file changes
// nothing.
void CManualDlg::LoadManualConfig() {
  // The review works on the run's folder alone, in direct processing.
  if (ManualMode == kManualFromInspection) return;
  ManualConfig read;
  const fs::path folder =
      m_configFolder.empty() ? FindOrCreateWorkFolder(CurrentConfigLocations()) : m_configFolder;
  if (!velodoc::LoadManualConfig(ManualConfigPath(folder), read)) return;
  // Modes 1 and 2 keep the mode's folder; they take the source folder and the mode.
  if (ManualMode == kManualFromMain) m_config.processedFolder = read.processedFolder;
  m_config.sourceFolder = read.sourceFolder;
  m_config.direct = read.direct;
  m_dirPage->SetDirectMode(read.direct);
  SetSingleView(m_singleView);
  m_dirPage->ShowFolders(m_config.processedFolder, m_config.sourceFolder);
  // The source finder is read as well, so "恢复成原图" works before the
  // operator has looked at the source tree.
  if (!read.direct) m_dirPage->LoadFolderTree(m_config.sourceFolder, false, false);
  // Mode 1 shows its folder again when comparing, so its first file opens
  // with its source beside it.
  if (ManualMode == kManualFromMain || !read.direct)
    m_dirPage->LoadFolderTree(m_config.processedFolder, true, true);
}

void CManualDlg::SaveManualConfig() {
  m_config.direct = m_dirPage->DirectMode();
  const fs::path folder =
      m_configFolder.empty() ? FindOrCreateWorkFolder(CurrentConfigLocations()) : m_configFolder;
  velodoc::SaveManualConfig(ManualConfigPath(folder), m_config);
}

// With source folder /in and processed folder /out, /in/a/1.jpg gives /out/a/1.jpg. An unset
// folder or a path outside the source folder gives an empty path, which LoadFile and
// OnRestoreOriginal test for.
fs::path CManualDlg::ToProcessedPath(const fs::path& path) const {
  return MapBetweenFolders(path, m_config.sourceFolder, m_config.processedFolder);
}

fs::path CManualDlg::ToSourcePath(const fs::path& path) const {
  return MapBetweenFolders(path, m_config.processedFolder, m_config.sourceFolder);
}

// Both views are emptied, so that the source of the file before is not left beside a picture that
// failed to load.
void CManualDlg::ShowFailedDecode() {
  m_view->FreeImage();
  m_sourceView->FreeImage();
  m_view->update();
  m_sourceView->update();
  m_currentName.clear();
  m_historyList->clear();
  setWindowTitle(Q(ModeCaption()));
}

bool CManualDlg::OpenSource(const fs::path& path) {
  if (!m_sourceModel.OpenImage(path)) return false;
  m_sourceSide.ShowPicture(m_sourceModel.DisplayCopy(), true);
  return true;
}

// The path may come from either tree, but the model edits the processed file. With source folder
// /in and processed folder /out, picking /in/b/2.tif while comparing opens /out/b/2.tif and shows
// /in/b/2.tif beside it. In direct mode the path is taken as it is.
void CManualDlg::LoadFile(const fs::path& path, const std::string& name, bool fromProcessedTree) {
  const bool compare = !m_dirPage->DirectMode();
  const fs::path processed = compare && !fromProcessedTree ? ToProcessedPath(path) : path;
  std::error_code ec;
  // An unmapped or missing file changes nothing: the picture on show stays. Passing ec keeps the
  // disk test from throwing.
  if (processed.empty() || !fs::is_regular_file(processed, ec)) return;
  if (!m_model.LoadFile(processed)) {
    ShowFailedDecode();
    return;
  }
  SetTitle(processed);
  m_currentName = name;
  for (CManualOptionPage* page : m_pages) page->ImageLoaded(m_model.LoadedInColour());
  // A file without its source shows none rather than the previous one's.
  if (compare && !OpenSource(fromProcessedTree ? ToSourcePath(path) : path)) {
    m_sourceView->FreeImage();
    m_sourceView->update();
  }
  if (!compare && ManualMode == kManualFromInspection) m_pages[kReviewPage - 1]->PageShown();
}

// The save comes first because it acts on the open file, which the new selection replaces. No
// selection, or one that is not in TreeFiles, stops the step. Of three files, a step forward from
// the last goes to the first, and a step back from the first goes to the last.
void CManualDlg::StepFile(int step) {
  if (IMainWindowServices* main = MainWindowServices(); main && main->ManualAutoSave()) OnSave();
  const std::vector<FileTreeNode*> files = m_dirPage->TreeFiles();
  const FileTreeNode* selected = m_dirPage->SelectedNode();
  const auto it = std::find(files.begin(), files.end(), selected);
  if (files.empty() || it == files.end()) return;
  m_dirPage->SelectNode(files[WrapStep(static_cast<size_t>(it - files.begin()), files.size(), step)]);
  if (m_lockZoom) {
    m_view->SetZoom(m_keptZoom);
    m_sourceView->SetZoom(m_keptZoom);
  }
  CenterViews();
}

void CManualDlg::FitViews() {
  m_view->FitToWindow();
  m_sourceView->FitToWindow();
}

void CManualDlg::CenterViews() {
  m_view->CenterImage();
  m_sourceView->CenterImage();
}

// A missing file or engine is refused silently, an unchanged picture with a message. Saving needs
// a second history entry and a current position past entry 0, so four entries undone back to 0 are
// refused as well.
bool CManualDlg::SaveAllowed() {
  if (m_model.CurrentPath().empty() || !m_model.Engine()) return false;
  const ManualHistory& history = m_model.History();
  if (history.Count() < 2 || history.current < 1) {
    ShowStatus(kStatusNothingToSave);
    return false;
  }
  return true;
}

void CManualDlg::OnSave() {
  if (SaveAllowed()) m_model.Save();
}

void CManualDlg::OnSaveAs() {
  if (!SaveAllowed()) return;
  ui::FileChooserRequest request;
  request.save = true;
  request.filter = SaveAsFilter(m_model.CurrentPath().filename().string());
  request.initialName = m_model.CurrentPath().filename().string();
  request.initialFolder = m_model.CurrentPath().parent_path();
  std::vector<fs::path> chosen;
  if (ui::ChooseFile(this, request, chosen) && !chosen.empty()) m_model.SaveTo(chosen.front());
}

// Works in compare mode only, with the source finder already filled, and on a node in the file
// list of the tree on show. With folders /in and /out, choosing /out/1.jpg in the processed tree
// or /in/1.jpg in the source tree finds the same pair, and the copy goes from /in to /out.
void CManualDlg::OnRestoreOriginal() {
  if (m_dirPage->DirectMode() || m_dirPage->SourceFinder().FileList().empty()) return;
  const FileTreeNode* node = m_dirPage->SelectedNode();
  const auto& files = m_dirPage->ShownFinder().FileList();
  if (!node || std::find(files.begin(), files.end(), node) == files.end()) return;
  const fs::path item = node->fullPath;
  const bool shownProcessed = m_dirPage->ShowsProcessed();
  const fs::path processed = shownProcessed ? item : ToProcessedPath(item);
  const fs::path source = shownProcessed ? ToSourcePath(item) : item;
  if (processed.empty() || source.empty()) return;
  CopyOverFile(source, processed);
  if (m_model.OpenImage(processed)) ShowPicture(m_model.DisplayCopy(), true);
}

manual::ViewTool CManualDlg::DragTool() const {
  return DragToolOf(m_page, TheManualPageSettings());
}

// Reads the pointer's position itself, as it is also called with no mouse event at hand, from
// ShowPage for instance. Away from the view the system cursor is put back.
void CManualDlg::PromptToolCursor() {
  const bool over = IsPointInView(QCursor::pos());
  SetViewCursor(*m_view, over ? ToolCursorOf(m_page, TheManualPageSettings()) : ToolCursor::kSystem);
}

void CManualDlg::BoxDrawn(manual::ViewTool tool, const manual::ViewRect& box) {
  if (auto op = BoxStep(tool, box, TheManualPageSettings())) m_model.AddOperation(std::move(op));
}

void CManualDlg::StrokeDrawn(const std::vector<manual::ViewPoint>& points) {
  m_model.AddOperation(StrokeStep(points));
}

void CManualDlg::ColourPicked(ColorRef colour) {
  TheManualPageSettings().erase.fillcolor = colour;
  m_pages[kEraseToolPage - 1]->LoadSettings();  // its swatch
}

// Paints the unfinished stroke straight into the given pixels with the current pen size and
// colour. It adds no step; StrokeDrawn does.
void CManualDlg::DrawLiveStroke(const std::vector<manual::ViewPoint>& points, uint8_t* bgr, int width,
                                int height, int stride) {
  const ManualPageSettings::Pencil& pen = TheManualPageSettings().pencil;
  DrawPencilStrokes(StrokePoints(points), bgr, width, height, stride, pen.size, pen.color);
}

// Starting a running timer begins its interval again, so a second message two seconds after the
// first gets its full three seconds.
void CManualDlg::ShowStatus(const std::string& text) {
  m_status->setText(Q(text));
  m_status->show();
  m_statusTimer.start();
}

void CManualDlg::ShowPicture(const ImageBuffer& picture, bool fit) {
  m_view->SetImage(picture.pixels.data(), picture.width, picture.height);
  if (fit) m_view->FitToWindow();
  m_view->update();
}

void CManualDlg::ShowHistoryRows(const std::vector<std::string>& rows) {
  m_historyList->clear();
  for (const std::string& row : rows) m_historyList->addItem(Q(row));
  const int current = m_model.History().current;
  if (current >= 0 && current < m_historyList->count()) m_historyList->setCurrentRow(current);
}

// The zoom is recorded even while the lock is off, so ticking "锁定" later keeps the zoom in use.
// The label shows one decimal: 0.5 reads "当前 0.5 倍".
void CManualDlg::OnViewZoomed() {
  m_keptZoom = m_view->Zoom();
  char text[64];
  std::snprintf(text, sizeof text, "当前 %.1f 倍", static_cast<double>(m_keptZoom));
  m_zoomText->setText(QString::fromUtf8(text));
}

intptr_t CManualDlg::OnMessage(unsigned msg, uintptr_t, intptr_t) {
  if (msg == WM_VIEW_ZOOMED) OnViewZoomed();
  return 0;
}

// Sees the events of the whole program, hence the cheap type test first. isAncestorOf holds only
// within one window, so a dialog opened on top of this one keeps its own wheel. Returning true
// swallows the event: a turn over the history list changes the file and does not scroll the list.
bool CManualDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget != this && !isAncestorOf(widget)) return false;
  return HandleWheel(static_cast<const QWheelEvent&>(*event));
}

// Climbs from the focused widget to the window, since the focus may lie on a control inside a
// page. Once no page claims the key, the release counts as handled even if HandleHotKey finds no
// use for it.
bool CManualDlg::KeyReleased(int key, bool ctrl) {
  for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
    const auto* page = dynamic_cast<const CManualOptionPage*>(w);
    if (page && page->LeavesKeysAlone()) return false;
  }
  HandleHotKey(key, ctrl);
  return true;
}

// Hands the wheel back with false while an edit control has the focus. Without Ctrl it reports the
// event as handled even when the turn is too small for a step.
bool CManualDlg::HandleWheel(const QWheelEvent& event) {
  if (ui::IsEditControl(QApplication::focusWidget())) return false;
  const int delta = event.angleDelta().y();
  if (event.modifiers() & Qt::ControlModifier) {
    // Each visible view gets the pointer in its own coordinates, and the first to accept it ends
    // the search. If none does, the file is still not turned, because Ctrl is held.
    for (manual::CImagePannel* view : {m_view, m_sourceView}) {
      if (!view->isVisible()) continue;
      const QPoint at = view->mapFromGlobal(event.globalPosition().toPoint());
      if (view->Wheel({at.x(), at.y()}, delta)) return true;
    }
    return false;
  }
  // A turn towards the user (negative) is "下页"; a purely horizontal wheel no step.
  const int notches = m_fileNotches.Add(delta);
  // Two notches towards the user give -2, hence two forward steps, each with its own automatic
  // save if that is switched on.
  for (int i = 0; i < std::abs(notches); ++i) StepFile(notches < 0 ? +1 : -1);
  return true;
}

// A change of size refits both views, which replaces the zoom in use.
void CManualDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitViews();
}

}  // namespace velodoc
