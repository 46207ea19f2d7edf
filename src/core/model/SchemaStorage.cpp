/*
 * Holds a project's schemas in memory and reads and writes them as the ".sch" XML text. Parse
 * turns each s element into a TslSchema, with coordinates and sizes clamped and out-of-range
 * addresses skipped. DropDangling then removes what the project no longer has; Load runs both
 * steps in that order. Text applies the same filters again while writing, so a schema edited after
 * loading never writes bricks or lines whose blocks, groups or components are gone. Bytes that
 * could not be parsed are kept and written back only while the storage holds no schema.
 */
#include "SchemaStorage.h"

#include <algorithm>
#include <pugixml.hpp>
#include <set>
#include <unordered_map>

#include "../platform/Fs.h"
#include "../text/Str.h"
#include "../text/XmlOut.h"
#include "Project.h"

namespace mv {

// Returns the first brick with that address; -1 when none has it.
int32_t TslSchema::BrickOf(uint16_t addr) const {
  for (size_t i = 0; i < Bricks.size(); ++i)
    if (Bricks[i].Addr == addr) return static_cast<int32_t>(i);
  return -1;
}

namespace {

// A text of blanks and line ends alone (a blank comment, an empty mask list
// written on several lines) is kept as it was written.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// Only the fields the file stores are compared; Width, Height, pins, marks and selection are left
// out.
bool SameBrickLayout(const TslBrick& a, const TslBrick& b) {
  return a.Addr == b.Addr && a.Left == b.Left && a.Top == b.Top && a.UsePinFilter == b.UsePinFilter &&
         a.UseGlobalPinFilter == b.UseGlobalPinFilter && a.PinIncl == b.PinIncl && a.PinExcl == b.PinExcl;
}

bool SameLineLayout(const TslLine& a, const TslLine& b) {
  return a.OutAddr == b.OutAddr && a.OutComp == b.OutComp && a.InAddr == b.InAddr && a.InComp == b.InComp &&
         a.Points == b.Points;
}

// With four iterators std::equal also returns false when the two lists differ in length.
template <class T, class Same>
bool SameList(const std::vector<T>& a, const std::vector<T>& b, Same same) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

}  // namespace

bool TslSchema::operator==(const TslSchema& o) const {
  return GroupId == o.GroupId && Alias == o.Alias && Width == o.Width && Height == o.Height &&
         DoubleBuffered == o.DoubleBuffered && Printable == o.Printable && Comments == o.Comments &&
         SameList(Bricks, o.Bricks, SameBrickLayout) && SameList(Lines, o.Lines, SameLineLayout);
}

// The returned reference becomes invalid after a later Add or RemoveAt reallocates or shifts
// Items.
TslSchema& TslSchemaStorage::Add() { return Items.emplace_back(); }

void TslSchemaStorage::RemoveAt(size_t index) {
  // An index past the end is ignored.
  if (index < Items.size()) Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(index));
}

// Returns the first schema of the group, so a duplicate group after it is never found.
int32_t TslSchemaStorage::FindByGroup(int32_t groupId) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].GroupId == groupId) return static_cast<int32_t>(i);
  return -1;
}

TslSchema* TslSchemaStorage::ByGroup(int32_t groupId) {
  int32_t i = FindByGroup(groupId);
  return i < 0 ? nullptr : &Items[static_cast<size_t>(i)];
}

const TslSchema* TslSchemaStorage::ByGroup(int32_t groupId) const {
  int32_t i = FindByGroup(groupId);
  return i < 0 ? nullptr : &Items[static_cast<size_t>(i)];
}

const std::string* TslSchemaStorage::MarkOf(int32_t groupId) const {
  const TslSchema* s = ByGroup(groupId);
  return s ? &s->Alias : nullptr;
}

bool TslSchemaStorage::SetMark(int32_t groupId, const std::string& alias) {
  TslSchema* s = ByGroup(groupId);
  if (!s) return false;
  s->Alias = alias;
  return true;
}

bool TslSchemaStorage::Remove(int32_t groupId) {
  int32_t i = FindByGroup(groupId);
  if (i < 0) return false;
  RemoveAt(static_cast<size_t>(i));
  return true;
}

void TslSchemaStorage::Clear() {
  Items.clear();
  // Clearing also drops the kept unparsed bytes, so a cleared storage writes a new, empty file.
  unreadable_.clear();
  present_ = false;
}

// --- The file --------------------------------------------------------------

