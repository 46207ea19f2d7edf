/*
 * Supplies the behaviour every logic block shares: reading and writing the header's name line,
 * component references and values in the text body, the rows of the inputs and outputs lists,
 * external tag names and the block's XML element. References pack an inverter flag into bit 15 of
 * the address, except for the constant marker, and the readers and writers here keep that packing
 * symmetric. Derived types call WriteHeader, WriteGenericComp and ReadGenericComp for their bodies
 * and override the virtual hooks. The Project pointer is the one link to other blocks:
 * MakeOpcTagName uses it to keep names unique, and ShowInputs uses it to resolve where a reference
 * points.
 */
#include "BaseDevice.h"

#include "../text/Mask.h"
#include "../text/Str.h"
#include "../text/Translit.h"
#include "../text/XmlOut.h"
#include "Project.h"

namespace mv {

// The constant marker is stored as it is, with no inverter. Any other raw word gives bit 15 as
// Invertor and the low 15 bits as the address, so 0x8012 becomes Invertor 1 and RefAddr 0x0012.
// The number is stored in both cases.
void ApplyRefAddr(uint16_t raw, uint8_t num, TDevComp& c) {
  if (raw == kRefConst) {
    c.RefAddr = kRefConst;
    c.Invertor = 0;
  } else {
    c.Invertor = (raw & 0x8000) ? 1 : 0;
    c.RefAddr = raw & 0x7FFF;
  }
  c.RefNum = num;
}

// The address is read from position 2 and the number from position 7 of the trimmed line, as
// LineScanner counts them. Only the low byte of the number is kept.
void ParseRefText(std::string_view line, TDevComp& c) {
  auto t = TrimView(line);
  LineScanner a(t, 2);
  uint16_t addr = HexToWord(a.NextHex());
  LineScanner n(t, 7);
  uint16_t num = HexToWord(n.NextHex());
  ApplyRefAddr(addr, static_cast<uint8_t>(num & 0xFF), c);
}

void TBaseDevice::ParseNameLine(std::string_view line) {
  std::string_view name = line;
  TagName.clear();
  if (!line.empty() && line[0] == '[') {
    auto close = line.find(']');
    if (close != std::string_view::npos) {
      TagName = std::string(line.substr(1, close - 1));
      name = line.substr(close + 1);
    }
  }
  GroupStr.clear();
  Descr.clear();
  auto g = name.find("/*GROUPS*/");
  if (g != std::string_view::npos) {
    GroupStr = std::string(name.substr(g + 10));
    name = name.substr(0, g);
  }
  auto d = name.find("/*DESCR*/");
  if (d != std::string_view::npos) {
    Descr = std::string(name.substr(d + 9));
    name = name.substr(0, d);
  }
  Name = std::string(name);
}

// This is the inverse of ParseNameLine. The tag is trimmed, and a blank description or group
// string is left out.
std::string TBaseDevice::NameLine() const {
  std::string tag = Trim(TagName);
  std::string s = tag.empty() ? Name : "[" + tag + "]" + Name;
  if (!IsBlank(Descr)) s += "/*DESCR*/" + Descr;
  if (!IsBlank(GroupStr)) s += "/*GROUPS*/" + GroupStr;
  return s;
}

// The body reader is not used here. Each type reads its own body after this base part has set the
// header fields.
void TBaseDevice::CreateFromText(TokenReader&, std::string_view nameLine, uint16_t order, uint16_t addr) {
  Addr = addr;
  Order = order;
  DevType = "---";
  Descr.clear();
  ParseNameLine(nameLine);
}

// Every existing component is replaced by a default one named by its index in hex.
void TBaseDevice::InitComponents(size_t count) {
  Comps.assign(count, TDevComp());
  for (size_t i = 0; i < count; ++i) Comps[i].Name = "Component " + Hex2(static_cast<unsigned>(i));
}

// Only variables are searched, and the first one with that number wins.
int TBaseDevice::FindOutput(unsigned num) const {
  for (size_t i = 0; i < Comps.size(); ++i)
    if (Comps[i].IsVar && Comps[i].Num == num) return static_cast<int>(i);
  return -1;
}

int TBaseDevice::FindComp(std::string_view name) const {
  for (size_t i = 0; i < Comps.size(); ++i)
    if (Comps[i].Name == name) return static_cast<int>(i);
  return -1;
}

void TBaseDevice::ReadRef(TokenReader& r, TDevComp& c) const {
  uint16_t a = r.NextWord();
  uint16_t n = r.NextWord();
  ApplyRefAddr(a, static_cast<uint8_t>(n & 0xFF), c);
}

// This is the inverse of ApplyRefAddr. Bit 15 is set again for an inverted reference, but never
// for the constant marker.
void TBaseDevice::AppendRefText(std::string& out, size_t i) const {
  const TDevComp& c = Comps[i];
  unsigned a = c.RefAddr;
  if (c.Invertor && a != kRefConst) a |= 0x8000;
  out += '{';
  AppendHexTrim(out, a);
  out += '.';
  AppendHexTrim(out, c.RefNum);
  out += '}';
}

std::string TBaseDevice::RefText(size_t i) const {
  std::string s;
  AppendRefText(s, i);
  return s;
}

// The integer of Value is masked to its low 16 bits, so -1 is written as FFFF.
void TBaseDevice::AppendValText(std::string& out, const TDevComp& c) {
  AppendHexTrim(out, static_cast<unsigned>(IntOr(c.Value)) & 0xFFFF);
}

std::string TBaseDevice::ValText(const TDevComp& c) {
  std::string s;
  AppendValText(s, c);
  return s;
}

void TBaseDevice::ReadVal(TokenReader& r, TDevComp& c) { c.Value = DecStr(r.NextWord()); }

// Read order must match write order. ReadGenericComp reads the reference first and then the value,
// under the same IsInp, IsVar and Initiated flags. A mismatch would shift every later token of the
// body.
void TBaseDevice::WriteGenericComp(std::string& out, size_t i) const {
  const TDevComp& c = Comps[i];
  if (c.IsInp) {
    AppendRefText(out, i);
    out += kCrLf;
  }
  if (c.IsVar && c.Initiated) {
    AppendValText(out, c);
    out += kCrLf;
  }
}

void TBaseDevice::ReadGenericComp(TokenReader& r, size_t i) {
  TDevComp& c = Comps[i];
  if (c.IsInp) ReadRef(r, c);
  if (c.IsVar && c.Initiated) ReadVal(r, c);
}

// The header has the form "~AAAA:OOOO TYPE name line", with address and order as four hex digits
// each.
void TBaseDevice::WriteHeader(std::string& out) const {
  out += '~';
  AppendHex4(out, Addr);
  out += ':';
  AppendHex4(out, Order);
  out += ' ';
  out += DevType;
  out += ' ';
  out += NameLine();
  out += kCrLf;
}

void TBaseDevice::WriteText(std::string& out) const { WriteHeader(out); }

void TBaseDevice::WriteCmdList(std::string& out) const {
  for (auto line : SplitLines(CmdList)) {
    out += kCmdListLine;
    out += line;
    out += kCrLf;
  }
}

// Int and unknown types named Chnl* or Channel* show the high byte, a dash and the low byte in two
// digits, where a low byte above 127 means analog. 901 (0x0385) gives 3, a low byte of 133, hence
// "3-05 a". DipNetAddress 258 gives "1/2". The low byte is computed as ((v%256)+256)%256 so that
// it stays in 0..255 for negative values.
std::string TBaseDevice::FormatInitValue(size_t i, bool hexMode) const {
  const TDevComp& c = Comps[i];
  int32_t v = IntOr(c.Value);
  if (c.Type == kInt || !(c.Type >= kBool && c.Type <= kString)) {
    if (MatchMaskList(c.Name, "Chnl*;Channel*")) {
      int lo = ((v % 256) + 256) % 256;
      bool analog = lo > 127;
      if (analog) lo -= 128;
      std::string low = DecStr(lo);
      if (low.size() < 2) low = "0" + low;
      return DecStr(v / 256) + "-" + low + (analog ? " a" : "");
    }
    if (MatchMaskList(c.Name, "DipNetAddress")) return DecStr(v / 256) + "/" + DecStr(((v % 256) + 256) % 256);
  }
  // In hex mode an int is shown as unsigned hex with "h", so 255 becomes "FFh". A long is parsed
  // as a 64-bit value first. Other types return the stored text unchanged.
  if (hexMode) {
    if (c.Type == kInt || !(c.Type >= kBool && c.Type <= kString)) {
      char buf[16];
      snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(v));
      return std::string(buf) + "h";
    }
    if (c.Type == kLong) {
      int64_t lv = ParseInt64(c.Value).value_or(0);
      char buf[24];
      snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(lv));
      return std::string(buf) + "h";
    }
  }
  return c.Value;
}

