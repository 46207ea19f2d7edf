// The group file (".flt"): the records, then the tree the window builds from
// their parent numbers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/Groups.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mv::GroupList g;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!g.Read(text, "f.flt").ok) return 0;
  mv::GroupsInTreeOrder(g);
  for (const auto& r : g.items) g.IsDescendant(r.Id, r.ParentId);
  g.Write();
  return 0;
}
