#pragma once
// The step editors of SEQ, SEQA and SEQD: the step table with the inputs of
// other blocks that each step drives, edited as a whole and written back on
// OK, when the consumers are rewired to the outputs of their steps' places.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../model/BaseDevice.h"

namespace mv {

class TProject;

enum class SeqKind { Seq, SeqA, SeqD };

// An input of a block that a step drives.
struct SeqInput {
  uint16_t addr = 0;
  uint16_t comp = 0;
  bool operator==(const SeqInput&) const = default;
};

struct SeqEditorStep {
  std::array<uint16_t, 3> times{};  // SEQ: TimeStart, TimeStop1, TimeStop2; SEQA, SEQD: start, stop
  std::vector<SeqInput> inputs;     // in the order they were found or connected
  bool operator==(const SeqEditorStep&) const = default;
};

// A connected input as its list shows it: source type "." block name "."
// input name, and its index in the step's inputs.
struct SeqInputRow {
  std::string text;
  size_t index;
};

class SeqEditor {
 public:
  // The editor of the block at addr; nothing when it is no SEQ, SEQA or SEQD.
  static std::optional<SeqEditor> Open(const TProject& p, unsigned addr);

  SeqKind Kind() const { return kind_; }
  unsigned Addr() const { return addr_; }
  std::string Caption() const;  // "Редактор устройства SEQ"
  size_t TimeCount() const { return kind_ == SeqKind::Seq ? 3 : 2; }
  // The headers of the time columns (also the names of the time fields).
  std::vector<std::string> TimeHeaders() const;
  // The most steps the block has outputs for.
  size_t MaxSteps() const;
  // SEQA without a DCD decoding its CntWork output: the notice shown on
  // opening; only the times can then be edited.
  const std::string& Notice() const { return notice_; }
  bool CanConnect() const { return driver_ >= 0; }
  const std::vector<SeqEditorStep>& Steps() const { return steps_; }

  // "Свойства выхода" on OK: the texts of the time fields; index -1 appends a
  // step ("новое"), otherwise the step is updated. A text that is no decimal
  // number from 0 to 65535 is refused naming its field, and so is a new step
  // beyond the block's last step output.
  EditResult SetStep(int index, const std::vector<std::string>& timeTexts);
  // "Удалить": the step to select afterwards (-1 when none is left).
  int DeleteStep(size_t index);
  // The arrow buttons: the step changes places with its neighbour (-1 up,
  // +1 down), with its times and inputs; false at either end.
  bool MoveStep(size_t index, int dir);
  // "новое" in the connected-input list: connects the input (chosen with the
  // input picker) to the step, or replaces the input at index. An input can
  // follow one step only: connected to another step, it moves here.
  EditResult Connect(const TProject& p, size_t step, SeqInput input, int replace = -1);
  // "удалить" in the connected-input list.
  bool Disconnect(size_t step, size_t index);

  // The column "Выход": the names of the connected blocks, each with "; ".
  std::string OutputsText(const TProject& p, size_t step) const;
  // The list "Подключенные устройства" of a step, sorted by its text.
  std::vector<SeqInputRow> InputRows(const TProject& p, size_t step) const;
  // "Export": one line per step, "%3s). %3s %3s %3s  -  %s".
  std::string ExportText(const TProject& p) const;

  // OK: the step table (SEQ, SEQD), or the times in the time blocks and the
  // step count (SEQA), are written; the inputs that the steps shown on
  // opening drove are emptied, then every connected input refers to its
  // step's output. Inputs that refer to step outputs beyond the table shown
  // on opening are left as they are.
  EditResult Apply(TProject& p) const;

  // The output number of step i (SEQ 16 + i, SEQD Out000 + i, SEQA the DCD's i + 1).
  unsigned StepNumber(size_t i) const { return firstNum_ + static_cast<unsigned>(i); }

 private:
  SeqEditor() = default;
  // The step an input referring to the driving block belongs to, -1 for none.
  int StepOf(uint16_t refAddr, uint8_t refNum, size_t steps) const;

  unsigned addr_ = 0;
  SeqKind kind_ = SeqKind::Seq;
  int driver_ = -1;        // the block the consumers refer to (SEQA: the DCD)
  unsigned firstNum_ = 0;  // output number of step 0
  size_t loaded_ = 0;      // steps shown on opening
  std::string notice_;
  std::vector<SeqEditorStep> steps_;
};

// The texts of the step editors (Windows-1251); the time columns are
// SeqEditor::TimeHeaders.
struct SeqEditorTexts {
  const char* stepColumn;     // №
  const char* outputsColumn;  // Выход
  const char* inputsList;     // Подключенные устройства
  const char* stepDialog;     // Свойства выхода
  const char* add;            // новое (both lists)
  const char* remove;         // Удалить (a step)
  const char* removeInput;    // удалить (a connected input)
  const char* exportButton;   // Export
};
extern const SeqEditorTexts kSeqEditorTexts;
// SEQD offers the same commands in a popup menu of the step list as well.
extern const std::vector<ListMenuItem> kSeqdStepMenu;

// A time field: a decimal number from 0 to 65535.
std::optional<uint16_t> ParseStepTime(std::string_view text);

// A step file of the command line: one step a line, its times (TimeCount of
// them) separated by blanks or tabs, optionally "|" and the inputs the step
// drives, each as Hex4(block) "." the input's row in the block's inputs list
// (0-based decimal), separated by blanks. Blank lines are skipped. The file's
// steps replace the editor's, as if typed into it; nothing is applied. The
// messages (Windows-1251) name the file and the line.
struct StepFileResult {
  enum Kind { Read, Malformed, Refused } kind = Read;  // Malformed: the file's form; Refused: the editor's rules
  std::string message;
};
StepFileResult ReadStepFile(const TProject& p, SeqEditor& e, std::string_view text, const std::string& file);

}  // namespace mv
