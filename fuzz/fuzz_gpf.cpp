// The global pin filter file cfg/mv_sl_gpf.dat (XML): read, written, read
// again. The written file must be sound XML and read back into the same table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "schema/PinFilter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mv::TslGlobalPinFilter f;
  if (!f.Read(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  for (const auto& [type, rec] : f.Entries()) mv::PinPasses(type, rec.PinIncl, rec.PinExcl);
  const std::string written = f.Write();
  FUZZ_CHECK(XmlBytesSound(written), "the pin filter file holds a byte XML does not allow");
  mv::TslGlobalPinFilter again;
  FUZZ_CHECK(again.Read(written), "the written pin filter file does not read back");
  FUZZ_CHECK(again == f, "the written pin filter file reads back differently");
  return 0;
}