namespace {

// Positions and sizes are cut to a range far beyond any canvas (at most
// 6144 wide), so that sums of coordinates never overflow.
constexpr int32_t kMaxCoord = 1 << 20;
// A comment is at most as large as its dialog allows.
constexpr int32_t kMaxCommentSize = 30000;
constexpr int32_t kMaxFontSize = 1000;

// Expects lo <= hi; for example, Clamp(7000, 1024, 6144) gives 6144.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

int32_t IntAttr(const pugi::xml_node& n, const char* name) { return IntOr(n.attribute(name).value()); }
int32_t CoordAttr(const pugi::xml_node& n, const char* name) {
  return Clamp(IntAttr(n, name), -kMaxCoord, kMaxCoord);
}
// Only the exact text "1" is true; a missing attribute reads as empty, and so does "true" or "2",
// giving false.
bool FlagAttr(const pugi::xml_node& n, const char* name) { return std::string_view(n.attribute(name).value()) == "1"; }

// The reader turns CR LF inside texts into LF, and a character reference
// may give a byte the writer would not write; the program keeps CR LF as
// the multi-line fields give it.
std::string TextOf(const pugi::xml_node& n) {
  std::string_view t = n.text().get();
  std::string out;
  out.reserve(t.size());
  // Every line end becomes CR LF: "a\rb\r\nc\nd" becomes "a\r\nb\r\nc\r\nd". The CR LF pair is
  // consumed as one end.
  for (size_t i = 0; i < t.size(); ++i) {
    // A line end is CR LF whichever form it came in: a CR alone (from "&#13;")
    // would read back as LF.
    if (t[i] == '\r' || t[i] == '\n') {
      out += "\r\n";
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
      continue;
    }
    out += t[i];
  }
  XmlReplaceInvalid(out);
  return out;
}

// A stored canvas width below 1024 reads as 1024, none as 1280; the height
// is kept in 1024 to 6144 like the width.
int32_t CanvasSize(int32_t stored, int32_t def) {
  // A missing or non-positive value gives the default; for example, 800 becomes 1024, 7000 becomes
  // 6144, and 2000 is kept.
  if (stored <= 0) return def;
  return Clamp(stored, 1024, 6144);
}

TslSchema ReadSchema(const pugi::xml_node& s) {
  TslSchema sc;
  sc.GroupId = IntAttr(s, "groupid");
  sc.Width = CanvasSize(IntAttr(s, "sizex"), 1280);
  sc.Height = CanvasSize(IntAttr(s, "sizey"), 1024);
  sc.DoubleBuffered = FlagAttr(s, "dbuf");
  sc.Printable = FlagAttr(s, "prn");
  sc.Alias = TextOf(s.child("alias"));
  for (auto b : s.child("BRICKS").children("b")) {
    int32_t addr = IntAttr(b, "addr");
    // The range is checked before the cast to uint16_t, so a large or negative address is skipped
    // rather than wrapped onto another block.
    if (addr < 0 || addr >= kMaxBlocks) continue;
    TslBrick br;
    br.Addr = static_cast<uint16_t>(addr);
    br.Left = CoordAttr(b, "x");
    br.Top = CoordAttr(b, "y");
    br.UsePinFilter = FlagAttr(b, "upf");
    br.UseGlobalPinFilter = FlagAttr(b, "ugpf");
    br.PinIncl = TextOf(b.child("pinincl"));
    br.PinExcl = TextOf(b.child("pinexcl"));
    sc.Bricks.push_back(std::move(br));
  }
  for (auto c : s.child("COMMENTS").children("c")) {
    TslComment cm;
    cm.Left = CoordAttr(c, "x");
    cm.Top = CoordAttr(c, "y");
    // Sizes cannot go negative; alignment is held to the three values TslComment knows (0, 1 or
    // 2).
    cm.Width = Clamp(IntAttr(c, "sx"), 0, kMaxCommentSize);
    cm.Height = Clamp(IntAttr(c, "sy"), 0, kMaxCommentSize);
    // Colours and the character set are taken as written, without a range check.
    cm.Background = IntAttr(c, "bcg");
    cm.Alignment = Clamp(IntAttr(c, "alg"), 0, 2);
    cm.Font.Color = IntAttr(c, "fclr");
    cm.Font.Size = Clamp(IntAttr(c, "fsize"), -kMaxFontSize, kMaxFontSize);
    cm.Font.Charset = IntAttr(c, "fchs");
    cm.Font.Bold = FlagAttr(c, "fsbld");
    cm.Font.Italic = FlagAttr(c, "fsitl");
    cm.Font.Underline = FlagAttr(c, "fsund");
    cm.Font.StrikeOut = FlagAttr(c, "fsstr");
    cm.Font.Name = TextOf(c.child("fname"));
    cm.Caption = TextOf(c.child("cap"));
    // A blank caption is replaced by a fixed default caption text.
    if (IsBlank(cm.Caption)) cm.Caption = "Комментарий";
    sc.Comments.push_back(std::move(cm));
  }
  for (auto l : s.child("LINES").children("l")) {
    int32_t oa = IntAttr(l, "oa"), ia = IntAttr(l, "ia");
    int32_t oi = IntAttr(l, "oi"), ii = IntAttr(l, "ii");
    // Only the sign of the component indices is checked here; whether the components exist is left
    // to LineEndsFound against the project.
    if (oa < 0 || oa >= kMaxBlocks || ia < 0 || ia >= kMaxBlocks || oi < 0 || ii < 0) continue;
    TslLine ln;
    ln.OutAddr = static_cast<uint16_t>(oa);
    ln.OutComp = oi;
    ln.InAddr = static_cast<uint16_t>(ia);
    ln.InComp = ii;
    for (auto pt : l.children("lp")) ln.Points.push_back({CoordAttr(pt, "x"), CoordAttr(pt, "y")});
    sc.Lines.push_back(std::move(ln));
  }
  return sc;
}

bool HasComp(const TProject& p, uint16_t addr, int32_t comp, bool input) {
  const TBaseDevice* d = p.Dev(addr);
  // Returns false for a missing block or an index outside its Comps. Inputs are told apart by
  // IsInp and outputs by IsVar.
  if (!d || comp < 0 || static_cast<size_t>(comp) >= d->Comps.size()) return false;
  const TDevComp& c = d->Comps[static_cast<size_t>(comp)];
  return input ? c.IsInp != 0 : c.IsVar != 0;
}

// A line stays when both its ends are on the schema: a brick of the block,
// and the block has such an input or output.
bool LineEndsFound(const TProject& p, const std::set<uint16_t>& onSchema, const TslLine& l) {
  // Both addresses must be in the given set, and the output end must be a variable while the input
  // end is an input.
  return onSchema.count(l.OutAddr) && onSchema.count(l.InAddr) && HasComp(p, l.OutAddr, l.OutComp, false) &&
         HasComp(p, l.InAddr, l.InComp, true);
}

// The bricks a schema keeps: those of existing blocks, one per block.
std::set<uint16_t> KeptBricks(const TProject& p, const TslSchema& s) {
  // Being a set, a block that has two bricks appears once, and the schema's brick order is not
  // kept.
  std::set<uint16_t> out;
  for (const auto& b : s.Bricks)
    if (p.Dev(b.Addr)) out.insert(b.Addr);
  return out;
}

void Flag(XmlOut& x, const char* name, bool on) {
  // Only a set flag is written; FlagAttr reads the missing attribute as false, so both values
  // survive a round trip.
  if (on) x.Attr(name, "1");
}

void WriteSchema(XmlOut& x, const TProject& p, const TslSchema& s) {
  x.Open("s");
  x.Attr("groupid", DecStr(s.GroupId));
  x.Attr("sizex", DecStr(s.Width));
  x.Attr("sizey", DecStr(s.Height));
  Flag(x, "dbuf", s.DoubleBuffered);
  Flag(x, "prn", s.Printable);
  x.TextElement("alias", s.Alias);
  // kept leaves out bricks of missing blocks; written makes only the first brick of an address
  // reach the file, the same choice DropDangling makes.
  std::set<uint16_t> kept = KeptBricks(p, s);
  std::set<uint16_t> written;
  x.Open("BRICKS");
  for (const auto& b : s.Bricks) {
    if (!kept.count(b.Addr) || !written.insert(b.Addr).second) continue;
    x.Open("b");
    x.Attr("addr", DecStr(b.Addr));
    x.Attr("x", DecStr(b.Left));
    x.Attr("y", DecStr(b.Top));
    Flag(x, "upf", b.UsePinFilter);
    Flag(x, "ugpf", b.UseGlobalPinFilter);
    x.TextElement("pinincl", b.PinIncl);
    x.TextElement("pinexcl", b.PinExcl);
    x.Close();
  }
  x.Close();
  x.Open("COMMENTS");
  // Comments refer to no blocks, so every one is written.
  for (const auto& c : s.Comments) {
    x.Open("c");
    x.Attr("x", DecStr(c.Left));
    x.Attr("y", DecStr(c.Top));
    x.Attr("sx", DecStr(c.Width));
    x.Attr("sy", DecStr(c.Height));
    x.Attr("bcg", DecStr(c.Background));
    x.Attr("alg", DecStr(c.Alignment));
    x.Attr("fclr", DecStr(c.Font.Color));
    x.Attr("fsize", DecStr(c.Font.Size));
    x.Attr("fchs", DecStr(c.Font.Charset));
    Flag(x, "fsbld", c.Font.Bold);
    Flag(x, "fsitl", c.Font.Italic);
    Flag(x, "fsund", c.Font.Underline);
    Flag(x, "fsstr", c.Font.StrikeOut);
    x.TextElement("fname", c.Font.Name);
    x.TextElement("cap", c.Caption);
    x.Close();
  }
  x.Close();
  x.Open("LINES");
  for (const auto& l : s.Lines) {
    // Lines are checked against the bricks that were written, so a line ending at a dropped brick,
    // or at a missing component, disappears with it.
    if (!LineEndsFound(p, kept, l)) continue;
    x.Open("l");
    x.Attr("oa", DecStr(l.OutAddr));
    x.Attr("oi", DecStr(l.OutComp));
    x.Attr("ia", DecStr(l.InAddr));
    x.Attr("ii", DecStr(l.InComp));
    for (const auto& pt : l.Points) {
      x.Open("lp");
      x.Attr("x", DecStr(pt.x));
      x.Attr("y", DecStr(pt.y));
      x.Close();
    }
    x.Close();
  }
  x.Close();
  // Closes the s element opened at the start; each Open above has a matching Close.
  x.Close();
}

}  // namespace

