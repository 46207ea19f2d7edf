#include "XmlOut.h"

#include <charconv>

namespace mv {
namespace {

const char kHex[] = "0123456789ABCDEF";

// The replacement of a markup character, empty for any other.
inline std::string_view EscapeOf(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: return {};
  }
}

inline bool IsMarkup(char c) { return c == '&' || c == '<' || c == '>' || c == '"' || c == '\''; }

}  // namespace

void XmlOut::Escape(std::string& out, std::string_view s) {
  size_t done = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!IsMarkup(s[i])) continue;
    out.append(s.data() + done, i - done);
    out += EscapeOf(s[i]);
    done = i + 1;
  }
  out.append(s.data() + done, s.size() - done);
}

void XmlOut::PutEscaped(std::string_view s) {
  size_t done = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!IsMarkup(s[i])) continue;
    Put(s.substr(done, i - done));
    Put(EscapeOf(s[i]));
    done = i + 1;
  }
  Put(s.substr(done));
}

void XmlOut::Declaration(std::string_view encoding) {
  Put("<?xml version=\"1.0\" encoding=\"");
  Put(encoding);
  Put("\"?>\r\n");
  Flush();
}

void XmlOut::Indent() {
  for (size_t i = 0; i < depth_; ++i) Put(' ');
}

void XmlOut::FinishStartTag() {
  if (startOpen_) {
    Put('>');
    startOpen_ = false;
  }
}

void XmlOut::Open(std::string_view name) {
  if (depth_ > 0) {
    Frame& parent = stack_[depth_ - 1];
    FinishStartTag();
    if (!parent.hasChildren && !parent.hasText) Put("\r\n");
    parent.hasChildren = true;
  }
  Indent();
  Put('<');
  Put(name);
  if (depth_ == stack_.size()) stack_.emplace_back();
  Frame& f = stack_[depth_++];
  f.name.assign(name);
  f.hasChildren = f.hasText = false;
  startOpen_ = true;
}

void XmlOut::AttrStart(std::string_view name) {
  Put(' ');
  Put(name);
  Put("=\"");
}

void XmlOut::Attr(std::string_view name, std::string_view value) {
  AttrStart(name);
  PutEscaped(value);
  AttrEnd();
}

void XmlOut::AttrHex2(std::string_view name, unsigned value) {
  AttrStart(name);
  char s[2] = {kHex[(value >> 4) & 0xF], kHex[value & 0xF]};
  Put(std::string_view(s, 2));
  AttrEnd();
}

void XmlOut::AttrHex4(std::string_view name, unsigned value) {
  AttrStart(name);
  char s[4] = {kHex[(value >> 12) & 0xF], kHex[(value >> 8) & 0xF], kHex[(value >> 4) & 0xF], kHex[value & 0xF]};
  Put(std::string_view(s, 4));
  AttrEnd();
}

void XmlOut::AttrHexTrim(std::string_view name, unsigned value) {
  AttrStart(name);
  value &= 0xFFFF;
  char s[4];
  size_t n = 0;
  for (int shift = 12; shift >= 0; shift -= 4)
    if (n || (value >> shift) || shift == 0) s[n++] = kHex[(value >> shift) & 0xF];
  Put(std::string_view(s, n));
  AttrEnd();
}

void XmlOut::AttrDec(std::string_view name, int64_t value) {
  AttrStart(name);
  char s[24];
  auto r = std::to_chars(s, s + sizeof s, value);
  Put(std::string_view(s, static_cast<size_t>(r.ptr - s)));
  AttrEnd();
}

void XmlOut::Text(std::string_view text) {
  FinishStartTag();
  stack_[depth_ - 1].hasText = true;
  PutEscaped(text);
}

void XmlOut::TextElement(std::string_view name, std::string_view text) {
  Open(name);
  if (!text.empty()) Text(text);
  Close();
}

void XmlOut::Close() {
  const Frame& f = stack_[--depth_];
  if (startOpen_) {
    Put("/>\r\n");
    startOpen_ = false;
  } else {
    if (f.hasChildren && !f.hasText) Indent();
    Put("</");
    Put(f.name);
    Put(">\r\n");
  }
  Flush();
}

}  // namespace mv
