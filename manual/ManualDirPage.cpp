/*
 * Reads image folders into two finders, processed and source, and shows the nodes of one of them
 * as a tree whose current file is opened in the window. LoadFolderTree reads and prunes a folder,
 * FillTree turns its nodes into items and selects the first file, and that selection runs through
 * OnSelectionChanged to the window's LoadFile. The tree radios decide which finder counts as
 * shown, so the right one has to be checked before a tree is filled. m_treeReady mutes selection
 * changes while items are removed or inserted.
 */
#include "manual/ManualDirPage.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>

#include "manual/ManualDlg.h"
#include "manual/ManualReview.h"
#include "platform/ui/ColorGroupBox.h"
#include "platform/ui/UiServices.h"

namespace velodoc {

namespace {

// Keys under which the constructor registers the controls. Control returns a plain QWidget, so the
// static_casts below rely on each id keeping the widget type it was registered with.
enum : int {
  kCtlDirect = 5209,
  kCtlCompare = 5210,
  kCtlShowSource = 5213,
  kCtlSourceEdit = 1120,
  kCtlSourceBrowse = 1121,
  kCtlShowProcessed = 5214,
  kCtlProcessedEdit = 1118,
  kCtlProcessedBrowse = 1119,
  kCtlExpand = 5218,
  kCtlCollapse = 5205,
  kCtlOpenFolder = 5206,
  kCtlTree = 1115,
};

// Built on the first call and kept, so the returned reference stays valid.
const std::vector<std::string>& ImageExtensions() {
  static const std::vector<std::string> extensions = {"jpg", "tif", "tiff", "png", "bmp"};
  return extensions;
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// Draws a file item's own text colour (the review's states) also while it is
// selected.
class StateColourDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base class fills the option first, since it would otherwise overwrite the palette change.
  // An item without a colour of its own yields an invalid variant, which fails the conversion test
  // and keeps the normal selection colour.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant colour = index.data(Qt::ForegroundRole);
    if (colour.canConvert<QColor>())
      option->palette.setColor(QPalette::HighlightedText, colour.value<QColor>());
  }
};

// Turns the number that FillTree stored in the item's user data back into the node pointer.
// Without an item the result is null, which callers test or look up without a match.
const FileTreeNode* NodeOf(const QTreeWidgetItem* item) {
  return item ? reinterpret_cast<const FileTreeNode*>(item->data(0, Qt::UserRole).value<quintptr>())
              : nullptr;
}

}  // namespace

