// Translation of VX-30 projects into the assembler tables.
#include <gtest/gtest.h>
#include "BuildPaths.h"

#include <algorithm>
#include <functional>

#include "Vx30Support.h"
#include "model/Project.h"
#include "project/Factory.h"
#include "platform/Fs.h"
#include "text/Str.h"
#include "vx30/VxConf.h"
#include "vx30/VxTranslators.h"

namespace mv {
namespace {

using test::Block;
using test::InputComp;
using test::Ref;

// Ends every line, the last one included, with CR LF, so an expected table always ends in "\r\n";
// {"a", "b"} gives "a\r\nb\r\n" and an empty list gives an empty string.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

// Every table starts with this preamble: a rule line, a description line, a blank line, then RSEG
// with the segment and EVEN. The segment defaults to CODE, and only the ORAM table passes
// DATA16_N.
std::string Header(const char* what, const char* segment = "CODE") {
  return ";-----------------------------------------------\r\n;  Файл содержит " + std::string(what) +
         "\r\n\r\n        RSEG   " + segment + "\r\n        EVEN\r\n\r\n";
}

// Writes one block's object record with the translator chosen by its DevType. The record has no
// Obj_ label and no class word, so the expected lines below start at the ORAM line.
std::string ObjectLines(const TBaseDevice& d) {
  std::string out;
  VxLines lines(out);
  FindTranslator(d.DevType)->WriteObject(lines, d);
  return out;
}

// A block at address 0, a free slot, and an OPER block processed first.
TEST(Vx30Translate, SmallProjectGivesEveryTable) {
  TProject p;
  p.Settings.ProgId = "01022024120000000";
  TBaseDevice& trig = Block(p, "TRIG", 0, 1, "T1");
  // Ref's third value becomes the number byte. The true flag sets the high bit of the address
  // word: address 2 comes out as 0x8002 for Reset.
  Ref(trig.Comps[0], 2, 0);
  Ref(trig.Comps[1], 2, 0, true);
  TBaseDevice& oper = Block(p, "OPER", 2, 0, "Op");
  // Component 3 holds the operation code, written as a hex word with the sign as its comment: 10
  // gives 0x000A and "Oper MOD".
  oper.Comps[3].Value = "10";
  // An input left without Ref comes out as address 0x7000 with number 0x00, as Input2 shows below.
  Ref(oper.Comps[0], 0xFFFF, 5);
  // Marks component 2 as an external tag with number 0. It appears in the tag table as the pair
  // "0x0002, 0x0000", the block address then the tag number.
  oper.Comps[2].IsTag = 1;
  oper.Comps[2].Num = 0;

  // One call builds all seven tables into VxTables; nullptr is passed for the second argument.
  VxTables t = TranslateProject(p, nullptr);
  // Object_Table has one entry per address from 0 to the highest used address. Address 1 has no
  // block but still gets an empty Obj_0001 label, so Object_Count is 3.
  EXPECT_EQ(t.object, Header("таблицу объектов.") + Lines({
      "PROGID:",
      "        DC8  '01022024120000000'",
      "",
      "        EVEN",
      "",
      "Object_Table:",
      "        DW   Obj_0000",
      "        DW   Obj_0001",
      "        DW   Obj_0002",
      "",
      "Object_Count:",
      "        DW   0x0003",
      "",
      "        EVEN",
      "Obj_0000:",
      "        DW   class_TRIG    ; T1",
      "        DW   ORAM_0000",
      "        DW   0x0002      ; Set adr",
      "        DW   0x8002      ; Reset adr",
      "        DB   0x00        ; Set num",
      "        DB   0x00        ; Reset num",
      "",
      "        EVEN",
      "Obj_0001:",
      "",
      "        EVEN",
      "Obj_0002:",
      "        DW   class_OPER    ; Op",
      "        DW   ORAM_0002",
      "        DW   0x000A      ; Oper MOD",
      "        DW   0xFFFF      ; Input1 adr",
      "        DW   0x7000      ; Input2 adr",
      "        DB   0x05        ; Input1 num",
      "        DB   0x00        ; Input2 num"}));
  // Only the used types plus EMPTY are included, in name order. Each class id is twice its
  // position (EMPTY 0, OPER 2, TRIG 4), and every Class_* table follows that same order.
  EXPECT_EQ(t.cls, Header("таблицу классов.") + Lines({
      "#include \"core\\dev_empty.asm\"",
      "#include \"core\\dev_oper.asm\"",
      "#include \"core\\dev_trig.asm\"",
      "",
      "#define class_EMPTY      0x0000",
      "#define class_OPER       0x0002",
      "#define class_TRIG       0x0004",
      "",
      "Class_Cycle:",
      "        DW   EMPTY_cycle",
      "        DW   OPER_cycle",
      "        DW   TRIG_cycle",
      "",
      "Class_Init:",
      "        DW   EMPTY_init",
      "        DW   OPER_init",
      "        DW   TRIG_init",
      "",
      "Class_Get:",
      "        DW   EMPTY_get",
      "        DW   OPER_get",
      "        DW   TRIG_get",
      "",
      "Class_Set:",
      "        DW   EMPTY_set",
      "        DW   OPER_set",
      "        DW   TRIG_set"}));
  // TRIG at address 0 gets bit 0 of the bit field, defined rather than reserved, and the field
  // takes one word. OPER reserves its type's RAM space in the two-byte area, and the one-byte area
  // stays empty.
  EXPECT_EQ(t.oram, Header("\"карту\" памти объектов.", "DATA16_N") + Lines({
      ";-----------------------------------------------",
      ";  Битовое поле.",
      "#define ORAM_0000 0x0000",
      "ORAM_BITS: DS16  0x0001",
      "",
      ";-----------------------------------------------",
      ";  Область объектов кратных двум байтам.",
      "ORAM_0002: DS16  OPER_RAM_SPACE",
      "",
      ";-----------------------------------------------",
      ";  Область объектов кратных одному байту."}));
  // The main cycle in processing order: OPER (order 0) before TRIG (order 1).
  EXPECT_EQ(t.cycles, Header("таблицы циклов обработки.") + Lines({
      "Cycle_Table:",
      "        DW   Obj_0002",
      "        DW   Obj_0000",
      "Cycle_Count:",
      "        DW   0x0002",
      "",
      "Int_Table:",
      "Int_Count:",
      "        DW   0x0000",
      "",
      "MCU_Table:",
      "MCU_Count:",
      "        DW   0x0000"}));
  // No channel blocks exist here, so both channel tables hold only their start and end labels.
  EXPECT_EQ(t.channel, Header("таблицы доступных каналов.") +
                           Lines({"InChn_Table:", "InChn_TEnd:", "", "OutChn_Table:", "OutChn_TEnd:"}));
  EXPECT_EQ(t.tags, Header("\"карту\" тегов внешнего доступа.") +
                        Lines({"Tag_Count:", "        DW   0x0001", "Tags: ", "        DW  0x0002, 0x0000 "}));
  // No component is marked saveable, so the count is 0 and the list is empty.
  EXPECT_EQ(t.storedTags, Header("\"карту\" сохран~емых тегов.") +
                              Lines({"StoredTag_Count:", "        DW   0x0000", "StoredTags: "}));
}

// A named case: the block type, a setup that edits the freshly made block, and the record text it
// must give.
struct LinesCase {
  const char* name;
  const char* type;
  std::function<void(TBaseDevice&)> setup;
  std::string expected;
};

// Each block is placed at address 4, so every record except LCD's begins with ORAM_0004.
TEST(Vx30Translate, ObjectLinesOfTheTypes) {
  const LinesCase cases[] = {
      {"OPER sign of the stored code", "OPER", [](TBaseDevice& d) { d.Comps[3].Value = "6"; },
       Lines({"        DW   ORAM_0004", "        DW   0x0006      ; Oper -", "        DW   0x7000      ; Input1 adr",
              "        DW   0x7000      ; Input2 adr", "        DB   0x00        ; Input1 num",
              "        DB   0x00        ; Input2 num"})},
      {"LCD: no RAM line, the display text last", "LCD",
       [](TBaseDevice& d) {
         // The display text comes from the name of component 2, while its value is Pos; component
         // 3 holds Count.
         d.Comps[2].Name = "Насос 1";
         d.Comps[2].Value = "3";
         d.Comps[3].Value = "2";
         // Gives the Enable line address 0x0001 and number 0x01; Data stays unconnected at 0x7000.
         Ref(d.Comps[0], 1, 1);
       },
       Lines({"        DB   0x03        ; Pos", "        DB   0x02        ; Count", "        DW   0x0001      ; Enable adr",
              "        DW   0x7000      ; Data adr", "        DB   0x01        ; Enable num",
              "        DB   0x00        ; Data num", "        DB   \"Насос 1\""})},
      {"MDTA: plain hexadecimal words and bytes", "MDTA",
       [](TBaseDevice& d) {
         // Pairs of component index and value. Components 6 and 7 come out as words (100 is
         // 0x0064, 500 is 0x01F4); 9, 10, 11, 13 and 8 as bytes 1 to 5, followed by a zero byte;
         // then 12 and 15 to 18 as words 6 to 10.
         const char* values[][2] = {{"6", "100"}, {"7", "500"}, {"9", "1"},   {"10", "2"},  {"11", "3"},
                                    {"13", "4"},  {"8", "5"},   {"12", "6"},  {"15", "7"},  {"16", "8"},
                                    {"17", "9"},  {"18", "10"}};
         // Indices are kept as text and turned into positions with stoi.
         for (auto& v : values) d.Comps[static_cast<size_t>(std::stoi(v[0]))].Value = v[1];
         // The references come after the settings, with their numbers written as words rather than
         // bytes: the inverted address 5 gives 0x8005 followed by 0x0002.
         Ref(d.Comps[0], 5, 2, true);
         Ref(d.Comps[1], 6, 3);
       },
       Lines({"        DW   ORAM_0004", "        DW   0x0064", "        DW   0x01F4", "        DB   0x01",
              "        DB   0x02", "        DB   0x03", "        DB   0x04", "        DB   0x05", "        DB   0x00",
              "        DW   0x0006", "        DW   0x0007", "        DW   0x0008", "        DW   0x0009",
              "        DW   0x000A", "        DW   0x8005", "        DW   0x0002", "        DW   0x0006",
              "        DW   0x0003"})},
      {"MCHB: added inputs after the 19 fixed components", "MCHB",
       [](TBaseDevice& d) {
         // Components 14 and 15 are the channels, 11 to 13 are Blok and the two times (10 is 0x0A,
         // 20 is 0x14), and 16 is Flags (129 is 0x81, written twice). Components 0, 1 and 2 are
         // the counts 1, 1 and 2 that the four added inputs must fill.
         const char* values[][2] = {{"14", "3"}, {"15", "4"}, {"11", "1"}, {"12", "10"}, {"13", "20"},
                                    {"16", "129"}, {"0", "1"}, {"1", "1"}, {"2", "2"}};
         for (auto& v : values) d.Comps[static_cast<size_t>(std::stoi(v[0]))].Value = v[1];
         // Added inputs are matched to the counts in order, and each one gives an address word and
         // a number word. The second Input gives 0x0103: 0x01 in the high byte and its number 3 in
         // the low byte.
         d.Comps.push_back(InputComp("TrigRes", 7, 0));
         d.Comps.push_back(InputComp("Suspend", 8, 1));
         d.Comps.push_back(InputComp("InputA", 9, 2));
         d.Comps.push_back(InputComp("InputB", 10, 3));
       },
       Lines({"        DW   ORAM_0004", "        DW   0x0003      ; Channel1", "        DW   0x0004      ; Channel2",
              "        DB   0x01        ; Blok", "        DB   0x0A        ; TimeStart",
              "        DB   0x14        ; TimeStop", "        DB   0x81        ; Flags", "        DB   0x81        ; Flags",
              "        DB   0x01        ; TrigresNum", "        DB   0x01        ; SuspNum",
              "        DB   0x02        ; InputNum", "        DW   0x0007      ; TrigRes adr",
              "        DW   0x0000      ; num", "        DW   0x0008      ; Suspend adr", "        DW   0x0001      ; num",
              "        DW   0x0009      ; InputA adr", "        DW   0x0002      ; num",
              "        DW   0x000A      ; InputB adr", "        DW   0x0103      ; num"})},
      {"BIT: eight values to a byte, bit 0 first", "BIT",
       [](TBaseDevice& d) {
         // BIT is built as a TDevByte, whose AddVariable appends one component per value.
         auto& b = dynamic_cast<TDevByte&>(d);
         // ValCount is 9. The first eight values pack bit 0 first: bits 0, 2 and 7 make 1+4+128 =
         // 0x85. The ninth value, 5, opens a second byte as 0x01, so any nonzero value counts as a
         // set bit.
         for (const char* v : {"1", "0", "1", "0", "0", "0", "0", "1", "5"}) {
           b.AddVariable();
           d.Comps.back().Value = v;
         }
       },
       Lines({"        DW   ORAM_0004", "        DW   0x0009      ; ValCount", "        DB   0x85        ; ",
              "        DB   0x01        ; "})},
      {"ALM: addresses of all inputs, then their numbers", "ALM",
       [](TBaseDevice& d) {
         // Component 1 is Reset, written as an address word and a number word before InpCount.
         Ref(d.Comps[1], 1, 0);
         d.Comps.push_back(InputComp("Input 03", 3, 4));
         // Component 2 is Input 01 (address 2, number 1). Input 02 stays unconnected, and the
         // pushed Input 03 follows, giving InpCount 3 with all addresses first and then the number
         // bytes.
         Ref(d.Comps[2], 2, 1);
       },
       Lines({"        DW   ORAM_0004", "        DW   0x0001      ; Reset adr", "        DW   0x0000      ; num",
              "        DW   0x0003      ; InpCount", "        DW   0x0002      ; Input 01 adr",
              "        DW   0x7000      ; Input 02 adr", "        DW   0x0003      ; Input 03 adr",
              "        DB   0x01        ; Input 01 num", "        DB   0x00        ; Input 02 num",
              "        DB   0x04        ; Input 03 num"})},
  };
  for (const auto& c : cases) {
    // A fresh project for each case keeps blocks from earlier cases out of the translation.
    TProject p;
    TBaseDevice& d = Block(p, c.type, 4);
    c.setup(d);
    EXPECT_EQ(ObjectLines(d), c.expected) << c.name;
  }
}

TEST(Vx30Translate, OperSignsAndUnknownCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "Oper ="}, {"1", "Oper >="}, {"7", "Oper EOR"}, {"13", "Oper %"}, {"14", "Oper "}, {"300", "Oper "}};
  for (const auto& [code, comment] : cases) {
    TProject p;
    TBaseDevice& d = Block(p, "OPER", 0);
    d.Comps[3].Value = code;
    std::string lines = ObjectLines(d);
    std::string second = std::string(SplitLines(lines)[1]);
    EXPECT_EQ(second.substr(second.find(';')), std::string("; ") + comment) << code;
  }
}

