/*
 * Implements MNET and IMPT, whose added variables are described only by their names, and the
 * helpers that split such a name into dialog fields and join the fields back. The components
 * declared for the type stay at the front of Comps, and added variables follow them. A rename
 * sends the answer through the type's NormalName, which opens the text into fields and rebuilds a
 * canonical name. The two types differ in how a delete renumbers references and in the body
 * format. MNET splits each name with "//" after 10 characters; IMPT wraps the first 7 characters
 * in braces before "}//".
 */
#include "DevImported.h"

#include "../model/Project.h"
#include "../text/Str.h"
#include "EditRules.h"

namespace mv {

namespace {
// Characters from..to (1-based, inclusive) of a name; to 0 means the end.
std::string Chars(std::string_view s, size_t from, size_t to = 0) {
  // from is 1-based, so a from past the end gives an empty string. For example, Chars("0020.03
  // pump", 9) starts at index 8 and yields "pump", and Chars(s, 6, 7) takes the two characters at
  // index 5.
  if (from > s.size()) return {};
  size_t n = to ? to - from + 1 : std::string_view::npos;
  return std::string(s.substr(from - 1, n));
}
std::string WithComment(std::string name, std::string_view comment) {
  std::string c = Trim(comment);
  if (!c.empty()) name += " " + c;
  return CutName(name);
}
}  // namespace

const ImportedVarTexts kImportedVarTexts = {"Установка внешней переменной", "Адрес удаленного модуля",
                                             "Адрес переменной", "Комментарий", "Ok"};

// The layout is "AAAA.NN comment": characters 1-4 are the address, 6-7 the number and 9 onwards
// the comment. A short name leaves the later fields empty.
ImptVarFields OpenImptVar(std::string_view name) { return {Chars(name, 1, 4), Chars(name, 6, 7), Chars(name, 9)}; }

std::string ImptVarName(const ImptVarFields& f) {
  // The address and number are parsed as hex and rewritten at fixed widths, as in "0020.03". The
  // comment is joined after one space only when it is not empty after trimming.
  return WithComment(Hex4(HexToWord(f.address)) + "." + Hex2(HexToWord(f.number)), f.comment);
}

MnetVarFields OpenMnetVar(std::string_view name) {
  return {Chars(name, 1, 2), Chars(name, 4, 7), Chars(name, 9, 10), Chars(name, 12)};
}

std::optional<std::string> MnetVarName(const MnetVarFields& f, std::string& name) {
  // Only the network is range-checked, because the name keeps two digits for it. On a refusal,
  // name is left untouched and the message is returned.
  unsigned net = HexToWord(f.network);
  if (net > 0xFF) return std::string("Адрес удаленного модуля должен быть от 00 до FF");
  name = WithComment(Hex2(net) + ":" + Hex4(HexToWord(f.address)) + "." + Hex2(HexToWord(f.number)), f.comment);
  return std::nullopt;
}

// Added variables get Access 2 and are not marked initiated; the name is cut before it is stored.
TDevComp TImportedVarsDevice::MakeVariable(size_t index, std::string name) const {
  TDevComp c;
  c.Name = CutName(name);
  c.IsVar = 1;
  c.Num = static_cast<uint8_t>(index);
  c.Access = 2;
  return c;
}

// The limit counts the fixed components too, and the new variable's Num is its index in Comps.
bool TImportedVarsDevice::AddVariable() {
  if (Comps.size() >= 256) return false;
  Comps.push_back(MakeVariable(Comps.size(), NewVariableName()));
  return true;
}

ListContent TImportedVarsDevice::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Добавить переменную", "Ins", ListCmd::AddVariable},
               {"Удалить переменную", "Del", ListCmd::DeleteVariable},
               {"Название", "Alt+V", ListCmd::Rename, RenameDialog()}});
  return lc;
}

ListQuery TImportedVarsDevice::QueryListItem(ListCmd command, int comp) const {
  if (command != ListCmd::Rename || !IsAddedVariable(comp)) return {};
  ListQuery q;
  q.applies = true;
  q.caption = kImportedVarTexts.caption;
  q.text = Comps[static_cast<size_t>(comp)].Name;
  return q;
}

// Rename refuses with NormalName's message. MNET can refuse a network above FF, while IMPT never
// refuses. A canonical name equal to the current one is no change.
EditResult TImportedVarsDevice::ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) {
  if (command == ListCmd::AddVariable) {
    if (!AddVariable()) return EditResult::Refused(LimitMessage(*this, "не более 256 компонентов"));
    return EditResult::Changed(static_cast<int>(Comps.size() - 1));
  }
  if (command == ListCmd::DeleteVariable) return DeleteVariable(comp) ? EditResult::Changed() : EditResult{};
  if (command == ListCmd::Rename) {
    // The fixed components keep their names.
    if (!IsAddedVariable(comp)) return {};
    std::string name;
    if (auto why = NormalName(Answer(args), name)) return EditResult::Refused(*why);
    TDevComp& c = Comps[static_cast<size_t>(comp)];
    if (c.Name == name) return {};
    c.Name = std::move(name);
    return EditResult::Changed(comp);
  }
  return {};
}