// An empty name counts as taken. The search compares case-insensitively against every tag
// component of every block except self, and skips null entries.
bool OpcNameTaken(const TProject& p, std::string_view name, const TDevComp* self) {
  if (name.empty()) return true;
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    for (const auto& c : d->Comps)
      if (&c != self && c.IsTag && EqualNoCase(c.OpcTagName(), name)) return true;
  }
  return false;
}

// The base is made from the type, the tag name (or "T" and the address) and the component name.
// While the transliterated candidate is taken, "_1", "_2" and so on are appended to the base.
// Without a project, or when unique is false, no check is made.
std::string TBaseDevice::MakeOpcTagName(size_t i, bool unique) const {
  const TDevComp& c = Comps[i];
  std::string base = TagName.empty() ? DevType + "_T" + Hex4(Addr) + "_" + c.Name : DevType + "_" + TagName + "_" + c.Name;
  std::string cand = base;
  if (unique && Project) {
    // The name is compared after transliteration, as it will be stored.
    for (int n = 1; OpcNameTaken(*Project, TranslitOpcName(cand), &c); ++n) cand = base + "_" + DecStr(n);
  }
  return TranslitOpcName(cand);
}

void TBaseDevice::EnableTag(size_t i, uint8_t access, uint8_t saveKind, uint8_t updateKind) {
  TDevComp& c = Comps[i];
  c.IsTag = 1;
  c.TagAccess = access;
  c.TagSaveable = saveKind;
  c.TagExtType = updateKind;
  c.SetOpcTagName(MakeOpcTagName(i, true));
}

