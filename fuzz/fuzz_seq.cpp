// Step files given to the command line's "seq": the steps of SEQ, SEQD and
// SEQA with the inputs each step drives, applied as the editors' OK does;
// the changed project must save and read back as it is.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "EditorProject.h"
#include "FuzzCheck.h"
#include "blocks/SeqEditor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mv::TProject p;
  ReadEditorProject(p);
  for (unsigned addr : {0u, 1u, 2u}) {
    auto e = mv::SeqEditor::Open(p, addr);
    if (!e) continue;
    if (mv::ReadStepFile(p, *e, text, "s.txt").kind != mv::StepFileResult::Read) continue;
    for (size_t i = 0; i < e->Steps().size(); ++i) e->InputRows(p, i);
    e->ExportText(p);
    e->Apply(p);
  }
  CheckSavesAndReadsBack(p, "the project the step editors changed does not read back as it is");
  return 0;
}
