#include "core/PageMemory.h"

#include <cstdlib>  // defines __GLIBC__ with the C library's own headers

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velodoc {

namespace {

#if defined(__GLIBC__)
// The largest block the allocator may keep in its heaps instead of mapping
// it: a colour A4 page at 300 dpi (26 MB) fits.
constexpr int kLargestKeptBlock = 32 << 20;
// Free memory at the top of a heap is kept up to this much.
constexpr int kKeptFreeMemory = 1 << 30;
// The allocator's own starting limits for both.
constexpr int kUsualLimit = 128 << 10;
#endif

}  // namespace

void KeepPageBuffers() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kLargestKeptBlock);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
#endif
}

void ReleasePageBuffers() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kUsualLimit);
  mallopt(M_TRIM_THRESHOLD, kUsualLimit);
  malloc_trim(0);
#endif
}

}  // namespace velodoc
