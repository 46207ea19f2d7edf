// Block editing commands: edit (the items of the list popup menus), seq (the
// step editors' OK) and refa (the REFA editor's OK).
#include <vector>

#include "CliCommon.h"
#include "blocks/DevPtbl.h"
#include "blocks/ListCommands.h"
#include "blocks/RefaEditor.h"
#include "blocks/SeqEditor.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "project/ProjectFile.h"
#include "text/Cp1251.h"
#include "text/Str.h"

namespace mv::cli {
namespace {

// Opens the project and finds the block for a command; the exit code when
// that fails, else -1.
int OpenBlock(TProject& p, const std::string& file, const std::string& addrText, unsigned& addr) {
  // The address is checked before the project is read, so a malformed ADDR exits as a usage error
  // without opening FILE. A project that opens but has no block at that address exits kFailed
  // instead.
  if (!ParseBlockAddr(addrText, addr)) {
    Err("ADDR: a hexadecimal block address");
    return kUsage;
  }
  if (!OpenForCommand(p, file)) return kUsage;
  if (!p.Dev(addr)) {
    Err("Нет логического блока по адресу " + Hex4(addr));
    return kFailed;
  }
  return -1;
}

// The operations of `edit`: the list item each runs and what it takes.
struct EditOp {
  const char* op;
  ListCmd command;  // None for move-var, which picks MoveUp or MoveDown
  bool row;             // takes ROW
  bool text;            // takes a text (LETTER, TEXT, up|down)
};
// Edit scans this table linearly by exact name, and the scan does not stop at the first match. The
// row and text flags fix how many words an operation takes: "rename" takes 3 ("rename 2 Pump") and
// "add-input" takes 1.
const EditOp kEditOps[] = {
    {"add-input", ListCmd::AddInput, false, false},
    {"del-input", ListCmd::DeleteInput, true, false},
    {"sort-inputs", ListCmd::SortInputs, false, false},
    {"add-trigres", ListCmd::AddTrigRes, false, false},
    {"add-suspend", ListCmd::AddSuspend, false, false},
    {"next-group", ListCmd::AddInputNextGroup, false, false},
    {"set-group", ListCmd::ChangeGroup, false, true},
    {"add-var", ListCmd::AddVariable, false, false},
    {"del-var", ListCmd::DeleteVariable, true, false},
    {"rename", ListCmd::Rename, true, true},
    {"move-var", ListCmd::None, true, true},
    {"ptbl-add", ListCmd::AddTextInput, false, false},
    {"ptbl-del", ListCmd::DeleteTextInput, true, false},
    {"ptbl-text", ListCmd::SetTextOfInput, true, true},
    {"transform", ListCmd::Transform, false, true},
};

// Runs in two phases. First every operation is parsed and checked without touching the project.
// Then the project is opened, the operations run in order on it, and it is saved once at the end.
// Fewer than 3 positionals (FILE, ADDR and at least one word) is a usage error.
int Edit(const Context&, const Args& a) {
  if (a.positional.size() < 3) return kUsage;
  // The operations, separated by a lone "+".
  std::vector<std::vector<std::string>> ops(1);
  // For example, "add-input + del-input 0" splits into {"add-input"} and {"del-input","0"}. A
  // leading, trailing or doubled "+" leaves an empty operation, which is rejected below.
  for (size_t i = 2; i < a.positional.size(); ++i) {
    if (a.positional[i] == "+")
      ops.emplace_back();
    else
      ops.back().push_back(a.positional[i]);
  }
  // One parsed operation. Its command can differ from def->command: for move-var it is MoveUp or
  // MoveDown, chosen from the text.
  struct Planned {
    const EditOp* def;
    ListCmd command;
    int row = -1;
    std::string text;
  };
  std::vector<Planned> plan;
  for (const auto& words : ops) {
    if (words.empty()) {
      Err("edit: an empty operation");
      return kUsage;
    }
    const EditOp* def = nullptr;
    for (const auto& d : kEditOps)
      if (words[0] == d.op) def = &d;
    if (!def) {
      Err("edit: unknown operation " + FromArg(words[0]));
      return kUsage;
    }
    // For example, move-var has both flags, so it wants 1+1+1 = 3 words: "move-var 2 up".
    size_t want = 1 + (def->row ? 1 : 0) + (def->text ? 1 : 0);
    if (words.size() != want) {
      Err("edit: wrong arguments of " + std::string(def->op));
      return kUsage;
    }
    Planned pl{def, def->command, -1, {}};
    if (def->row && !ParseListRow(words[1], pl.row)) {
      Err("edit: ROW is a row number from 0");
      return kUsage;
    }
    // The text is always the last word, after ROW when the operation takes one.
    if (def->text) pl.text = FromArg(words.back());
    // Any word other than "up" or "down" is refused here, before the project is opened.
    if (std::string(def->op) == "move-var") {
      if (pl.text != "up" && pl.text != "down") {
        Err("edit: move-var ROW up|down");
        return kUsage;
      }
      pl.command = pl.text == "up" ? ListCmd::MoveUp : ListCmd::MoveDown;
    }
    plan.push_back(std::move(pl));
  }

  // The project is opened only once the whole plan has parsed, so a bad word in any operation
  // leaves FILE unread and unchanged.
  TProject p;
  unsigned addr = 0;
  if (int rc = OpenBlock(p, a.positional[0], a.positional[1], addr); rc >= 0) return rc;
  bool changed = false;
  for (const auto& pl : plan) {
    // The block is looked up again for every operation, after the previous operation has run. So
    // in "add-input + del-input 1", row 1 is checked against the list as it stands after the add.
    const TBaseDevice* d = p.Dev(addr);
    auto item = FindListItem(*d, pl.command);
    // An item the block's type lacks stops the command with kUsage before saving. Changes made by
    // earlier operations stay in memory only.
    if (!item) {
      Err("У блока " + d->DevType + " нет такого пункта: " + pl.def->op);
      return kUsage;
    }
    // The row is checked against the list the item belongs to (inputs or outputs), not against
    // both lists.
    if (pl.def->row && static_cast<size_t>(pl.row) >= ListRowCount(*d, item->side)) {
      Err(std::string(pl.def->op) + ": нет строки " + DecStr(pl.row) + " в списке " +
          (item->side == ListSide::Inputs ? "входов" : "выходов"));
      return kUsage;
    }
    std::vector<std::string> answers;
    // move-var passes no answer, since its direction is already in the command. The other text
    // operations pass their text as the single answer.
    if (pl.def->text && pl.def->command != ListCmd::None) answers.push_back(pl.text);
    EditResult r = RunListCommand(p, addr, pl.command, pl.row, answers);
    // A refusal returns before the save, which also discards what earlier operations in the plan
    // changed.
    if (r.refused) {
      Err(r.message);
      return kFailed;  // nothing is saved
    }
    // The flag accumulates across operations. When no operation changed anything (for example, a
    // move at either end), nothing is written and the exit is kOk.
    changed = changed || r.changed;
    // An indicator text the segments cannot show as typed is said so.
    if (pl.command == ListCmd::SetTextOfInput)
      if (std::string notes = DisplayTextNotes(CheckDisplayText(pl.text)); !notes.empty()) Out(notes);
  }
  return changed ? SaveForCommand(p, a.positional[0]) : kOk;
}

// Exactly FILE, ADDR and the steps file are needed. The steps are read into the editor, applied to
// the project, saved if that changed something, and then optionally exported.
int Seq(const Context&, const Args& a) {
  if (a.positional.size() != 3) return kUsage;
  TProject p;
  unsigned addr = 0;
  if (int rc = OpenBlock(p, a.positional[0], a.positional[1], addr); rc >= 0) return rc;
  // The editor is empty when the block is not a sequencer type. That case is reported as a usage
  // error, not a failure.
  auto editor = SeqEditor::Open(p, addr);
  if (!editor) {
    Err("Блок " + Hex4(addr) + " не SEQ, SEQA или SEQD");
    return kUsage;
  }
  std::string text;
  if (!ReadWholeFile(a.positional[2], text)) {
    Err("Ошибка открытия файла данных:\r\n" + FromArg(a.positional[2]));
    return kUsage;
  }
  StepFileResult read = ReadStepFile(p, *editor, text, FromArg(a.positional[2]));
  // A malformed steps file is a usage error. Any other result that is not Read exits kFailed.
  if (read.kind != StepFileResult::Read) {
    Err(read.message);
    return read.kind == StepFileResult::Malformed ? kUsage : kFailed;
  }
  EditResult r = editor->Apply(p);
  if (r.refused) {
    Err(r.message);
    return kFailed;
  }
  // The save comes before the export, so a failed save returns its code and no export file is
  // written. The export is written even when nothing changed.
  if (r.changed)
    if (int rc = SaveForCommand(p, a.positional[0]); rc != kOk) return rc;
  if (a.Has("--export")) {
    const std::string out = a.Get("--export");
    if (!WriteFileAtomic(out, editor->ExportText(p))) {
      Err("Ошибка записи файла:\r\n" + FromArg(out));
      return kFailed;
    }
  }
  return kOk;
}

// --provider is checked before the project is opened. A value of -1 means the option was not given
// and the table keeps the provider it was opened with.
int Refa(const Context&, const Args& a) {
  if (a.positional.size() != 3) return kUsage;
  int provider = -1;
  if (a.Has("--provider")) {
    auto v = ParseInt(a.Get("--provider"));
    // Only 0 to 3 pass. For example, "--provider 4" or a non-number exits kUsage.
    if (!v || *v < 0 || *v > 3) {
      Err("--provider: 0, 1, 2 or 3");
      return kUsage;
    }
    provider = *v;
  }
  TProject p;
  unsigned addr = 0;
  if (int rc = OpenBlock(p, a.positional[0], a.positional[1], addr); rc >= 0) return rc;
  auto table = RefaTable::Open(p, addr);
  if (!table) {
    Err("Блок " + Hex4(addr) + " не REFA");
    return kUsage;
  }
  std::string text;
  if (!ReadWholeFile(a.positional[2], text)) {
    Err("Ошибка открытия файла данных:\r\n" + FromArg(a.positional[2]));
    return kUsage;
  }
  // The rows the table was opened with are dropped first, so the result holds only rows read from
  // the file.
  table->rows.clear();
  std::string message;
  if (!ReadRefaTableFile(text, FromArg(a.positional[2]), table->rows, message)) {
    Err(message);
    return kUsage;
  }
  // The options override the table after the file is read. Without them, the values read by
  // RefaTable::Open stay.
  if (a.Has("--module")) table->moduleName = FromArg(a.Get("--module"));
  if (provider >= 0) table->provider = provider;
  EditResult r = ApplyRefaTable(p, addr, *table);
  if (r.refused) {
    Err(r.message);
    return kFailed;
  }
  // As in edit, FILE is written only when applying the table changed something.
  return r.changed ? SaveForCommand(p, a.positional[0]) : kOk;
}

const Registrar kRegistrar{
    {"edit", Edit, "FILE ADDR OP [ARGS] [+ OP [ARGS]]...", {},
     {.theme = Theme::Editing,
      .summary = "run items of a block's list popup menus, then save",
      .description =
          "Runs items of the block's list popup menus with the editor's rules, in order, on the open project, "
          "which is saved once at the end. Several items are separated by a lone \"+\". ROW is the 0-based row of "
          "the list the item belongs to.\n\n"
          "OP: add-input | del-input ROW | sort-inputs | add-trigres | add-suspend | next-group | set-group LETTER | "
          "add-var | del-var ROW | rename ROW TEXT | move-var ROW up|down | ptbl-add | ptbl-del ROW | ptbl-text ROW "
          "TEXT | transform TEXT\n\n"
          "An item that by its rules does nothing here (a fixed row, a move at either end) changes nothing and "
          "exits 0.",
      .args = {{"FILE", "the project (.ziv)"},
               {"ADDR", "the block's address, hexadecimal"},
               {"OP", "the item, with its ROW and TEXT where it takes them",
                "add-input|del-input|sort-inputs|add-trigres|add-suspend|next-group|set-group|add-var|del-var|rename|"
                "move-var|ptbl-add|ptbl-del|ptbl-text|transform"}},
      .exits = "0 done (or nothing to do), 1 the block's limits refuse an item (nothing saved), 2 an item the block's "
               "type does not have, bad usage or unreadable project",
      .example = "morvantis-cli edit line1.ziv 001E add-input + add-input + del-input 0"}},
    {"seq", Seq, "FILE ADDR STEPS.txt [--export OUT.txt]", {},
     {.theme = Theme::Editing,
      .summary = "replace a sequencer's step table, then save",
      .description =
          "Replaces the step table of a SEQ, SEQA or SEQD block and its consumers as the step editor's OK does, "
          "then saves. STEPS.txt holds one step a line: the times (3 for SEQ, 2 for SEQA and SEQD) separated by "
          "blanks, optionally \"|\" and the consumers as Hex4(ADDR) \".\" input row (0-based), separated by blanks.",
      .args = {{"FILE", "the project (.ziv)"},
               {"ADDR", "the sequencer block's address, hexadecimal"},
               {"STEPS.txt", "the step table"}},
      .options = {{"--export", "OUT.txt", "write the editor's export of the resulting table to this file"}},
      .exits = "0 applied, 1 the editor refuses a step or consumer (nothing saved), 2 bad usage, a malformed line or "
               "unreadable input",
      .example = "morvantis-cli seq line1.ziv 0020 steps.txt --export steps-out.txt"}},
    {"refa", Refa, "FILE ADDR TABLE.tsv [--module NAME] [--provider 0-3]", {},
     {.theme = Theme::Editing,
      .summary = "apply a REFA link table as its editor's OK does",
      .description = "Applies the REFA editor's table as its OK does, then saves. TABLE.tsv holds one row a line: "
                     "name TAB input 0|1 TAB output 0|1 TAB RW 0|1 TAB Num (may be empty). Without --module or "
                     "--provider the block keeps its present module name or role.",
      .args = {{"FILE", "the project (.ziv)"},
               {"ADDR", "the REFA block's address, hexadecimal"},
               {"TABLE.tsv", "the link table"}},
      .options = {{"--module", "NAME", "the linked module's name"},
                  {"--provider", "0-3", "the block's role", "0|1|2|3"}},
      .exits = "0 applied, 1 the editor refuses the table (nothing saved), 2 bad usage, a malformed line or "
               "unreadable input",
      .example = "morvantis-cli refa line1.ziv 0021 table.tsv --module plant --provider 2"}},
};

}  // namespace
}  // namespace mv::cli
