#pragma once
// Replaces the global operator new of the program that includes this header
// (in exactly one of its source files) to watch single requests: the largest
// one is kept, and one of gRequestLimit bytes or more ends the program, as
// libFuzzer's -malloc_limit_mb does. Vectors, the kit's pages and strip
// buffers among them, allocate through it.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

inline std::atomic<size_t> gLargestRequest{0};
inline size_t gRequestLimit = SIZE_MAX;

void* operator new(size_t size) {
  size_t seen = gLargestRequest.load();
  while (size > seen && !gLargestRequest.compare_exchange_weak(seen, size)) {
  }
  if (size >= gRequestLimit) {
    std::fprintf(stderr, "an allocation of %zu bytes passes the limit\n", size);
    std::abort();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The matching deletes (GCC cannot see that they pair with the new above).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop
