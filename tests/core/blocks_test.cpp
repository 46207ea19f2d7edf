// The block types: declarations, bodies and their variable components.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ModelUtil.h"
#include "TestUtil.h"
#include "blocks/Decl.h"
#include "blocks/DevAnd.h"
#include "blocks/DevByte.h"
#include "blocks/DevMcha.h"
#include "blocks/DevMdta.h"
#include "blocks/DevPtbl.h"
#include "blocks/DevRefa.h"
#include "blocks/DevSeq.h"
#include "project/Factory.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::Add;
using test::Body;
using test::Dump;
using test::ReadFromBody;

// Looks up a component by name and fails the test when the name is missing. Even then it returns
// component 0 through max(i, 0), so the test goes on instead of indexing at -1. If Comps is empty,
// at(0) still throws.
const TDevComp& Comp(const TBaseDevice& d, const std::string& name) {
  int i = d.FindComp(name);
  EXPECT_GE(i, 0) << name;
  return d.Comps.at(static_cast<size_t>(std::max(i, 0)));
}

// Pins the size of the type list and of the declaration table, both at 114. Each created block
// must carry its type name and exactly the declared number of components. Adding or removing a
// type means changing both counts here.
TEST(Declarations, EveryTypeIsCreatedWithItsDeclaredTable) {
  ASSERT_EQ(TypeNames().size(), 114u);
  ASSERT_EQ(AllDecls().size(), 114u);  // every row parses and has its stated count
  TProject p;
  for (const auto& type : TypeNames()) {
    TBaseDevice* d = NewBlock(p, type, 0);
    ASSERT_NE(d, nullptr) << type;
    EXPECT_EQ(d->DevType, type);
    const TypeDecl* decl = FindDecl(type);
    ASSERT_NE(decl, nullptr);
    ASSERT_EQ(d->CompCount(), decl->comps.size()) << type;
    // Fresh components all start as kInt with an empty reference, whatever their declaration says.
    for (const auto& c : d->Comps) {
      EXPECT_EQ(c.Type, kInt);
      EXPECT_EQ(c.RefAddr, kRefEmpty);
      EXPECT_FALSE(c.IsInp && c.IsVar) << type << " " << c.Name;  // no fixed component is both
    }
  }
}

