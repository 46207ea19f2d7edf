#pragma once
// Checksums of the wire protocols.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mv {

// CRC-32 of ISO-HDLC as zlib computes it: reflected polynomial 0xEDB88320,
// register starts at 0xFFFFFFFF, result complemented. Pass the previous
// result as `crc` to continue over more data.
uint32_t Crc32(const void* data, size_t len, uint32_t crc = 0);
inline uint32_t Crc32(std::string_view s) { return Crc32(s.data(), s.size()); }

// CRC-16/MODBUS: reflected polynomial 0xA001, register starts at 0xFFFF,
// no final complement.
uint16_t Crc16Modbus(const void* data, size_t len, uint16_t crc = 0xFFFF);
inline uint16_t Crc16Modbus(std::string_view s) { return Crc16Modbus(s.data(), s.size()); }

}  // namespace mv
