// The service commands: CSV export, MCHA -> MCHB, the two corrections of the
// tags' update kind and the legacy blocks transformation.
#include <gtest/gtest.h>

#include "ModelUtil.h"
#include "RecordingSink.h"
#include "TestUtil.h"
#include "blocks/DevAddedInputs.h"
#include "blocks/DevMcha.h"
#include "exchange/LegacyTransform.h"
#include "exchange/ServiceTransforms.h"
#include "model/Order.h"
#include "project/Factory.h"
#include "project/ProjectFile.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::Add;

// Counts every BlockChanging call, so the test can prove that a declined question changes no
// block.
struct CountingRecorder : BlockChangeRecorder {
  int changes = 0;
  void BlockChanging(const TProject&, unsigned) override { ++changes; }
};

// An ASSERT inside a void helper returns only from the helper, so a missing component records a
// fatal failure while the calling test runs on.
void Set(TBaseDevice* d, const char* comp, const std::string& value) {
  int i = d->FindComp(comp);
  ASSERT_GE(i, 0) << comp;
  d->Comps[i].Value = value;
}

// Points the input at output num of the block at addr; by default that is output 0 with Invertor
// cleared.
void Ref(TDevComp& c, uint16_t addr, uint8_t num = 0, uint8_t inv = 0) {
  c.RefAddr = addr;
  c.RefNum = num;
  c.Invertor = inv;
}

// nth counts only inputs with a matching name, because && skips the decrement for the others;
// Start with nth 1 is the second Start input. With no match the helper records a failure and
// returns the first component, so Comps must not be empty.
TDevComp& Input(TBaseDevice* d, const char* name, int nth = 0) {
  for (auto& c : d->Comps)
    if (c.IsInp && c.Name == name && nth-- == 0) return c;
  ADD_FAILURE() << "no input " << name;
  return d->Comps[0];
}

// A negative FindComp result turns into a huge size_t, so at() throws instead of reading outside
// Comps.
const TDevComp& Comp(const TBaseDevice* d, const char* name) { return d->Comps.at(static_cast<size_t>(d->FindComp(name))); }

