// The debug link's wire texts in both dialects, the value texts of the
// debugging columns, entered values, and taking values into initial values.
#include <gtest/gtest.h>

#include "ModelUtil.h"
#include "OnlineTestUtil.h"
#include "model/Project.h"
#include "online/DebugProtocol.h"
#include "online/DebugThreadCom.h"
#include "online/DebugValues.h"
#include "text/Crc.h"
#include "platform/Ini.h"

namespace mv {
namespace {

// Turns a list of integers into a byte string, one char per value, so that binary frames can be
// written as numbers.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

// Appends the Modbus CRC-16 of the bytes, low byte first, which is the order the binary dialect's
// frames use in these tests.
std::string WithCrc16(std::string s) {
  uint16_t crc = Crc16Modbus(s);
  return s + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8);
}

// Text-dialect polls are "&", four hex digits of address, two of number, then CR; for example
// 0x00A1 and 3 give "&00A103\r". Writes are "@", address, number and a four-digit value, then the
// CRC-8/MAXIM of all of that as two uppercase hex digits, then CR.
TEST(DebugProtocol, RequestsAndWriteCommandsOfBothDialects) {
  // The check value of the CRC-8/MAXIM catalogue.
  EXPECT_EQ(Crc8Maxim("123456789"), 0xA1);
  // Hex digits come out uppercase and zero-padded to their width, as the second case with 0xBEEF
  // shows.
  EXPECT_EQ(DebugPollRequest(DebugDialect::Text, 0x00A1, 3), "&00A103\r");
  EXPECT_EQ(DebugPollRequest(DebugDialect::Text, 0xBEEF, 0xAB), "&BEEFAB\r");
  const std::string text = "@00A10300FF";
  char crc[3];
  std::snprintf(crc, sizeof crc, "%02X", Crc8Maxim(text));
  EXPECT_EQ(DebugWriteCommand(DebugDialect::Text, 0x00A1, 3, 255), text + crc + "\r");
  // The sum covers "@" too: without it the digits would differ here.
  ASSERT_NE(Crc8Maxim(text), Crc8Maxim(text.substr(1)));
  // Only the first 11 characters are fixed here; the two checksum digits and CR follow.
  EXPECT_EQ(DebugWriteCommand(DebugDialect::Text, 0x1C2D, 0x0E, 0xABCD).substr(0, 11), "@1C2D0EABCD");

  // A binary frame is 0x00, a function byte (0x64 to poll, 0x65 to write), the address high byte
  // first, the number, for writes the value high byte first, and finally the CRC-16.
  EXPECT_EQ(DebugPollRequest(DebugDialect::Binary, 0x12A1, 3), WithCrc16(Bytes({0x00, 0x64, 0x12, 0xA1, 0x03})));
  EXPECT_EQ(DebugWriteCommand(DebugDialect::Binary, 0x12A1, 3, 0xBEEF),
            WithCrc16(Bytes({0x00, 0x65, 0x12, 0xA1, 0x03, 0xBE, 0xEF})));
}

// A text reply is valid only as "!" followed by hex digits of either case, with nothing before or
// after, and only if its value fits 16 bits. Leading zeros are allowed, so "!0000A" is 10. A
// binary reply must be exactly six bytes with function 0x64 and a CRC that matches in the right
// byte order.
TEST(DebugProtocol, PollRepliesAreValidOnlyInTheirExactForm) {
  // This is a well-formed binary reply carrying 0x1234. Swapping its two CRC bytes, cutting it to
  // five bytes or appending a byte each makes it invalid.
  const std::string good = WithCrc16(Bytes({0x00, 0x64, 0x12, 0x34}));
  std::string swapped = good;
  std::swap(swapped[4], swapped[5]);
  struct Case {
    DebugDialect d;
    std::string reply;
    std::optional<uint16_t> value;
  } cases[] = {
      {DebugDialect::Text, "!1F", 31},
      {DebugDialect::Text, "!ffff", 0xFFFF},
      {DebugDialect::Text, "!0000A", 10},
      {DebugDialect::Text, "!10000", std::nullopt},  // beyond 16 bits
      {DebugDialect::Text, "!", std::nullopt},
      {DebugDialect::Text, "!1G", std::nullopt},
      {DebugDialect::Text, "?", std::nullopt},
      {DebugDialect::Text, "x!1F", std::nullopt},
      {DebugDialect::Text, "!1F ", std::nullopt},
      {DebugDialect::Binary, good, 0x1234},
      {DebugDialect::Binary, swapped, std::nullopt},
      {DebugDialect::Binary, good.substr(0, 5), std::nullopt},
      {DebugDialect::Binary, good + '\0', std::nullopt},
      {DebugDialect::Binary, WithCrc16(Bytes({0x00, 0x65, 0x12, 0x34})), std::nullopt},  // a write's reply
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDebugPollReply(c.d, c.reply), c.value) << c.reply;
}

// The write check tells apart a confirmation, a refusal ("?" or binary function 0x3F), a broken
// frame, a binary CRC mismatch and no reply at all (empty input).
TEST(DebugProtocol, WriteRepliesSayWhatHappened) {
  const std::string done = WithCrc16(Bytes({0x00, 0x65, 0x00, 0xFF}));
  std::string badCrc = done;
  // Flipping one bit of the first CRC byte is enough to turn Done into BadCrc.
  badCrc[4] = static_cast<char>(badCrc[4] ^ 1);
  struct Case {
    DebugDialect d;
    std::string reply;
    DebugWriteReply r;
  } cases[] = {
      {DebugDialect::Text, "!00FF", DebugWriteReply::Done},
      {DebugDialect::Text, "?", DebugWriteReply::Refused},
      {DebugDialect::Text, "#00FF", DebugWriteReply::Malformed},
      {DebugDialect::Text, "", DebugWriteReply::None},
      {DebugDialect::Binary, done, DebugWriteReply::Done},
      {DebugDialect::Binary, WithCrc16(Bytes({0x00, 0x3F, 0x00, 0x00})), DebugWriteReply::Refused},
      {DebugDialect::Binary, badCrc, DebugWriteReply::BadCrc},
      {DebugDialect::Binary, done.substr(0, 4), DebugWriteReply::Malformed},
      {DebugDialect::Binary, "", DebugWriteReply::None},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckDebugWriteReply(c.d, c.reply), c.r) << static_cast<int>(c.r);
}

// The dialect follows PlatformId: the default and 2 are Text, and 1 is Binary. The speed comes
// from ComBaud[3], with 57600 when nothing is set. With platform 1 the code is 38400 even though
// ComBaud[3] still holds "115200".
TEST(DebugProtocol, DialectSpeedAndSettingsFollowTheProject) {
  TProject p;
  p.FileName = "/x/Line1.ziv";
  EXPECT_EQ(DebugDialectOf(p), DebugDialect::Text);
  EXPECT_EQ(DebugSpeedCode(p), kSpeed57600);
  p.Settings.ComBaud[3] = "115200";
  EXPECT_EQ(DebugSpeedCode(p), kSpeed115200);
  p.Settings.PlatformId = 1;
  EXPECT_EQ(DebugDialectOf(p), DebugDialect::Binary);
  EXPECT_EQ(DebugSpeedCode(p), kSpeed38400);
  p.Settings.PlatformId = 2;
  EXPECT_EQ(DebugDialectOf(p), DebugDialect::Text);

  test::ScratchFolder dir;
  const std::string ini = dir.ConfigFile();
  // Defaults, then the key of all projects, then the project's own.
  DebugComSettings s = LoadDebugComSettings(dir.Folder(), p);
  // With no configuration file, the defaults are port "1" and a 1000 ms period.
  EXPECT_EQ(s.port, "1");
  EXPECT_EQ(s.periodMs, 1000);
  IniFile f;
  // A stored LoaderAPort of 2 reads back as port "3". The same offset works in reverse: saving
  // "12" below stores 11.
  f.WriteInteger("ComPort", "LoaderAPort", 2);
  f.WriteInteger("ComPort", "DebugPeriod", 250);
  ASSERT_TRUE(f.Save(ini));
  s = LoadDebugComSettings(dir.Folder(), p);
  EXPECT_EQ(s.port, "3");
  EXPECT_EQ(s.periodMs, 250);
  // A key suffixed with the project file's base name ("Line1" from /x/Line1.ziv) wins over the
  // shared key. A non-numeric value such as a device path is returned as it is, without the
  // offset.
  f.WriteString("ComPort", "LoaderAPort_Line1", "/dev/ttyUSB1");
  ASSERT_TRUE(f.Save(ini));
  EXPECT_EQ(LoadDebugComSettings(dir.Folder(), p).port, "/dev/ttyUSB1");

  // Saving writes both the shared key and the project's own key, so later projects without their
  // own key also start from this port.
  ASSERT_TRUE(SaveDebugComSettings(dir.Folder(), p, {"12", 500}));
  IniFile back;
  back.Load(ini);
  EXPECT_EQ(back.ReadString("ComPort", "LoaderAPort"), "11");
  EXPECT_EQ(back.ReadString("ComPort", "LoaderAPort_Line1"), "11");
  EXPECT_EQ(LoadDebugComSettings(dir.Folder(), p).port, "12");
  EXPECT_EQ(LoadDebugComSettings(dir.Folder(), p).periodMs, 500);
}

// Each item pairs a block and component with the block and output to read. An input asks for its
// source output, an empty input keeps kRefEmpty, and an output asks for its own output number.
// Constant inputs produce no item.
TEST(DebugPollList, OutputsAskForThemselvesInputsForTheirSource) {
  TProject p;
  TBaseDevice* trig = test::Add(p, "TRIG", "t");
  TBaseDevice* odv = test::Add(p, "ODV", "o");
  ASSERT_TRUE(trig && odv);
  // TRIG: Set refers to ODV's output 0, Reset is a constant.
  trig->Comps[0].RefAddr = odv->Addr;
  trig->Comps[0].RefNum = 0;
  trig->Comps[1].RefAddr = kRefConst;
  auto items = DebugPollItems(p, {trig->Addr, odv->Addr});
  const uint16_t t = trig->Addr, o = odv->Addr;
  std::vector<DebugPollItem> want{{t, 0, o, 0}, {t, 2, t, 0}, {o, 0, kRefEmpty, 0}, {o, 1, o, 0}, {o, 2, o, 1}, {o, 3, o, 2}};
  EXPECT_EQ(items, want);
  // With the third argument true only outputs are listed. They follow the order of the given
  // addresses, and the unknown address 0x5000 adds nothing.
  auto outputs = DebugPollItems(p, {odv->Addr, trig->Addr, 0x5000}, true);
  std::vector<DebugPollItem> wantOut{{o, 1, o, 0}, {o, 2, o, 1}, {o, 3, o, 2}, {t, 2, t, 0}};
  EXPECT_EQ(outputs, wantOut);
}

TEST(DebugValues, CellsInDecimalAndHexadecimalMode) {
  // In hex mode integers are shown in two's complement at their type's width: 32 bits for INT (-1
  // gives eight F digits) and 64 bits for LONG. Doubles, bools and text that does not parse as the
  // type stay unchanged.
  EXPECT_EQ(OutputCellText("255", kInt, true), "FF");
  EXPECT_EQ(OutputCellText("255", kInt, false), "255");
  EXPECT_EQ(OutputCellText("-1", kInt, true), "FFFFFFFF");
  EXPECT_EQ(OutputCellText("-1", kLong, true), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(OutputCellText("10000000000", kLong, true), "2540BE400");
  EXPECT_EQ(OutputCellText("2.5", kDouble, true), "2.5");
  EXPECT_EQ(OutputCellText("on", kBool, true), "on");
  EXPECT_EQ(OutputCellText("2.5", kInt, true), "2.5");
  // Input cells convert decimal to hex with 32-bit wrapping of negatives (-2 gives FFFFFFFE). A
  // value beyond 32 bits keeps all its digits, and text that is not a number shows "0".
  EXPECT_EQ(InputHexText("31"), "1F");
  EXPECT_EQ(InputHexText("0"), "0");
  EXPECT_EQ(InputHexText("abc"), "0");
  EXPECT_EQ(InputHexText("-2"), "FFFFFFFE");
  EXPECT_EQ(InputHexText("10000000000"), "2540BE400");
}

// Com entries must fit 16 bits. Hex allows leading zeros up to FFFF. Decimal allows surrounding
// blanks and the range -32768 to 65535, with negatives stored as two's complement, so -1 becomes
// 0xFFFF. The error text is filled exactly when the value is refused.
TEST(DebugValues, EnteredValuesAreReadOrRefused) {
  struct Com {
    const char* text;
    bool hex;
    std::optional<uint16_t> value;
  } com[] = {
      {"1F", true, 31}, {"ffff", true, 0xFFFF}, {"0001F", true, 31}, {"10000", true, std::nullopt},
      {"1G", true, std::nullopt}, {"", true, std::nullopt}, {"255", false, 255}, {" 65535 ", false, 65535},
      {"-1", false, 0xFFFF}, {"-32768", false, 0x8000}, {"65536", false, std::nullopt}, {"-32769", false, std::nullopt},
      {"99999999999999999999", false, std::nullopt}, {"1F", false, std::nullopt},
  };
  for (const auto& c : com) {
    std::string error;
    EXPECT_EQ(ParseComEntry(c.text, c.hex, error), c.value) << c.text;
    EXPECT_EQ(error.empty(), c.value.has_value()) << c.text;
  }
  std::string error;
  ParseComEntry("65536", false, error);
  EXPECT_EQ(error, "Значение 65536 не помещается в 16 бит");
  ParseComEntry("1G", true, error);
  EXPECT_EQ(error, "Неверное значение: 1G");

  // A tag entry is converted to the decimal text that will be stored, checked against the narrower
  // of the component and tag types. For example, 2540BE400 fits LONG/LONG but is refused for a
  // LONG output bound to an INT tag. Bools accept on/off-style text of any case and store "on" or
  // "off". Doubles are taken as typed even in hex mode, and strings are kept with their blanks.
  struct Tag {
    const char* text;
    bool hex;
    int32_t comp, tag;
    std::optional<std::string> out;
  } tags[] = {
      {"1F", true, kInt, kInt, "31"},
      {"FFFFFFFF", true, kInt, kInt, "-1"},
      {"100000000", true, kInt, kInt, std::nullopt},
      {"2540BE400", true, kLong, kLong, "10000000000"},
      {"2540BE400", true, kLong, kInt, std::nullopt},  // a LONG output bound to an INT tag
      {"12", false, kInt, kInt, "12"},
      {"2147483648", false, kInt, kInt, std::nullopt},
      {"2147483648", false, kInt, kLong, "2147483648"},
      {"abc", false, kInt, kInt, std::nullopt},
      {"On", false, kBool, kBool, "on"},
      {"0", false, kBool, kBool, "off"},
      {"yes", false, kBool, kBool, std::nullopt},
      {"2.5", true, kDouble, kDouble, "2.5"},
      {"2,5x", false, kDouble, kDouble, std::nullopt},
      {" Ручной ", false, kString, kString, " Ручной "},
      {"7", false, kInt, 0, "7"},  // an unknown type counts as INT
  };
  for (const auto& c : tags) {
    std::string e;
    EXPECT_EQ(PrepareTagEntry(c.text, c.hex, c.comp, c.tag, e), c.out) << c.text;
    EXPECT_EQ(e.empty(), c.out.has_value()) << c.text;
  }
}

// Only saved tags are counted. Of those, only components with OnlineValid are taken, and only
// values that differ count as changed. A.Time goes from 10 to 12, A.Cnt stays 5, and B.Time is
// counted but not read. The Output component is not counted despite being valid.
TEST(DebugValues, TakingValuesListsTheChangesAndKeepsValuesOneLine) {
  TProject p;
  TBaseDevice* a = test::Add(p, "ODV", "a", "A");
  TBaseDevice* b = test::Add(p, "ODV", "b", "B");
  ASSERT_TRUE(a && b);
  // Saved tags on Time (2) of both and Cnt (3) of the first; Output (1) is no saved tag.
  auto saved = [](TBaseDevice* d, size_t i, const char* name, const char* value) {
    // Initiated, TagSaveable 3 and a tag name together make a component a saved tag for these
    // checks.
    TDevComp& c = d->Comps[i];
    c.IsTag = 1;
    c.Initiated = 1;
    c.TagSaveable = 3;
    c.SetOpcTagName(name);
    c.Value = value;
    c.OnlineValid = 1;
  };
  saved(a, 2, "A.Time", "10");
  saved(a, 3, "A.Cnt", "5");
  saved(b, 2, "B.Time", "7");
  b->Comps[2].OnlineValid = 0;  // not read: counted, not taken
  a->Comps[1].OnlineValid = 1;
  std::map<const TDevComp*, std::string> now{
      {&a->Comps[2], "12"}, {&a->Comps[3], "5"}, {&a->Comps[1], "1"}, {&b->Comps[2], "9"}};
  // The callback supplies each component's current value. Because it uses at(), being asked about
  // a component outside the map would throw.
  auto r = TakeCurrentValues(p, [&](const TDevComp& c) { return now.at(&c); });
  EXPECT_EQ(r.total, 3);
  EXPECT_EQ(r.accepted, 2);
  EXPECT_EQ(r.changed, 1);
  EXPECT_TRUE(p.Modified);
  EXPECT_EQ(a->Comps[2].Value, "12");
  EXPECT_EQ(b->Comps[2].Value, "7");
  // The report has three count lines, a blank line, a header of fixed-width columns, and one row
  // per changed tag only, all with CRLF endings.
  EXPECT_EQ(r.report,
            "Всего сохраняемых тегов - 3\r\nВсего принято значений - 2\r\nВсего измененных значений - 1\r\n\r\n"
            "Имя тега                                 Старое значение         Новое значение\r\n"
            "========                                 ===============         ==============\r\n"
            "A.Time                                   10                      12\r\n");

  // A text from the runtime stays one line and at most 255 characters.
  p.Modified = false;
  // CR, LF and tab each become one blank, and the result is cut to 255 characters: "a  b c" is 6
  // of them, which leaves 249 x's.
  now[&a->Comps[3]] = "a\r\nb\tc" + std::string(300, 'x');
  r = TakeCurrentValues(p, [&](const TDevComp& c) { return now.at(&c); });
  EXPECT_EQ(a->Comps[3].Value, "a  b c" + std::string(249, 'x'));
  EXPECT_EQ(r.changed, 1);

  // Nothing valid: nothing taken, the error, nothing modified.
  p.Modified = false;
  // With every component invalid, nothing qualifies, which gives the error case.
  for (auto* d : {a, b})
    for (auto& c : d->Comps) c.OnlineValid = 0;
  r = TakeCurrentValues(p, [&](const TDevComp& c) { return now.at(&c); });
  EXPECT_EQ(r.accepted, 0);
  EXPECT_EQ(r.error, "Не принято ни одного значения сохраняемого тега");
  EXPECT_TRUE(r.report.empty());
  EXPECT_FALSE(p.Modified);
}

}  // namespace
}  // namespace mv
