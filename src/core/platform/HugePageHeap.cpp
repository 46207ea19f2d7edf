#include "HugePageHeap.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Fs.h"

namespace mv {

namespace {

constexpr const char* kTunable = "glibc.malloc.hugetlb=1";

bool SanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// Huge pages only on request ("[madvise]"): the setting is what asks for them.
bool HugePagesOnRequest() {
  std::string mode;
  if (!ReadWholeFile("/sys/kernel/mm/transparent_hugepage/enabled", mode)) return false;
  return mode.find("[madvise]") != std::string::npos;
}

}  // namespace

void UseHugePageHeap(char** argv) {
  if (SanitizedBuild() || !argv || !argv[0]) return;
  if (const char* small = std::getenv("MV_SMALL_PAGES"); small && *small) return;
  const char* given = std::getenv("GLIBC_TUNABLES");
  std::string tunables = given ? given : "";
  if (tunables.find("glibc.malloc.hugetlb") != std::string::npos) return;
  // A program run under valgrind would leave it on the second start.
  if (const char* preload = std::getenv("LD_PRELOAD"); preload && std::string(preload).find("vgpreload") != std::string::npos)
    return;
  if (!HugePagesOnRequest()) return;
  std::string value = tunables.empty() ? std::string(kTunable) : tunables + ":" + kTunable;
  if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Not started again: go on as we are, and leave the environment as it was.
  if (given)
    ::setenv("GLIBC_TUNABLES", given, 1);
  else
    ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace mv
