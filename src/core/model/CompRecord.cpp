/*
 * Converts a TDevComp to and from its fixed 1260-byte record, and checks a raw record's six string
 * fields before it is read. Each string is a length byte followed by up to the field's maximum
 * bytes. Four-byte numbers are stored little-endian, and RefAddr is stored in two bytes.
 * SerializeComp, DeserializeComp and kStrFields all use the same offsets, so a change to one must
 * be made in the others, since CompRecordFault walks kStrFields.
 */
#include "CompRecord.h"

#include <cstring>

namespace mv {
namespace {

// Cuts the string to max bytes, so the length byte never exceeds the field, and with max at most
// 255 it fits in one byte. Offsets must leave max+1 bytes: Name at 0 with max 128 ends at 128, and
// IsInp follows at 129.
void PutStr(CompRecord& r, size_t off, size_t max, const std::string& s) {
  size_t n = std::min(s.size(), max);
  r[off] = static_cast<uint8_t>(n);
  std::memcpy(r.data() + off + 1, s.data(), n);
}

std::string GetStr(const uint8_t* r, size_t off, size_t max) {
  // The length byte is clamped to max, so a damaged length of 200 in the 128-byte Name field
  // yields 128 characters instead of reading into the next field.
  size_t n = std::min<size_t>(r[off], max);
  return std::string(reinterpret_cast<const char*>(r + off + 1), n);
}

void Put32(CompRecord& r, size_t off, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  // Least significant byte first: -2 is stored as FE FF FF FF.
  for (int i = 0; i < 4; ++i) r[off + i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t Get32(const uint8_t* r, size_t off) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(r[off + i]) << (8 * i);
  // Casting back restores the sign, so FE FF FF FF reads as -2.
  return static_cast<int32_t>(u);
}

// The string fields: offset of the length byte, most characters, name.
struct StrField {
  size_t off, max;
  const char* name;
};
constexpr StrField kStrFields[] = {
    {0, 128, "Name"},           {140, 255, "Value"},      {396, 255, "ValueBackup"},
    {668, 64, "TagMesPlace"},   {733, 255, "TagMesText"}, {992, 255, "OpcTagName"},
};

}  // namespace

std::string CompRecordFault(const uint8_t* r) {
  for (const StrField& f : kStrFields) {
    // The length byte is compared against the field rather than clamped as GetStr does. The first
    // faulty field in table order is the one reported.
    const size_t n = r[f.off];
    if (n > f.max)
      return std::string("длина строки ") + f.name + " " + std::to_string(n) + " больше поля (" + std::to_string(f.max) + ")";
    for (size_t i = 0; i < n; ++i) {
      const uint8_t c = r[f.off + 1 + i];
      // Only the bytes within the declared length are inspected; bytes beyond it are ignored.
      if (c == 0 || c == '\r' || c == '\n')
        return std::string("строка ") + f.name + " содержит недопустимый символ (" + std::to_string(c) + ")";
    }
  }
  // Empty means all six string fields passed.
  return {};
}

CompRecord SerializeComp(const TDevComp& c) {
  // Value-initialised, so the padding bytes (134-135, 653, 659 and 1257-1259) stay zero.
  CompRecord r{};
  PutStr(r, 0, 128, c.Name);
  r[129] = c.IsInp;
  r[130] = c.IsVar;
  r[131] = c.Num;
  r[132] = c.Access;
  r[133] = c.Initiated;
  Put32(r, 136, c.Type);
  PutStr(r, 140, 255, c.Value);
  PutStr(r, 396, 255, c.ValueBackup());
  r[652] = c.Invertor;
  // Low byte first, matching the byte order of the four-byte numbers.
  r[654] = static_cast<uint8_t>(c.RefAddr & 0xFF);
  r[655] = static_cast<uint8_t>(c.RefAddr >> 8);
  r[656] = c.RefNum;
  r[657] = c.IsTag;
  r[658] = c.TagAccess;
  Put32(r, 660, c.TagArcId);
  Put32(r, 664, c.TagMesId);
  PutStr(r, 668, 64, c.TagMesPlace());
  PutStr(r, 733, 255, c.TagMesText());
  r[989] = c.TagMesUseText;
  r[990] = c.TagSaveable;
  r[991] = c.TagExtType;
  PutStr(r, 992, 255, c.OpcTagName());
  Put32(r, 1248, c.OnlineIndex);
  Put32(r, 1252, c.OnlineValue);
  r[1256] = c.OnlineValid;
  return r;
}

TDevComp DeserializeComp(const uint8_t* r) {
  TDevComp c;
  c.Name = GetStr(r, 0, 128);
  c.IsInp = r[129];
  c.IsVar = r[130];
  c.Num = r[131];
  c.Access = r[132];
  c.Initiated = r[133];
  c.Type = Get32(r, 136);
  c.Value = GetStr(r, 140, 255);
  // The side texts go through the setters, so a record whose four side strings are empty yields a
  // component without a side record.
  c.SetValueBackup(GetStr(r, 396, 255));
  c.Invertor = r[652];
  c.RefAddr = static_cast<uint16_t>(r[654] | (r[655] << 8));
  c.RefNum = r[656];
  c.IsTag = r[657];
  c.TagAccess = r[658];
  c.TagArcId = Get32(r, 660);
  c.TagMesId = Get32(r, 664);
  c.SetTagMesPlace(GetStr(r, 668, 64));
  c.SetTagMesText(GetStr(r, 733, 255));
  c.TagMesUseText = r[989];
  c.TagSaveable = r[990];
  c.TagExtType = r[991];
  c.SetOpcTagName(GetStr(r, 992, 255));
  c.OnlineIndex = Get32(r, 1248);
  c.OnlineValue = Get32(r, 1252);
  c.OnlineValid = r[1256];
  return c;
}

}  // namespace mv
