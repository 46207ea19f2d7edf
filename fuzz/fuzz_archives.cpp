// The tag archive (".atg") and message (".ams") files, read into the demo
// project so that their tag references meet real tags.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archives/Messages.h"
#include "archives/TagArchives.h"
#include "model/Project.h"
#include "model/ProjectFile.h"
#include "platform/Fs.h"

namespace {
std::string demo;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mv::ReadWholeFile(std::string(MV_SHARE_DIR) + "/Projects/demo.ziv", demo);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mv::TProject p;
  mv::ReadZivText(p, demo, "demo.ziv");
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mv::ReadTagArchives(p, text, "f.atg");
  mv::ReadMessages(p, text, "f.ams");
  mv::WriteTagArchives(p);
  mv::WriteMessages(p);
  return 0;
}