// Registers the controls under their ids, lays them out, and connects them last. The closing
// SetDirectMode call hides the source controls.
CManualDirPage::CManualDirPage(CManualDlg& window, QWidget* parent) : QWidget(parent), m_window(window) {
  setObjectName("CManualDirPage");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* direct = m_controls.Register(kCtlDirect, new QRadioButton("直接处理", this));
  auto* compare = m_controls.Register(kCtlCompare, new QRadioButton("对比处理", this));
  auto* showSource =
      m_controls.Register(kCtlShowSource, new QRadioButton("原图目录(与处理目录结构要一样):", this));
  auto* sourceEdit = m_controls.Register(kCtlSourceEdit, new QLineEdit(this));
  auto* sourceBrowse = m_controls.Register(kCtlSourceBrowse, new QPushButton("…", this));
  auto* showProcessed = m_controls.Register(kCtlShowProcessed, new QRadioButton("处理目录：", this));
  auto* processedEdit = m_controls.Register(kCtlProcessedEdit, new QLineEdit(this));
  auto* processedBrowse = m_controls.Register(kCtlProcessedBrowse, new QPushButton("…", this));
  auto* expand = m_controls.Register(kCtlExpand, new QPushButton("+", this));
  auto* collapse = m_controls.Register(kCtlCollapse, new QPushButton("-", this));
  auto* openFolder = m_controls.Register(kCtlOpenFolder, new QPushButton("打开所在文件夹", this));
  m_tree = m_controls.Register(kCtlTree, new QTreeWidget(this));
  m_tree->setHeaderHidden(true);
  m_tree->setItemDelegate(new StateColourDelegate(m_tree));
  // The selection keeps its colours while the tree has no focus.
  QPalette palette = m_tree->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  m_tree->setPalette(palette);
  sourceEdit->setReadOnly(true);
  processedEdit->setReadOnly(true);
  // The mode radios and the tree radios are two groups: a radio pressed
  // again stays checked.
  for (auto pair : {std::pair{direct, compare}, std::pair{showSource, showProcessed}}) {
    auto* group = new QButtonGroup(this);
    group->addButton(pair.first), group->addButton(pair.second);
  }
  auto* modes = new QWidget(this);
  auto* modeRow = new QHBoxLayout(modes);
  modeRow->setContentsMargins(0, 0, 0, 0);
  direct->setParent(modes), compare->setParent(modes);
  modeRow->addWidget(direct), modeRow->addWidget(compare);
  grid->addWidget(modes, 0, 0, 1, 2);
  grid->addWidget(showSource, 1, 0, 1, 2);
  grid->addWidget(sourceEdit, 2, 0), grid->addWidget(sourceBrowse, 2, 1);
  grid->addWidget(showProcessed, 3, 0, 1, 2);
  grid->addWidget(processedEdit, 4, 0), grid->addWidget(processedBrowse, 4, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(expand), buttons->addWidget(collapse), buttons->addWidget(openFolder);
  grid->addLayout(buttons, 5, 0, 1, 2);
  grid->addWidget(m_tree, 6, 0, 1, 2);
  // Has to be checked before SetDirectMode runs below: that method would otherwise load the
  // processed folder through the window while this page is still being built.
  showProcessed->setChecked(true);
  direct->setChecked(true);

  // The radios are connected by clicked, which setChecked does not emit. Code can therefore check
  // a radio without starting a folder load or saving the configuration.
  connect(direct, &QRadioButton::clicked, this, [this] { OnModeRadio(true); });
  connect(compare, &QRadioButton::clicked, this, [this] { OnModeRadio(false); });
  connect(showSource, &QRadioButton::clicked, this, [this] { OnTreeRadio(false); });
  connect(showProcessed, &QRadioButton::clicked, this, [this] { OnTreeRadio(true); });
  connect(sourceBrowse, &QPushButton::clicked, this, [this] { ChooseFolder(false); });
  connect(processedBrowse, &QPushButton::clicked, this, [this] { ChooseFolder(true); });
  connect(expand, &QPushButton::clicked, m_tree, &QTreeWidget::expandAll);
  connect(collapse, &QPushButton::clicked, m_tree, &QTreeWidget::collapseAll);
  connect(openFolder, &QPushButton::clicked, this, [this] { OpenContainingFolder(); });
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
  SetDirectMode(true);
}

// Leaving compare mode while the source tree is on show checks the processed radio first and then
// loads that folder, because opening the first file depends on the radio. If the processed tree is
// already on show, nothing is read again.
void CManualDirPage::SetDirectMode(bool direct) {
  m_direct = direct;
  static_cast<QRadioButton*>(Control(direct ? kCtlDirect : kCtlCompare))->setChecked(true);
  for (int id : {kCtlShowSource, kCtlSourceEdit, kCtlSourceBrowse}) Control(id)->setVisible(!direct);
  if (direct && !ShowsProcessed()) {
    static_cast<QRadioButton*>(Control(kCtlShowProcessed))->setChecked(true);
    LoadFolderTree(m_window.Config().processedFolder, true, true);
  }
}

// An empty path, a path that is no directory or a failed search returns before the tree is
// touched. The error_code overload makes an unreadable path count as no directory instead of
// throwing.
void CManualDirPage::LoadFolderTree(const std::string& folder, bool processed, bool fill) {
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  CFileFinder& finder = processed ? m_processed : m_source;
  if (!finder.FindFiles(ImageExtensions(), folder)) return;
  finder.PruneEmptyFolders(finder.Root());
  // The review's results belong to the nodes: a new reading of the processed
  // folder (its radio pressed again) takes them anew.
  if (processed && m_window.ManualMode == kManualFromInspection) m_window.AttachInspectionResults();
  // Filling comes last because FillTree colours the items from the results attached just above.
  if (fill) FillTree(finder);
}

// Inserts folders before files, so that a file finds its parent's item in m_items. ClearTree ends
// by setting m_treeReady, which is why the flag is lowered again after that call and not before
// it.
void CManualDirPage::FillTree(const CFileFinder& finder) {
  ClearTree();
  m_treeReady = false;  // inserting opens nothing
  auto parentItem = [this, &finder](const FileTreeNode* node) -> QTreeWidgetItem* {
    // A null parent item means top level. This holds for direct children of the root, and also for
    // a node whose parent folder has no item in the map.
    if (!node->parent || node->parent == finder.Root()) return nullptr;
    auto it = m_items.find(node->parent);
    return it == m_items.end() ? nullptr : it->second;
  };
  // Links both directions: the item carries the node's address, and m_items leads from the node to
  // the item.
  auto insert = [this, &parentItem](const FileTreeNode* node) {
    QTreeWidgetItem* parent = parentItem(node);
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, Q(node->name));
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    m_items[node] = item;
  };
  auto shown = [this](const FileTreeNode* node) { return m_window.IsNodeShown(*node); };
  const auto& folders = finder.FolderList();
  // Starts at 1, so the finder's first folder entry gets no item. A folder is inserted when at
  // least one direct child is shown; with three children of which one passes the filter, it
  // appears.
  for (size_t i = 1; i < folders.size(); ++i) {
    const auto& children = folders[i]->children;
    if (std::any_of(children.begin(), children.end(), [&](const auto& child) { return shown(child.get()); }))
      insert(folders[i]);
  }
  const FileTreeNode* first = nullptr;
  for (const FileTreeNode* file : finder.FileList()) {
    if (!shown(file)) continue;
    insert(file);
    if (m_window.ManualMode == kManualFromInspection) {
      const DetectResultItem* result = AttachedResult(*file);
      // A file without an attached result is treated as passing and keeps the default text colour.
      ShowItemState(file, result ? result->manualproc : kManualPasses);
    }
    if (!first) first = file;
  }
  m_tree->expandAll();
  m_treeReady = true;
  // m_treeReady must be true by now, or OnSelectionChanged would ignore this selection and no file
  // would open. If the filter leaves no file, nothing is selected.
  if (first) SelectNode(first);
}

