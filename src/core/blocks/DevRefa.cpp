/*
 * Reads and writes the body of a REFA block: a line holding the module name after '=', the input
 * and output counts, then one reference line per input and one value line per output. Each input
 * line's name comes from the text after "//". Each output line's trailing comment carries its
 * number, access and name, and a regular expression compiled once parses it. Components are laid
 * out inputs first, then outputs, and ReadBody, WriteBody and the counts all depend on that order.
 */
#include "DevRefa.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "../text/Str.h"

namespace mv {
namespace {

// The comment of an output line: "//" number ";" access ";" name.
class OutputLinePattern {
 public:
  // If compilation fails, code_ stays null and Match reports no match for every line, so outputs
  // then keep only their values.
  OutputLinePattern() {
    int err = 0;
    PCRE2_SIZE off = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R"(\s*\/\/(\w*);(\d*);(.*))"), PCRE2_ZERO_TERMINATED, 0, &err,
                          &off, nullptr);
  }
  ~OutputLinePattern() { pcre2_code_free(code_); }
  bool Match(std::string_view s, std::string groups[3]) const {
    if (!code_) return false;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code_, nullptr);
    // rc is the number of captured pairs plus one, so 4 or more means all three groups matched;
    // e.g. "//1A;0;Pump" gives "1A", "0" and "Pump".
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), 0, 0, md, nullptr);
    bool ok = rc >= 4;
    if (ok) {
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      // Group g+1 starts at ovector[2(g+1)] and ends at ovector[2(g+1)+1]; that slice is copied
      // into groups[g].
      for (int g = 0; g < 3; ++g) groups[g] = std::string(s.substr(ov[2 * (g + 1)], ov[2 * (g + 1) + 1] - ov[2 * (g + 1)]));
    }
    pcre2_match_data_free(md);
    return ok;
  }

 private:
  pcre2_code* code_ = nullptr;
};

}  // namespace

void TDevRefa::ReadBody(TokenReader& r) {
  auto first = r.NextLine();
  auto eq = first.find('=');
  // Without an '=' the module name is empty.
  LinkModuleName = eq == std::string_view::npos ? std::string() : std::string(first.substr(eq + 1));
  LinkInputCount = static_cast<uint16_t>(r.CountWithinBody(r.NextWord()));
  LinkOutputCount = static_cast<uint16_t>(r.CountWithinBody(r.NextWord()));
  InitComponents(static_cast<size_t>(LinkInputCount) + LinkOutputCount);
  for (size_t i = 0; i < LinkInputCount; ++i) {
    TDevComp& c = Comps[i];
    c.IsInp = 1;
    ReadRef(r, c);
    auto rest = r.RestOfLine();
    auto p = rest.find("//");
    if (p != std::string_view::npos) c.Name = CutName(rest.substr(p + 2));
  }
  // Built on the first call and shared by every later ReadBody.
  static const OutputLinePattern pattern;
  for (size_t i = LinkInputCount; i < Comps.size(); ++i) {
    TDevComp& c = Comps[i];
    c.IsVar = 1;
    ReadVal(r, c);
    std::string g[3];
    if (pattern.Match(Trim(r.RestOfLine()), g)) {
      // The number is read as hex and only its low byte is kept, e.g. "1FF" gives 0xFF. An output
      // whose access is 0 is marked initiated.
      c.Num = static_cast<uint8_t>(HexToWord(g[0]) & 0xFF);
      c.Access = static_cast<uint8_t>(IntOr(g[1]));
      c.Name = CutName(g[2]);
      c.Initiated = c.Access == 0 ? 1 : 0;
    }
  }
}

void TDevRefa::WriteBody(std::string& out) const {
  out += "//LinkModuleName=" + LinkModuleName + kCrLf;
  // Clamping keeps a stored input count larger than the components from making the outnum count
  // wrap below zero.
  size_t inputs = std::min<size_t>(LinkInputCount, Comps.size());
  WriteCountLine(out, "inpnum=", inputs);
  WriteCountLine(out, "outnum=", Comps.size() - inputs);
  for (size_t i = 0; i < inputs; ++i) {
    out += RefText(i) + " //" + Comps[i].Name + kCrLf;
  }
  for (size_t i = inputs; i < Comps.size(); ++i) {
    const TDevComp& c = Comps[i];
    out += ValText(c) + " //" + HexTrim(c.Num) + ";" + HexTrim(c.Access) + ";" + c.Name + kCrLf;
  }
}

ListContent TDevRefa::ShowOutputs(bool hexMode) const {
  ListContent lc = TBaseDevice::ShowOutputs(hexMode);
  AddMenu(lc, {{"Редактор входов/выходов", "Alt+V", ListCmd::RefaEditor, ListAsk::RefaEditor}});
  return lc;
}

void TDevRefa::CopyTypeState(const TBaseDevice& src) {
  if (auto* s = dynamic_cast<const TDevRefa*>(&src)) {
    LinkModuleName = s->LinkModuleName;
    LinkInputCount = s->LinkInputCount;
    LinkOutputCount = s->LinkOutputCount;
  }
}

}  // namespace mv
