/*
 * Decides which vector kernels may run by combining processor features, each queried once, with
 * two process-wide switches. The scalar switch blocks every vector form, while the AVX2 switch
 * blocks only the AVX-512 ones. With both set, the scalar forms run.
 */
#include "core/Kernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace velodoc {

namespace {

std::atomic<bool>& Forced() {
  // The environment is read once, at the first use of the switch; afterwards only
  // ForceScalarKernels changes it. A value other than exactly "1" forces nothing.
  static std::atomic<bool> forced{[] {
    const char* value = std::getenv("VELODOC_SCALAR_KERNELS");
    return value && std::strcmp(value, "1") == 0;
  }()};
  return forced;
}

std::atomic<bool>& Avx2Forced() {
  static std::atomic<bool> forced{false};
  return forced;
}

bool CpuHasAvx512() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
  return has;
#else
  return false;
#endif
}

bool CpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

bool CpuHasAvx512Vbmi() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx512vbmi");
  return has;
#else
  return false;
#endif
}

bool CpuHasSsse3() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
#else
  return false;
#endif
}

}  // namespace

bool UseAvx512Kernels() {
  // Relaxed loads are enough because the switches guard no other data.
  return CpuHasAvx512() && !Forced().load(std::memory_order_relaxed) &&
         !Avx2Forced().load(std::memory_order_relaxed);
}

bool UseAvx2Kernels() {
  return CpuHasAvx2() && !Forced().load(std::memory_order_relaxed);
}

bool UseAvx512VbmiKernels() {
  // Asking UseAvx512Kernels first makes both switches apply to the VBMI forms too.
  return UseAvx512Kernels() && CpuHasAvx512Vbmi();
}

bool UseSsse3Kernels() {
  return CpuHasSsse3() && !Forced().load(std::memory_order_relaxed);
}

void ForceScalarKernels(bool scalar) {
  Forced().store(scalar);
}

bool ScalarKernelsForced() {
  return Forced().load();
}

void ForceAvx2Kernels(bool avx2) {
  Avx2Forced().store(avx2);
}

bool Avx2KernelsForced() {
  return Avx2Forced().load();
}

}  // namespace velodoc
