/*
 * Counts physical cores from a folder of per-processor entries and turns that count into a default
 * number of workers. Logical processors of one core yield the same key, so the size of a set of
 * keys is the core count. A count of 0 means unknown and makes the default fall back to the
 * logical processors.
 */
#include "app/CpuCores.h"

#include <fstream>
#include <set>
#include <string>
#include <system_error>

namespace velodoc {

namespace {

bool IsCpuFolderName(const std::string& name) {
  // At least one digit must follow the prefix, which keeps out neighbours such as "cpufreq" and
  // "cpuidle".
  if (name.size() < 4 || name.compare(0, 3, "cpu") != 0) return false;
  for (size_t i = 3; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool ReadFirstLine(const std::filesystem::path& file, std::string& line) {
  std::ifstream in(file);
  if (!in || !std::getline(in, line)) return false;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return !line.empty();
}

// The set of logical processors of this processor's core, or its package and
// core numbers on kernels without the sibling lists.
bool CoreKey(const std::filesystem::path& topology, std::string& key) {
  if (ReadFirstLine(topology / "core_cpus_list", key)) return true;
  if (ReadFirstLine(topology / "thread_siblings_list", key)) return true;
  std::string package, core;
  if (ReadFirstLine(topology / "physical_package_id", package) && ReadFirstLine(topology / "core_id", core)) {
    // Core numbers can repeat across packages, so the package is part of the key: "0:1" and "1:1"
    // are two cores.
    key = package + ":" + core;
    return true;
  }
  return false;
}

}  // namespace

int QueryCpuCoreCount(const std::filesystem::path& cpuFolder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(cpuFolder, ec);
  if (ec) return 0;
  std::set<std::string> cores;
  for (const auto& entry : it) {
    if (!IsCpuFolderName(entry.path().filename().string())) continue;
    std::string key;
    // A processor without readable topology adds nothing to the count.
    if (CoreKey(entry.path() / "topology", key)) cores.insert(key);
  }
  return static_cast<int>(cores.size());
}

int DefaultConcurrency(int coreCount, unsigned logicalProcessors) {
  int count = coreCount;
  // Half the logical processors stands in for a core count that is unknown or above 31: 0 cores
  // with 16 logical gives 8.
  if (count < 1 || count > 31) count = static_cast<int>(logicalProcessors / 2);
  switch (count) {
    case 4:
    case 6:
    case 8: return count;
    // No entry equals 5 or 7: the entry below, which stays within the cores.
    case 5: return 4;
    case 7: return 6;
    default: break;
  }
  // Counts between entries round down: 9 gives 8, 12 passes the first test and gives 10, 14 gives
  // 12.
  if (count <= 10) return 8;
  if (count <= 12) return 10;
  if (count <= 14) return 12;
  return 2;
}

}  // namespace velodoc