// Checks channel text, the three CSV sections with their quoting, the skipping of other types, and
// writing the file.
TEST(CsvExport, ThreeSectionsOverEveryAddress) {
  struct {
    const char* value;
    const char* text;
  } channels[] = {{"643", "#02-03A"}, {"515", "#02-03"}, {"x", "#00-00"}, {"-1", "#00-126A"}, {"2693", "#10-05A"}};
  // A value that is not a number, such as x, gives the same text as zero, #00-00.
  for (const auto& c : channels) EXPECT_EQ(ChannelText(c.value), c.text) << c.value;

  TProject p;
  // Reserving 12 slots lets NewBlock below place a block at address 11.
  p.Reserve(12);
  TBaseDevice* s = Add(p, "MDTA", "Датчик; 1");
  // The expected row shows the quoting: a field holding ';' or '"' is wrapped in quotes and each
  // inner quote is doubled.
  s->Descr = "He said \"hi\"";
  for (auto [n, v] : {std::pair{"Low", "10"}, {"High", "90"}, {"DlyDrebezg", "3"}, {"DlyOutput", "4"}, {"Channel", "643"},
                      {"Flags", "35"}, {"PointV", "1"}, {"PointP", "2"}, {"PointV1", "3"}, {"PointP1", "4"}})
    Set(s, n, v);
  TBaseDevice* m = Add(p, "MCHB", "Насос");
  Set(m, "TimeStart", "50");
  Set(m, "Channel1", "515");
  // A channel that is not a number exports as #00-00, like the x case above.
  Set(m, "Channel2", "abc");
  Set(m, "Flags", "3");
  TBaseDevice* z = Add(p, "ZDVA", "Задвижка");
  for (auto [n, v] : {std::pair{"TimeOut", "30"}, {"Chnl1Out", "5"}, {"Chnl2Out", "-1"}, {"Chnl1In", "2693"}, {"Flags", "182"}})
    Set(z, n, v);
  // TRIG belongs to no section, so this block has no row in the expected text.
  Add(p, "TRIG", "not exported");
  NewBlock(p, "MDTA", 11)->Name = "Last";  // the last address is visited too

  // Rows end in CRLF and the sections come in the order sensors, machines, valves. The MCHB row
  // ends with an extra ';'. The Last row shows what a block with default values exports.
  EXPECT_EQ(CsvExportText(p),
            "Датчики\r\n"
            "Модуль;Название;Описание;Граница от;Граница до;Антидребезг;Задержка сработки;Канал;Триггер;Антидребезг;"
            "Сработка;Коэф перобр V1;Коэф перобр P1;Коэф перобр V2;Коэф перобр P2\r\n"
            "MDTA;\"Датчик; 1\";\"He said \"\"hi\"\"\";10;90;3;4;#02-03A;Триггер;При работе;Всегда;1;2;3;4\r\n"
            "MDTA;Last;;0;0;0;0;#00-00;---;Всегда;При сраб;0;0;0;0\r\n"
            "Машины\r\n"
            "Модуль;Название;Описание;Время запуска;Канал1;Канал2;Тип управления\r\n"
            "MCHB;Насос;;50;#02-03;#00-00;Эмуляция;\r\n"
            "Задвижки\r\n"
            "Модуль;Название;Описание;Время задержки;КаналВых1;КаналВых2;КаналВх1;КаналВх2;Режим;Выходы;Входы;Значение\r\n"
            "ZDVA;Задвижка;;30;#00-05;#00-126A;#10-05A;#00-00;Пост;Один канал;----;По 1;\r\n");

  test::TempDir dir;
  // The file holds exactly the text from CsvExportText. Writing into a folder that does not exist
  // returns false.
  ASSERT_TRUE(ExportCsv(p, dir / "x.csv"));
  EXPECT_EQ(test::ReadFile(dir / "x.csv"), CsvExportText(p));
  EXPECT_FALSE(ExportCsv(p, dir / "none/x.csv"));
  EXPECT_EQ(CsvDoneMessage("x.csv"), "Готово. Сохранено в x.csv");
}

