/*
 * Converts value texts between what the online debug views show and what the links write:
 * hexadecimal cell texts built from decimal values, checked entries for the 16-bit COM link and
 * for typed data-client tags, and runtime values cleaned for storage. Entries go through a local
 * hexadecimal reader and the shared integer parsers, and each failure becomes a message that tells
 * a malformed text from one that is too large. TakeCurrentValues walks every block's components,
 * edits the project only where a saved tag's value changed, and builds a fixed-width report of
 * those changes.
 */
#include "DebugValues.h"

#include <limits>

#include "../model/Project.h"
#include "../text/Str.h"
#include "Tags.h"

namespace mv {
namespace {

// Hexadecimal digits of either case, no sign, no prefix; false beyond `max`.
bool ParseHexDigits(std::string_view s, uint64_t max, uint64_t& out, bool& tooBig) {
  tooBig = false;
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    int h = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (h < 0) return false;
    // Checked before the shift so that no high bits are lost: with max 0xFFFF, a v of 0x1000
    // already exceeds 0xFFF, so a fifth significant digit is refused as too big.
    if (v > (max >> 4)) {
      tooBig = true;
      return false;
    }
    v = v << 4 | static_cast<uint64_t>(h);
    if (v > max) {
      tooBig = true;
      return false;
    }
  }
  out = v;
  return true;
}

// Only decimal digits after an optional sign: a number too large for 64 bits.
bool LooksDecimal(std::string_view s) {
  // Only an optional sign followed by digits alone qualifies, so callers report
  // "99999999999999999999" as too big and "12x" as a bad value.
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

std::string BadValue(std::string_view text) { return "Неверное значение: " + std::string(text); }
std::string TooBig(std::string_view text, std::string_view what) {
  return "Значение " + std::string(text) + " не помещается в " + std::string(what);
}

std::string PadRight(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// "%-40s %-20s    %s"
std::string ReportLine(const std::string& a, const std::string& b, const std::string& c) {
  return PadRight(a, 40) + " " + PadRight(b, 20) + "    " + c + kCrLf;
}

}  // namespace

std::string HexDigits(uint64_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), digits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  return out;
}

std::string InputHexText(std::string_view valueText) {
  // A text that is no integer shows as 0.
  int64_t v = ParseInt64(Trim(valueText)).value_or(0);
  if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
    return HexDigits(static_cast<uint32_t>(static_cast<int32_t>(v)));
  return HexDigits(static_cast<uint64_t>(v));
}

std::string OutputCellText(std::string_view valueText, int32_t type, bool hexMode) {
  if (hexMode && (type == kInt || type == kLong)) {
    if (auto v = ParseInt64(Trim(valueText)))
      return type == kInt ? HexDigits(static_cast<uint32_t>(*v)) : HexDigits(static_cast<uint64_t>(*v));
  }
  return std::string(valueText);
}

std::optional<uint16_t> ParseComEntry(std::string_view text, bool hexMode, std::string& error) {
  std::string s = Trim(text);
  if (hexMode) {
    uint64_t v = 0;
    bool tooBig = false;
    if (ParseHexDigits(s, 0xFFFF, v, tooBig)) return static_cast<uint16_t>(v);
    error = tooBig ? TooBig(s, "16 бит") : BadValue(s);
    return std::nullopt;
  }
  auto v = ParseInt64(s);
  // The range admits both signed and unsigned 16-bit readings, so -1 and 65535 both become 0xFFFF.
  if (v && *v >= -32768 && *v <= 65535) return static_cast<uint16_t>(*v);
  // An integer out of range, or a decimal too long even for 64 bits, is reported as too big; any
  // other text as a bad value.
  error = v || LooksDecimal(s) ? TooBig(s, "16 бит") : BadValue(s);
  return std::nullopt;
}

std::optional<std::string> PrepareTagEntry(std::string_view text, bool hexMode, int32_t compType, int32_t tagType,
                                           std::string& error) {
  // An unknown tag type is checked as INT.
  if (tagType < kBool || tagType > kString) tagType = kInt;
  std::string s(text);
  if (hexMode && (compType == kInt || compType == kLong)) {
    s = Trim(s);
    uint64_t v = 0;
    bool tooBig = false;
    if (!ParseHexDigits(s, compType == kInt ? 0xFFFFFFFFull : ~0ull, v, tooBig)) {
      error = tooBig ? TooBig(s, TagTypeName(compType)) : BadValue(s);
      return std::nullopt;
    }
    // The pattern is turned to decimal through the component's width: for INT, FFFFFFFF becomes
    // "-1", and for LONG sixteen Fs also become "-1".
    s = compType == kInt ? std::to_string(static_cast<int32_t>(static_cast<uint32_t>(v)))
                         : std::to_string(static_cast<int64_t>(v));
  }
  // A STRING tag takes the text as entered, untrimmed unless it went through the hexadecimal
  // conversion above.
  if (tagType == kString) return s;
  s = Trim(s);
  switch (tagType) {
    case kBool: {
      // Case is folded so "On" or "true" match; the result is always the lowercase "on" or "off".
      std::string l = UpperAscii(s);
      if (l == "ON" || l == "1" || l == "TRUE") return std::string("on");
      if (l == "OFF" || l == "0" || l == "FALSE") return std::string("off");
      error = BadValue(s);
      return std::nullopt;
    }
    case kDouble: {
      double d = 0;
      if (tagconv::ParseDouble(s, d)) return s;
      error = BadValue(s);
      return std::nullopt;
    }
    case kLong: {
      if (ParseInt64(s)) return s;
      error = LooksDecimal(s) ? TooBig(s, TagTypeName(tagType)) : BadValue(s);
      return std::nullopt;
    }
    default: {
      if (ParseInt(s)) return s;
      error = LooksDecimal(s) ? TooBig(s, TagTypeName(tagType)) : BadValue(s);
      return std::nullopt;
    }
  }
}

std::string ValueFromRuntime(std::string_view text) {
  // The cut comes first, then control bytes become spaces so the value stays on one line; bytes
  // from 0x80 up are kept unchanged.
  std::string s(text.substr(0, 255));
  for (char& c : s) {
    auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) c = ' ';
  }
  return s;
}