bool TslSchemaStorage::Parse(std::string_view text) {
  Clear();
  // Set before any check, so Present() is true even for text that turns out unreadable.
  present_ = true;
  auto keepBytes = [&] {
    // Stores a copy, because text is only a view and may not outlive this call.
    unreadable_ = std::string(text);
    return false;
  };
  if (text.find('\0') != std::string_view::npos) return keepBytes();
  pugi::xml_document doc;
  // The file is Windows-1251: its bytes pass through the reader unchanged.
  auto res = doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!res) return keepBytes();
  auto schemas = doc.child("root").child("SCHEMAS");
  // A parsed document without root/SCHEMAS is also kept byte for byte. An empty SCHEMAS element
  // parses as true with no schemas.
  if (!schemas) return keepBytes();
  for (auto s : schemas.children("s")) Items.push_back(ReadSchema(s));
  return true;
}

void TslSchemaStorage::DropDangling(const TProject& p) {
  std::set<int32_t> groups;
  std::vector<TslSchema> kept;
  for (auto& s : Items) {
    // Schemas of unknown groups are dropped, and so is any later schema of a group already seen;
    // the survivors keep their order.
    if (!p.Groups.Find(s.GroupId) || !groups.insert(s.GroupId).second) continue;
    std::set<uint16_t> bricks;
    std::vector<TslBrick> keptBricks;
    for (auto& b : s.Bricks)
      if (p.Dev(b.Addr) && bricks.insert(b.Addr).second) keptBricks.push_back(std::move(b));
    s.Bricks = std::move(keptBricks);
    // Lines are checked against the bricks just kept, not the original list.
    std::erase_if(s.Lines, [&](const TslLine& l) { return !LineEndsFound(p, bricks, l); });
    kept.push_back(std::move(s));
  }
  Items = std::move(kept);
}