// Checks that MCHA to MCHB keeps identity, added inputs, values, tags and references, and that the
// result survives a save and load.
TEST(MchaToMchb, TextCountsParametersAndTagsCarriedOver) {
  TProject p;
  auto* old = dynamic_cast<TDevMcha*>(Add(p, "MCHA", "Машина 1", "M1"));
  Add(p, "TRIG", "Потребитель");
  Add(p, "TRIG", "Источник");
  // One trigger reset and two start inputs in groups A and B.
  auto input = [](const char* name, uint16_t addr) {
    TDevComp c;
    c.Name = name;
    c.IsInp = 1;
    c.RefAddr = addr;
    return c;
  };
  // The inputs go after the fixed components; the counts set below describe them as one reset and
  // then two start inputs.
  old->Comps.push_back(input("TrigRes", 2));
  old->Comps.push_back(input("InputA", 2));
  old->Comps.push_back(input("InputB", kRefEmpty));
  old->TrigResCount = 1;
  old->InputCount = 2;
  old->GroupLetter = 'B';
  old->Comps[0].Value = "1";
  old->Comps[2].Value = "2";
  old->Comps[3].Value = "1";
  Set(old, "TimeStart", "100000");  // more than a body line holds
  Set(old, "Channel", "643");
  old->EnableTag(static_cast<size_t>(old->FindComp("Channel")), 0, 0, 0);
  // The tag settings given to Sost are checked on the converted block further down.
  old->EnableTag(static_cast<size_t>(old->FindComp("Sost")), 2, 1, 2);
  old->CmdList = "X\r\n";
  old->ComThread = 2;
  // The first TRIG reads output 1 of block 0. After the conversion that output number must still
  // resolve to Sost.
  Ref(p.Edit(1)->Comps[0], 0, 1);  // reads the machine's Sost

  // The question text is recorded even though the answer is No. The recorder then has to stay at
  // zero changes.
  RecordingSink no(Answer::No);
  CountingRecorder rec;
  // The recorder is attached before both calls, so any block change during the declined run would
  // show.
  p.SetRecorder(&rec);
  EXPECT_FALSE(ReplaceMchaByMchb(p, no).asked);
  EXPECT_EQ(no.questions, "Заменить все блоки типа MCHA на MCHB?\n");
  EXPECT_EQ(rec.changes, 0);

  RecordingSink yes(Answer::Yes);
  ServiceResult r = ReplaceMchaByMchb(p, yes);
  EXPECT_EQ(r.count, 1u);
  EXPECT_EQ(r.report, "Сконвертировано логических блоков: 1");
  const TBaseDevice* n = p.Dev(0);
  ASSERT_EQ(n->DevType, "MCHB");
  EXPECT_EQ(n->Name, "Машина 1");
  EXPECT_EQ(n->TagName, "M1");
  EXPECT_EQ(n->Order, 0);
  EXPECT_EQ(n->CmdList, "X\r\n");
  EXPECT_EQ(n->ComThread, 2);
  // The 19 fixed MCHB components come first, and the three added inputs follow in their old order
  // with their old references.
  ASSERT_EQ(n->Comps.size(), 19u + 3u);
  EXPECT_EQ(n->Comps[19].Name, "TrigRes");
  EXPECT_EQ(n->Comps[19].RefAddr, 2);
  EXPECT_EQ(n->Comps[20].Name, "InputA");
  EXPECT_EQ(n->Comps[20].RefAddr, 2);
  EXPECT_EQ(n->Comps[21].Name, "InputB");
  EXPECT_EQ(dynamic_cast<const TDevMcha*>(n)->GroupLetter, 'B');
  EXPECT_EQ(Comp(n, "TimeStart").Value, "100000");
  // The new block has no Channel2 source, so it gets 0.
  EXPECT_EQ(Comp(n, "Channel2").Value, "0");
  EXPECT_EQ(Comp(n, "Flags").Value, "130");
  // Channel's tag moves to Channel1, which keeps its own name.
  const TDevComp& ch = n->Comps[14];
  EXPECT_EQ(ch.Name, "Channel1");
  EXPECT_EQ(ch.Value, "643");
  EXPECT_EQ(ch.IsTag, 1);
  // The tag name keeps the old type prefix and the old component name. Renaming Channel to
  // Channel1 therefore does not change the published tag.
  EXPECT_EQ(ch.OpcTagName(), "MCHA_M1_Channel");
  const TDevComp& sost = Comp(n, "Sost");
  EXPECT_EQ(sost.TagSaveable, 1);
  EXPECT_EQ(sost.TagExtType, 2);
  EXPECT_EQ(sost.OpcTagName(), "MCHA_M1_Sost");
  EXPECT_EQ(n->FindOutput(p.Dev(1)->Comps[0].RefNum), n->FindComp("Sost"));

  // The block reads back from the project file as it is.
  std::string before = test::Dump(*n);
  // The round trip through the project text must give a block whose Dump is identical.
  std::string text = WriteZivText(p);
  TProject q;
  ASSERT_TRUE(ReadZivText(q, text, "q.ziv").ok);
  EXPECT_EQ(test::Dump(*q.Dev(0)), before);
}

