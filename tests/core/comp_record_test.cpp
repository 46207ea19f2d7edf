// The 1260-byte component record of the group exchange files.
#include <gtest/gtest.h>

#include "model/CompRecord.h"

namespace mv {
namespace {

// Strings are stored as a length byte followed by their characters, and integers are
// little-endian. For example, Type 0x01020304 appears as 04 03 02 01 at offset 136, and TagMesId
// -2 appears as FE FF FF FF at 664. Each offset below pins one field, so moving a field breaks
// exactly the checks that cover it.
TEST(CompRecord, EveryFieldAtItsOffset) {
  TDevComp c;
  c.Name = "Cnt";
  c.IsInp = 1;
  c.IsVar = 1;
  c.Num = 0x12;
  c.Access = 2;
  c.Initiated = 1;
  c.Type = 0x01020304;
  c.Value = "100000";
  c.SetValueBackup("7");
  c.Invertor = 1;
  c.RefAddr = 0xABCD;
  c.RefNum = 0x34;
  c.IsTag = 1;
  c.TagAccess = 2;
  c.TagArcId = 0x11223344;
  c.TagMesId = -2;
  c.SetTagMesPlace("Hall");
  c.SetTagMesText("Msg");
  c.TagMesUseText = 1;
  c.TagSaveable = 3;
  c.TagExtType = 2;
  c.SetOpcTagName("TAG");
  c.OnlineIndex = -1;
  c.OnlineValue = 0x0A0B0C0D;
  c.OnlineValid = 1;
  CompRecord r = SerializeComp(c);
  ASSERT_EQ(r.size(), 1260u);
  struct Check {
    size_t off;
    std::vector<uint8_t> bytes;
  } checks[] = {
      {0, {3, 'C', 'n', 't'}},     {129, {1, 1, 0x12, 2, 1, 0, 0}}, {136, {4, 3, 2, 1}},
      {140, {6, '1', '0', '0', '0', '0', '0'}},                     {396, {1, '7'}},
      {652, {1, 0, 0xCD, 0xAB, 0x34, 1, 2, 0}},                     {660, {0x44, 0x33, 0x22, 0x11}},
      {664, {0xFE, 0xFF, 0xFF, 0xFF}},                             {668, {4, 'H', 'a', 'l', 'l'}},
      {733, {3, 'M', 's', 'g'}},   {989, {1, 3, 2, 3, 'T', 'A', 'G'}}, {1248, {0xFF, 0xFF, 0xFF, 0xFF}},
      {1252, {0x0D, 0x0C, 0x0B, 0x0A}},                             {1256, {1, 0, 0, 0}},
  };
  // The streamed offset names the first byte that differs, which identifies the misplaced field.
  for (const auto& ch : checks)
    for (size_t k = 0; k < ch.bytes.size(); ++k) EXPECT_EQ(r[ch.off + k], ch.bytes[k]) << ch.off + k;
  // Reading the record back must give a component equal to the one written, including the backup
  // value that is set only through its setter.
  TDevComp back = DeserializeComp(r.data());
  EXPECT_EQ(back, c);
  EXPECT_EQ(back.ValueBackup(), "7");
  EXPECT_EQ(back.OnlineValue, c.OnlineValue);

  // Length bytes larger than their fields are cut to the field.
  r[0] = 255;
  // The place field holds 64 characters, so a length byte of 200 reads as 64 characters rather
  // than overrunning into the message text at 733.
  r[668] = 200;
  TDevComp cut = DeserializeComp(r.data());
  EXPECT_EQ(cut.Name.size(), 128u);
  EXPECT_EQ(cut.TagMesPlace().size(), 64u);
  // Writing works the same way in reverse: a 300-character name stores length 128, the capacity of
  // the name field.
  TDevComp longName;
  longName.Name = std::string(300, 'x');
  EXPECT_EQ(SerializeComp(longName)[0], 128);
}

}  // namespace
}  // namespace mv