TakeValuesResult TakeCurrentValues(TProject& p, const std::function<std::string(const TDevComp&)>& current) {
  TakeValuesResult r;
  std::string lines;
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      const TDevComp& c = d->Comps[i];
      // Components that are not initiated tags, or have no save kind, are neither counted nor
      // taken.
      if (!c.IsTag || !c.Initiated || c.TagSaveable == 0) continue;
      ++r.total;
      // A counted tag without a valid online value stays out of accepted, so total minus accepted
      // is the number of tags the link did not supply.
      if (!c.OnlineValid) continue;
      std::string now = ValueFromRuntime(current(c));
      ++r.accepted;
      // An equal text counts as accepted but not changed and leaves the project untouched.
      if (now == c.Value) continue;
      lines += ReportLine(c.OpcTagName(), c.Value, now);
      ++r.changed;
      // Only the blocks whose values change are taken for change.
      p.Edit(d->Addr)->Comps[i].Value = std::move(now);
    }
  }
  // With nothing accepted the result carries only the error: the report stays empty and no value
  // was edited.
  if (r.accepted == 0) {
    r.error = "Не принято ни одного значения сохраняемого тега";
    return r;
  }
  r.report = "Всего сохраняемых тегов - " + std::to_string(r.total) + kCrLf + "Всего принято значений - " +
             std::to_string(r.accepted) + kCrLf + "Всего измененных значений - " + std::to_string(r.changed) + kCrLf +
             kCrLf + ReportLine("Имя тега", "Старое значение", "Новое значение") +
             ReportLine("========", "===============", "==============") + lines;
  // Modified is set only on a change, so a run that changes nothing leaves the project's modified
  // state as it was.
  if (r.changed > 0) p.Modified = true;
  return r;
}

std::string TakeValuesNeedLinkText() {
  return "Для выполнения сохранения значений тегов необходимо сначала подключиться к ПЛК.";
}
std::string TakeValuesQuestion() { return "Выполнить запрос значений сохраняемых тегов?"; }
std::string TakeValuesCaption() { return "Список тегов"; }

}  // namespace mv
