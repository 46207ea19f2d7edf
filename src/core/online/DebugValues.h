#pragma once
// The value texts of online debugging: how the "Отлд" columns show a value
// in decimal and hexadecimal mode, how an entered value is read and checked
// before it is written, and taking current values into initial values.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

class TProject;
class TDevComp;

// Capital hexadecimal digits without leading zeros ("FF", "0").
std::string HexDigits(uint64_t v);
// An inputs list cell in hexadecimal mode: the value text read as a decimal
// integer (0 when it is none) in hexadecimal; a value within 32 bits as its
// 32-bit pattern, a larger one as its 64-bit pattern.
std::string InputHexText(std::string_view valueText);
// An outputs list cell: in hexadecimal mode an INT as its 32-bit and a LONG
// as its 64-bit pattern (a text that is no integer stays as it is); every
// other type, and decimal mode, the value text.
std::string OutputCellText(std::string_view valueText, int32_t type, bool hexMode);

// An entered value for the COM link, which carries 16 bits: hexadecimal
// digits up to FFFF, or a decimal number from -32768 to 65535. Anything else
// is refused with the reason in `error` (Windows-1251).
std::optional<uint16_t> ParseComEntry(std::string_view text, bool hexMode, std::string& error);
// An entered value for a tag of a data client, as the text to write: in
// hexadecimal mode an INT component's value is read as up to 8 hexadecimal
// digits (its 32-bit pattern) and a LONG's as up to 16, and written in
// decimal. The text must then fit the tag's type: BOOL on/off or 1/0
// (written as on/off), INT a 32-bit and LONG a 64-bit integer, DOUBLE a
// number; a STRING takes any text. Anything else is refused with the reason.
std::optional<std::string> PrepareTagEntry(std::string_view text, bool hexMode, int32_t compType, int32_t tagType,
                                           std::string& error);

// A value from the runtime as it may stand in a component's Value: one line
// of the extra data, so control characters become blanks, and at most 255
// characters.
std::string ValueFromRuntime(std::string_view text);

// Taking the current values of saved tags into their initial values.
struct TakeValuesResult {
  int total = 0;     // saved tags
  int accepted = 0;  // values taken
  int changed = 0;   // values that differed
  std::string report;  // the "Список тегов" text, when something was accepted
  std::string error;   // when nothing was (or the link is off)
};
// For every component with IsTag, Initiated and a save kind: counts it; if it
// is OnlineValid takes current(c) into Value, listing the changes. Marks the
// project modified when a value changed.
TakeValuesResult TakeCurrentValues(TProject& p, const std::function<std::string(const TDevComp&)>& current);

// Texts of the command (Windows-1251).
std::string TakeValuesNeedLinkText();  // no link is on
std::string TakeValuesQuestion();      // the confirmation
std::string TakeValuesCaption();       // the report window's caption

}  // namespace mv
