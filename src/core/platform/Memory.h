#pragma once
#include <cstddef>

namespace mv {

// Prepares the heap for a large amount of memory that is about to be filled
// (the block table of a large project being read). While the scope lasts,
// allocations are taken from one region of the heap that the kernel is asked
// to back with large pages, so filling it costs a page fault per 2 MB instead
// of one per 4 KB. Below a few megabytes, or where the C library or the kernel
// offer nothing of the kind, it does nothing.
class LargeHeapScope {
 public:
  explicit LargeHeapScope(size_t bytes);
  ~LargeHeapScope();
  LargeHeapScope(const LargeHeapScope&) = delete;
  LargeHeapScope& operator=(const LargeHeapScope&) = delete;

 private:
  bool active_ = false;
};

}  // namespace mv
