// Whole batches over generated trees with broken files, 8 workers and the fake
// engine: every source ends as exactly one output or one failed-list entry
// with its unchanged copy, and no source changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "BatchTestSupport.h"

using namespace velodoc;
using namespace velodoc::batchtest;

namespace {

struct Page {
  std::string bytes;
  bool broken = false;
};

// 2,000 pages: 40 in the root, 40 in each of 8 folders and about 41 in each of
// their 5 subfolders; every twentieth is broken (random bytes, a truncated
// JPEG or a 0-byte TIFF).
std::map<std::string, Page> MakeTree(const fs::path& root, int count = 2000) {
  std::mt19937 rng(20240307);
  std::vector<std::string> folders = {""};
  for (int i = 0; i < 8; ++i) folders.push_back("/vol" + std::to_string(i));
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 5; ++j) folders.push_back("/vol" + std::to_string(i) + "/part" + std::to_string(j));
  const char* extensions[] = {"jpg", "tif", "png", "bmp", "jpg"};
  std::map<std::string, Page> pages;
  for (int n = 0; n < count; ++n) {
    // 40 per folder in the first 9 folders, the rest spread over the deepest.
    const std::string& folder =
        n < 360 ? folders[static_cast<size_t>(n / 40)] : folders[9 + static_cast<size_t>((n - 360) % 40)];
    const bool broken = n % 20 == 7;
    std::string extension = extensions[n % 5];
    std::string body(200 + rng() % 800, '\0');
    for (char& c : body) c = static_cast<char>(rng() & 0xFF);
    Page page;
    page.broken = broken;
    if (!broken) {
      page.bytes = GoodPage(extension, body);
    } else {
      switch ((n / 20) % 3) {
        case 0: page.bytes = "\x01\x02" + body; break;  // random bytes
        case 1:
          page.bytes = GoodPage("jpg", body).substr(0, 100);
          extension = "jpg";
          break;  // truncated
        default:
          page.bytes.clear();
          extension = "tif";
          break;  // 0-byte TIFF
      }
    }
    const std::string relative = folder + "/page" + std::to_string(n) + "." + extension;
    WriteFile(root / relative.substr(1), page.bytes);
    pages[relative] = page;
  }
  return pages;
}

struct Outcome {
  int outputs = 0;
  int failed = 0;
};

std::string DonePrefix(int done, int failed) {
  return "**********处理完成,总共处理了 " + std::to_string(done) + " 张, 其中失败" + std::to_string(failed) +
         "张.用了 ";
}

// Checks every page against the output tree and the failed lists; returns the
// counts.
Outcome CheckEveryPage(const std::map<std::string, Page>& pages, const fs::path& src, const fs::path& dst,
                       FakeWorld& world, bool copies = true) {
  Outcome outcome;
  const std::string name = PathToUtf8(src.filename());
  std::map<std::string, int> listed;
  for (const std::string& line : FailedListLines(dst)) ++listed[line];
  for (const auto& [relative, page] : pages) {
    const fs::path source = src / relative.substr(1);
    const fs::path output = dst / name / relative.substr(1);
    SCOPED_TRACE(relative);
    EXPECT_EQ(ReadFile(source), page.bytes);  // sources are byte-identical
    const int writes = world.WriteCount(PathToUtf8(output));
    const int inList = listed[PathToUtf8(source)];
    if (page.broken) {
      EXPECT_EQ(writes, 0);
      EXPECT_EQ(inList, 1);
      if (copies) {
        EXPECT_TRUE(fs::exists(output));
        EXPECT_EQ(ReadFile(output), page.bytes);  // the unchanged copy
      } else {
        EXPECT_FALSE(fs::exists(output));
      }
      ++outcome.failed;
    } else {
      EXPECT_EQ(writes, 1);
      EXPECT_EQ(inList, 0);
      EXPECT_EQ(ReadFile(output), "RESULT\n" + page.bytes);
      ++outcome.outputs;
    }
  }
  // Nothing else was written or listed (beside the output-folder markers).
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dst / name))
    files += entry.is_regular_file() && entry.path().filename() != kOutputFolderMarker ? 1 : 0;
  EXPECT_EQ(files, copies ? pages.size() : static_cast<size_t>(outcome.outputs));
  size_t listedTotal = 0;
  for (const auto& [path, n] : listed) listedTotal += static_cast<size_t>(n);
  EXPECT_EQ(listedTotal, static_cast<size_t>(outcome.failed));
  std::lock_guard<std::mutex> l(world.lock);
  for (const auto& [path, n] : world.writes) EXPECT_EQ(n, 1) << path;
  return outcome;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