// Spot checks of what the declaration notation yields per type: component numbers, names, access,
// Initiated and initial values. Each block gets its own address in one project.
TEST(Declarations, NumbersNamesAndFlagsOfTheNotation) {
  TProject p;
  auto* plci = NewBlock(p, "PLCI", 0);
  // Expected PLCI numbering: 0 through 74, then 76, then 96 through 106. The numbers are not
  // contiguous, so a component's number cannot be taken from its index.
  std::string nums;
  for (const auto& c : plci->Comps) nums += DecStr(c.Num) + ",";
  std::string want;
  for (int n = 0; n <= 74; ++n) want += DecStr(n) + ",";
  want += "76,";
  for (int n = 96; n <= 106; ++n) want += DecStr(n) + ",";
  EXPECT_EQ(nums, want);
  // 0x4B is 75, the gap between 74 and 76, so no output answers to it and FindOutput gives -1.
  EXPECT_EQ(plci->FindOutput(0x4B), -1);
  EXPECT_EQ(Comp(*plci, "Okta 07").Num, 71);
  EXPECT_EQ(Comp(*plci, "Channel 63").Access, 2);
  EXPECT_TRUE(Comp(*plci, "DipNetAddress").Initiated);
  EXPECT_EQ(Comp(*plci, "ErrorCounter").Access, 0);

  auto* vspb = NewBlock(p, "VSPB", 1);
  // Two components share the name Reg1Chnl but carry the numbers 9 and 10. Names are not unique,
  // so code that must tell them apart has to go by index or number.
  EXPECT_EQ(vspb->Comps[20].Name, "Reg1Chnl");
  EXPECT_EQ(vspb->Comps[21].Name, "Reg1Chnl");
  EXPECT_EQ(vspb->Comps[20].Num, 9);
  EXPECT_EQ(vspb->Comps[21].Num, 10);

  auto* seqd = NewBlock(p, "SEQD", 2);
  // m1 is used as an index unchecked; the component right after it must be the input StartBan1.
  // This shows Comps follows the declaration's order.
  int m1 = seqd->FindComp("MesStartBan1");
  EXPECT_EQ(seqd->Comps[m1].Num, 31);
  EXPECT_TRUE(seqd->Comps[m1 + 1].IsInp);
  EXPECT_EQ(seqd->Comps[m1 + 1].Name, "StartBan1");
  EXPECT_EQ(Comp(*seqd, "MesSusp5").Num, 65);
  // Out000 at 66 up to Out189 at 255 gives 190 outputs: 66 + 189 = 255, the top of a one-byte
  // number.
  EXPECT_EQ(Comp(*seqd, "Out000").Num, 66);
  EXPECT_EQ(seqd->Comps.back().Name, "Out189");
  EXPECT_EQ(seqd->Comps.back().Num, 255);
  EXPECT_EQ(seqd->Comps[8].Name, "reserv");
  EXPECT_EQ(seqd->Comps[11].Name, "reserv");  // four components of one name

  auto* dzr = NewBlock(p, "DZR12", 3);
  // Counter00High at 17 to Counter11Low at 40 spans 24 numbers, a High and Low pair for each of
  // twelve counters. The CRC follows at 41.
  EXPECT_EQ(Comp(*dzr, "Counter00High").Num, 17);
  EXPECT_EQ(Comp(*dzr, "Counter11Low").Num, 40);
  EXPECT_EQ(Comp(*dzr, "CounterCRC").Num, 41);
  EXPECT_EQ(Comp(*dzr, "NominalNeed00High").Access, 0);
  EXPECT_EQ(Comp(*dzr, "NominalNeedCRC").Num, 91);
  EXPECT_EQ(Comp(*dzr, "NominalNeedCRC").Access, 2);

  auto* oinf = NewBlock(p, "OINF", 4);
  // Channel names count in hex: index 10 is "Channel 0A" and index 16 is "Channel 10".
  EXPECT_EQ(oinf->Comps[9].Name, "Channel 09");
  EXPECT_EQ(oinf->Comps[10].Name, "Channel 0A");
  EXPECT_EQ(oinf->Comps[16].Name, "Channel 10");

  auto* seqc = NewBlock(p, "SEQC", 5);
  // Initial values are per component: Address0 starts at 65535 while Address1 starts at 0.
  EXPECT_EQ(Comp(*seqc, "Address0").Value, "65535");
  EXPECT_EQ(Comp(*seqc, "Address1").Value, "0");
  EXPECT_EQ(Comp(*seqc, "Address79").Num, 85);

  auto* mcha = NewBlock(p, "MCHA", 6);
  // The first four MCHA components are neither inputs nor variables. All four still carry number
  // 255, access 2 and Initiated.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(mcha->Comps[i].IsInp || mcha->Comps[i].IsVar);
    EXPECT_EQ(mcha->Comps[i].Num, 255);
    EXPECT_EQ(mcha->Comps[i].Access, 2);
    EXPECT_TRUE(mcha->Comps[i].Initiated);
  }

  auto* pario = NewBlock(p, "PARIO", 7);
  EXPECT_EQ(pario->Comps[0].Name, "AInput");
  EXPECT_EQ(pario->Comps[9].Name, "BInput");
  EXPECT_EQ(Comp(*pario, "ABlok").Num, 22);
  EXPECT_EQ(Comp(*pario, "BSost").Num, 23);
  EXPECT_EQ(Comp(*pario, "BK7Out").Num, 53);
  auto* prioa = NewBlock(p, "PRIOA", 8);
  EXPECT_EQ(Comp(*prioa, "ASost").Num, 48);
  EXPECT_EQ(Comp(*prioa, "AParam4").Num, 87);
  EXPECT_EQ(Comp(*prioa, "BSost").Num, 96);
  // Initiated differs between components of one block, so it is declared per component and not per
  // type.
  EXPECT_FALSE(Comp(*prioa, "BBlok").Initiated);
  EXPECT_TRUE(Comp(*prioa, "BP1low").Initiated);

  auto* kartu = NewBlock(p, "KARTU", 9);
  EXPECT_EQ(Comp(*kartu, "TimeBlow4").Value, "10");
  EXPECT_EQ(NewBlock(p, "DCD", 10)->Comps.back().Name, "Output FF");
  EXPECT_EQ(NewBlock(p, "XAPIN", 11)->Comps[3].Name, "a0 DI_1");
  EXPECT_EQ(NewBlock(p, "LCD", 12)->Comps[2].Name, "???");
  auto* nwes = NewBlock(p, "NWES", 13);
  EXPECT_EQ(nwes->Comps.back().Name, "ResetCmd");
  EXPECT_EQ(nwes->Comps.back().Num, 16);
  auto* diffa = NewBlock(p, "DIFFA", 14);
  EXPECT_EQ(diffa->Comps[2].Name, "not_in_use");
  EXPECT_EQ(diffa->Comps[3].Name, "not_in_use");
  EXPECT_EQ(NewBlock(p, "SEQ", 15)->Comps.back().Name, "Out 127");
  EXPECT_EQ(NewBlock(p, "ZDVC", 16)->Comps[9].Name, "ChnlInB");
  EXPECT_EQ(NewBlock(p, "MUX", 17)->Comps.back().Name, "Out_F");
  EXPECT_EQ(NewBlock(p, "PLVI", 18)->Comps[15].Name, "Cnt3Lo");
  // BYTE and REFA start with no components at all; theirs are added later, by AddVariable or by
  // the REFA table.
  EXPECT_EQ(NewBlock(p, "BYTE", 19)->CompCount(), 0u);
  EXPECT_EQ(NewBlock(p, "REFA", 20)->CompCount(), 0u);
}

