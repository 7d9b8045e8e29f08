// The PDF tool launcher: which file it starts, that only a startable file
// starts, and that the start runs the file itself in its own folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "core/Files.h"
#include "platform/ui/DetachedProgram.h"
#include "tests/batch/BatchTestSupport.h"
#include "tools/PdfLauncher.h"

namespace velodoc {
namespace {

using batchtest::ReadFile;
using batchtest::TempDir;
using batchtest::WriteFile;

void MakeExecutable(const fs::path& path, bool executable) {
  fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

TEST(PdfLauncher, CandidatesOfTheSetting) {
  const fs::path folder = "/opt/velodoc";
  EXPECT_EQ(PdfToolCandidates("", folder),
            (std::vector<fs::path>{"/opt/velodoc/kestrelpdf", "/opt/velodoc/kestrelpdf.exe"}));
  EXPECT_EQ(PdfToolCandidates("tools/pdf", folder), (std::vector<fs::path>{"/opt/velodoc/tools/pdf"}));
  EXPECT_EQ(PdfToolCandidates("/usr/bin/other", folder), (std::vector<fs::path>{"/usr/bin/other"}));
}

TEST(PdfLauncher, OnlyAnExecutableRegularFileStarts) {
  TempDir dir("pdf");
  WriteFile(dir.path() / "kestrelpdf.exe", "#!/bin/sh\n");
  fs::create_directory(dir.path() / "kestrelpdf");  // a folder of the first name is passed over
  MakeExecutable(dir.path() / "kestrelpdf.exe", false);
  int started = 0;
  auto start = [&](const fs::path&) { return ++started > 0; };
  EXPECT_EQ(LaunchPdfTool("", dir.path(), start), PdfLaunch::kMissing);
  EXPECT_EQ(started, 0);
  MakeExecutable(dir.path() / "kestrelpdf.exe", true);
  EXPECT_EQ(FindPdfTool("", dir.path()), dir.path() / "kestrelpdf.exe");
  EXPECT_EQ(LaunchPdfTool("", dir.path(), start), PdfLaunch::kStarted);
  EXPECT_EQ(LaunchPdfTool("", dir.path(), [](const fs::path&) { return false; }), PdfLaunch::kNotStarted);
  // A name that PATH would find is not looked up there.
  EXPECT_EQ(FindPdfTool("sh", dir.path()), std::nullopt);
}

TEST(PdfLauncher, StartsTheFileItselfInItsFolder) {
  TempDir dir("pdf");
  const fs::path folder = dir.path() / "my tools";
  const fs::path script = folder / "pdf tool;touch injected.sh";
  WriteFile(script, "#!/bin/sh\necho \"$#\" > started.txt\n");
  MakeExecutable(script, true);
  const std::optional<fs::path> found = FindPdfTool(PathToUtf8(script), dir.path());
  ASSERT_TRUE(found);
  std::string why;
  ASSERT_TRUE(ui::StartProgramDetached(*found, why)) << why;
  for (int i = 0; i < 200 && !fs::exists(folder / "started.txt"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFile(folder / "started.txt"), "0\n");  // in its own folder, without arguments
  EXPECT_FALSE(fs::exists(folder / "injected.sh"));
  EXPECT_FALSE(fs::exists(dir.path() / "injected.sh"));
  EXPECT_FALSE(ui::StartProgramDetached(folder / "missing", why));
}

}  // namespace
}  // namespace velodoc
