/*
 * Lists folders from disk into a tree of nodes and answers questions about it. The walk starts at
 * the root and uses the folder list as its queue: reading a folder makes nodes for its accepted
 * entries, and each new folder node joins the end of that queue. The tree owns the nodes, while
 * the two lists hold plain pointers to them, so freeing nodes affects what may still be read from
 * the lists. Later edits add or delete single nodes and refresh the parent's page counters.
 * Lookup, adding and order comparison rely on siblings staying in byte order.
 */
#include "app/FileFinder.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <system_error>

#include "core/Files.h"

namespace velodoc {

namespace {

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for a negative char, which a byte of a UTF-8 name can
  // be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

void SetPageCounters(FileTreeNode& node) {
  const size_t n = node.children.size();
  node.pageFlag = n > 0 ? 1 : 0;
  // Rounds up to groups of five: 5 children give 9 / 5 = 1, 6 give 10 / 5 = 2, and none gives 0.
  node.pageCount = static_cast<int32_t>((n + 4) / 5);
}

enum class EntryType { kSkip, kFolder, kFile };

struct FolderEntry {
  std::string name;
  EntryType type;
};

// The entries of one folder in byte order of their names. A folder that cannot
// be listed gives what could be read before the failure (usually nothing).
std::vector<FolderEntry> ListFolder(const std::string& path) {
  std::vector<FolderEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(PathFromUtf8(path), ec);
  if (ec) return entries;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    EntryType type = EntryType::kSkip;
    // Kept apart from the iterator's error, so an entry whose status cannot be read is merely
    // skipped and the listing goes on.
    std::error_code sec;
    // The status of the entry itself, not of a link's target; otherwise a link to a folder would
    // look like a folder and could lead the walk in circles.
    const fs::file_status own = entry.symlink_status(sec);
    if (!sec) {
      if (fs::is_directory(own)) {
        type = EntryType::kFolder;
      } else if (fs::is_regular_file(own)) {
        type = EntryType::kFile;
      } else if (fs::is_symlink(own)) {
        // Links to folders are not followed; a link to a regular file is a file.
        const fs::file_status target = entry.status(sec);
        if (!sec && fs::is_regular_file(target)) type = EntryType::kFile;
      }
    }
    entries.push_back({PathToUtf8(entry.path().filename()), type});
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace

FileTreeNode::~FileTreeNode() {
  // Free the subtree breadth-first so that a deep tree needs no stack.
  std::vector<std::unique_ptr<FileTreeNode>> pending = std::move(children);
  while (!pending.empty()) {
    std::unique_ptr<FileTreeNode> node = std::move(pending.back());
    pending.pop_back();
    // The children move out before the node dies at the end of this round, so its own destructor
    // finds nothing to free and the calls do not nest.
    for (auto& child : node->children) pending.push_back(std::move(child));
    node->children.clear();
  }
}

int32_t FileKindOfExtension(const std::string& extension) {
  const std::string e = Lower(extension);
  auto in = [&e](std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&e](const char* x) { return e == x; });
  };
  if (e == "exe") return kNodeExecutable;
  if (e == "txt") return kNodeText;
  if (in({"bmp", "jpg", "ico", "png", "jpeg", "psd", "gif"})) return kNodePicture;
  if (in({"mp3", "wma", "wav", "ac3", "aac", "mp1", "mp2", "mpa"})) return kNodeAudio;
  if (in({"avi", "wmv", "asf", "mp4", "mpg", "dat", "divx", "3gp", "mov", "mpeg"})) return kNodeVideo;
  return kNodeOther;
}

std::string FileExtensionOf(const std::string& name) {
  // A name without a dot is its own extension, so a file called just "mp3" matches the list entry
  // "mp3".
  if (name.find('.') == std::string::npos) return name;
  return SplitFileName(name).second;
}

const char* GetStorageCardName() {
  return "Storage Card";
}

bool CFileFinder::FindFiles(const std::vector<std::string>& extensions, const std::string& root) {
  m_extensions = extensions;
  m_rootPath = root;
  return BuildTree();
}

bool CFileFinder::BuildTree() {
  if (m_extensions.empty()) return false;
  // The lists point into the old tree, so they are emptied before its nodes are freed.
  m_fileList.clear();
  m_folderList.clear();
  m_root.reset();
  m_nPageCount = 0;
  m_nPageFlag = 0;
  m_root = std::make_unique<FileTreeNode>();
  m_root->kind = kNodeFolder;
  m_root->locationClass = 0;
  m_root->depth = 0;
  m_root->fullPath = m_rootPath;
  m_root->name = "root";
  WalkFolders(m_root.get());
  return true;
}

void CFileFinder::WalkFolders(FileTreeNode* root) {
  // The loop below goes by index because ScanFolder appends to this list, and a reallocation would
  // invalidate iterators.
  m_folderList.assign(1, root);
  // The folder list is the queue of the walk: it grows while it is read.
  for (size_t i = 0; i < m_folderList.size(); ++i) ScanFolder(m_folderList[i]);
  const size_t files = m_fileList.size();
  m_nPageFlag = files > 0 ? 1 : 0;
  m_nPageCount = static_cast<int32_t>((files + 4) / 5);
}

bool CFileFinder::ExtensionListed(const std::string& extension) const {
  return std::any_of(m_extensions.begin(), m_extensions.end(),
                     [&extension](const std::string& e) { return EqualsIgnoringCase(e, extension); });
}

void CFileFinder::ScanFolder(FileTreeNode* node) {
  // The scanned mark keeps a folder from being read twice, which would free its children while the
  // lists still point to them.
  if (!node || node->kind != kNodeFolder || node->scanned) return;
  node->children.clear();
  for (const FolderEntry& entry : ListFolder(node->fullPath)) {
    if (entry.type == EntryType::kSkip || entry.name.empty() || entry.name[0] == '.') continue;
    const bool folder = entry.type == EntryType::kFolder;
    if (!folder && !ExtensionListed(FileExtensionOf(entry.name))) continue;
    // Using the current child count as the index appends, which keeps the children in the order
    // ListFolder sorted them.
    FileTreeNode* raw = MakeChild(node, entry.name, folder, node->children.size());
    (folder ? m_folderList : m_fileList).push_back(raw);
  }
  SetPageCounters(*node);
  node->scanned = 1;
}

FileTreeNode* CFileFinder::MakeChild(FileTreeNode* node, const std::string& name, bool folder, size_t index) {
  auto child = std::make_unique<FileTreeNode>();
  if (folder) {
    child->kind = kNodeFolder;
    // Only a direct child of the root gets its class from its name; everything deeper inherits. A
    // folder "USB Disk" inside a class 3 folder is therefore class 3, and a file directly in the
    // root is 3 as well.
    if (node->locationClass == 0) {
      child->locationClass = EqualsIgnoringCase(name, GetStorageCardName()) ? 2
                             : EqualsIgnoringCase(name, "USB Disk")         ? 1
                                                                            : 3;
    } else {
      child->locationClass = node->locationClass;
    }
  } else {
    child->kind = FileKindOfExtension(FileExtensionOf(name));
    child->locationClass = node->locationClass == 0 ? 3 : node->locationClass;
  }
  child->depth = node->depth + 1;
  child->parent = node;
  child->fullPath = node->fullPath + "/" + name;
  child->name = name;
  // Taken before the move empties the unique_ptr. The node stays at this address even when the
  // vector of siblings shifts or grows.
  FileTreeNode* raw = child.get();
  node->children.insert(node->children.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
  return raw;
}

bool CFileFinder::NamesBelowRoot(const std::string& path, std::vector<std::string>& names) const {
  names.clear();
  if (!m_root) return false;
  const std::string& root = m_root->fullPath;
  // The size test comes first so that the character behind the prefix exists. That character must
  // be a slash: with root "/data/in", the path "/data/input/x" has "p" there and is refused.
  if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/')
    return false;
  for (size_t from = root.size() + 1; from <= path.size();) {
    size_t end = path.find('/', from);
    if (end == std::string::npos) end = path.size();
    // Empty pieces from doubled or trailing slashes are dropped. The root's path with only a slash
    // behind it gives true with no names, which is why the callers also test for an empty list.
    if (end > from) names.push_back(path.substr(from, end - from));
    from = end + 1;
  }
  return true;
}

FileTreeNode* CFileFinder::FindNode(const std::string& path) const {
  if (m_root && path == m_root->fullPath) return m_root.get();
  std::vector<std::string> names;
  if (!NamesBelowRoot(path, names) || names.empty()) return nullptr;
  FileTreeNode* node = m_root.get();
  // Goes down one level per name, matching case exactly, unlike the extension test.
  for (const std::string& name : names) {
    const auto& children = node->children;
    const auto it =
        std::find_if(children.begin(), children.end(), [&](const auto& c) { return c->name == name; });
    if (it == children.end()) return nullptr;
    node = it->get();
  }
  return node;
}

FileTreeNode* CFileFinder::AddFile(const std::string& path) {
  std::vector<std::string> names;
  // The empty test must precede names.back(), which is undefined on an empty vector.
  if (!NamesBelowRoot(path, names) || names.empty() || !ExtensionListed(FileExtensionOf(names.back())))
    return nullptr;
  FileTreeNode* node = m_root.get();
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const bool folder = i + 1 < names.size();
    if (name[0] == '.' || node->kind != kNodeFolder) return nullptr;
    auto& children = node->children;
    const auto same =
        std::find_if(children.begin(), children.end(), [&](const auto& c) { return c->name == name; });
    if (same != children.end()) {
      // A name already present must be a folder on the way and a file at the end; the tree never
      // holds both under one name.
      if (((*same)->kind == kNodeFolder) != folder) return nullptr;
      node = same->get();
      continue;
    }
    // Before the first child named after it: the walk lists names in byte order.
    const auto next =
        std::find_if(children.begin(), children.end(), [&](const auto& c) { return name < c->name; });
    // With children "a.txt" and "c.txt", "b.txt" gets index 1; without a later name the index is
    // the child count and the node is appended.
    node = MakeChild(node, name, folder, static_cast<size_t>(next - children.begin()));
    // Marks the folder as read, so that ScanFolder would leave its children alone.
    if (folder) node->scanned = 1;
    SetPageCounters(*node->parent);
  }
  return node;
}

// Climbs from both nodes in step until they are siblings or folders of different depth. For files
// in "a/x" and "b", the first step reaches folders of depth 2 and 1, so the file in "b" comes
// first although "a" sorts before "b". Equal or null nodes give false.
bool CFileFinder::WalkOrderLess(const FileTreeNode* a, const FileTreeNode* b) {
  while (a && b && a != b) {
    if (a->parent == b->parent) return a->name < b->name;
    // Folders of different depths: the shallower one was listed first.
    if (a->kind == kNodeFolder && b->kind == kNodeFolder && a->depth != b->depth) return a->depth < b->depth;
    a = a->parent;
    b = b->parent;
  }
  return false;
}

void CFileFinder::DeleteNode(FileTreeNode* node) {
  if (!node) return;
  if (FileTreeNode* parent = node->parent) {
    auto& siblings = parent->children;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [node](const std::unique_ptr<FileTreeNode>& c) { return c.get() == node; });
    // Erasing frees the node with its subtree, so from here on only the saved parent pointer may
    // be used.
    if (it != siblings.end()) siblings.erase(it);
    SetPageCounters(*parent);
  } else if (node == m_root.get()) {
    m_root.reset();
  }
}

