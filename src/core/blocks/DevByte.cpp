/*
 * Implements BYTE, BIT and WORD as one list of variables whose Num is kept equal to its index in
 * Comps. ReadBody and WriteBody carry a count and one named value per variable, in list order. The
 * list commands add, delete, move and rename variables. DeleteVariable and MoveVariable renumber
 * the records, then apply an OutputRemap at the block's Addr so that project references follow
 * their variable.
 */
#include "DevByte.h"

#include "../model/Project.h"
#include "../text/Str.h"
#include "EditRules.h"

namespace mv {

// Name and Num both come from the position: index 10 gives "Var " + Hex2(10) and Num 10. The
// uint8_t cast keeps only the low byte, so callers stay below 256.
TDevComp TDevByte::MakeVariable(size_t index) {
  TDevComp c;
  c.Name = "Var " + Hex2(static_cast<unsigned>(index));
  c.IsVar = 1;
  c.Num = static_cast<uint8_t>(index);
  c.Initiated = 1;
  return c;
}

// Any existing components are dropped. All variables are first created with default names and
// numbers, then each one reads its named value in list order.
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
  AddMenu(lc, {{"Добавить переменную", "Ins", ListCmd::AddVariable},
               {"Удалить переменную", "Del", ListCmd::DeleteVariable},
               {"Название", "Alt+V", ListCmd::Rename, ListAsk::Text},
               {"Переместить вверх", "Shift+Q", ListCmd::MoveUp},
               {"Переместить вниз", "Shift+A", ListCmd::MoveDown}});
  return lc;
}

// 256 is the first index whose Num would no longer fit in the uint8_t.
bool TDevByte::AddVariable() {
  if (Comps.size() >= 256) return false;
  Comps.push_back(MakeVariable(Comps.size()));
  return true;
}

// The remap is built on the old numbers: deleting 2 of 5 clears 2 and moves 3->2 and 4->3. After
// the erase every Num is reset to its index. Without a project, only the list changes.
bool TDevByte::DeleteVariable(int comp) {
  if (comp < 0 || static_cast<size_t>(comp) >= Comps.size()) return false;
  OutputRemap remap;
  remap.Clear(static_cast<unsigned>(comp));
  for (size_t n = static_cast<size_t>(comp) + 1; n < Comps.size(); ++n)
    remap.Move(static_cast<unsigned>(n), static_cast<unsigned>(n - 1));
  Comps.erase(Comps.begin() + comp);
  for (size_t i = 0; i < Comps.size(); ++i) Comps[i].Num = static_cast<uint8_t>(i);
  if (Project) remap.Apply(*Project, Addr);
  return true;
}

// Both positions must be in range, so a move off either end does nothing. After the swap each
// record takes the Num of its new position.
bool TDevByte::MoveVariable(int comp, int dir) {
  int other = comp + dir;
  if (comp < 0 || other < 0 || static_cast<size_t>(comp) >= Comps.size() || static_cast<size_t>(other) >= Comps.size())
    return false;
  std::swap(Comps[comp], Comps[other]);
  Comps[comp].Num = static_cast<uint8_t>(comp);
  Comps[other].Num = static_cast<uint8_t>(other);
  if (Project) {
    // References follow their variable: the two sets of references swap numbers.
    OutputRemap remap;
    remap.Move(static_cast<unsigned>(comp), static_cast<unsigned>(other));
    remap.Move(static_cast<unsigned>(other), static_cast<unsigned>(comp));
    remap.Apply(*Project, Addr);
  }
  return true;
}

ListQuery TDevByte::QueryListItem(ListCmd command, int comp) const {
  if (command == ListCmd::Rename && IsComp(*this, comp)) return RenameQuery(Comps[static_cast<size_t>(comp)].Name);
  return {};
}

// The returned row is what the list selects next: the new last row after an add, the variable's
// new place after a move, the renamed row after a rename. A rename to the current name is no
// change.
EditResult TDevByte::ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) {
  if (command == ListCmd::AddVariable) {
    if (!AddVariable()) return EditResult::Refused(LimitMessage(*this, "не более 256 переменных"));
    return EditResult::Changed(static_cast<int>(Comps.size() - 1));
  }
  if (command == ListCmd::DeleteVariable) return DeleteVariable(comp) ? EditResult::Changed() : EditResult{};
  if (command == ListCmd::MoveUp || command == ListCmd::MoveDown) {
    int dir = command == ListCmd::MoveUp ? -1 : 1;
    // Nothing at the first or last row; the selection moves with the variable.
    return MoveVariable(comp, dir) ? EditResult::Changed(comp + dir) : EditResult{};
  }
  if (command == ListCmd::Rename) {
    if (!IsComp(*this, comp)) return {};
    std::string name = CutName(Answer(args));
    if (auto why = NameRefusal(name)) return EditResult::Refused(*why);
    TDevComp& c = Comps[static_cast<size_t>(comp)];
    if (c.Name == name) return {};
    c.Name = std::move(name);
    return EditResult::Changed(comp);
  }
  return {};
}

}  // namespace mv
