/*
 * Select takes the chosen node's folder apart into m_entries, a plan function turns those entries
 * into name pairs, and Carry hands the pairs to the executor. Whatever may have changed the disk
 * is followed by Load, which builds the tree afresh and leaves nothing selected. The selection
 * points into the finder's tree, so node pointers taken before a Load must not be used after it.
 */
#include "tools/BatchRenameModel.h"

#include "core/Files.h"
#include "core/PathText.h"

namespace velodoc {

const std::vector<std::string>& BatchRenameExtensions() {
  static const std::vector<std::string> extensions = {"jpg", "tif", "tiff", "png"};
  return extensions;
}

std::vector<RecoveryOutcome> BatchRenameModel::Load(const std::string& folder) {
  // The selection goes first because FindFiles replaces the nodes it points at; the sub-page
  // setting is passed through unchanged.
  Select(nullptr, m_allowSubPages);
  m_folderPath = folder;
  std::vector<RecoveryOutcome> recovered;
  m_finder.FindFiles(BatchRenameExtensions(), folder);
  for (const FileTreeNode* node : m_finder.FolderList()) {
    const RecoveryOutcome outcome = RecoverInterruptedRename(PathFromUtf8(node->fullPath), *m_ops);
    if (outcome != RecoveryOutcome::kNothing) recovered.push_back(outcome);
  }
  // A recovery may have renamed files, so the first listing no longer matches the disk.
  if (!recovered.empty()) m_finder.FindFiles(BatchRenameExtensions(), folder);
  m_finder.PruneEmptyFolders(m_finder.Root());
  ++m_generation;
  return recovered;
}

FileTreeNode* BatchRenameModel::FirstFile() const {
  return m_finder.FileList().empty() ? nullptr : m_finder.FileList().front();
}

FileTreeNode* BatchRenameModel::Child(const FileTreeNode* folder, const std::string& name) {
  if (!folder) return nullptr;
  for (const auto& child : folder->children) {
    if (child->name == name) return child.get();
  }
  return nullptr;
}

void BatchRenameModel::Select(FileTreeNode* node, bool allowSubPages) {
  m_allowSubPages = allowSubPages;
  m_selected = node;
  m_folderNode = nullptr;
  m_startIndex = 0;
  m_entries.clear();
  if (!node) return;
  if (node->kind == kNodeFolder) {
    m_folderNode = node;
  } else {
    m_folderNode = node->parent;
    if (!m_folderNode) return;
    for (size_t i = 0; i < m_folderNode->children.size(); ++i) {
      if (m_folderNode->children[i].get() == node) m_startIndex = i;
    }
  }
  // Subfolders get entries too, which keeps m_entries parallel to the children: a file that is the
  // third child has start index 2.
  for (const auto& child : m_folderNode->children) {
    RenumberEntry e = ParseName(child->name, allowSubPages);
    e.isFolder = child->kind == kNodeFolder;
    m_entries.push_back(std::move(e));
  }
}

std::string BatchRenameModel::CurrentFolderName() const {
  if (!m_folderNode) return {};
  return m_folderNode->parent ? m_folderNode->name : GetFileNameFromPath(m_folderPath);
}

std::string BatchRenameModel::Carry(RenamePlan plan) {
  if (!plan.refusal.empty()) return plan.refusal;
  // m_folderNode is used without a test, so both callers check it first.
  const RenameResult result = ExecuteRenamePlan(PathFromUtf8(m_folderNode->fullPath), plan.pairs, *m_ops);
  // A refused plan touched nothing: the window stays as it is.
  if (result.outcome == RenameOutcome::kClash || result.outcome == RenameOutcome::kBadName)
    return result.Message();
  const bool subPages = m_allowSubPages;
  Load(m_folderPath);
  Select(FirstFile(), subPages);
  return result.Message();
}

std::string BatchRenameModel::Renumber(const std::string& typed) {
  // The typed text is checked before the selection, as the button does.
  RenamePlan plan = PlanRenumber(m_entries, m_startIndex, typed);
  if (!plan.refusal.empty() || !m_folderNode) return plan.refusal;
  return Carry(std::move(plan));
}

// Without a current folder the typed text is not even checked, unlike in Renumber.
std::string BatchRenameModel::ChangePrefix(const std::string& typed) {
  if (!m_folderNode) return {};
  return Carry(PlanPrefix(m_entries, typed));
}

}  // namespace velodoc
