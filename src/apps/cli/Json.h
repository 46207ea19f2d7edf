#pragma once
// The --json output of the commands: a JSON text written as it is built.
// Strings come as Windows-1251 (the core's text) and go out as UTF-8;
// commas, quotes and control characters are taken care of here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv::cli {

class JsonWriter {
 public:
  JsonWriter& Object();
  JsonWriter& Array();
  // Ends the innermost object or array.
  JsonWriter& End();
  // A member's name (English, ASCII); its value follows.
  JsonWriter& Key(std::string_view key);
  JsonWriter& String(std::string_view cp1251);
  JsonWriter& Number(int64_t v);
  // The shortest text that reads back as the same double; null when the
  // value is not finite (JSON has no such numbers).
  JsonWriter& Number(double v);
  JsonWriter& Bool(bool v);
  JsonWriter& Null();
  // A number when the text is a decimal number, else the text as a string;
  // null when it is empty (a value not known).
  JsonWriter& Value(std::string_view cp1251);
  const std::string& Text() const { return out_; }

 private:
  void Separate();
  std::string out_;
  struct Open {
    char close;  // '}' or ']'
    bool empty;  // nothing in it yet
  };
  std::vector<Open> open_;
  bool afterKey_ = false;
};

// Prints the text as one line on standard output.
void PrintJson(const JsonWriter& j);

}  // namespace mv::cli