// ParseDecl throws std::runtime_error on malformed notation.
TEST(Declarations, ParserRefusesBadEntries) {
  EXPECT_THROW(ParseDecl("0 Output R"), std::runtime_error);         // name without backticks
  EXPECT_THROW(ParseDecl("in `X` Q"), std::runtime_error);           // unknown flag
  EXPECT_THROW(ParseDecl("0-3 `X`+0..1 R"), std::runtime_error);     // run length differs from numbers
  // The good entry expands runs into four components. "in `Input `+hex 00..01" gives Input 00 and
  // Input 01. "2-3 `Out `+000..001 R P init 7" gives Out 000 and Out 001, numbered 2 and 3, with
  // initial value 7. The suffix width follows the pattern.
  auto c = ParseDecl("in `Input `+hex 00..01; 2-3 `Out `+000..001 R P init 7");
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[1].name, "Input 01");
  EXPECT_EQ(c[3].name, "Out 001");
  EXPECT_EQ(c[3].value, "7");
}

// Every type: references and parameter values survive writing and reading its body.
TEST(Bodies, EveryTypeReadsBackWhatItWrote) {
  // Every type is filled with values that differ per component. Inputs get address 0x100 + i,
  // number i * 3 and an inverter on odd indices. Initiated variables get (i * 7919) % 65536, so i
  // = 2 gives 15838.
  for (const auto& type : TypeNames()) {
    TProject p;
    TBaseDevice* d = NewBlock(p, type, 0);
    d->Name = "b";
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      auto& c = d->Comps[i];
      if (c.IsInp) {
        c.RefAddr = static_cast<uint16_t>(0x100 + i);
        // The cast to uint8_t wraps above 85: i = 90 gives 270, stored as 14.
        c.RefNum = static_cast<uint8_t>(i * 3);
        c.Invertor = i % 2;
      }
      if (c.IsVar && c.Initiated) c.Value = DecStr(static_cast<int64_t>((i * 7919) % 65536));
    }
    // What the format normalises: IMPT does not carry ErrorCounter, TAGA's path
    // value is always 0, and an MDTA transform is kept in its normal form.
    if (type == "IMPT") d->Comps[4].Value = "0";
    if (type == "TAGA") d->Comps[3].Value = "0";
    if (type == "MDTA") d->Comps[TDevMdta::kTransform].Name = "*3 +7";
    // Dump compares the whole block; on a mismatch the written body is printed to show which line
    // the reader misread.
    std::string body = Body(*d);
    TProject q;
    TBaseDevice* r = ReadFromBody(q, type, body);
    ASSERT_NE(r, nullptr) << type;
    EXPECT_EQ(Dump(*r), Dump(*d)) << type << "\n" << body;
  }
}

