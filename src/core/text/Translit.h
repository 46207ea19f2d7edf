#pragma once
#include <string>
#include <string_view>

namespace mv {

// Latin identifier from a block's tag name template: Cyrillic letters to
// Latin, punctuation and blanks to "_"; "_", "." and "-" stay.
std::string TranslitTagName(std::string_view s);

// The same for external tag names, where "_" and "." also become "_".
std::string TranslitOpcName(std::string_view s);

}  // namespace mv
