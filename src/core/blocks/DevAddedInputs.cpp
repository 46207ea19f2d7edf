#include "DevAddedInputs.h"

#include "../text/Str.h"

namespace mv {
namespace {

TDevComp Input(std::string name) {
  TDevComp c;
  c.Name = std::move(name);
  c.IsInp = 1;
  return c;
}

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

TAddedInputsDevice::Layout MakeLayout(const char* type, std::initializer_list<LineDef> before, const char* countLabel,
                                      std::initializer_list<LineDef> after, std::vector<ListMenuItem> menu,
                                      size_t groupSize = 1) {
  TAddedInputsDevice::Layout l;
  l.before = MakeLines(type, before);
  l.countLabel = countLabel;
  l.after = MakeLines(type, after);
  l.groupSize = groupSize;
  l.menu = std::move(menu);
  return l;
}

const std::vector<ListMenuItem> kAddDelete = {{"Добавить вход", "Ins", "AddInput"}, {"Удалить вход", "Del", "DeleteInput"}};

const TAddedInputsDevice::Layout& MachLayout() {
  static const auto l = [] {
    auto x = MakeLayout("MACH", {L{"inp=", 'r', "MasterIn"}, L{"trr=", 'r', "TrigReset"}}, "res#",
                        {L{"tstr=", 'v', "TimeStart"}, L{"tstp=", 'v', "TimeStop"}, L{"talm=", 'v', "TimeAlarm"},
                         L{"blok=", 'v', "Blok"}, L{"chnl=", 'v', "Channel"}},
                        kAddDelete);
    x.counted = {static_cast<size_t>(DeclIndex(*FindDecl("MACH"), "Reset"))};
    return x;
  }();
  return l;
}

const TAddedInputsDevice::Layout& ZdvcLayout() {
  static const auto l = MakeLayout(
      "ZDVC", {L{"trr=", 'r', "TrigReset"}, L{"dop=", 'r', "DoOpen"}, L{"dcl=", 'r', "DoClose"}}, "en#",
      {L{"co=", 'v', "ChnlOut"}, L{"cio=", 'v', "ChnlInA"}, L{"cic=", 'v', "ChnlInB"}, L{"dly=", 'v', "Delay"},
       L{"ctl=", 'v', "Control"}, L{"blk=", 'v', "Blok"}},
      kAddDelete);
  return l;
}

const TAddedInputsDevice::Layout& TradLayout(const char* type) {
  auto make = [](const char* t) {
    return MakeLayout(t, {L{"min=", 'r', "MasterIn"}, L{"trs=", 'r', "TrigSet"}}, "en#", {},
                      {{"Добавить вход Enable (AND)", "Ins", "AddInput"}, {"Удалить вход Enable (AND)", "Del", "DeleteInput"}});
  };
  static const auto trad = make("TRAD");
  static const auto dtrg = make("DTRG");
  return std::string_view(type) == "TRAD" ? trad : dtrg;
}

const TAddedInputsDevice::Layout& MczsnLayout() {
  static const auto l = MakeLayout(
      "MCZSN",
      {L{"start=", 'r', "InpStart"}, L{"sost=", 'r', "Sost"}, L{"inpval=", 'r', "InpValue"}, L{"bahigh=", 'r', "B1_High"},
       L{"balow=", 'r', "B1_Low"}, L{"bbhigh=", 'r', "B2_High"}, L{"bblow=", 'r', "B2_Low"}, L{"upload=", 'r', "Upload"}},
      "enstop#",
      {L{"icl=", 'v', "Iclose"}, L{"iop=", 'v', "Iopen"}, L{"dly=", 'v', "DlyZ1Op"}, L{"dly=", 'v', "DlyZ2Op"},
       L{"dly=", 'v', "DlyZ2Cl"}, L{"dly=", 'v', "DlyStart"}, L{"dly=", 'v', "DlyUpld"}, L{"prm=", 'v', "Param1"},
       L{"prm=", 'v', "Param2"}},
      {{"Добавить вход InpStop", "Ins", "AddInput"}, {"Удалить вход InpStop", "Del", "DeleteInput"}});
  return l;
}

const TAddedInputsDevice::Layout& MctlLayout() {
  static const auto l = MakeLayout("MCTL", {}, "#", {L{"ctrl=", 'v', "Control"}},
                                   {{"Добавить группу входов", "Ins", "AddInput"}, {"Удалить группу входов", "Del", "DeleteInput"}},
                                   3);
  return l;
}

const TAddedInputsDevice::Layout& ZdvtLayout() {
  static const auto l = MakeLayout("ZDVT",
                                   {L{"en=", 'r', "Enable"}, L{"ctrl=", 'v', "Control"}, L{"blok=", 'v', "Blok"},
                                    L{"flags=", 'v', "Flags"}, L{"delay=", 'v', "Delay"}, L{"param=", 'v', "Param"}},
                                   "en#", {}, kAddDelete, 3);
  return l;
}

const TAddedInputsDevice::Layout& ScnLayout() {
  static const auto l = [] {
    auto x = MakeLayout("SCN", {L{"oper=", 'v', "Oper"}}, "en#", {}, kAddDelete, 2);
    x.namedValues = true;
    return x;
  }();
  return l;
}

const TAddedInputsDevice::Layout& MaskaLayout() {
  static const auto l = MakeLayout("MASKA", {L{"value=", 'v', "Value"}}, "en#", {}, kAddDelete, 2);
  return l;
}

}  // namespace

void TAddedInputsDevice::AppendGroup() {
  for (auto& c : MakeGroup(GroupCount())) Comps.push_back(std::move(c));
}

void TAddedInputsDevice::ReadLines(TokenReader& r, const std::vector<BodyLine>& lines) {
  for (const auto& l : lines) {
    TDevComp& c = Comps[l.index];
    if (l.kind == 'r')
      ReadRef(r, c);
    else
      ReadVal(r, c);
  }
}

void TAddedInputsDevice::WriteLines(std::string& out, const std::vector<BodyLine>& lines) const {
  for (const auto& l : lines) {
    if (l.kind == 'r')
      WriteRefLine(out, *this, l.label, l.index);
    else
      WriteValLine(out, *this, l.label, l.index);
  }
}

void TAddedInputsDevice::ReadBody(TokenReader& r) {
  ReadLines(r, layout_.before);
  size_t count = r.CountWithinBody(r.NextWord());
  size_t fixedRead = std::min(count, layout_.counted.size());
  size_t groups = count - fixedRead;
  Comps.reserve(FixedCount() + groups * layout_.groupSize);
  for (size_t g = 0; g < groups; ++g) AppendGroup();
  for (size_t k = 0; k < fixedRead; ++k) ReadRef(r, Comps[layout_.counted[k]]);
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
  WriteCountLine(out, layout_.countLabel, layout_.counted.size() + GroupCount());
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

ListContent TAddedInputsDevice::ShowInputs() const {
  ListContent lc = TBaseDevice::ShowInputs();
  lc.extra.push_back({"-", "", ""});
  for (const auto& m : layout_.menu) lc.extra.push_back(m);
  return lc;
}

TDevMach::TDevMach() : TAddedInputsDevice("MACH", MachLayout()) {}
std::vector<TDevComp> TDevMach::MakeGroup(size_t) const { return {Input("Reset")}; }

TDevZdvc::TDevZdvc() : TAddedInputsDevice("ZDVC", ZdvcLayout()) {}
std::vector<TDevComp> TDevZdvc::MakeGroup(size_t) const { return {Input("Enable")}; }

TDevTrad::TDevTrad(const char* type) : TAddedInputsDevice(type, TradLayout(type)) {}
std::vector<TDevComp> TDevTrad::MakeGroup(size_t) const { return {Input("Enable")}; }

TDevMczsn::TDevMczsn() : TAddedInputsDevice("MCZSN", MczsnLayout()) {}
std::vector<TDevComp> TDevMczsn::MakeGroup(size_t) const { return {Input("InpStop")}; }

TDevMctl::TDevMctl() : TAddedInputsDevice("MCTL", MctlLayout()) {}
std::vector<TDevComp> TDevMctl::MakeGroup(size_t k) const {
  return {Input("Enable " + Hex2(static_cast<unsigned>(k))), Input("Start"), Input("Stop")};
}

TDevZdvt::TDevZdvt() : TAddedInputsDevice("ZDVT", ZdvtLayout()) {}
std::vector<TDevComp> TDevZdvt::MakeGroup(size_t k) const {
  unsigned n = static_cast<unsigned>(k) + 1;
  std::string s = DecStr(n);
  return {Input("Dir" + s), Output("Chnl" + s + "Out", 2 * n + 5, 0, true), Output("Chnl" + s + "In", 2 * n + 6, 0, true)};
}

void TDevZdvt::SetDefaultTags() {
  EnableTag(static_cast<size_t>(FindComp("Sost")), 2, 0, 1);
  EnableTag(static_cast<size_t>(FindComp("Control")), 0, 0, 1);
  EnableTag(static_cast<size_t>(FindComp("Blok")), 0, 2, 1);
  Comps[static_cast<size_t>(FindComp("Flags"))].Value = "130";
}

TDevScn::TDevScn() : TAddedInputsDevice("SCN", ScnLayout()) {}
std::vector<TDevComp> TDevScn::MakeGroup(size_t k) const {
  unsigned kk = static_cast<unsigned>(k);
  return {Input("Input_" + Hex2(kk)), Output("Value_" + Hex2(kk), kk + 2, 0, true)};
}

TDevMaskA::TDevMaskA() : TAddedInputsDevice("MASKA", MaskaLayout()) {}
std::vector<TDevComp> TDevMaskA::MakeGroup(size_t k) const {
  unsigned kk = static_cast<unsigned>(k);
  return {Input("Input" + DecStr(kk)), Output("Value" + DecStr(kk), kk + 2, 2, false)};
}

}  // namespace mv
