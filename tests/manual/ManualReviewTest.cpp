/*
 * Tests the review logic on file nodes alone, without a window. The fixture writes a small folder,
 * lets CFileFinder build the nodes and attaches a list of inspection results to them by path. The
 * filter and the walk between failing files then work from those attached results and the limits
 * in the result header. The files must therefore be found before the results are attached, and the
 * results attached before anything is filtered or walked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "manual/ManualReview.h"

namespace velodoc {
namespace {

namespace fs = std::filesystem;

DetectResultItem Skew(const std::string& path, float angle) {
  DetectResultItem item;
  item.path = path;
  item.type = kCheckSkew;
  item.angle = angle;
  return item;
}

// A run folder: x.png without a result, a/1.png failing, a/2.png passing,
// b/3.png failing (skew limit 0.2 degrees).
class ManualReview : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("velodoc_manual_review_" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    for (const char* name : {"x.png", "a/1.png", "a/2.png", "b/3.png"}) {
      fs::create_directories((m_root / name).parent_path());
      std::ofstream(m_root / name) << name;
    }
    ASSERT_TRUE(m_finder.FindFiles({"png"}, m_root.string()));
    m_header.validanglemax = 0.2f;
    m_list.Append(Skew("a\\1.png", 0.3f));  // written on another system
    m_list.Append(Skew("a/2.png", 0.1f));
    m_list.Append(Skew("b/3.png", 0.5f));
    // An item whose file does not exist has no node to go to and must not disturb the others.
    m_list.Append(Skew("gone.png", 0.5f));  // no such file
    // The folder is given with a closing slash here and without one in the first test, and the
    // results have to attach either way.
    AttachInspectionResults(m_finder.FileList(), m_root.string() + "/", m_list);
  }
  void TearDown() override { fs::remove_all(m_root); }

  // Looks among folders first, then files, and returns null for an unknown name. Most callers
  // dereference the result at once, so they must name something SetUp created.
  FileTreeNode* Node(const std::string& name) const {
    for (FileTreeNode* n : m_finder.FolderList())
      if (n->fullPath == (m_root / name).string()) return n;
    for (FileTreeNode* n : m_finder.FileList())
      if (n->fullPath == (m_root / name).string()) return n;
    return nullptr;
  }

  fs::path m_root;
  CFileFinder m_finder;
  DetectResultHeader m_header;
  CDetectResultList m_list;
};

TEST_F(ManualReview, ResultsAttachByTheRunFolderAndALaterItemReplacesAnEarlier) {
  EXPECT_EQ(AttachedResult(*Node("x.png")), nullptr);
  ASSERT_NE(AttachedResult(*Node("a/1.png")), nullptr);
  EXPECT_FLOAT_EQ(AttachedResult(*Node("a/1.png"))->angle, 0.3f);
  ASSERT_NE(AttachedResult(*Node("b/3.png")), nullptr);
  // A second list replaces what the node held: b/3.png goes from 0.5 to 0.05 degrees, while the
  // first list still reads 0.5.
  CDetectResultList again;
  again.Append(Skew("b/3.png", 0.05f));
  AttachInspectionResults(m_finder.FileList(), m_root.string(), again);
  EXPECT_FLOAT_EQ(AttachedResult(*Node("b/3.png"))->angle, 0.05f);
  EXPECT_FLOAT_EQ(m_list[2].angle, 0.5f) << "the node holds a copy";
}

TEST_F(ManualReview, TheFilterShowsAllOrTheFailingOrThePassingFiles) {
  struct {
    const char* name;
    // With the limit at 0.2, 0.3 degrees fails and 0.1 passes. A file without a result counts as
    // neither, so only the unfiltered view shows it.
    bool all, failing, passing;
  } cases[] = {{"x.png", true, false, false}, {"a/1.png", true, true, false}, {"a/2.png", true, false, true}};
  for (const auto& c : cases) {
    const FileTreeNode& node = *Node(c.name);
    EXPECT_EQ(IsNodeShown(node, kReviewAllFiles, m_header), c.all) << c.name;
    EXPECT_EQ(IsNodeShown(node, kReviewFailingFiles, m_header), c.failing) << c.name;
    EXPECT_EQ(IsNodeShown(node, kReviewPassingFiles, m_header), c.passing) << c.name;
  }
}

TEST_F(ManualReview, TheWalkGoesFromFailingFileToFailingFileWithoutWrapping) {
  auto all = [](const FileTreeNode&) { return true; };
  // Stands in for a filter that hides a/1.png, so the walk from x.png has to go on to b/3.png.
  auto without1 = [this](const FileTreeNode& n) { return &n != Node("a/1.png"); };
  struct {
    const char* from;  // null: nothing selected
    bool forward;
    const char* expected;  // null: none
    bool hide1 = false;
  } cases[] = {
      {"x.png", true, "a/1.png"},       {"a/1.png", true, "b/3.png"},  {"b/3.png", true, nullptr},  // no wrap
      {"b/3.png", false, "a/1.png"},    {"a/2.png", false, "a/1.png"}, {"a/1.png", false, nullptr},
      {"a", true, "a/1.png"},            // a folder: from its first file on, that file included
      {"b", false, "a/1.png"},           // backwards: before its last file
      {"a", false, "a/1.png"},           // before a/2.png
      {"x.png", true, "b/3.png", true},  // a hidden file is passed over
      {nullptr, true, nullptr},
  };
  for (const auto& c : cases) {
    // The two lambdas have different types, so the condition chooses between two calls and not
    // between two arguments.
    const FileTreeNode* found =
        c.hide1
            ? FindFailingPage(m_finder.FileList(), c.from ? Node(c.from) : nullptr, c.forward, m_header,
                              without1)
            : FindFailingPage(m_finder.FileList(), c.from ? Node(c.from) : nullptr, c.forward, m_header, all);
    EXPECT_EQ(found, c.expected ? Node(c.expected) : nullptr)
        << (c.from ? c.from : "-") << (c.forward ? " forward" : " backward");
  }
}

}  // namespace
}  // namespace velodoc
