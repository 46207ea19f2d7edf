// The schema file: its entries, then the text written back after a change.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/SchemaFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mv::SchemaFile s;
  if (!s.Load(std::string(reinterpret_cast<const char*>(data), size))) return 0;
  std::vector<int32_t> ids;
  for (const auto& e : s.Entries()) ids.push_back(e.groupId);
  if (!ids.empty()) {
    s.SetMark(ids[0], "x");
    s.Remove(ids.back());
  }
  s.Text();
  return 0;
}
