/*
 * Builds a JSON text in one string as calls arrive. Object and Array push a frame holding the
 * closing character and whether the frame is still empty, and End pops it. Every value writer
 * first calls Separate, which adds a comma unless the value is the first in its container or
 * follows Key. Key writes the name through String, then ':', and sets afterKey_ so the value that
 * follows adds no comma. Callers must close each Object or Array with End and follow each Key with
 * exactly one value.
 */
#include "Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "text/Cp1251.h"

namespace mv::cli {

// For example, Object, Key "a", Number 1, Key "b" gives {"a":1,"b" because the frame is no longer
// empty when "b" is written.
void JsonWriter::Separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!open_.empty()) {
    if (!open_.back().empty) out_ += ',';
    open_.back().empty = false;
  }
}

JsonWriter& JsonWriter::Object() {
  Separate();
  out_ += '{';
  open_.push_back({'}', true});
  return *this;
}

JsonWriter& JsonWriter::Array() {
  Separate();
  out_ += '[';
  open_.push_back({']', true});
  return *this;
}

JsonWriter& JsonWriter::End() {
  out_ += open_.back().close;
  open_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  String(key);
  out_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view cp1251) {
  Separate();
  out_ += '"';
  for (char ch : cp1251::toUtf8(std::string(cp1251))) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out_ += buf;
        } else {
          out_ += ch;
        }
    }
  }
  out_ += '"';
  return *this;
}

JsonWriter& JsonWriter::Number(int64_t v) {
  Separate();
  out_ += std::to_string(v);
  return *this;
}

JsonWriter& JsonWriter::Number(double v) {
  if (!std::isfinite(v)) return Null();
  Separate();
  char buf[32];
  // to_chars without a format writes the shortest round-trip form, so 0.1 is written as 0.1.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool v) {
  Separate();
  out_ += v ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  Separate();
  out_ += "null";
  return *this;
}

// An integer is tried first, then a fixed-format double, and only a full match counts. So "42"
// gives 42 and "3.5" gives 3.5. "1e5" stops at 'e' and "+7" fails, so both are written as strings.
JsonWriter& JsonWriter::Value(std::string_view text) {
  if (text.empty()) return Null();
  int64_t i = 0;
  auto ri = std::from_chars(text.data(), text.data() + text.size(), i);
  if (ri.ec == std::errc() && ri.ptr == text.data() + text.size()) return Number(i);
  double d = 0;
  auto rd = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::fixed);
  if (rd.ec == std::errc() && rd.ptr == text.data() + text.size() && std::isfinite(d)) return Number(d);
  return String(text);
}

void PrintJson(const JsonWriter& j) {
  std::fputs(j.Text().c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace mv::cli
