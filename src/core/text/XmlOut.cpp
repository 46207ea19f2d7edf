/*
 * Writes XML through a fixed buffer: short pieces are copied or escaped into it, and long ones go
 * straight to the caller's string after a Flush that keeps the order. Open leaves its start tag
 * unfinished so attributes can follow, and the next child, text or Close finishes it. Frames
 * record whether each open element got children or text, which decides line breaks and
 * indentation.
 */
#include "XmlOut.h"

#include <charconv>

namespace mv {

bool XmlReplaceInvalid(std::string& s) {
  bool any = false;
  for (char& c : s)
    if (!XmlByteAllowed(static_cast<unsigned char>(c))) {
      c = kXmlReplacement;
      any = true;
    }
  return any;
}

void XmlOut::Escape(std::string& out, std::string_view s) {
  static constexpr char kReplacement[] = {kXmlReplacement, 0};
  // Unchanged bytes are appended in one run up to each byte that needs a replacement.
  size_t done = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    std::string_view rep;
    switch (s[i]) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = "&quot;"; break;
      case '\'': rep = "&apos;"; break;
      default:
        if (XmlByteAllowed(static_cast<unsigned char>(s[i]))) continue;
        rep = kReplacement;
    }
    out.append(s.data() + done, i - done);
    out += rep;
    done = i + 1;
  }
  out.append(s.data() + done, s.size() - done);
}

void XmlOut::Put(std::string_view s) {
  if (s.size() > kShort) {
    Flush();
    out_.append(s);
    return;
  }
  End(Copy(Room(s.size()), s));
}

void XmlOut::PutEscaped(std::string_view s) {
  if (s.size() > kShort) {
    Flush();
    Escape(out_, s);
    return;
  }
  // Six bytes per input byte cover the longest replacement, "&quot;", so a piece of at most kShort
  // bytes needs 6000 and always fits the 8192-byte buffer after a flush.
  End(EscapeTo(Room(6 * s.size()), s));
}

void XmlOut::AttrLong(std::string_view name, std::string_view value) {
  Put(" ");
  Put(name);
  Put("=\"");
  PutEscaped(value);
  Put("\"");
}

void XmlOut::AttrDec(std::string_view name, int64_t value) {
  char s[24];
  auto r = std::to_chars(s, s + sizeof s, value);
  Attr(name, std::string_view(s, static_cast<size_t>(r.ptr - s)));
}

void XmlOut::Declaration(std::string_view encoding) {
  Put("<?xml version=\"1.0\" encoding=\"");
  Put(encoding);
  Put("\"?>\r\n");
}

void XmlOut::Indent() {
  char* p = Room(depth_);
  std::memset(p, ' ', depth_);
  End(p + depth_);
}

void XmlOut::FinishStartTag() {
  if (startOpen_) {
    Put(">");
    startOpen_ = false;
  }
}

void XmlOut::Open(std::string_view name) {
  if (depth_ > 0) {
    Frame& parent = stack_[depth_ - 1];
    FinishStartTag();
    // A parent's first child starts on a new line; after text it stays on the text's line.
    if (!parent.hasChildren && !parent.hasText) Put("\r\n");
    parent.hasChildren = true;
  }
  Indent();
  Put("<");
  Put(name);
  if (depth_ == stack_.size()) stack_.emplace_back();
  Frame& f = stack_[depth_++];
  f.name.assign(name);
  f.hasChildren = f.hasText = false;
  startOpen_ = true;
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
  // A start tag that is still open means no content, so it becomes an empty-element tag.
  if (startOpen_) {
    Put("/>\r\n");
    startOpen_ = false;
  } else {
    // Only an element with children and no text puts its end tag on its own indented line.
    if (f.hasChildren && !f.hasText) Indent();
    Put("</");
    Put(f.name);
    Put(">\r\n");
  }
  if (depth_ == 0) Flush();
}

}  // namespace mv