TEST(IrregularTags, MarkedByTypeAndNameThenRequested) {
  TProject p;
  // With no blocks the report says there is nothing to correct.
  EXPECT_EQ(MarkIrregularTags(p).report, "Корректировать нечего.");
  TBaseDevice* m = Add(p, "MCHB", "A", "A");
  for (const char* c : {"Flags", "Sost", "Channel1"}) m->EnableTag(static_cast<size_t>(m->FindComp(c)), 0, 0, 0);
  TBaseDevice* d = Add(p, "MDTA", "B", "B");
  d->EnableTag(static_cast<size_t>(d->FindComp("Low")), 0, 0, 1);
  TBaseDevice* t = Add(p, "TRIG", "C", "C");
  // Component 2 of the TRIG gets a tag and a listed name. Its TagExtType stays 0 below, so a name
  // counts only on a listed type.
  t->EnableTag(2, 0, 0, 0);
  t->Comps[2].Name = "Flags";  // a listed name of a type not listed

  // Three tags are marked: Channel1 and Flags of the MCHB and Low of the MDTA. Sost is not marked,
  // though it too has a tag.
  ServiceResult r = MarkIrregularTags(p);
  EXPECT_EQ(r.count, 3u);
  EXPECT_EQ(r.title, "Коррекция имен тегов");
  // pad right-fills each old tag name to 30 characters before CRLF. Every name here is shorter
  // than 30.
  auto pad = [](std::string s) { return s + std::string(30 - s.size(), ' ') + "\r\n"; };
  EXPECT_EQ(r.report, "Выполнено 3 коррекций:\r\nстарые" + std::string(24, ' ') + "     новые\r\n" +
                          pad("MCHB_A_Channel1") + pad("MCHB_A_Flags") + pad("MDTA_B_Low"));
  EXPECT_EQ(Comp(p.Dev(0), "Flags").TagExtType, 2);
  EXPECT_EQ(Comp(p.Dev(0), "Sost").TagExtType, 0);
  EXPECT_EQ(p.Dev(2)->Comps[2].TagExtType, 0);

  // The report lists block tag names, B before A here, followed by one closing line.
  ServiceResult q = IrregularToRequest(p);
  EXPECT_EQ(q.count, 3u);
  EXPECT_EQ(q.report, "Выполнено 3 коррекций:\r\nB\r\nA\r\nЗамена типа тегов. С иррегуальных на по запросу\r\n");
  EXPECT_EQ(Comp(p.Dev(0), "Flags").TagExtType, 1);
  EXPECT_EQ(Comp(p.Dev(1), "Low").TagExtType, 1);
}

