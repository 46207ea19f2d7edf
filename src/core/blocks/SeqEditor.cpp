/*
 * Edits the steps of SEQ, SEQD and SEQA blocks. Each step is a set of times plus the block inputs
 * ("consumers") connected to that step's output. Open reads the times from SEQ/SEQD's own Steps,
 * or for SEQA from the BYTE-like blocks its StartTimeSet/StopTimeSet inputs refer to. It also
 * finds the driver whose numbered outputs stand for the steps: the block itself for SEQ and SEQD,
 * or the DCD fed by CntWork for SEQA. It then collects every input referring to a step output. All
 * edits stay in the editor until Apply writes the times and rewires references through the
 * project. ReadStepFile fills an editor from text.
 */
#include "SeqEditor.h"

#include <algorithm>
#include <map>

#include "../model/Project.h"
#include "../text/Str.h"
#include "DevByte.h"
#include "DevSeq.h"
#include "GenericTypes.h"
#include "ListCommands.h"

namespace mv {

const SeqEditorTexts kSeqEditorTexts = {"№",      "Выход",   "Подключенные устройства", "Свойства выхода",
                                         "новое", "Удалить", "удалить",                  "Export"};

const std::vector<ListMenuItem> kSeqdStepMenu = {
    {"Добавить строку", "Ctrl+Ins", ListCmd::AddStep},   {"Удалить строку", "Ctrl+Del", ListCmd::DeleteStep},
    {"Свойства", "Enter", ListCmd::StepProperties},      {"Строку вверх", "Shift+Q", ListCmd::StepUp},
    {"Строку вниз", "Shift+A", ListCmd::StepDown},       {"Добавить логблок", "Ins", ListCmd::ConnectInput},
    {"Удалить логблок", "Del", ListCmd::DisconnectInput},
};

std::optional<uint16_t> ParseStepTime(std::string_view text) {
  std::string t = Trim(text);
  // Trimmed text of at most five decimal digits; "-1" fails the digit check and "70000" fails the
  // range check.
  if (t.empty() || t.size() > 5) return std::nullopt;
  for (char c : t)
    if (!IsDigit(c)) return std::nullopt;
  int v = IntOr(t, -1);
  if (v < 0 || v > 65535) return std::nullopt;
  return static_cast<uint16_t>(v);
}

namespace {

// The variable block (BIT, BYTE, WORD) that a SEQA time input refers to.
const TDevByte* TimeBlock(const TProject& p, const TBaseDevice& seqa, const char* input) {
  // Gives null when the input is missing, refers to no block, or refers to a block that is not a
  // TDevByte.
  int i = seqa.FindComp(input);
  if (i < 0) return nullptr;
  const TDevComp& c = seqa.Comps[static_cast<size_t>(i)];
  if (!c.RefersToBlock()) return nullptr;
  return dynamic_cast<const TDevByte*>(p.Dev(c.RefAddr));
}

uint16_t ValueOf(const TDevComp& c) { return static_cast<uint16_t>(IntOr(c.Value) & 0xFFFF); }

// Right-aligns to width 3, so "7" becomes "  7"; longer text is unchanged.
std::string Pad3(const std::string& s) { return s.size() >= 3 ? s : std::string(3 - s.size(), ' ') + s; }

}  // namespace

std::optional<SeqEditor> SeqEditor::Open(const TProject& p, unsigned addr) {
  const TBaseDevice* d = p.Dev(addr);
  if (!d) return std::nullopt;
  SeqEditor e;
  e.addr_ = addr;
  if (auto* seq = dynamic_cast<const TDevSeq*>(d)) {
    e.kind_ = SeqKind::Seq;
    e.driver_ = static_cast<int>(addr);
    // Step k of SEQ is output number 16 + k of the block.
    e.firstNum_ = 16;
    for (const auto& s : seq->Steps) e.steps_.push_back({{s.TimeStart, s.TimeStop1, s.TimeStop2}, {}});
  } else if (auto* seqd = dynamic_cast<const TDevSeqD*>(d)) {
    e.kind_ = SeqKind::SeqD;
    e.driver_ = static_cast<int>(addr);
    e.firstNum_ = static_cast<unsigned>(seqd->FirstStepOutput());
    // SEQD has no third time; it is kept as 0.
    for (const auto& s : seqd->Steps) e.steps_.push_back({{s.TimeStart, s.TimeStop1, 0}, {}});
  } else if (dynamic_cast<const TDevSeqA*>(d)) {
    e.kind_ = SeqKind::SeqA;
    // For SEQA, step k is DCD output k + 1.
    e.firstNum_ = 1;
    // The DCD that decodes the step counter: the first in address order whose
    // input is this block's CntWork.
    for (const TBaseDevice* b : p.Blocks()) {
      if (!b || b->DevType != "DCD") continue;
      int in = b->FindComp("Input");
      if (in < 0) continue;
      const TDevComp& c = b->Comps[static_cast<size_t>(in)];
      if (c.RefAddr != addr) continue;
      int o = d->FindOutput(c.RefNum);
      if (o >= 0 && d->Comps[static_cast<size_t>(o)].Name == "CntWork") {
        e.driver_ = b->Addr;
        break;
      }
    }
    // Without a driver, no consumers are collected and Apply leaves references alone.
    if (e.driver_ < 0)
      e.notice_ = "Нет блока DCD, вход которого подключен к выходу CntWork этого блока: можно изменять только "
                  "времена шагов, подключать потребители не к чему.";
    auto param = [&](const char* name) {
      int i = d->FindComp(name);
      return i < 0 ? 0 : IntOr(d->Comps[static_cast<size_t>(i)].Value);
    };
    // The step count comes from QntWork, clamped to 0-255; a missing QntWork gives 0 steps.
    size_t count = static_cast<size_t>(std::clamp(param("QntWork"), 0, static_cast<int>(e.MaxSteps())));
    uint16_t defStart = static_cast<uint16_t>(param("DefStartTime") & 0xFFFF);
    uint16_t defStop = static_cast<uint16_t>(param("DefStopTime") & 0xFFFF);
    const TDevByte* start = TimeBlock(p, *d, "StartTimeSet");
    const TDevByte* stop = TimeBlock(p, *d, "StopTimeSet");
    for (size_t i = 0; i < count; ++i) {
      SeqEditorStep s;
      // Step i reads variable i of the time block, or the default when there is no block or it has
      // too few variables.
      s.times[0] = start && i < start->CompCount() ? ValueOf(start->Comps[i]) : defStart;
      s.times[1] = stop && i < stop->CompCount() ? ValueOf(stop->Comps[i]) : defStop;
      e.steps_.push_back(std::move(s));
    }
  } else {
    return std::nullopt;
  }
  // The count at opening lets Apply find references to steps that existed then, even if they have
  // since been deleted.
  e.loaded_ = e.steps_.size();
  if (e.driver_ >= 0) {
    for (const TBaseDevice* b : p.Blocks()) {
      if (!b) continue;
      for (size_t i = 0; i < b->Comps.size(); ++i) {
        const TDevComp& c = b->Comps[i];
        if (!c.IsInp) continue;
        int s = e.StepOf(c.RefAddr, c.RefNum, e.steps_.size());
        // A consumer is stored as block address plus component index; for a SEQ driver, RefNum 18
        // lands on step 2 when there are at least three steps.
        if (s >= 0) e.steps_[static_cast<size_t>(s)].inputs.push_back({b->Addr, static_cast<uint16_t>(i)});
      }
    }
  }
  return e;
}

int SeqEditor::StepOf(uint16_t refAddr, uint8_t refNum, size_t steps) const {
  // Gives -1 for no driver, another block, a number below the first step output, or a step at or
  // beyond steps.
  if (driver_ < 0 || refAddr != driver_ || refNum < firstNum_) return -1;
  size_t s = refNum - firstNum_;
  return s < steps ? static_cast<int>(s) : -1;
}

std::string SeqEditor::Caption() const {
  switch (kind_) {
    case SeqKind::Seq: return "Редактор устройства SEQ";
    case SeqKind::SeqA: return "Редактор устройства SEQA";
    case SeqKind::SeqD: return "Редактор устройства SEQD";
  }
  return {};
}

std::vector<std::string> SeqEditor::TimeHeaders() const {
  switch (kind_) {
    case SeqKind::Seq: return {"TimeStart", "TimeStop1", "TimeStop2"};
    case SeqKind::SeqA: return {"TimeStart", "TimeStop"};
    case SeqKind::SeqD: return {"Старт", "Стоп"};
  }
  return {};
}

size_t SeqEditor::MaxSteps() const {
  // A step needs an output of its own: SEQ has Out 000-127, SEQD Out000 to
  // number 255, the DCD of SEQA outputs 1-255.
  switch (kind_) {
    case SeqKind::Seq: return 128;
    case SeqKind::SeqA: return 255;
    // A SEQD whose first step output is 250 allows 6 steps.
    case SeqKind::SeqD: return firstNum_ <= 256 ? 256 - firstNum_ : 0;
  }
  return 0;
}

EditResult SeqEditor::SetStep(int index, const std::vector<std::string>& timeTexts) {
  if (index >= static_cast<int>(steps_.size())) return {};
  std::vector<std::string> headers = TimeHeaders();
  std::array<uint16_t, 3> times{};
  // Every time is parsed before anything changes; a missing text parses as empty and is refused.
  for (size_t k = 0; k < TimeCount(); ++k) {
    auto v = ParseStepTime(k < timeTexts.size() ? timeTexts[k] : std::string());
    if (!v) return EditResult::Refused("Поле " + headers[k] + ": нужно десятичное число от 0 до 65535");
    times[k] = *v;
  }
  // A negative index appends; an index at or past the end is ignored.
  if (index < 0) {
    if (steps_.size() >= MaxSteps())
      return EditResult::Refused("Шагов не может быть больше " + DecStr(static_cast<int64_t>(MaxSteps())) +
                                 ": у блока нет выхода для следующего шага");
    steps_.push_back({times, {}});
    return EditResult::Changed(static_cast<int>(steps_.size() - 1));
  }
  SeqEditorStep& s = steps_[static_cast<size_t>(index)];
  // Equal times give an empty result, so no change is recorded.
  if (s.times == times) return {};
  s.times = times;
  return EditResult::Changed(index);
}

int SeqEditor::DeleteStep(size_t index) {
  // Returns the row to select: the same index or the new last one, -1 when no steps remain; an
  // out-of-range index deletes nothing.
  if (index >= steps_.size()) return steps_.empty() ? -1 : static_cast<int>(std::min(index, steps_.size() - 1));
  steps_.erase(steps_.begin() + static_cast<long>(index));
  if (steps_.empty()) return -1;
  return static_cast<int>(std::min(index, steps_.size() - 1));
}

bool SeqEditor::MoveStep(size_t index, int dir) {
  long other = static_cast<long>(index) + dir;
  if (index >= steps_.size() || other < 0 || other >= static_cast<long>(steps_.size())) return false;
  std::swap(steps_[index], steps_[static_cast<size_t>(other)]);
  return true;
}

EditResult SeqEditor::Connect(const TProject& p, size_t step, SeqInput input, int replace) {
  if (step >= steps_.size()) return {};
  if (!CanConnect()) return EditResult::Refused(notice_);
  if (step >= MaxSteps() || StepNumber(step) > 255)
    return EditResult::Refused("У шага " + DecStr(static_cast<int64_t>(step)) + " нет выхода блока");
  const TBaseDevice* b = p.Dev(input.addr);
  // The consumer must be an existing input component of an existing block.
  if (!b || input.comp >= b->Comps.size() || !b->Comps[input.comp].IsInp)
    return EditResult::Refused("Нет входа " + DecStr(input.comp) + " у блока " + Hex4(input.addr));
  bool changed = false;
  // An input has one reference: it leaves any other step.
  for (size_t k = 0; k < steps_.size(); ++k) {
    if (k == step) continue;
    auto& v = steps_[k].inputs;
    auto it = std::find(v.begin(), v.end(), input);
    if (it != v.end()) {
      v.erase(it);
      changed = true;
    }
  }
  auto& v = steps_[step].inputs;
  auto it = std::find(v.begin(), v.end(), input);
  // With a valid replace slot, an absent input overwrites that slot; an input already elsewhere in
  // this step causes the slot's entry to be removed; an input already at the slot changes nothing.
  // Otherwise the input is appended unless it is already there.
  if (replace >= 0 && static_cast<size_t>(replace) < v.size()) {
    if (it == v.end()) {
      v[static_cast<size_t>(replace)] = input;
      changed = true;
    } else if (it - v.begin() != replace) {
      v.erase(v.begin() + replace);  // the input is there already: the replaced one just goes
      changed = true;
    }
  } else if (it == v.end()) {
    v.push_back(input);
    changed = true;
  }
  return changed ? EditResult::Changed() : EditResult{};
}

bool SeqEditor::Disconnect(size_t step, size_t index) {
  if (step >= steps_.size() || index >= steps_[step].inputs.size()) return false;
  steps_[step].inputs.erase(steps_[step].inputs.begin() + static_cast<long>(index));
  return true;
}

std::string SeqEditor::OutputsText(const TProject& p, size_t step) const {
  std::string s;
  if (step >= steps_.size()) return s;
  for (const auto& in : steps_[step].inputs) {
    const TBaseDevice* b = p.Dev(in.addr);
    s += (b ? b->Name : std::string("???")) + "; ";
  }
  return s;
}

std::vector<SeqInputRow> SeqEditor::InputRows(const TProject& p, size_t step) const {
  std::vector<SeqInputRow> rows;
  if (step >= steps_.size()) return rows;
  const auto& v = steps_[step].inputs;
  for (size_t i = 0; i < v.size(); ++i) {
    const TBaseDevice* b = p.Dev(v[i].addr);
    std::string text = "???";
    if (b && v[i].comp < b->Comps.size()) text = b->DevType + "." + b->Name + "." + b->Comps[v[i].comp].Name;
    // Each row keeps its index into inputs, so a selection still finds its entry after sorting.
    rows.push_back({std::move(text), i});
  }
  // Sorted case-insensitively; stable_sort keeps equal texts in their stored order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const SeqInputRow& a, const SeqInputRow& b) { return UpperText(a.text) < UpperText(b.text); });
  return rows;
}

std::string SeqEditor::ExportText(const TProject& p) const {
  std::string out;
  for (size_t i = 0; i < steps_.size(); ++i) {
    const auto& t = steps_[i].times;
    // SEQ step 3 with times 10, 20, 0 gives "  3).  10  20   0  -  " followed by the names;
    // two-time kinds get three blanks in the third column.
    out += Pad3(DecStr(static_cast<int64_t>(i))) + "). " + Pad3(DecStr(t[0])) + " " + Pad3(DecStr(t[1])) + " " +
           Pad3(TimeCount() == 3 ? DecStr(t[2]) : std::string()) + "  -  " + OutputsText(p, i) + kCrLf;
  }
  return out;
}

EditResult SeqEditor::Apply(TProject& p) const {
  const TBaseDevice* d = p.Dev(addr_);
  if (!d) return EditResult::Refused("Нет логического блока по адресу " + Hex4(addr_));
  bool changed = false;

  // 1. The times.
  if (kind_ == SeqKind::Seq || kind_ == SeqKind::SeqD) {
    std::vector<SeqStep> table;
    for (const auto& s : steps_) table.push_back({s.times[0], s.times[1], kind_ == SeqKind::Seq ? s.times[2] : uint16_t(0)});
    // The kind was set by Open's type check, and it decides which Steps table is compared and
    // replaced.
    const std::vector<SeqStep>& now =
        kind_ == SeqKind::Seq ? static_cast<const TDevSeq*>(d)->Steps : static_cast<const TDevSeqD*>(d)->Steps;
    if (now != table) {
      TBaseDevice* e = p.Edit(addr_);
      if (kind_ == SeqKind::Seq)
        static_cast<TDevSeq*>(e)->Steps = std::move(table);
      else
        static_cast<TDevSeqD*>(e)->Steps = std::move(table);
      changed = true;
    }
  } else {
    for (size_t k = 0; k < 2; ++k) {
      const TDevByte* tb = TimeBlock(p, *d, k == 0 ? "StartTimeSet" : "StopTimeSet");
      if (!tb) continue;
      // The block differs when it has fewer variables than steps or any value text differs.
      bool differs = tb->CompCount() < steps_.size();
      for (size_t i = 0; i < steps_.size() && !differs; ++i) differs = tb->Comps[i].Value != DecStr(steps_[i].times[k]);
      if (!differs) continue;
      auto* e = static_cast<TDevByte*>(p.Edit(tb->Addr));
      // A time block with too few variables gets them as "Добавить переменную" adds them.
      while (e->CompCount() < steps_.size() && e->AddVariable()) {
      }
      for (size_t i = 0; i < steps_.size() && i < e->CompCount(); ++i) e->Comps[i].Value = DecStr(steps_[i].times[k]);
      changed = true;
    }
    // The step count goes with the table, so that a step added here is
    // still there when the editor opens again.
    int q = d->FindComp("QntWork");
    std::string count = DecStr(static_cast<int64_t>(steps_.size()));
    if (q >= 0 && d->Comps[static_cast<size_t>(q)].Value != count) {
      p.Edit(addr_)->Comps[static_cast<size_t>(q)].Value = count;
      changed = true;
    }
  }

  // 2, 3. The consumers: what every input should refer to afterwards.
  if (driver_ >= 0 && p.Dev(static_cast<unsigned>(driver_))) {
    struct Target {
      uint16_t addr;
      uint8_t num;
    };
    // Keyed by (address, component), so each input gets one target. Inputs that referred to a step
    // output at opening are first set to the empty reference; then each connected input is given
    // the driver and its current step number, overriding that. A moved step therefore renumbers
    // its consumers, and a removed consumer is cleared.
    std::map<std::pair<uint16_t, size_t>, Target> plan;
    for (const TBaseDevice* b : p.Blocks()) {
      if (!b) continue;
      for (size_t i = 0; i < b->Comps.size(); ++i) {
        const TDevComp& c = b->Comps[i];
        if (c.IsInp && StepOf(c.RefAddr, c.RefNum, loaded_) >= 0) plan[{b->Addr, i}] = {kRefEmpty, 0};
      }
    }
    for (size_t s = 0; s < steps_.size(); ++s)
      for (const auto& in : steps_[s].inputs)
        plan[{in.addr, in.comp}] = {static_cast<uint16_t>(driver_), static_cast<uint8_t>(StepNumber(s))};
    for (const auto& [key, t] : plan) {
      const TBaseDevice* b = p.Dev(key.first);
      // Inputs that have gone or are no longer inputs are skipped.
      if (!b || key.second >= b->Comps.size() || !b->Comps[key.second].IsInp) continue;
      const TDevComp& c = b->Comps[key.second];
      // References that are already right are skipped, so they cause no edit.
      if (c.RefAddr == t.addr && c.RefNum == t.num) continue;
      TDevComp& w = p.Edit(key.first)->Comps[key.second];
      w.RefAddr = t.addr;  // the inverter stays as it was
      w.RefNum = t.num;
      changed = true;
    }
  }
  return changed ? EditResult::Changed() : EditResult{};
}

StepFileResult ReadStepFile(const TProject& p, SeqEditor& e, std::string_view text, const std::string& file) {
  StepFileResult res;
  auto fail = [&](StepFileResult::Kind k, std::string m) {
    res.kind = k;
    res.message = std::move(m);
    return res;
  };
  while (!e.Steps().empty()) e.DeleteStep(0);
  size_t lineNo = 0;
  for (auto raw : SplitLines(text)) {
    ++lineNo;
    std::string blanks = ReplaceAll(raw, "\t", " ");
    std::string_view line = blanks;
    if (IsBlank(line)) continue;
    const std::string where = file + ":" + DecStr(static_cast<int64_t>(lineNo)) + ": ";
    // A line such as "10 20 5 | 1A.0 2B.3" gives the times before '|' and then consumers written
    // as hex address, dot, 0-based inputs-list row.
    auto bar = line.find('|');
    std::vector<std::string> times;
    for (auto w : SplitWords(line.substr(0, bar), ' ')) times.emplace_back(w);
    if (times.size() != e.TimeCount())
      return fail(StepFileResult::Malformed, where + "нужно " + DecStr(static_cast<int64_t>(e.TimeCount())) + " времени");
    EditResult r = e.SetStep(-1, times);
    if (r.refused) return fail(StepFileResult::Refused, where + r.message);
    if (bar == std::string_view::npos) continue;
    // Consumers attach to the step this line just appended.
    const size_t step = e.Steps().size() - 1;
    for (auto w : SplitWords(line.substr(bar + 1), ' ')) {
      auto dot = w.find('.');
      unsigned addr = 0;
      int row = -1;
      if (dot == std::string_view::npos || !ParseBlockAddr(w.substr(0, dot), addr) || !ParseListRow(w.substr(dot + 1), row))
        return fail(StepFileResult::Malformed, where + "потребитель пишется как АДРЕС.строка входа: " + std::string(w));
      const TBaseDevice* b = p.Dev(addr);
      // The row is counted in the block's inputs list, so it is converted to a component index
      // before connecting.
      int comp = b ? RowToComp(*b, ListSide::Inputs, row) : -1;
      if (comp < 0) return fail(StepFileResult::Refused, where + "нет входа " + std::string(w));
      EditResult c = e.Connect(p, step, {static_cast<uint16_t>(addr), static_cast<uint16_t>(comp)});
      if (c.refused) return fail(StepFileResult::Refused, where + c.message);
    }
  }
  return res;
}

}  // namespace mv