TEST(BatchReliability, TwoThousandPagesWithBrokenFilesOnEightWorkers) {
  TempDir dir("reliable");
  const fs::path src = dir.path() / "scans";
  const fs::path dst = dir.path() / "out";
  const auto pages = MakeTree(src);
  const int broken =
      static_cast<int>(std::count_if(pages.begin(), pages.end(), [](auto& p) { return p.second.broken; }));
  ASSERT_EQ(broken, 100);

  Harness h;
  h.Folders(PathToUtf8(src), PathToUtf8(dst));
  h.view.inputs.concurrency = 8;
  h.controller.StartOrStop();
  EXPECT_EQ(h.controller.WorkerThreads(), 8);
  ASSERT_TRUE(h.RunUntilIdle());

  const Outcome outcome = CheckEveryPage(pages, src, dst, h.factory.world);
  EXPECT_EQ(outcome.outputs, 1900);
  EXPECT_EQ(outcome.failed, 100);
  EXPECT_EQ(h.controller.Processed(), 2000);
  EXPECT_EQ(h.controller.Failed(), 100);
  EXPECT_TRUE(StartsWith(h.view.LastProgress(), DonePrefix(2000, 100))) << h.view.LastProgress();
  EXPECT_EQ(h.factory.world.alive.load(), 0);
  // Several workers took images (whether two overlapped in time depends on
  // the machine's load, so that is not asked).
  EXPECT_GT(h.factory.world.runThreads.size(), 1u);
}

TEST(BatchReliability, StopAfterAThirdThenTheRestWithoutReprocessing) {
  TempDir dir("restart");
  const fs::path src = dir.path() / "scans";
  const fs::path dst = dir.path() / "out";
  const auto pages = MakeTree(src);

  Harness h;
  h.Folders(PathToUtf8(src), PathToUtf8(dst));
  h.view.inputs.concurrency = 8;
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntil([&] { return h.controller.JobTable().CountDoneJobs() >= 667; }));
  h.controller.StartOrStop();  // stop
  ASSERT_TRUE(h.RunUntilIdle());
  const int first = h.controller.Processed();
  EXPECT_GE(first, 667);
  EXPECT_LT(first, 2000);
  const int firstFailed = h.controller.Failed();
  RecordProperty("processed_before_restart", first);

  h.view.inputs.reprocessAll = false;
  h.controller.StartOrStop();
  EXPECT_EQ(h.controller.Total(), 2000 - first);
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_EQ(h.controller.Processed(), 2000 - first);
  EXPECT_EQ(h.controller.Failed(), 100 - firstFailed);
  EXPECT_TRUE(StartsWith(h.view.LastProgress(), DonePrefix(2000 - first, 100 - firstFailed)))
      << h.view.LastProgress();

  const Outcome outcome = CheckEveryPage(pages, src, dst, h.factory.world);
  EXPECT_EQ(outcome.outputs, 1900);
  EXPECT_EQ(outcome.failed, 100);
}

TEST(BatchReliability, AutoDetectTakesFilesArrivingWhileItRuns) {
  TempDir dir("arriving");
  const fs::path src = dir.path() / "scans";
  const fs::path staging = dir.path() / "staging";
  const fs::path dst = dir.path() / "out";
  const auto pages = MakeTree(staging, 600);
  fs::create_directories(src);

  Harness h;
  h.Folders(PathToUtf8(src), PathToUtf8(dst));
  h.view.inputs.concurrency = 8;
  h.view.inputs.autoDetect = true;
  h.view.inputs.reprocessAll = false;
  h.controller.StartOrStop();
  // The pages arrive in waves, each file whole (renamed in), while the pool runs.
  std::vector<std::pair<std::string, Page>> all(pages.begin(), pages.end());
  for (size_t wave = 0; wave < 4; ++wave) {
    for (size_t i = wave; i < all.size(); i += 4) {
      const fs::path target = src / all[i].first.substr(1);
      fs::create_directories(target.parent_path());
      fs::rename(staging / all[i].first.substr(1), target);
    }
    h.controller.RescanSourceFolder();
    h.controller.Pump().PumpFor(std::chrono::milliseconds(5));
  }
  h.controller.RescanSourceFolder();
  ASSERT_TRUE(h.RunUntil([&] { return h.controller.JobTable().CountDoneJobs() == 600; }));
  h.controller.RescanSourceFolder();
  h.controller.StartOrStop();
  ASSERT_TRUE(h.RunUntilIdle());
  EXPECT_EQ(h.controller.JobTable().Size(), 600u);
  EXPECT_EQ(h.controller.Processed(), 600);
  EXPECT_EQ(h.controller.Failed(), 30);
  // An auto-detect batch copies no failed source; its list file is written at the stop.
  const Outcome outcome = CheckEveryPage(pages, src, dst, h.factory.world, /*copies=*/false);
  EXPECT_EQ(outcome.outputs, 570);
  EXPECT_EQ(outcome.failed, 30);
}
