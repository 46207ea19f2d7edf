/*
 * Connects the extra items of a block's inputs and outputs menus to their commands, and converts
 * between the rows the window shows and indexes into the block's components. FindListItem looks in
 * the inputs menu before the outputs menu, and the side it finds decides which rows a command
 * counts. RunListCommand checks the block and the item first, then edits through the project, and
 * finally maps the component in the result back to a row on that same side.
 */
#include "ListCommands.h"

#include "../model/Project.h"
#include "../text/Str.h"

namespace mv {

std::optional<ListItemRef> FindListItem(const TBaseDevice& d, ListCmd command) {
  // None never matches, even when an item carries it; a command on both menus counts as an inputs
  // item.
  if (command == ListCmd::None) return std::nullopt;
  for (const auto& it : d.ShowInputs().extra)
    if (it.command == command) return ListItemRef{ListSide::Inputs, it};
  for (const auto& it : d.ShowOutputs(false).extra)
    if (it.command == command) return ListItemRef{ListSide::Outputs, it};
  return std::nullopt;
}

namespace {
// Any nonzero IsInp is an input and every other component is an output, so each component is on
// exactly one side.
bool OnSide(const TDevComp& c, ListSide side) { return side == ListSide::Inputs ? c.IsInp != 0 : c.IsInp == 0; }
}  // namespace

size_t ListRowCount(const TBaseDevice& d, ListSide side) {
  size_t n = 0;
  for (const auto& c : d.Comps)
    if (OnSide(c, side)) ++n;
  return n;
}

bool ParseBlockAddr(std::string_view text, unsigned& addr) {
  // Digits are uppercased before the check, so "1a" gives 0x1A; addr is untouched on failure.
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (!IsHexDigit(UpperAsciiChar(c))) return false;
  addr = HexToWord(UpperAscii(text));
  return true;
}

bool ParseListRow(std::string_view text, int& row) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  row = IntOr(text, -1);
  return row >= 0;
}

int RowToComp(const TBaseDevice& d, ListSide side, int row) {
  if (row < 0) return -1;
  int r = 0;
  for (size_t i = 0; i < d.Comps.size(); ++i)
    if (OnSide(d.Comps[i], side) && r++ == row) return static_cast<int>(i);
  return -1;
}

int CompToRow(const TBaseDevice& d, ListSide side, int comp) {
  if (comp < 0 || static_cast<size_t>(comp) >= d.Comps.size() || !OnSide(d.Comps[static_cast<size_t>(comp)], side))
    return -1;
  int r = 0;
  // Counts the same-side components before comp; in that example, component 2 gives row 1.
  for (int i = 0; i < comp; ++i)
    if (OnSide(d.Comps[static_cast<size_t>(i)], side)) ++r;
  return r;
}

ListQuery QueryListItem(const TProject& p, unsigned addr, ListCmd command, int row) {
  const TBaseDevice* d = p.Dev(addr);
  if (!d) return {};
  auto item = FindListItem(*d, command);
  if (!item) return {};
  return d->QueryListItem(command, RowToComp(*d, item->side, row));
}

EditResult RunListCommand(TProject& p, unsigned addr, ListCmd command, int row,
                          const std::vector<std::string>& args) {
  const TBaseDevice* d = p.Dev(addr);
  if (!d) return EditResult::Refused("Нет логического блока по адресу " + Hex4(addr));
  auto item = FindListItem(*d, command);
  if (!item) return EditResult::Refused("У блока " + d->DevType + " нет команды " + ListCmdName(command));
  int comp = RowToComp(*d, item->side, row);
  EditResult r = p.Edit(addr)->ListCommand(command, comp, args);
  // The block is read again after the edit, and the component is mapped on the item's side, so the
  // row stays correct if the command changed the components.
  if (r.comp >= 0) r.row = CompToRow(*p.Dev(addr), item->side, r.comp);
  return r;
}

}  // namespace mv
