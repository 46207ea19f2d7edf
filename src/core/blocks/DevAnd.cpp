/*
 * Implements the variable input run used by AND, OR, SUM, ALM, SWCH and CRC16. Component 0 is the
 * output, and ALM and SWCH keep one declared input after it; the added inputs after these take
 * "Input NN" names by their position. The body is a count of inputs followed by one reference line
 * for each. Inputs are added and deleted from the list menu, or by the ADDINP and DELINP lines of
 * the block's command list, which match a mask against "type.name.output" keys of the project's
 * outputs; after such commands the inputs are sorted. Records move but names stay at their
 * positions, so the names remain a gapless run.
 */
#include "DevAnd.h"

#include <algorithm>

#include "../model/Groups.h"
#include "../model/Project.h"
#include "../text/Mask.h"
#include "../text/Str.h"
#include "EditRules.h"

namespace mv {

// ALM and SWCH have one fixed input after the output; the other types have none.
size_t TDevAnd::FixedInputs() const { return (DevType == "ALM" || DevType == "SWCH") ? 1 : 0; }

// The name uses the new component's index minus one, in hex, so for AND the input at index 1 is
// "Input 00"; the output at index 0 is not counted.
void TDevAnd::AppendInput(uint16_t refAddr, uint8_t refNum, bool inverted) {
  TDevComp c;
  c.IsInp = 1;
  c.Name = "Input " + Hex2(static_cast<unsigned>(Comps.size() - 1));
  c.RefAddr = refAddr;
  c.RefNum = refNum;
  c.Invertor = inverted ? 1 : 0;
  Comps.push_back(std::move(c));
}

// The count covers every input, the fixed one included. Resizing to keep first drops any
// components past the fixed ones before the inputs are rebuilt; a count of 3 leaves 4 components
// and reads 3 references.
void TDevAnd::ReadBody(TokenReader& r) {
  size_t count = r.CountWithinBody(r.NextWord());
  // The output and the fixed input keep their declared records; the rest are added inputs.
  size_t keep = 1 + FixedInputs();
  Comps.resize(keep);
  while (Comps.size() < count + 1) AppendInput(kRefEmpty, 0, false);
  for (size_t i = 1; i < Comps.size(); ++i) ReadRef(r, Comps[i]);
}

void TDevAnd::WriteBody(std::string& out) const {
  WriteCountLine(out, "#", Comps.size() - 1);
  for (size_t i = 1; i < Comps.size(); ++i) WriteRefLine(out, *this, "", i);
}

ListContent TDevAnd::ShowInputs() const {
  ListContent lc = TBaseDevice::ShowInputs();
  lc.tagItem = false;
  AddMenu(lc, {{"Добавить вход", "Ins", ListCmd::AddInput},
               {"Удалить вход", "Del", ListCmd::DeleteInput},
               {"Сортировать", "", ListCmd::SortInputs}});
  return lc;
}

ListContent TDevAnd::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  lc.initValueItem = false;
  return lc;
}

bool TDevAnd::AddInputFromList() {
  if (Comps.size() >= kMaxComps) return false;
  AppendInput(kRefEmpty, 0, false);
  return true;
}

// With "Input 00" to "Input 02" at indexes 1 to 3, removing index 2 moves the record from 3 to 2,
// where it takes the name "Input 01", and the name "Input 02" disappears.
void TDevAnd::RemoveInputAt(size_t comp) {
  // References move with their records; every name stays at its position,
  // so the names stay a gapless run and only the last one disappears.
  std::vector<std::string> names;
  names.reserve(Comps.size());
  for (const auto& c : Comps) names.push_back(c.Name);
  Comps.erase(Comps.begin() + static_cast<long>(comp));
  for (size_t j = comp; j < Comps.size(); ++j) Comps[j].Name = names[j];
}

// Refuses the output, an index past the end and a fixed input.
bool TDevAnd::DeleteInputFromList(int comp) {
  if (comp < 1 || static_cast<size_t>(comp) >= Comps.size()) return false;
  if (static_cast<size_t>(comp) < 1 + FixedInputs()) return false;
  RemoveInputAt(static_cast<size_t>(comp));
  return true;
}

// Needs a project. For "~M{GROUP=5}" the new inputs are inverted, the mask becomes "M" and only
// blocks in group 5 are considered; with no closing brace the group text runs to the end of the
// mask.
size_t TDevAnd::AddInputsByMask(std::string_view arg) {
  if (!Project) return 0;
  std::string mask = Trim(arg);
  bool inverted = false;
  if (!mask.empty() && mask[0] == '~') {
    inverted = true;
    mask.erase(0, 1);
  }
  std::string filter;
  bool byGroup = false;
  auto g = mask.find("{GROUP=");
  if (g != std::string::npos) {
    auto e = mask.find('}', g);
    if (e == std::string::npos) e = mask.size() - 1;
    // 7 is the length of "{GROUP=".
    int32_t id = IntOr(Trim(mask.substr(g + 7, e - g - 7)));
    mask.erase(g, e - g + 1);
    filter = GroupFilter(*Project, id, true);
    byGroup = true;
  }
  size_t added = 0;
  // Each output of each block is matched by its "type.name.output" key. An output that one of this
  // block's inputs already refers to is skipped, and adding stops at kMaxComps, returning how many
  // were added so far.
  for (const TBaseDevice* dev : Project->Blocks()) {
    if (!dev) continue;
    if (byGroup && !BlockInFilter(*dev, filter)) continue;
    for (const auto& out : dev->Comps) {
      if (!out.IsVar) continue;
      std::string key = dev->DevType + "." + dev->Name + "." + out.Name;
      if (!MatchMaskList(key, mask)) continue;
      bool present = false;
      for (const auto& c : Comps)
        if (c.IsInp && c.RefAddr == dev->Addr && c.RefNum == out.Num) {
          present = true;
          break;
        }
      if (present) continue;
      if (Comps.size() >= kMaxComps) return added;
      AppendInput(dev->Addr, out.Num, inverted);
      ++added;
    }
  }
  return added;
}

