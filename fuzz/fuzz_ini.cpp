// cfg/mv.ini and the other INI files: the text as the profile functions read
// it, then written and read again. What is written must read back into the
// same sections, keys and values, and write the same text again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/Ini.h"

namespace {

bool Same(const mv::IniFile& a, const mv::IniFile& b) {
  if (a.Sections().size() != b.Sections().size()) return false;
  for (size_t i = 0; i < a.Sections().size(); ++i) {
    const auto& x = a.Sections()[i];
    const auto& y = b.Sections()[i];
    if (x.name != y.name || x.entries.size() != y.entries.size()) return false;
    for (size_t k = 0; k < x.entries.size(); ++k)
      if (x.entries[k].key != y.entries[k].key || x.entries[k].value != y.entries[k].value) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mv::IniFile ini;
  ini.Parse(text);
  // The readers the programs use on what was parsed.
  for (const auto& s : ini.Sections())
    for (const auto& e : s.entries) {
      ini.ReadInteger(s.name, e.key, 0);
      ini.ReadBool(s.name, e.key, false);
    }
  const std::string written = ini.Text();
  mv::IniFile again;
  FUZZ_CHECK(again.Parse(written), "the written INI text does not read back");
  FUZZ_CHECK(Same(ini, again), "the written INI text reads back differently");
  FuzzCheckEqual(again.Text(), written, "the INI text writes differently the second time");
  return 0;
}