TEST(Bodies, LabelledAndCountedFormats) {
  TProject p;
  // Each type has its own layout: labelled lines for TRIG, a counted list for AND, an empty body
  // for RTC.
  EXPECT_EQ(Body(*NewBlock(p, "TRIG", 0)), "s={7000.0}\r\nr={7000.0}\r\n");
  EXPECT_EQ(Body(*NewBlock(p, "AND", 1)), "#2\r\n{7000.0}\r\n{7000.0}\r\n");
  EXPECT_EQ(Body(*NewBlock(p, "RTC", 2)), "");
  auto* pldat = NewBlock(p, "PLDAT", 3);
  EXPECT_NE(Body(*pldat).find("msk=0000000000001111\r\n"), std::string::npos);
  // The body stops before Enable's line, so Enable keeps its default. The binary mask
  // 0000000000001111 reads back as 15.
  auto* pldat2 = ReadFromBody(p, "PLDAT", "net=0\r\nmsk=0000000000001111\r\n", 4);
  EXPECT_EQ(Comp(*pldat2, "Maska").Value, "15");
  EXPECT_EQ(Comp(*pldat2, "Enable").Value, "0");  // the body ended early

  auto* trig = NewBlock(p, "TRIG", 5);
  trig->Comps[0].RefAddr = 0x12;
  trig->Comps[0].RefNum = 2;
  trig->Comps[0].Invertor = 1;
  trig->Comps[1].RefAddr = kRefConst;
  trig->Comps[1].RefNum = 5;
  // The inverted reference to 0x12 is written as 8012, and the constant reference as FFFF with its
  // value after the point.
  EXPECT_EQ(Body(*trig), "s={8012.2}\r\nr={FFFF.5}\r\n");
  auto* back = ReadFromBody(p, "TRIG", Body(*trig), 6);
  EXPECT_EQ(back->Comps[1].Invertor, 0);  // a constant is never inverted
  EXPECT_EQ(back->Comps[0].RefAddr, 0x12);

  // The value 100 is written as 64, its hex form 0x64. The second variable keeps its default name
  // "Var 01", given in the comment after "//".
  auto* byte = NewBlock(p, "BYTE", 7);
  auto* bd = static_cast<TDevByte*>(byte);
  bd->AddVariable();
  bd->AddVariable();
  byte->Comps[0].Name = "Level";
  byte->Comps[0].Value = "100";
  EXPECT_EQ(Body(*byte), "#2\r\n(\r\n64 //Level\r\n0 //Var 01\r\n)\r\n");

  auto* mach = NewBlock(p, "MACH", 8);
  EXPECT_NE(Body(*mach).find("res#1\r\n{7000.0}\r\ntstr="), std::string::npos);

  auto* ptbl = NewBlock(p, "PTBL", 9);
  // A new PTBL writes a count of 0 followed by five fixed lines.
  EXPECT_EQ(Body(*ptbl), "#0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
  auto* pt = static_cast<TDevpTbl*>(ptbl);
  pt->AddTextInput();
  EXPECT_EQ(ptbl->Comps.back().Name, "Text:     ");
  pt->SetTextOfInput(7, "12");
  // The text "12" is stored as the segment codes "00 00 06 5B", the same as EncodeDisplayText
  // gives in the DisplayText test.
  EXPECT_EQ(Body(*ptbl), "#1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n{7000.0} \"00 00 06 5B\"\r\n");
}

TEST(Bodies, NamesInCommentsAndLines) {
  TProject p;
  // REFA: module name line, inputs with names, outputs with number;access;name.
  std::string refaBody =
      "//LinkModuleName=plant.A\r\ninpnum=1\r\noutnum=3\r\n{5.2} //Start cmd\r\n3 //5;0;Speed\r\n4 //6;2;Level\r\n7 //bad\r\n";
  // Each output line is value //number;access;name. "5;0;Speed" gives number 5 and access 0, while
  // "6;2;Level" gives access 2.
  auto* refa = static_cast<TDevRefa*>(ReadFromBody(p, "REFA", refaBody));
  ASSERT_EQ(refa->CompCount(), 4u);
  EXPECT_EQ(refa->LinkModuleName, "plant.A");
  EXPECT_EQ(refa->Comps[0].Name, "Start cmd");
  EXPECT_EQ(refa->Comps[0].RefAddr, 5);
  EXPECT_EQ(refa->Comps[1].Name, "Speed");
  EXPECT_EQ(refa->Comps[1].Num, 5);
  EXPECT_EQ(refa->Comps[1].Value, "3");
  // Speed, with access 0, comes back Initiated; Level, with access 2, does not.
  EXPECT_TRUE(refa->Comps[1].Initiated);
  EXPECT_EQ(refa->Comps[2].Access, 2);
  EXPECT_FALSE(refa->Comps[2].Initiated);
  EXPECT_EQ(refa->Comps[3].Name, "Component 03");  // no match: default name, no parameter
  EXPECT_FALSE(refa->Comps[3].Initiated);

  // MNET and IMPT keep whole descriptions in their names.
  auto* mnet = ReadFromBody(p, "MNET", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n#2\r\n01:0020.03// pump\r\n00:0000.00//\r\n", 1);
  ASSERT_EQ(mnet->CompCount(), 13u);
  EXPECT_EQ(mnet->Comps[11].Name, "01:0020.03 pump");
  EXPECT_EQ(mnet->Comps[12].Name, "00:0000.00");
  EXPECT_EQ(mnet->Comps[12].Num, 12);
  EXPECT_EQ(mnet->Comps[12].Access, 2);
  EXPECT_NE(Body(*mnet).find("01:0020.03// pump\r\n00:0000.00//\r\n"), std::string::npos);
  // The IMPT description loses its braces in the name and gets them back when the body is written.
  auto* impt = ReadFromBody(p, "IMPT", "moduleaddr=1\r\ncomport=2\r\nresetdly=3\r\n#1\r\n{0012.03}// level\r\n", 2);
  EXPECT_EQ(impt->Comps.back().Name, "0012.03 level");
  EXPECT_NE(Body(*impt).find("#1\r\n{0012.03}// level\r\n"), std::string::npos);

  // LCD, MDBR and TAGA carry names after "//".
  auto* lcd = NewBlock(p, "LCD", 3);
  // A name that itself contains "//" survives writing and reading unchanged.
  lcd->Comps[2].Name = "Давление  //x";
  EXPECT_EQ(ReadFromBody(p, "LCD", Body(*lcd), 4)->Comps[2].Name, "Давление  //x");
  auto* taga = NewBlock(p, "TAGA", 5);
  taga->Comps[3].Name = "plc1:level";
  EXPECT_NE(Body(*taga).find("0 //plc1:level\r\n"), std::string::npos);
  EXPECT_EQ(ReadFromBody(p, "TAGA", Body(*taga), 6)->Comps[3].Name, "plc1:level");
}

TEST(Bodies, VariableRunsAndGroups) {
  TProject p;
  // MCHA: three counts, generic lines, then letter-coded input lines.
  std::string mchaBody = "trigresnum=1\r\nsuspendnum=1\r\ninputnum=2\r\n";
  for (int i = 0; i < 5; ++i) mchaBody += "0\r\n";  // Blok, TimeStart, TimeStop, Channel + one spare
  auto* mcha = static_cast<TDevMcha*>(NewBlock(p, "MCHA", 0));
  (void)mcha;
  // Counts of 1, 1 and 2 add four components after the fifteen fixed ones: TrigRes, Suspend,
  // InputA, InputB. The counts also land in the first components, Comps[0] holding 1 and Comps[2]
  // holding 2.
  TBaseDevice* m = ReadFromBody(p, "MCHA", "trigresnum=1\r\nsuspendnum=1\r\ninputnum=2\r\n5\r\n6\r\n7\r\n8\r\n{1.0}\r\n{2.0}\r\n0 {3.1}\r\n1 {8004.2}\r\n", 1);
  ASSERT_EQ(m->CompCount(), 19u);
  EXPECT_EQ(m->Comps[15].Name, "TrigRes");
  EXPECT_EQ(m->Comps[16].Name, "Suspend");
  EXPECT_EQ(m->Comps[17].Name, "InputA");
  EXPECT_EQ(m->Comps[18].Name, "InputB");
  EXPECT_EQ(m->Comps[18].Invertor, 1);
  EXPECT_EQ(m->Comps[0].Value, "1");
  EXPECT_EQ(m->Comps[2].Value, "2");
  EXPECT_EQ(m->Comps[3].Value, "1");  // current group letter B
  EXPECT_EQ(Comp(*m, "Blok").Value, "5");
  // The same body is written back byte for byte, including the group digit before each input line.
  EXPECT_EQ(Body(*m), "trigresnum=1\r\nsuspendnum=1\r\ninputnum=2\r\n5\r\n6\r\n7\r\n8\r\n{1.0}\r\n{2.0}\r\n0 {3.1}\r\n1 {8004.2}\r\n");

  // MDTA: the transform text as operation codes.
  auto* mdta = NewBlock(p, "MDTA", 2);
  mdta->Comps[TDevMdta::kTransform].Name = "*10 /4";
  std::string b = Body(*mdta);
  // Two operations give "transform #2". The operand 10 appears as A, the same hex form the BYTE
  // and SEQ bodies use.
  EXPECT_NE(b.find("transform #2\r\n0 A 1 4\r\n"), std::string::npos);
  EXPECT_EQ(ReadFromBody(p, "MDTA", b, 3)->Comps[TDevMdta::kTransform].Name, "*10 /4");
  mdta->Comps[TDevMdta::kTransform].Name = "No transform";
  // "No transform" writes a count of 0 and an empty line. DecodeTransform of an empty line gives
  // "No transform" back, so the two directions agree.
  EXPECT_NE(Body(*mdta).find("transform #0\r\n\r\n"), std::string::npos);
  std::string line;
  EXPECT_EQ(EncodeTransform("+5 *", line), 1u);  // a trailing operator without operand is dropped
  EXPECT_EQ(line, "2 5");
  EXPECT_EQ(DecodeTransform(""), "No transform");

  // SEQ keeps its step table in the body.
  auto* seq = static_cast<TDevSeq*>(NewBlock(p, "SEQ", 4));
  seq->Steps = {{5, 10, 0}, {0, 0, 7}};
  std::string sb = Body(*seq);
  // The step time 10 is written as A, and the table is preceded by its step count.
  EXPECT_NE(sb.find("#2\r\n5 A 0\r\n0 0 7\r\n"), std::string::npos);
  auto* seqBack = static_cast<TDevSeq*>(ReadFromBody(p, "SEQ", sb, 5));
  EXPECT_EQ(seqBack->Steps, seq->Steps);

  // SCN conditions carry the value component names; ZDVT groups number their outputs.
  auto* scn = ReadFromBody(p, "SCN", "oper=1\r\nen#2\r\n{3.0}\r\n9 //Level high\r\n{4.0}\r\n2 //x\r\n", 6);
  ASSERT_EQ(scn->CompCount(), 6u);
  EXPECT_EQ(scn->Comps[2].Name, "Input_00");
  EXPECT_EQ(scn->Comps[3].Name, "Level high");
  EXPECT_EQ(scn->Comps[5].Num, 3);
  // Each ZDVT group is a reference line and two value lines. The second group's output Chnl2Out is
  // numbered 9, and its last value line, 8, lands in the last component.
  auto* zdvt = ReadFromBody(p, "ZDVT", "en={7000.0}\r\nctrl=0\r\nblok=0\r\nflags=0\r\ndelay=0\r\nparam=0\r\nen#2\r\n{1.0}\r\n5\r\n6\r\n{2.0}\r\n7\r\n8\r\n", 7);
  ASSERT_EQ(zdvt->CompCount(), 14u);
  EXPECT_EQ(zdvt->Comps[11].Name, "Dir2");
  EXPECT_EQ(zdvt->Comps[12].Name, "Chnl2Out");
  EXPECT_EQ(zdvt->Comps[12].Num, 9);
  EXPECT_EQ(zdvt->Comps[13].Value, "8");
  auto* mctl = ReadFromBody(p, "MCTL", "#2\r\n{1.0}\r\n{2.0}\r\n{3.0}\r\n{4.0}\r\n{5.0}\r\n{6.0}\r\nctrl=9\r\n", 8);
  EXPECT_EQ(mctl->Comps[6].Name, "Enable 01");
  EXPECT_EQ(Comp(*mctl, "Control").Value, "9");
  // Three counted lines follow the fixed components, Reset being one of them at index 1. "Input
  // 02" is the third counted line and holds its reference to address 3.
  auto* alm = ReadFromBody(p, "ALM", "#3\r\n{1.0}\r\n{2.0}\r\n{3.0}\r\n", 9);
  ASSERT_EQ(alm->CompCount(), 4u);
  EXPECT_EQ(alm->Comps[1].Name, "Reset");
  EXPECT_EQ(alm->Comps[3].Name, "Input 02");
  EXPECT_EQ(alm->Comps[3].RefAddr, 3);
}

TEST(Bodies, DamagedCountsCreateNoMoreThanTheBodyHolds) {
  // A count is the file's word: a body that announces 0xFFFF entries but
  // holds a few lines must not turn into tens of thousands of components.
  struct Case {
    const char* type;
    const char* countLabel;  // the count to damage, as the body writes it
  };
  // Each case names a count label as the body writes it. MCHA and REFA appear twice because they
  // have more than one count.
  const Case cases[] = {{"AND", "#"},          {"BYTE", "#"},         {"MNET", "#"},
                        {"IMPT", "#"},         {"PTBL", "#"},         {"MACH", "res#"},
                        {"SCN", "en#"},        {"MCHA", "trigresnum="}, {"MCHA", "inputnum="},
                        {"REFA", "inpnum="},   {"REFA", "outnum="}};
  TProject p;
  unsigned addr = 0;
  for (const auto& c : cases) {
    TBaseDevice* d = NewBlock(p, c.type, addr++);
    ASSERT_NE(d, nullptr) << c.type;
    const std::string body = Body(*d);
    const size_t wholeBack = ReadFromBody(p, c.type, body, addr++)->CompCount();
    EXPECT_EQ(wholeBack, d->CompCount()) << c.type;  // an intact body reads back as it was
    // The label must begin a line, either after a "\n" or at the very start of the body. at + 1
    // skips that newline.
    size_t at = body.find(std::string("\n") + c.countLabel);
    at = at == std::string::npos ? (StartsWith(body, c.countLabel) ? 0 : at) : at + 1;
    ASSERT_NE(at, std::string::npos) << c.type << " " << c.countLabel;
    size_t digits = at + std::strlen(c.countLabel);
    size_t end = body.find('\r', digits);
    // Only the count's digits up to the line's "\r" are replaced with FFFF, so the rest of the
    // body stays as written.
    std::string damaged = body.substr(0, digits) + "FFFF" + body.substr(end);
    size_t lines = static_cast<size_t>(std::count(damaged.begin(), damaged.end(), '\n'));
    TBaseDevice* back = ReadFromBody(p, c.type, damaged, addr++);
    ASSERT_NE(back, nullptr) << c.type;
    // The bound is the original component count plus one per line of the damaged body. A reader
    // that trusts the count up to 0xFFFF fails here.
    EXPECT_LE(back->CompCount(), d->CompCount() + lines) << c.type << " " << c.countLabel;
  }
}

TEST(DisplayText, SegmentCodes) {
  struct Case {
    const char* text;
    const char* codes;
    const char* shown;
  } cases[] = {
      {"", "00 00 00 00", "    "},
      {"12", "00 00 06 5B", "  12"},
      {"1.5", "00 00 86 6D", "  1.5"},
      {"ABCDE", "77 7C 39 44", "AB\xD1" "D"},  // D keeps its byte, C reads back as the Cyrillic С
      {"\xD0\xCE", "00 00 73 3F", "  P0"},      // Cyrillic РО
      {".5", "00 00 00 6D", "   5"},            // a leading point is dropped
  };
  // The shown text is decoded from the codes, not from the input, so it is what the indicator
  // reads back. It is right-aligned in four digit places, and a point does not take a place: "1.5"
  // shows as "  1.5".
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDisplayText(c.text), c.codes) << c.text;
    EXPECT_EQ(DecodeDisplayText(c.codes), c.shown) << c.text;
  }
}

