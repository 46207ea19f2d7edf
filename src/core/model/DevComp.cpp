/*
 * Maps tag type codes to and from their names, and implements TDevComp's lazily created side
 * record of tag texts and its equality test.
 */
#include "DevComp.h"

#include "../text/Str.h"

namespace mv {

const char* TagTypeName(int32_t type) {
  switch (type) {
    case kBool: return "BOOL";
    case kLong: return "LONG";
    case kDouble: return "DOUBLE";
    case kString: return "STRING";
    default: return "INT";
  }
}

int32_t TagTypeFromName(std::string_view name) {
  std::string n = UpperAscii(TrimView(name));
  if (n == "BOOL") return kBool;
  if (n == "LONG") return kLong;
  if (n == "DOUBLE") return kDouble;
  if (n == "STRING") return kString;
  return kInt;
}

bool SameTagType(int32_t a, int32_t b) {
  // Codes outside 1..5 count as INT, so SameTagType(0, kInt) and SameTagType(9, kInt) are true, in
  // line with TagTypeName's default.
  auto norm = [](int32_t t) { return (t >= kBool && t <= kString) ? t : static_cast<int32_t>(kInt); };
  return norm(a) == norm(b);
}

const std::string& TDevComp::Empty() {
  // A shared empty string lets the accessors return a reference when there is no side record.
  static const std::string e;
  return e;
}

void TDevComp::SetText(std::string Texts::*field, std::string s) {
  if (!texts_) {
    // Setting an empty text never allocates the side record. Once allocated, it stays even if
    // every text is later emptied.
    if (s.empty()) return;
    texts_.reset(new Texts());
  }
  (*texts_).*field = std::move(s);
}

bool TDevComp::operator==(const TDevComp& o) const {
  // Side texts are compared through the accessors, so a missing side record equals one holding
  // empty strings. ValueBackup and the Online fields take no part in the comparison.
  return Name == o.Name && Value == o.Value && Type == o.Type && TagArcId == o.TagArcId && TagMesId == o.TagMesId &&
         RefAddr == o.RefAddr && RefNum == o.RefNum && Num == o.Num && IsInp == o.IsInp && IsVar == o.IsVar &&
         Access == o.Access && Initiated == o.Initiated && Invertor == o.Invertor && IsTag == o.IsTag &&
         TagAccess == o.TagAccess && TagMesUseText == o.TagMesUseText && TagSaveable == o.TagSaveable &&
         TagExtType == o.TagExtType && OpcTagName() == o.OpcTagName() && TagMesPlace() == o.TagMesPlace() &&
         TagMesText() == o.TagMesText();
}

}  // namespace mv
