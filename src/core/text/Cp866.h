#pragma once
#include <string>
#include <string_view>

namespace mv::cp866 {

// DOS (OEM) Russian text as Windows-1251: letters, Ё/ё and the few signs
// both code pages share keep their meaning; line-drawing characters, which
// Windows-1251 lacks, become "+", "-" or "|"; shades and blocks become "?".
// Bytes below 0x80 stay as they are.
std::string toCp1251(std::string_view oem);

}  // namespace mv::cp866