// What a typed text loses on the indicator: the characters of the four
// digits the segment table lacks, and what comes after the fourth digit.
TEST(DisplayText, WhatTheIndicatorCannotShow) {
  struct Case {
    const char* text;
    const char* shown;
    const char* lacking;
    const char* dropped;
  } cases[] = {
      {"12", "  12", "", ""},
      {"1234.5", "1234.", "", "5"},           // the point stays with the fourth digit
      {"Pressure 1", "PreP", "res", "sure 1"},  // s goes out as its byte 73, the code of P
      {"Давление", "D.`.b.k.", "Давл", "ение"},  // their bytes have the point's bit
      {"S.O.S", " 5.0.5", "", ""},             // in the table, shown by the same segments
  };
  // Each text yields three parts: what is shown, the characters the table lacks, and the tail past
  // the fourth digit.
  for (const auto& c : cases) {
    const DisplayTextCheck k = CheckDisplayText(c.text);
    EXPECT_EQ(k.shown, c.shown) << c.text;
    EXPECT_EQ(k.lacking, c.lacking) << c.text;
    EXPECT_EQ(k.dropped, c.dropped) << c.text;
    // DisplayTextNotes is empty exactly when nothing is lacking and nothing is dropped.
    EXPECT_EQ(DisplayTextNotes(k).empty(), !*c.lacking && !*c.dropped) << c.text;
  }
  // The notes give one line each, ending in "\r\n": lacking characters separated by spaces, and
  // the dropped tail in quotes.
  EXPECT_EQ(DisplayTextNotes(CheckDisplayText("Pressure 1")),
            "Нет в таблице сегментов: r e s - индикатор покажет вместо них другие сегменты.\r\n"
            "Индикатор показывает четыре знака: \"sure 1\" не поместится.\r\n");
}

