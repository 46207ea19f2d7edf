#pragma once
// Number and text helpers shared by the block types and the project files.
// All text is Windows-1251 bytes; a byte is a character.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

inline constexpr const char* kCrLf = "\r\n";

std::string Hex2(unsigned v);            // exactly 2 upper-case digits of the low byte
std::string Hex4(unsigned v);            // exactly 4 upper-case digits of the low 16 bits
std::string HexTrim(unsigned v);         // Hex4 without leading zeros, at least one digit
// The same, appended to a text that is being built (no temporary strings).
void AppendHex2(std::string& out, unsigned v);
void AppendHex4(std::string& out, unsigned v);
void AppendHexTrim(std::string& out, unsigned v);
void AppendDec(std::string& out, int64_t v);
uint16_t HexToWord(std::string_view s);  // lenient parse from the right, 16 bits
std::string BinStr(unsigned v, int bits);
unsigned BinToInt(std::string_view s);

// Decimal integer as the project keeps numbers in text: optional leading
// blanks, an optional sign, digits, nothing after them; 32-bit range.
std::optional<int32_t> ParseInt(std::string_view s);
inline int32_t IntOr(std::string_view s, int32_t def = 0) { return ParseInt(s).value_or(def); }
std::optional<int64_t> ParseInt64(std::string_view s);
// Leading digits only ("12ab" gives 12, "ab" gives 0), as the dialogs convert fields.
int64_t LeadingInt(std::string_view s);

std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);
std::string TrimRight(std::string_view s);
bool IsBlank(std::string_view s);
// Text without control bytes (below 0x20): what a name can hold. The
// project file could not keep a NUL, CR or LF in a line at all, and its
// readers trim the others off the ends of names.
bool IsPlainText(std::string_view s);
std::string UpperAscii(std::string_view s);
char UpperAsciiChar(char c);
bool EqualNoCase(std::string_view a, std::string_view b);   // Latin and Cyrillic letters
std::string UpperText(std::string_view s);                  // Latin and Cyrillic letters
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// Splits at the separator; empty pieces are dropped (word semantics).
std::vector<std::string_view> SplitWords(std::string_view s, char sep);
// Splits at the separator, keeping empty pieces.
std::vector<std::string_view> SplitAll(std::string_view s, char sep);
// Lines of a CR LF (or LF) text; a trailing line end does not add an empty line.
std::vector<std::string_view> SplitLines(std::string_view s);

inline bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
inline bool IsTokenChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Line scanning of the project reader: from a character position (1-based),
// skip characters that are not hex digits, then take the run of hex digits.
struct LineScanner {
  std::string_view line;
  size_t pos = 0;  // 0-based
  explicit LineScanner(std::string_view l, size_t from1 = 1) : line(l), pos(from1 > 0 ? from1 - 1 : 0) {}
  std::string_view NextHex();
  std::string_view NextToken();
  unsigned NextHexValue() { return HexToWord(NextHex()); }
  bool AtEnd() const { return pos >= line.size(); }
};

std::string DecStr(int64_t v);

}  // namespace mv
