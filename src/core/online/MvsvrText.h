#pragma once
// The text of the mvsvr protocol: hexadecimal numbers, checked answers,
// value pages and tag list pages. Lines are Windows-1251.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mv::mvsvr {

inline constexpr const char* kGreeting = "100 MVSVRTCP VER3";

// Capital hex digits without leading zeros ("0", "A", "1F").
std::string Hex(uint32_t v);
// Negative values as "-" and the hex digits of the absolute value.
std::string SignedHex(int32_t v);
// 1 to 8 hex digits of either case.
bool ParseHex(std::string_view s, uint32_t& v);
// An optional "-", then 1 to 8 hex digits; the low 32 bits are kept.
bool ParseSignedHex(std::string_view s, int32_t& v);

// "WNM" and "SETFLAG" carry the text and its CRC-16/MODBUS: text + " " + crc.
std::string WithCrc(std::string_view text);

// The answer starts with the code text (letter case ignored).
bool AnswerIs(std::string_view answer, std::string_view code);

// A checked answer after its code: the text, a separator ("~" more pages
// follow, "=" the last page) and the CRC of the text in hex.
struct Checked {
  std::string_view body;
  bool last = false;
};
bool SplitChecked(std::string_view text, Checked& out);
// The checked form of a body, as a server writes it.
std::string MakeChecked(std::string_view body, bool last);

// Value page: count, then groups "#" position "!" values separated by ";".
struct ValuePage {
  uint32_t count = 0;
  std::vector<std::pair<uint32_t, int32_t>> values;  // position, value
};
bool ParseValuePage(std::string_view body, ValuePage& out);

// Tag list page: count "#" first position "!" names separated by ";".
struct NamePage {
  uint32_t count = 0;
  uint32_t first = 0;
  std::vector<std::string> names;
};
bool ParseNamePage(std::string_view body, NamePage& out);

}  // namespace mv::mvsvr
