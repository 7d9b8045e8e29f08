/*
 * Builds small folder trees in temporary folders, runs CFileFinder over them and compares the
 * tree, lists and counts it leaves with written-out expectations. FindFiles fills a tree in which
 * each node owns its children, while FileList and FolderList hand out plain pointers into it, so a
 * pointer is good only while its node stays in the tree. Later calls on the same finder replace
 * the earlier result. Pruning, deleting and adding change the tree in place, and the last
 * additions are checked against a fresh walk of the same folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "BatchTestSupport.h"
#include "app/FileFinder.h"
#include "app/OutputPaths.h"

using namespace velodoc;
using namespace velodoc::batchtest;

namespace {

// Cuts the root off by length alone, without comparing it, so `root` must be the text the search
// was started with. The root node itself comes out as an empty string.
std::vector<std::string> Names(const std::vector<FileTreeNode*>& nodes, const std::string& root) {
  std::vector<std::string> out;
  for (const FileTreeNode* n : nodes) out.push_back(n->fullPath.substr(root.size()));
  return out;
}

}  // namespace

TEST(FileFinder, WalksBreadthFirstInNameOrder) {
  TempDir dir("finder_bfs");
  const fs::path r = dir.path();
  // The files are created out of name order, so the sorted lists below cannot come from the order
  // of creation.
  for (const char* f : {"b.jpg", "a.jpg", "s2/c.jpg", "s1/d.jpg", "s1/deep/e.jpg", "s1/a.png", "s2/s3/f.bmp"})
    WriteFile(r / f, "x");
  CFileFinder finder;
  ASSERT_TRUE(finder.FindFiles(BatchImageExtensions(), dir.str()));
  // Files of the root first, then its folders' files in name order, then deeper.
  EXPECT_EQ(Names(finder.FileList(), dir.str()),
            (std::vector<std::string>{"/a.jpg", "/b.jpg", "/s1/a.png", "/s1/d.jpg", "/s2/c.jpg",
                                      "/s1/deep/e.jpg", "/s2/s3/f.bmp"}));
  // The empty first entry is the root. "/s1/deep" comes before "/s2/s3" because its parent comes
  // first, not because of its own name.
  EXPECT_EQ(Names(finder.FolderList(), dir.str()),
            (std::vector<std::string>{"", "/s1", "/s2", "/s1/deep", "/s2/s3"}));
  const FileTreeNode* root = finder.Root();
  EXPECT_EQ(root->name, "root");
  EXPECT_EQ(root->depth, 0);
  EXPECT_EQ(root->locationClass, 0);
  EXPECT_EQ(root->children.size(), 4u);  // a.jpg b.jpg s1 s2
  // The root's own pageCount is 1 while finder.PageCount() below is 2 for the same tree, so the
  // two are not interchangeable.
  EXPECT_EQ(root->pageCount, 1);
  EXPECT_EQ(root->pageFlag, 1);
  // Index 5 is "/s1/deep/e.jpg" in the list checked above. Its depth is 3: s1 is 1, deep is 2, the
  // file is 3.
  const FileTreeNode* e = finder.FileList()[5];
  EXPECT_EQ(e->depth, 3);
  EXPECT_EQ(e->parent->name, "deep");
  EXPECT_EQ(e->locationClass, 3);
  EXPECT_EQ(e->kind, kNodePicture);
  EXPECT_EQ(finder.PageCount(), 2);  // 7 files
  EXPECT_EQ(CFileFinder::CountFilesInTree(root), 7);
  // The count covers what lies below a node, so a file node gives 0 for itself, and null is
  // accepted as an empty tree.
  EXPECT_EQ(CFileFinder::CountFilesInTree(e), 0);
  EXPECT_EQ(CFileFinder::CountFilesInTree(nullptr), 0);
}

TEST(FileFinder, ExtensionsMatchIgnoringCaseAndByTheLastDot) {
  TempDir dir("finder_ext");
  for (const char* f : {"A.JPG", "a.jpeg", "png", "x.tar.jpg", "scan.Tiff", "note.txt", "b.jpg.txt"})
    WriteFile(dir.path() / f, "x");
  CFileFinder finder;
  ASSERT_TRUE(finder.FindFiles(BatchImageExtensions(), dir.str()));
  // "png" has no dot, so its whole name counts as the extension. "b.jpg.txt" is judged by "txt"
  // and left out, and "a.jpeg" is missing because the batch extensions do not cover "jpeg". The
  // capital A sorts by its byte value.
  EXPECT_EQ(Names(finder.FileList(), dir.str()),
            (std::vector<std::string>{"/A.JPG", "/png", "/scan.Tiff", "/x.tar.jpg"}));
  // The kind table: tif and tiff count as "other", jpg and png as pictures.
  EXPECT_EQ(finder.FileList()[0]->kind, kNodePicture);
  EXPECT_EQ(finder.FileList()[2]->kind, kNodeOther);
  EXPECT_EQ(FileKindOfExtension("EXE"), kNodeExecutable);
  EXPECT_EQ(FileKindOfExtension("txt"), kNodeText);
  EXPECT_EQ(FileKindOfExtension("mp3"), kNodeAudio);
  EXPECT_EQ(FileKindOfExtension("mov"), kNodeVideo);
}

TEST(FileFinder, SkipsHiddenEntriesLinkedFoldersAndSpecialFiles) {
  TempDir dir("finder_skip");
  TempDir outside("finder_outside");
  const fs::path r = dir.path();
  WriteFile(r / ".hidden.jpg", "x");
  WriteFile(r / ".cache/in.jpg", "x");
  WriteFile(r / "real/a.jpg", "x");
  // This file is reachable only through the link made below; if it showed up in the list, the walk
  // would have followed a linked folder.
  WriteFile(outside.path() / "b.jpg", "x");
  fs::create_directory_symlink(outside.path(), r / "linked");
  fs::create_directory_symlink(r, r / "real/loop");  // would never end if followed
  // A link to a file is treated unlike a link to a folder: it is listed under its own name, as
  // long as its target exists. The dangling link on the next line is dropped.
  fs::create_symlink(r / "real/a.jpg", r / "alias.jpg");
  fs::create_symlink(r / "missing.jpg", r / "dangling.jpg");
  // The pipe has a matching extension, so only a check of the entry's type can keep it out.
  ASSERT_EQ(::mkfifo(PathToUtf8(r / "pipe.jpg").c_str(), 0600), 0);
  CFileFinder finder;
  ASSERT_TRUE(finder.FindFiles(BatchImageExtensions(), dir.str()));
  EXPECT_EQ(Names(finder.FileList(), dir.str()), (std::vector<std::string>{"/alias.jpg", "/real/a.jpg"}));
  EXPECT_EQ(Names(finder.FolderList(), dir.str()), (std::vector<std::string>{"", "/real"}));
}

TEST(FileFinder, LocationClassesBelowTheRoot) {
  TempDir dir("finder_class");
  // The picture lies two levels down, in "x", so class 1 has to be handed on from the folder at
  // the top.
  WriteFile(dir.path() / "usb disk/x/a.jpg", "x");
  WriteFile(dir.path() / "STORAGE CARD/b.jpg", "x");
  WriteFile(dir.path() / "other/c.jpg", "x");
  CFileFinder finder;
  ASSERT_TRUE(finder.FindFiles({"jpg"}, dir.str()));
  std::map<std::string, int> classes;
  // A picture that was not found would read as 0 from the map, which none of the expected classes
  // is, so a missing file fails too.
  for (const FileTreeNode* n : finder.FileList()) classes[n->name] = n->locationClass;
  EXPECT_EQ(classes["a.jpg"], 1);
  EXPECT_EQ(classes["b.jpg"], 2);
  EXPECT_EQ(classes["c.jpg"], 3);
}

TEST(FileFinder, FailuresAndEdges) {
  CFileFinder finder;
  // An empty extension list is refused outright and leaves no root, unlike the missing folder
  // below, which succeeds with a bare root.
  EXPECT_FALSE(finder.FindFiles({}, "/tmp"));
  EXPECT_EQ(finder.Root(), nullptr);

  // A folder that does not exist: the root alone.
  ASSERT_TRUE(finder.FindFiles({"jpg"}, "/nonexistent/velodoc/folder"));
  ASSERT_NE(finder.Root(), nullptr);
  EXPECT_TRUE(finder.Root()->children.empty());
  EXPECT_TRUE(finder.FileList().empty());
  EXPECT_EQ(finder.PageFlag(), 0);

  // A root given with a trailing separator doubles it in the child paths.
  TempDir dir("finder_slash");
  WriteFile(dir.path() / "a.jpg", "x");
  ASSERT_TRUE(finder.FindFiles({"jpg"}, dir.str() + "/"));
  ASSERT_EQ(finder.FileList().size(), 1u);
  EXPECT_EQ(finder.FileList()[0]->fullPath, dir.str() + "//a.jpg");

  // A root that is a file lists nothing.
  ASSERT_TRUE(finder.FindFiles({"jpg"}, PathToUtf8(dir.path() / "a.jpg")));
  EXPECT_TRUE(finder.FileList().empty());
}

TEST(FileFinder, PruneAndDelete) {
  TempDir dir("finder_prune");
  WriteFile(dir.path() / "keep/a.jpg", "x");
  fs::create_directories(dir.path() / "empty/deeper/deepest");
  fs::create_directories(dir.path() / "keep/void");
  // The folder's name looks like a file's, and its only content is not a jpg, so for this search
  // it holds nothing.
  WriteFile(dir.path() / "only.txt/x.txt", "x");
  CFileFinder finder;
  ASSERT_TRUE(finder.FindFiles({"jpg"}, dir.str()));
  // Emptiness is judged by kept files, not by child nodes: "empty" holds two nested folders and
  // still goes, while "keep" stays and loses only "void".
  EXPECT_TRUE(finder.PruneEmptyFolders(finder.Root()));
  EXPECT_EQ(Names(finder.FolderList(), dir.str()), (std::vector<std::string>{"", "/keep"}));
  EXPECT_EQ(finder.Root()->children.size(), 1u);
  EXPECT_EQ(finder.Root()->children[0]->children.size(), 1u);

  // The tree owns this node, so the pointer must not be used after DeleteNode.
  FileTreeNode* keep = finder.Root()->children[0].get();
  finder.DeleteNode(keep);
  EXPECT_TRUE(finder.Root()->children.empty());
  // Deleting the last child also brings the parent's page values down to 0.
  EXPECT_EQ(finder.Root()->pageFlag, 0);
  EXPECT_EQ(finder.Root()->pageCount, 0);

  // Without any kept file every folder goes, the root too.
  TempDir bare("finder_bare");
  fs::create_directories(bare.path() / "x/y");
  ASSERT_TRUE(finder.FindFiles({"jpg"}, bare.str()));
  EXPECT_TRUE(finder.PruneEmptyFolders(finder.Root()));
  // The root is dropped with the rest, so callers have to expect a null Root() after pruning.
  EXPECT_EQ(finder.Root(), nullptr);
  EXPECT_TRUE(finder.FolderList().empty());
  EXPECT_TRUE(finder.PruneEmptyFolders(nullptr));
}

// Every node below `node` as "path kind location pages" lines, depth first.
std::string TreeText(const FileTreeNode& node, const std::string& root) {
  // An explicit stack replaces recursion. Children are pushed last to first, so that the first one
  // is popped next and the lines keep the child order. The starting node has a line too, and depth
  // stands before the page count.
  std::string out;
  std::vector<const FileTreeNode*> pending{&node};
  while (!pending.empty()) {
    const FileTreeNode* n = pending.back();
    pending.pop_back();
    out += n->fullPath.substr(root.size()) + " " + std::to_string(n->kind) + " " +
           std::to_string(n->locationClass) + " " + std::to_string(n->depth) + " " +
           std::to_string(n->pageCount) + "\n";
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) pending.push_back(it->get());
  }
  return out;
}

TEST(FileFinder, AddedFilesTakeTheirPlacesOfAWalk) {
  TempDir dir("finder_add");
  const std::string r = dir.str();
  for (const char* f : {"b.jpg", "s1/d.jpg", "s1/deep/e.jpg", "s2/x.txt"}) WriteFile(dir.path() / f, "x");
  CFileFinder finder;
  ASSERT_TRUE(finder.FindFiles({"jpg", "png"}, r));
  const FileTreeNode* b = finder.FindNode(r + "/b.jpg");
  ASSERT_NE(b, nullptr);
  // Doubled and trailing separators are ignored in the lookup. FileList()[2] is "/s1/deep/e.jpg",
  // so its parent is the folder "/s1/deep".
  EXPECT_EQ(finder.FindNode(r + "//s1/deep/"), finder.FileList()[2]->parent);
  EXPECT_EQ(finder.FindNode(r), finder.Root());
  EXPECT_EQ(finder.FindNode(r + "/nothing.jpg"), nullptr);
  EXPECT_EQ(finder.AddFile(r + "/b.jpg"), b) << "a file the tree has";

  // The files land before, after and between existing nodes. "s0" and "Storage Card" need a new
  // folder, and "s2/s3/s4" needs two below the existing "s2".
  for (const char* f : {"a.jpg", "c.png", "s1/a.jpg", "s0/f.jpg", "s2/s3/s4/g.jpg", "Storage Card/h.jpg"}) {
    WriteFile(dir.path() / f, "x");
    ASSERT_NE(finder.AddFile(r + "/" + f), nullptr) << f;
  }
  // Refused are a hidden folder, an extension not searched for, a path through a file, a sibling
  // sharing the root's text, a path elsewhere, and a folder.
  for (const std::string& refused : {r + "/.hidden/i.jpg", r + "/j.txt", r + "/b.jpg/k.jpg", r + "x/l.jpg",
                                     std::string("/elsewhere/m.jpg"), r + "/s1"})
    EXPECT_EQ(finder.AddFile(refused), nullptr) << refused;

  // The added files exist on disk, so a fresh walk gives the tree the additions must match.
  CFileFinder walk;
  ASSERT_TRUE(walk.FindFiles({"jpg", "png"}, r));
  EXPECT_EQ(TreeText(*finder.Root(), r), TreeText(*walk.Root(), r));
  // The walk's own lists are in the order WalkOrderLess gives.
  for (const auto* list : {&walk.FileList(), &walk.FolderList()})
    EXPECT_TRUE(std::is_sorted(list->begin(), list->end(), CFileFinder::WalkOrderLess));
  // Sorting a reversed copy shows that the comparison orders the nodes by itself; is_sorted alone
  // would also pass if it called all nodes equal.
  std::vector<FileTreeNode*> files = walk.FileList();
  std::reverse(files.begin(), files.end());
  std::sort(files.begin(), files.end(), CFileFinder::WalkOrderLess);
  EXPECT_EQ(files, walk.FileList());
}

TEST(FileFinder, DeepTreesNeedNoStack) {
  TempDir dir("finder_deep");
  fs::path p = dir.path();
  for (int i = 0; i < 300; ++i) p /= "d";
  WriteFile(p / "a.jpg", "x");
  {
    CFileFinder finder;
    ASSERT_TRUE(finder.FindFiles({"jpg"}, dir.str()));
    ASSERT_EQ(finder.FileList().size(), 1u);
    // 300 nested folders and the file itself.
    EXPECT_EQ(finder.FileList()[0]->depth, 301);
  }
  // Freeing a long chain of nodes without recursion.
  auto root = std::make_unique<FileTreeNode>();
  FileTreeNode* at = root.get();
  for (int i = 0; i < 200000; ++i) {
    at->children.push_back(std::make_unique<FileTreeNode>());
    at->children.back()->parent = at;
    at = at->children.back().get();
  }
  // Plain destruction of nested unique_ptr members would go one call deeper for each of the
  // 200,000 nodes and exhaust the stack.
  root.reset();
}