// The argument is only tested for null; the sweep covers the whole folder list. Each entry is
// dereferenced, so all of them must still be in the tree.
bool CFileFinder::PruneEmptyFolders(FileTreeNode* root) {
  if (!root) return true;
  bool deleted = true;
  while (deleted) {
    deleted = false;
    // Backwards: a folder that loses its last child folder comes earlier in
    // the list and is met later in the same pass.
    std::vector<bool> gone(m_folderList.size(), false);
    for (size_t i = m_folderList.size(); i-- > 0;) {
      FileTreeNode* folder = m_folderList[i];
      if (!folder->children.empty()) continue;
      // The folder has no children, so this frees no other listed folder and no file node.
      DeleteNode(folder);
      // Only marked here, since removing entries during the sweep would shift the indexes; the
      // freed pointer is not read again.
      gone[i] = true;
      deleted = true;
    }
    // Closes the gaps in place, keeping the remaining folders in the order of their visit.
    size_t kept = 0;
    for (size_t i = 0; i < m_folderList.size(); ++i) {
      if (!gone[i]) m_folderList[kept++] = m_folderList[i];
    }
    m_folderList.resize(kept);
  }
  return true;
}

int CFileFinder::CountFilesInTree(const FileTreeNode* node) {
  if (!node || node->kind != kNodeFolder) return 0;
  int count = 0;
  std::deque<const FileTreeNode*> queue{node};
  while (!queue.empty()) {
    const FileTreeNode* n = queue.front();
    queue.pop_front();
    for (const auto& child : n->children) {
      if (child->kind != kNodeFolder) ++count;
      // Files are queued too, which is harmless as they have no children.
      queue.push_back(child.get());
    }
  }
  return count;
}

}  // namespace velodoc
