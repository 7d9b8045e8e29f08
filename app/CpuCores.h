#pragma once
// The core count behind the default of the concurrency list.
#include <filesystem>

namespace velodoc {

inline constexpr const char* kSysCpuFolder = "/sys/devices/system/cpu";

// Physical cores as the kernel's CPU topology shows them below `cpuFolder`
// (the "cpuN" folders): the number of distinct sets of logical processors
// that share one core. 0 when the topology cannot be read.
int QueryCpuCoreCount(const std::filesystem::path& cpuFolder = kSysCpuFolder);

// The concurrency entry (1, 2, 4, 6, 8, 10 or 12) selected for a core count.
// A count below 1 or above 31 is first replaced by half the logical
// processors.
int DefaultConcurrency(int coreCount, unsigned logicalProcessors);

}  // namespace velodoc
