#pragma once
// Heap accounting for a benchmark program: every allocation of the program
// through new and delete is counted, so the bytes in use and their peak over
// an operation are exact whatever the heap underneath. Include it in the
// program's one source file (it defines the replacement operators).
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace mv::bench {

inline std::atomic<size_t> gInUse{0};
inline std::atomic<size_t> gPeak{0};

inline void* CountedAllocate(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const size_t size = malloc_usable_size(p);
  const size_t now = gInUse.fetch_add(size) + size;
  size_t peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

inline void CountedRelease(void* p) {
  if (!p) return;
  gInUse.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace mv::bench

void* operator new(size_t n) { return mv::bench::CountedAllocate(n); }
void* operator new[](size_t n) { return mv::bench::CountedAllocate(n); }
void operator delete(void* p) noexcept { mv::bench::CountedRelease(p); }
void operator delete[](void* p) noexcept { mv::bench::CountedRelease(p); }
void operator delete(void* p, size_t) noexcept { mv::bench::CountedRelease(p); }
void operator delete[](void* p, size_t) noexcept { mv::bench::CountedRelease(p); }
