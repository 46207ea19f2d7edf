// The group file (".flt"): the records, then the tree the window builds from
// their parent numbers. What is written must read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "model/Groups.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mv::GroupList g;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!g.Read(text, "f.flt").ok) return 0;
  mv::GroupsInTreeOrder(g);
  for (const auto& r : g.items) g.IsDescendant(r.Id, r.ParentId);
  const std::string written = g.Write();
  mv::GroupList again;
  FUZZ_CHECK(again.Read(written, "f.flt").ok, "the written group file does not read back");
  FuzzCheckEqual(again.Write(), written, "the written group file reads back differently");
  return 0;
}
