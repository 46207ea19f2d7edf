// Check sums and the byte layout of the loader protocols' frames.
#include <gtest/gtest.h>

#include "load_i7188/ComLoad.h"
#include "load_i7188/ComLoaders.h"
#include "load_i7188/TcpLoader.h"
#include "load_i7188/LoaderConsole.h"
#include "load_i7188/SaveValues.h"
#include "text/Crc.h"
#include "text/Str.h"

namespace mv {
namespace {

// Each int is cut to a char, so values up to 0xFF can be written as plain numbers.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

TEST(Checksums, CatalogueCheckValues) {
  EXPECT_EQ(Crc16Modbus("123456789"), 0x4B37);
  EXPECT_EQ(Crc16Xmodem("123456789"), 0x31C3);
  EXPECT_EQ(Sum8(Bytes({0xFF, 0x02, 0x10})), 0x11);
  // The controller's form: shifting every byte in, over all 260 bytes with
  // the CRC field still 0, gives the same value.
  std::string block = MiniOsBlock("abc");
  uint16_t shifted = 0;
  for (size_t i = 0; i < 260; ++i) {
    uint8_t byte = i < 258 ? static_cast<uint8_t>(block[i]) : 0;
    for (int bit = 7; bit >= 0; --bit) {
      bool carry = shifted & 0x8000;
      shifted = static_cast<uint16_t>(shifted << 1 | ((byte >> bit) & 1));
      if (carry) shifted ^= 0x1021;
    }
  }
  EXPECT_EQ(shifted, Crc16Xmodem(block.data(), 258));
}

TEST(Frames, RomDosAndMiniOsBlocks) {
  // The frame is 'S', the data length minus one, the data, and then Sum8 of the data alone. For 1
  // + 2 + 0xFF = 0x102 the check byte is 0x02, and 255 data bytes give a count byte of 254.
  EXPECT_EQ(RomDosBlock(Bytes({1, 2, 0xFF})), Bytes({'S', 2, 1, 2, 0xFF, 0x02}));
  EXPECT_EQ(RomDosBlock(std::string(255, '\x01')).substr(0, 2), Bytes({'S', 254}));

  std::string b = MiniOsBlock(std::string(256, 'x'));
  ASSERT_EQ(b.size(), 260u);
  EXPECT_EQ(b.substr(0, 2), Bytes({0x00, 0x01}));  // 256, low byte first
  uint16_t crc = Crc16Xmodem(b.data(), 258);
  EXPECT_EQ(b.substr(258), Bytes({crc >> 8, crc & 0xFF}));  // high byte first

  // The header is the name padded with NULs to 13 bytes, then the size low byte first, then the
  // date and time fields as 16-bit low-first values. The year is stored from 1980, so 2024 becomes
  // 44.
  std::string h = MiniOsHeader("autoexec.bat", 0x01020304, {2024, 2, 29, 13, 5, 59});
  ASSERT_EQ(h.size(), 29u);
  EXPECT_EQ(h.substr(0, 13), std::string("autoexec.bat\0", 13));
  EXPECT_EQ(h.substr(13), Bytes({4, 3, 2, 1, 44, 0, 2, 0, 29, 0, 13, 0, 5, 0, 59, 0}));
  EXPECT_EQ(MiniOsBlock(h).substr(0, 2), Bytes({29, 0}));
}

TEST(Frames, HotLoadCommandFrameAndStuffing) {
  std::string u = HotUploadCommand("ziv.exe", 0x1234, {2024, 12, 31, 23, 59, 1});
  // After "U" the name is padded to 12 characters, then come hex fields: year 2024 as 2C (from
  // 1980), month 0C, day 1F, hour 17, minute 3B, second 01 and the size as 8 digits. The Modbus
  // CRC of these 33 characters follows as 4 hex digits.
  EXPECT_EQ(u.substr(0, 33), "Uziv.exe     2C0C1F173B0100001234");
  EXPECT_EQ(u.substr(33), Hex4(Crc16Modbus(u.substr(0, 33))));

  std::string data = Bytes({0x0D, 0xDC, 0xF0, 0x41});
  std::string f = HotDataFrame(0x230, data);
  // Offset 0x230 is stored low byte first, as 0x30 0x02.
  EXPECT_EQ(f.substr(0, 7), Bytes({'F', 10, 0, 0x30, 0x02, 0, 0}));
  EXPECT_EQ(f.substr(7, 4), data);
  uint16_t crc = Crc16Modbus(f.data(), 11);  // over the frame before stuffing
  // Unlike the MiniOS block, this frame puts its CRC low byte first.
  EXPECT_EQ(f.substr(11), Bytes({crc & 0xFF, crc >> 8}));

  std::string wire = StuffBytes(f);
  // Stuffing turns the four data bytes into six on the wire and leaves no carriage return.
  // Unstuffing restores the frame exactly.
  EXPECT_EQ(wire.substr(7, 6), Bytes({0xDC, 0xF0, 0x3C, 0xF0, 0xC3, 0x41}));
  EXPECT_EQ(wire.find('\r'), std::string::npos);
  EXPECT_EQ(UnstuffBytes(wire), f);
}

TEST(Frames, TcpFrameAndOperationalDataWrite) {
  std::string f = TcpFrame(Bytes({0x0A, 'S', 'T', 'O', 'P'}));
  uint16_t crc = Crc16Modbus(Bytes({0x0A, 'S', 'T', 'O', 'P'}));  // of the data only
  // The CRC covers only the five data bytes, not the leading three, and is stored low byte first.
  EXPECT_EQ(f, Bytes({1, 5, 0, 0x0A, 'S', 'T', 'O', 'P', crc & 0xFF, crc >> 8}));

  std::string w = OperDataFrame(0x0102, Bytes({9, 8, 7}));
  EXPECT_EQ(w.substr(0, 8), Bytes({'W', 7, 0, 2, 1, 9, 8, 7}));
  // The address 0x0102 goes low byte first, and the CRC over the first 8 bytes follows at offset
  // 8.
  EXPECT_EQ(GetLe16(w, 8), Crc16Modbus(w.data(), 8));
}

TEST(Frames, DiagnosticCommandLine) {
  const struct {
    const char* line;
    std::string bytes;
  } cases[] = {
      {"0 0 0 0", std::string(4, '\0')},
      {"08 'WHO'", "\x08WHO"},
      {"ff !255 !12x zz 1ff", "\xFF\xFF\xFF"},  // bad numbers are skipped, big ones keep their low byte
      {"  a  'b c'  !7", "\x0A" "b c\x07"},
      {"'open", "open"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DebugCommandBytes(c.line), c.bytes) << c.line;
}

TEST(ProgramId, TimeStampOfTheLogs) {
  // The first 17 characters become a date, a time and milliseconds. The second argument is placed
  // between seconds and milliseconds, and the rest of the text is kept as it is.
  EXPECT_EQ(FormatProgId("01022024101112123\r", ' '), "01-02-2024 10:11:12 123\r");
  EXPECT_EQ(FormatProgId("01022024101112123 RUN/I7188EX", '.'), "01-02-2024 10:11:12.123 RUN/I7188EX");
}

TEST(ConsolePatterns, QuestionMarkMatchesAnyCharacter) {
  EXPECT_TRUE(ContainsPattern("xx!01022024101112123\r", "!?????????????????\r"));
  // Each '?' needs exactly one character. The pattern asks for 17 between '!' and CR, so the 16
  // digits here do not match.
  EXPECT_FALSE(ContainsPattern("!0102202410111212\r", "!?????????????????\r"));
  EXPECT_TRUE(ContainsPattern("do you really want to delete(y/n)?", "delete(y/n)?"));
}

}  // namespace
}  // namespace mv
