#pragma once
// Folder enumeration into a tree of nodes, breadth-first over folders, keeping
// only the files whose extension is in a given list. Besides the tree the
// finder keeps every file node in the order of the walk and every folder node
// in the order the folders were visited.
//
// Linux rules of the walk: entries of a folder are taken in byte order of their
// names (the file system gives no order); names beginning with "." count as
// hidden and are skipped with everything below them; symbolic links to folders
// are never followed; only regular files (or links to one) become file nodes,
// so a FIFO or a device in the tree is never opened.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velodoc {

enum FileNodeKind : int32_t {
  kNodeFolder = 1,
  kNodeExecutable = 2,
  kNodePicture = 3,
  kNodeAudio = 4,
  kNodeVideo = 5,
  kNodeText = 6,
  kNodeOther = 7,
};

struct FileTreeNode {
  FileTreeNode() = default;
  ~FileTreeNode();  // frees the subtree without recursion
  FileTreeNode(const FileTreeNode&) = delete;
  FileTreeNode& operator=(const FileTreeNode&) = delete;

  int32_t scanned = 0;        // 1 once the folder has been read
  int32_t kind = 0;           // FileNodeKind
  int32_t locationClass = 0;  // 0 root, 1 "USB Disk", 2 "Storage Card", 3 other
  int32_t depth = -1;         // 0 for the root
  int32_t pageCount = 0;      // children / 5 rounded up
  int32_t pageFlag = 0;       // 1 when the node has children
  FileTreeNode* parent = nullptr;
  std::vector<std::unique_ptr<FileTreeNode>> children;  // in name order
  std::string fullPath;            // parent's full path + "/" + name; the root: the enumerated path as given
  std::string name;                // the entry's name; the root is named "root"
  std::shared_ptr<void> attached;  // optional block owned by the node; null from the finder
};

// The kind of a file by its extension (compared in lower case).
int32_t FileKindOfExtension(const std::string& extension);

// The text behind the last "." of a name, or the whole name.
std::string FileExtensionOf(const std::string& name);

// "Storage Card".
const char* GetStorageCardName();

class CFileFinder {
 public:
  CFileFinder() = default;
  ~CFileFinder() = default;
  CFileFinder(const CFileFinder&) = delete;
  CFileFinder& operator=(const CFileFinder&) = delete;

  // Rebuilds the tree for the extensions (without the dot) below `root`. False
  // only for an empty extension list, which leaves no tree. A root that does
  // not exist or cannot be listed gives a tree of the root alone.
  bool FindFiles(const std::vector<std::string>& extensions, const std::string& root);

  // Deletes the node with its subtree and takes it out of its parent's
  // children; the finder's two lists are not touched (pointers into the
  // deleted subtree dangle there). Deleting the root empties the tree.
  void DeleteNode(FileTreeNode* node);

  // The node at `path` (the root's path, then names joined by "/"); null
  // when the tree has none.
  FileTreeNode* FindNode(const std::string& path) const;

  // Adds the file at `path` (the root's path, then names joined by "/") to
  // the tree, with the folders on its way that the tree lacks, each where a
  // walk would have put it. Returns the file's node, the one already there
  // when the tree has it; null when the path is not below the root, passes a
  // name the walk skips or a file, or its extension is not listed. Like
  // DeleteNode it leaves the two lists alone.
  FileTreeNode* AddFile(const std::string& path);

  // Whether `a` comes before `b` in the order of the walk's lists: folders
  // breadth first, files by their folders' order and then by name (two
  // nodes of one list).
  static bool WalkOrderLess(const FileTreeNode* a, const FileTreeNode* b);

  // Deletes every folder node without children, repeatedly, and takes them
  // out of the folder list; the root too, which leaves Root() null.
  bool PruneEmptyFolders(FileTreeNode* root);

  // Number of non-folder nodes among the descendants of a folder node.
  static int CountFilesInTree(const FileTreeNode* node);

  FileTreeNode* Root() const { return m_root.get(); }
  const std::vector<FileTreeNode*>& FileList() const { return m_fileList; }
  const std::vector<FileTreeNode*>& FolderList() const { return m_folderList; }
  const std::vector<std::string>& Extensions() const { return m_extensions; }
  const std::string& RootPath() const { return m_rootPath; }
  int32_t PageCount() const { return m_nPageCount; }
  int32_t PageFlag() const { return m_nPageFlag; }

 private:
  bool BuildTree();
  void WalkFolders(FileTreeNode* root);
  void ScanFolder(FileTreeNode* node);
  FileTreeNode* MakeChild(FileTreeNode* node, const std::string& name, bool folder, size_t index);
  // The names of `path` below the root; false when it is not below it.
  bool NamesBelowRoot(const std::string& path, std::vector<std::string>& names) const;
  bool ExtensionListed(const std::string& extension) const;

  std::vector<std::string> m_extensions;
  std::string m_rootPath;
  std::unique_ptr<FileTreeNode> m_root;
  std::vector<FileTreeNode*> m_fileList;
  std::vector<FileTreeNode*> m_folderList;
  int32_t m_nPageCount = 0;
  int32_t m_nPageFlag = 0;
};

}  // namespace velodoc
