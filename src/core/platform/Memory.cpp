#include "Memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mv {
namespace {
constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kMost = size_t{1} << 30;
constexpr int kDefaultThreshold = 128 * 1024;  // the C library's own thresholds
}  // namespace

LargeHeapScope::LargeHeapScope(size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  if (bytes < 8 * kLargePage) return;
  if (bytes > kMost) bytes = kMost;
  // Large blocks come from the heap rather than mappings of their own, and
  // freed memory stays in the heap: the region below is reserved in one
  // piece, given the advice, and freed again for the reader to fill.
  if (!mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMost)) || !mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kMost)))
    return;
  active_ = true;
  void* region = std::malloc(bytes);
  if (!region) return;
  auto begin = (reinterpret_cast<uintptr_t>(region) + kLargePage - 1) & ~(kLargePage - 1);
  auto end = (reinterpret_cast<uintptr_t>(region) + bytes) & ~(kLargePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  std::free(region);
#else
  (void)bytes;
#endif
}

LargeHeapScope::~LargeHeapScope() {
#if defined(__GLIBC__)
  if (!active_) return;
  mallopt(M_MMAP_THRESHOLD, kDefaultThreshold);
  mallopt(M_TRIM_THRESHOLD, kDefaultThreshold);
#endif
}

}  // namespace mv
