/*
 * Builds and parses the serial debug frames that read or write one 16-bit value of a block output.
 * There are two dialects, chosen by the project's platform. The text dialect uses ASCII hex
 * fields, '&' for a poll and '@' for a write, a CRC-8 in hex and a closing CR. The binary dialect
 * uses a zero byte, a command code, a big-endian address, the number, an optional value and a
 * CRC-16 sent low byte first. The file also words write replies for the user and loads and saves
 * the COM port and poll period in the ComPort section.
 */
#include "DebugProtocol.h"

#include "../model/Project.h"
#include "../platform/Fs.h"
#include "../platform/Serial.h"
#include "../text/Crc.h"
#include "../platform/Ini.h"
#include "../text/Str.h"

namespace mv {
namespace {

constexpr uint8_t kPollCode = 0x64;   // "d"
constexpr uint8_t kWriteCode = 0x65;  // "e"

void PutHex(std::string& out, unsigned v, int digits) {
  // Emits the most significant digit first, each nibble indexing kDebugHexDigits.
  for (int k = digits - 1; k >= 0; --k) out += kDebugHexDigits[(v >> (4 * k)) & 0xF];
}

void PutCrc16(std::string& out) {
  // The CRC covers everything built so far and is appended low byte first.
  uint16_t crc = Crc16Modbus(out);
  out += static_cast<char>(crc & 0xFF);
  out += static_cast<char>(crc >> 8);
}

uint8_t Byte(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// A binary reply of the fixed size whose last two bytes are the CRC of the
// first four, low byte first.
bool BinaryCrcGood(std::string_view r) {
  // Only the first four bytes are covered, and bytes 4 and 5 must hold the CRC.
  uint16_t crc = Crc16Modbus(r.substr(0, 4));
  return Byte(r, 4) == (crc & 0xFF) && Byte(r, 5) == (crc >> 8);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr const char* kSection = "ComPort";

}  // namespace

DebugDialect DebugDialectOf(const TProject& p) {
  // Platform 1 uses the binary dialect and every other platform uses text.
  return p.Settings.PlatformId == 1 ? DebugDialect::Binary : DebugDialect::Text;
}

int DebugSpeedCode(const TProject& p) {
  if (DebugDialectOf(p) == DebugDialect::Binary) return kSpeed38400;
  // Only the exact string "115200" in ComBaud[3] selects 115200; anything else gives 57600.
  return p.Settings.ComBaud[3] == "115200" ? kSpeed115200 : kSpeed57600;
}

std::string DebugPollRequest(DebugDialect d, uint16_t addr, uint8_t num) {
  std::string out;
  if (d == DebugDialect::Text) {
    // 8 characters: '&', 4 address digits, 2 number digits and CR.
    out += '&';
    PutHex(out, addr, 4);
    PutHex(out, num, 2);
    out += '\r';
    return out;
  }
  // 7 bytes: zero, code, address high and low, number, and the CRC.
  out += '\0';
  out += static_cast<char>(kPollCode);
  out += static_cast<char>(addr >> 8);
  out += static_cast<char>(addr & 0xFF);
  out += static_cast<char>(num);
  PutCrc16(out);
  return out;
}

std::optional<uint16_t> ParseDebugPollReply(DebugDialect d, std::string_view r) {
  if (d == DebugDialect::Text) {
    // A reply is '!' followed by at least one hex digit, in either case. Any other character
    // rejects it.
    if (r.size() < 2 || r[0] != '!') return std::nullopt;
    uint32_t v = 0;
    for (size_t i = 1; i < r.size(); ++i) {
      int h = HexValue(r[i]);
      if (h < 0) return std::nullopt;
      v = v << 4 | static_cast<uint32_t>(h);
      // Leading zeros aside, a 16-bit value has at most 4 digits.
      if (v > 0xFFFF) return std::nullopt;
    }
    return static_cast<uint16_t>(v);
  }
  if (r.size() != kDebugBinaryReplySize || Byte(r, 0) != 0 || Byte(r, 1) != kPollCode || !BinaryCrcGood(r))
    return std::nullopt;
  // The value sits big-endian in bytes 2 and 3.
  return static_cast<uint16_t>(Byte(r, 2) << 8 | Byte(r, 3));
}

std::string DebugWriteCommand(DebugDialect d, uint16_t addr, uint8_t num, uint16_t value) {
  std::string out;
  if (d == DebugDialect::Text) {
    out += '@';
    PutHex(out, addr, 4);
    PutHex(out, num, 2);
    PutHex(out, value, 4);
    // The CRC-8 covers the command from offset kDebugWriteCrcFrom and is written as 2 hex digits.
    PutHex(out, Crc8Maxim(std::string_view(out).substr(kDebugWriteCrcFrom)), 2);
    out += '\r';
    return out;
  }
  out += '\0';
  out += static_cast<char>(kWriteCode);
  out += static_cast<char>(addr >> 8);
  out += static_cast<char>(addr & 0xFF);
  out += static_cast<char>(num);
  out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xFF);
  PutCrc16(out);
  return out;
}

DebugWriteReply CheckDebugWriteReply(DebugDialect d, std::string_view r) {
  // An empty reply means no answer in either dialect.
  if (r.empty()) return DebugWriteReply::None;
  if (d == DebugDialect::Text) {
    // Only the first character is inspected; the rest of a text reply is ignored.
    if (r[0] == '!') return DebugWriteReply::Done;
    if (r[0] == '?') return DebugWriteReply::Refused;
    return DebugWriteReply::Malformed;
  }
  // Size and the leading zero are checked before the CRC, so a short reply counts as malformed,
  // not as a CRC error.
  if (r.size() != kDebugBinaryReplySize || Byte(r, 0) != 0) return DebugWriteReply::Malformed;
  if (!BinaryCrcGood(r)) return DebugWriteReply::BadCrc;
  // Any valid frame whose code is not the write code counts as a refusal.
  return Byte(r, 1) == kWriteCode ? DebugWriteReply::Done : DebugWriteReply::Refused;
}

std::string DebugWriteReplyText(DebugWriteReply r) {
  switch (r) {
    case DebugWriteReply::Done: return "выполнена";
    case DebugWriteReply::Refused: return "ПЛК отказал в записи";
    case DebugWriteReply::Malformed: return "неверный ответ ПЛК";
    case DebugWriteReply::BadCrc: return "ошибка контрольной суммы в ответе ПЛК";
    case DebugWriteReply::None: return "нет ответа ПЛК";
  }
  // Reached only for a value outside the listed enumerators.
  return {};
}

DebugComSettings LoadDebugComSettings(const ProgramFolder& home, const TProject& p) {
  const IniFile ini = home.Config();
  const std::string own = "LoaderAPort_" + StemName(p.FileName);
  std::string port = Trim(ini.HasKey(kSection, own) ? ini.ReadString(kSection, own) : ini.ReadString(kSection, "LoaderAPort"));
  DebugComSettings s;
  // A number is stored as a zero-based index, so "2" gives port "3". Numbers outside 0..254 leave
  // s.port unchanged.
  if (auto index = ParseInt(port)) {
    // An index outside the port numbers keeps COM1.
    if (*index >= 0 && *index < 255) s.port = std::to_string(*index + 1);
  } else if (!port.empty()) {
    s.port = port;  // a device path
  }
  int period = ini.ReadInteger(kSection, "DebugPeriod", 1000);
  // Zero or negative periods fall back to 1000 ms.
  s.periodMs = period > 0 ? period : 1000;
  return s;
}

bool SaveDebugComSettings(const ProgramFolder& home, const TProject& p, const DebugComSettings& s) {
  std::string value = Trim(s.port);
  auto n = ParseInt(value);
  // The inverse of loading: "3" is stored as "2". Numbers outside 1..255 and device paths are
  // stored as typed.
  if (n && *n >= 1 && *n <= 255) value = std::to_string(*n - 1);
  ProgramFolder folder = home;
  folder.UpdateConfig([&](IniFile& ini) {
    // Both keys are written, so another project without its own key also picks up this port.
    ini.WriteString(kSection, "LoaderAPort", value);
    ini.WriteString(kSection, "LoaderAPort_" + StemName(p.FileName), value);
    ini.WriteInteger(kSection, "DebugPeriod", s.periodMs);
  });
  return folder.SaveConfig();
}

}  // namespace mv
