#pragma once
// The resident peak of this process: a field of /proc/self/status in kB
// (VmRSS:, VmHWM:; -1 when absent), and the reset of VmHWM to the resident
// size now through /proc/self/clear_refs (false when refused).
#include <cstdlib>
#include <fstream>
#include <string>

namespace velodoc::bench {

inline long long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::char_traits<char>::length(key));
  return -1;
}

inline bool ResetResidentPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  return static_cast<bool>(out);
}

}  // namespace velodoc::bench
