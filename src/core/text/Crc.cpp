#include "Crc.h"

#include <array>

namespace mv {
namespace {

constexpr std::array<uint16_t, 256> MakeModbusTable() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i);
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint16_t, 256> MakeXmodemTable() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int k = 0; k < 8; ++k)
      c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ 0x1021) : static_cast<uint16_t>(c << 1);
    t[i] = c;
  }
  return t;
}

constexpr auto kModbus = MakeModbusTable();
constexpr auto kXmodem = MakeXmodemTable();

}  // namespace

uint16_t Crc16Modbus(const void* data, size_t len, uint16_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < len; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ kModbus[(crc ^ p[i]) & 0xFF]);
  return crc;
}

uint16_t Crc16Xmodem(const void* data, size_t len, uint16_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < len; ++i) crc = static_cast<uint16_t>((crc << 8) ^ kXmodem[((crc >> 8) ^ p[i]) & 0xFF]);
  return crc;
}

uint8_t Sum8(const void* data, size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  unsigned s = 0;
  for (size_t i = 0; i < len; ++i) s += p[i];
  return static_cast<uint8_t>(s);
}

}  // namespace mv
