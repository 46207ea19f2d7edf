/*
 * Reads and writes the text of blocks whose components come from the type registry. Reading runs
 * the base header read, then CreateNew resets DevType and Comps from the declaration, then
 * ReadBody fills in values. ReadBody therefore relies on the declared number and order of
 * components. Generic devices read and write one generic line per component in order. Labelled
 * devices follow lines_, a list of BodyLines built with MakeLines and AddLines, each giving a
 * label, a kind and a component index. The same list drives both ReadBody and WriteBody, so a
 * block is written back in the order it was read.
 */
#include "DeclaredDevice.h"

#include <stdexcept>

#include "../text/Str.h"

namespace mv {

// Names longer than 128 characters are cut to 128.
std::string CutName(std::string_view s) { return std::string(s.substr(0, 128)); }

void WriteRefLine(std::string& out, const TBaseDevice& d, std::string_view label, size_t comp) {
  out += label;
  d.AppendRefText(out, comp);
  out += kCrLf;
}

void WriteValLine(std::string& out, const TBaseDevice& d, std::string_view label, size_t comp) {
  out += label;
  TBaseDevice::AppendValText(out, d.Comps[comp]);
  out += kCrLf;
}

void WriteNamedValLine(std::string& out, const TBaseDevice& d, size_t comp) {
  TBaseDevice::AppendValText(out, d.Comps[comp]);
  out += " //";
  out += d.Comps[comp].Name;
  out += kCrLf;
}

// The count is written as trimmed hex.
void WriteCountLine(std::string& out, std::string_view label, size_t count) {
  out += label;
  AppendHexTrim(out, static_cast<unsigned>(count));
  out += kCrLf;
}

// The text after "//" on the rest of the line becomes the name, matching the " //Name" that
// WriteNamedValLine writes. Without "//", the declared name is kept.
void ReadNamedVal(TokenReader& r, TDevComp& c) {
  TBaseDevice::ReadVal(r, c);
  auto rest = r.RestOfLine();
  auto p = rest.find("//");
  if (p != std::string_view::npos) c.Name = CutName(rest.substr(p + 2));
}

void TDeclaredDevice::CreateNew() { ApplyDecl(*this, Decl()); }

// The header must be read before CreateNew, and the body after it. Otherwise ReadBody would index
// components that do not exist yet.
void TDeclaredDevice::CreateFromText(TokenReader& r, std::string_view nameLine, uint16_t order, uint16_t addr) {
  TBaseDevice::CreateFromText(r, nameLine, order, addr);
  CreateNew();
  ReadBody(r);
}

InitValueDialogKind TDeclaredDevice::InitValueDialog(int comp) const {
  if (comp >= 0 && static_cast<size_t>(comp) < Comps.size()) {
    const TDevComp& c = Comps[static_cast<size_t>(comp)];
    // Only outputs that are variables can have a dialog of the type's own, looked up by their
    // number.
    if (!c.IsInp && c.IsVar) {
      InitValueDialogKind own = OutputDialogOf(Decl(), c.Num);
      if (own != InitValueDialogKind::None) return own;
    }
  }
  return TBaseDevice::InitValueDialog(comp);
}

void TDeclaredDevice::WriteText(std::string& out) const {
  WriteHeader(out);
  WriteBody(out);
}

void TGenericDevice::ReadBody(TokenReader& r) {
  for (size_t i = 0; i < Comps.size(); ++i) ReadGenericComp(r, i);
}

void TGenericDevice::WriteBody(std::string& out) const {
  for (size_t i = 0; i < Comps.size(); ++i) WriteGenericComp(out, i);
}

std::vector<BodyLine> MakeLines(const char* type, std::initializer_list<LineDef> defs) {
  const TypeDecl& decl = *FindDecl(type);
  std::vector<BodyLine> lines;
  for (const auto& d : defs) {
    // A comp of "#3" means index 3 directly; any other text is looked up as the first component
    // with that name. The type must be in the registry.
    int idx = d.comp[0] == '#' ? IntOr(d.comp + 1) : DeclIndex(decl, d.comp);
    if (idx < 0 || static_cast<size_t>(idx) >= decl.comps.size())
      throw std::runtime_error(std::string("body line of ") + type + " names no component: " + d.comp);
    lines.push_back({d.label, d.kind, static_cast<size_t>(idx)});
  }
  return lines;
}

// The range is inclusive: first 2 and last 4 add three lines, and first greater than last adds
// none.
void AddLines(std::vector<BodyLine>& lines, const char* label, LineKind kind, size_t first, size_t last) {
  for (size_t i = first; i <= last; ++i) lines.push_back({label, kind, i});
}

void TLabelledDevice::ReadBody(TokenReader& r) {
  for (const auto& l : lines_) {
    TDevComp& c = Comps[l.index];
    switch (l.kind) {
      case LineKind::Ref: ReadRef(r, c); break;
      // A binary token is stored as its decimal value.
      case LineKind::Bits: c.Value = DecStr(BinToInt(r.Next())); break;
      case LineKind::NamedVal: ReadNamedVal(r, c); break;
      case LineKind::Val: ReadVal(r, c); break;
    }
  }
}

void TLabelledDevice::WriteBody(std::string& out) const {
  for (const auto& l : lines_) {
    size_t i = l.index;
    switch (l.kind) {
      case LineKind::Ref: WriteRefLine(out, *this, l.label, i); break;
      case LineKind::Bits:
        out += l.label;
        // Only the low 16 bits are written, with 16 as the width passed to BinStr.
        out += BinStr(static_cast<unsigned>(IntOr(Comps[i].Value)) & 0xFFFF, 16);
        out += kCrLf;
        break;
      case LineKind::NamedVal:
        // Writes the label, the value, then " //" and the component name.
        out += l.label;
        WriteNamedValLine(out, *this, i);
        break;
      case LineKind::Val: WriteValLine(out, *this, l.label, i); break;
    }
  }
}

}  // namespace mv
