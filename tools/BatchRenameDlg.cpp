/*
 * Shows the files of a chosen folder as a tree and renames them, as a group by number or prefix,
 * or singly by hand. Choosing a folder loads the model, and ShowTree mirrors its nodes into tree
 * items, with m_nodes leading from an item back to its node. Selecting an item makes the model
 * determine the group it belongs to, and the counts fill the boxes on the right. Group operations
 * run inside the model; a changed generation number afterwards means that the nodes are new and
 * the tree must be rebuilt.
 */
#include "tools/BatchRenameDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Files.h"
#include "platform/ui/UiServices.h"
#include "platform/ui/WindowLooks.h"
#include "tools/RenameDlg.h"

namespace velodoc {

using ui::U;

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

CBatchRenameDlg::CBatchRenameDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("CBatchRenameDlg");
  setWindowTitle(U("批量重命名"));
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);
  ui::UseDialogFont(*this);
  // Both helpers create a control and register it under its number, which is how the rest of the
  // class finds it again.
  auto edit = [this](int id, bool readOnly) {
    auto* e = m_controls.Register(id, new QLineEdit(this));
    e->setReadOnly(readOnly);
    return e;
  };
  auto button = [this](int id, const char* text) {
    return m_controls.Register(id, ui::PlainButton(*this, text));
  };

  auto* root = new QVBoxLayout(this);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(new QLabel(U("要处理的目录："), this));
  m_folderEdit = edit(1000, true);
  folderRow->addWidget(m_folderEdit, 1);
  // The call to button() inside connect creates the control, so this line must come before the
  // Find(3) that places it in the row.
  connect(button(3, "选择..."), &QPushButton::clicked, this, [this] { OnChooseFolder(); });
  folderRow->addWidget(m_controls.Find(3));
  root->addLayout(folderRow);

  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  m_tree = m_controls.Register(1367, new QTreeWidget(this));
  m_tree->setHeaderHidden(true);
  m_tree->setMinimumSize(260, 360);
  // The signal also fires when code clears the tree or sets the current item, not only on a click,
  // so m_nodes must be in order before either is done.
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnTreeSelChanged(); });
  left->addWidget(m_tree, 1);
  auto* treeButtons = new QHBoxLayout;
  connect(button(1380, "打开所在文件夹"), &QPushButton::clicked, this, [this] { OnOpenFolder(); });
  connect(button(1377, "重命名选中文件"), &QPushButton::clicked, this, [this] { OnRenameSelected(); });
  treeButtons->addWidget(m_controls.Find(1380));
  treeButtons->addWidget(m_controls.Find(1377));
  left->addLayout(treeButtons);
  body->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(U("适合情况: 前缀+数字序号 命名。如  00001.jpg  档案000012.jpg"), this));
  m_subPages = m_controls.Register(5186, new QCheckBox(U("允许副页"), this));
  // The box is hidden, yet its state is still read and handed to the model at each selection.
  m_subPages->setVisible(false);
  auto* subPagesHelp = new QLabel(U("格式为文件后加 -1 -2 这样的后缀，如 档案000012-1.jpg"), this);
  subPagesHelp->setVisible(false);

  auto* renumberGroup = new QGroupBox(U("修改序号"), this);
  auto* g1 = new QGridLayout(renumberGroup);
  // Looks the field up by number, so it must be registered before its row is added. A null last
  // text leaves the third column empty.
  auto row = [this](QGridLayout* grid, int r, const char* before, int id, const char* after) {
    grid->addWidget(new QLabel(U(before), this), r, 0);
    grid->addWidget(m_controls.Find(id), r, 1);
    if (after) grid->addWidget(new QLabel(U(after), this), r, 2);
  };
  // These fields only display what the model found; 1372 is the one in this group that the user
  // types into.
  for (int id : {1369, 1370, 1379, 1111}) edit(id, true);
  edit(1372, false);
  row(g1, 0, "从", 1369, "开始，");
  row(g1, 1, "共", 1370, "张需要重命名");
  row(g1, 2, "有", 1379, "张不符合格式，将不会被处理");
  row(g1, 3, "起始序号为：", 1111, nullptr);
  row(g1, 4, "修改为：", 1372, nullptr);
  m_renumber = button(1375, "开始处理");
  g1->addWidget(m_renumber, 5, 1);
  connect(m_renumber, &QPushButton::clicked, this, [this] { OnRenumber(); });
  right->addWidget(renumberGroup);

  auto* prefixGroup = new QGroupBox(U("修改或增加前缀"), this);
  auto* g2 = new QGridLayout(prefixGroup);
  for (int id : {1373, 1371, 1381}) edit(id, true);
  edit(1378, false);
  row(g2, 0, "重命名", 1373, "下的所有文件,");
  row(g2, 1, "共", 1371, "张");
  row(g2, 2, "有", 1381, "张不符合格式，将不会被处理");
  row(g2, 3, "新的前缀", 1378, nullptr);
  auto* prefixButton = button(1368, "开始处理");
  g2->addWidget(prefixButton, 4, 1);
  connect(prefixButton, &QPushButton::clicked, this, [this] { OnChangePrefix(); });
  right->addWidget(prefixGroup);
  right->addStretch(1);
  body->addLayout(right);
  root->addLayout(body, 1);
  setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
}

