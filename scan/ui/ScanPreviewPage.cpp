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
  column->addWidget(m_tree, 1);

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
  m_refilling = true;
  m_tree->clear();
  m_items.clear();
  m_files.clear();
  m_refilling = false;
  const std::string root = ScanGlobals().settings.ScanFolder;
  m_path->setText(QString::fromStdString(root));
  std::error_code ec;
  if (root.empty() || !fs::is_directory(PathFromUtf8(root), ec)) return;
  if (!m_finder.FindFiles(kScanImageExtensions, root)) return;
  m_files = m_finder.FileList();

  auto insert = [this](FileTreeNode* node, int icon) {
    QTreeWidgetItem* parentItem = node->parent ? ItemOf(node->parent) : nullptr;
    auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
    item->setText(0, QString::fromStdString(node->name));
    item->setIcon(0, style()->standardIcon(icon ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
    m_items[node] = item;
    return item;
  };
  QTreeWidgetItem* chosen = nullptr;
  for (FileTreeNode* folder : m_finder.FolderList()) {
    if (folder == m_finder.Root()) continue;
    QTreeWidgetItem* item = insert(folder, 1);
    if (!select.empty() && folder->fullPath == select) chosen = item;
  }
  QTreeWidgetItem* file = nullptr;
  for (FileTreeNode* node : m_files) {
    QTreeWidgetItem* item = insert(node, 0);
    if (!file) file = item;
    if (!chosen && !select.empty() && node->fullPath == select) chosen = item;
  }
  if (!chosen) chosen = file;
  if (chosen) m_tree->setCurrentItem(chosen);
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
  if (onShowSelected) onShowSelected(node->fullPath);
  if (ScanGlobals().settings.ScanToSelectedFolder) SetAsScanFolder();
}

void CScanPreviewPage::ExpandAll() {
  m_tree->expandAll();
}

void CScanPreviewPage::CollapseAll() {
  m_tree->collapseAll();
}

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
  m_items.erase(node);
  std::erase(m_files, node);
  m_refilling = true;
  delete item;
  m_refilling = false;
  m_finder.DeleteNode(node);
}

void CScanPreviewPage::SetAsScanFolder() {
  const FileTreeNode* node = SelectedNode();
  if (!node) return;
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

void CScanPreviewPage::RenameSelectedFile() {
  QTreeWidgetItem* item = m_tree->currentItem();
  FileTreeNode* node = NodeOf(item);
  if (!node || node->kind == kNodeFolder) return;
  CRenameDlg dlg(this);
  dlg.m_oldName = node->name;
  dlg.m_parentNode = node->parent;
  if (dlg.DoModal() != QDialog::Accepted) return;
  RenameTreeItemShown(this, *node, item, dlg.m_newName);
}

}  // namespace velodoc