// Checks that MACH is merged with the MCTL of the same tag name, and that MCHA and RKSV are
// converted and their consumers rewired. The trailing numbers are the block addresses.
TEST(LegacyTransform, MachinesAndTheirSensors) {
  TProject p;
  auto* ctl = dynamic_cast<TAddedInputsDevice*>(Add(p, "MCTL", "Ctl", "K1"));  // 0
  auto* mach = dynamic_cast<TAddedInputsDevice*>(Add(p, "MACH", "Mach", "K1"));  // 1
  Add(p, "TRIG", "S");                                                         // 2
  Add(p, "TRIG", "T");                                                         // 3
  TBaseDevice* c = Add(p, "TRIG", "C");                                        // 4
  Add(p, "MACH", "Lonely", "K9");                                              // 5
  auto* mcha = dynamic_cast<TDevMcha*>(Add(p, "MCHA", "Old", "M"));            // 6
  TBaseDevice* rksv = Add(p, "RKSV", "R", "R");                                // 7
  TBaseDevice* d = Add(p, "TRIG", "D");                                        // 8

  // Two groups give Enable 00 and Enable 01, each with its own Start and Stop.
  ctl->AppendGroup();
  ctl->AppendGroup();
  Ref(Input(ctl, "Enable 00"), 2);
  Ref(Input(ctl, "Start"), kRefConst, 1);  // the constant 1 adds nothing
  Ref(Input(ctl, "Stop"), 2);              // inverted
  Ref(Input(ctl, "Enable 01"), kRefConst, 1);
  Ref(Input(ctl, "Start", 1), 3);
  mach->AppendGroup();
  Ref(Input(mach, "TrigReset"), 2);
  Ref(Input(mach, "Reset"), kRefConst, 0);  // not connected
  Ref(Input(mach, "Reset", 1), 3);
  for (auto [n, v] : {std::pair{"TimeStart", "7"}, {"TimeStop", "8"}, {"Blok", "1"}, {"Channel", "643"}}) Set(mach, n, v);
  // C reads Mach outputs 0 and 2. Afterwards these map to outputs 0 and 1 of the new block.
  Ref(c->Comps[0], 1, 0);  // MasterOut
  Ref(c->Comps[1], 1, 2);  // Sost

  auto input = [](const char* name, uint16_t addr, uint8_t num = 0) {
    TDevComp x;
    x.Name = name;
    x.IsInp = 1;
    Ref(x, addr, num);
    return x;
  };
  // Five added inputs; TrigResCount, SuspendCount and InputCount below must describe them in this
  // order.
  for (auto x : {input("TrigRes", 2), input("Suspend", kRefConst), input("InputA", 2), input("InputA", 3), input("InputC", 3)})
    mcha->Comps.push_back(x);
  mcha->TrigResCount = mcha->SuspendCount = 1;
  mcha->InputCount = 3;
  Set(mcha, "TimeStart", "5");
  Set(mcha, "Control", "3");
  Set(mcha, "Channel", "515");
  // The RKSV reads output 1 of the MCHA at address 6.
  Ref(Input(rksv, "Sost"), 6, 1);  // the machine's Sost
  for (auto [n, v] : {std::pair{"Level", "50"}, {"LowRange", "60"}, {"HighRange", "10"}, {"DlyOut", "9"}, {"Channel", "11"}})
    Set(rksv, n, v);
  Ref(d->Comps[0], 7, 1);  // the RKSV's Alarm
  Ref(d->Comps[1], 6, 1);  // the MCHA's Sost

  // Pairing goes by tag name. K9 has no MCTL, so it is only reported and left as it is. The count
  // of 3 leaves it out.
  ServiceResult r = TransformLegacyBlocks(p);
  EXPECT_EQ(r.report, "MACH.K1 => MCTL.K1\r\nMACH.K9 => MCTL not found!!!\r\nMCHA.M\r\nRKSV.R\r\n");
  EXPECT_EQ(r.count, 3u);
  // Three new blocks are added at addresses 9, 10 and 11.
  ASSERT_EQ(p.DeviceCount(), 12u);

  // MACH + MCTL -> MCHB at 9: one group per enable, Start and Stop in it.
  const auto* m9 = dynamic_cast<const TDevMcha*>(p.Dev(9));
  ASSERT_NE(m9, nullptr);
  std::vector<std::string> inputs;
  // Only the added inputs after FixedCount are listed. An inverted input is marked with ~.
  for (size_t i = m9->FixedCount(); i < m9->Comps.size(); ++i) {
    const TDevComp& x = m9->Comps[i];
    inputs.push_back(x.Name + (x.Invertor ? " ~" : " ") + Hex4(x.RefAddr));
  }
  // The const-1 Start and the unconnected Reset are dropped. The inverted Stop becomes an inverted
  // InputA. Each enable group gets its own letter.
  EXPECT_EQ(inputs, (std::vector<std::string>{"TrigRes 0002", "Suspend 0003", "InputA 0002", "InputA ~0002", "InputB 0003"}));
  EXPECT_EQ(m9->Comps[0].Value, "1");
  EXPECT_EQ(m9->Comps[1].Value, "1");
  EXPECT_EQ(m9->Comps[2].Value, "3");
  EXPECT_EQ(m9->Comps[3].Value, "1");
  EXPECT_EQ(Comp(m9, "TimeStart").Value, "7");
  EXPECT_EQ(Comp(m9, "Channel1").Value, "643");
  EXPECT_EQ(m9->Name, "Mach");
  EXPECT_EQ(m9->TagName, "K1");
  // The new block takes Mach's Order and Mach gets 9, so the new block runs in Mach's place in the
  // cycle.
  EXPECT_EQ(m9->Order, 1);
  EXPECT_EQ(p.Dev(1)->Order, 9);
  // Both old blocks stay and get a suffix naming the address of their copy.
  EXPECT_EQ(p.Dev(1)->Name, "Mach (legacy: cloned to 0009)");
  EXPECT_EQ(p.Dev(0)->Name, "Ctl (legacy: cloned to 0009)");
  EXPECT_EQ(p.Dev(1)->DevType, "MACH");  // the old block stays
  // Its consumers read the new block: MasterOut is output 0, Sost output 1.
  EXPECT_EQ(Hex4(c->Comps[0].RefAddr) + "." + Hex2(c->Comps[0].RefNum), "0009.00");
  EXPECT_EQ(Hex4(c->Comps[1].RefAddr) + "." + Hex2(c->Comps[1].RefNum), "0009.01");
  EXPECT_EQ(p.Dev(5)->Name, "Lonely");

  // MCHA -> MCHB at 10: a new group where the old letter changes.
  const auto* m10 = dynamic_cast<const TDevMcha*>(p.Dev(10));
  ASSERT_NE(m10, nullptr);
  inputs.clear();
  for (size_t i = m10->FixedCount(); i < m10->Comps.size(); ++i)
    inputs.push_back(m10->Comps[i].Name + " " + Hex4(m10->Comps[i].RefAddr));
  // InputC is relettered to InputB. The Suspend that pointed at the constant with RefNum 0 is
  // dropped.
  EXPECT_EQ(inputs, (std::vector<std::string>{"TrigRes 0002", "InputA 0002", "InputA 0003", "InputB 0003"}));
  EXPECT_EQ(Comp(m10, "Control").Value, "3");
  EXPECT_EQ(Comp(m10, "Channel1").Value, "515");
  EXPECT_EQ(m10->Order, 6);

  // RKSV -> MDTA at 11, after the machines: its Sost already reads the new
  // MCHB, so it is reset by that machine's TrigRes.
  const TBaseDevice* s = p.Dev(11);
  ASSERT_EQ(s->DevType, "MDTA");
  // The MDTA reads the new MCHB at 000A. Its reset comes from output 5 of that same block.
  EXPECT_EQ(Hex4(Input(p.Edit(11), "MchaSost").RefAddr), "000A");
  EXPECT_EQ(Input(p.Edit(11), "TrigRes").RefAddr, 10);
  EXPECT_EQ(Input(p.Edit(11), "TrigRes").RefNum, 5);
  EXPECT_EQ(Comp(s, "Low").Value, "0");
  EXPECT_EQ(Comp(s, "High").Value, "60");
  EXPECT_EQ(Comp(s, "DlyOutput").Value, "9");
  EXPECT_EQ(Comp(s, "Channel").Value, "11");
  // D read the RKSV Alarm, output 1, and now reads MDTA output 0. Its second input follows the
  // MCHA to address 10.
  EXPECT_EQ(Hex4(d->Comps[0].RefAddr) + "." + Hex2(d->Comps[0].RefNum), "000B.00");  // Alarm -> Output
  EXPECT_EQ(Hex4(d->Comps[1].RefAddr) + "." + Hex2(d->Comps[1].RefNum), "000A.01");
}

