#include "Heap.h"

#include <cstdlib>

#if MV_WITH_MIMALLOC
#include <mimalloc.h>

#include <string>
#endif

namespace mv {

bool UseLargePageHeap() {
#if MV_WITH_MIMALLOC
  // The allocator reads its environment when it starts; a setting the user
  // gave there stands.
  if (const char* own = std::getenv("MIMALLOC_LARGE_OS_PAGES"); own && *own)
    return mi_option_is_enabled(mi_option_large_os_pages);
  mi_option_enable(mi_option_large_os_pages);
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
