// batch_run as a script runs it: its exit status says whether every page was
// processed, --help describes every option, and a destination it cannot write
// or a tree with real folders named like their parent, broken files and a
// read-only corner leaves every source as it was and every page either written
// or listed. The read-only cases need a user without root's rights: as root
// they run batch_run as "nobody" through setpriv or runuser.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "platform/imagefile/ImageFile.h"
#include "tests/batch/BatchTestSupport.h"

namespace velodoc::batchtest {
namespace {

// Serves as user and as group in Own, and stands again as text in the setpriv command, so these
// change together. The runuser command goes by name instead, so "nobody" has to carry this number
// there for the files given away to be its own.
constexpr uid_t kNobody = 65534;

// What one command left behind. The status stays -1 when the shell did not exit normally, which no
// expected exit status equals.
struct Outcome {
  int status = -1;  // the exit status
  std::vector<std::string> out;
  std::string err;
  // Matches at the start of a line only, so a caller's leading blanks count: "  --subdirs " finds
  // the option's own help line, not a mention of it within a sentence.
  bool HasLine(const std::string& prefix) const {
    for (const std::string& line : out)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

// Runs `command` through the shell, its standard error into `errFile`.
Outcome Execute(const std::string& command, const fs::path& errFile) {
  // The shell opens the error file before it starts the program, with the rights of the test's own
  // user, so a run as "nobody" needs no right to create it. Opening it also empties it, so it
  // holds the latest run alone.
  ShellOutput shell = RunThroughShell(command + " 2>" + Quoted(errFile));
  Outcome run;
  run.status = WIFEXITED(shell.status) ? WEXITSTATUS(shell.status) : -1;
  run.out = std::move(shell.lines);
  run.err = ReadFile(errFile);
  return run;
}

Outcome BatchRun(const TempDir& dir, const std::string& args) {
  return Execute("'" BATCH_RUN "' " + args, dir.path() / "stderr.txt");
}

// batch_run as a user whom permissions bind: this one when it is not root,
// else "nobody" from a copy of the program that nobody can reach. Empty when
// no such user can run it here.
class Unprivileged {
 public:
  // Looks for a way to start the program and leaves m_prefix empty when there is none, which
  // Available reports and the tests turn into a skip. Only a reference to `dir` is kept, so the
  // folder must outlive this object.
  explicit Unprivileged(const TempDir& dir) : m_dir(dir) {
    if (::geteuid() != 0) {
      m_prefix = "'" BATCH_RUN "'";
      return;
    }
    const fs::path copy = dir.path() / "bin/batch_run";
    fs::create_directories(copy.parent_path());
    std::error_code ec;
    fs::copy_file(BATCH_RUN, copy, ec);
    if (ec) return;
    // Replaces the copy's mode with 0755 whatever the original had, because the other user needs
    // both the read and the execute bit for "others".
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const char* runner :
         {"setpriv --reuid=65534 --regid=65534 --clear-groups --", "runuser -u nobody --"}) {
      // The text up to the first blank is the tool's name, "setpriv" or "runuser". A tool the
      // shell does not find is passed over for the next one.
      const std::string tool = std::string(runner).substr(0, std::string(runner).find(' '));
      if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) continue;
      const std::string prefix = std::string(runner) + " " + Quoted(copy);
      // The program starts as that user (with no arguments it prints its usage).
      const int status = Execute(prefix + " >/dev/null", dir.path() / "probe.txt").status;
      // Shells report 126 for a program they cannot execute, 127 for one they cannot find and more
      // than 128 for one ended by a signal. The usage error of a run without arguments is status
      // 2, so it counts as started.
      if (status >= 0 && status < 126) {
        m_prefix = prefix;
        return;
      }
    }
  }
  bool Available() const { return !m_prefix.empty(); }
  Outcome operator()(const std::string& args) const {
    return Execute(m_prefix + " " + args, m_dir.path() / "stderr.txt");
  }
  // Gives a tree to the user that runs batch_run (nothing when it is this one).
  void Own(const fs::path& root) const {
    // Call this after the tree is written and before it is made read-only: what root creates later
    // would again belong to root. The iterator does not yield the root folder itself, hence the
    // separate call for it. lchown changes a symbolic link rather than its target.
    if (::geteuid() != 0) return;
    ASSERT_EQ(::lchown(root.c_str(), kNobody, kNobody), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root))
      ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
  }