CBatchRenameDlg::~CBatchRenameDlg() = default;

QWidget* CBatchRenameDlg::Control(int id) const {
  return m_controls.Find(id);
}

int CBatchRenameDlg::DoModal() {
  // The reset runs before each showing, so a dialog object that is opened again starts with an
  // empty tree and empty fields.
  OnInitDialog();
  return exec();
}

void CBatchRenameDlg::OnInitDialog() {
  // Only the shown text is cleared. m_folder keeps its value, so the chooser is still given the
  // last folder.
  m_folderEdit->clear();
  // Emptied before the tree: clearing the tree can report a selection change, and with no entries
  // left NodeOf returns null instead of an old node.
  m_nodes.clear();
  m_tree->clear();
  m_shownGeneration = -1;
  m_model.Select(nullptr, false);
  for (int id : {1369, 1370, 1379, 1111, 1372, 1373, 1371, 1381, 1378})
    static_cast<QLineEdit*>(m_controls.Find(id))->clear();
  // An earlier selection whose start file had no number may have left the button disabled.
  m_renumber->setEnabled(true);
}

void CBatchRenameDlg::OnChooseFolder() {
  std::filesystem::path chosen;
  // Cancelling leaves the folder, its text and the tree as they were.
  if (!ui::ChooseFolder(this, "请选择目录", m_folder, chosen)) return;
  m_folder = chosen;
  m_folderEdit->setText(Q(PathToUtf8(chosen)));
  FillTree(m_folder);
}

void CBatchRenameDlg::FillTree(const std::filesystem::path& folder) {
  m_nodes.clear();
  m_tree->clear();  // clears the selection: the groups keep their texts
  std::error_code ec;
  // With the error code, exists does not throw; a folder that cannot be examined counts as absent
  // and the tree stays empty.
  if (folder.empty() || !std::filesystem::exists(folder, ec)) return;
  // Load can return several recovery outcomes. Each gets its own message, and the tree is filled
  // only after the last one is dismissed.
  for (const RecoveryOutcome outcome : m_model.Load(PathToUtf8(folder)))
    ui::MessageBox(this, RecoveryMessage(outcome), ui::kCaptionNotice, ui::MB_OK);
  ShowTree();
}

void CBatchRenameDlg::ShowTree() {
  m_nodes.clear();
  m_tree->clear();
  m_shownGeneration = m_model.Generation();
  if (!m_model.Root()) return;
  // Leads from node to item, the reverse of m_nodes, and is needed only while the tree is being
  // built.
  std::map<const FileTreeNode*, QTreeWidgetItem*> items;
  auto add = [&](FileTreeNode* node, QStyle::StandardPixmap icon) {
    // A node whose parent has no item goes to the top level. Parents must therefore be added
    // before their children, or a nested folder would lose its place.
    auto it = items.find(node->parent);
    auto* item = it == items.end() ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(it->second);
    item->setText(0, Q(node->name));
    item->setIcon(0, style()->standardIcon(icon));
    items[node] = item;
    m_nodes[item] = node;
  };
  const auto& folders = m_model.Finder().FolderList();
  // Entry 0 gets no item, so whatever lies directly in it appears at the top level. With folders a
  // and a/b below it, a is a top item and b hangs under a.
  for (size_t i = 1; i < folders.size(); ++i) add(folders[i], QStyle::SP_DirIcon);
  for (FileTreeNode* file : m_model.Finder().FileList()) add(file, QStyle::SP_FileIcon);
  if (FileTreeNode* first = m_model.FirstFile()) {
    QTreeWidgetItem* item = items[first];
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
    // Comes last because it triggers OnTreeSelChanged, which needs m_nodes filled to find the node
    // and show its group.
    m_tree->setCurrentItem(item);  // a selection change
  }
}