size_t TDevAnd::DeleteInputsByMask(std::string_view mask) {
  size_t removed = 0;
  // Starts after the fixed inputs. i advances only when nothing was removed, because the erase
  // shifts the next input into place i. Empty inputs are dropped without matching, and a reference
  // whose output is not found gets an empty output part in its key.
  for (size_t i = 1 + FixedInputs(); i < Comps.size();) {
    const TDevComp& c = Comps[i];
    bool drop = c.RefAddr == kRefEmpty && c.RefNum == 0;
    if (!drop && Project && c.RefersToBlock()) {
      if (const TBaseDevice* src = Project->Dev(c.RefAddr)) {
        int o = src->FindOutput(c.RefNum);
        std::string key = src->DevType + "." + src->Name + "." + (o >= 0 ? src->Comps[o].Name : std::string());
        drop = MatchMaskList(key, Trim(mask));
      }
    }
    if (drop) {
      RemoveInputAt(i);
      ++removed;
    } else {
      ++i;
    }
  }
  return removed;
}

// Keys are "name.output.type", upper-cased. An input whose source block is not found gets a
// leading space and its index, which places it ahead of keys that start with a letter or digit.
// stable_sort keeps equal keys in their current order.
void TDevAnd::SortInputs() {
  size_t first = 1 + FixedInputs();
  if (first >= Comps.size()) return;
  struct Item {
    std::string key;
    TDevComp comp;
  };
  std::vector<Item> items;
  for (size_t i = first; i < Comps.size(); ++i) {
    const TDevComp& c = Comps[i];
    const TBaseDevice* src = (Project && c.RefersToBlock()) ? Project->Dev(c.RefAddr) : nullptr;
    std::string key;
    if (src) {
      int o = src->FindOutput(c.RefNum);
      key = src->Name + "." + (o >= 0 ? src->Comps[o].Name : std::string()) + "." + src->DevType;
    } else {
      key = " " + DecStr(static_cast<int64_t>(i));
    }
    items.push_back({UpperText(key), c});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
  // Records move but names stay at their positions, as in RemoveInputAt.
  for (size_t k = 0; k < items.size(); ++k) {
    std::string name = std::move(Comps[first + k].Name);
    Comps[first + k] = std::move(items[k].comp);
    Comps[first + k].Name = std::move(name);
  }
}

// A line without a space gives an empty word, so it matches no command. The word is trimmed and
// upper-cased; the argument is kept as written.
void SplitCommand(std::string_view line, std::string& word, std::string& arg) {
  auto sp = line.find(' ');
  if (sp == std::string_view::npos) {
    word.clear();
    arg = std::string(line);
  } else {
    word = UpperAscii(Trim(line.substr(0, sp)));
    arg = std::string(line.substr(sp + 1));
  }
}

// Commands of the block's list: "ADDINP mask" and "DELINP mask".
bool TDevAnd::ProcessCmdList() {
  bool changed = false;
  size_t touched = 0;
  for (auto line : SplitLines(CmdList)) {
    std::string word, arg;
    SplitCommand(line, word, arg);
    if (word == "ADDINP")
      touched += AddInputsByMask(arg);
    else if (word == "DELINP")
      touched += DeleteInputsByMask(arg);
  }
  // Inputs are sorted only when a command added or removed one, and that is also what the result
  // reports.
  if (touched) {
    SortInputs();
    changed = true;
  }
  return changed;
}

// Add returns the new input's index, and a refused delete reports no change. Sort compares a copy
// of all components with the result, so a sort that keeps the order reports no change.
EditResult TDevAnd::ListCommand(ListCmd command, int comp, const std::vector<std::string>&) {
  if (command == ListCmd::AddInput) {
    if (!AddInputFromList()) return EditResult::Refused(LimitMessage(*this, "не более 258 компонентов"));
    return EditResult::Changed(static_cast<int>(Comps.size() - 1));
  }
  if (command == ListCmd::DeleteInput) {
    if (!DeleteInputFromList(comp)) return {};
    return EditResult::Changed();
  }
  if (command == ListCmd::SortInputs) {
    std::vector<TDevComp> before = Comps;
    SortInputsFromList();
    return before == Comps ? EditResult{} : EditResult::Changed();
  }
  return {};
}

}  // namespace mv