TEST(Vx30Translate, LcdTextIsCutBeforeTheClosingQuote) {
  TProject p;
  TBaseDevice& d = Block(p, "LCD", 0);
  // The prefix of eight spaces, DB, three spaces and a quote is 14 characters. With the name cut
  // to 128 and the closing quote, the line is 14+128+1 = 143.
  d.Comps[2].Name = std::string(140, 'x');
  std::string last = std::string(SplitLines(ObjectLines(d)).back());
  EXPECT_EQ(last.size(), 143u);
  EXPECT_EQ(last, "        DB   \"" + std::string(128, 'x') + "\"");
}

TEST(Vx30Translate, FailuresNameTheCause) {
  struct Case {
    const char* type;
    std::function<void(TBaseDevice&)> setup;
    const char* message;
  };
  // The messages name the expected component name first and the name found second; SEQ fails
  // because no class exists for it.
  const Case cases[] = {
      {"TRIG", [](TBaseDevice& d) { d.Comps[0].Name = "Start"; }, "Несоответсвие формата: Set : Start"},
      {"OPER", [](TBaseDevice& d) { d.Comps[3].Name = "Oper +"; }, "Несоответсвие формата: Oper : Oper +"},
      {"SCLA", [](TBaseDevice& d) { d.Comps[16].Name = "Block"; }, "Несоответсвие формата: Blok : Block"},
      // A count that points past the added inputs.
      {"MCHB", [](TBaseDevice& d) { d.Comps[2].Value = "1"; }, "Несоответсвие формата: Input : "},
      {"MCHB",
       [](TBaseDevice& d) {
         d.Comps[2].Value = "1";
         d.Comps.push_back(InputComp("InputAB", 1, 0));
       },
       "Несоответсвие формата: Input : InputAB"},
      {"SEQ", [](TBaseDevice&) {}, "Не найден класс: SEQ"},
  };
  for (const auto& c : cases) {
    TProject p;
    // The block under test sits at address 1 between two valid blocks, so its error must stop the
    // whole translation.
    Block(p, "AND", 0);
    c.setup(Block(p, c.type, 1));
    Block(p, "OR", 2);
    try {
      TranslateProject(p, nullptr);
      // This is reached only when nothing was thrown, which is reported as a failure with the
      // expected message.
      ADD_FAILURE() << c.message;
    } catch (const VxError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Vx30Translate, BitFieldChannelsCyclesAndTagLists) {
  TProject p;
  // Addresses 0 to 16, each with processing order equal to its address: TRIG at even addresses and
  // AND at odd ones. Address 17 stays empty.
  for (unsigned a = 0; a < 17; ++a) Block(p, a % 2 ? "AND" : "TRIG", a, static_cast<uint16_t>(a));
  Block(p, "OIN", 19, 17);
  Block(p, "I7017", 18, 18);
  Block(p, "OOUT", 20, 19);
  // A tag on request comes after the main tags, whatever its address.
  TBaseDevice& first = *p.Edit(0);
  first.Comps[2].IsTag = 1;
  // TagExtType 1 puts this tag after the main tags, although its block has the lowest address.
  first.Comps[2].TagExtType = 1;
  TBaseDevice& oin = *p.Edit(19);
  oin.Comps[3].IsTag = 1;
  oin.Comps[3].Num = 3;

  VxTables t = TranslateProject(p, nullptr);
  // The block at address 16 is defined as bit 0x0010, and the field grows to two words.
  EXPECT_NE(t.oram.find("#define ORAM_0010 0x0010\r\nORAM_BITS: DS16  0x0002\r\n"), std::string::npos);
  EXPECT_NE(t.oram.find("ORAM_0012: DS16  I7017_RAM_SPACE"), std::string::npos);
  // Input channels appear in address order: I7017 at 18 comes before OIN at 19, although OIN's
  // processing order is lower.
  EXPECT_NE(t.channel.find(Lines({"InChn_Table:", "        DW   ORAM_0012", "        DW   I7017_GetChannel",
                                  "        DW   ORAM_0013", "        DW   OIN_GetChannel", "InChn_TEnd:", "",
                                  "OutChn_Table:", "        DW   ORAM_0014", "        DW   OOUT_SetChannel",
                                  "OutChn_TEnd:"})),
            std::string::npos);
  // I7017 goes to the MCU table and not to the main cycle.
  EXPECT_NE(t.cycles.find(Lines({"MCU_Table:", "        DW   Obj_0012", "MCU_Count:", "        DW   0x0001"})),
            std::string::npos);
  // The main cycle holds the other 19 blocks, 17 plus OIN and OOUT, so its count is 0x13. It ends
  // with OOUT, which has the highest order.
  EXPECT_NE(t.cycles.find("        DW   Obj_0014\r\nCycle_Count:\r\n        DW   0x0013\r\n"), std::string::npos);
  // The main tag, OIN at address 0x13 with number 3, comes first; the block 0 tag taken on request
  // comes second.
  EXPECT_NE(t.tags.find(Lines({"Tag_Count:", "        DW   0x0002", "Tags: ", "        DW  0x0013, 0x0003 ",
                               "        DW  0x0000, 0x0000 "})),
            std::string::npos);
}

// Bit tags share bytes; a byte tag taken between them gets its own byte and
// the bits go on filling the open one.
TEST(Vx30Translate, StoredTagsPackBitsAcrossAByteTag) {
  TProject p;
  auto& b = dynamic_cast<TDevByte&>(Block(p, "BYTE", 0));
  // Kind 1 tags are packed as bits and kind 2 takes a whole byte: entry 4 gets byte 1 with mask
  // 0x00. Entries 5 to 8 go on filling byte 0 with masks 0x10 to 0x80. Entry 9 opens byte 2 (mask
  // 0x01), kind 3 at entry 10 gets byte 3 with 0x03, and entry 11 returns to byte 2 with mask
  // 0x02.
  const uint8_t kinds[] = {1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 3, 1};
  for (size_t i = 0; i < std::size(kinds); ++i) {
    b.AddVariable();
    b.Comps[i].IsTag = 1;
    b.Comps[i].TagSaveable = kinds[i];
  }
  VxTables t = TranslateProject(p, nullptr);
  EXPECT_EQ(t.storedTags, Header("\"карту\" сохран~емых тегов.") + Lines({
      "StoredTag_Count:", "        DW   0x000C", "StoredTags: ",
      "        DW  0x0000, 0x0000", "        DB  0x00, 0x01",
      "        DW  0x0000, 0x0000", "        DB  0x01, 0x02",
      "        DW  0x0000, 0x0000", "        DB  0x02, 0x04",
      "        DW  0x0000, 0x0000", "        DB  0x03, 0x08",
      "        DW  0x0000, 0x0001", "        DB  0x04, 0x00",
      "        DW  0x0000, 0x0000", "        DB  0x05, 0x10",
      "        DW  0x0000, 0x0000", "        DB  0x06, 0x20",
      "        DW  0x0000, 0x0000", "        DB  0x07, 0x40",
      "        DW  0x0000, 0x0000", "        DB  0x08, 0x80",
      "        DW  0x0000, 0x0002", "        DB  0x09, 0x01",
      "        DW  0x0000, 0x0003", "        DB  0x0A, 0x03",
      "        DW  0x0000, 0x0002", "        DB  0x0B, 0x02"}));
}

TEST(Vx30Translate, GenerateWritesTheFilesAndReports) {
  test::TempDir dir;
  TProject p;
  Block(p, "TRIG", 1, 0, "T");
  std::vector<std::pair<std::string, bool>> log;
  // The callback receives each log text and a flag; the per-block line and the final Ok come with
  // the flag set.
  TVXConf conf("p149_2", [&](const std::string& s, bool replace) { log.emplace_back(s, replace); });
  // A return of 0 means success; the failure tests below expect 1.
  ASSERT_EQ(conf.Generate(p, dir.path()), 0);

  std::string text;
  // The module file is included first, then the seven tables in a fixed order that puts the class
  // table before the object table.
  ASSERT_TRUE(ReadWholeFile(dir / "prjset.asm", text));
  EXPECT_EQ(text, Lines({"#include \"modules\\p149_2.asm\"", "#include \"objects\\tbl_class.asm\"",
                         "#include \"objects\\tbl_oram.asm\"", "#include \"objects\\tbl_cycles.asm\"",
                         "#include \"objects\\tbl_object.asm\"", "#include \"objects\\tbl_channel.asm\"",
                         "#include \"objects\\tbl_tags.asm\"", "#include \"objects\\tbl_storedtags.asm\""}));
  // Each written file must match a separate translation of the same project byte for byte.
  VxTables t = TranslateProject(p, nullptr);
  const std::pair<const char*, const std::string*> files[] = {
      {"tbl_object.asm", &t.object}, {"tbl_class.asm", &t.cls},     {"tbl_oram.asm", &t.oram},
      {"tbl_cycles.asm", &t.cycles}, {"tbl_channel.asm", &t.channel}, {"tbl_tags.asm", &t.tags},
      {"tbl_storedtags.asm", &t.storedTags}};
  for (const auto& [name, want] : files) {
    ASSERT_TRUE(ReadWholeFile(dir / (std::string("objects/") + name), text)) << name;
    EXPECT_EQ(text, *want) << name;
  }
  const std::vector<std::pair<std::string, bool>> expected = {{"Create settings file...", false},
                                                              {"Ok", false},
                                                              {"Create asm files...", false},
                                                              {"0001:0000 TRIG    ; T", true},
                                                              {"Ok", true}};
  EXPECT_EQ(log, expected);
}

TEST(Vx30Translate, GenerateFailuresEndWithTheirMessage) {
  test::TempDir dir;
  std::vector<std::string> log;
  auto record = [&](const std::string& s, bool) { log.push_back(s); };
  TProject p;
  Block(p, "SEQ", 0);
  // When translation fails, the next-to-last log line is the VxError text and the last is
  // "Error!".
  EXPECT_EQ(TVXConf("p149_1", record).Generate(p, dir.path()), 1);
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "Не найден класс: SEQ");
  EXPECT_EQ(log.back(), "Error!");

  log.clear();
  // A target folder under a missing parent also returns 1, with its own final message.
  EXPECT_EQ(TVXConf("p149_1", record).Generate(p, dir / "missing/work"), 1);
  EXPECT_EQ(log.back(), "Ошибка создания конфигурации!");
}

// The program folder offers a VX-30 project exactly the types the translation
// handles, each one a type of the catalogue.
TEST(Vx30Translate, TheVx30TypeListIsWhatTheTranslationHandles) {
  // The types the program folder offers for platform id 1 are sorted before comparing.
  // TranslatedTypes must therefore give the same sorted order.
  std::vector<std::string> listed = AllowedTypes(ProgramFolder(mv::test::BuildHomeDir()), 1);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, TranslatedTypes());
  // Every offered type must map to a class name that is not empty.
  for (const auto& t : listed) EXPECT_FALSE(ClassOfType(t).empty()) << t;
}

}  // namespace
}  // namespace mv
