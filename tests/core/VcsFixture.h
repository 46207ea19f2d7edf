#pragma once
// The small project the comparison and merge tests change: a TRIG feeding an
// AND, an OR, a group with a schema of the three, an archive and a message.
#include <functional>
#include <string>

#include "ModelUtil.h"
#include "TestUtil.h"
#include "model/Groups.h"
#include "model/Project.h"
#include "project/ProjectFile.h"

namespace mv::test {

inline int FirstInput(const TBaseDevice& d, int skip = 0) {
  for (size_t i = 0; i < d.Comps.size(); ++i)
    if (d.Comps[i].IsInp && skip-- == 0) return static_cast<int>(i);
  return -1;
}
inline int FirstOutput(const TBaseDevice& d) {
  for (size_t i = 0; i < d.Comps.size(); ++i)
    if (d.Comps[i].IsVar && !d.Comps[i].IsInp) return static_cast<int>(i);
  return -1;
}

// Blocks 0 TRIG "Пуск насоса 1", 1 AND "Насос 2" (input 0 reads the TRIG's
// first output), 2 OR "Клапан"; group 1 "Насосы" ("*") with a schema of the
// three; archive 1 FAST holding the TRIG's output tag; message 1.
inline void BuildVcsBase(TProject& p) {
  p.Settings.ProjectName = "Станция";
  p.Settings.ModuleName = "st1";
  TBaseDevice* trig = Add(p, "TRIG", "Пуск насоса 1", "P1");
  TBaseDevice* andB = Add(p, "AND", "Насос 2", "P2");
  Add(p, "OR", "Клапан", "V1");
  int out = FirstOutput(*trig);
  trig->EnableTag(static_cast<size_t>(out), 0, 0, 0);
  trig->Comps[static_cast<size_t>(out)].TagArcId = 1;
  trig->Comps[static_cast<size_t>(out)].TagMesId = 1;
  auto& in = andB->Comps[static_cast<size_t>(FirstInput(*andB))];
  in.RefAddr = 0;
  in.RefNum = trig->Comps[static_cast<size_t>(out)].Num;
  p.Groups.items.push_back({1, 0, "Насосы", "*", ""});
  TslSchema& s = p.Schemas.Add();
  s.GroupId = 1;
  s.Alias = "Схема насосов";
  for (uint16_t a = 0; a < 3; ++a) {
    TslBrick b;
    b.Addr = a;
    b.Left = 32 + 80 * a;
    b.Top = 32;
    b.UseGlobalPinFilter = true;
    s.Bricks.push_back(b);
  }
  TslLine l;
  l.OutAddr = 0;
  l.OutComp = out;
  l.InAddr = 1;
  l.InComp = FirstInput(*andB);
  l.Points = {{100, 60}, {120, 60}, {120, 70}, {112, 70}};
  s.Lines.push_back(l);
  p.Archives.items.push_back({1, "FAST", 1000, 100, "Быстрый"});
  TMessage m;
  m.MesId = 1;
  m.Name = "Авария насоса";
  p.Messages.items.push_back(m);
}

// A project saved into dir under a name and read back, as git or a copy of
// the files gives it.
inline void SavedCopy(TProject& src, const TempDir& dir, const std::string& name, TProject& out) {
  const std::string path = dir / (name + ".ziv");
  ASSERT_TRUE(SaveProject(src, path).ok);
  ASSERT_TRUE(OpenProject(out, path).ok);
}

using Change = std::function<void(TProject&)>;

// The base, saved and read back, and a side made from it by a change (saved
// and read back too).
inline void MakeSide(const TempDir& dir, const std::string& name, const Change& change, TProject& out) {
  TProject p;
  BuildVcsBase(p);
  TProject read;
  SavedCopy(p, dir, name + "-0", read);
  if (change) change(read);
  SavedCopy(read, dir, name, out);
}

}  // namespace mv::test
