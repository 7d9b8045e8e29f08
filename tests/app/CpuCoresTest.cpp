/*
 * Builds small imitation processor trees in a temporary folder and checks how many cores
 * QueryCpuCoreCount reads from them, then checks DefaultConcurrency against a table of core and
 * logical counts. The fixture gives its tests a fresh root, Write fills one topology file below
 * it, and the test passes that root to the query in place of the machine's own folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "app/CpuCores.h"

using namespace velodoc;
namespace fs = std::filesystem;

namespace {

class CpuTopology : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's trees.
    root = fs::temp_directory_path() / ("velodoc_cpu_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Processor folders left by an earlier run under the same name would add to the count.
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  void Write(const std::string& cpu, const std::string& file, const std::string& value) {
    // An ofstream creates no folders, so the path has to exist first.
    fs::create_directories(root / cpu / "topology");
    std::ofstream(root / cpu / "topology" / file) << value << "\n";
  }
  fs::path root;
};

}  // namespace

TEST_F(CpuTopology, CountsCoresNotHyperThreads) {
  // Two cores with two threads each, plus the folders that are not processors.
  for (const char* cpu : {"cpu0", "cpu1"}) Write(cpu, "core_cpus_list", "0-1");
  for (const char* cpu : {"cpu2", "cpu3"}) Write(cpu, "core_cpus_list", "2-3");
  // These names also begin with "cpu", so matching that prefix alone would take them for
  // processors.
  fs::create_directories(root / "cpufreq");
  fs::create_directories(root / "cpuidle");
  std::ofstream(root / "online") << "0-3\n";
  EXPECT_EQ(QueryCpuCoreCount(root), 2);
}

TEST_F(CpuTopology, OlderKernelsWithoutCoreLists) {
  Write("cpu0", "thread_siblings_list", "0,4");
  Write("cpu4", "thread_siblings_list", "0,4");
  Write("cpu1", "thread_siblings_list", "1,5");
  Write("cpu5", "thread_siblings_list", "1,5");
  EXPECT_EQ(QueryCpuCoreCount(root), 2);
}

// Every core_id is 0, so only the pair tells them apart: (0, 0) and (1, 0) make 2, core_id alone
// would make 1.
TEST_F(CpuTopology, PackageAndCoreNumbersTellCoresOfTwoSocketsApart) {
  const std::pair<const char*, const char*> cpus[] = {
      {"cpu0", "0"}, {"cpu1", "0"}, {"cpu2", "1"}, {"cpu3", "1"}};
  for (const auto& [cpu, package] : cpus) {
    Write(cpu, "physical_package_id", package);
    Write(cpu, "core_id", "0");
  }
  EXPECT_EQ(QueryCpuCoreCount(root), 2);
}

TEST_F(CpuTopology, NothingReadableCountsZero) {
  EXPECT_EQ(QueryCpuCoreCount(root / "missing"), 0);
  EXPECT_EQ(QueryCpuCoreCount(root), 0);
  fs::create_directories(root / "cpu0");  // an offline processor without topology
  EXPECT_EQ(QueryCpuCoreCount(root), 0);
}

TEST(CpuCores, ThisMachine) {
  if (!fs::exists(kSysCpuFolder)) GTEST_SKIP() << "no sysfs";
  const int cores = QueryCpuCoreCount();
  EXPECT_GE(cores, 1);
  // hardware_concurrency() may return 0 when the number is unknown; the bound is then 1.
  EXPECT_LE(static_cast<unsigned>(cores), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(CpuCores, DefaultConcurrencyEntry) {
  struct Case {
    int cores;
    unsigned logical;
    int entry;
  };
  // The halved count goes through the same choice: 40 cores with 20 logical give 10, which has no
  // entry and yields 8.
  const Case cases[] = {
      {6, 12, 6},   {4, 8, 4},    {8, 16, 8},   {5, 10, 4},   {7, 14, 6},  // entries equal to the count
      {1, 2, 8},    {3, 6, 8},    {9, 18, 8},   {10, 20, 8},               // up to 10 without an entry
      {11, 22, 10}, {12, 24, 10}, {13, 26, 12}, {14, 28, 12},              // 11 to 14
      {15, 30, 2},  {16, 32, 2},  {31, 62, 2},                             // 15 and more: "2"
      {0, 1, 8},                                                           // query failed, one processor
      {0, 12, 6},   {0, 16, 8},   {-1, 10, 4},                             // half the logical processors
      {32, 64, 2},  {40, 20, 8},                                           // above 31: half the logical ones
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultConcurrency(c.cores, c.logical), c.entry)
        << c.cores << " cores, " << c.logical << " logical";
}
