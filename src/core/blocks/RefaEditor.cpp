/*
 * Builds the REFA editor's table from the block's components, edits it in memory, and turns it
 * back into components. Open merges an input and an output of one name into a single row and turns
 * a channelProvider output into the provider choice. The row operations only touch rows.
 * ApplyRefaTable works on a copy: it numbers and validates the table, rebuilds the components,
 * carries over input references and output values and tags by name, and then clears other blocks'
 * references to output numbers that are gone. ReadRefaTableFile adds rows from tab-separated UTF-8
 * text.
 */
#include "RefaEditor.h"

#include <algorithm>
#include <map>
#include <set>

#include "../model/Project.h"
#include "../text/Cp1251.h"
#include "../text/Str.h"
#include "DevRefa.h"
#include "EditRules.h"

namespace mv {

const std::array<const char*, 4> kRefaProviders = {
    "Не является провайдером адресов",
    "channelProviderIn - является провайдером адресов, внешние ВХОДЫ",
    "channelProviderOut - является провайдером адресов, внешние ВЫХОДЫ",
    "channelProviderInOut - является провайдером адресов, внешние ВХОДЫ и ВЫХОДЫ",
};

const RefaEditorTexts kRefaEditorTexts = {
    {"Название входа/выхода", "Вход", "Выход", "RW", "Num"},
    "Имя модуля для сопряжения",
    "При наличии выхода \"DipNetAddress\" к блоку можно обращаться по адресу",
    "Получить теги",
    "Добавить",
    "Удалить",
    "Удалить ВСЕ",
    "Вверх",
    "Вниз",
    "Упорядочить",
    "Очистить Num",
    "Ок",
    "Отмена",
    "Удалить все входы и выходы?",
    "Теги берутся из работающей системы: сначала включите отладку по TCP (\"Подключиться к ПЛК по TCP\").",
};

namespace {

// "channelProviderIn - ..." gives "channelProviderIn"; text without a space is returned whole.
std::string FirstWord(std::string_view s) { return std::string(s.substr(0, s.find(' '))); }

// Blank or non-numeric text counts as 0 in numbering and sorting.
int NumValue(const std::string& num) { return IntOr(Trim(num), 0); }

// An output number as the table holds it: a decimal number from 0 to 255.
std::optional<int> OutputNumber(const std::string& num) {
  std::string t = Trim(num);
  // The three-digit limit rejects "0255", the range check rejects "256", and " 12 " gives 12 after
  // trimming.
  if (t.empty() || t.size() > 3) return std::nullopt;
  for (char c : t)
    if (!IsDigit(c)) return std::nullopt;
  int v = IntOr(t, -1);
  if (v < 0 || v > 255) return std::nullopt;
  return v;
}

}  // namespace

std::optional<RefaTable> RefaTable::Open(const TProject& p, unsigned addr) {
  auto* d = dynamic_cast<const TDevRefa*>(p.Dev(addr));
  if (!d) return std::nullopt;
  RefaTable t;
  t.caption = "REFA Конфигуратор: " + d->TagName + "/" + d->Name;
  t.moduleName = d->LinkModuleName;
  // Tells whether a component on the given side has exactly this name (case matters).
  auto nameOf = [&](bool input, const std::string& name) {
    for (const auto& c : d->Comps)
      if ((c.IsInp != 0) == input && c.Name == name) return true;
    return false;
  };
  for (const auto& c : d->Comps) {
    if (StartsWith(c.Name, "channelProvider")) {
      for (size_t k = 1; k < kRefaProviders.size(); ++k)
        if (StartsWith(kRefaProviders[k], c.Name + " ")) t.provider = static_cast<int>(k);
      continue;
    }
    // An input that is also an output shows in the output's row.
    if (c.IsInp && nameOf(false, c.Name)) continue;
    RefaRow r;
    r.name = c.Name;
    r.input = c.IsInp || nameOf(true, c.Name);
    r.output = !c.IsInp;
    // Only an output with Access 0 shows RW.
    r.rw = !c.IsInp && c.Access == 0;
    r.num = c.IsInp ? std::string() : DecStr(c.Num);
    t.rows.push_back(std::move(r));
  }
  // An empty block still opens with one empty row.
  if (t.rows.empty()) t.rows.emplace_back();
  return t;
}

bool RefaTable::AddRow() {
  if (!rows.empty() && IsBlank(rows.back().name)) return false;
  rows.emplace_back();
  return true;
}

void RefaTable::DeleteRow(size_t row) {
  if (row >= rows.size()) return;
  rows.erase(rows.begin() + static_cast<long>(row));
  if (rows.empty()) rows.emplace_back();
}

void RefaTable::DeleteAll() { rows.assign(1, RefaRow{}); }

bool RefaTable::MoveRow(size_t row, int dir) {
  long other = static_cast<long>(row) + dir;
  if (row >= rows.size() || other < 0 || other >= static_cast<long>(rows.size())) return false;
  std::swap(rows[row], rows[static_cast<size_t>(other)]);
  return true;
}

void RefaTable::ToggleColumn(int column, size_t selectedRow) {
  if (selectedRow >= rows.size()) return;
  bool RefaRow::*box = column == 1 ? &RefaRow::input : column == 2 ? &RefaRow::output : column == 3 ? &RefaRow::rw : nullptr;
  if (!box) return;
  // The new value is taken from the selected row before the loop overwrites it.
  bool v = !(rows[selectedRow].*box);
  for (auto& r : rows) r.*box = v;
}

void RefaTable::Order() {
  int counter = 0;
  for (auto& r : rows) {
    // Example: outputs numbered "", "5", "" become 0, 5, 6. A number typed by hand restarts the
    // counter, and the next unnumbered output follows it.
    if (!r.output) {
      r.num.clear();
      continue;
    }
    if (!IsBlank(r.num))
      counter = NumValue(r.num);
    else
      r.num = DecStr(counter);
    ++counter;
  }
  std::stable_sort(rows.begin(), rows.end(), [](const RefaRow& a, const RefaRow& b) {
    bool an = !IsBlank(a.num), bn = !IsBlank(b.num);
    // Rows without a number come first; stable_sort keeps their relative order.
    if (an != bn) return !an;
    return an && NumValue(a.num) < NumValue(b.num);
  });
}

void RefaTable::ClearNums() {
  for (auto& r : rows) r.num.clear();
}

void RefaTable::TagsFromList(const std::vector<std::string>& tagNames) {
  rows.clear();
  size_t dot = moduleName.find('.');
  // Module "Pump" (no dot) gives a cut of 5, so tag "Pump.Level" becomes row "Level"; a tag no
  // longer than the cut gets an empty name.
  size_t cut = dot == std::string::npos ? moduleName.size() + 1 : dot + 1;
  for (const auto& n : tagNames) {
    if (!StartsWith(n, moduleName)) continue;
    RefaRow r;
    r.name = n.size() > cut ? n.substr(cut) : std::string();
    rows.push_back(std::move(r));
  }
  if (rows.empty()) rows.emplace_back();
}

EditResult ApplyRefaTable(TProject& p, unsigned addr, const RefaTable& table) {
  auto* d = dynamic_cast<const TDevRefa*>(p.Dev(addr));
  if (!d) return EditResult::Refused("Нет блока REFA по адресу " + Hex4(addr));
  // Only the copy is changed, so the caller's table survives a refusal.
  RefaTable t = table;
  t.Order();
  if (t.provider > 0 && t.provider < static_cast<int>(kRefaProviders.size())) {
    // A blank last row is reused for the provider row instead of adding a second blank row.
    if (t.rows.empty() || !IsBlank(t.rows.back().name)) t.rows.emplace_back();
    RefaRow& r = t.rows.back();
    r = RefaRow{};
    r.name = FirstWord(kRefaProviders[static_cast<size_t>(t.provider)]);
    r.rw = true;
    // Numbering again gives the provider output the number after the output above it.
    t.Order();
  }
  t.rows.erase(std::remove_if(t.rows.begin(), t.rows.end(), [](const RefaRow& r) { return IsBlank(r.name); }),
               t.rows.end());
  // Blank-named rows are removed before the final numbering, so they never take a number.
  t.Order();

  // Names the block's text can keep: no control bytes, at most the length a
  // name has, and no blanks at either end once cut (the reader trims an
  // output's line).
  std::string problems;
  if (!IsPlainText(t.moduleName)) problems += "Имя модуля: управляющий символ" + std::string(kCrLf);
  for (auto& r : t.rows) {
    if (IsPlainText(r.name)) {
      r.name = Trim(CutName(r.name));
      continue;
    }
    std::string shown = r.name;
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    problems += "Название " + shown + ": управляющий символ" + kCrLf;
  }
  // Every output needs a number of its own from 0 to 255.
  std::map<int, std::vector<std::string>> byNum;
  for (const auto& r : t.rows) {
    if (!r.output) continue;
    auto n = OutputNumber(r.num);
    if (!n)
      problems += "Выход " + r.name + ": номер " + r.num + " не число от 0 до 255" + kCrLf;
    else
      byNum[*n].push_back(r.name);
  }
  for (const auto& [n, names] : byNum) {
    if (names.size() < 2) continue;
    std::string list;
    for (const auto& nm : names) list += (list.empty() ? "" : ", ") + nm;
    problems += "Выходы " + list + ": одинаковый номер " + DecStr(n) + kCrLf;
  }
  // Counts input rows, which include rows that are both input and output.
  size_t inputRows = static_cast<size_t>(std::count_if(t.rows.begin(), t.rows.end(), [](const RefaRow& r) { return r.input; }));
  // The body counts the inputs in 16 bits.
  if (inputRows > 0xFFFF) problems += "Входов больше 65535" + std::string(kCrLf);
  // Nothing has been edited yet, so a refusal leaves the project as it was.
  if (!problems.empty()) return EditResult::Refused("Таблица не применена:" + std::string(kCrLf) + problems);

  // The old outputs by name (compared without regard to case; the first of a
  // name counts): their values, and their tags, go to the new output of that name.
  std::map<std::string, const TDevComp*> saved;
  for (const auto& c : d->Comps)
    if (!c.IsInp) saved.emplace(UpperText(c.Name), &c);

  std::vector<TDevComp> comps;
  size_t inputs = 0;
  for (const auto& r : t.rows) {
    if (!r.input) continue;
    TDevComp c;
    c.Name = CutName(r.name);
    c.IsInp = 1;
    // The reference of the old input of exactly that name (the last one) goes over whole.
    for (const auto& o : d->Comps)
      if (o.IsInp && o.Name == c.Name) {
        c.RefAddr = o.RefAddr;
        c.RefNum = o.RefNum;
        c.Invertor = o.Invertor;
      }
    comps.push_back(std::move(c));
    ++inputs;
  }
  std::set<int> nums;
  for (const auto& r : t.rows) {
    if (!r.output) continue;
    TDevComp c;
    c.Name = CutName(r.name);
    c.IsVar = 1;
    c.Type = kInt;
    // Validation above has already proved that every output's number parses.
    c.Num = static_cast<uint8_t>(*OutputNumber(r.num));
    nums.insert(c.Num);
    // An output that is RW or also an input becomes a parameter (Access 0, initiated); any other
    // output gets Access 2.
    bool param = r.rw || r.input;
    c.Access = param ? 0 : 2;
    c.Initiated = param ? 1 : 0;
    auto it = saved.find(UpperText(c.Name));
    if (it != saved.end()) {
      const TDevComp& o = *it->second;
      c.Value = o.Value;
      c.IsTag = o.IsTag;
      // A read-only output's tag access is raised to at least 2.
      c.TagAccess = c.Access == 2 ? std::max<uint8_t>(o.TagAccess, 2) : o.TagAccess;
      c.TagSaveable = o.TagSaveable;
      c.TagExtType = o.TagExtType;
      c.TagArcId = o.TagArcId;
      c.TagMesId = o.TagMesId;
      c.TagMesUseText = o.TagMesUseText;
      c.SetTagMesText(o.TagMesText());
      c.SetTagMesPlace(o.TagMesPlace());
      c.SetOpcTagName(o.OpcTagName());
    }
    comps.push_back(std::move(c));
  }

  // The block is edited only when the components, the module name or either count differ.
  bool changed = comps != d->Comps || d->LinkModuleName != t.moduleName || d->LinkInputCount != inputs ||
                 d->LinkOutputCount != comps.size() - inputs;
  if (changed) {
    auto* e = static_cast<TDevRefa*>(p.Edit(addr));
    e->Comps = std::move(comps);
    e->LinkInputCount = static_cast<uint16_t>(inputs);
    e->LinkOutputCount = static_cast<uint16_t>(e->Comps.size() - inputs);
    e->LinkModuleName = t.moduleName;
  }
  // References to numbers the block no longer has are cleared.
  OutputRemap remap;
  // Every number from 0 to 255 that no output has is cleared. Apply can change other blocks even
  // when this one is unchanged.
  for (unsigned n = 0; n < 256; ++n)
    if (!nums.count(static_cast<int>(n))) remap.Clear(n);
  if (remap.Apply(p, static_cast<uint16_t>(addr))) changed = true;
  return changed ? EditResult::Changed() : EditResult{};
}

namespace {

bool ParseBox(std::string_view s, bool& v) {
  if (s != "0" && s != "1") return false;
  v = s == "1";
  return true;
}

}  // namespace

bool ReadRefaTableFile(std::string_view text, const std::string& file, std::vector<RefaRow>& rows, std::string& message) {
  size_t lineNo = 0;
  for (auto line : SplitLines(text)) {
    ++lineNo;
    if (line.empty()) continue;
    // Line numbers count empty lines too. Num is kept as raw text and is only checked when the
    // table is applied.
    auto cells = SplitAll(line, '\t');
    RefaRow r;
    if ((cells.size() != 4 && cells.size() != 5) || !ParseBox(cells[1], r.input) || !ParseBox(cells[2], r.output) ||
        !ParseBox(cells[3], r.rw)) {
      message = file + ":" + DecStr(static_cast<int64_t>(lineNo)) +
                ": нужно название, Вход 0|1, Выход 0|1, RW 0|1 и Num через табуляцию";
      return false;
    }
    // Names are stored in Windows-1251 like the rest of the core; rows are added to whatever the
    // vector already holds.
    r.name = cp1251::fromUtf8(std::string(cells[0]));
    if (cells.size() == 5) r.num = std::string(cells[4]);
    rows.push_back(std::move(r));
  }
  return true;
}

}  // namespace mv
