#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// A small streaming XML writer for the files the project writes. Text is
// written as bytes (the document declares its encoding); the five markup
// characters are escaped in attribute values and texts.
class XmlOut {
 public:
  explicit XmlOut(std::string& out) : out_(out) {}
  void Declaration(std::string_view encoding);
  void Open(std::string_view name);
  void Attr(std::string_view name, std::string_view value);
  void Text(std::string_view text);
  void TextElement(std::string_view name, std::string_view text);
  void Close();
  static void Escape(std::string& out, std::string_view s);

 private:
  void FinishStartTag();
  void Indent();
  std::string& out_;
  struct Frame {
    std::string name;
    bool hasChildren = false;
    bool hasText = false;
  };
  std::vector<Frame> stack_;
  bool startOpen_ = false;
};

}  // namespace mv
