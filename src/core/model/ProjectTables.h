#pragma once
// Lists and texts the project dialogs show: block search, the summary table
// of tags, project statistics, the outputs and inputs the pickers offer.
#include <cstdint>
#include <string>
#include <vector>

namespace mv {

class TProject;

struct BlockRow {
  uint16_t addr;
  std::string type, name;
};
// Blocks whose type "." name matches "*" + text + "*"; sorted by type, name, address, ignoring case.
std::vector<BlockRow> SearchBlocks(const TProject& p, const std::string& text);

struct TagRow {
  uint16_t addr;
  size_t comp;
  std::string address, type, name, output, value;  // the table's columns
};
enum class TagSort { Address, Type, Name, Output, Value, None };
// Tag outputs with an external name whose full name matches the filter.
std::vector<TagRow> TagTableRows(const TProject& p, const std::string& filter, bool hexMode);
void SortTagRows(const TProject& p, std::vector<TagRow>& rows, TagSort by);
// "Эквиваленты": sorted by value text; the indices of rows whose value equals a neighbour's.
std::vector<size_t> EquivalentRows(std::vector<TagRow>& rows);
std::string TagTableExport(const std::vector<TagRow>& rows);

// "Информация о проекте".
std::string ProjectStatistics(const TProject& p);

// Reference dialog, tab "Фильтр выходов": output variables whose full name
// matches the expression; sorted ignoring case. A blank expression lists nothing.
struct CompRow {
  uint16_t addr;
  size_t comp;
  std::string text;
};
std::vector<CompRow> FilteredOutputs(const TProject& p, const std::string& expression);
// Readable outputs of a block (output variables with access 0 or 2).
std::vector<size_t> ReadableOutputs(const TProject& p, uint16_t addr);
// The input picker's reference text of an input.
std::string InputRefText(const TProject& p, uint16_t addr, size_t comp);
// Input picker, tab "Фильтр": every input whose full name matches; "Пустые" keeps only empty ones.
std::vector<CompRow> FilteredInputs(const TProject& p, const std::string& expression, bool onlyEmpty);
// Stored filter expressions ("cfg/filters.txt"), with "^" replaced by a template.
std::vector<std::string> ReadFilterPresets(const std::string& path);
bool WriteFilterPresets(const std::string& path, const std::vector<std::string>& presets);
std::string ApplyTemplate(const std::string& expression, const std::string& tmpl);

// The processing order dialog: checked rows move, in their order, to just
// before the target row. Nothing when the target itself is checked or nothing is checked.
bool MoveCheckedBefore(std::vector<uint16_t>& rows, const std::vector<bool>& checked, size_t target,
                       std::vector<uint16_t>* moved = nullptr);

}  // namespace mv
