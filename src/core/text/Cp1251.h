#pragma once
#include <string>
#include <string_view>

namespace mv::cp1251 {

// Every byte maps to one code point and back, so text survives a round trip
// through the user interface unchanged; 0x98, which the code page leaves
// undefined, travels as U+0098.
std::string toUtf8(std::string_view bytes);

// Characters without a Windows-1251 byte become '?'.
std::string fromUtf8(std::string_view utf8);

// Code point of one Windows-1251 byte.
char32_t toUnicode(unsigned char b);

// Windows-1251 byte of a code point, or -1 when the code page has none.
int fromUnicode(char32_t cp);

}  // namespace mv::cp1251