TEST(Commands, AddInpAndDelInp) {
  TProject p;
  auto* t1 = Add(p, "TRIG", "Pump 1");
  auto* t2 = Add(p, "TRIG", "Pump 2");
  Add(p, "CNT", "Counter");
  auto* andb = static_cast<TDevAnd*>(Add(p, "AND", "All"));
  andb->CmdList = "ADDINP TRIG.*\r\n";
  // ADDINP TRIG.* matches both TRIG blocks but not the CNT block, adding two inputs to the three
  // components AND starts with.
  EXPECT_TRUE(andb->ProcessCmdList());
  // The new inputs are appended, then sorted: empty inputs (key " " + index) stay first.
  ASSERT_EQ(andb->CompCount(), 5u);
  EXPECT_EQ(andb->Comps[3].RefAddr, t1->Addr);
  EXPECT_EQ(andb->Comps[4].RefAddr, t2->Addr);
  EXPECT_EQ(andb->Comps[4].Name, "Input 03");  // names stay by position
  // ProcessCmdList returns whether it changed anything. An input whose reference already exists is
  // not added twice.
  EXPECT_FALSE(andb->ProcessCmdList());        // nothing new the second time
  andb->CmdList = "DELINP *\r\n";
  EXPECT_TRUE(andb->ProcessCmdList());
  // DELINP * removes the matching inputs and the empty ones alike, leaving a single component.
  EXPECT_EQ(andb->CompCount(), 1u);  // matching and empty inputs are gone

  auto* alm = static_cast<TDevAnd*>(Add(p, "ALM", "Alarms"));
  alm->Comps[1].RefAddr = t1->Addr;
  // After ADDINP and DELINP run from one list, ALM's fixed Reset input at index 1 is untouched.
  alm->CmdList = "ADDINP ~{GROUP=99}CNT.*\r\nDELINP *\r\n";
  alm->ProcessCmdList();
  ASSERT_GE(alm->CompCount(), 2u);
  EXPECT_EQ(alm->Comps[1].Name, "Reset");  // the fixed input is kept with its reference
  EXPECT_EQ(alm->Comps[1].RefAddr, t1->Addr);
}

