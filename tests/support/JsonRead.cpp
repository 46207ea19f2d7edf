/*
 * Parses JSON text into a Json tree with a recursive-descent Reader that walks a string_view by
 * index. Objects keep their members in input order as key/value pairs, arrays keep their items,
 * and strings are decoded to UTF-8. ParseJson succeeds only if one value covers the whole text
 * apart from whitespace around it. Lookups with a missing key or an out-of-range index return a
 * shared default Json, so lookups can be chained without checks.
 */
#include "JsonRead.h"

#include <cstdlib>

namespace mv::test {
namespace {

// Returned by reference from the lookups; being static, it outlives every Json that refers to it.
const Json kNull{};

class Reader {
 public:
  explicit Reader(std::string_view t) : t_(t) {}

  bool Document(Json& out) {
    // Whitespace after the value is allowed; anything else after it makes the parse fail.
    return Value(out, 0) && (Blanks(), i_ == t_.size());
  }

 private:
  void Blanks() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
  }
  // Eat skips whitespace first, while Word matches exactly at the current position.
  bool Eat(char c) {
    Blanks();
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view w) {
    if (t_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  // Encodes a code point in one to four bytes; U+00E9 gives C3 A9.
  static void PutUtf8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | cp >> 6);
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | cp >> 12);
      s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | cp >> 18);
      s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  // Consumes four hex digits in either case; fails if fewer than four characters remain or one of
  // them is not a hex digit.
  bool Hex4(unsigned& v) {
    if (i_ + 4 > t_.size()) return false;
    v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = t_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  bool String(std::string& s) {
    if (!Eat('"')) return false;
    while (i_ < t_.size()) {
      const auto c = static_cast<unsigned char>(t_[i_++]);
      if (c == '"') return true;
      // Raw bytes of 0x80 and above are copied through unchanged.
      if (c < 0x20) return false;  // control characters must be escaped
      if (c != '\\') {
        s += static_cast<char>(c);
        continue;
      }
      if (i_ >= t_.size()) return false;
      const char e = t_[i_++];
      switch (e) {
        case '"': s += '"'; break;
        case '\\': s += '\\'; break;
        case '/': s += '/'; break;
        case 'b': s += '\b'; break;
        case 'f': s += '\f'; break;
        case 'n': s += '\n'; break;
        case 'r': s += '\r'; break;
        case 't': s += '\t'; break;
        case 'u': {
          unsigned cp;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            unsigned low;
            if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          PutUtf8(s, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  // Checks the JSON number grammar (optional minus, a single 0 or digits, then an optional
  // fraction and exponent), then converts the matched span with strtod.
  bool Number(double& n) {
    const size_t from = i_;
    auto digits = [&] {
      size_t k = i_;
      while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
      return i_ > k;
    };
    if (i_ < t_.size() && t_[i_] == '-') ++i_;
    // A leading 0 is taken alone, so "01" reads 0 and leaves "1", and the parse of the enclosing
    // value then fails.
    if (i_ < t_.size() && t_[i_] == '0') {
      ++i_;
    } else if (!digits()) {
      return false;
    }
    if (i_ < t_.size() && t_[i_] == '.' && (++i_, !digits())) return false;
    if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
      ++i_;
      if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
      if (!digits()) return false;
    }
    n = std::strtod(std::string(t_.substr(from, i_ - from)).c_str(), nullptr);
    return true;
  }
  bool Value(Json& v, int depth) {
    // Nesting deeper than 64 levels fails instead of recursing further.
    if (depth > 64) return false;
    Blanks();
    if (i_ >= t_.size()) return false;
    const char c = t_[i_];
    if (c == '{') {
      ++i_;
      v.kind = Json::Kind::Object;
      if (Eat('}')) return true;
      do {
        std::string key;
        Json member;
        if (!String(key) || !Eat(':') || !Value(member, depth + 1)) return false;
        // Duplicate keys are all kept; Has and operator[] see only the first of them.
        v.members.emplace_back(std::move(key), std::move(member));
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++i_;
      v.kind = Json::Kind::Array;
      if (Eat(']')) return true;
      do {
        Json item;
        if (!Value(item, depth + 1)) return false;
        v.items.push_back(std::move(item));
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      v.kind = Json::Kind::String;
      return String(v.string);
    }
    if (Word("true") || Word("false")) {
      v.kind = Json::Kind::Bool;
      // Word has already moved past the literal, so a final "ue" identifies true, while false ends
      // in "se".
      v.boolean = t_[i_ - 1] == 'e' && t_[i_ - 2] == 'u';
      return true;
    }
    // null leaves v as it was built by default.
    if (Word("null")) return true;
    v.kind = Json::Kind::Number;
    return Number(v.number);
  }

  std::string_view t_;
  size_t i_ = 0;
};

}  // namespace

bool Json::Has(const std::string& key) const {
  for (const auto& [k, v] : members)
    if (k == key) return true;
  return false;
}

// Linear search by key; the first matching member wins.
const Json& Json::operator[](const std::string& key) const {
  for (const auto& [k, v] : members)
    if (k == key) return v;
  return kNull;
}

const Json& Json::operator[](size_t i) const { return i < items.size() ? items[i] : kNull; }

std::optional<Json> ParseJson(std::string_view text) {
  Json j;
  if (!Reader(text).Document(j)) return std::nullopt;
  return j;
}

}  // namespace mv::test