// Every later variable shifts down one number, and the remap follows. Deleting the record with Num
// 5 of 8 clears 5 and moves 6->5 and 7->6. The numbers are taken from the records, not from their
// indices.
bool TDevMnet::DeleteVariable(int comp) {
  if (!IsAddedVariable(comp)) return false;
  OutputRemap remap;
  remap.Clear(Comps[static_cast<size_t>(comp)].Num);
  Comps.erase(Comps.begin() + comp);
  for (size_t i = static_cast<size_t>(comp); i < Comps.size(); ++i) {
    remap.Move(Comps[i].Num, static_cast<unsigned>(Comps[i].Num - 1));
    Comps[i].Num = static_cast<uint8_t>(Comps[i].Num - 1);
  }
  if (Project) remap.Apply(*Project, Addr);
  return true;
}

std::optional<std::string> TDevMnet::NormalName(std::string_view text, std::string& name) const {
  return MnetVarName(OpenMnetVar(text), name);
}

// The last record moves into the gap instead of everything shifting, so only one number changes.
// Deleting index 4 of 7 puts record 6 at index 4 with the deleted Num, and remaps the last
// record's Num onto it. When the deleted variable is the last one, only its number is cleared.
bool TDevImpt::DeleteVariable(int comp) {
  if (!IsAddedVariable(comp)) return false;
  size_t i = static_cast<size_t>(comp);
  size_t last = Comps.size() - 1;
  OutputRemap remap;
  uint8_t num = Comps[i].Num;
  remap.Clear(num);
  if (i != last) {
    remap.Move(Comps[last].Num, num);
    Comps[i] = std::move(Comps[last]);
    Comps[i].Num = num;
  }
  Comps.pop_back();
  if (Project) remap.Apply(*Project, Addr);
  return true;
}

std::optional<std::string> TDevImpt::NormalName(std::string_view text, std::string& name) const {
  name = ImptVarName(OpenImptVar(text));
  return std::nullopt;
}

// The fixed components that are initiated variables read their values first, then come the count
// and one line per added variable. Besides "//" at index 10, a trailing "//" is dropped; otherwise
// the line is taken whole.
void TDevMnet::ReadBody(TokenReader& r) {
  for (size_t i = 0; i < FixedCount(); ++i)
    if (Comps[i].IsVar && Comps[i].Initiated) ReadVal(r, Comps[i]);
  size_t count = r.CountWithinBody(r.NextWord());
  for (size_t k = 0; k < count; ++k) {
    std::string_view line = r.NextLine();
    std::string name;
    // The name was written with "//" after its 10th character.
    if (line.size() >= 12 && line.substr(10, 2) == "//")
      name = std::string(line.substr(0, 10)) + std::string(line.substr(12));
    else if (EndsWith(line, "//"))
      name = std::string(line.substr(0, line.size() - 2));
    else
      name = std::string(line);
    Comps.push_back(MakeVariable(Comps.size(), name));
  }
}

// Writes in the order ReadBody reads. Each name is split at 10 characters, or at its length if
// shorter, so "01:0020.03 pump" becomes "01:0020.03// pump".
void TDevMnet::WriteBody(std::string& out) const {
  for (size_t i = 0; i < FixedCount() && i < Comps.size(); ++i)
    if (Comps[i].IsVar && Comps[i].Initiated) WriteValLine(out, *this, "", i);
  WriteCountLine(out, "#", Comps.size() - FixedCount());
  for (size_t i = FixedCount(); i < Comps.size(); ++i) {
    const std::string& n = Comps[i].Name;
    size_t at = std::min<size_t>(10, n.size());
    out += n.substr(0, at) + "//" + n.substr(at) + kCrLf;
  }
}

// The three fixed settings are read by name in this order, then the added variables. Removing the
// leading "{" and the first "}//" restores each name.
void TDevImpt::ReadBody(TokenReader& r) {
  for (const char* name : {"ModuleAddr", "ComPort", "ResetDly"}) ReadVal(r, Comps[static_cast<size_t>(FindComp(name))]);
  size_t count = r.CountWithinBody(r.NextWord());
  for (size_t k = 0; k < count; ++k) {
    std::string_view line = r.NextLine();
    // Written as "{" + name with "}//" after its 7th character.
    if (!line.empty() && line[0] == '{') line = line.substr(1);
    std::string name(line);
    auto p = name.find("}//");
    if (p != std::string::npos) name.erase(p, 3);
    Comps.push_back(MakeVariable(Comps.size(), name));
  }
}

// A name is split at 7 characters, so "0020.03 pump" is written as "{0020.03}// pump".
void TDevImpt::WriteBody(std::string& out) const {
  WriteValLine(out, *this, "moduleaddr=", static_cast<size_t>(FindComp("ModuleAddr")));
  WriteValLine(out, *this, "comport=", static_cast<size_t>(FindComp("ComPort")));
  WriteValLine(out, *this, "resetdly=", static_cast<size_t>(FindComp("ResetDly")));
  WriteCountLine(out, "#", Comps.size() - FixedCount());
  for (size_t i = FixedCount(); i < Comps.size(); ++i) {
    const std::string& n = Comps[i].Name;
    size_t at = std::min<size_t>(7, n.size());
    out += "{" + n.substr(0, at) + "}//" + n.substr(at) + kCrLf;
  }
}

}  // namespace mv