namespace {

std::string AccessText(uint8_t a) {
  switch (a) {
    case 0: return "RW";
    case 1: return "W";
    case 2: return "R";
    default: return "?";
  }
}

// The column holds access, update kind, save kind and then archive and message ids when they are
// positive. Access 2, update 1, save 2 and archive 3 give "R  Req T A3". Access 0 and 1 both show
// "RW".
std::string TagColumn(const TDevComp& c) {
  if (!c.IsTag) return {};
  std::string s = (c.TagAccess <= 1) ? "RW" : c.TagAccess == 2 ? "R " : "-";
  s += ' ';
  switch (c.TagExtType) {
    case 0: s += "   "; break;
    case 1: s += "Req"; break;
    case 2: s += "Irr"; break;
    default: s += " - ";
  }
  s += ' ';
  switch (c.TagSaveable) {
    case 0: s += " "; break;
    case 1: s += "B"; break;
    case 2: s += "T"; break;
    case 3: s += "W"; break;
    default: s += " - ";
  }
  if (c.TagArcId > 0) s += " A" + DecStr(c.TagArcId);
  if (c.TagMesId > 0) s += " M" + DecStr(c.TagMesId);
  return s;
}

}  // namespace

ListContent TBaseDevice::ShowInputs() const {
  ListContent lc;
  for (size_t i = 0; i < Comps.size(); ++i) {
    const TDevComp& c = Comps[i];
    if (!c.IsInp) continue;
    ListRow row;
    row.comp = static_cast<int>(i);
    row.cols.resize(7);
    row.cols[0] = c.Name;
    row.cols[1] = c.IsVar ? Hex2(c.Num) : "-";
    const TBaseDevice* src = (Project && c.RefersToBlock()) ? Project->Dev(c.RefAddr) : nullptr;
    if (c.IsEmptyRef()) {
      row.cols[2] = "пустая";
    } else {
      row.cols[2] = (c.Invertor ? "~" : "  ") + Hex4(c.RefAddr) + "." + Hex2(c.RefNum);
    }
    if (c.IsConstRef()) {
      row.cols[3] = "CONST";
      row.cols[4] = Hex2(c.RefNum);
    } else if (c.IsEmptyRef()) {
    } else if (src) {
      row.cols[3] = src->DevType;
      int o = src->FindOutput(c.RefNum);
      row.cols[4] = src->Name + "." + (o >= 0 ? src->Comps[o].Name : std::string("???"));
      for (const auto& sc : src->Comps)
        if (sc.IsVar && sc.IsTag && sc.TagMesId != 0) {
          row.cols[5] = "M";
          break;
        }
    } else {
      row.cols[3] = "???";
      row.cols[4] = "???";
    }
    lc.rows.push_back(std::move(row));
  }
  return lc;
}

