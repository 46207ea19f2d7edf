#pragma once
#include <array>
#include <cstdint>

#include "DevComp.h"

namespace mv {

// The component record as the group exchange files store it: 1260 bytes,
// strings with a length byte, numbers little-endian, padding zero.
inline constexpr size_t kCompRecordSize = 1260;
using CompRecord = std::array<uint8_t, kCompRecordSize>;

CompRecord SerializeComp(const TDevComp& c);
// Reads a record; string lengths beyond their fields are cut to the field.
TDevComp DeserializeComp(const uint8_t* rec);

}  // namespace mv
