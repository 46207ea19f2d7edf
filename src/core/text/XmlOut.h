#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// A small streaming XML writer for the files the project writes. Text is
// written as bytes (the document declares its encoding); the five markup
// characters are escaped in attribute values and texts.
//
// The text goes to a string the caller owns; it is complete there after every
// Close. Between elements the caller may hand what the string holds to a file
// and empty it, so a large document needs no memory of its size.
class XmlOut {
 public:
  explicit XmlOut(std::string& out) : out_(out) {}
  ~XmlOut() { Flush(); }
  XmlOut(const XmlOut&) = delete;
  XmlOut& operator=(const XmlOut&) = delete;

  void Declaration(std::string_view encoding);
  void Open(std::string_view name);
  void Attr(std::string_view name, std::string_view value);
  // Numbers as attribute values: 2 or 4 upper-case hex digits, hex without
  // leading zeros (16 bits), decimal.
  void AttrHex2(std::string_view name, unsigned value);
  void AttrHex4(std::string_view name, unsigned value);
  void AttrHexTrim(std::string_view name, unsigned value);
  void AttrDec(std::string_view name, int64_t value);
  void Text(std::string_view text);
  void TextElement(std::string_view name, std::string_view text);
  void Close();
  static void Escape(std::string& out, std::string_view s);

 private:
  // Pieces are gathered in a buffer of the writer and go to the caller's
  // string in one append per element.
  static constexpr size_t kBuf = 4096;
  void Flush() {
    out_.append(buf_, len_);
    len_ = 0;
  }
  void Put(char c) {
    if (len_ == kBuf) Flush();
    buf_[len_++] = c;
  }
  void Put(std::string_view s) {
    if (s.size() > kBuf - len_) {
      Flush();
      if (s.size() > kBuf / 2) {
        out_.append(s);
        return;
      }
    }
    std::memcpy(buf_ + len_, s.data(), s.size());
    len_ += s.size();
  }
  void PutEscaped(std::string_view s);
  void AttrStart(std::string_view name);
  void AttrEnd() { Put('"'); }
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
