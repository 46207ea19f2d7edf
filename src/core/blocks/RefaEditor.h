#pragma once
// The inputs and outputs editor of REFA: the block's components as one table
// of names with the boxes "Вход", "Выход", "RW" and an output number, built
// by hand or from the tag list of the running system, and turned back into
// components on OK, keeping the references of the inputs, the values of the
// outputs and the references of other blocks to numbers that still exist.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../model/BaseDevice.h"

namespace mv {

class TProject;

struct RefaRow {
  std::string name;
  bool input = false;
  bool output = true;  // a new row is an output
  bool rw = false;
  std::string num;     // decimal text; empty for a row that is no output
  bool operator==(const RefaRow&) const = default;
};

// The items of the address provider box; the first word of items 1-3 names
// the output that stands for the role.
extern const std::array<const char*, 4> kRefaProviders;

// The editor's texts (Windows-1251).
struct RefaEditorTexts {
  std::array<const char*, 5> columns;  // Название входа/выхода, Вход, Выход, RW, Num
  const char* moduleLabel;             // Имя модуля для сопряжения
  const char* note;                    // the DipNetAddress note under the table
  const char* getTags, *add, *remove, *removeAll, *up, *down, *order, *clearNums, *ok, *cancel;
  const char* removeAllQuestion;       // Удалить все входы и выходы?
  const char* noDebugging;             // "Получить теги" while TCP debugging is off
};
extern const RefaEditorTexts kRefaEditorTexts;

struct RefaTable {
  std::string caption;     // "REFA Конфигуратор: " + TagName + "/" + Name
  std::string moduleName;  // "Имя модуля для сопряжения"
  int provider = 0;        // index into kRefaProviders
  std::vector<RefaRow> rows;

  // The table of the block at addr; nothing when it is no REFA.
  static std::optional<RefaTable> Open(const TProject& p, unsigned addr);

  // "Добавить" (and Down on the last row): false when the last row's name is
  // blank, so that there is at most one empty row at the end.
  bool AddRow();
  // "Удалить"; the only row is replaced by an empty one.
  void DeleteRow(size_t row);
  // "Удалить ВСЕ" after its question: one empty row is left.
  void DeleteAll();
  // "Вверх" (-1), "Вниз" (+1); false at either end.
  bool MoveRow(size_t row, int dir);
  // A click on the header of "Вход" (1), "Выход" (2) or "RW" (3): every row
  // gets the opposite of the selected row's box.
  void ToggleColumn(int column, size_t selectedRow);
  // "Упорядочить": numbers the unnumbered outputs after the output above
  // them and sorts the rows: those without a number first, then the outputs
  // by number (equal rows keep their order).
  void Order();
  // "Очистить Num".
  void ClearNums();
  // "Получить теги" with the names of the running system's tags: one output
  // row per tag whose name begins with the module name, named by the rest
  // after the module name up to its first "." (or after the whole name and
  // one character more).
  void TagsFromList(const std::vector<std::string>& tagNames);
};

// A table file of the command line (UTF-8): one row a line, the name TAB
// "Вход" 0|1 TAB "Выход" 0|1 TAB "RW" 0|1, then optionally TAB Num; empty
// lines are skipped. False, with a message naming the file and the line
// (Windows-1251), for a line of another form; the rows read so far are kept.
bool ReadRefaTableFile(std::string_view text, const std::string& file, std::vector<RefaRow>& rows, std::string& message);

// OK of the editor on the block at addr. Refused, with the rows named, when
// an output's number is not a number from 0 to 255 or two outputs share one
// (a reference names an output by its number: either would move references
// to another output); nothing changes then.
EditResult ApplyRefaTable(TProject& p, unsigned addr, const RefaTable& table);

}  // namespace mv
