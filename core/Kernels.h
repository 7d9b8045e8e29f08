#pragma once
// Which form of the pixel kernels runs. Some kernels have a vector form
// (AVX2, SSSE3) beside their scalar one; both give the same bytes. The
// vector form runs when the processor has the instructions, unless the
// scalar forms are forced: by ForceScalarKernels, or by the environment
// variable VELODOC_SCALAR_KERNELS set to 1 when the program starts. The
// switch is for the tests that compare the two forms and for measurements.

namespace velodoc {

// The vector forms that may run now.
bool UseAvx2Kernels();
bool UseSsse3Kernels();

// Forces the scalar forms (true) or lets the processor's vector forms run
// again (false). Takes effect on the next kernel call on any thread.
void ForceScalarKernels(bool scalar);
bool ScalarKernelsForced();

// Forces the scalar forms for its lifetime and restores the previous choice.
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
