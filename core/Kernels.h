#pragma once
// Which form of the pixel kernels runs. Some kernels have a vector form
// (AVX-512, AVX2, SSSE3) beside their scalar one; all give the same bytes. The
// vector form runs when the processor has the instructions, unless the
// scalar forms are forced: by ForceScalarKernels, or by the environment
// variable VELODOC_SCALAR_KERNELS set to 1 when the program starts. The
// switch is for the tests that compare the two forms and for measurements.

namespace velodoc {

// The vector forms that may run now. AVX-512 means F, VL, BW and DQ.
bool UseAvx512Kernels();
bool UseAvx2Kernels();
bool UseSsse3Kernels();
// The AVX-512 forms that also need its byte shuffles (VBMI).
bool UseAvx512VbmiKernels();

// Forces the scalar forms (true) or lets the processor's vector forms run
// again (false). Takes effect on the next kernel call on any thread.
void ForceScalarKernels(bool scalar);
bool ScalarKernelsForced();

// Forces the scalar forms for its lifetime and restores the previous choice.
// Keeps the AVX-512 forms from running (true), so that the AVX2 forms run
// on a processor that has both; false lets them run again.
void ForceAvx2Kernels(bool avx2);
bool Avx2KernelsForced();

// Forces the AVX2 forms for its lifetime and restores the previous choice.
class ScopedAvx2Kernels {
 public:
  ScopedAvx2Kernels() : m_previous(Avx2KernelsForced()) { ForceAvx2Kernels(true); }
  ~ScopedAvx2Kernels() { ForceAvx2Kernels(m_previous); }
  ScopedAvx2Kernels(const ScopedAvx2Kernels&) = delete;
  ScopedAvx2Kernels& operator=(const ScopedAvx2Kernels&) = delete;

 private:
  bool m_previous;
};

class ScopedScalarKernels {
 public:
  ScopedScalarKernels() : m_previous(ScalarKernelsForced()) { ForceScalarKernels(true); }
  ~ScopedScalarKernels() { ForceScalarKernels(m_previous); }
  ScopedScalarKernels(const ScopedScalarKernels&) = delete;
  ScopedScalarKernels& operator=(const ScopedScalarKernels&) = delete;

 private:
  bool m_previous;
};

}  // namespace velodoc
