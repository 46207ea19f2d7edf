#include "Heap.h"

#include <cstdlib>

#if MV_WITH_MIMALLOC
#include <mimalloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#endif

namespace mv {

#if MV_WITH_MIMALLOC
namespace {

// Asks for huge pages on the mapping that holds `p`.
void AdviseHugePages(const void* p) {
  std::ifstream maps("/proc/self/maps");
  const auto at = reinterpret_cast<uintptr_t>(p);
  std::string line;
  while (std::getline(maps, line)) {
    uintptr_t from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2 && from <= at && at < to) {
      ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
      return;
    }
  }
}

}  // namespace
#endif

bool UseLargePageHeap() {
#if MV_WITH_MIMALLOC
  // The allocator reads its environment when it starts; a setting the user
  // gave there stands.
  if (const char* own = std::getenv("MIMALLOC_LARGE_OS_PAGES"); own && *own)
    return mi_option_is_enabled(mi_option_large_os_pages);
  mi_option_enable(mi_option_large_os_pages);
  // The segment the allocator took before main (for the C++ library's own
  // start-up) is given huge pages too: it is where the first 32 MB of small
  // blocks go.
  void* probe = std::malloc(16);
  AdviseHugePages(probe);
  std::free(probe);
  return true;
#else
  return false;
#endif
}

const char* HeapName() {
#if MV_WITH_MIMALLOC
  static const std::string name = "mimalloc " + std::to_string(mi_version() / 100) + "." +
                                  std::to_string(mi_version() / 10 % 10) + "." + std::to_string(mi_version() % 10);
  return name.c_str();
#else
  return "glibc";
#endif
}

}  // namespace mv
