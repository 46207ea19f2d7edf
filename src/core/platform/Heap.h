#pragma once

namespace mv {

// A large project is a million small heap blocks. On 4 KB pages the kernel
// serves the first touch of every page as a fault of its own, and on a virtual
// machine those faults are most of the time it takes to open such a project.
// The programs' heap is mimalloc where the build has it (in place of the C
// library's malloc, for every allocation of the process); a program calls this
// first thing in main so that the allocator asks the kernel for transparent
// huge pages (madvise) for the segments it takes from then on. The user's own
// MIMALLOC_LARGE_OS_PAGES, either way, is left to decide. Without mimalloc (a
// sanitizer build keeps the sanitizer's heap) it does nothing.
// Returns whether the heap now asks for huge pages.
bool UseLargePageHeap();

// "mimalloc 2.0.9" or "glibc": which heap this build runs on.
const char* HeapName();

}  // namespace mv
