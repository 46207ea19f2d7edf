#include "DevMcha.h"

#include <algorithm>

#include "../text/Str.h"

namespace mv {

namespace {
TDevComp Input(std::string name) {
  TDevComp c;
  c.Name = std::move(name);
  c.IsInp = 1;
  return c;
}
}  // namespace

void TDevMcha::SyncCountComps() {
  Comps[0].Value = DecStr(TrigResCount);
  Comps[1].Value = DecStr(SuspendCount);
  Comps[2].Value = DecStr(InputCount);
  Comps[3].Value = DecStr(static_cast<int>(GroupLetter) - 65);
}

void TDevMcha::ReadBody(TokenReader& r) {
  TrigResCount = static_cast<uint16_t>(r.CountWithinBody(r.NextWord()));
  SuspendCount = static_cast<uint16_t>(r.CountWithinBody(r.NextWord()));
  InputCount = static_cast<uint16_t>(r.CountWithinBody(r.NextWord()));
  size_t fixed = FixedCount();
  Comps.reserve(fixed + TrigResCount + SuspendCount + InputCount);
  for (size_t k = 0; k < TrigResCount; ++k) Comps.push_back(Input("TrigRes"));
  for (size_t k = 0; k < SuspendCount; ++k) Comps.push_back(Input("Suspend"));
  for (size_t i = 0; i < Comps.size(); ++i) ReadGenericComp(r, i);
  for (size_t k = 0; k < InputCount; ++k) {
    uint8_t letter = static_cast<uint8_t>('A' + (r.NextWord() & 0xFF));
    TDevComp c = Input(std::string("Input") + static_cast<char>(letter));
    ReadRef(r, c);
    Comps.push_back(std::move(c));
    GroupLetter = letter;
  }
  SyncCountComps();
}

void TDevMcha::WriteBody(std::string& out) const {
  // The counts come from the values of the counting components.
  size_t tr = static_cast<size_t>(std::max(0, IntOr(Comps[0].Value)));
  size_t su = static_cast<size_t>(std::max(0, IntOr(Comps[1].Value)));
  size_t in = static_cast<size_t>(std::max(0, IntOr(Comps[2].Value)));
  in = std::min(in, Comps.size() - std::min(Comps.size(), FixedCount()));
  WriteCountLine(out, "trigresnum=", tr);
  WriteCountLine(out, "suspendnum=", su);
  WriteCountLine(out, "inputnum=", in);
  size_t genericEnd = Comps.size() - in;
  for (size_t i = 0; i < genericEnd; ++i) WriteGenericComp(out, i);
  for (size_t i = genericEnd; i < Comps.size(); ++i) {
    const std::string& n = Comps[i].Name;
    unsigned letter = n.empty() ? 'A' : static_cast<unsigned char>(n.back());
    out += HexTrim((letter - 'A') & 0xFFFF);
    out += ' ';
    out += RefText(i);
    out += kCrLf;
  }
}

ListContent TDevMcha::ShowInputs() const {
  ListContent lc = TBaseDevice::ShowInputs();
  AddMenu(lc, {{"Добавить TrigRes", "Shift+Ins", "AddTrigRes"},
               {"Добавить Suspend", "Ctrl+Ins", "AddSuspend"},
               {"Добавить Input", "Ins", "AddInput"},
               {"Изменить текущую группу для Input", "Ctrl+A", "ChangeGroup"},
               {"Добавить Input в следующей группе", "Ctrl+Shift+Ins", "AddInputNextGroup"},
               {"Удалить вход", "Del", "DeleteInput"}});
  return lc;
}

std::string TDevMcha::InitValueDialog(int comp) const { return comp >= 0 && comp < 4 ? "none" : ""; }

void TDevMcha::CopyTypeState(const TBaseDevice& src) {
  if (auto* m = dynamic_cast<const TDevMcha*>(&src)) {
    TrigResCount = m->TrigResCount;
    SuspendCount = m->SuspendCount;
    InputCount = m->InputCount;
    GroupLetter = m->GroupLetter;
  }
}

}  // namespace mv
