#pragma once
// Check sums of the controller protocols.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mv {

// CRC-16/MODBUS: polynomial 0x8005 reflected (0xA001), initial value 0xFFFF,
// no final XOR. Used by the hot load, the TCP loader, the saved values, the
// operational data and the runtime's text debug lines.
uint16_t Crc16Modbus(const void* data, size_t len, uint16_t crc = 0xFFFF);
inline uint16_t Crc16Modbus(std::string_view s) { return Crc16Modbus(s.data(), s.size()); }

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, not reflected, no final
// XOR. Used by the MiniOS7 "load" blocks.
uint16_t Crc16Xmodem(const void* data, size_t len, uint16_t crc = 0);
inline uint16_t Crc16Xmodem(std::string_view s) { return Crc16Xmodem(s.data(), s.size()); }

// The ROM-DOS image block sum: the data bytes added modulo 256.
uint8_t Sum8(const void* data, size_t len);
inline uint8_t Sum8(std::string_view s) { return Sum8(s.data(), s.size()); }

}  // namespace mv
