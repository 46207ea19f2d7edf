// REFA tables given to the command line's "refa": the rows applied as the
// editor's OK does; the changed project must save and read back as it is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "EditorProject.h"
#include "FuzzCheck.h"
#include "blocks/RefaEditor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mv::TProject p;
  ReadEditorProject(p);
  auto table = mv::RefaTable::Open(p, 4);
  if (!table) return 0;
  table->rows.clear();
  std::string message;
  if (!mv::ReadRefaTableFile(text, "t.tsv", table->rows, message)) return 0;
  mv::RefaTable ordered = *table;
  ordered.Order();
  mv::ApplyRefaTable(p, 4, *table);
  CheckSavesAndReadsBack(p, "the project the REFA editor changed does not read back as it is");
  return 0;
}
