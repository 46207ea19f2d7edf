#include "LabelledTypes.h"

#include "../text/Str.h"
#include "EditRules.h"

namespace mv {
namespace {

using L = LineDef;

#define MV_LINES(Type, ...)                                                   \
  []() -> const std::vector<BodyLine>& {                                      \
    static const std::vector<BodyLine> lines = MakeLines(Type, {__VA_ARGS__}); \
    return lines;                                                             \
  }()

const std::vector<BodyLine>& VspaLines(const char* type) {
  // "speed=" per speed input, then "freq=" for OpFreqDef and every component after it.
  auto build = [](const char* t) {
    std::vector<BodyLine> v = MakeLines(t, {L{"input=", 'r', "Input"}});
    AddLines(v, "speed=", 'r', 1, 10);
    auto tail = MakeLines(t, {L{"netaddr=", 'v', "NetAddress"}, L{"comport=", 'v', "ComPort"}, L{"enable=", 'v', "Enable"}});
    v.insert(v.end(), tail.begin(), tail.end());
    const TypeDecl& d = *FindDecl(t);
    AddLines(v, "freq=", 'v', static_cast<size_t>(DeclIndex(d, "OpFreqDef")), d.comps.size() - 1);
    return v;
  };
  static const std::vector<BodyLine> vspa = build("VSPA");
  static const std::vector<BodyLine> vspc = build("VSPC");
  return std::string_view(type) == "VSPA" ? vspa : vspc;
}

const std::vector<BodyLine>& VspbLines() {
  static const std::vector<BodyLine> v = [] {
    std::vector<BodyLine> l;
    AddLines(l, "speed=", 'r', 0, 3);
    const char* inputs[] = {"enab=", "input=", "stop=", "duenb=", "dufwd=", "durev=", "dures="};
    for (size_t k = 0; k < 7; ++k) l.push_back({inputs[k], 'r', 4 + k});
    const char* params[] = {"ctrl=",  "mode=",  "rst=",   "rvs=",   "exc=",   "fwdch=", "revch=",
                            "excch=", "resch=", "regch=", "regch=", "frqch=", "almch="};
    for (size_t k = 0; k < 13; ++k) l.push_back({params[k], 'v', 11 + k});
    AddLines(l, "prm=", 'v', 24, 27);
    return l;
  }();
  return v;
}

const std::vector<BodyLine>& OoutLines() {
  static const std::vector<BodyLine> v = [] {
    std::vector<BodyLine> l;
    AddLines(l, "", 'r', 0, 7);
    auto tail = MakeLines("OOUT", {L{"net=", 'v', "NetAddress"}});
    l.insert(l.end(), tail.begin(), tail.end());
    return l;
  }();
  return v;
}

}  // namespace

TDevTrig::TDevTrig() : TLabelledDevice("TRIG", MV_LINES("TRIG", L{"s=", 'r', "Set"}, L{"r=", 'r', "Reset"})) {}
TDevCnt::TDevCnt()
    : TLabelledDevice("CNT", MV_LINES("CNT", L{"inp=", 'r', "Input"}, L{"res=", 'r', "Reset"},
                                      L{"clim=", 'v', "CntLimit"}, L{"time=", 'v', "Time"})) {}
TDevGnr::TDevGnr()
    : TLabelledDevice("GNR", MV_LINES("GNR", L{"en=", 'r', "Enabled"}, L{"tlow=", 'v', "LowTime"},
                                      L{"thigh=", 'v', "HighTime"})) {}
TDevRep::TDevRep()
    : TLabelledDevice("REP", MV_LINES("REP", L{"en=", 'r', "Input"}, L{"tlow=", 'v', "LowTime"},
                                      L{"thigh=", 'v', "HighTime"}, L{"attemp=", 'v', "Attemp"})) {}
TDevImp::TDevImp() : TLabelledDevice("IMP", MV_LINES("IMP", L{"inp=", 'r', "Input"}, L{"res=", 'r', "Reset"})) {}
TDevOdv::TDevOdv() : TDevOdv("ODV") {}
TDevOdv::TDevOdv(const char* type)
    : TLabelledDevice(type, std::string_view(type) == "DLY"
                                ? MV_LINES("DLY", L{"inp=", 'r', "Input"}, L{"time=", 'v', "Time"})
                                : MV_LINES("ODV", L{"inp=", 'r', "Input"}, L{"time=", 'v', "Time"})) {}
TDevDly::TDevDly() : TDevOdv("DLY") {}
TDevDcd::TDevDcd() : TLabelledDevice("DCD", MV_LINES("DCD", L{"inp=", 'r', "Input"})) {}
TDevDesh::TDevDesh() : TLabelledDevice("DESH", MV_LINES("DESH", L{"inp=", 'r', "Input"})) {}
TDevOper::TDevOper()
    : TLabelledDevice("OPER", MV_LINES("OPER", L{"inpa=", 'r', "Input1"}, L{"inpb=", 'r', "Input2"},
                                       L{"oper=", 'v', "Oper"})) {}
TDevBtn::TDevBtn() : TLabelledDevice("BTN", MV_LINES("BTN", L{"td=", 'v', "TimeDel"}, L{"ti=", 'v', "TimeImp"})) {}
TDevMux::TDevMux()
    : TLabelledDevice("MUX", MV_LINES("MUX", L{"enab=", 'r', "Enable"}, L{"input=", 'r', "Input"},
                                      L{"ctrl=", 'v', "Control"})) {}
TDevRksv::TDevRksv()
    : TLabelledDevice("RKSV",
                      MV_LINES("RKSV", L{"trr=", 'r', "#0"}, L{"en=", 'r', "#1"}, L{"sts=", 'r', "#2"},
                               L{"tst=", 'r', "#3"}, L{"lvl=", 'v', "Level"}, L{"low=", 'v', "LowRange"},
                               L{"high=", 'v', "HighRange"}, L{"blok=", 'v', "Blok"}, L{"flg=", 'v', "Flags"},
                               L{"dlo=", 'v', "DlyOut"}, L{"dla=", 'v', "DlyAlm"}, L{"chnl=", 'v', "Channel"})) {}
TDevZdvh::TDevZdvh()
    : TLabelledDevice("ZDVH", MV_LINES("ZDVH", L{"", 'v', "Blok"}, L{"", 'v', "Flags"}, L{"", 'v', "ChnlIn"})) {}
TDevZdvr::TDevZdvr()
    : TLabelledDevice("ZDVR", MV_LINES("ZDVR", L{"cia=", 'v', "ChnlInA"}, L{"cib=", 'v', "ChnlInB"},
                                       L{"blk=", 'v', "Blok"})) {}
TDevNwes::TDevNwes()
    : TLabelledDevice("NWES", MV_LINES("NWES", L{"net=", 'v', "NetAddress"}, L{"port=", 'v', "ComPort"},
                                       L{"en=", 'v', "Enable"})) {}
TDevPlci::TDevPlci()
    : TNoInputsDevice("PLCI", MV_LINES("PLCI", L{"net=", 'v', "DipNetAddress"}, L{"en=", 'v', "Enable"})) {}
TDevPlco::TDevPlco()
    : TLabelledDevice("PLCO", MV_LINES("PLCO", L{"net=", 'v', "DipNetAddress"}, L{"en=", 'v', "Enable"},
                                       L{"plci=", 'r', "PlciErr"})) {}
TDevPldat::TDevPldat()
    : TNoInputsDevice("PLDAT", MV_LINES("PLDAT", L{"net=", 'v', "DipNetAddress"}, L{"msk=", 'b', "Maska"},
                                        L{"en=", 'v', "Enable"}, L{"rpt=", 'v', "FRpt"}, L{"del=", 'v', "FDel"},
                                        L{"sub=", 'v', "FSub"})) {}
TDevPlrks::TDevPlrks()
    : TNoInputsDevice("PLRKS", MV_LINES("PLRKS", L{"net=", 'v', "DipNetAddress"}, L{"msk=", 'b', "Maska"},
                                        L{"en=", 'v', "Enable"}, L{"div=", 'v', "Divisor"})) {}
TDevPlvi::TDevPlvi()
    : TNoInputsDevice("PLVI", MV_LINES("PLVI", L{"net=", 'v', "NetAddress"}, L{"en=", 'v', "Enable"},
                                       L{"comport=", 'v', "ComPort"})) {}
TDevPlvo::TDevPlvo()
    : TLabelledDevice("PLVO", MV_LINES("PLVO", L{"net=", 'v', "NetAddress"}, L{"en=", 'v', "Enable"},
                                       L{"comport=", 'v', "ComPort"}, L{"plvi=", 'r', "PlviErr"})) {}
TDevPlcnt::TDevPlcnt()
    : TLabelledDevice("PLCNT", MV_LINES("PLCNT", L{"netaddr=", 'v', "NetAddress"}, L{"comport=", 'v', "ComPort"},
                                        L{"cntnum=", 'v', "CntNum"})) {}
TDevOIn::TDevOIn() : TNoInputsDevice("OIN", MV_LINES("OIN", L{"net=", 'v', "NetAddress"})) {}
TDevOInF::TDevOInF() : TNoInputsDevice("OINF", MV_LINES("OINF", L{"net=", 'v', "NetAddress"})) {}
TDevOOut::TDevOOut() : TLabelledDevice("OOUT", OoutLines()) {}
TDevVX30Sys::TDevVX30Sys()
    : TLabelledDevice("VX30SYS", MV_LINES("VX30SYS", L{"netadr=", 'v', "NetAdr"}, L{"v=", 'v', "Val5"})) {}
TDevTRTC::TDevTRTC() : TLabelledDevice("RTC", MV_LINES("RTC")) {}
TDevTLCD::TDevTLCD()
    : TLabelledDevice("LCD", MV_LINES("LCD", L{"", 'r', "Enable"}, L{"", 'r', "Data"}, L{"", 'n', "#2"},
                                      L{"", 'v', "Count"})) {}
TDevVspa::TDevVspa() : TLabelledDevice("VSPA", VspaLines("VSPA")) {}
TDevVspc::TDevVspc() : TLabelledDevice("VSPC", VspaLines("VSPC")) {}
TDevVspb::TDevVspb() : TLabelledDevice("VSPB", VspbLines()) {}

ListContent TNoInputsDevice::ShowInputs() const {
  ListContent lc = TBaseDevice::ShowInputs();
  lc.baseItemsVisible = false;
  return lc;
}

void TDevZdvh::SetDefaultTags() {
  EnableTag(static_cast<size_t>(FindComp("Opened")), 2, 0, 1);
  EnableTag(static_cast<size_t>(FindComp("Blok")), 0, 2, 1);
  EnableTag(static_cast<size_t>(FindComp("ChnlIn")), 0, 3, 1);
  Comps[static_cast<size_t>(FindComp("Flags"))].Value = "128";
}

ListContent TDevTLCD::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Название", "Alt+V", "Rename", ListAsk::Text}});
  return lc;
}

ListQuery TDevTLCD::QueryListItem(std::string_view command, int) const {
  if (command != "Rename") return {};
  return RenameQuery(std::string());
}

EditResult TDevTLCD::ListCommand(std::string_view command, int, const std::vector<std::string>& args) {
  if (command != "Rename") return {};
  std::string text = CutName(Answer(args));
  if (text.find('"') != std::string::npos) return EditResult::Refused("Текст индикатора не может содержать символ \"");
  if (auto why = NameRefusal(text)) return EditResult::Refused(*why);
  if (Comps[kText].Name == text) return {};
  Comps[kText].Name = std::move(text);
  return EditResult::Changed(static_cast<int>(kText));
}

}  // namespace mv