// Checks the split of ZDVC into two gates and a valve, the ZDVR and ZDVH conversions, and where
// the new blocks land in the cycle order.
TEST(LegacyTransform, ValvesAndTheProcessingOrder) {
  TProject p;
  Add(p, "TRIG", "S");                                                        // 0
  auto* v = dynamic_cast<TAddedInputsDevice*>(Add(p, "ZDVC", "V", "Z"));       // 1
  TBaseDevice* c = Add(p, "TRIG", "C");                                       // 2
  TBaseDevice* r = Add(p, "ZDVR", "R", "R");                                  // 3
  TBaseDevice* h = Add(p, "ZDVH", "H", "H");                                  // 4
  TBaseDevice* d = Add(p, "TRIG", "D");                                       // 5
  v->AppendGroup();
  Ref(Input(v, "Enable"), 0);
  Ref(Input(v, "DoOpen"), 0);
  Ref(Input(v, "DoClose"), kRefConst, 1);
  for (auto [n, x] : {std::pair{"ChnlOut", "1"}, {"ChnlInA", "2"}, {"ChnlInB", "2"}}) Set(v, n, x);
  // C reads ZDVC output 1. The matching ZDVA output, 2, is checked below.
  Ref(c->Comps[0], 1, 1);  // the ZDVC's Opened
  Set(r, "ChnlInA", "4");
  Set(r, "ChnlInB", "5");
  Set(h, "ChnlIn", "6");
  Ref(d->Comps[0], 3, 0);  // the ZDVR's Closed
  Ref(d->Comps[1], 4, 1);  // the ZDVH's Opened

  ServiceResult res = TransformLegacyBlocks(p);
  // The blocks are processed and reported in address order.
  EXPECT_EQ(res.report, "ZDVC.Z\r\nZDVR.R\r\nZDVH.H\r\n");
  ASSERT_EQ(p.DeviceCount(), 11u);
  // The two gates and the valve take the old valve's place in the cycle.
  EXPECT_EQ(BlocksInOrder(p), (std::vector<uint16_t>{0, 6, 7, 8, 2, 9, 10, 5, 1, 3, 4}));
  const TBaseDevice* enable = p.Dev(6);
  const TBaseDevice* open = p.Dev(7);
  EXPECT_EQ(enable->Name, "V (enable)");
  EXPECT_EQ(open->Name, "V (open)");
  ASSERT_EQ(enable->Comps.size(), 4u);
  EXPECT_EQ(enable->Comps[3].RefAddr, 0);
  ASSERT_EQ(open->Comps.size(), 5u);
  EXPECT_EQ(open->Comps[3].RefAddr, 0);  // DoOpen
  EXPECT_EQ(open->Comps[4].RefAddr, kRefConst);  // DoClose inverted: the constant 1 becomes 0
  EXPECT_EQ(open->Comps[4].RefNum, 0);
  EXPECT_EQ(open->Comps[4].Invertor, 0);
  const TBaseDevice* za = p.Dev(8);
  EXPECT_EQ(Input(p.Edit(8), "Enable").RefAddr, 6);
  EXPECT_EQ(Input(p.Edit(8), "DoOpen").RefAddr, 7);
  EXPECT_EQ(Comp(za, "Chnl1Out").Value, "1");
  EXPECT_EQ(Comp(za, "Chnl1In").Value, "2");
  EXPECT_EQ(Comp(za, "Chnl2In").Value, "0");  // the same channel twice is set once
  EXPECT_EQ(Hex4(c->Comps[0].RefAddr) + "." + Hex2(c->Comps[0].RefNum), "0008.02");
  EXPECT_EQ(Comp(p.Dev(9), "Chnl1In").Value, "4");
  EXPECT_EQ(Comp(p.Dev(9), "Chnl2In").Value, "5");
  EXPECT_EQ(Comp(p.Dev(10), "Chnl1In").Value, "6");
  // Each old output number is remapped to its ZDVA output: ZDVR's 0 becomes 3 and ZDVH's 1 becomes
  // 2.
  EXPECT_EQ(Hex4(d->Comps[0].RefAddr) + "." + Hex2(d->Comps[0].RefNum), "0009.03");
  EXPECT_EQ(Hex4(d->Comps[1].RefAddr) + "." + Hex2(d->Comps[1].RefNum), "000A.02");
  EXPECT_EQ(p.Dev(1)->Name, "V (legacy: cloned to 0008)");
}

// Old blocks keep their type, so a second run converts them again and appends a second suffix.
TEST(LegacyTransform, ASecondRunConvertsTheOldBlocksAgain) {
  TProject p;
  Add(p, "ZDVH", "H", "H");
  TBaseDevice* d = Add(p, "TRIG", "D");
  Ref(d->Comps[0], 0, 1);
  TransformLegacyBlocks(p);
  ServiceResult again = TransformLegacyBlocks(p);
  EXPECT_EQ(again.report, "ZDVH.H\r\n");
  EXPECT_EQ(p.Dev(0)->Name, "H (legacy: cloned to 0002) (legacy: cloned to 0003)");
  // The second run puts its copy at address 3, after the first copy at 2.
  EXPECT_EQ(p.Dev(3)->DevType, "ZDVA");
  EXPECT_EQ(d->Comps[0].RefAddr, 2);  // the first copy's consumers stay with it
}

}  // namespace
}  // namespace mv
