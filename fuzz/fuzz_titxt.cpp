// A TI-TXT program image as the VX-30 loader reads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vx30/TexasProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mv::TTexasProject t;
  if (t.LoadText(std::string_view(reinterpret_cast<const char*>(data), size))) {
    t.TotalBytes();
    t.Describe();
  }
  return 0;
}
