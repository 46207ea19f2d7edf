#pragma once
// A small project for the editor targets: SEQ (0000), SEQD (0001), SEQA
// (0002) with the DCD (0003) that decodes its step counter, REFA (0004) and
// three AND blocks (0005-0007) whose inputs the steps can drive. Built once;
// each run reads a fresh copy from its text.
#include <string>

#include "FuzzCheck.h"
#include "ModelUtil.h"
#include "model/Project.h"
#include "project/ProjectFile.h"

inline void ReadEditorProject(mv::TProject& p) {
  static const std::string text = [] {
    mv::TProject q;
    for (const char* type : {"SEQ", "SEQD", "SEQA", "DCD", "REFA", "AND", "AND", "AND"}) mv::test::Add(q, type);
    mv::TBaseDevice* seqa = q.Edit(2);
    mv::TBaseDevice* dcd = q.Edit(3);
    int out = seqa->FindComp("CntWork");
    int in = dcd->FindComp("Input");
    if (out >= 0 && in >= 0) {
      dcd->Comps[static_cast<size_t>(in)].RefAddr = 2;
      dcd->Comps[static_cast<size_t>(in)].RefNum = seqa->Comps[static_cast<size_t>(out)].Num;
    }
    return mv::WriteZivText(q);
  }();
  mv::ReadZivText(p, text, "e.ziv");
}

// The project an editor changed must save to a text that reads back whole
// into the same model.
inline void CheckSavesAndReadsBack(mv::TProject& p, const char* what) {
  const std::string saved = mv::test::WithoutProgId(mv::WriteZivText(p));
  mv::TProject again;
  FUZZ_CHECK(mv::ReadZivText(again, saved, "e.ziv").ok, what);
  FuzzCheckEqual(mv::test::Dump(again), mv::test::Dump(p), what);
}
