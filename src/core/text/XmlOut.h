#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// Bytes that stand for no character XML 1.0 allows in a Windows-1251
// document: the control bytes other than TAB, LF and CR, and 0x98, which
// Windows-1251 leaves undefined (converters refuse it). The writer puts
// kXmlReplacement in their place, so every file it writes opens in any XML
// tool; readers of our own XML files replace them the same way (a character
// reference such as "&#1;" gives such a byte), so that what was read is what
// the next save writes.
inline constexpr char kXmlReplacement = '?';
inline constexpr bool XmlByteAllowed(unsigned char c) {
  return c >= 0x20 ? c != 0x98 : c == '\t' || c == '\n' || c == '\r';
}
// Replaces the bytes XmlByteAllowed refuses; true when there were any.
bool XmlReplaceInvalid(std::string& s);

// A small streaming XML writer for the files the project writes. Text is
// written as bytes (the document declares its encoding); the five markup
// characters are escaped in attribute values and texts.
//
// The text goes to a string the caller owns: in pieces while the document
// grows, the rest when its outermost element closes or on Flush. Between
// elements the caller may Flush, hand what the string holds to a file and
// empty it, so a large document needs no memory of its size.
class XmlOut {
 public:
  explicit XmlOut(std::string& out) : out_(out) {}
  ~XmlOut() { Flush(); }
  XmlOut(const XmlOut&) = delete;
  XmlOut& operator=(const XmlOut&) = delete;

  void Declaration(std::string_view encoding);
  void Open(std::string_view name);
  void Attr(std::string_view name, std::string_view value) {
    if (name.size() + value.size() > kShort) return AttrLong(name, value);
    char* p = Room(name.size() + 6 * value.size() + 4);
    p = AttrStart(p, name);
    p = EscapeTo(p, value);
    *p++ = '"';
    End(p);
  }
  // Numbers as attribute values: 2 or 4 upper-case hex digits, hex without
  // leading zeros (16 bits), decimal.
  void AttrHex2(std::string_view name, unsigned value) { AttrHex(name, value, 2); }
  void AttrHex4(std::string_view name, unsigned value) { AttrHex(name, value, 4); }
  void AttrHexTrim(std::string_view name, unsigned value) {
    value &= 0xFFFF;
    AttrHex(name, value, value > 0xFFF ? 4 : value > 0xFF ? 3 : value > 0xF ? 2 : 1);
  }
  void AttrDec(std::string_view name, int64_t value);
  void Text(std::string_view text);
  void TextElement(std::string_view name, std::string_view text);
  void Close();
  // Hands what the writer holds to the caller's string.
  void Flush() {
    out_.append(buf_, len_);
    len_ = 0;
  }
  static void Escape(std::string& out, std::string_view s);

 private:
  // Pieces are gathered in a buffer of the writer; whatever is shorter than
  // kShort is written into it directly.
  static constexpr size_t kBuf = 8192;
  static constexpr size_t kShort = 1000;
  char* Room(size_t n) {
    if (kBuf - len_ < n) Flush();
    return buf_ + len_;
  }
  void End(char* p) { len_ = static_cast<size_t>(p - buf_); }
  static char* Copy(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
  }
  static char* AttrStart(char* p, std::string_view name) {
    *p++ = ' ';
    p = Copy(p, name);
    *p++ = '=';
    *p++ = '"';
    return p;
  }
  static char* EscapeTo(char* p, std::string_view s) {
    for (char c : s) {
      switch (c) {
        case '&': p = Copy(p, "&amp;"); break;
        case '<': p = Copy(p, "&lt;"); break;
        case '>': p = Copy(p, "&gt;"); break;
        case '"': p = Copy(p, "&quot;"); break;
        case '\'': p = Copy(p, "&apos;"); break;
        default: *p++ = XmlByteAllowed(static_cast<unsigned char>(c)) ? c : kXmlReplacement;
      }
    }
    return p;
  }
  void AttrHex(std::string_view name, unsigned value, int digits) {
    if (name.size() > kShort) return AttrLong(name, std::string_view());  // never for the names used
    static constexpr char kHex[] = "0123456789ABCDEF";
    char* p = Room(name.size() + 8);
    p = AttrStart(p, name);
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *p++ = kHex[(value >> shift) & 0xF];
    *p++ = '"';
    End(p);
  }
  void AttrLong(std::string_view name, std::string_view value);
  void Put(std::string_view s);
  void PutEscaped(std::string_view s);
  void FinishStartTag();
  void Indent();

  std::string& out_;
  struct Frame {
    std::string name;
    bool hasChildren = false;
    bool hasText = false;
  };
  // Frames above depth_ are kept for reuse, so opening an element allocates nothing.
  std::vector<Frame> stack_;
  size_t depth_ = 0;
  bool startOpen_ = false;
  size_t len_ = 0;
  char buf_[kBuf];
};

}  // namespace mv
