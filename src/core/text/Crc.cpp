/*
 * Table-driven checksums: one 256-entry table per polynomial, computed at compile time, and each
 * function folds the bytes through its table starting from the caller's register value.
 */
#include "Crc.h"

#include <array>

namespace mv {
namespace {

template <typename T, T Poly>
constexpr std::array<T, 256> ReflectedTable() {
  std::array<T, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    T r = static_cast<T>(i);
    for (int k = 0; k < 8; ++k) r = (r & 1) ? static_cast<T>((r >> 1) ^ Poly) : static_cast<T>(r >> 1);
    t[i] = r;
  }
  return t;
}

constexpr std::array<uint16_t, 256> XmodemTable() {
  std::array<uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    // The most-significant-bit-first form: the byte enters the top of the 16-bit register and is
    // shifted left.
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int k = 0; k < 8; ++k)
      c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ 0x1021) : static_cast<uint16_t>(c << 1);
    t[i] = c;
  }
  return t;
}

constexpr auto kCrc32Table = ReflectedTable<uint32_t, 0xEDB88320u>();
constexpr auto kModbusTable = ReflectedTable<uint16_t, 0xA001>();
constexpr auto kXmodemTable = XmodemTable();
constexpr auto kMaximTable = ReflectedTable<uint8_t, 0x8C>();

}  // namespace

uint32_t Crc32(const void* data, size_t len, uint32_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  // The default 0 becomes the all-ones start register through this complement.
  uint32_t r = ~crc;
  for (size_t i = 0; i < len; ++i) r = kCrc32Table[(r ^ p[i]) & 0xFF] ^ (r >> 8);
  return ~r;
}

uint16_t Crc16Modbus(const void* data, size_t len, uint16_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < len; ++i) crc = static_cast<uint16_t>(kModbusTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

uint8_t Crc8Maxim(const void* data, size_t len, uint8_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < len; ++i) crc = kMaximTable[(crc ^ p[i]) & 0xFF];
  return crc;
}

uint16_t Crc16Xmodem(const void* data, size_t len, uint16_t crc) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < len; ++i) crc = static_cast<uint16_t>((crc << 8) ^ kXmodemTable[((crc >> 8) ^ p[i]) & 0xFF]);
  return crc;
}

uint8_t Sum8(const void* data, size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  unsigned s = 0;
  // Example: bytes 0xFF and 0x02 add to 0x101, of which 0x01 is returned.
  for (size_t i = 0; i < len; ++i) s += p[i];
  return static_cast<uint8_t>(s);
}

}  // namespace mv