bool TslSchemaStorage::Load(std::string_view text, const TProject& p) {
  // DropDangling runs even when parsing failed; it then has no items to filter, and the kept bytes
  // stay untouched.
  bool ok = Parse(text);
  DropDangling(p);
  return ok;
}

std::string TslSchemaStorage::Text(const TProject& p) const {
  // The unparsed bytes win only while no schema exists; once a schema is added, a fresh file
  // replaces them.
  if (Items.empty() && !unreadable_.empty()) return unreadable_;
  std::string out;
  XmlOut x(out);
  // The encoding is declared as windows-1251 because the text bytes are written just as Parse
  // passed them through.
  x.Declaration("windows-1251");
  x.Open("root");
  x.Open("SCHEMAS");
  std::set<int32_t> groups;
  for (const auto& s : Items)
    if (p.Groups.Find(s.GroupId) && groups.insert(s.GroupId).second) WriteSchema(x, p, s);
  x.Close();
  x.Close();
  return out;
}

bool TslSchemaStorage::LoadFromFile(const std::string& path, const TProject& p) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    // A file that cannot be read leaves the storage cleared, with Present() false.
    Clear();
    return false;
  }
  return Load(text, p);
}

bool TslSchemaStorage::SaveToFile(const std::string& path, const TProject& p) const {
  return WriteFileAtomic(path, Text(p));
}

}  // namespace mv
