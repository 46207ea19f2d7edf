#pragma once
// Check sums of the wire protocols and the controller exchanges.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mv {

// CRC-32 of ISO-HDLC as zlib computes it (tag-bus frames): reflected
// polynomial 0xEDB88320, register starts at 0xFFFFFFFF, result complemented.
// Pass the previous result as `crc` to continue over more data.
uint32_t Crc32(const void* data, size_t len, uint32_t crc = 0);
inline uint32_t Crc32(std::string_view s) { return Crc32(s.data(), s.size()); }

// CRC-16/MODBUS: reflected polynomial 0xA001, register starts at 0xFFFF, no
// final XOR. The hot load, the TCP loader, the saved values, the operational
// data, the mvsvr lines and the debug link use it.
uint16_t Crc16Modbus(const void* data, size_t len, uint16_t crc = 0xFFFF);
inline uint16_t Crc16Modbus(std::string_view s) { return Crc16Modbus(s.data(), s.size()); }

// CRC-16/XMODEM: polynomial 0x1021, initial value 0, not reflected, no final
// XOR. Used by the MiniOS7 "load" blocks.
uint16_t Crc16Xmodem(const void* data, size_t len, uint16_t crc = 0);
inline uint16_t Crc16Xmodem(std::string_view s) { return Crc16Xmodem(s.data(), s.size()); }

// CRC-8/MAXIM: reflected polynomial 0x8C, initial value 0, no final XOR.
// The text dialect of the debug link checks its write commands with it.
uint8_t Crc8Maxim(const void* data, size_t len, uint8_t crc = 0);
inline uint8_t Crc8Maxim(std::string_view s) { return Crc8Maxim(s.data(), s.size()); }

// The ROM-DOS image block sum: the data bytes added modulo 256.
uint8_t Sum8(const void* data, size_t len);
inline uint8_t Sum8(std::string_view s) { return Sum8(s.data(), s.size()); }

}  // namespace mv