TEST(Commands, InvertedAddAndPositionalDelete) {
  TProject p;
  auto* c = Add(p, "CNT", "Counter");
  auto* andb = static_cast<TDevAnd*>(Add(p, "AND", "All"));
  andb->AddInputFromList();
  andb->Comps[1].RefAddr = 7;
  andb->Comps[2].RefAddr = 8;
  andb->Comps[3].RefAddr = 9;
  // Deleting index 1 shifts the later inputs down with their references. Names are reassigned by
  // the new position, so the input at index 1 becomes "Input 00".
  EXPECT_TRUE(andb->DeleteInputFromList(1));
  ASSERT_EQ(andb->CompCount(), 3u);
  EXPECT_EQ(andb->Comps[1].Name, "Input 00");
  EXPECT_EQ(andb->Comps[1].RefAddr, 8);
  EXPECT_EQ(andb->Comps[2].Name, "Input 01");
  EXPECT_EQ(andb->Comps[2].RefAddr, 9);
  // The "~" adds the input inverted, and Limit resolves to number 1 of the CNT block. The new
  // input's place depends on the sort, so the loop searches for it by address.
  andb->CmdList = "ADDINP ~CNT.Counter.Limit";
  andb->ProcessCmdList();
  int found = -1;
  for (size_t i = 1; i < andb->CompCount(); ++i)
    if (andb->Comps[i].RefAddr == c->Addr) found = static_cast<int>(i);
  ASSERT_GE(found, 0);
  EXPECT_EQ(andb->Comps[found].RefNum, 1);
  EXPECT_EQ(andb->Comps[found].Invertor, 1);
  auto* alm = static_cast<TDevAnd*>(Add(p, "ALM", "A"));
  // Reset at index 1 of an ALM cannot be deleted through the list, and the call reports false.
  EXPECT_FALSE(alm->DeleteInputFromList(1));  // Reset stays
}

}  // namespace
}  // namespace mv
