#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "DevComp.h"

namespace mv {

// The component record as the group exchange files store it: 1260 bytes,
// strings with a length byte, numbers little-endian, padding zero.
inline constexpr size_t kCompRecordSize = 1260;
using CompRecord = std::array<uint8_t, kCompRecordSize>;

CompRecord SerializeComp(const TDevComp& c);
// Checks a record before it is read: every string's length byte must fit its
// field, and a string must not hold NUL, CR or LF (no sound text does, and the
// project file's lines could not keep them). Empty when sound, otherwise what
// is wrong (Windows-1251), naming the field.
std::string CompRecordFault(const uint8_t* rec);
// Reads a record (checked with CompRecordFault first); string lengths beyond
// their fields are cut to the field.
TDevComp DeserializeComp(const uint8_t* rec);

}  // namespace mv
