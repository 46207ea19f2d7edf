/*
 * Text pieces of the mvsvr protocol: hex numbers without a prefix, a minus sign for negatives, and
 * CRC-16/MODBUS checksums appended in hex. Pages arrive as a body, a separator and a checksum.
 * SplitChecked verifies the checksum before ParseValuePage or ParseNamePage reads the body.
 */
#include "MvsvrText.h"

#include <cstdio>

#include "../text/Crc.h"
#include "../text/Str.h"

namespace mv::mvsvr {

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

std::string SignedHex(int32_t v) {
  if (v >= 0) return Hex(static_cast<uint32_t>(v));
  // 0u - v gives the magnitude without overflow, so INT32_MIN gives "-80000000".
  return "-" + Hex(0u - static_cast<uint32_t>(v));
}

bool ParseHex(std::string_view s, uint32_t& v) {
  // At most eight digits are accepted, so the shifts never overflow 32 bits.
  if (s.empty() || s.size() > 8) return false;
  uint32_t r = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else return false;
    r = r << 4 | d;
  }
  v = r;
  return true;
}

bool ParseSignedHex(std::string_view s, int32_t& v) {
  bool neg = !s.empty() && s[0] == '-';
  if (neg) s.remove_prefix(1);
  uint32_t u;
  if (!ParseHex(s, u)) return false;
  // "-1A" gives -26, and "-80000000" wraps to INT32_MIN.
  v = static_cast<int32_t>(neg ? 0u - u : u);
  return true;
}

std::string WithCrc(std::string_view text) { return std::string(text) + " " + Hex(Crc16Modbus(text)); }

bool AnswerIs(std::string_view answer, std::string_view code) {
  return answer.size() >= code.size() && EqualNoCase(answer.substr(0, code.size()), code);
}

// A '~' marks a page with more to follow and an '=' marks the last one; the text after the
// separator is the body's CRC in hex, and a mismatch returns false.
bool SplitChecked(std::string_view text, Checked& out) {
  size_t sep = text.find('~');
  out.last = sep == std::string_view::npos;
  if (out.last) sep = text.find('=');
  if (sep == std::string_view::npos) return false;
  uint32_t crc;
  if (!ParseHex(TrimView(text.substr(sep + 1)), crc)) return false;
  out.body = text.substr(0, sep);
  return crc == Crc16Modbus(out.body);
}

std::string MakeChecked(std::string_view body, bool last) {
  return std::string(body) + (last ? "=" : "~") + Hex(Crc16Modbus(body));
}

// For example, "3#0!1;-2#A!5" gives the pairs (0,1), (1,-2) and (10,5) with a count of 3.
bool ParseValuePage(std::string_view body, ValuePage& out) {
  out.values.clear();
  size_t hash = body.find('#');
  if (!ParseHex(body.substr(0, hash), out.count)) return false;
  if (out.count == 0) return true;  // ends the reading
  if (hash == std::string_view::npos) return false;
  std::string_view rest = body.substr(hash + 1);
  // Groups: position "!" values; a value list runs on from the position.
  for (auto group : SplitAll(rest, '#')) {
    size_t bang = group.find('!');
    if (bang == std::string_view::npos) return false;
    uint32_t pos;
    if (!ParseHex(group.substr(0, bang), pos)) return false;
    for (auto item : SplitAll(group.substr(bang + 1), ';')) {
      int32_t v;
      if (!ParseSignedHex(item, v)) return false;
      out.values.emplace_back(pos++, v);
    }
  }
  return true;
}

// For example, "2#4!a;b" gives a count of 2, a first position of 4, and the names a and b.
bool ParseNamePage(std::string_view body, NamePage& out) {
  out.names.clear();
  size_t hash = body.find('#');
  if (!ParseHex(body.substr(0, hash), out.count)) return false;
  if (out.count == 0) return true;
  if (hash == std::string_view::npos) return false;
  size_t bang = body.find('!', hash);
  if (bang == std::string_view::npos || !ParseHex(body.substr(hash + 1, bang - hash - 1), out.first)) return false;
  for (auto n : SplitAll(body.substr(bang + 1), ';')) out.names.emplace_back(n);
  return true;
}

}  // namespace mv::mvsvr
