#pragma once
// The extra items of the inputs and outputs lists, run by their command
// names. The window shows the items a block's ShowInputs/ShowOutputs give,
// asks what an item's ListAsk says (QueryListItem gives the caption, prompt
// and default), then calls RunListCommand with the answers; every change goes
// through the project, so the window's undo step records it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../model/BaseDevice.h"

namespace mv {

class TProject;

enum class ListSide { Inputs, Outputs };

struct ListItemRef {
  ListSide side;
  ListMenuItem item;
};
// The item of the block's list menus with that command; nothing when the
// type has no such item.
std::optional<ListItemRef> FindListItem(const TBaseDevice& d, ListCmd command);

// A block address as people type it: 1 to 4 hexadecimal digits.
bool ParseBlockAddr(std::string_view text, unsigned& addr);
// A row of a list: 0-based decimal, at most 5 digits.
bool ParseListRow(std::string_view text, int& row);

// Rows of the lists: the inputs list shows the inputs in array order, the
// outputs list every other component.
size_t ListRowCount(const TBaseDevice& d, ListSide side);
int RowToComp(const TBaseDevice& d, ListSide side, int row);  // -1 for no such row
int CompToRow(const TBaseDevice& d, ListSide side, int comp);

// What the item asks for the selected row (-1: none).
ListQuery QueryListItem(const TProject& p, unsigned addr, ListCmd command, int row);

// Runs the item on the block at addr for the selected row of its list (-1:
// no selection) with the answers: a query's text; the name the IMPT or MNET
// variable dialog built; the path and the tag name of the external tag
// dialog. An item the type does not have is refused. The items that open an
// editor (ListAsk::StepEditor, RefaEditor) do nothing here: the editor
// (SeqEditor, RefaTable) applies its OK itself.
EditResult RunListCommand(TProject& p, unsigned addr, ListCmd command, int row,
                          const std::vector<std::string>& args = {});

}  // namespace mv
