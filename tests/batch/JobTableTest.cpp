#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/BatchJobTable.h"

using namespace velodoc;

TEST(BatchJobTable, TakesInOrderAndMarksTheFirstOpenJobOfAPath) {
  CBatchJobTable table;
  table.Fill({"/a", "/b", "/a", "/c"});
  EXPECT_EQ(table.Size(), 4u);
  // Marking a pending job done makes the cursor skip it.
  table.MarkJobDone("/b");
  auto first = table.TakeNextPending();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->index, 0);
  EXPECT_EQ(first->path, "/a");
  auto second = table.TakeNextPending();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->index, 2);
  EXPECT_EQ(table.State(0), kJobTaken);
  // Two jobs with one path: the first not yet done is marked.
  table.MarkJobDone("/a");
  EXPECT_EQ(table.State(0), kJobDone);
  EXPECT_EQ(table.State(2), kJobTaken);
  table.MarkJobDone("/a");
  EXPECT_EQ(table.State(2), kJobDone);
  table.MarkJobDone("/a");  // nothing left with that path
  table.MarkJobDone("/nothing");
  EXPECT_EQ(table.CountDoneJobs(), 3);
  EXPECT_EQ(table.State(9), -1);

  table.AppendJobs({"/a", "/d"});
  auto third = table.TakeNextPending();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->index, 3);
  auto fourth = table.TakeNextPending();
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->index, 4);
  EXPECT_EQ(fourth->path, "/a");
  table.MarkJobDone("/a");
  EXPECT_EQ(table.State(4), kJobDone);

  table.Fill({"/x"});
  EXPECT_EQ(table.CountDoneJobs(), 0);
  EXPECT_EQ(table.Size(), 1u);
}

TEST(BatchJobTable, WaitsEndOnDoneBeyondTheListAndAbort) {
  CBatchJobTable table;
  table.Fill({"/a"});
  auto job = table.TakeNextPending();
  ASSERT_TRUE(job);
  std::thread marker([&] { table.MarkJobDone("/a"); });
  EXPECT_TRUE(table.WaitUntilDone(job->index));
  marker.join();
  EXPECT_TRUE(table.WaitUntilDone(7));  // beyond the list

  table.Fill({"/b"});
  table.TakeNextPending();
  std::thread aborter([&] { table.Abort(); });
  EXPECT_FALSE(table.WaitUntilDone(0));
  aborter.join();
}

TEST(BatchJobTable, WorkerCounts) {
  CBatchJobTable table;
  table.StartPool(3, kModeInspect);
  EXPECT_EQ(table.Mode(), kModeInspect);
  EXPECT_FALSE(table.WorkerLeft());
  EXPECT_FALSE(table.WorkerLeft());
  EXPECT_TRUE(table.WorkerLeft());
  EXPECT_EQ(table.FinishedCount(), 3);
}

// Fills a table with n jobs, then takes and marks them one by one, counting
// the done jobs after each, as the workers and the window do. The best of
// three runs, in seconds.
double SecondsForJobs(int n) {
  std::vector<std::string> paths;
  for (int i = 0; i < n; ++i) paths.push_back("/folder/page" + std::to_string(i) + ".jpg");
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    CBatchJobTable table;
    table.Fill(paths);
    for (int i = 0; i < n; ++i) {
      auto job = table.TakeNextPending();
      if (!job) {
        ADD_FAILURE() << "job " << i << " of " << n << " was not handed out";
        return 0.0;
      }
      table.MarkJobDone(job->path);
      if (table.CountDoneJobs() != i + 1) {
        ADD_FAILURE() << "after job " << i << ": " << table.CountDoneJobs() << " done";
        return 0.0;
      }
    }
    EXPECT_FALSE(table.TakeNextPending());
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

TEST(BatchJobTable, ManyJobsStayCheap) {
  // 32 times the jobs: a table whose costs grow with its jobs takes about 100
  // times as long here (the caches fill up), one that scans its list for
  // every job (take, mark or count) about 2,000 to 3,000 times.
  const double small = SecondsForJobs(2000);
  const double large = SecondsForJobs(64000);
  EXPECT_LT(large, 500.0 * std::max(small, 1e-4))
      << small << " s for 2,000 jobs, " << large << " s for 64,000";
}
