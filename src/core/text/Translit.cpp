/*
 * Maps each byte through one of two 256-entry tables, each built once on first use, so the result
 * always has the input's length.
 */
#include "Translit.h"

#include <array>

namespace mv {
namespace {

using Table = std::array<unsigned char, 256>;

Table MakeTable(bool external) {
  Table t{};
  // Bytes that no rule below touches, such as digits and Latin letters, map to themselves.
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  // А..Я at 0xC0..0xDF, а..я at 0xE0..0xFF.
  const char* upper = "ABVGDEZZIIKLMNOPRSTUFHCCSS.I.EUY";
  for (int i = 0; i < 32; ++i) {
    unsigned char u = static_cast<unsigned char>(upper[i]);
    t[0xC0 + i] = u;
    // Lower-case entries follow the upper-case ones, with Latin letters shifted to lower case and
    // any other entry copied as it is.
    t[0xE0 + i] = (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
  }
  t[0xA8] = 'E';  // Ё
  t[0xB8] = 'e';  // ё
  const char* punct = "!#$%^&*()+|\\`?[]{};:<>,/=@\" ";
  for (const char* p = punct; *p; ++p) t[static_cast<unsigned char>(*p)] = '_';
  t[0xB9] = '_';  // №
  if (external) {
    t['_'] = '_';
    t['.'] = '_';
  }
  return t;
}

std::string Apply(const Table& t, std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
  return r;
}

}  // namespace

std::string TranslitTagName(std::string_view s) {
  static const Table t = MakeTable(false);
  return Apply(t, s);
}

std::string TranslitOpcName(std::string_view s) {
  static const Table t = MakeTable(true);
  return Apply(t, s);
}

}  // namespace mv
