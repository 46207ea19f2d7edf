// The schema file: parsing, dropping what a project lacks, writing it again.
// What is written must be sound XML that reads back into the same schemas.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "model/Project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mv::TProject p;
  mv::TslSchemaStorage s;
  if (!s.Parse(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  // Every group the file names exists, so the schemas are written back.
  for (const auto& sc : s.Items)
    if (!p.Groups.Find(sc.GroupId)) p.Groups.items.push_back({sc.GroupId, 0, "g", "", ""});
  s.Text(p);
  s.DropDangling(p);
  const std::string written = s.Text(p);
  FUZZ_CHECK(XmlBytesSound(written), "the schema file holds a byte XML does not allow");
  mv::TslSchemaStorage again;
  FUZZ_CHECK(again.Parse(written), "the written schema file does not read back");
  FuzzCheckEqual(again.Text(p), written, "the written schema file reads back differently");
  return 0;
}