FileTreeNode* CBatchRenameDlg::NodeOf(QTreeWidgetItem* item) const {
  auto it = m_nodes.find(item);
  // A null item, as when nothing is selected, is simply not found and gives null.
  return it == m_nodes.end() ? nullptr : it->second;
}

QTreeWidgetItem* CBatchRenameDlg::ItemOf(const FileTreeNode* node) const {
  // The map is keyed by item, so this direction needs a walk through the entries; null means that
  // the node is not shown.
  for (const auto& [item, shown] : m_nodes) {
    if (shown == node) return item;
  }
  return nullptr;
}

void CBatchRenameDlg::OnTreeSelChanged() {
  FileTreeNode* node = NodeOf(m_tree->currentItem());
  if (!node) {
    m_model.Select(nullptr, m_subPages->isChecked());
    return;
  }
  // Must precede the reads below, since the counts, entries and start index describe the selected
  // group.
  m_model.Select(node, m_subPages->isChecked());
  const RenameGroupCounts counts = m_model.Counts();
  const auto& entries = m_model.Entries();
  // The start index is checked against the list, so a group without a start entry shows an empty
  // name. The start number goes into both 1111 and 1372, which gives the user a value to edit.
  auto set = [this](int id, const std::string& text) {
    static_cast<QLineEdit*>(m_controls.Find(id))->setText(Q(text));
  };
  set(1369, m_model.StartIndex() < entries.size() ? entries[m_model.StartIndex()].name : std::string());
  set(1370, std::to_string(counts.fromStart));
  set(1379, std::to_string(counts.fromStartWithoutNumber));
  set(1111, counts.startNumber);
  set(1372, counts.startNumber);
  // Renumbering counts on from the start file, so the button is off when that file has no number.
  m_renumber->setEnabled(counts.startHasNumber);
  set(1373, m_model.CurrentFolderName());
  set(1371, std::to_string(counts.all));
  set(1381, std::to_string(counts.allWithoutNumber));
}

void CBatchRenameDlg::RunOperation(int editId,
                                   std::string (BatchRenameModel::*operation)(const std::string&)) {
  // Read before the operation, because the operation itself may change it.
  const int generation = m_model.Generation();
  const std::string typed = static_cast<QLineEdit*>(m_controls.Find(editId))->text().toStdString();
  const std::string text = (m_model.*operation)(typed);
  // An empty result means that there is nothing to report.
  if (!text.empty()) ui::MessageBox(this, text, ui::kCaptionNotice, ui::MB_OK);
  // After a run that touched the disk the model holds a new tree.
  if (m_model.Generation() != generation) ShowTree();
}

void CBatchRenameDlg::OnRenumber() {
  RunOperation(1372, &BatchRenameModel::Renumber);
}

void CBatchRenameDlg::OnChangePrefix() {
  RunOperation(1378, &BatchRenameModel::ChangePrefix);
}

void CBatchRenameDlg::OnRenameSelected() {
  QTreeWidgetItem* item = m_tree->currentItem();
  FileTreeNode* node = NodeOf(item);
  // Only files can be renamed here; a folder or an empty selection is ignored.
  if (!node || node->kind == kNodeFolder) return;
  CRenameDlg dialog(this);
  // The old name and the parent must be set before the dialog is shown, and the new name is used
  // only after it was accepted.
  dialog.m_oldName = node->name;
  dialog.m_parentNode = node->parent;
  if (dialog.DoModal() != QDialog::Accepted) return;
  RenameTreeItemShown(this, *node, item, dialog.m_newName);
}

void CBatchRenameDlg::OnOpenFolder() {
  const FileTreeNode* node = NodeOf(m_tree->currentItem());
  if (!node || !node->parent) return;
  // A folder item opens the folder that holds it, a file item its own.
  ui::OpenInFileManager(PathFromUtf8(node->parent->fullPath));
}

}  // namespace velodoc
