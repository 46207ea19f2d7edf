/*
 * Builds the body layouts for the block types whose users add inputs, or groups of inputs and
 * parameters, after the declared components, and implements the shared reading, writing and
 * editing of those added groups. Each layout function builds its layout once in a function-local
 * static and resolves the fixed line labels against the type's declaration through MakeLines; the
 * device keeps only a reference to that layout. A device's components are the declared ones
 * followed by whole groups from MakeGroup, so added group k sits at FixedCount() + k * groupSize.
 * ReadBody and WriteBody walk the same order: the fixed lines before, the count, the counted fixed
 * inputs, the added components, then the fixed lines after. Removing a group renumbers the later
 * groups and passes the moves to the project, so references in other blocks follow their outputs.
 */
#include "DevAddedInputs.h"

#include "../model/Project.h"
#include "../text/Str.h"
#include "EditRules.h"

namespace mv {
namespace {

using enum LineKind;

// A component that is only an input; the body stores a reference line for it.
TDevComp Input(std::string name) {
  TDevComp c;
  c.Name = std::move(name);
  c.IsInp = 1;
  return c;
}

// An added output whose number is cut to 8 bits. param sets Initiated, and only initiated outputs
// get a value line in the body, so MASKA's values (param false) are not written while ZDVT's and
// SCN's are.
TDevComp Output(std::string name, unsigned num, uint8_t access, bool param) {
  TDevComp c;
  c.Name = std::move(name);
  c.IsVar = 1;
  c.Num = static_cast<uint8_t>(num);
  c.Access = access;
  c.Initiated = param ? 1 : 0;
  return c;
}

using L = LineDef;

// The two add limits of a type and the text shown when adding is refused; a zero limit is not
// checked.
struct Limit {
  size_t addBelow = 0;
  size_t maxGroups = 0;
  const char* text = "";
};

// Resolves the before and after line lists against the type's declaration once, so that later
// reads and writes use component indexes instead of names.
TAddedInputsDevice::Layout MakeLayout(const char* type, std::initializer_list<LineDef> before, const char* countLabel,
                                      std::initializer_list<LineDef> after, std::vector<ListMenuItem> menu,
                                      Limit limit, size_t groupSize = 1) {
  TAddedInputsDevice::Layout l;
  l.addBelow = limit.addBelow;
  l.maxGroups = limit.maxGroups;
  l.limitText = limit.text;
  l.before = MakeLines(type, before);
  l.countLabel = countLabel;
  l.after = MakeLines(type, after);
  l.groupSize = groupSize;
  l.menu = std::move(menu);
  return l;
}

// The add and delete items for the types whose menu needs no type-specific wording.
const std::vector<ListMenuItem> kAddDelete = {{"Добавить вход", "Ins", ListCmd::AddInput},
                                              {"Удалить вход", "Del", ListCmd::DeleteInput}};

// MACH's declared Reset input is counted: it is written in the counted run right after the count
// line, and the count on disk includes it, so a MACH with two added Reset inputs writes a count of
// 3.
const TAddedInputsDevice::Layout& MachLayout() {
  static const auto l = [] {
    auto x = MakeLayout("MACH", {L{"inp=", Ref, "MasterIn"}, L{"trr=", Ref, "TrigReset"}}, "res#",
                        {L{"tstr=", Val, "TimeStart"}, L{"tstp=", Val, "TimeStop"}, L{"talm=", Val, "TimeAlarm"},
                         L{"blok=", Val, "Blok"}, L{"chnl=", Val, "Channel"}},
                        kAddDelete, {266, 0, "не более 254 добавленных входов"});
    x.counted = {static_cast<size_t>(DeclIndex(*FindDecl("MACH"), "Reset"))};
    return x;
  }();
  return l;
}

const TAddedInputsDevice::Layout& ZdvcLayout() {
  static const auto l = MakeLayout(
      "ZDVC", {L{"trr=", Ref, "TrigReset"}, L{"dop=", Ref, "DoOpen"}, L{"dcl=", Ref, "DoClose"}}, "en#",
      {L{"co=", Val, "ChnlOut"}, L{"cio=", Val, "ChnlInA"}, L{"cic=", Val, "ChnlInB"}, L{"dly=", Val, "Delay"},
       L{"ctl=", Val, "Control"}, L{"blk=", Val, "Blok"}},
      kAddDelete, {267, 0, "не более 254 добавленных входов"});
  return l;
}

// TRAD and DTRG use the same line list, but each gets its own static layout because MakeLines
// resolves the names against that type's declaration. Any type other than "TRAD" gets the DTRG
// layout.
const TAddedInputsDevice::Layout& TradLayout(const char* type) {
  auto make = [](const char* t) {
    return MakeLayout(t, {L{"min=", Ref, "MasterIn"}, L{"trs=", Ref, "TrigSet"}}, "en#", {},
                      {{"Добавить вход Enable (AND)", "Ins", ListCmd::AddInput},
                       {"Удалить вход Enable (AND)", "Del", ListCmd::DeleteInput}},
                      {258, 0, "не более 258 компонентов"});
  };
  static const auto trad = make("TRAD");
  static const auto dtrg = make("DTRG");
  return std::string_view(type) == "TRAD" ? trad : dtrg;
}

const TAddedInputsDevice::Layout& MczsnLayout() {
  static const auto l = MakeLayout(
      "MCZSN",
      {L{"start=", Ref, "InpStart"}, L{"sost=", Ref, "Sost"}, L{"inpval=", Ref, "InpValue"}, L{"bahigh=", Ref, "B1_High"},
       L{"balow=", Ref, "B1_Low"}, L{"bbhigh=", Ref, "B2_High"}, L{"bblow=", Ref, "B2_Low"}, L{"upload=", Ref, "Upload"}},
      "enstop#",
      {L{"icl=", Val, "Iclose"}, L{"iop=", Val, "Iopen"}, L{"dly=", Val, "DlyZ1Op"}, L{"dly=", Val, "DlyZ2Op"},
       L{"dly=", Val, "DlyZ2Cl"}, L{"dly=", Val, "DlyStart"}, L{"dly=", Val, "DlyUpld"}, L{"prm=", Val, "Param1"},
       L{"prm=", Val, "Param2"}},
      {{"Добавить вход InpStop", "Ins", ListCmd::AddInput}, {"Удалить вход InpStop", "Del", ListCmd::DeleteInput}},
      {279, 0, "не более 254 добавленных входов"});
  return l;
}

// MCTL adds groups of three inputs and has no fixed lines before its count.
const TAddedInputsDevice::Layout& MctlLayout() {
  static const auto l = MakeLayout("MCTL", {}, "#", {L{"ctrl=", Val, "Control"}},
                                   {{"Добавить группу входов", "Ins", ListCmd::AddInput},
                                    {"Удалить группу входов", "Del", ListCmd::DeleteInput}},
                                   {256, 0, "не более 85 групп входов"}, 3);
  return l;
}

// ZDVT's groups are an input and two parameter outputs; adding stops at 64 groups, not at a
// component count.
const TAddedInputsDevice::Layout& ZdvtLayout() {
  static const auto l = MakeLayout("ZDVT",
                                   {L{"en=", Ref, "Enable"}, L{"ctrl=", Val, "Control"}, L{"blok=", Val, "Blok"},
                                    L{"flags=", Val, "Flags"}, L{"delay=", Val, "Delay"}, L{"param=", Val, "Param"}},
                                   "en#", {}, kAddDelete, {0, 64, "не более 64 групп"}, 3);
  return l;
}

// SCN's condition values are written together with their names, so names the user gave are read
// back on load.
const TAddedInputsDevice::Layout& ScnLayout() {
  static const auto l = [] {
    auto x = MakeLayout("SCN", {L{"oper=", Val, "Oper"}}, "en#", {}, kAddDelete, {0, 128, "не более 128 условий"}, 2);
    x.namedValues = true;
    return x;
  }();
  return l;
}

// MASKA's group values are not initiated, so each pair writes only its input reference.
const TAddedInputsDevice::Layout& MaskaLayout() {
  static const auto l = MakeLayout("MASKA", {L{"value=", Val, "Value"}}, "en#", {}, kAddDelete, {0, 64, "не более 64 пар"}, 2);
  return l;
}

}  // namespace

// The new group's index is the current group count, so its names and output numbers match its
// place at the end.
void TAddedInputsDevice::AppendGroup() {
  for (auto& c : MakeGroup(GroupCount())) Comps.push_back(std::move(c));
}

// Only Ref lines read a reference; every other kind reads a value token.
void TAddedInputsDevice::ReadLines(TokenReader& r, const std::vector<BodyLine>& lines) {
  for (const auto& l : lines) {
    TDevComp& c = Comps[l.index];
    if (l.kind == Ref)
      ReadRef(r, c);
    else
      ReadVal(r, c);
  }
}

// Every kind other than Ref is written here as a plain value line.
void TAddedInputsDevice::WriteLines(std::string& out, const std::vector<BodyLine>& lines) const {
  for (const auto& l : lines) {
    if (l.kind == Ref)
      WriteRefLine(out, *this, l.label, l.index);
    else
      WriteValLine(out, *this, l.label, l.index);
  }
}

// Expects Comps to hold only the declared components, as the reader sets them up before the body;
// each step mirrors WriteBody, so a change to one side must also be made to the other.
void TAddedInputsDevice::ReadBody(TokenReader& r) {
  ReadLines(r, layout_.before);
  // The count on disk is the counted fixed inputs plus the groups, not the components. With MACH's
  // one counted input, a count of 3 gives fixedRead 1 and two added groups; a count of 0 gives
  // neither.
  size_t count = r.CountWithinBody(r.NextWord());
  size_t fixedRead = std::min(count, layout_.counted.size());
  size_t groups = count - fixedRead;
  Comps.reserve(FixedCount() + groups * layout_.groupSize);
  // All groups are appended before any reference is read, so that the loops below can index every
  // added component.
  for (size_t g = 0; g < groups; ++g) AppendGroup();
  for (size_t k = 0; k < fixedRead; ++k) ReadRef(r, Comps[layout_.counted[k]]);
  // Each added component is read in array order: an input's reference, then an initiated output's
  // value, with its name when the layout has named values.
  for (size_t i = FixedCount(); i < Comps.size(); ++i) {
    TDevComp& c = Comps[i];
    if (c.IsInp) ReadRef(r, c);
    if (c.IsVar && c.Initiated) {
      if (layout_.namedValues)
        ReadNamedVal(r, c);
      else
        ReadVal(r, c);
    }
  }
  ReadLines(r, layout_.after);
}

void TAddedInputsDevice::WriteBody(std::string& out) const {
  WriteLines(out, layout_.before);
  // The count written is what ReadBody expects back: the counted fixed inputs plus the number of
  // whole groups.
  WriteCountLine(out, layout_.countLabel, layout_.counted.size() + GroupCount());
  // The counted fixed inputs are written unlabelled right after the count, in layout order.
  for (size_t k : layout_.counted) WriteRefLine(out, *this, "", k);
  for (size_t i = FixedCount(); i < Comps.size(); ++i) {
    const TDevComp& c = Comps[i];
    if (c.IsInp) WriteRefLine(out, *this, "", i);
    if (c.IsVar && c.Initiated) {
      if (layout_.namedValues)
        WriteNamedValLine(out, *this, i);
      else
        WriteValLine(out, *this, "", i);
    }
  }
  WriteLines(out, layout_.after);
}

// Either limit that is set can refuse. ZDVT is at its limit with 64 groups; MACH is at its limit
// once the block has 266 components.
bool TAddedInputsDevice::AtLimit() const {
  if (layout_.addBelow && Comps.size() >= layout_.addBelow) return true;
  return layout_.maxGroups && GroupCount() >= layout_.maxGroups;
}

// Returns -1 for a declared component or an index past the end. With groupSize 3 and, for example,
// 10 fixed components, component 17 gives (17 - 10) / 3, which is group 2.
int TAddedInputsDevice::GroupOf(int comp) const {
  if (comp < static_cast<int>(FixedCount()) || static_cast<size_t>(comp) >= Comps.size()) return -1;
  return static_cast<int>((static_cast<size_t>(comp) - FixedCount()) / layout_.groupSize);
}

void TAddedInputsDevice::RemoveGroup(size_t k) {
  const size_t n = layout_.groupSize;
  const size_t first = FixedCount() + k * n;
  // A k past the last group changes nothing; first is used only after this check.
  if (k >= GroupCount()) return;
  OutputRemap remap;
  // The removed group's outputs are marked for clearing by their current numbers before the erase,
  // so references to them are dropped when the remap is applied.
  for (size_t j = 0; j < n; ++j)
    if (Comps[first + j].IsVar) remap.Clear(Comps[first + j].Num);
  Comps.erase(Comps.begin() + static_cast<long>(first), Comps.begin() + static_cast<long>(first + n));
  // Each later group now sits one place lower. fresh gives the numbers and names of its new place;
  // old gives the type names of the place it left, which tells a type-given name from a user's
  // own. For ZDVT, removing group 0 moves group 1's outputs from numbers 9 and 10 to 7 and 8.
  for (size_t g = k; g < GroupCount(); ++g) {
    std::vector<TDevComp> fresh = MakeGroup(g);
    std::vector<TDevComp> old = MakeGroup(g + 1);
    for (size_t j = 0; j < n; ++j) {
      TDevComp& c = Comps[FixedCount() + g * n + j];
      // Only numbers that change are recorded, as moves from the old number to the new one.
      if (c.IsVar && c.Num != fresh[j].Num) remap.Move(c.Num, fresh[j].Num);
      c.Num = fresh[j].Num;
      // A value name the user gave (SCN keeps it in the body) stays; the
      // names the type gives follow the place.
      bool ownName = layout_.namedValues && c.IsVar && c.Name != old[j].Name;
      if (!ownName) c.Name = fresh[j].Name;
    }
  }
  // References in other blocks are rewritten only when this block belongs to a project.
  if (Project) remap.Apply(*Project, Addr);
}

// AddInput is refused at the limit with the type's text; otherwise it returns the index of the new
// group's first component. DeleteInput acts only on an input row of an added group and returns no
// change otherwise. Any other command changes nothing.
EditResult TAddedInputsDevice::ListCommand(ListCmd command, int comp, const std::vector<std::string>&) {
  if (command == ListCmd::AddInput) {
    if (AtLimit()) return EditResult::Refused(LimitMessage(*this, layout_.limitText));
    AppendGroup();
    return EditResult::Changed(static_cast<int>(Comps.size() - layout_.groupSize));
  }
  if (command == ListCmd::DeleteInput) {
    // The fixed inputs cannot be deleted; a row gives its whole group.
    int g = IsInputComp(*this, comp) ? GroupOf(comp) : -1;
    if (g < 0) return {};
    RemoveGroup(static_cast<size_t>(g));
    return EditResult::Changed();
  }
  return {};
}

// The type's menu items follow the base list after a "-" separator entry.
ListContent TAddedInputsDevice::ShowInputs() const {
  ListContent lc = TBaseDevice::ShowInputs();
  lc.extra.push_back({"-", "", ListCmd::None});
  for (const auto& m : layout_.menu) lc.extra.push_back(m);
  return lc;
}

TDevMach::TDevMach() : TAddedInputsDevice("MACH", MachLayout()) {}
// MACH, ZDVC, TRAD and MCZSN each add one input per group, and all of a type's added inputs have
// the same name.
std::vector<TDevComp> TDevMach::MakeGroup(size_t) const { return {Input("Reset")}; }

TDevZdvc::TDevZdvc() : TAddedInputsDevice("ZDVC", ZdvcLayout()) {}
std::vector<TDevComp> TDevZdvc::MakeGroup(size_t) const { return {Input("Enable")}; }

TDevTrad::TDevTrad(const char* type) : TAddedInputsDevice(type, TradLayout(type)) {}
std::vector<TDevComp> TDevTrad::MakeGroup(size_t) const { return {Input("Enable")}; }

TDevMczsn::TDevMczsn() : TAddedInputsDevice("MCZSN", MczsnLayout()) {}
std::vector<TDevComp> TDevMczsn::MakeGroup(size_t) const { return {Input("InpStop")}; }

TDevMctl::TDevMctl() : TAddedInputsDevice("MCTL", MctlLayout()) {}
// Each group is an enable input named with the group index in hex, then Start and Stop, which
// matches the layout's group size of 3.
std::vector<TDevComp> TDevMctl::MakeGroup(size_t k) const {
  return {Input("Enable " + Hex2(static_cast<unsigned>(k))), Input("Start"), Input("Stop")};
}

TDevZdvt::TDevZdvt() : TAddedInputsDevice("ZDVT", ZdvtLayout()) {}
// Names number the groups from 1. Outputs get numbers 2n+5 and 2n+6, so group 0 has outputs 7 and
// 8 and group 1 has 9 and 10.
std::vector<TDevComp> TDevZdvt::MakeGroup(size_t k) const {
  unsigned n = static_cast<unsigned>(k) + 1;
  std::string s = DecStr(n);
  return {Input("Dir" + s), Output("Chnl" + s + "Out", 2 * n + 5, 0, true), Output("Chnl" + s + "In", 2 * n + 6, 0, true)};
}

// Sets tags on the declared Sost, Control and Blok components and gives Flags the value text
// "130".
void TDevZdvt::SetDefaultTags() {
  EnableTag(static_cast<size_t>(FindComp("Sost")), 2, 0, 1);
  EnableTag(static_cast<size_t>(FindComp("Control")), 0, 0, 1);
  EnableTag(static_cast<size_t>(FindComp("Blok")), 0, 2, 1);
  Comps[static_cast<size_t>(FindComp("Flags"))].Value = "130";
}

TDevScn::TDevScn() : TAddedInputsDevice("SCN", ScnLayout()) {}
// Condition k is an input and an initiated value output numbered k+2, both named with k in hex;
// group 0 gives Input_00 and Value_00 with output number 2.
std::vector<TDevComp> TDevScn::MakeGroup(size_t k) const {
  unsigned kk = static_cast<unsigned>(k);
  return {Input("Input_" + Hex2(kk)), Output("Value_" + Hex2(kk), kk + 2, 0, true)};
}

ListContent TDevScn::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Переименовать", "Alt+V", ListCmd::Rename, ListAsk::Text},
               {"Имя по шаблону на Input`e", "Alt+T", ListCmd::NameFromInput, ListAsk::None}});
  return lc;
}

