// The ".ziv" project text: the block table with every block type's body, the
// settings, the tables and the extra data block. What was read stays loaded
// after an error, so the writers run on it too, as a save would.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/Project.h"
#include "project/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mv::TProject p;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mv::ReadZivText(p, text, "f.ziv");
  mv::WriteZivText(p);
  mv::WriteMvpText(p);
  return 0;
}
