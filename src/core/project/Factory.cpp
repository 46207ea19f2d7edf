#include "Factory.h"

#include <unordered_map>

#include "../blocks/Decl.h"
#include "../blocks/DevAddedInputs.h"
#include "../blocks/DevAnd.h"
#include "../blocks/DevByte.h"
#include "../blocks/DevImported.h"
#include "../blocks/DevMcha.h"
#include "../blocks/DevMdta.h"
#include "../blocks/DevPtbl.h"
#include "../blocks/DevRefa.h"
#include "../blocks/DevSeq.h"
#include "../blocks/GenericTypes.h"
#include "../blocks/LabelledTypes.h"
#include "../platform/Fs.h"
#include "../text/Str.h"
#include "../text/Translit.h"
#include "../model/Groups.h"
#include "../model/Project.h"

namespace mv {
namespace {

using Maker = std::unique_ptr<TBaseDevice> (*)();
template <class T>
std::unique_ptr<TBaseDevice> Make() {
  return std::make_unique<T>();
}

struct Entry {
  const char* type;
  Maker make;
};

// Factory order.
const Entry kTypes[] = {
    {"MACH", Make<TDevMach>},       {"AND", Make<TDevAnd>},         {"OR", Make<TDevOr>},
    {"SAVESUM", Make<TDevSaveSum>}, {"SUM", Make<TDevSum>},         {"PLCI", Make<TDevPlci>},
    {"PLCO", Make<TDevPlco>},       {"PLRKS", Make<TDevPlrks>},     {"BYTE", Make<TDevByte>},
    {"BIT", Make<TDevBit>},         {"WORD", Make<TDevWord>},       {"RKSV", Make<TDevRksv>},
    {"GNR", Make<TDevGnr>},         {"TRIG", Make<TDevTrig>},       {"ODV", Make<TDevOdv>},
    {"DLY", Make<TDevDly>},         {"REP", Make<TDevRep>},         {"CNT", Make<TDevCnt>},
    {"IMP", Make<TDevImp>},         {"DCD", Make<TDevDcd>},         {"DESH", Make<TDevDesh>},
    {"OPER", Make<TDevOper>},       {"BTN", Make<TDevBtn>},         {"NWES", Make<TDevNwes>},
    {"MCTL", Make<TDevMctl>},       {"PLDAT", Make<TDevPldat>},     {"ZDVC", Make<TDevZdvc>},
    {"ZDVH", Make<TDevZdvh>},       {"ZDVR", Make<TDevZdvr>},       {"TRAD", Make<TDevTrad>},
    {"DTRG", Make<TDevDTRG>},       {"MCZSN", Make<TDevMczsn>},     {"IMPT", Make<TDevImpt>},
    {"VSPA", Make<TDevVspa>},       {"VSPB", Make<TDevVspb>},       {"PLCNT", Make<TDevPlcnt>},
    {"PLVI", Make<TDevPlvi>},       {"PLVO", Make<TDevPlvo>},       {"MUX", Make<TDevMux>},
    {"SCN", Make<TDevScn>},         {"ZDVT", Make<TDevZdvt>},       {"VSPC", Make<TDevVspc>},
    {"SEQ", Make<TDevSeq>},         {"DLTA", Make<TDevDlta>},       {"MCHA", Make<TDevMcha>},
    {"ALM", Make<TDevAlm>},         {"MDTA", Make<TDevMdta>},       {"PARIO", Make<TDevPario>},
    {"MNET", Make<TDevMnet>},       {"MNMA", Make<TDevMnmA>},       {"PARBN", Make<TDevParBn>},
    {"SWCH", Make<TDevSwch>},       {"SYS", Make<TDevSys>},         {"SCLA", Make<TDevSclA>},
    {"PRIOA", Make<TDevPrioA>},     {"LOADA", Make<TDevLoadA>},     {"ZDVA", Make<TDevZdva>},
    {"ZDVB", Make<TDevZDVB>},       {"MIXA", Make<TDevMixA>},       {"REGA", Make<TDevREGA>},
    {"REGK", Make<TDevREGK>},       {"SEQA", Make<TDevSeqA>},       {"SEQB", Make<TDevSeqB>},
    {"SQBA", Make<TDevSqbA>},       {"PPER", Make<TDevpPer>},       {"ANDOR", Make<TDevAndor>},
    {"MITS", Make<TDevMits>},       {"MCHB", Make<TDevMchb>},       {"PTBL", Make<TDevpTbl>},
    {"SEQC", Make<TDevSeqC>},       {"GLSA", Make<TDevGlsA>},       {"DZRA", Make<TDevDzrA>},
    {"MASKA", Make<TDevMaskA>},     {"RCBI", Make<TDevRcbi>},       {"RCBO", Make<TDevRcbo>},
    {"RCUI", Make<TDevRcui>},       {"RCUO", Make<TDevRcuo>},       {"ZCTA", Make<TDevZcta>},
    {"DIFFA", Make<TDevDiffa>},     {"DIFFB", Make<TDevDiffb>},     {"DIFFC", Make<TDevDiffc>},
    {"KARTU", Make<TDevKARTU>},     {"KARTUSEQ", Make<TDevKARTU_SEQ>}, {"STEPPER", Make<TDevStepper>},
    {"XAPIN", Make<TDevXAPin>},     {"I7017", Make<TDevI7017>},     {"I7024", Make<TDevI7024>},
    {"TRSIL", Make<TDevTrSil>},     {"ZDVS", Make<TDevZDVS>},       {"SEQD", Make<TDevSeqD>},
    {"STMA", Make<TDevStma>},       {"STMB", Make<TDevStmb>},       {"STMC", Make<TDevStmc>},
    {"TRM200", Make<TDevTRM200>},   {"TRM212", Make<TDevTRM212>},   {"OIN", Make<TDevOIn>},
    {"OINF", Make<TDevOInF>},       {"OOUT", Make<TDevOOut>},       {"LCD", Make<TDevTLCD>},
    {"RTC", Make<TDevTRTC>},        {"VX30SYS", Make<TDevVX30Sys>}, {"PDRA", Make<TDevPDRA>},
    {"DZR6", Make<TDevDzr6>},       {"DZR12", Make<TDevDzr12>},     {"MIXB", Make<TDevMixB>},
    {"VALA", Make<TDevVala>},       {"TAGA", Make<TDevTaga>},       {"STATA", Make<TDevStata>},
    {"MEMA", Make<TDevMema>},       {"CRC16", Make<TDevCrc16>},     {"STMD", Make<TDevStmd>},
    {"REFA", Make<TDevRefa>},       {"OUTA", Make<TDevOuta>},       {"MDBR", Make<TDevMdbr>},
};

const std::unordered_map<std::string_view, Maker>& Index() {
  static const auto* m = [] {
    auto* x = new std::unordered_map<std::string_view, Maker>();
    for (const auto& e : kTypes) (*x)[e.type] = e.make;
    return x;
  }();
  return *m;
}

const std::vector<CatalogueCategory> kCatalogue = {
#include "CatalogueTable.inc"
};

}  // namespace

const std::vector<std::string>& TypeNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const auto& e : kTypes) v.emplace_back(e.type);
    return v;
  }();
  return names;
}