// Membership in m_items is the filter, so the list follows what FillTree inserted and does not ask
// the window again.
std::vector<FileTreeNode*> CManualDirPage::TreeFiles() {
  std::vector<FileTreeNode*> files;
  for (FileTreeNode* file : ShownFinder().FileList()) {
    if (m_items.count(file)) files.push_back(file);
  }
  return files;
}

// Locking checks the processed radio but loads nothing; the caller has to fill the tree. Unlocking
// enables the three controls again and leaves the radio as it is.
void CManualDirPage::LockFolderChoice(bool locked) {
  if (locked) ShowProcessedTree();
  for (int id : {kCtlDirect, kCtlCompare, kCtlProcessedBrowse}) Control(id)->setEnabled(!locked);
}

// Nodes without an item are ignored. States other than failing and processed store an invalid
// variant, which removes an earlier colour and brings back the tree's own text colour.
void CManualDirPage::ShowItemState(const FileTreeNode* node, int32_t manualproc) {
  const auto it = m_items.find(node);
  if (it == m_items.end()) return;
  const QColor colour = manualproc == kManualFails       ? ToQColor(kReviewFailingColour)
                        : manualproc == kManualProcessed ? ToQColor(kReviewProcessedColour)
                                                         : QColor();
  it->second->setData(0, Qt::ForegroundRole, colour.isValid() ? QVariant(colour) : QVariant());
}

