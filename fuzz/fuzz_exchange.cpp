// The group exchange files, as an import reads them, imported into the demo
// project. The input holds ".cpy", ".cp2" and ".cp0", each ended by two NUL
// bytes, then the component records (".cp1"), which are repeated to the
// length the blocks ask for so that the records themselves get read. The
// project the import changed must save to a text that reads back whole and
// saves the same again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DemoProject.h"
#include "FuzzCheck.h"
#include "ModelUtil.h"
#include "exchange/GroupExchange.h"
#include "model/CompRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts = TakeParts(in, 3);
  parts.emplace_back(in);
  parts.resize(4);
  mv::ExchangeTexts t;
  t.cpy = parts[0];
  t.cp2 = parts[1];
  t.cp0 = parts[2];
  t.cp1 = parts[3];
  mv::ExchangeSet set;
  mv::ExchangeReadResult r = mv::ParseExchangeSet("f", t, set);
  if (!r.ok && !set.blocks.empty() && !parts[3].empty()) {
    size_t need = 0;
    for (const auto& b : set.blocks) need += b.records;
    if (need > 2000) return 0;
    std::string records;
    while (records.size() < need * mv::kCompRecordSize) records += parts[3];
    records.resize(need * mv::kCompRecordSize);
    t.cp1 = records;
    r = mv::ParseExchangeSet("f", t, set);
  }
  if (!r.ok) return 0;
  mv::TProject p;
  ReadDemoProject(p);
  mv::ImportOptions fast = mv::InitialImportOptions(set);
  fast.newText = "2";
  mv::SyncFastFields(fast);
  mv::ImportGroup(p, set, 1, fast, nullptr);
  mv::ImportOptions wide;
  mv::SetImportMode(wide, true);
  wide.filter = "*";
  wide.copyGroups = false;
  mv::ImportGroup(p, set, 0, wide, nullptr);
  const std::string saved = mv::test::WithoutProgId(mv::WriteZivText(p));
  FUZZ_CHECK(XmlBytesSound(mv::WriteMvpText(p)), "the .mvp holds a byte XML does not allow");
  mv::TProject again;
  FUZZ_CHECK(mv::ReadZivText(again, saved, "f.ziv").ok, "the imported project does not read back");
  // Records may carry what the project file does not keep (names a block
  // type fixes), so the model is compared as the file keeps it.
  FuzzCheckEqual(mv::test::WithoutProgId(mv::WriteZivText(again)), saved, "the imported project reads back as another model");
  return 0;
}
