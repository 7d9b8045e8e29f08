#include <gtest/gtest.h>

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

TEST(BatchJobTable, ManyJobsStayCheap) {
  // 100,000 jobs taken and marked one by one: linear scans would take minutes.
  CBatchJobTable table;
  std::vector<std::string> paths;
  for (int i = 0; i < 100000; ++i) paths.push_back("/folder/page" + std::to_string(i) + ".jpg");
  table.Fill(paths);
  for (int i = 0; i < 100000; ++i) {
    auto job = table.TakeNextPending();
    ASSERT_TRUE(job);
    table.MarkJobDone(job->path);
    ASSERT_EQ(table.CountDoneJobs(), i + 1);
  }
  EXPECT_FALSE(table.TakeNextPending());
}
