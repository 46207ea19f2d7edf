/*
 * Formats and parses numbers in hex, binary and decimal, trims, splits and compares Windows-1251
 * text byte by byte, and scans lines for hex runs or tokens. All hex output comes from one
 * upper-case digit table. The Append forms write into a caller's string, and the plain forms
 * return a new one. Parsing is either strict, where ParseInt64 and ParseInt give nothing on any
 * stray character, or lenient, where HexToWord, BinToInt and LeadingInt never fail.
 */
#include "Str.h"

#include <charconv>

namespace mv {
namespace {
const char kDigits[] = "0123456789ABCDEF";
}

std::string Hex2(unsigned v) {
  std::string s(2, '0');
  s[0] = kDigits[(v >> 4) & 0xF];
  s[1] = kDigits[v & 0xF];
  return s;
}

std::string Hex4(unsigned v) {
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i) {
    s[i] = kDigits[v & 0xF];
    v >>= 4;
  }
  return s;
}

std::string HexTrim(unsigned v) {
  std::string s = Hex4(v);
  size_t i = 0;
  while (i < 3 && s[i] == '0') ++i;
  return s.substr(i);
}

void AppendHex2(std::string& out, unsigned v) {
  char s[2] = {kDigits[(v >> 4) & 0xF], kDigits[v & 0xF]};
  out.append(s, 2);
}

void AppendHex4(std::string& out, unsigned v) {
  char s[4] = {kDigits[(v >> 12) & 0xF], kDigits[(v >> 8) & 0xF], kDigits[(v >> 4) & 0xF], kDigits[v & 0xF]};
  out.append(s, 4);
}

void AppendHexTrim(std::string& out, unsigned v) {
  v &= 0xFFFF;
  char s[4];
  size_t n = 0;
  for (int shift = 12; shift >= 0; shift -= 4)
    if (n || (v >> shift) || shift == 0) s[n++] = kDigits[(v >> shift) & 0xF];
  out.append(s, n);
}

void AppendDec(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

uint16_t HexToWord(std::string_view s) {
  uint32_t result = 0;
  uint32_t weight = 1;
  int last = 0;  // digit value of the character to the right
  // Digits are read from the right, and a character that is no hex digit takes the value of the
  // digit to its right (0 at the right end): "G1" gives 0x11 and "1G" gives 0x10. Lower-case
  // digits count through UpperAsciiChar.
  for (size_t i = s.size(); i-- > 0;) {
    char c = UpperAsciiChar(s[i]);
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      d = last;
    last = d;
    result += static_cast<uint32_t>(d) * weight;
    weight *= 16;
    if (weight == 0 || weight > 0x10000) weight = 0;  // higher digits fall out of 16 bits
  }
  // Digits beyond the fourth from the right fall outside the mask: "12345" gives 0x2345.
  return static_cast<uint16_t>(result & 0xFFFF);
}

std::string BinStr(unsigned v, int bits) {
  std::string s(static_cast<size_t>(bits), '0');
  for (int i = 0; i < bits; ++i)
    if (v & (1u << (bits - 1 - i))) s[i] = '1';
  return s;
}

unsigned BinToInt(std::string_view s) {
  unsigned r = 0;
  size_t n = s.size();
  for (size_t i = 0; i < n; ++i)
    if (s[i] == '1' && n - 1 - i < 32) r += 1u << (n - 1 - i);
  return r;
}

std::optional<int64_t> ParseInt64(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  // Empty or all-blank text gives nothing.
  if (i == s.size()) return std::nullopt;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') {
    neg = s[i] == '-';
    ++i;
  }
  // A sign with no digits after it gives nothing; trailing blanks also fail, since every later
  // character must be a digit.
  if (i == s.size()) return std::nullopt;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return std::nullopt;
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
    // The limit is 2^63 rather than INT64_MAX so that "-9223372036854775808" still parses as
    // INT64_MIN; the positive side is held to INT64_MAX by the next check.
    if (v > (1ull << 63)) return std::nullopt;
  }
  if (!neg && v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

std::optional<int32_t> ParseInt(std::string_view s) {
  auto v = ParseInt64(s);
  // Values outside 32 bits give nothing rather than being cut: "3000000000" fails.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*v);
}

int64_t LeadingInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  int64_t v = 0;
  while (i < s.size() && IsDigit(s[i]) && v < 100000000000000000LL) v = v * 10 + (s[i++] - '0');
  return neg ? -v : v;
}

std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}
std::string Trim(std::string_view s) { return std::string(TrimView(s)); }
std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(0, e));
}
bool IsBlank(std::string_view s) { return TrimView(s).empty(); }

char UpperAsciiChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpperAsciiChar(c);
  return r;
}

namespace {
unsigned char UpperTextChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0) return c - 32;  // а..я
  if (c == 0xB8) return 0xA8;    // ё
  return c;
}
}  // namespace

std::string UpperText(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(UpperTextChar(static_cast<unsigned char>(c)));
  return r;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // Texts of different length never match; otherwise each byte pair is compared after the same
  // upper-casing as UpperText.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperTextChar(static_cast<unsigned char>(a[i])) != UpperTextChar(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position without advancing, so the text is returned
  // unchanged.
  if (from.empty()) return std::string(s);
  std::string r;
  size_t i = 0;
  while (true) {
    size_t j = s.find(from, i);
    if (j == std::string_view::npos) break;
    r.append(s.substr(i, j - i));
    r.append(to);
    // The search resumes after the replaced match, so matches never overlap: "aaa" with "aa"
    // replaced by "b" gives "ba".
    i = j + from.size();
  }
  r.append(s.substr(i));
  return r;
}

std::vector<std::string_view> SplitWords(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t i = 0;
  // The loop runs up to size inclusive so that a last piece without a trailing separator is taken.
  // Empty text gives no words, and ";a;;b;" split at ";" gives "a" and "b".
  while (i <= s.size()) {
    size_t j = s.find(sep, i);
    if (j == std::string_view::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::vector<std::string_view> SplitAll(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (true) {
    size_t j = s.find(sep, i);
    if (j == std::string_view::npos) {
      // Empty text gives one empty piece, and a trailing separator gives a trailing empty piece:
      // "a;" gives "a" and "".
      out.push_back(s.substr(i));
      break;
    }
    out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::vector<std::string_view> SplitLines(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && s[j] != '\r' && s[j] != '\n') ++j;
    out.push_back(s.substr(i, j - i));
    // CR LF counts as one line end, as does a lone CR or LF: "a\r\n\nb" gives "a", "" and "b".
    if (j < s.size() && s[j] == '\r') ++j;
    if (j < s.size() && s[j] == '\n') ++j;
    i = j;
  }
  return out;
}

std::string_view LineScanner::NextHex() {
  while (pos < line.size() && !IsHexDigit(line[pos])) ++pos;
  size_t b = pos;
  while (pos < line.size() && IsHexDigit(line[pos])) ++pos;
  return line.substr(b, pos - b);
}

std::string_view LineScanner::NextToken() {
  while (pos < line.size() && !IsTokenChar(line[pos])) ++pos;
  size_t b = pos;
  while (pos < line.size() && IsTokenChar(line[pos])) ++pos;
  return line.substr(b, pos - b);
}

std::string DecStr(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool IsPlainText(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

}  // namespace mv
