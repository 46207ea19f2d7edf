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

// A block address in hexadecimal, 1 to 4 digits.
bool ParseAddr(const std::string& text, unsigned& addr) {
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (!IsHexDigit(UpperAsciiChar(c))) return false;
  addr = HexToWord(UpperAscii(text));
  return true;
}

bool ParseRow(const std::string& text, int& row) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  row = IntOr(text, -1);
  return row >= 0;
}

// Opens the project and finds the block for a command; the exit code when
// that fails, else -1.
int OpenBlock(TProject& p, const std::string& file, const std::string& addrText, unsigned& addr) {
  if (!ParseAddr(addrText, addr)) {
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

int Edit(const Context&, const Args& a) {
  if (a.positional.size() < 3) return kUsage;
  // The operations, separated by a lone "+".
  std::vector<std::vector<std::string>> ops(1);
  for (size_t i = 2; i < a.positional.size(); ++i) {
    if (a.positional[i] == "+")
      ops.emplace_back();
    else
      ops.back().push_back(a.positional[i]);
  }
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
    size_t want = 1 + (def->row ? 1 : 0) + (def->text ? 1 : 0);
    if (words.size() != want) {
      Err("edit: wrong arguments of " + std::string(def->op));
      return kUsage;
    }
    Planned pl{def, def->command, -1, {}};
    if (def->row && !ParseRow(words[1], pl.row)) {
      Err("edit: ROW is a row number from 0");
      return kUsage;
    }
    if (def->text) pl.text = FromArg(words.back());
    if (std::string(def->op) == "move-var") {
      if (pl.text != "up" && pl.text != "down") {
        Err("edit: move-var ROW up|down");
        return kUsage;
      }
      pl.command = pl.text == "up" ? ListCmd::MoveUp : ListCmd::MoveDown;
    }
    plan.push_back(std::move(pl));
  }

  TProject p;
  unsigned addr = 0;
  if (int rc = OpenBlock(p, a.positional[0], a.positional[1], addr); rc >= 0) return rc;
  bool changed = false;
  for (const auto& pl : plan) {
    const TBaseDevice* d = p.Dev(addr);
    auto item = FindListItem(*d, pl.command);
    if (!item) {
      Err("У блока " + d->DevType + " нет такого пункта: " + pl.def->op);
      return kUsage;
    }
    if (pl.def->row && static_cast<size_t>(pl.row) >= ListRowCount(*d, item->side)) {
      Err(std::string(pl.def->op) + ": нет строки " + DecStr(pl.row) + " в списке " +
          (item->side == ListSide::Inputs ? "входов" : "выходов"));
      return kUsage;
    }
    std::vector<std::string> answers;
    if (pl.def->text && pl.def->command != ListCmd::None) answers.push_back(pl.text);
    EditResult r = RunListCommand(p, addr, pl.command, pl.row, answers);
    if (r.refused) {
      Err(r.message);
      return kFailed;  // nothing is saved
    }
    changed = changed || r.changed;
    // An indicator text the segments cannot show as typed is said so.
    if (pl.command == ListCmd::SetTextOfInput)
      if (std::string notes = DisplayTextNotes(CheckDisplayText(pl.text)); !notes.empty()) Out(notes);
  }
  return changed ? SaveForCommand(p, a.positional[0]) : kOk;
}

int Seq(const Context&, const Args& a) {
  if (a.positional.size() != 3) return kUsage;
  TProject p;
  unsigned addr = 0;
  if (int rc = OpenBlock(p, a.positional[0], a.positional[1], addr); rc >= 0) return rc;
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
  while (!editor->Steps().empty()) editor->DeleteStep(0);
  size_t lineNo = 0;
  for (auto raw : SplitLines(text)) {
    ++lineNo;
    std::string blanks = ReplaceAll(raw, "\t", " ");
    std::string_view line = blanks;
    if (IsBlank(line)) continue;
    std::string where = FromArg(a.positional[2]) + ":" + DecStr(static_cast<int64_t>(lineNo)) + ": ";
    auto bar = line.find('|');
    std::vector<std::string> times;
    for (auto w : SplitWords(line.substr(0, bar), ' ')) times.emplace_back(w);
    if (times.size() != editor->TimeCount()) {
      Err(where + "нужно " + DecStr(static_cast<int64_t>(editor->TimeCount())) + " времени");
      return kUsage;
    }
    EditResult r = editor->SetStep(-1, times);
    if (r.refused) {
      Err(where + r.message);
      return kFailed;
    }
    if (bar == std::string_view::npos) continue;
    size_t step = editor->Steps().size() - 1;
    for (auto w : SplitWords(line.substr(bar + 1), ' ')) {
      auto dot = w.find('.');
      unsigned inAddr = 0;
      int row = -1;
      if (dot == std::string_view::npos || !ParseAddr(std::string(w.substr(0, dot)), inAddr) ||
          !ParseRow(std::string(w.substr(dot + 1)), row)) {
        Err(where + "потребитель пишется как АДРЕС.строка входа: " + std::string(w));
        return kUsage;
      }
      const TBaseDevice* b = p.Dev(inAddr);
      int comp = b ? RowToComp(*b, ListSide::Inputs, row) : -1;
      if (comp < 0) {
        Err(where + "нет входа " + std::string(w));
        return kFailed;
      }
      EditResult c = editor->Connect(p, step, {static_cast<uint16_t>(inAddr), static_cast<uint16_t>(comp)});
      if (c.refused) {
        Err(where + c.message);
        return kFailed;
      }
    }
  }
  EditResult r = editor->Apply(p);
  if (r.refused) {
    Err(r.message);
    return kFailed;
  }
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

bool ParseBox(std::string_view s, bool& v) {
  if (s == "0" || s == "1") {
    v = s == "1";
    return true;
  }
  return false;
}

int Refa(const Context&, const Args& a) {
  if (a.positional.size() != 3) return kUsage;
  int provider = -1;
  if (a.Has("--provider")) {
    auto v = ParseInt(a.Get("--provider"));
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
  table->rows.clear();
  size_t lineNo = 0;
  for (auto line : SplitLines(text)) {
    ++lineNo;
    if (line.empty()) continue;
    auto cells = SplitAll(line, '\t');
    RefaRow r;
    if ((cells.size() != 4 && cells.size() != 5) || !ParseBox(cells[1], r.input) || !ParseBox(cells[2], r.output) ||
        !ParseBox(cells[3], r.rw)) {
      Err(FromArg(a.positional[2]) + ":" + DecStr(static_cast<int64_t>(lineNo)) +
          ": нужно название, Вход 0|1, Выход 0|1, RW 0|1 и Num через табуляцию");
      return kUsage;
    }
    r.name = FromArg(std::string(cells[0]));
    if (cells.size() == 5) r.num = std::string(cells[4]);
    table->rows.push_back(std::move(r));
  }
  if (a.Has("--module")) table->moduleName = FromArg(a.Get("--module"));
  if (provider >= 0) table->provider = provider;
  EditResult r = ApplyRefaTable(p, addr, *table);
  if (r.refused) {
    Err(r.message);
    return kFailed;
  }
  return r.changed ? SaveForCommand(p, a.positional[0]) : kOk;
}

const Registrar kRegistrar{
    {"edit", Edit,
     "FILE ADDR OP [ARGS] [+ OP [ARGS]]...  OP: add-input | del-input ROW | sort-inputs | add-trigres | add-suspend | "
     "next-group | set-group LETTER | add-var | del-var ROW | rename ROW TEXT | move-var ROW up|down | ptbl-add | "
     "ptbl-del ROW | ptbl-text ROW TEXT | transform TEXT",
     {}},
    {"seq", Seq, "FILE ADDR STEPS.txt [--export OUT.txt]", {"--export"}},
    {"refa", Refa, "FILE ADDR TABLE.tsv [--module NAME] [--provider 0-3]", {"--module", "--provider"}},
};

}  // namespace
}  // namespace mv::cli
