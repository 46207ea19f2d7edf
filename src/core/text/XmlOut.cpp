#include "XmlOut.h"

namespace mv {

void XmlOut::Escape(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

void XmlOut::Declaration(std::string_view encoding) {
  out_ += "<?xml version=\"1.0\" encoding=\"";
  out_ += encoding;
  out_ += "\"?>\r\n";
}

void XmlOut::Indent() { out_.append(stack_.size(), ' '); }

void XmlOut::FinishStartTag() {
  if (startOpen_) {
    out_ += '>';
    startOpen_ = false;
  }
}

void XmlOut::Open(std::string_view name) {
  if (!stack_.empty()) {
    FinishStartTag();
    if (!stack_.back().hasChildren && !stack_.back().hasText) out_ += "\r\n";
    stack_.back().hasChildren = true;
  }
  Indent();
  out_ += '<';
  out_ += name;
  stack_.push_back({std::string(name)});
  startOpen_ = true;
}

void XmlOut::Attr(std::string_view name, std::string_view value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  Escape(out_, value);
  out_ += '"';
}

void XmlOut::Text(std::string_view text) {
  FinishStartTag();
  stack_.back().hasText = true;
  Escape(out_, text);
}

void XmlOut::TextElement(std::string_view name, std::string_view text) {
  Open(name);
  if (!text.empty()) Text(text);
  Close();
}

void XmlOut::Close() {
  Frame f = std::move(stack_.back());
  stack_.pop_back();
  if (startOpen_) {
    out_ += "/>\r\n";
    startOpen_ = false;
    return;
  }
  if (f.hasChildren && !f.hasText) Indent();
  out_ += "</";
  out_ += f.name;
  out_ += ">\r\n";
}

}  // namespace mv