// Each component that is not an input is listed. The value column is filled only for initiated
// components.
ListContent TBaseDevice::ShowOutputs(bool hexMode) const {
  ListContent lc;
  for (size_t i = 0; i < Comps.size(); ++i) {
    const TDevComp& c = Comps[i];
    if (c.IsInp) continue;
    ListRow row;
    row.comp = static_cast<int>(i);
    row.cols.resize(7);
    row.cols[0] = c.Name;
    row.cols[1] = Hex2(c.Num);
    row.cols[2] = AccessText(c.Access) + ", " + TagTypeName(c.Type);
    row.cols[3] = c.Initiated ? FormatInitValue(i, hexMode) : "-";
    row.cols[4] = TagColumn(c);
    row.cols[6] = c.TagMesUseText ? c.TagMesText() : std::string();
    lc.rows.push_back(std::move(row));
  }
  return lc;
}

// Only an initiated component within range gets the base dialog.
InitValueDialogKind TBaseDevice::InitValueDialog(int comp) const {
  if (comp < 0 || static_cast<size_t>(comp) >= Comps.size() || !Comps[static_cast<size_t>(comp)].Initiated)
    return InitValueDialogKind::None;
  return InitValueDialogKind::Base;
}

ListQuery TBaseDevice::QueryListItem(ListCmd, int) const { return {}; }

EditResult TBaseDevice::ListCommand(ListCmd, int, const std::vector<std::string>&) { return {}; }

const char* ListCmdName(ListCmd cmd) {
  switch (cmd) {
    case ListCmd::None: return "";
    case ListCmd::AddInput: return "AddInput";
    case ListCmd::DeleteInput: return "DeleteInput";
    case ListCmd::SortInputs: return "SortInputs";
    case ListCmd::AddTrigRes: return "AddTrigRes";
    case ListCmd::AddSuspend: return "AddSuspend";
    case ListCmd::AddInputNextGroup: return "AddInputNextGroup";
    case ListCmd::ChangeGroup: return "ChangeGroup";
    case ListCmd::AddVariable: return "AddVariable";
    case ListCmd::DeleteVariable: return "DeleteVariable";
    case ListCmd::MoveUp: return "MoveUp";
    case ListCmd::MoveDown: return "MoveDown";
    case ListCmd::Rename: return "Rename";
    case ListCmd::NameFromInput: return "NameFromInput";
    case ListCmd::AddTextInput: return "AddTextInput";
    case ListCmd::DeleteTextInput: return "DeleteTextInput";
    case ListCmd::SetTextOfInput: return "SetTextOfInput";
    case ListCmd::Transform: return "Transform";
    case ListCmd::StepEditor: return "StepEditor";
    case ListCmd::RefaEditor: return "RefaEditor";
    case ListCmd::ExternalTag: return "ExternalTag";
    case ListCmd::AddStep: return "AddStep";
    case ListCmd::DeleteStep: return "DeleteStep";
    case ListCmd::StepProperties: return "StepProperties";
    case ListCmd::StepUp: return "StepUp";
    case ListCmd::StepDown: return "StepDown";
    case ListCmd::ConnectInput: return "ConnectInput";
    case ListCmd::DisconnectInput: return "DisconnectInput";
  }
  return "";
}

