#pragma once
#include <string_view>

namespace mv {

// One mask against a name: "*" any run, "?" any one character, "#" a decimal
// digit, "@" a Latin letter, "$" a Latin letter or digit, "~" a character
// that is neither a Latin letter, a digit nor a space; anything else matches
// itself, case-sensitively. The mask must cover the whole name (a trailing
// "*" covers the rest).
bool MatchMask(std::string_view name, std::string_view mask);

// A ";"-separated list of masks, trimmed first. An empty list matches every name.
bool MatchMaskList(std::string_view name, std::string_view maskList);

}  // namespace mv