std::unique_ptr<TBaseDevice> MakeBlockObject(std::string_view type) {
  auto it = Index().find(type);
  return it == Index().end() ? nullptr : it->second();
}

std::string ClassOfType(std::string_view type) {
  const TypeDecl* d = FindDecl(type);
  return d ? d->cls : std::string();
}

TBaseDevice* NewBlock(TProject& p, std::string_view type, unsigned addr) {
  auto dev = MakeBlockObject(type);
  if (!dev) return nullptr;
  dev->Project = &p;
  dev->CreateNew();
  return p.Place(addr, std::move(dev));
}

TBaseDevice* ReadBlock(TProject& p, TokenReader& body, unsigned addr, uint16_t order, std::string_view nameLine,
                       std::string_view type) {
  auto dev = MakeBlockObject(type);
  if (!dev) return nullptr;
  dev->Project = &p;
  dev->CreateFromText(body, nameLine, order, static_cast<uint16_t>(addr));
  return p.Place(addr, std::move(dev));
}

BlockSlot AllocBlockSlot(const TProject& p) {
  BlockSlot s;
  for (size_t a = 0; a < p.DeviceCount() && a < kMaxBlocks; ++a)
    if (!p.Dev(static_cast<unsigned>(a))) {
      s.ok = true;
      s.addr = static_cast<uint16_t>(a);
      int maxOrder = -1;
      for (const TBaseDevice* d : p.Blocks())
        if (d && d->Order > maxOrder) maxOrder = d->Order;
      s.order = static_cast<uint16_t>(maxOrder + 1);
      return s;
    }
  if (p.DeviceCount() >= kMaxBlocks) return s;
  s.ok = true;
  s.addr = static_cast<uint16_t>(p.DeviceCount());
  s.order = s.addr;
  return s;
}

