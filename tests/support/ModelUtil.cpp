/*
 * Builds blocks and projects for tests and turns them into comparable text. Add and ReadFromBody
 * create blocks through the factory, either as the dialog would or from a block's text. Body and
 * the two Dump overloads render a block or a whole project as one string, so that two projects can
 * be checked for equality. MakeChainProject relies on Add placing the blocks at addresses 0 to
 * bricks-1, because it edits them by those addresses afterwards.
 */
#include "ModelUtil.h"

#include <initializer_list>
#include <string_view>

#include "project/Factory.h"
#include "text/Str.h"

namespace mv::test {

TBaseDevice* Add(TProject& p, const std::string& type, const std::string& name, const std::string& tag) {
  auto r = CreateBlockAsDialog(p, type, name, tag, 0);
  // A refused creation (created false) yields nullptr instead of a block.
  return r.created ? p.Edit(r.addr) : nullptr;
}

std::string Body(const TBaseDevice& d) {
  std::string text;
  d.WriteText(text);
  // Drops everything up to and including the first newline. Text without one comes back whole,
  // since npos + 1 wraps to 0.
  return text.substr(text.find('\n') + 1);
}

TBaseDevice* ReadFromBody(TProject& p, const std::string& type, const std::string& body, unsigned addr,
                          const std::string& nameLine) {
  // Header line, then the body, then a closing "." line, all with CRLF endings.
  std::string text = "~" + Hex4(addr) + ":0000 " + type + " " + nameLine + "\r\n" + body + ".\r\n";
  // The table is reserved up to addr + 1 and the slot is taken before ReadBlock fills it.
  p.Reserve(addr + 1);
  p.Take(addr);
  // The text must outlive the reading only; blocks copy what they keep.
  TokenReader r(text, text.find('\n') + 1);
  return ReadBlock(p, r, addr, 0, nameLine, type);
}

std::string Dump(const TBaseDevice& d) {
  // Appended piece by piece: the fuzz targets dump whole projects per input.
  std::string s;
  // The capacity is a guess of 128 bytes for the header and 128 per component; it only saves
  // reallocations.
  s.reserve(128 + d.Comps.size() * 128);
  // Appends each view in turn, so no temporary strings are built by concatenation.
  auto put = [&s](std::initializer_list<std::string_view> parts) {
    for (std::string_view x : parts) s.append(x);
  };
  auto dec = [](int64_t v) { return DecStr(v); };
  put({"~", Hex4(d.Addr), ":", Hex4(d.Order), " ", d.DevType, " [", d.TagName, "]", d.Name, " |", d.Descr, "|",
       d.GroupStr, "| thread ", dec(d.ComThread), "\n", "cmd{", d.CmdList, "}\n"});
  for (size_t i = 0; i < d.Comps.size(); ++i) {
    const auto& c = d.Comps[i];
    put({dec(static_cast<int64_t>(i)), " ", c.Name, " inp", dec(c.IsInp), " var", dec(c.IsVar), " num", dec(c.Num),
         " acc", dec(c.Access), " ini", dec(c.Initiated), " type", dec(c.Type), " val[", c.Value, "] ref",
         Hex4(c.RefAddr), ".", Hex2(c.RefNum), c.Invertor ? "~" : "", " tag", dec(c.IsTag), "/", dec(c.TagAccess), "/",
         dec(c.TagSaveable), "/", dec(c.TagExtType), "/", c.OpcTagName(), " arc", dec(c.TagArcId), " mes",
         dec(c.TagMesId), "/", dec(c.TagMesUseText), "/", c.TagMesText(), "/", c.TagMesPlace(), "\n"});
  }
  // The block's own text body goes last, so anything kept only in the body also shows up in the
  // comparison.
  s += Body(d);
  return s;
}

std::string Dump(const TProject& p) {
  const auto& S = p.Settings;
  // The settings line puts Com1General and UseCrc8 together as two flag characters: g or -, then c
  // or -.
  std::string s = S.ProjectName + "|" + S.ModuleName + "|" + DecStr(S.PlatformId) + "|" + S.Cycle + "|" + S.IpAddr + ":" +
                  DecStr(S.IpPort) + "/" + S.IpMask + "|" + (S.Com1General ? "g" : "-") + (S.UseCrc8 ? "c" : "-");
  for (const auto& b : S.ComBaud) s += "|" + b;
  for (int v : S.ComParity) s += "|" + DecStr(v);
  for (int v : S.ComStop) s += "|" + DecStr(v);
  // Exactly three thread entries are read, so ThreadCycle and ThreadTimeout must hold at least
  // three each.
  for (int k = 0; k < 3; ++k) s += "|" + S.ThreadCycle[k] + "," + S.ThreadTimeout[k];
  // The slot count comes from DeviceCount, while the loop below skips null table entries, so free
  // slots still show in the dump.
  s += "|" + DecStr(S.VxNetAddr) + "\nslots " + DecStr(static_cast<int64_t>(p.DeviceCount())) + "\n";
  for (const TBaseDevice* d : p.Blocks())
    if (d) s += Dump(*d);
  for (const auto& g : p.Groups.items)
    s += "group " + DecStr(g.Id) + " " + DecStr(g.ParentId) + " " + g.Name + " " + g.Masks + " " + g.Marks + "\n";
  for (const auto& a : p.Archives.items)
    s += "arc " + DecStr(a.ArcId) + " " + a.Name + " " + DecStr(a.Period) + " " + DecStr(a.Size) + " " + a.Description + "\n";
  for (const auto& m : p.Messages.items)
    s += "mes " + DecStr(m.MesId) + " " + m.Name + " " + DecStr(m.Alarm) + " " + DecStr(m.ClbInp) + " " +
         DecStr(m.ClfAck) + " " + DecStr(m.EventType) + " " + DecStr(m.EventVal) + "\n";
  return s;
}

void MakeChainProject(TProject& p, int bricks, int secondInputs) {
  // Replaces every existing group with the single group 1.
  p.Groups.items = {{1, 0, "All", "B*", ""}};
  for (int i = 0; i < bricks; ++i) Add(p, "AND", "B" + DecStr(i));
  for (int i = 1; i < bricks; ++i) {
    TBaseDevice* d = p.Edit(static_cast<unsigned>(i));
    // Comps[1] is input 00; it reads output 0 of the previous block.
    d->Comps[1].RefAddr = static_cast<uint16_t>(i - 1);
    d->Comps[1].RefNum = 0;
    if (i >= bricks - secondInputs) {
      // A multiplicative hash in 32-bit arithmetic, shifted by 8 and taken modulo i - 1, picks an
      // address at least two blocks back. For i = 5: 5 * 2654435761 mod 2^32 is 387276917, >> 8
      // gives 1512800, % 4 gives 0, so block 5 reads block 0. i - 1 must not be zero, so
      // secondInputs must stay below bricks - 1.
      d->Comps[2].RefAddr = static_cast<uint16_t>((static_cast<uint32_t>(i) * 2654435761u >> 8) % static_cast<uint32_t>(i - 1));
      d->Comps[2].RefNum = 0;
    }
  }
}

// Only the first "%PROGID=" is removed, from its start up to the newline; the newline itself is
// kept. "a\r\n%PROGID=7\r\nb" becomes "a\r\n\nb". Without a newline after it, the rest of the text
// goes.
std::string WithoutProgId(const std::string& zivText) {
  auto b = zivText.find("%PROGID=");
  if (b == std::string::npos) return zivText;
  auto e = zivText.find('\n', b);
  return zivText.substr(0, b) + (e == std::string::npos ? std::string() : zivText.substr(e));
}

}  // namespace mv::test