// Clearing the widget can change its current item, so the flag is lowered to keep that from
// opening a file. The map is emptied along with the tree because its item pointers are dead once
// the tree has deleted them. LastSelectedNode returns null until another file is opened.
void CManualDirPage::ClearTree() {
  m_treeReady = false;
  m_lastSelected = nullptr;
  m_tree->clear();
  m_items.clear();
  m_treeReady = true;
}

void CManualDirPage::ShowProcessedTree() {
  static_cast<QRadioButton*>(Control(kCtlShowProcessed))->setChecked(true);
}

void CManualDirPage::ShowFolders(const std::string& processed, const std::string& source) {
  static_cast<QLineEdit*>(Control(kCtlProcessedEdit))->setText(Q(processed));
  static_cast<QLineEdit*>(Control(kCtlSourceEdit))->setText(Q(source));
}

bool CManualDirPage::ShowsProcessed() const {
  return static_cast<QRadioButton*>(Control(kCtlShowProcessed))->isChecked();
}

// Can return a folder as well as a file, unlike LastSelectedNode, which holds files only. The
// const_cast undoes the const under which the item stored the address.
FileTreeNode* CManualDirPage::SelectedNode() const {
  return const_cast<FileTreeNode*>(NodeOf(m_tree->currentItem()));
}

// A node without an item changes nothing. Selecting the item that is already current emits no
// change signal, so its file is not opened again.
void CManualDirPage::SelectNode(const FileTreeNode* node) {
  auto it = m_items.find(node);
  if (it != m_items.end()) m_tree->setCurrentItem(it->second);
}

// Looking the node up among the shown finder's files filters out folders and an empty selection,
// and also supplies the non-const pointer to keep. That pointer is stored before LoadFile, so code
// called from there already sees the new file.
void CManualDirPage::OnSelectionChanged() {
  if (!m_treeReady) return;
  const FileTreeNode* node = NodeOf(m_tree->currentItem());
  const auto& files = ShownFinder().FileList();
  const auto it = std::find(files.begin(), files.end(), node);
  if (it == files.end()) return;
  m_lastSelected = *it;
  m_window.LoadFile(node->fullPath, node->name, ShowsProcessed());
}

// For a selected folder this opens the folder above it, not the folder itself.
void CManualDirPage::OpenContainingFolder() {
  const FileTreeNode* node = SelectedNode();
  if (!node || !node->parent) return;
  ui::OpenInFileManager(node->parent->fullPath);
}

void CManualDirPage::ChooseFolder(bool processed) {
  ManualConfig& config = m_window.Config();
  // A reference into the window's configuration: assigning the chosen path below changes what
  // SaveManualConfig writes.
  std::string& stored = processed ? config.processedFolder : config.sourceFolder;
  stored.clear();
  std::filesystem::path chosen;
  if (!ui::ChooseFolder(&m_window, "请选择目录", {}, chosen)) return;
  stored = chosen.string();
  static_cast<QLineEdit*>(Control(processed ? kCtlProcessedEdit : kCtlSourceEdit))->setText(Q(stored));
  // Must precede the load. Filling selects the first file, and OnSelectionChanged searches the
  // finder this radio names; with the other radio checked, the new node would not be found and no
  // file would open.
  static_cast<QRadioButton*>(Control(processed ? kCtlShowProcessed : kCtlShowSource))->setChecked(true);
  LoadFolderTree(stored, processed, true);
  m_window.setFocus();
  m_window.SaveManualConfig();
}

// The pressed radio is already checked when this runs, so the first file is looked up in the right
// finder. Pressing the checked radio again reads its folder anew.
void CManualDirPage::OnTreeRadio(bool processed) {
  const ManualConfig& config = m_window.Config();
  LoadFolderTree(processed ? config.processedFolder : config.sourceFolder, processed, true);
}

// Handles the user's press: the page changes first, then the window's single or double view, then
// the choice is saved. SetDirectMode alone leaves the view and the saved configuration untouched.
void CManualDirPage::OnModeRadio(bool direct) {
  SetDirectMode(direct);
  m_window.SetSingleView(direct);
  m_window.SaveManualConfig();
}

}  // namespace velodoc
