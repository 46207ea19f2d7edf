#include "DevImported.h"

#include "../model/Project.h"
#include "../text/Str.h"

namespace mv {

TDevComp TImportedVarsDevice::MakeVariable(size_t index, std::string name) const {
  TDevComp c;
  c.Name = CutName(name);
  c.IsVar = 1;
  c.Num = static_cast<uint8_t>(index);
  c.Access = 2;
  return c;
}

bool TImportedVarsDevice::AddVariable() {
  if (Comps.size() >= 256) return false;
  Comps.push_back(MakeVariable(Comps.size(), NewVariableName()));
  return true;
}

ListContent TImportedVarsDevice::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Добавить переменную", "Ins", "AddVariable"},
               {"Удалить переменную", "Del", "DeleteVariable"},
               {"Название", "Alt+V", "Rename"}});
  return lc;
}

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