// A separator always comes before the type's items.
void TBaseDevice::AddMenu(ListContent& lc, std::initializer_list<ListMenuItem> items) {
  lc.extra.push_back({"-", "", ListCmd::None});
  for (const auto& it : items) lc.extra.push_back(it);
}

// Most attributes are written only when non-empty or non-zero. The hooks let a type rename
// components, leave them out, or add elements after them.
void TBaseDevice::WriteXml(XmlOut& x) const {
  auto attrIf = [&](const char* n, const std::string& v) {
    if (!v.empty()) x.Attr(n, v);
  };
  if (!IsBlank(DevType)) x.Attr("DevType", DevType);
  attrIf("TagName", TagName);
  attrIf("Name", Name);
  attrIf("Descr", Descr);
  x.AttrHex4("Addr", Addr);
  x.AttrHex4("Order", Order);
  if (ComThread) x.AttrDec("ComThread", ComThread);
  attrIf("GroupStr", GroupStr);
  if (!Comps.empty()) x.AttrDec("CompCount", static_cast<int64_t>(Comps.size()));
  if (!IsBlank(CmdList)) x.TextElement("CmdList", CmdList);
  for (size_t i = 0; i < Comps.size(); ++i) {
    if (XmlSkipComp(i)) continue;
    const TDevComp& c = Comps[i];
    x.Open("comp");
    std::string name = XmlCompName(i);
    if (!name.empty()) x.Attr("Name", name);
    if (c.IsInp) {
      x.Attr("IsInp", "1");
      if (c.Invertor) x.Attr("Invertor", "1");
      x.AttrHex4("RefAddr", c.RefAddr);
      x.AttrHex2("RefNum", c.RefNum);
    }
    if (c.IsVar) {
      x.Attr("IsVar", "1");
      x.AttrHex4("Num", c.Num);
      if (c.Access) x.AttrDec("Access", c.Access);
      if (c.Initiated) x.Attr("Initiated", "1");
      // IniVal repeats Value as 16-bit hex next to the textual Value.
      x.AttrHexTrim("IniVal", static_cast<unsigned>(IntOr(c.Value)));
      x.Attr("Type", TagTypeName(c.Type));
      x.Attr("Value", c.Value);
      if (c.IsTag) {
        x.Attr("IsTag", "1");
        if (c.TagAccess) x.AttrDec("TagAccess", c.TagAccess);
        if (c.TagArcId) x.AttrDec("TagArcId", c.TagArcId);
        if (c.TagMesId) x.AttrDec("TagMesId", c.TagMesId);
        attrIf("TagMesText", c.TagMesText());
        attrIf("TagMesPlace", c.TagMesPlace());
        if (c.TagMesUseText) x.Attr("TagMesUseText", "1");
        if (c.TagSaveable) x.AttrDec("TagSaveable", c.TagSaveable);
        if (c.TagExtType) x.AttrDec("TagExtType", c.TagExtType);
        attrIf("OpcTagName", c.OpcTagName());
      }
    }
    x.Close();
  }
  WriteXmlExtra(x);
}

}  // namespace mv
