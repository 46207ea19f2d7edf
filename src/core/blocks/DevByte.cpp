#include "DevByte.h"

#include "../model/Project.h"
#include "../text/Str.h"

namespace mv {

void RedirectRefs(TProject& p, uint16_t addr, int from, int to) {
  p.ChangeComps([&](const TBaseDevice&, const TDevComp& c) { return c.IsInp && c.RefAddr == addr && c.RefNum == from; },
                [&](TBaseDevice&, TDevComp& c) {
                  if (to < 0) {
                    c.RefAddr = kRefEmpty;
                    c.RefNum = 0;
                  } else {
                    c.RefNum = static_cast<uint8_t>(to);
                  }
                });
}

TDevComp TDevByte::MakeVariable(size_t index) {
  TDevComp c;
  c.Name = "Var " + Hex2(static_cast<unsigned>(index));
  c.IsVar = 1;
  c.Num = static_cast<uint8_t>(index);
  c.Initiated = 1;
  return c;
}

void TDevByte::ReadBody(TokenReader& r) {
  size_t count = r.CountWithinBody(r.NextWord());
  Comps.clear();
  Comps.reserve(count);
  for (size_t i = 0; i < count; ++i) Comps.push_back(MakeVariable(i));
  for (auto& c : Comps) ReadNamedVal(r, c);
}

void TDevByte::WriteBody(std::string& out) const {
  WriteCountLine(out, "#", Comps.size());
  out += "(\r\n";
  for (size_t i = 0; i < Comps.size(); ++i) WriteNamedValLine(out, *this, i);
  out += ")\r\n";
}

ListContent TDevByte::ShowInputs() const {
  ListContent lc = TBaseDevice::ShowInputs();
  lc.baseItemsVisible = false;
  return lc;
}

ListContent TDevByte::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Добавить переменную", "Ins", "AddVariable"},
               {"Удалить переменную", "Del", "DeleteVariable"},
               {"Название", "Alt+V", "Rename"},
               {"Переместить вверх", "Shift+Q", "MoveUp"},
               {"Переместить вниз", "Shift+A", "MoveDown"}});
  return lc;
}

bool TDevByte::AddVariable() {
  if (Comps.size() >= 256) return false;
  Comps.push_back(MakeVariable(Comps.size()));
  return true;
}

bool TDevByte::DeleteVariable(int comp) {
  if (comp < 0 || static_cast<size_t>(comp) >= Comps.size()) return false;
  Comps.erase(Comps.begin() + comp);
  for (size_t i = 0; i < Comps.size(); ++i) Comps[i].Num = static_cast<uint8_t>(i);
  if (Project) {
    RedirectRefs(*Project, Addr, comp, -1);
    for (size_t n = static_cast<size_t>(comp) + 1; n <= Comps.size(); ++n)
      RedirectRefs(*Project, Addr, static_cast<int>(n), static_cast<int>(n - 1));
    // (ascending order: each number moves into the one just freed)
  }
  return true;
}

bool TDevByte::MoveVariable(int comp, int dir) {
  int other = comp + dir;
  if (comp < 0 || other < 0 || static_cast<size_t>(comp) >= Comps.size() || static_cast<size_t>(other) >= Comps.size())
    return false;
  std::swap(Comps[comp], Comps[other]);
  Comps[comp].Num = static_cast<uint8_t>(comp);
  Comps[other].Num = static_cast<uint8_t>(other);
  if (Project) {
    // References follow their variable: the two sets of references swap numbers.
    Project->ChangeComps(
        [&](const TBaseDevice&, const TDevComp& c) {
          return c.IsInp && c.RefAddr == Addr && (c.RefNum == comp || c.RefNum == other);
        },
        [&](TBaseDevice&, TDevComp& c) { c.RefNum = static_cast<uint8_t>(c.RefNum == comp ? other : comp); });
  }
  return true;
}

}  // namespace mv
