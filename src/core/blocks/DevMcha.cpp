/*
 * Implements MCHA and MCHB. Their components are the declared fixed ones followed by three runs of
 * inputs: TrigRes, Suspend, then Input entries named with a group letter. TrigResCount,
 * SuspendCount, InputCount and GroupLetter are the state that places each run. The first four
 * components mirror that state as decimal values through SyncCountComps, which every change calls.
 * ReadBody and AddToRun keep the runs in this order, WriteBody takes the counts back from the
 * mirror components, and ListCommand maps the ShowInputs menu onto the add, group and delete
 * methods.
 */
#include "DevMcha.h"

#include <algorithm>

#include "../text/Str.h"
#include "EditRules.h"

namespace mv {

namespace {
TDevComp Input(std::string name) {
  TDevComp c;
  c.Name = std::move(name);
  c.IsInp = 1;
  return c;
}
}  // namespace

// The letter is stored as its offset from 'A' (65), so group C mirrors as 2. Components 0-3 must
// exist.
void TDevMcha::SyncCountComps() {
  Comps[0].Value = DecStr(TrigResCount);
  Comps[1].Value = DecStr(SuspendCount);
  Comps[2].Value = DecStr(InputCount);
  Comps[3].Value = DecStr(static_cast<int>(GroupLetter) - 65);
}

// The TrigRes and Suspend records are appended after the fixed ones, then every component so far
// reads its generic data in index order. Each Input line then gives a group offset and a
// reference. GroupLetter ends as the last input's letter, and keeps its value when there are no
// inputs.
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

// Negative mirror values count as 0. The Input count is capped at the records past the fixed ones:
// a mirror of 5 with only 3 such records writes 3.
void TDevMcha::WriteBody(std::string& out) const {
  // The counts come from the values of the counting components.
  size_t tr = static_cast<size_t>(std::max(0, IntOr(Comps[0].Value)));
  size_t su = static_cast<size_t>(std::max(0, IntOr(Comps[1].Value)));
  size_t in = static_cast<size_t>(std::max(0, IntOr(Comps[2].Value)));
  in = std::min(in, Comps.size() - std::min(Comps.size(), FixedCount()));
  WriteCountLine(out, "trigresnum=", tr);
  WriteCountLine(out, "suspendnum=", su);
  WriteCountLine(out, "inputnum=", in);
  // The generic records end where the Input run starts, so TrigRes and Suspend records are written
  // generically along with the fixed ones.
  size_t genericEnd = Comps.size() - in;
  for (size_t i = 0; i < genericEnd; ++i) WriteGenericComp(out, i);
  for (size_t i = genericEnd; i < Comps.size(); ++i) {
    const std::string& n = Comps[i].Name;
    // Each Input line carries its name's last character minus 'A'; an empty name writes offset 0.
    unsigned letter = n.empty() ? 'A' : static_cast<unsigned char>(n.back());
    out += HexTrim((letter - 'A') & 0xFFFF);
    out += ' ';
    out += RefText(i);
    out += kCrLf;
  }
}

ListContent TDevMcha::ShowInputs() const {
  ListContent lc = TBaseDevice::ShowInputs();
  AddMenu(lc, {{"Добавить TrigRes", "Shift+Ins", ListCmd::AddTrigRes},
               {"Добавить Suspend", "Ctrl+Ins", ListCmd::AddSuspend},
               {"Добавить Input", "Ins", ListCmd::AddInput},
               {"Изменить текущую группу для Input", "Ctrl+A", ListCmd::ChangeGroup, ListAsk::Text},
               {"Добавить Input в следующей группе", "Ctrl+Shift+Ins", ListCmd::AddInputNextGroup},
               {"Удалить вход", "Del", ListCmd::DeleteInput}});
  return lc;
}

InitValueDialogKind TDevMcha::InitValueDialog(int comp) const {
  // The four counting components mirror the runs; they are not edited by hand.
  if (comp >= 0 && comp < 4) return InitValueDialogKind::None;
  return TDeclaredDevice::InitValueDialog(comp);
}

// The limit is checked first. A TrigRes goes right after the last TrigRes and a Suspend right
// after the last Suspend, so every later record shifts up one place. The returned position is the
// row the caller selects.
int TDevMcha::AddToRun(Run run) {
  if (Comps.size() >= kMaxComps) return -1;
  size_t at = 0;
  switch (run) {
    case Run::TrigRes:
      at = FixedCount() + TrigResCount;
      Comps.insert(Comps.begin() + static_cast<long>(at), Input("TrigRes"));
      ++TrigResCount;
      break;
    case Run::Suspend:
      at = FixedCount() + TrigResCount + SuspendCount;
      Comps.insert(Comps.begin() + static_cast<long>(at), Input("Suspend"));
      ++SuspendCount;
      break;
    case Run::Input: {
      Comps.push_back(Input(std::string("Input") + static_cast<char>(GroupLetter)));
      ++InputCount;
      // The Input run is kept in name order, whole records moved.
      auto first = Comps.end() - InputCount;
      // The names differ only in their last letter, so sorting groups the inputs alphabetically,
      // and the stable sort keeps equal names in their earlier order.
      std::stable_sort(first, Comps.end(), [](const TDevComp& a, const TDevComp& b) { return a.Name < b.Name; });
      // The new input is the last one of its group.
      std::string name = std::string("Input") + static_cast<char>(GroupLetter);
      // Searching back from the end finds the last record of the group. For example, A, B, B plus
      // a new A sorts to A, A, B, B, and the search stops on the second A.
      at = Comps.size() - 1;
      while (at > FixedCount() && Comps[at].Name != name) --at;
      break;
    }
  }
  SyncCountComps();
  return static_cast<int>(at);
}

// Only the first character counts, so "b2" selects group B. The current letter returns false as no
// change.
bool TDevMcha::SetGroupLetter(std::string_view answer) {
  std::string a = UpperAscii(Trim(answer));
  if (a.empty() || a[0] < 'A' || a[0] > 'Z') return false;
  if (GroupLetter == static_cast<uint8_t>(a[0])) return false;
  GroupLetter = static_cast<uint8_t>(a[0]);
  SyncCountComps();
  return true;
}

// The limit is checked before the letter advances, so a refused add leaves the group as it was.
// From group C the new input is InputD.
int TDevMcha::AddInputInNextGroup() {
  if (GroupLetter >= 'Z' || Comps.size() >= kMaxComps) return -1;
  ++GroupLetter;
  return AddToRun(Run::Input);
}

// The run is chosen by the offset past the fixed components. With 2 TrigRes and 1 Suspend, offset
// 2 is the Suspend and offsets of 3 or more are Inputs.
bool TDevMcha::DeleteRunInput(int comp) {
  if (comp < static_cast<int>(FixedCount()) || static_cast<size_t>(comp) >= Comps.size()) return false;
  size_t k = static_cast<size_t>(comp) - FixedCount();
  if (k < TrigResCount)
    --TrigResCount;
  else if (k < static_cast<size_t>(TrigResCount) + SuspendCount)
    --SuspendCount;
  else if (InputCount > 0)
    --InputCount;
  Comps.erase(Comps.begin() + comp);
  SyncCountComps();
  return true;
}

ListQuery TDevMcha::QueryListItem(ListCmd command, int) const {
  if (command != ListCmd::ChangeGroup) return {};
  ListQuery q;
  q.applies = true;
  q.caption = "Символ для группы входов Input";
  q.prompt = "Введите символ от A до Z";
  q.text = std::string(1, static_cast<char>(GroupLetter));
  return q;
}

EditResult TDevMcha::ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) {
  auto added = [&](int at) {
    return at < 0 ? EditResult::Refused(LimitMessage(*this, "не более 258 компонентов")) : EditResult::Changed(at);
  };
  if (command == ListCmd::AddTrigRes) return added(AddToRun(Run::TrigRes));
  if (command == ListCmd::AddSuspend) return added(AddToRun(Run::Suspend));
  if (command == ListCmd::AddInput) return added(AddToRun(Run::Input));
  if (command == ListCmd::AddInputNextGroup) {
    // After Z there is no next group: nothing happens.
    if (GroupLetter >= 'Z') return {};
    return added(AddInputInNextGroup());
  }
  if (command == ListCmd::ChangeGroup) return SetGroupLetter(Answer(args)) ? EditResult::Changed() : EditResult{};
  if (command == ListCmd::DeleteInput) return DeleteRunInput(comp) ? EditResult::Changed() : EditResult{};
  return {};
}

// The counts and letter are copied only from another MCHA or MCHB; any other source leaves them
// unchanged.
void TDevMcha::CopyTypeState(const TBaseDevice& src) {
  if (auto* m = dynamic_cast<const TDevMcha*>(&src)) {
    TrigResCount = m->TrigResCount;
    SuspendCount = m->SuspendCount;
    InputCount = m->InputCount;
    GroupLetter = m->GroupLetter;
  }
}

}  // namespace mv
