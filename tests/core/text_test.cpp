// Number and text helpers, the mask matcher, transliteration, the code page
// and the body token reader.
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "text/Cp1251.h"
#include "platform/Ini.h"
#include "text/Mask.h"
#include "text/Str.h"
#include "text/TokenReader.h"
#include "text/Translit.h"

namespace mv {
namespace {

TEST(Numbers, HexFormsAndLenientParse) {
  EXPECT_EQ(Hex2(0x0A), "0A");
  EXPECT_EQ(Hex2(0x1FF), "FF");  // the low byte
  EXPECT_EQ(Hex4(0x12), "0012");
  EXPECT_EQ(HexTrim(0), "0");
  EXPECT_EQ(HexTrim(5), "5");
  EXPECT_EQ(HexTrim(0x8005), "8005");
  EXPECT_EQ(HexTrim(0x12345), "2345");  // 16 bits
  struct Case {
    const char* text;
    uint16_t value;
  } cases[] = {
      {"", 0},      {"0", 0},       {"1A", 0x1A},   {"1a", 0x1A},        {"FFFF", 0xFFFF},
      {"12345", 0x2345},            // truncated to 16 bits
      // A non-digit repeats the digit value to its right (0 at the right end).
      {"G", 0},     {"1G", 0x10},   {"8X", 0x80},   {"X8", 0x88},
  };
  for (const auto& c : cases) EXPECT_EQ(HexToWord(c.text), c.value) << c.text;
  EXPECT_EQ(BinStr(15, 16), "0000000000001111");
  EXPECT_EQ(BinToInt("0000000000001111"), 15u);
  EXPECT_EQ(BinToInt("1000000000000000"), 0x8000u);
}

TEST(Numbers, DecimalTexts) {
  EXPECT_EQ(ParseInt("42"), 42);
  EXPECT_EQ(ParseInt(" -7"), -7);
  EXPECT_FALSE(ParseInt("7 "));
  EXPECT_FALSE(ParseInt("1.5"));
  EXPECT_FALSE(ParseInt(""));
  EXPECT_FALSE(ParseInt("99999999999"));
  EXPECT_EQ(IntOr("abc"), 0);
  EXPECT_EQ(LeadingInt("12ab"), 12);
}

TEST(Mask, CharacterClassesAndAnchoring) {
  struct Case {
    const char* name;
    const char* masks;
    bool match;
  } cases[] = {
      {"Chnl5", "Chnl*;Channel*", true},
      {"Channel 7", "Chnl*;Channel*", true},
      {"Output", "Chnl*;Channel*", false},
      {"Pump 4", "Pump*", true},
      {"A Pump", "Pump*", false},       // from the first character
      {"Pump", "P?mp", true},
      {"Pumps", "P?mp", false},         // must cover the whole name
      {"Tank7", "Tank#", true},
      {"TankX", "Tank#", false},
      {"aZ", "@@", true},
      {"a1", "@@", false},
      {"a1", "$$", true},
      {"a-", "a~", true},
      {"a ", "a~", false},
      {"aB", "a~", false},
      {"pump", "Pump*", false},         // case-sensitive
      {"x", "", true},                  // an empty list matches every name
      {"x", "  ", true},
      {"TRIG.Pump 1.Set", "TRIG.*", true},
      {"abcabd", "*abd", true},         // backtracking over a partial match
      {"A1", "A*;B*;", true},
      {"C1", "A*;B*;", false},          // a trailing separator is not an empty mask
  };
  for (const auto& c : cases) EXPECT_EQ(MatchMaskList(c.name, c.masks), c.match) << c.name << " / " << c.masks;
}

TEST(Translit, TagAndExternalNameTables) {
  EXPECT_EQ(TranslitTagName("Задвижка 1"), "Zadvizka_1");
  EXPECT_EQ(TranslitTagName("Щит_№2.b-c"), "Sit__2.b-c");
  EXPECT_EQ(TranslitTagName("Объём"), "Ob.em");
  EXPECT_EQ(TranslitOpcName("TRIG_Pump.1_Set"), "TRIG_Pump_1_Set");
  EXPECT_EQ(TranslitOpcName("a-b"), "a-b");
  EXPECT_EQ(TranslitOpcName("Ъ"), ".");  // one table, one pass
  EXPECT_EQ(TranslitTagName("ЁёЮюЯя"), "EeUuYy");
}

TEST(Codepage, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(cp1251::fromUtf8(cp1251::toUtf8(all)), all);
  EXPECT_EQ(cp1251::toUtf8("\xC6"), test::U8(u8"Ж"));
  EXPECT_EQ(cp1251::toUtf8("\xB9"), test::U8(u8"№"));
  EXPECT_EQ(cp1251::fromUtf8(test::U8(u8"€")), "\x88");
  EXPECT_EQ(cp1251::fromUtf8("\xE6\x97\xA5"), "?");  // a CJK character
  EXPECT_EQ(cp1251::fromUtf8("\xFF"), "?");  // not UTF-8
}

TEST(TokenReader, TokensCommentsAndBodyEnd) {
  std::string text = "~0001:0001 X name\r\ninp={8005.2}\r\n64 //Level name\r\n#2\r\n.\r\n~0002 NEXT\r\n";
  TokenReader r(text, text.find('\n') + 1);
  EXPECT_EQ(r.Next(), "8005");
  EXPECT_EQ(r.Next(), "2");
  EXPECT_EQ(r.Next(), "64");
  EXPECT_EQ(r.RestOfLine(), "//Level name");
  EXPECT_EQ(r.Next(), "2");  // the comment is not read as tokens
  EXPECT_EQ(r.Next(), "");   // the "." line ends the body
  EXPECT_TRUE(r.Ended());
  EXPECT_EQ(r.Next(), "");   // and it stays ended
}

TEST(TokenReader, CommentLineThenEndAndLineReads) {
  std::string text = "x\r\n// a comment FF\r\n.\r\nAA\r\n";
  TokenReader r(text, 3);
  EXPECT_EQ(r.Next(), "");
  EXPECT_TRUE(r.Ended());
  std::string lines = "H\r\n#2\r\n00:0000.00//x\r\nlast\r\n.\r\n";
  TokenReader l(lines, 3);
  EXPECT_EQ(l.Next(), "2");
  EXPECT_EQ(l.NextLine(), "00:0000.00//x");
  EXPECT_EQ(l.NextLine(), "last");
  EXPECT_EQ(l.NextLine(), "");
  EXPECT_TRUE(l.Ended());
  // A body that runs into the end of the text gives empty tokens.
  std::string cut = "H\r\n{1.2";
  TokenReader c(cut, 3);
  EXPECT_EQ(c.Next(), "1");
  EXPECT_EQ(c.Next(), "2");
  EXPECT_EQ(c.Next(), "");
}

TEST(Ini, CaseInsensitiveTrimmedAndDamaged) {
  IniFile ini;
  EXPECT_TRUE(ini.Parse("[Main]\r\nLastFile = a.ziv \r\n; note\r\n[reopen]\r\nFile0=x\r\n"));
  EXPECT_EQ(ini.ReadString("MAIN", "lastfile"), "a.ziv");
  EXPECT_EQ(ini.ReadString("Reopen", "File0"), "x");
  EXPECT_EQ(ini.ReadInteger("Reopen", "File0", 7), 7);  // not a number: the default
  EXPECT_FALSE(ini.Parse(std::string("[A]\r\nk=1\r\ngarbage\r\n\0\x01", 22)));
  EXPECT_EQ(ini.ReadString("A", "k"), "1");  // what could be read is kept
}

}  // namespace
}  // namespace mv