ListQuery TDevScn::QueryListItem(ListCmd command, int comp) const {
  // Both items serve the value outputs of the conditions (the third row on).
  if (command == ListCmd::Rename && IsOutputComp(*this, comp) && GroupOf(comp) >= 0)
    return RenameQuery(Comps[static_cast<size_t>(comp)].Name);
  // NameFromInput asks nothing; it only reports that it applies.
  if (command == ListCmd::NameFromInput && IsOutputComp(*this, comp) && GroupOf(comp) >= 0) {
    ListQuery q;
    q.applies = true;
    return q;
  }
  return {};
}

// Rename and NameFromInput act only on the value outputs of added conditions, and other commands
// go to the shared add and delete handling. Either way the name is cut to 128 characters, and a
// name equal to the current one reports no change.
EditResult TDevScn::ListCommand(ListCmd command, int comp, const std::vector<std::string>& args) {
  if (command == ListCmd::Rename || command == ListCmd::NameFromInput) {
    if (!IsOutputComp(*this, comp) || GroupOf(comp) < 0) return {};
    std::string name;
    if (command == ListCmd::Rename) {
      // A typed name must pass NameRefusal after cutting; its reason is returned as the refusal.
      name = CutName(Answer(args));
      if (auto why = NameRefusal(name)) return EditResult::Refused(*why);
    } else {
      // The tag name of the block that the input of the same condition refers to.
      const TDevComp& in = Comps[FixedCount() + 2 * static_cast<size_t>(GroupOf(comp))];
      // The condition's input is the first of its group's two components. With no project, no
      // block reference, no such block or a blank tag name, nothing changes.
      const TBaseDevice* src = Project && in.RefersToBlock() ? Project->Dev(in.RefAddr) : nullptr;
      if (!src || IsBlank(src->TagName)) return {};
      name = CutName(src->TagName);
    }
    TDevComp& c = Comps[static_cast<size_t>(comp)];
    if (c.Name == name) return {};
    c.Name = name;
    return EditResult::Changed(comp);
  }
  return TAddedInputsDevice::ListCommand(command, comp, args);
}

TDevMaskA::TDevMaskA() : TAddedInputsDevice("MASKA", MaskaLayout()) {}
// Pair k is an input and a value output numbered k+2, named in decimal; the value is not
// initiated, so the body writes no value line for it.
std::vector<TDevComp> TDevMaskA::MakeGroup(size_t k) const {
  unsigned kk = static_cast<unsigned>(k);
  return {Input("Input" + DecStr(kk)), Output("Value" + DecStr(kk), kk + 2, 2, false)};
}

}  // namespace mv
