/*
 * Builds the body line tables of the labelled block types. Each constructor hands its base a table
 * that pairs a label and a line kind with a component. Tables come from MakeLines, which takes
 * components by name, and from AddLines, which adds runs of components by index. Each table is
 * built once and shared by every instance of its type. The file also hides the base items in the
 * input lists of blocks without inputs, sets ZDVH's default tags, and handles the rename of LCD's
 * indicator text.
 */
#include "LabelledTypes.h"

#include "../text/Str.h"
#include "EditRules.h"

namespace mv {
namespace {

using enum LineKind;

using L = LineDef;

// The immediately invoked lambda holds a function-local static, so the table is built at the first
// construction and every later one gets a reference to the same vector. Each expansion is its own
// lambda with its own static, so a constructor serving two types needs one expansion per type.
#define MV_LINES(Type, ...)                                                   \
  []() -> const std::vector<BodyLine>& {                                      \
    static const std::vector<BodyLine> lines = MakeLines(Type, {__VA_ARGS__}); \
    return lines;                                                             \
  }()

// MakeLines, FindDecl and DeclIndex are all given the type name, so the freq run follows each
// type's own declaration.
const std::vector<BodyLine>& VspaLines(const char* type) {
  // "speed=" per speed input, then "freq=" for OpFreqDef and every component after it.
  auto build = [](const char* t) {
    std::vector<BodyLine> v = MakeLines(t, {L{"input=", Ref, "Input"}});
    AddLines(v, "speed=", Ref, 1, 10);
    auto tail = MakeLines(t, {L{"netaddr=", Val, "NetAddress"}, L{"comport=", Val, "ComPort"}, L{"enable=", Val, "Enable"}});
    v.insert(v.end(), tail.begin(), tail.end());
    const TypeDecl& d = *FindDecl(t);
    // FindDecl's result is dereferenced without a check, so the type must be declared; the run
    // ends at the last component.
    AddLines(v, "freq=", Val, static_cast<size_t>(DeclIndex(d, "OpFreqDef")), d.comps.size() - 1);
    return v;
  };
  // Control passes both declarations on every call, so the first call builds the VSPA and VSPC
  // tables together.
  static const std::vector<BodyLine> vspa = build("VSPA");
  static const std::vector<BodyLine> vspc = build("VSPC");
  return std::string_view(type) == "VSPA" ? vspa : vspc;
}

const std::vector<BodyLine>& VspbLines() {
  static const std::vector<BodyLine> v = [] {
    std::vector<BodyLine> l;
    AddLines(l, "speed=", Ref, 0, 3);
    const char* inputs[] = {"enab=", "input=", "stop=", "duenb=", "dufwd=", "durev=", "dures="};
    // The ranges join without gaps: speeds 0–3, inputs 4–10, parameters 11–23 and "prm=" 24–27.
    for (size_t k = 0; k < 7; ++k) l.push_back({inputs[k], Ref, 4 + k});
    const char* params[] = {"ctrl=",  "mode=",  "rst=",   "rvs=",   "exc=",   "fwdch=", "revch=",
                            "excch=", "resch=", "regch=", "regch=", "frqch=", "almch="};
    for (size_t k = 0; k < 13; ++k) l.push_back({params[k], Val, 11 + k});
    AddLines(l, "prm=", Val, 24, 27);
    return l;
  }();
  return v;
}

const std::vector<BodyLine>& OoutLines() {
  static const std::vector<BodyLine> v = [] {
    std::vector<BodyLine> l;
    // The eight reference lines for components 0 to 7 carry no label, and "net=" follows them.
    AddLines(l, "", Ref, 0, 7);
    auto tail = MakeLines("OOUT", {L{"net=", Val, "NetAddress"}});
    l.insert(l.end(), tail.begin(), tail.end());
    return l;
  }();
  return v;
}

}  // namespace

TDevTrig::TDevTrig() : TLabelledDevice("TRIG", MV_LINES("TRIG", L{"s=", Ref, "Set"}, L{"r=", Ref, "Reset"})) {}
TDevCnt::TDevCnt()
    : TLabelledDevice("CNT", MV_LINES("CNT", L{"inp=", Ref, "Input"}, L{"res=", Ref, "Reset"},
                                      L{"clim=", Val, "CntLimit"}, L{"time=", Val, "Time"})) {}
TDevGnr::TDevGnr()
    : TLabelledDevice("GNR", MV_LINES("GNR", L{"en=", Ref, "Enabled"}, L{"tlow=", Val, "LowTime"},
                                      L{"thigh=", Val, "HighTime"})) {}
TDevRep::TDevRep()
    : TLabelledDevice("REP", MV_LINES("REP", L{"en=", Ref, "Input"}, L{"tlow=", Val, "LowTime"},
                                      L{"thigh=", Val, "HighTime"}, L{"attemp=", Val, "Attemp"})) {}
TDevImp::TDevImp() : TLabelledDevice("IMP", MV_LINES("IMP", L{"inp=", Ref, "Input"}, L{"res=", Ref, "Reset"})) {}
TDevOdv::TDevOdv() : TDevOdv("ODV") {}
// The DLY and ODV tables have the same lines but are built separately, since MakeLines takes the
// type.
TDevOdv::TDevOdv(const char* type)
    : TLabelledDevice(type, std::string_view(type) == "DLY"
                                ? MV_LINES("DLY", L{"inp=", Ref, "Input"}, L{"time=", Val, "Time"})
                                : MV_LINES("ODV", L{"inp=", Ref, "Input"}, L{"time=", Val, "Time"})) {}
TDevDly::TDevDly() : TDevOdv("DLY") {}
TDevDcd::TDevDcd() : TLabelledDevice("DCD", MV_LINES("DCD", L{"inp=", Ref, "Input"})) {}
TDevDesh::TDevDesh() : TLabelledDevice("DESH", MV_LINES("DESH", L{"inp=", Ref, "Input"})) {}
TDevOper::TDevOper()
    : TLabelledDevice("OPER", MV_LINES("OPER", L{"inpa=", Ref, "Input1"}, L{"inpb=", Ref, "Input2"},
                                       L{"oper=", Val, "Oper"})) {}
TDevBtn::TDevBtn() : TLabelledDevice("BTN", MV_LINES("BTN", L{"td=", Val, "TimeDel"}, L{"ti=", Val, "TimeImp"})) {}
TDevMux::TDevMux()
    : TLabelledDevice("MUX", MV_LINES("MUX", L{"enab=", Ref, "Enable"}, L{"input=", Ref, "Input"},
                                      L{"ctrl=", Val, "Control"})) {}
TDevRksv::TDevRksv()
    : TLabelledDevice("RKSV",
                      MV_LINES("RKSV", L{"trr=", Ref, "#0"}, L{"en=", Ref, "#1"}, L{"sts=", Ref, "#2"},
                               L{"tst=", Ref, "#3"}, L{"lvl=", Val, "Level"}, L{"low=", Val, "LowRange"},
                               L{"high=", Val, "HighRange"}, L{"blok=", Val, "Blok"}, L{"flg=", Val, "Flags"},
                               L{"dlo=", Val, "DlyOut"}, L{"dla=", Val, "DlyAlm"}, L{"chnl=", Val, "Channel"})) {}
// ZDVH's three value lines carry no label.
TDevZdvh::TDevZdvh()
    : TLabelledDevice("ZDVH", MV_LINES("ZDVH", L{"", Val, "Blok"}, L{"", Val, "Flags"}, L{"", Val, "ChnlIn"})) {}
TDevZdvr::TDevZdvr()
    : TLabelledDevice("ZDVR", MV_LINES("ZDVR", L{"cia=", Val, "ChnlInA"}, L{"cib=", Val, "ChnlInB"},
                                       L{"blk=", Val, "Blok"})) {}
TDevNwes::TDevNwes()
    : TLabelledDevice("NWES", MV_LINES("NWES", L{"net=", Val, "NetAddress"}, L{"port=", Val, "ComPort"},
                                       L{"en=", Val, "Enable"})) {}
// PLCI, PLDAT, PLRKS, PLVI, OIN and OINF derive from TNoInputsDevice, so their input lists hide
// the base items.
TDevPlci::TDevPlci()
    : TNoInputsDevice("PLCI", MV_LINES("PLCI", L{"net=", Val, "DipNetAddress"}, L{"en=", Val, "Enable"})) {}
TDevPlco::TDevPlco()
    : TLabelledDevice("PLCO", MV_LINES("PLCO", L{"net=", Val, "DipNetAddress"}, L{"en=", Val, "Enable"},
                                       L{"plci=", Ref, "PlciErr"})) {}
TDevPldat::TDevPldat()
    : TNoInputsDevice("PLDAT", MV_LINES("PLDAT", L{"net=", Val, "DipNetAddress"}, L{"msk=", Bits, "Maska"},
                                        L{"en=", Val, "Enable"}, L{"rpt=", Val, "FRpt"}, L{"del=", Val, "FDel"},
                                        L{"sub=", Val, "FSub"})) {}
TDevPlrks::TDevPlrks()
    : TNoInputsDevice("PLRKS", MV_LINES("PLRKS", L{"net=", Val, "DipNetAddress"}, L{"msk=", Bits, "Maska"},
                                        L{"en=", Val, "Enable"}, L{"div=", Val, "Divisor"})) {}
TDevPlvi::TDevPlvi()
    : TNoInputsDevice("PLVI", MV_LINES("PLVI", L{"net=", Val, "NetAddress"}, L{"en=", Val, "Enable"},
                                       L{"comport=", Val, "ComPort"})) {}
TDevPlvo::TDevPlvo()
    : TLabelledDevice("PLVO", MV_LINES("PLVO", L{"net=", Val, "NetAddress"}, L{"en=", Val, "Enable"},
                                       L{"comport=", Val, "ComPort"}, L{"plvi=", Ref, "PlviErr"})) {}
TDevPlcnt::TDevPlcnt()
    : TLabelledDevice("PLCNT", MV_LINES("PLCNT", L{"netaddr=", Val, "NetAddress"}, L{"comport=", Val, "ComPort"},
                                        L{"cntnum=", Val, "CntNum"})) {}
TDevOIn::TDevOIn() : TNoInputsDevice("OIN", MV_LINES("OIN", L{"net=", Val, "NetAddress"})) {}
TDevOInF::TDevOInF() : TNoInputsDevice("OINF", MV_LINES("OINF", L{"net=", Val, "NetAddress"})) {}
TDevOOut::TDevOOut() : TLabelledDevice("OOUT", OoutLines()) {}
TDevVX30Sys::TDevVX30Sys()
    : TLabelledDevice("VX30SYS", MV_LINES("VX30SYS", L{"netadr=", Val, "NetAdr"}, L{"v=", Val, "Val5"})) {}
// With no line definitions, the RTC table is empty.
TDevTRTC::TDevTRTC() : TLabelledDevice("RTC", MV_LINES("RTC")) {}
// LCD's lines are unlabelled too, and the third is a named value line.
TDevTLCD::TDevTLCD()
    : TLabelledDevice("LCD", MV_LINES("LCD", L{"", Ref, "Enable"}, L{"", Ref, "Data"}, L{"", NamedVal, "#2"},
                                      L{"", Val, "Count"})) {}
TDevVspa::TDevVspa() : TLabelledDevice("VSPA", VspaLines("VSPA")) {}
TDevVspc::TDevVspc() : TLabelledDevice("VSPC", VspaLines("VSPC")) {}
TDevVspb::TDevVspb() : TLabelledDevice("VSPB", VspbLines()) {}

ListContent TNoInputsDevice::ShowInputs() const {
  ListContent lc = TBaseDevice::ShowInputs();
  // Only the visibility of the base items changes; the rest of the list is the base one.
  lc.baseItemsVisible = false;
  return lc;
}

void TDevZdvh::SetDefaultTags() {
  // FindComp's results are cast without a check, so these components must exist in ZDVH.
  EnableTag(static_cast<size_t>(FindComp("Opened")), 2, 0, 1);
  EnableTag(static_cast<size_t>(FindComp("Blok")), 0, 2, 1);
  EnableTag(static_cast<size_t>(FindComp("ChnlIn")), 0, 3, 1);
  // Flags gets its default as text.
  Comps[static_cast<size_t>(FindComp("Flags"))].Value = "128";
}

ListContent TDevTLCD::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Название", "Alt+V", ListCmd::Rename, ListAsk::Text}});
  return lc;
}

// The query opens with an empty text rather than the current indicator text, and the selected row
// is ignored.
ListQuery TDevTLCD::QueryListItem(ListCmd command, int) const {
  if (command != ListCmd::Rename) return {};
  return RenameQuery(std::string());
}

EditResult TDevTLCD::ListCommand(ListCmd command, int, const std::vector<std::string>& args) {
  if (command != ListCmd::Rename) return {};
  std::string text = CutName(Answer(args));
  // The double quote is checked before line breaks, so a text with both gets the quote message.
  if (text.find('"') != std::string::npos) return EditResult::Refused("Текст индикатора не может содержать символ \"");
  if (auto why = NameRefusal(text)) return EditResult::Refused(*why);
  // Changed reports the text component, whatever row was selected.
  if (Comps[kText].Name == text) return {};
  Comps[kText].Name = std::move(text);
  return EditResult::Changed(static_cast<int>(kText));
}

}  // namespace mv
