// The tag archive (".atg") and message (".ams") files, read into the demo
// project so that their tag references meet real tags.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "DemoProject.h"
#include "model/Messages.h"
#include "model/TagArchives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mv::TProject p;
  ReadDemoProject(p);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mv::ReadTagArchives(p, text, "f.atg");
  mv::ReadMessages(p, text, "f.ams");
  mv::WriteTagArchives(p);
  mv::WriteMessages(p);
  return 0;
}
