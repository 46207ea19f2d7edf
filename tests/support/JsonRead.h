#pragma once
// A strict JSON reader for the tests of the programs' --json output: a text
// that is not exactly one JSON value gives nothing.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv::test {

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;  // UTF-8
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  bool Has(const std::string& key) const;
  // A member or item; a Null value when there is none.
  const Json& operator[](const std::string& key) const;
  const Json& operator[](size_t i) const;
  size_t Size() const { return kind == Kind::Array ? items.size() : members.size(); }
  bool IsNull() const { return kind == Kind::Null; }
};

std::optional<Json> ParseJson(std::string_view text);

}  // namespace mv::test
