// I-7188 data: a save table (".stb") applied to the demo project, and the
// serial console's saved-value and operational-data answers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "DemoProject.h"
#include "load_i7188/SaveValues.h"
#include "RecordingSink.h"
#include "platform/OperationSink.h"
#include "platform/ProgramFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mv::TProject p;
  ReadDemoProject(p);
  mv::RecordingSink sink(mv::Answer::Ok);
  mv::ApplySaveTableText(p, mv::ProgramFolder(), text, "", sink);

  mv::SaveAnswer a;
  mv::ParseSaveAnswer(text, 0, a);
  mv::ParseSaveAnswer(text, 0x12, a);
  char status;
  unsigned addr;
  std::string block;
  mv::ParseOperAnswer(text, status, addr, block);
  return 0;
}
