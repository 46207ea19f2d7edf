#pragma once

namespace mv {

// A large project is a million small heap blocks. On 4 KB pages the kernel
// serves the first touch of every page as a fault of its own, and on a virtual
// machine those faults are most of the time it takes to open such a project.
// The C library backs its heap with transparent huge pages when asked at
// start-up (GLIBC_TUNABLES), so a program calls this first thing in main: it
// starts the program again once with that setting and returns only when that
// is not possible or not needed (huge pages off or always on, the setting
// already given, a build whose sanitizer keeps its own heap, MV_SMALL_PAGES set).
void UseHugePageHeap(char** argv);

}  // namespace mv
