/*
 * Turns one block into its lines of the object table. FindTranslator picks a VxModule from a
 * static map keyed by the exact type name; the module gives the RAM kind, RAM size, cycle and
 * channel kind, and its WriteObject appends the data lines through a VxLines. Each writer reads
 * components by fixed index. The named helpers check each name through NamedComp, so a renamed or
 * missing component throws VxError with the format message instead of emitting a misplaced value.
 * Every line ends in kCrLf, and numbers go through HexMin.
 */
#include "VxTranslators.h"

#include <map>
#include <memory>

#include "../blocks/Decl.h"
#include "../model/BaseDevice.h"
#include "../text/Str.h"

namespace mv {

void ThrowFormatError(std::string_view expected, std::string_view found) {
  throw VxError("Несоответсвие формата: " + std::string(expected) + " : " + std::string(found));
}

// The value is cut to its low 32 bits, so a negative value wraps to its two's complement. Digits
// are prepended from the lowest nibble up, and the do-while makes 0 come out as "0". For example,
// 255 with 4 digits gives "FF", then "00FF"; -1 gives "FFFFFFFF".
std::string HexMin(int64_t v, int digits) {
  static const char* kDigits = "0123456789ABCDEF";
  auto u = static_cast<uint32_t>(v);
  std::string s;
  do {
    s.insert(s.begin(), kDigits[u & 0xF]);
    u >>= 4;
  } while (u != 0);
  // Only pads; a value with more digits than asked for is never shortened.
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

int64_t CompValue(const TDevComp& c) { return IntOr(c.Value); }

// The inverter travels in bit 15 of the address word. For example, RefAddr 0x0123 with Invertor
// set gives 0x8123.
unsigned RefAddrValue(const TDevComp& c) { return c.Invertor ? (c.RefAddr | 0x8000u) : c.RefAddr; }

const TDevComp& NamedComp(const TBaseDevice& d, size_t i, std::string_view name) {
  // A component that is missing (a count value pointing past the block's
  // components) is reported like a renamed one rather than read past the end.
  if (i >= d.Comps.size()) ThrowFormatError(name, "");
  const TDevComp& c = d.Comps[i];
  // The comparison is exact and case-sensitive.
  if (c.Name != name) ThrowFormatError(name, c.Name);
  return c;
}

namespace {

// Like NamedComp, but the name is not checked. For a missing index, the message names the
// component that the type's declaration puts there, or is empty when there is no declaration or it
// is that short too.
const TDevComp& AnyComp(const TBaseDevice& d, size_t i) {
  if (i >= d.Comps.size()) {
    const TypeDecl* decl = FindDecl(d.DevType);
    ThrowFormatError(decl && i < decl->comps.size() ? decl->comps[i].name : "", "");
  }
  return d.Comps[i];
}

// The blanks line the comments up. "0xAB" plus eight blanks and "0xABCD" plus six both put ";" in
// the same column, as long as the value needs no more than the minimum digits.
std::string ByteText(int64_t v, std::string_view comment) {
  return "0x" + HexMin(v, 2) + "        ; " + std::string(comment);
}
std::string WordText(int64_t v, std::string_view comment) {
  return "0x" + HexMin(v, 4) + "      ; " + std::string(comment);
}

}  // namespace

// The directive is right-aligned in ten places: "DB" gets eight leading blanks. A directive of ten
// or more characters gets none. Three blanks then separate it from the text.
void VxLines::Line(std::string_view directive, std::string_view text) {
  if (directive.size() < 10) out_.append(10 - directive.size(), ' ');
  out_ += directive;
  out_ += "   ";
  out_ += text;
  out_ += kCrLf;
}

void VxLines::Raw(std::string_view line) {
  out_ += line;
  out_ += kCrLf;
}

void VxLines::OramLine(const TBaseDevice& d) { Line("DW", "ORAM_" + Hex4(d.Addr)); }
void VxLines::ConstByte(std::string_view comment, int64_t v) { Line("DB", ByteText(v, comment)); }
void VxLines::ConstWord(std::string_view comment, int64_t v) { Line("DW", WordText(v, comment)); }

void VxLines::ParamByte(std::string_view name, const TBaseDevice& d, size_t i) {
  ConstByte(name, CompValue(NamedComp(d, i, name)));
}

void VxLines::ParamWord(std::string_view name, const TBaseDevice& d, size_t i) {
  ConstWord(name, CompValue(NamedComp(d, i, name)));
}

// Two words: the address with the inverter bit, then the reference number.
void VxLines::RefPairLines(std::string_view name, const TBaseDevice& d, size_t i) {
  const TDevComp& c = NamedComp(d, i, name);
  ConstWord(std::string(name) + " adr", RefAddrValue(c));
  ConstWord("num", c.RefNum);
}

void VxLines::RefAddrLine(std::string_view name, const TBaseDevice& d, size_t i) {
  ConstWord(std::string(name) + " adr", RefAddrValue(NamedComp(d, i, name)));
}

void VxLines::RefNumLine(std::string_view name, const TBaseDevice& d, size_t i) {
  ConstByte(std::string(name) + " num", NamedComp(d, i, name).RefNum);
}

// The name must be the prefix plus exactly one ASCII letter. The number word carries (letter -
// 'A') in its high byte and RefNum in the low bits. For example, "InputB" with RefNum 3 gives (66
// - 65) << 8 | 3 = 0x0103. A lower-case 'a' gives 0x20 in the high byte.
void VxLines::RefLetteredLines(std::string_view prefix, const TBaseDevice& d, size_t i) {
  if (i >= d.Comps.size()) ThrowFormatError(prefix, "");
  const TDevComp& c = d.Comps[i];
  bool ok = c.Name.size() == prefix.size() + 1 && StartsWith(c.Name, prefix);
  char letter = ok ? c.Name.back() : 0;
  ok = ok && ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'));
  if (!ok) ThrowFormatError(prefix, c.Name);
  ConstWord(std::string(prefix) + letter + " adr", RefAddrValue(c));
  ConstWord("num", ((static_cast<int64_t>(letter) - 'A') << 8) | c.RefNum);
}

// Codes 0 to 13 index the table, and any other code gives an empty sign. For example, 5 gives "+".
std::string OperSign(int64_t code) {
  static const char* kSigns[] = {"=", ">=", "<=", ">", "<", "+", "-", "EOR", "MUL", "DIV", "MOD", "AND", "OR", "%"};
  return code >= 0 && code < 14 ? kSigns[code] : "";
}

namespace {

using WriteFn = void (*)(VxLines&, const TBaseDevice&);
using SizeFn = int64_t (*)(const TBaseDevice&);

// A translator described by its numbers and a line writer.
class VxModule final : public VXMModule {
 public:
  // With oramLine false, WriteObject writes no ORAM line first; the writer either writes it itself
  // (MDTA) or has none (LCD).
  VxModule(int oram, SizeFn size, int cycle, int channel, WriteFn write, bool oramLine = true)
      : oram_(oram), size_(size), cycle_(cycle), channel_(channel), write_(write), oramLine_(oramLine) {}
  int OramKind() const override { return oram_; }
  // No size function means -1, so the runtime's own symbol decides the size.
  int64_t OramSize(const TBaseDevice& d) const override { return size_ ? size_(d) : -1; }
  int CycleKind() const override { return cycle_; }
  int ChannelKind(const TBaseDevice&) const override { return channel_; }
  void WriteObject(VxLines& out, const TBaseDevice& d) const override {
    if (oramLine_) out.OramLine(d);
    write_(out, d);
  }

 private:
  int oram_;
  SizeFn size_;
  int cycle_;
  int channel_;
  WriteFn write_;
  bool oramLine_;
};

int64_t N(const TBaseDevice& d) { return static_cast<int64_t>(d.Comps.size()); }

// Reset is component 1, and the inputs are components 2 onward, numbered from 01. All input
// addresses come first, then all input numbers, each group in index order.
void WriteAlm(VxLines& o, const TBaseDevice& d) {
  o.RefPairLines("Reset", d, 1);
  int64_t inputs = N(d) - 2;
  o.ConstWord("InpCount", inputs);
  for (int64_t k = 1; k <= inputs; ++k) o.RefAddrLine("Input " + Hex2(static_cast<unsigned>(k)), d, k + 1);
  for (int64_t k = 1; k <= inputs; ++k) o.RefNumLine("Input " + Hex2(static_cast<unsigned>(k)), d, k + 1);
}

// Shared by AND and OR. The inputs start at component 1 but are numbered from 00, so "Input 00" is
// component 1.
void WriteAnd(VxLines& o, const TBaseDevice& d) {
  int64_t inputs = N(d) - 1;
  o.ConstWord("InpCount", inputs);
  for (int64_t k = 0; k < inputs; ++k) o.RefAddrLine("Input " + Hex2(static_cast<unsigned>(k)), d, k + 1);
  for (int64_t k = 0; k < inputs; ++k) o.RefNumLine("Input " + Hex2(static_cast<unsigned>(k)), d, k + 1);
}

void WriteAndor(VxLines& o, const TBaseDevice& d) {
  o.RefPairLines("InpNum", d, 0);
  o.RefPairLines("Input0", d, 1);
  o.RefPairLines("Input1", d, 2);
}

void WriteBtn(VxLines& o, const TBaseDevice& d) {
  o.ParamByte("TimeDel", d, 2);
  o.ParamByte("TimeImp", d, 3);
}

// Both addresses come before both numbers, the same split layout the input lists use.
void WriteTrig(VxLines& o, const TBaseDevice& d) {
  o.RefAddrLine("Set", d, 0);
  o.RefAddrLine("Reset", d, 1);
  o.RefNumLine("Set", d, 0);
  o.RefNumLine("Reset", d, 1);
}

// For example, code 3 writes the word 0x0003 with the comment "Oper >".
void WriteOper(VxLines& o, const TBaseDevice& d) {
  // The operation component is always named "Oper" (its dialog never renames
  // it); the sign of the chosen operation goes into the comment only.
  int64_t code = CompValue(NamedComp(d, 3, "Oper"));
  o.ConstWord("Oper " + OperSign(code), code);
  o.RefAddrLine("Input1", d, 0);
  o.RefAddrLine("Input2", d, 1);
  o.RefNumLine("Input1", d, 0);
  o.RefNumLine("Input2", d, 1);
}

// The output order is not the index order. All words come first, and BlokValue (17) comes before
// the Blok byte (16).
void WriteScla(VxLines& o, const TBaseDevice& d) {
  o.RefPairLines("Value", d, 0);
  o.ParamWord("PointV1", d, 10);
  o.ParamWord("PointP1", d, 11);
  o.ParamWord("PointV2", d, 12);
  o.ParamWord("PointP2", d, 13);
  o.ParamWord("SPmax", d, 14);
  o.ParamWord("SPmin", d, 15);
  o.ParamWord("BlokValue", d, 17);
  o.ParamByte("Blok", d, 16);
  o.ParamByte("DlyMax", d, 18);
  o.ParamByte("DlyMin", d, 19);
}

void WriteCnt(VxLines& o, const TBaseDevice& d) {
  o.RefPairLines("Input", d, 0);
  o.RefPairLines("Reset", d, 1);
  o.ParamWord("CntLimit", d, 4);
  o.ParamWord("Time", d, 5);
}

void WriteGnr(VxLines& o, const TBaseDevice& d) {
  o.ParamWord("LowTime", d, 2);
  o.ParamWord("HighTime", d, 3);
  o.RefPairLines("Enabled", d, 0);
}

void WriteOdv(VxLines& o, const TBaseDevice& d) {
  o.ParamWord("Time", d, 2);
  o.RefPairLines("Input", d, 0);
}

// The value of each component is packed into a bit when it is above zero, with the lowest index in
// bit 0. For example, with 10 components, byte 0 holds components 0 to 7 and byte 1 holds 8 and 9
// in bits 0 and 1. With 8 components there are still two bytes, the second one 0, matching
// BitSize. Names are not checked.
void WriteBit(VxLines& o, const TBaseDevice& d) {
  int64_t n = N(d);
  o.ConstWord("ValCount", n);
  // As many bytes as the object's RAM area holds (n div 8 + 1).
  for (int64_t byte = 0; byte <= n / 8; ++byte) {
    int64_t v = 0;
    for (int64_t bit = 0; bit < 8 && byte * 8 + bit < n; ++bit)
      if (CompValue(d.Comps[static_cast<size_t>(byte * 8 + bit)]) > 0) v |= int64_t{1} << bit;
    o.ConstByte("", v);
  }
}

// Each component is checked against its own name, so the name check always passes; only the values
// matter. The count comes first.
void WriteByte(VxLines& o, const TBaseDevice& d) {
  o.ConstWord("ValCount", N(d));
  for (size_t i = 0; i < d.Comps.size(); ++i) o.ParamByte(d.Comps[i].Name, d, i);
}

void WriteWord(VxLines& o, const TBaseDevice& d) {
  o.ConstWord("ValCount", N(d));
  for (size_t i = 0; i < d.Comps.size(); ++i) o.ParamWord(d.Comps[i].Name, d, i);
}

// Registered with oramLine false, so it writes its ORAM line itself, with no comments on any line.
// Components are taken in the fixed order below without name checks. Components 0 and 1 end the
// object as reference pairs: address word, then number word.
void WriteMdta(VxLines& o, const TBaseDevice& d) {
  // Plain data lines without comments; every number carries its "0x" so the
  // assembler reads it as hexadecimal.
  auto word = [&](int64_t v) { o.Line("DW", "0x" + HexMin(v, 4)); };
  auto byte = [&](int64_t v) { o.Line("DB", "0x" + HexMin(v, 2)); };
  auto val = [&](size_t i) { return CompValue(AnyComp(d, i)); };
  o.Line("DW", "ORAM_" + Hex4(d.Addr));
  word(val(6));
  word(val(7));
  for (size_t i : {9, 10, 11, 13, 8, 14}) byte(val(i));
  for (size_t i : {12, 15, 16, 17, 18}) word(val(i));
  for (size_t i : {0, 1}) {
    const TDevComp& c = AnyComp(d, i);
    word(RefAddrValue(c));
    word(c.RefNum);
  }
}

// Components 0, 1 and 2 hold how many TrigRes, Suspend and lettered Input references follow the
// fixed components. For example, with F fixed components and counts 2, 1 and 1, TrigRes is at F
// and F+1, Suspend at F+2, and Input at F+3.
void WriteMchb(VxLines& o, const TBaseDevice& d) {
  o.ParamWord("Channel1", d, 14);
  o.ParamWord("Channel2", d, 15);
  o.ParamByte("Blok", d, 11);
  o.ParamByte("TimeStart", d, 12);
  o.ParamByte("TimeStop", d, 13);
  // The flags byte twice, so that the eight bytes keep the words aligned.
  o.ParamByte("Flags", d, 16);
  o.ParamByte("Flags", d, 16);
  o.ParamByte("TrigresNum", d, 0);
  o.ParamByte("SuspNum", d, 1);
  o.ParamByte("InputNum", d, 2);
  // These three exist, because the ParamByte calls above have already checked indexes 0 to 2. A
  // negative count stops the translation, after the fixed lines are already in the output.
  int64_t t = CompValue(d.Comps[0]), s = CompValue(d.Comps[1]), n = CompValue(d.Comps[2]);
  if (t < 0 || s < 0 || n < 0) ThrowFormatError("TrigRes", "");
  // The added inputs follow all fixed components of the type.
  static const size_t kFixed = FindDecl("MCHB")->comps.size();
  size_t at = kFixed;
  for (int64_t k = 0; k < t; ++k) o.RefPairLines("TrigRes", d, at++);
  for (int64_t k = 0; k < s; ++k) o.RefPairLines("Suspend", d, at++);
  for (int64_t k = 0; k < n; ++k) o.RefLetteredLines("Input", d, at++);
}

void WritePdra(VxLines& o, const TBaseDevice& d) {
  o.RefPairLines("Set", d, 0);
  o.RefPairLines("Current", d, 1);
  static const char* kWords[] = {"TimeMin", "TimeMax", "Kprop", "Kdiff", "dVmax", "ResDiv", "ZeroZone"};
  // The seven parameter words are components 7 to 13, in this order.
  for (size_t k = 0; k < 7; ++k) o.ParamWord(kWords[k], d, 7 + k);
}

void WriteOin(VxLines& o, const TBaseDevice& d) { o.ParamWord("NetAddress", d, 8); }

// Inputs 00 to 07 are components 0 to 7, and the network address is component 8.
void WriteOout(VxLines& o, const TBaseDevice& d) {
  o.ParamWord("NetAddress", d, 8);
  for (unsigned k = 0; k < 8; ++k) o.RefAddrLine("Input " + Hex2(k), d, k);
  for (unsigned k = 0; k < 8; ++k) o.RefNumLine("Input " + Hex2(k), d, k);
}

void WriteVx30Sys(VxLines& o, const TBaseDevice& d) { o.ParamWord("NetAdr", d, 5); }

void WriteNothing(VxLines&, const TBaseDevice&) {}

// Component 2 does double duty: its value is the position, and its name is the display text. There
// is no ORAM line, because the module is registered without one.
void WriteLcd(VxLines& o, const TBaseDevice& d) {
  const TDevComp& text = AnyComp(d, 2);
  o.ConstByte("Pos", CompValue(text));
  o.ParamByte("Count", d, 3);
  o.RefAddrLine("Enable", d, 0);
  o.RefAddrLine("Data", d, 1);
  o.RefNumLine("Enable", d, 0);
  o.RefNumLine("Data", d, 1);
  // The display text: at most 142 characters before the closing quote.
  std::string line = "        DB   \"" + text.Name;
  // The prefix takes 14 characters, so at most 128 characters of text survive, and with the quote
  // the line is at most 143 long.
  if (line.size() > 142) line.resize(142);
  o.Raw(line + "\"");
}

void WriteI7017(VxLines& o, const TBaseDevice& d) {
  o.ParamWord("DipNetAddress", d, 10);
  o.ParamByte("Enable", d, 11);
  o.ParamByte("ComPort", d, 12);
  o.ParamByte("Flags", d, 13);
}

// For example, 34 components give 32 inputs and 32 / 16 + 2 = 4. BitSize of 10 components is 10 /
// 8 + 1 = 2.
int64_t AlmSize(const TBaseDevice& d) { return (N(d) - 2) / 16 + 2; }
int64_t BitSize(const TBaseDevice& d) { return N(d) / 8 + 1; }

// Built once, on the first call, by a local static initializer. std::less<> lets find take a
// string_view without building a string. Some writers serve two types (AND and OR, ODV and DLY).
// Only I7017 runs in the MCU cycle, and OIN, I7017 and OOUT are the only types with a channel.
const std::map<std::string, std::unique_ptr<VXMModule>, std::less<>>& Translators() {
  static const auto table = [] {
    std::map<std::string, std::unique_ptr<VXMModule>, std::less<>> t;
    auto add = [&](const char* type, int oram, SizeFn size, int cycle, int channel, WriteFn w, bool oramLine = true) {
      t.emplace(type, std::make_unique<VxModule>(oram, size, cycle, channel, w, oramLine));
    };
    add("ALM", kOramWords, AlmSize, kCycleMain, kChannelNone, WriteAlm);
    add("AND", kOramBit, nullptr, kCycleMain, kChannelNone, WriteAnd);
    add("OR", kOramBit, nullptr, kCycleMain, kChannelNone, WriteAnd);
    add("ANDOR", kOramWords, nullptr, kCycleMain, kChannelNone, WriteAndor);
    add("BTN", kOramWords, nullptr, kCycleMain, kChannelNone, WriteBtn);
    add("TRIG", kOramBit, nullptr, kCycleMain, kChannelNone, WriteTrig);
    add("OPER", kOramWords, nullptr, kCycleMain, kChannelNone, WriteOper);
    add("SCLA", kOramWords, nullptr, kCycleMain, kChannelNone, WriteScla);
    add("CNT", kOramWords, nullptr, kCycleMain, kChannelNone, WriteCnt);
    add("GNR", kOramWords, nullptr, kCycleMain, kChannelNone, WriteGnr);
    add("ODV", kOramWords, nullptr, kCycleMain, kChannelNone, WriteOdv);
    add("DLY", kOramWords, nullptr, kCycleMain, kChannelNone, WriteOdv);
    add("BIT", kOramBytes, BitSize, kCycleMain, kChannelNone, WriteBit);
    add("BYTE", kOramBytes, N, kCycleMain, kChannelNone, WriteByte);
    add("WORD", kOramWords, N, kCycleMain, kChannelNone, WriteWord);
    add("MDTA", kOramWords, nullptr, kCycleMain, kChannelNone, WriteMdta, false);
    add("MCHB", kOramWords, nullptr, kCycleMain, kChannelNone, WriteMchb);
    add("PDRA", kOramWords, nullptr, kCycleMain, kChannelNone, WritePdra);
    add("OIN", kOramWords, nullptr, kCycleMain, kChannelIn, WriteOin);
    add("OOUT", kOramWords, nullptr, kCycleMain, kChannelOut, WriteOout);
    add("VX30SYS", kOramWords, nullptr, kCycleMain, kChannelNone, WriteVx30Sys);
    add("RTC", kOramWords, nullptr, kCycleMain, kChannelNone, WriteNothing);
    add("LCD", kOramWords, nullptr, kCycleMain, kChannelNone, WriteLcd, false);
    add("I7017", kOramWords, nullptr, kCycleMcu, kChannelIn, WriteI7017);
    return t;
  }();
  return table;
}

}  // namespace

// The pointer points into the static map and is never to be deleted.
const VXMModule* FindTranslator(std::string_view devType) {
  const auto& t = Translators();
  auto it = t.find(devType);
  return it == t.end() ? nullptr : it->second.get();
}

// Sorted, because the map keeps its keys in order.
std::vector<std::string> TranslatedTypes() {
  std::vector<std::string> out;
  for (const auto& [type, module] : Translators()) out.push_back(type);
  return out;
}

}  // namespace mv
