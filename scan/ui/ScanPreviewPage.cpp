/*
 * Shows the scan folder as a tree and keeps four things in step: the finder's nodes, the tree
 * items, the file list and the map from node to item. A full fill rebuilds them from ScanFolder,
 * while an arriving page is slotted into the existing tree when it can be, with a full fill as the
 * fallback. Selection changes pass through SelectionChanged, which updates the path line and calls
 * the window's callbacks; two flags hold back all or part of that. Items carry raw node pointers,
 * so an item must not be used once its node is gone.
 */
#include "scan/ui/ScanPreviewPage.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/Files.h"
#include "platform/ui/UiServices.h"
#include "scan/ScanState.h"
#include "tools/RenameDlg.h"

namespace velodoc {

namespace {

// The item data slot for the node pointer; a role above Qt::UserRole cannot clash with the item's
// text or icon.
constexpr int kNodeRole = Qt::UserRole + 1;
const std::vector<std::string> kScanImageExtensions{"jpg", "tif", "tiff", "png"};

}  // namespace

CScanPreviewPage::CScanPreviewPage(QWidget* parent) : QWidget(parent) {
  setObjectName("CScanPreviewPage");
  auto* column = new QVBoxLayout(this);
  m_path = m_controls.Register(1000, new QLineEdit(this));
  m_path->setReadOnly(true);
  m_path->setAlignment(Qt::AlignRight);
  column->addWidget(m_path);
  auto* buttons = new QHBoxLayout;
  const std::pair<int, const char*> texts[] = {
      {5204, "+"},     {5205, "-"}, {5208, "打开所在文件夹"}, {1231, "刪除"}, {5210, "设置为扫描目录"},
      {1232, "重命名"}};
  for (const auto& [id, text] : texts)
    buttons->addWidget(m_controls.Register(id, new QPushButton(text, this)));
  column->addLayout(buttons);
  m_tree = m_controls.Register(1115, new QTreeWidget(this));
  m_tree->setHeaderHidden(true);
  m_tree->setUniformRowHeights(true);  // rows of one height: a long folder lays out quickly
  m_fileIcon = style()->standardIcon(QStyle::SP_FileIcon);  // one of each for every item
  m_folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
  column->addWidget(m_tree, 1);

  // The cast is unchecked, so an id given here must already be registered above as a button.
  auto on = [this](int id, void (CScanPreviewPage::*handler)()) {
    connect(static_cast<QPushButton*>(m_controls.Find(id)), &QPushButton::clicked, this, handler);
  };
  on(5204, &CScanPreviewPage::ExpandAll);
  on(5205, &CScanPreviewPage::CollapseAll);
  on(5208, &CScanPreviewPage::OpenContainingFolder);
  on(1231, &CScanPreviewPage::DeleteSelectedFile);
  on(5210, &CScanPreviewPage::SetAsScanFolder);
  on(1232, &CScanPreviewPage::RenameSelectedFile);
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
}

CScanPreviewPage::~CScanPreviewPage() = default;

void CScanPreviewPage::FillFolderTree(const std::string& select) {
  // Clearing changes the current item; the flag keeps SelectionChanged from acting on items that
  // are being removed.
  m_refilling = true;
  m_tree->clear();
  m_items.clear();
  m_files.clear();
  // Stays false on each early return below, so the next arriving page causes a full fill instead
  // of an insertion.
  m_filled = false;
  m_refilling = false;
  const std::string root = ScanGlobals().settings.ScanFolder;
  m_path->setText(QString::fromStdString(root));
  std::error_code ec;
  if (root.empty() || !fs::is_directory(PathFromUtf8(root), ec)) return;
  if (!m_finder.FindFiles(kScanImageExtensions, root)) return;
  m_filled = true;
  m_files = m_finder.FileList();

  QTreeWidgetItem* chosen = nullptr;
  for (FileTreeNode* folder : m_finder.FolderList()) {
    // The top node gets no item, which is why InsertItem puts its children at the root level.
    if (folder == m_finder.Root()) continue;
    QTreeWidgetItem* item = InsertItem(folder, -1);
    if (!select.empty() && folder->fullPath == select) chosen = item;
  }
  QTreeWidgetItem* file = nullptr;
  for (FileTreeNode* node : m_files) {
    QTreeWidgetItem* item = InsertItem(node, -1);
    if (!file) file = item;
    if (!chosen && !select.empty() && node->fullPath == select) chosen = item;
  }
  // A matching folder or file wins; otherwise the first file is taken, and with no files nothing
  // is selected.
  if (!chosen) chosen = file;
  if (chosen) m_tree->setCurrentItem(chosen);
}

// The item of a node under its parent's item (at the root level for the
// top node's children), at `index` among its siblings or last for -1.
QTreeWidgetItem* CScanPreviewPage::InsertItem(FileTreeNode* node, int index) {
  QTreeWidgetItem* parentItem = node->parent ? ItemOf(node->parent) : nullptr;
  auto* item = new QTreeWidgetItem;
  const bool folder = node->kind == kNodeFolder;
  item->setText(0, QString::fromStdString(node->name));
  item->setIcon(0, folder ? m_folderIcon : m_fileIcon);
  item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
  m_items[node] = item;
  const int count = parentItem ? parentItem->childCount() : m_tree->topLevelItemCount();
  // A position past the end is cut to the end: 7 among 3 siblings becomes 3.
  index = index < 0 ? count : std::min(index, count);
  if (parentItem)
    parentItem->insertChild(index, item);
  else
    m_tree->insertTopLevelItem(index, item);
  return item;
}

void CScanPreviewPage::AddArrivedFile(const std::string& path, bool refill) {
  // While quiet, a new selection still updates the path line and may set the target folder, but
  // onShowSelected is not called.
  m_quiet = true;
  if (refill || !AddToTree(path)) FillFolderTree(path);
  m_quiet = false;
}

// The new file's node and item go where a fill would put them: among the
// files in the walk's order, and among its siblings' items after the
// folders, by name; folders it brings along likewise.
bool CScanPreviewPage::AddToTree(const std::string& path) {
  // Insertion works only on a tree whose last fill succeeded and whose folder is still ScanFolder;
  // false makes the caller refill.
  if (!m_filled || m_finder.RootPath() != ScanGlobals().settings.ScanFolder) return false;
  FileTreeNode* node = m_finder.AddFile(path);
  if (!node) return false;
  if (QTreeWidgetItem* item = ItemOf(node)) {  // a page scanned again over its file
    m_tree->setCurrentItem(item);
    return true;
  }
  std::vector<FileTreeNode*> added{node};
  // Climbs until a folder that already has an item, or the top node. For a new a/b/1.jpg with
  // neither folder shown, the list is 1.jpg, b, a.
  for (FileTreeNode* f = node->parent; f && f != m_finder.Root() && !ItemOf(f); f = f->parent)
    added.push_back(f);
  // Walked backwards so that the outermost folder comes first: InsertItem looks up the parent's
  // item and would put the node at the root level without it.
  for (auto it = added.rbegin(); it != added.rend(); ++it) {
    FileTreeNode* n = *it;
    const bool folder = n->kind == kNodeFolder;
    int index = 0;
    for (const auto& sibling : n->parent->children) {
      const bool siblingFolder = sibling->kind == kNodeFolder;
      // Counts the siblings that come before the node. For a file these are all folders and the
      // files with smaller names: with folders A and B and files 1.jpg and 3.jpg, 2.jpg gets index
      // 3. For a folder only folders with smaller names count.
      if (sibling.get() != n && (siblingFolder != folder ? siblingFolder : sibling->name < n->name)) ++index;
    }
    InsertItem(n, index);
  }
  // Finds the first file that the new one precedes, which keeps the list in walk order; with none,
  // the file goes to the end.
  const auto at = std::find_if(m_files.begin(), m_files.end(),
                               [node](const FileTreeNode* f) { return CFileFinder::WalkOrderLess(node, f); });
  m_files.insert(at, node);
  m_tree->setCurrentItem(ItemOf(node));
  return true;
}

// Counts sub-folders as well as files, but nothing deeper; `count` is left untouched when the
// result is false.
bool CScanPreviewPage::EntriesIn(const std::string& folder, int& count) const {
  const FileTreeNode* node = m_filled ? m_finder.FindNode(folder) : nullptr;
  if (!node || node->kind != kNodeFolder) return false;
  count = static_cast<int>(node->children.size());
  return true;
}

FileTreeNode* CScanPreviewPage::NodeOf(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  return reinterpret_cast<FileTreeNode*>(item->data(0, kNodeRole).value<quintptr>());
}

QTreeWidgetItem* CScanPreviewPage::ItemOf(const FileTreeNode* node) const {
  auto it = m_items.find(node);
  return it == m_items.end() ? nullptr : it->second;
}

FileTreeNode* CScanPreviewPage::SelectedNode() const {
  return NodeOf(m_tree->currentItem());
}

std::string CScanPreviewPage::SelectedFilePath() const {
  const FileTreeNode* node = SelectedNode();
  return node && node->kind != kNodeFolder ? node->fullPath : std::string();
}

void CScanPreviewPage::SelectionChanged() {
  if (m_refilling) return;
  FileTreeNode* node = SelectedNode();
  if (!node) return;
  m_path->setText(QString::fromStdString(node->fullPath));
  if (onShowSelected && !m_quiet) onShowSelected(node->fullPath);
  // With this setting on, each selection handled here also moves the scan target, including that
  // of an arriving page.
  if (ScanGlobals().settings.ScanToSelectedFolder) SetAsScanFolder();
}

void CScanPreviewPage::ExpandAll() {
  m_tree->expandAll();
}

void CScanPreviewPage::CollapseAll() {
  m_tree->collapseAll();
}

// For a folder, too, it is the parent that opens; an empty folder opens nothing.
void CScanPreviewPage::OpenContainingFolder() {
  const FileTreeNode* node = SelectedNode();
  if (!node || !node->parent) return;
  if (node->kind == kNodeFolder && node->children.empty()) return;
  ui::Services().OpenInFileManager(PathFromUtf8(node->parent->fullPath));
}

void CScanPreviewPage::DeleteSelectedFile() {
  QTreeWidgetItem* item = m_tree->currentItem();
  FileTreeNode* node = NodeOf(item);
  if (!node || node->kind == kNodeFolder) return;
  std::error_code ec;
  fs::remove(PathFromUtf8(node->fullPath), ec);
  // The node is deleted last, because the map, the file list and the item all refer to it by
  // pointer.
  m_items.erase(node);
  std::erase(m_files, node);
  // Deleting the current item makes Qt choose another; the flag keeps that change from being
  // handled as a user's choice.
  m_refilling = true;
  delete item;
  m_refilling = false;
  m_finder.DeleteNode(node);
}

// Passes on the target as a path relative to ScanFolder, using a file's own folder. With
// ScanFolder /scan, a file in /scan/a/b gives a/b, and one directly in /scan gives an empty
// string.
void CScanPreviewPage::SetAsScanFolder() {
  const FileTreeNode* node = SelectedNode();
  if (!node || !mainWindowPresent) return;
  std::string path;
  if (node->kind == kNodeFolder) {
    path = node->fullPath;
  } else {
    if (!node->parent) return;
    path = node->parent->fullPath;
  }
  const std::string& root = ScanGlobals().settings.ScanFolder;
  std::string result;
  if (!root.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0)
    result = path.substr(root.size() + 1);
  if (onSetSubFolder) onSetSubFolder(result);
}

// Works on files only; unless the dialog is accepted, nothing changes here. The rename gets both
// node and item, since each holds the name.
void CScanPreviewPage::RenameSelectedFile() {
  QTreeWidgetItem* item = m_tree->currentItem();
  FileTreeNode* node = NodeOf(item);
  if (!node || node->kind == kNodeFolder || !mainWindowPresent) return;
  CRenameDlg dlg(this);
  dlg.m_oldName = node->name;
  dlg.m_parentNode = node->parent;
  if (dlg.DoModal() != QDialog::Accepted) return;
  RenameTreeItemShown(this, *node, item, dlg.m_newName);
}

}  // namespace velodoc