bool UniqueTagName(const TProject& p, std::string_view type, std::string& name, int ownAddr) {
  if (name.empty()) return false;
  std::string base = name;
  long n = -1;
  auto parts = SplitAll(name, '_');
  if (parts.size() >= 2) {
    auto last = parts.back();
    bool digits = !last.empty() && last[0] != '0';
    for (char c : last) digits = digits && IsDigit(c);
    if (digits && last.size() < 10) {
      n = std::stol(std::string(last));
      base = name.substr(0, name.size() - last.size() - 1);
    }
  }
  auto taken = [&](const std::string& cand) {
    // Stored tag names are transliterated; the candidate is compared as it will be stored.
    std::string stored = TranslitTagName(cand);
    for (const TBaseDevice* d : p.Blocks())
      if (d && d->Addr != ownAddr && d->DevType == type && (d->TagName == cand || d->TagName == stored)) return true;
    return false;
  };
  std::string cand = n < 0 ? base : base + "_" + std::to_string(n);
  while (taken(cand)) {
    ++n;
    cand = base + "_" + std::to_string(n);
  }
  bool changed = cand != name;
  name = cand;
  return changed;
}

void RemoveBlock(TProject& p, unsigned addr) {
  if (addr >= p.DeviceCount()) return;
  p.ChangeComps([&](const TBaseDevice&, const TDevComp& c) { return c.IsInp && c.RefAddr == addr; },
                [](TBaseDevice&, TDevComp& c) {
                  c.RefAddr = kRefEmpty;
                  c.RefNum = 0;
                });
  p.Take(addr);
}

AddBlockResult CreateBlockAsDialog(TProject& p, std::string_view type, std::string name, std::string tagTemplate,
                                   int32_t selectedGroupId) {
  AddBlockResult r;
  if (IsBlank(name)) return r;
  if (IsBlank(tagTemplate)) tagTemplate = name.substr(0, name.find(' '));
  BlockSlot slot = AllocBlockSlot(p);
  if (!slot.ok) return r;
  bool same = tagTemplate == name;
  if (UniqueTagName(p, type, tagTemplate, slot.addr) && same) name = tagTemplate;
  TBaseDevice* d = NewBlock(p, type, slot.addr);
  if (!d) return r;
  d->Addr = slot.addr;
  d->Order = slot.order;
  d->Name = name;
  d->TagName = TranslitTagName(tagTemplate);
  if (selectedGroupId != 0)
    if (const std::string* mark = p.Schemas.MarkOf(selectedGroupId))
      if (!mark->empty()) AddMarkTo(d->GroupStr, *mark);
  d->SetDefaultTags();
  p.Modified = true;
  r.created = true;
  r.addr = slot.addr;
  r.name = name;
  r.tagTemplate = tagTemplate;
  return r;
}

const std::vector<CatalogueCategory>& Catalogue() { return kCatalogue; }

std::string NodeType(std::string_view node) { return std::string(node.substr(0, node.find(' '))); }

std::vector<std::string> AllowedTypes(const ProgramFolder& home, int platformId) {
  std::vector<std::string> out;
  std::string text;
  if (!ReadWholeFile(home.Find("cfg/bl_plc_" + std::to_string(platformId) + ".dat"), text)) return out;
  for (auto line : SplitLines(text)) {
    auto t = TrimView(line);
    if (t.empty() || StartsWith(t, "//")) continue;
    out.emplace_back(t);
  }
  return out;
}

bool TypeAllowed(const std::vector<std::string>& allowed, std::string_view type) {
  if (allowed.empty() || type.empty() || !(type[0] >= 'A' && type[0] <= 'Z')) return true;
  for (const auto& a : allowed)
    if (a == type) return true;
  return false;
}

}  // namespace mv
