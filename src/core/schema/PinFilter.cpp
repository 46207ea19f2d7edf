#include "PinFilter.h"

#include <pugixml.hpp>

#include "../platform/Fs.h"
#include "../platform/ProgramFolder.h"
#include "../text/Mask.h"
#include "../text/Str.h"
#include "../text/XmlOut.h"

namespace mv {

namespace {

// A text of blanks and line ends alone (a blank comment, an empty mask list
// written on several lines) is kept as it was written.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

bool AnyMatches(std::string_view name, std::string_view list) {
  for (auto line : SplitLines(list)) {
    std::string_view mask = TrimView(line);
    if (!mask.empty() && MatchMask(name, mask)) return true;
  }
  return false;
}

bool HasMasks(std::string_view list) {
  for (auto line : SplitLines(list))
    if (!IsBlank(line)) return true;
  return false;
}

// The reader turns CR LF inside texts into LF, and a character reference
// may give a byte the writer would not write; the lists keep CR LF.
std::string TextOf(const pugi::xml_node& n) {
  std::string_view t = n.text().get();
  std::string out;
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

constexpr const char* kFile = "cfg/mv_sl_gpf.dat";

}  // namespace

bool PinPasses(std::string_view name, std::string_view incl, std::string_view excl) {
  if (AnyMatches(name, excl)) return false;
  return !HasMasks(incl) || AnyMatches(name, incl);
}

bool TslGlobalPinFilter::NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return UpperText(a) < UpperText(b);
}

const TslGlobalPinFilterRec* TslGlobalPinFilter::Find(std::string_view type) const {
  auto it = table_.find(std::string(type));
  return it == table_.end() ? nullptr : &it->second;
}

TslGlobalPinFilterRec& TslGlobalPinFilter::Edit(std::string_view type) {
  return table_.try_emplace(std::string(type)).first->second;
}

std::string TslGlobalPinFilter::Write() const {
  std::string out;
  XmlOut x(out);
  x.Declaration("windows-1251");
  x.Open("root");
  for (const auto& [type, rec] : table_) {
    x.Open("gpf");
    x.Text(type);
    x.TextElement("pinincl", rec.PinIncl);
    x.TextElement("pinexcl", rec.PinExcl);
    x.Close();
  }
  x.Close();
  return out;
}

bool TslGlobalPinFilter::Read(std::string_view text) {
  table_.clear();
  if (text.find('\0') != std::string_view::npos) return false;
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8)) return false;
  for (auto e : doc.child("root").children()) {
    if (e.type() != pugi::node_element) continue;
    std::string type = Trim(TextOf(e));
    if (type.empty()) continue;
    TslGlobalPinFilterRec rec;
    rec.PinIncl = TextOf(e.child("pinincl"));
    rec.PinExcl = TextOf(e.child("pinexcl"));
    // The first entry of a type holds, as the table keeps one per type.
    table_.try_emplace(std::move(type), std::move(rec));
  }
  return true;
}

bool TslGlobalPinFilter::Load(const ProgramFolder& home) {
  std::string text;
  if (!ReadWholeFile(home.Find(kFile), text)) {
    table_.clear();
    return true;
  }
  return Read(text);
}

bool TslGlobalPinFilter::Save(const ProgramFolder& home) const {
  std::string path = home.Find(kFile);
  MakeDirs(DirName(path));
  return WriteFileAtomic(path, Write());
}

}  // namespace mv
