/*
 * Conversion between Windows-1251 bytes and Unicode: ASCII and the 0xC0..0xFF Cyrillic block are
 * computed, 0x80..0xBF come from a table, and a reverse map built from that table serves the other
 * direction. UTF-8 is encoded and decoded here by hand, and each character or malformed sequence
 * without a byte becomes '?'.
 */
#include "Cp1251.h"

#include <array>
#include <unordered_map>

namespace mv::cp1251 {
namespace {

// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

const std::unordered_map<char32_t, unsigned char>& reverseMap() {
  // Built on the first call from toUnicode for every byte from 0x80 up, and never freed, so the
  // map stays valid for the rest of the run.
  static const auto* map = [] {
    auto* m = new std::unordered_map<char32_t, unsigned char>();
    for (int b = 0x80; b < 0x100; ++b) (*m)[toUnicode(static_cast<unsigned char>(b))] = static_cast<unsigned char>(b);
    return m;
  }();
  return *map;
}

void appendUtf8(std::string& out, char32_t cp) {
  // Example: U+0410 takes the two-byte branch: 0xC0 | 0x10 = 0xD0, then 0x80 | 0x10 = 0x90.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

char32_t toUnicode(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return 0x0410 + (b - 0xC0);
  return kHigh[b - 0x80];
}

int fromUnicode(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(cp - 0x0410 + 0xC0);
  const auto& m = reverseMap();
  auto it = m.find(cp);
  return it == m.end() ? -1 : it->second;
}

std::string toUtf8(std::string_view bytes) {
  std::string out;
  // The reserve is only a hint; a byte whose code point lies above U+07FF takes three bytes.
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) appendUtf8(out, toUnicode(b));
  return out;
}

std::string fromUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      out += '?';
      ++i;
      continue;
    }
    // A sequence cut off by the end of the input yields one '?' and ends the conversion.
    if (i + len > s.size()) {
      out += '?';
      break;
    }
    bool bad = false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        bad = true;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Only the lead byte is skipped, so the byte that broke the sequence is read again as a lead.
    if (bad) {
      out += '?';
      ++i;
      continue;
    }
    i += len;
    // Example: D0 96 gives (0x10 << 6) | 0x16 = U+0416, which maps to 0xC6.
    int b = fromUnicode(cp);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

}  // namespace mv::cp1251
