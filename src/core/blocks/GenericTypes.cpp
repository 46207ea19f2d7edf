#include "GenericTypes.h"

#include "../text/Str.h"

namespace mv {

ListContent TDevSeqA::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Редактор", "Alt+V", "StepEditor"}});
  return lc;
}

void TDevMdbr::ReadBody(TokenReader& r) {
  for (size_t i = 0; i < Comps.size(); ++i) {
    TDevComp& c = Comps[i];
    if (c.IsInp) ReadRef(r, c);
    if (c.IsVar && c.Initiated) ReadNamedVal(r, c);
  }
}

void TDevMdbr::WriteBody(std::string& out) const {
  for (size_t i = 0; i < Comps.size(); ++i) {
    const TDevComp& c = Comps[i];
    if (c.IsInp) WriteRefLine(out, *this, "", i);
    if (c.IsVar && c.Initiated) WriteNamedValLine(out, *this, i);
  }
}

ListContent TDevMdbr::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Название", "Alt+V", "Rename"}});
  return lc;
}

void TDevTaga::ReadBody(TokenReader& r) {
  size_t path = Comps.size() - 2;
  for (size_t i = 0; i < Comps.size(); ++i) {
    if (i == path) {
      ReadNamedVal(r, Comps[i]);
      Comps[i].Value = "0";
      continue;
    }
    ReadGenericComp(r, i);
  }
}

void TDevTaga::WriteBody(std::string& out) const {
  size_t path = Comps.size() - 2;
  for (size_t i = 0; i < Comps.size(); ++i) {
    if (i == path) {
      out += "0 //";
      out += Comps[i].Name;
      out += kCrLf;
      continue;
    }
    WriteGenericComp(out, i);
  }
}

ListContent TDevTaga::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Внешний тег", "Alt+V", "ExternalTag"}});
  return lc;
}

}  // namespace mv