 private:
  const TempDir& m_dir;
  std::string m_prefix;
};

// Sets mode 0555: the folder can still be entered and listed, but no entry can be created, renamed
// or removed in it. Files already inside keep their own modes.
void ReadOnly(const fs::path& folder) {
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// Adds the owner's bits to those present, so 0555 becomes 0755. Until this is done, a user without
// root's rights cannot delete the folder's entries.
void Writable(const fs::path& folder) {
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
}

// A small grey page with a dark bar, in the format of its extension.
std::string PageBytes(const std::string& extension, int seed) {
  // The seed alone decides the picture: the width is 40 to 46 and the bar's grey 0 to 89, so seed
  // 100 gives 42 pixels and grey 10. The bar ends at column 24, inside even the narrowest page. An
  // extension other than png, bmp or tif means JPEG.
  BmpImage page;
  page.Allocate(40 + seed % 7, 30, 8, GreyPalette(), 300, 300);
  std::fill(page.pixels.begin(), page.pixels.end(), 255);
  for (int y = 10; y < 20; ++y) std::fill_n(page.Row(y) + 5, 20, static_cast<uint8_t>(seed % 90));
  const ImageFormat format = extension == "png"   ? ImageFormat::kPng
                             : extension == "bmp" ? ImageFormat::kBmp
                             : extension == "tif" ? ImageFormat::kTiff
                                                  : ImageFormat::kJpeg;
  std::vector<uint8_t> bytes;
  EncodeImage(page.View(), format, {}, bytes);
  return std::string(bytes.begin(), bytes.end());
}

// The extension picks the format handed to the decoder, by the same rule as in PageBytes. An empty
// file is refused before the decoder is asked.
bool Decodes(const fs::path& path) {
  const std::string s = ReadFile(path);
  const std::string ext = FileExtensionOf(PathToUtf8(path.filename()));
  const ImageFormat format = ext == "png"   ? ImageFormat::kPng
                             : ext == "bmp" ? ImageFormat::kBmp
                             : ext == "tif" ? ImageFormat::kTiff
                                            : ImageFormat::kJpeg;
  ImageDecoder decoder;
  BmpImage page;
  return !s.empty() && decoder.Decode(std::vector<uint8_t>(s.begin(), s.end()), format, page);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(BatchRun, TheExitStatusTellsAScriptWhatHappened) {
  TempDir dir("batchrunexit");
  const fs::path good = dir.path() / "good", broken = dir.path() / "broken", out = dir.path() / "out";
  WriteFile(good / "a.png", PageBytes("png", 1));
  WriteFile(good / "b.jpg", PageBytes("jpg", 2));
  // 40 bytes keep the JPEG signature but are too few for even one quantisation table of 64 values,
  // so no picture can be decoded.
  WriteFile(broken / "a.jpg", PageBytes("jpg", 3).substr(0, 40));
  WriteFile(broken / "b.tif", "");
  fs::create_directories(out);
  // One command line with the status and the text it must give. An expected text may span lines,
  // which also checks that they follow each other directly.
  struct Case {
    const char* label;
    std::string args;
    int status;
    std::string needs;  // on stdout or stderr
  };
  // The order matters, as the cases share one destination: the first fills it, the second relies
  // on finding those outputs, and the third does the work again in spite of them. Status 1 covers
  // failed pages and refused folders, 2 a command line that cannot be used.
  const std::vector<Case> cases = {
      {"a run that processes every page", Quoted(good) + " " + Quoted(out), 0, "其中失败0张"},
      {"a second run: every output exists", Quoted(good) + " " + Quoted(out), 0, "没有文件需要处理"},
      {"a second run that reprocesses", Quoted(good) + " " + Quoted(out) + " --reprocess", 0, "其中失败0张"},
      {"every page fails", Quoted(broken) + " " + Quoted(out), 1, "其中失败2张"},
      {"a refused run", Quoted(good) + " " + Quoted(dir.path() / "missing"), 1, "保存到目录 不存在."},
      {"a destination that is a file", Quoted(good) + " " + Quoted(good / "a.png"), 1,
       "保存到目录 不存在.\nbatch_run: " + PathToUtf8(good / "a.png") + ": a file, not a folder\n"},
      {"no folder", "", 2, "batch_run: SRC: missing\nusage: batch_run"},
      {"no destination", Quoted(good), 2, "batch_run: DST: missing\nusage: batch_run"},
      {"an unknown option", Quoted(good) + " " + Quoted(out) + " --bogus", 2,
       "batch_run: --bogus: unknown option\nusage: batch_run"},
      {"no worker", Quoted(good) + " " + Quoted(out) + " --workers 0", 2,
       "batch_run: --workers 0: not a whole number from 1 to 1024\nusage: batch_run"},
      {"an option without its value", Quoted(good) + " " + Quoted(out) + " --workers", 2,
       "batch_run: --workers: needs a value\nusage: batch_run"},
      {"an unknown operation", Quoted(good) + " " + Quoted(out) + " --ops 0x3", 2,
       "unknown operation id: 0x3"},
      {"help", "--help", 0, "Exit status:"},
  };
  for (const Case& c : cases) {
    const Outcome run = BatchRun(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.label << "\n" << run.err;
    std::string all = run.err;
    for (const std::string& line : run.out) all += line + "\n";
    EXPECT_NE(all.find(c.needs), std::string::npos) << c.label << "\n" << all;
  }
  // Read before the next run, which fails the same two pages again and could change what is
  // listed.
  EXPECT_EQ(FailedListLines(out).size(), 2u);  // the broken run's list
  const Outcome broke = BatchRun(dir, Quoted(broken) + " " + Quoted(out) + " --reprocess");
  EXPECT_EQ(Count(broke.err, "page failed: "), 2u) << broke.err;
}

TEST(BatchRun, HelpNamesEveryOptionAndTheOutputRules) {
  TempDir dir("batchrunhelp");
  const Outcome run = BatchRun(dir, "--help");
  ASSERT_EQ(run.status, 0);
  // Each name carries its two leading blanks and a trailing one, so a longer option with the same
  // beginning does not pass for it.
  for (const char* option :
       {"  SRC ", "  DST ", "  --workers N ", "  --ops LIST ", "  --subdirs ", "  --reprocess ",
        "  --beside-source ", "  --inspect ", "  --checks LIST ", "  --continue FILE ", "  --help "})
    EXPECT_TRUE(run.HasLine(option)) << option;
  // The lines are joined with their breaks, so a phrase that the help text wraps onto a second
  // line is not found. Rewrapping the help can therefore fail this test.
  std::string text;
  for (const std::string& line : run.out) text += line + "\n";
  for (const char* rule :
       {"which must exist", "DST/<name of SRC>/", "beside the sources", "runs exactly the listed",
        "decoded and encoded only", "skips the pages whose output exists", "image_failed_"})
    EXPECT_NE(text.find(rule), std::string::npos) << rule;

  const Outcome report = Execute("'" PAGE_REPORT "' --help", dir.path() / "report.txt");
  ASSERT_EQ(report.status, 0);
  for (const char* key :
       {"  blank_threshold ", "  blank_text ", "  type_size ", "  skew ", "  skew_method ", "  content_box ",
        "  text_turn ", "  text_scores ", "  black_border_mm2 ", "  stain_count ", "  stain_mm2 "})
    EXPECT_TRUE(report.HasLine(key)) << key;
  std::string keys;
  for (const std::string& line : report.out) keys += line + "\n";
  for (const char* unit :
       {"in degrees", "positive when", "in mm", "0 projection", "3 line segments", "clockwise"})
    EXPECT_NE(keys.find(unit), std::string::npos) << unit;
  // Usage errors name the argument at fault; an unknown option is no file to read.
  for (const auto& [args, line] : std::vector<std::pair<std::string, std::string>>{
           {"", "page_report: FILE: missing\nusage: page_report"},
           {"--bogus some.png", "page_report: --bogus: unknown option\nusage: page_report"}}) {
    const Outcome refused = Execute("'" PAGE_REPORT "' " + args, dir.path() / "report.txt");
    EXPECT_EQ(refused.status, 2) << args;
    EXPECT_NE(refused.err.find(line), std::string::npos) << args << "\n" << refused.err;
  }
}

TEST(BatchRun, AReadOnlyDestinationFailsEveryPageAndTouchesNothing) {
  TempDir dir("batchrunro");
  Unprivileged batchRun(dir);
  if (!batchRun.Available()) GTEST_SKIP() << "no user without root's rights can run batch_run here";
  const fs::path src = dir.path() / "box", out = dir.path() / "out";
  std::map<std::string, std::string> sources;
  for (const char* f : {"a.png", "b.jpg", "c.bmp"}) {
    // The right side of an assignment is evaluated first, before sources[f] adds its entry, so the
    // seeds are 0, 1 and 2 and the pages differ in width and grey.
    sources[f] = PageBytes(FileExtensionOf(f), static_cast<int>(sources.size()));
    WriteFile(src / f, sources[f]);
  }
  fs::create_directories(out);
  batchRun.Own(dir.path());

  // A destination the user cannot write: no output folder can be made.
  ReadOnly(out);
  Outcome run = batchRun(Quoted(src) + " " + Quoted(out));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(run.HasLine("**********处理完成,总共处理了 3 张, 其中失败3张.")) << run.err;
  EXPECT_EQ(Count(run.err, "page failed: "), 3u) << run.err;
  // Not even a failed list can be written here, so the error output and the closing line are the
  // only report.
  EXPECT_TRUE(fs::is_empty(out));
  // An output folder of an earlier run that has become read-only: the
  // results cannot replace the earlier ones.
  Writable(out);
  // Needs no --reprocess, since the first run left no output to skip. It must succeed, because its
  // three files are what the next run may not damage.
  run = batchRun(Quoted(src) + " " + Quoted(out));
  ASSERT_EQ(run.status, 0) << run.err;
  std::map<std::string, std::string> earlier;
  for (const auto& [f, bytes] : sources) earlier[f] = ReadFile(out / "box" / f);
  // Only the inner folder is locked. `out` stays writable, so this time the failed list can be
  // written and is counted below.
  ReadOnly(out / "box");
  run = batchRun(Quoted(src) + " " + Quoted(out) + " --reprocess");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(run.HasLine("**********处理完成,总共处理了 3 张, 其中失败3张.")) << run.err;
  EXPECT_EQ(FailedListLines(out).size(), 3u);
  for (const auto& [f, bytes] : earlier) EXPECT_EQ(ReadFile(out / "box" / f), bytes) << f;
  for (const auto& [f, bytes] : sources) EXPECT_EQ(ReadFile(src / f), bytes) << f;
  Writable(out / "box");
}

// 2,000 pages saved beside their sources, as the main window does by default.
TEST(BatchRun, TwoThousandPagesWithSameNamedFoldersBrokenFilesAndAReadOnlyCorner) {
  TempDir dir("batchrunstress");
  Unprivileged batchRun(dir);
  if (!batchRun.Available()) GTEST_SKIP() << "no user without root's rights can run batch_run here";
  const fs::path root = dir.path() / "卷宗";
  // Folders of 50 pages; some real subfolders are named like their parent.
  std::vector<std::string> folders = {""};
  // Gives the root, 5 volumes and 30 subfolders, 36 in all; the four same-named ones below make
  // 40. Page n goes to folder n % 40, hence 50 pages in each.
  for (int v = 0; v < 5; ++v) {
    const std::string vol = "/卷" + std::to_string(v);
    folders.push_back(vol);
    for (int p = 0; p < 6; ++p) folders.push_back(vol + "/册" + std::to_string(p));
  }
  for (const char* same : {"/卷1/卷1", "/卷2/册3/册3", "/卷宗", "/卷4/卷4"}) folders.push_back(same);
  // Pages directly in these folders must fail, because their output folder would be the real
  // subfolder of that name. The empty entry is the root, which holds a folder named like itself.
  const std::set<std::string> parentsOfSameNamed = {"/卷1", "/卷2/册3", "", "/卷4"};
  const std::string readOnlyCorner = "/卷3/册2";
  const char* extensions[] = {"jpg", "png", "bmp", "tif", "png"};
  // A fixed seed gives the same noise bytes in each run, so a failure can be repeated.
  std::mt19937 rng(14);
  struct Page {
    std::string bytes;
    bool broken = false;
    std::string folder;
  };
  std::map<std::string, Page> pages;  // relative path
  for (int n = 0; n < 2000; ++n) {
    Page page;
    page.folder = folders[static_cast<size_t>(n) % folders.size()];
    std::string ext = extensions[n % 5];
    // 100 pages, and as 20 divides 40 they fill folders 3 and 23, /卷0/册1 and /卷3/册0. Neither is a
    // same-named parent or the read-only corner, so the reasons to fail do not overlap: 100
    // broken, 200 in the four parents and 50 in the corner make 350 failures.
    if (n % 20 == 3) {  // 5 % broken: truncated, empty or noise
      page.broken = true;
      if (n % 60 == 3) {
        page.bytes = PageBytes("jpg", n).substr(0, 50);
        ext = "jpg";
      } else if (n % 60 == 23) {
        ext = "tif";
      } else {
        page.bytes.resize(300);
        for (char& c : page.bytes) c = static_cast<char>(rng());
      }
    } else {
      page.bytes = PageBytes(ext, n);
    }
    const std::string relative = page.folder + "/p" + std::to_string(n) + "." + ext;
    // The leading slash has to go: appending an absolute path to `root` would replace it and write
    // outside the test's folder.
    WriteFile(root / relative.substr(1), page.bytes);
    pages[relative] = page;
  }
  batchRun.Own(dir.path());
  ReadOnly(root / readOnlyCorner.substr(1));

  const Outcome run = batchRun(Quoted(root) + " --beside-source --subdirs --workers 4");
  // Undone at once, before any assertion can leave the test with the folder still locked.
  Writable(root / readOnlyCorner.substr(1));
  EXPECT_EQ(run.status, 1);

  // Counts lines for each path instead of collecting a set, so a page listed twice shows up as 2.
  std::map<std::string, int> listed;
  for (const std::string& line : FailedListLines(root)) ++listed[line];
  int failed = 0;
  for (const auto& [relative, page] : pages) {
    SCOPED_TRACE(relative);
    const fs::path source = root / relative.substr(1);
    ASSERT_EQ(ReadFile(source), page.bytes);  // every source byte-identical
    const std::string folderName =
        page.folder.empty() ? "卷宗" : page.folder.substr(page.folder.rfind('/') + 1);
    // For example /卷0/p1.png is expected at /卷0/卷0/p1.png: beside the source, in a folder named
    // like the one that holds it.
    const fs::path output = source.parent_path() / folderName / source.filename();
    const bool mustFail =
        page.broken || parentsOfSameNamed.count(page.folder) != 0 || page.folder == readOnlyCorner;
    // Looking up an unlisted page adds an entry of 0, which leaves the sum below unchanged.
    const int inList = listed[PathToUtf8(source)];
    if (mustFail) {
      EXPECT_EQ(inList, 1);
      ++failed;
    } else {
      EXPECT_EQ(inList, 0);
      EXPECT_TRUE(Decodes(output));  // written
    }
    if (parentsOfSameNamed.count(page.folder) != 0) {
      // The real folder named like this one is a source folder: nothing of
      // this page's went into it.
      EXPECT_FALSE(IsMarkedOutputFolder(PathToUtf8(output.parent_path())));
    }
  }
  // Each page that must fail was found once, so an equal total shows that the list names nothing
  // else, such as a path that is no page of this tree.
  size_t lines = 0;
  for (const auto& [path, n] : listed) lines += static_cast<size_t>(n);
  EXPECT_EQ(lines, static_cast<size_t>(failed));
  EXPECT_TRUE(run.HasLine("**********处理完成,总共处理了 2000 张, 其中失败" + std::to_string(failed) + "张."))
      << (run.out.empty() ? "" : run.out.back());
  EXPECT_EQ(Count(run.err, "page failed: "), static_cast<size_t>(failed));
}

}  // namespace
}  // namespace velodoc::batchtest
