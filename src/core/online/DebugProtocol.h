#pragma once
// The COM debug link's two dialects: the text dialect of the I-7188 runtimes
// and the binary dialect of the VX-30. Poll requests and their replies, write
// commands and their replies, the line a project asks for, and the port and
// period kept in cfg/mv.ini.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "../platform/ProgramFolder.h"

namespace mv {

class TProject;

enum class DebugDialect { Text, Binary };

// The VX-30 (platform 1) speaks the binary dialect, every other platform the
// text one.
DebugDialect DebugDialectOf(const TProject& p);
// Speed code of the debug line: the binary dialect always runs at 38400; the
// text dialect at 115200 when the project's fourth port ("%COM4BAUD=") says
// so, else at 57600. Always 8N1.
int DebugSpeedCode(const TProject& p);

// Hexadecimal digits of the text dialect: capital letters ("&00A103").
inline constexpr char kDebugHexDigits[] = "0123456789ABCDEF";
// The text dialect's write check sum starts at this byte of the command:
// it covers the whole command text before it, "@" included.
inline constexpr size_t kDebugWriteCrcFrom = 0;

// Text: "&" AAAA NN CR. Binary: 00 64 Ahi Alo N CRC16(lo, hi).
std::string DebugPollRequest(DebugDialect d, uint16_t addr, uint8_t num);
// The value of a valid poll reply, nothing for anything else. Text: the
// line without its end, "!" and 1 to 4 hexadecimal digits of either case.
// Binary: exactly 00 64 Vhi Vlo CRC16(lo, hi).
std::optional<uint16_t> ParseDebugPollReply(DebugDialect d, std::string_view reply);
// Text: "@" AAAA NN VVVV, its CRC-8/MAXIM as two digits, CR.
// Binary: 00 65 Ahi Alo N Vhi Vlo CRC16(lo, hi).
std::string DebugWriteCommand(DebugDialect d, uint16_t addr, uint8_t num, uint16_t value);

// What a write's reply says. Text: a line beginning with "!" is done, with
// "?" refused. Binary: 00 65 and two bytes with a good CRC is done; a good
// CRC with another command byte is a refusal.
enum class DebugWriteReply { Done, Refused, Malformed, BadCrc, None };
DebugWriteReply CheckDebugWriteReply(DebugDialect d, std::string_view reply);
// The reason, for messages (Windows-1251).
std::string DebugWriteReplyText(DebugWriteReply r);

// Bytes of one reply: the binary dialect's replies have a fixed size; a text
// reply line longer than this is line noise.
inline constexpr size_t kDebugBinaryReplySize = 6;
inline constexpr size_t kDebugMaxTextReply = 64;

// Port and period of the debug link, section "ComPort" of cfg/mv.ini:
// "LoaderAPort_" + the project file's name (else "LoaderAPort", else 0) as a
// port index (0 = COM1) or a device path; "DebugPeriod" in milliseconds.
struct DebugComSettings {
  std::string port = "1";  // a COM number or a device path
  int periodMs = 1000;
};
DebugComSettings LoadDebugComSettings(const ProgramFolder& home, const TProject& p);
// Writes the port under both keys and the period; false when the file
// cannot be written.
bool SaveDebugComSettings(const ProgramFolder& home, const TProject& p, const DebugComSettings& s);

}  // namespace mv
