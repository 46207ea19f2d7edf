// Group export and import: the exchange files, the 1260-byte records, the
// import with its replacements and references, damaged sets, the clipboard.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <sys/stat.h>

#include "ModelUtil.h"
#include "TestUtil.h"
#include "blocks/DevMcha.h"
#include "exchange/GroupExchange.h"
#include "exchange/SchemaExchange.h"
#include "exchange/StorageSchemaExchange.h"
#include "model/Groups.h"
#include "schema/SchemaBuild.h"
#include "schema/SchemaEdit.h"
#include "model/CompRecord.h"
#include "platform/Fs.h"
#include "project/Factory.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::Add;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct CountingRecorder : BlockChangeRecorder {
  int changes = 0;
  void BlockChanging(const TProject&, unsigned) override { ++changes; }
};

// Schemas as the storage would give and take them; loads are recorded.
struct FakeSchemas : SchemaExchange {
  std::map<int32_t, std::string> texts;
  struct Loaded {
    int32_t group;
    std::string text;
    std::map<uint16_t, uint16_t> newAddr;
    std::string mark;
  };
  mutable std::vector<Loaded> loads;
  bool SchemaText(const TProject&, int32_t id, std::string& text) const override {
    auto it = texts.find(id);
    if (it == texts.end()) return false;
    text = it->second;
    return true;
  }
  bool Loadable(std::string_view text) const override { return StartsWith(text, "<root>"); }
  void Load(TProject&, int32_t group, std::string_view text, const std::map<uint16_t, uint16_t>& newAddr,
            const std::function<std::string(const std::string&)>& mark) const override {
    loads.push_back({group, std::string(text), newAddr, mark("Схема Насос 1")});
  }
};

// A folder group "Насос 1" with the subgroups А (its own subgroup Г) and Б;
// the blocks it shows are processed in another order than their addresses.
//   0 Общий (outside)   1 Насос 1 (order 5)   2 Клапан 1 (order 3)   3 Датчик (order 4, by mark)
void MakeLine(TProject& p) {
  p.Groups.items = {{1, 0, "Насос 1", "---", ""},
                    {2, 1, "Б", "Клапан 1*", ""},
                    {3, 1, "А", "Насос 1*", ""},
                    {4, 3, "Г", "", "LA"}};
  p.Archives.items = {{1, "MINUTE", 60000, 100, ""}};
  p.Messages.items = {{2, "Авария"}};
  Add(p, "TRIG", "Общий", "C");
  TBaseDevice* pump = Add(p, "TRIG", "Насос 1", "P1");
  TBaseDevice* valve = Add(p, "TRIG", "Клапан 1", "V1");
  TBaseDevice* sensor = Add(p, "ODV", "Датчик", "S");
  pump->Order = 5;
  valve->Order = 3;
  sensor->Order = 4;
  sensor->GroupStr = "LA";
  pump->Comps[0].RefAddr = kRefConst;  // Set = constant 1
  pump->Comps[0].RefNum = 1;
  pump->Comps[1].RefAddr = 0;  // Reset reads the block outside the group
  pump->EnableTag(2, 0, 0, 0);
  pump->Comps[2].TagArcId = 1;
  pump->Comps[2].TagMesId = 2;
  valve->Comps[0].RefAddr = 1;  // Set = not Насос 1.Output
  valve->Comps[0].Invertor = 1;
  valve->CmdList = "ADDINP x\r\n";
}

ExchangeSet ReadSet(const std::string& base) {
  ExchangeSet set;
  ExchangeReadResult r = ReadExchangeSet(base, set);
  EXPECT_TRUE(r.ok) << r.message;
  return set;
}

TEST(GroupExport, FileSetOfAGroupWithSubgroups) {
  TempDir dir;
  TProject p;
  MakeLine(p);
  FakeSchemas schemas;
  schemas.texts[1] = "<root>one schema</root>";
  std::string base = dir / "line";
  ExportResult r = ExportGroup(p, 1, base + ".cpy", &schemas);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.groups, 4u);
  EXPECT_EQ(r.blocks, 3u);

  // Depth-first, subgroups by name.
  EXPECT_EQ(ReadFile(base + ".cpy"),
            "~group~\r\n1\r\n0\r\nНасос 1\r\n---\r\n\r\n"
            "~group~\r\n3\r\n1\r\nА\r\nНасос 1*\r\n\r\n"
            "~group~\r\n4\r\n3\r\nГ\r\n\r\nLA\r\n"
            "~group~\r\n2\r\n1\r\nБ\r\nКлапан 1*\r\n\r\n");
  // Processing order, each text block with its command list and an empty line.
  EXPECT_EQ(ReadFile(base + ".cp2"),
            "~0002:0003 TRIG [V1]Клапан 1\r\ns={8001.0}\r\nr={7000.0}\r\n//CMDLIST:ADDINP x\r\n\r\n"
            "~0003:0004 ODV [S]Датчик/*GROUPS*/LA\r\ninp={7000.0}\r\ntime=0\r\n\r\n"
            "~0001:0005 TRIG [P1]Насос 1\r\ns={FFFF.1}\r\nr={0.0}\r\n\r\n");
  std::string cp1 = ReadFile(base + ".cp1");
  ASSERT_EQ(cp1.size(), (3 + 4 + 3) * kCompRecordSize);
  auto rec = [&](size_t i, size_t off) { return static_cast<uint8_t>(cp1[i * kCompRecordSize + off]); };
  EXPECT_EQ(cp1.substr(3 * kCompRecordSize, 6), "\x05Input");  // the sensor's first record
  EXPECT_EQ(rec(7, 654), 0xFF);                                 // Насос 1: Set = {FFFF.1}
  EXPECT_EQ(rec(7, 655), 0xFF);
  EXPECT_EQ(rec(7, 656), 1);
  EXPECT_EQ(rec(9, 657), 1);  // its Output is a tag
  // Bytes the layout leaves open, and the rest of every string field, are zero.
  for (size_t i = 0; i < 10; ++i) {
    for (size_t off : {134u, 135u, 653u, 659u, 1257u, 1258u, 1259u}) EXPECT_EQ(rec(i, off), 0) << i << ":" << off;
    for (auto [off, max] : std::vector<std::pair<size_t, size_t>>{{0, 128}, {140, 255}, {992, 255}})
      for (size_t k = off + 1 + rec(i, off); k <= off + max; ++k) ASSERT_EQ(rec(i, k), 0) << i << ":" << k;
  }
  EXPECT_EQ(ReadFile(base + ".cp0"), "~archive~\r\n1\r\nMINUTE\r\n~message~\r\n2\r\nАвария\r\n");
  for (const char* e : {".cp3", ".cp4", ".cp5", ".cp6"}) {
    EXPECT_TRUE(FileExists(base + e));
    EXPECT_EQ(ReadFile(base + e), "");
  }
  EXPECT_EQ(ReadFile(base + ".sch"), "<root>one schema</root>");

  // The same base for a group without a schema drops the old ".sch".
  ASSERT_TRUE(ExportGroup(p, 2, base, &schemas).ok);
  EXPECT_FALSE(FileExists(base + ".sch"));
  EXPECT_EQ(ReadFile(base + ".cp2").substr(0, 28), "~0002:0003 TRIG [V1]Клапан 1");

  // Nothing without a group below the root; nothing over a project's files.
  EXPECT_FALSE(ExportGroup(p, 0, dir / "x", nullptr).ok);
  EXPECT_FALSE(ExportGroup(p, 9, dir / "x", nullptr).ok);
  WriteFile(dir / "Plant.ZIV", "");
  ExportResult clash = ExportGroup(p, 1, dir / "plant", &schemas);
  EXPECT_FALSE(clash.ok);
  EXPECT_FALSE(FileExists(dir / "plant.cpy"));
  EXPECT_FALSE(FileExists(dir / "plant.sch"));
}

TEST(GroupImport, FastReplacementTwice) {
  TempDir dir;
  TProject p;
  MakeLine(p);
  ASSERT_TRUE(ExportGroup(p, 1, dir / "line", nullptr).ok);
  ExchangeSet set = ReadSet(dir / "line");
  ImportOptions o = InitialImportOptions(set);
  EXPECT_EQ(o.oldText, "Насос 1");
  o.oldText = "1";
  o.newText = "2";
  SyncFastFields(o);
  ASSERT_TRUE(AcceptImportOptions(o));

  ImportResult first = ImportGroup(p, set, 0, o, nullptr);
  ASSERT_TRUE(first.ok) << first.message;
  ImportResult second = ImportGroup(p, set, 0, o, nullptr);
  ASSERT_TRUE(second.ok) << second.message;

  // Groups: the copied subtree below the root, replaced, with new numbers.
  EXPECT_EQ(first.groups, 4u);
  const TFilterRec* root = p.Groups.Find(first.rootGroupId);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Name, "Насос 2");
  EXPECT_EQ(root->ParentId, 0);
  std::vector<std::string> names;
  for (const TFilterRec* g : p.Groups.Subtree(first.rootGroupId)) names.push_back(g->Name + "|" + g->Masks + "|" + g->Marks);
  EXPECT_EQ(names, (std::vector<std::string>{"Насос 2|---|", "А|Насос 2*|", "Г||LA", "Б|Клапан 2*|"}));
  EXPECT_NE(second.rootGroupId, first.rootGroupId);

  // Blocks whose name lines hold the old number: the valve, then the pump
  // (the sensor's name line has no "1"); new addresses after the table.
  ASSERT_EQ(first.blocks, (std::vector<uint16_t>{4, 5}));
  ASSERT_EQ(second.blocks, (std::vector<uint16_t>{6, 7}));
  const TBaseDevice* valve = p.Dev(4);
  const TBaseDevice* pump = p.Dev(5);
  EXPECT_EQ(valve->Name, "Клапан 2");
  EXPECT_EQ(valve->TagName, "V2");
  EXPECT_EQ(pump->Name, "Насос 2");
  EXPECT_EQ(pump->Order, 5);
  EXPECT_EQ(valve->CmdList, "ADDINP x\r\n");
  EXPECT_EQ(p.Dev(6)->TagName, "V2_0");
  EXPECT_EQ(p.Dev(7)->TagName, "P2_0");

  // References inside the set follow it, those outside are emptied,
  // constants stay.
  EXPECT_EQ(valve->Comps[0].RefAddr, 5);
  EXPECT_EQ(valve->Comps[0].Invertor, 1);
  EXPECT_EQ(p.Dev(6)->Comps[0].RefAddr, 7);
  EXPECT_EQ(pump->Comps[0].RefAddr, kRefConst);
  EXPECT_EQ(pump->Comps[0].RefNum, 1);
  EXPECT_EQ(pump->Comps[1].RefAddr, kRefEmpty);
  // Tags: fresh external names, unique in the project; the archive and the
  // message of the same id and name are kept.
  EXPECT_EQ(pump->Comps[2].OpcTagName(), "TRIG_P2_Output");
  EXPECT_EQ(p.Dev(7)->Comps[2].OpcTagName(), "TRIG_P2_0_Output");
  EXPECT_EQ(pump->Comps[2].TagArcId, 1);
  EXPECT_EQ(pump->Comps[2].TagMesId, 2);
  std::set<std::string> opc;
  size_t tags = 0;
  for (const TBaseDevice* d : p.Blocks())
    for (const TDevComp& c : d->Comps)
      if (c.IsTag) {
        ++tags;
        opc.insert(UpperText(c.OpcTagName()));
      }
  EXPECT_EQ(opc.size(), tags);
  // The source blocks are untouched.
  EXPECT_EQ(p.Dev(1)->Name, "Насос 1");
  EXPECT_EQ(p.Dev(2)->Comps[0].RefAddr, 1);
}

TEST(GroupImport, ExtendedModeAndTheDialogRules) {
  ImportOptions o;
  o.oldText = "12";
  SyncFastFields(o);
  EXPECT_EQ(o.filter, "*12*");
  EXPECT_FALSE(AcceptImportOptions(o));  // fast mode needs both numbers
  SetImportMode(o, true);
  o.find[1] = "a";
  o.copyGroups = o.copyBlocks = false;
  EXPECT_FALSE(AcceptImportOptions(o));  // extended mode needs an option
  o.copyBlocks = true;
  o.filter = " ";
  EXPECT_TRUE(AcceptImportOptions(o));
  EXPECT_EQ(o.filter, "*");
  o.newText = "13";
  SyncFastFields(o);
  EXPECT_EQ(o.find[1], "a");  // extended mode keeps its other pairs
  SetImportMode(o, false);
  EXPECT_TRUE(o.copyGroups);
  EXPECT_EQ(o.find[1], "");
  EXPECT_EQ(ApplyReplacements(o, "Pump 12 / 12"), "Pump 13 / 13");

  TempDir dir;
  TProject p;
  MakeLine(p);
  FakeSchemas schemas;
  schemas.texts[1] = "<root/>";
  ASSERT_TRUE(ExportGroup(p, 1, dir / "line", &schemas).ok);
  ExchangeSet set = ReadSet(dir / "line");
  ImportOptions x;
  SetImportMode(x, true);
  x.filter = "*Клапан*";
  x.find[0] = "Клапан";
  x.replace[0] = "Задвижка";
  x.find[1] = "Задвижка 1";
  x.replace[1] = "Задвижка 9";
  x.find[2] = "V1";
  x.replace[2] = "Z9";
  x.copyGroups = false;
  ASSERT_TRUE(AcceptImportOptions(x));
  size_t groups = p.Groups.items.size();
  ImportResult r = ImportGroup(p, set, 2, x, &schemas);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(p.Groups.items.size(), groups);
  EXPECT_TRUE(schemas.loads.empty());  // the schema goes with the groups only
  ASSERT_EQ(r.blocks.size(), 1u);
  const TBaseDevice* z = p.Dev(r.blocks[0]);
  EXPECT_EQ(z->Name, "Задвижка 9");
  EXPECT_EQ(z->TagName, "Z9");
  EXPECT_EQ(z->Comps[0].RefAddr, kRefEmpty);  // Насос 1 was not imported
}

TEST(GroupImport, SchemaGoesToTheNewGroupWithAnAddressMap) {
  TempDir dir;
  TProject p;
  MakeLine(p);
  FakeSchemas schemas;
  schemas.texts[1] = "<root>s</root>";
  ASSERT_TRUE(ExportGroup(p, 1, dir / "line", &schemas).ok);
  ExchangeSet set = ReadSet(dir / "line");
  ASSERT_TRUE(set.hasSchema);
  ImportOptions o;
  o.oldText = "1";
  o.newText = "2";
  SyncFastFields(o);
  ImportResult r = ImportGroup(p, set, 3, o, &schemas);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.schema);
  ASSERT_EQ(schemas.loads.size(), 1u);
  const auto& load = schemas.loads[0];
  EXPECT_EQ(load.group, r.rootGroupId);
  EXPECT_EQ(p.Groups.Find(r.rootGroupId)->ParentId, 3);
  EXPECT_EQ(load.text, "<root>s</root>");
  EXPECT_EQ(load.newAddr, (std::map<uint16_t, uint16_t>{{2, 4}, {1, 5}}));
  EXPECT_EQ(load.mark, "Схема Насос 2");

  // A schema the storage cannot load refuses the import before anything changes.
  set.schema = "garbage";
  CountingRecorder rec;
  p.SetRecorder(&rec);
  size_t groups = p.Groups.items.size();
  ImportResult bad = ImportGroup(p, set, 0, o, &schemas);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.message, "Ошибка чтения файла:\r\n" + dir / "line" + ".sch");
  EXPECT_EQ(rec.changes, 0);
  EXPECT_EQ(p.Groups.items.size(), groups);
}

// One record written byte by byte from the layout.
struct Record {
  std::array<uint8_t, kCompRecordSize> b{};
  Record& Str(size_t off, std::string_view s) {
    b[off] = static_cast<uint8_t>(s.size());
    std::memcpy(b.data() + off + 1, s.data(), s.size());
    return *this;
  }
  Record& U8(size_t off, uint8_t v) {
    b[off] = v;
    return *this;
  }
  Record& U16(size_t off, uint16_t v) { return U8(off, v & 0xFF).U8(off + 1, static_cast<uint8_t>(v >> 8)); }
  Record& I32(size_t off, int32_t v) {
    for (int k = 0; k < 4; ++k) b[off + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
    return *this;
  }
  std::string Bytes() const { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }
};

TEST(GroupImport, RecordsWrittenFromTheLayout) {
  ExchangeTexts t;
  t.cpy = "~group~\r\n7\r\n0\r\nG\r\n\r\n\r\n";
  // The trigger's body is short and the timer's has no lines at all: each
  // still ends at the next block's header.
  t.cp2 = "~0010:0000 TRIG [T]Trig\r\ns={10.0}\r\n\r\n~0011:0001 ODV [O]Odv\r\n//CMDLIST:ADDINP a\r\n\r\n";
  t.cp0 = "~archive~\r\n3\r\nHOUR\r\n~message~\r\n4\r\nOther\r\n";
  Record set, reset, out, input, odvOut, time, cnt;
  set.Str(0, "Set").U8(129, 1).U8(652, 1).U16(654, 0x0011).U8(656, 1);
  reset.Str(0, "Reset").U8(129, 1).U16(654, 0xFFFF).U8(656, 1);
  out.Str(0, "Output").U8(130, 1).U8(132, 2).I32(136, 1).Str(140, "1").Str(396, "9").U16(654, 0x7000);
  out.U8(657, 1).U8(658, 2).I32(660, 3).I32(664, 4).Str(668, "Hall").Str(733, "Alarm").U8(989, 1).U8(990, 2);
  out.U8(991, 1).Str(992, "OLD").I32(1248, 77).I32(1252, 5).U8(1256, 1);
  for (size_t off : {134u, 135u, 653u, 659u, 1257u, 1258u, 1259u}) out.U8(off, 0xEE);  // open bytes are not read
  input.Str(0, "Input").U8(129, 1).U16(654, 0x0020);
  odvOut.Str(0, "Output").U8(130, 1).U8(132, 2).I32(136, 2).Str(140, "0");
  time.Str(0, "Time").U8(130, 1).U8(131, 1).U8(133, 1).I32(136, 2).Str(140, "100000");
  cnt.Str(0, "Cnt").U8(130, 1).U8(131, 2).U8(132, 2).I32(136, 2).Str(140, "0");
  for (const Record* r : {&set, &reset, &out, &input, &odvOut, &time, &cnt}) t.cp1 += r->Bytes();

  ExchangeSet xs;
  ExchangeReadResult read = ParseExchangeSet("f", t, xs);
  ASSERT_TRUE(read.ok) << read.message;
  TProject p;
  p.Archives.items = {{3, "HOUR", 3600000, 24, ""}};
  p.Messages.items = {{4, "Авария"}};
  Add(p, "TRIG", "x");
  ImportResult r = ImportGroup(p, xs, 0, ImportOptions{}, nullptr);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.blocks, (std::vector<uint16_t>{1, 2}));
  const TBaseDevice* trig = p.Dev(1);
  const TBaseDevice* odv = p.Dev(2);
  EXPECT_EQ(trig->TagName, "T");
  EXPECT_EQ(odv->Name, "Odv");
  EXPECT_EQ(odv->CmdList, "ADDINP a\r\n");
  const TDevComp& s = trig->Comps[0];
  EXPECT_EQ(s.Name, "Set");
  EXPECT_EQ(s.RefAddr, 2);  // the timer's new address
  EXPECT_EQ(s.RefNum, 1);
  EXPECT_EQ(s.Invertor, 1);
  EXPECT_EQ(trig->Comps[1].RefAddr, kRefConst);
  const TDevComp& o = trig->Comps[2];
  EXPECT_EQ(o.IsVar, 1);
  EXPECT_EQ(o.Access, 2);
  EXPECT_EQ(o.Type, 1);
  EXPECT_EQ(o.Value, "1");
  EXPECT_EQ(o.ValueBackup(), "9");
  EXPECT_EQ(o.TagAccess, 2);
  EXPECT_EQ(o.TagArcId, 3);  // as the record holds them
  EXPECT_EQ(o.TagMesId, 4);
  EXPECT_TRUE(r.missingEntries.empty());
  EXPECT_EQ(o.TagMesPlace(), "Hall");
  EXPECT_EQ(o.TagMesText(), "Alarm");
  EXPECT_EQ(o.TagMesUseText, 1);
  EXPECT_EQ(o.TagSaveable, 2);
  EXPECT_EQ(o.TagExtType, 1);
  EXPECT_EQ(o.OpcTagName(), "TRIG_T_Output");
  EXPECT_EQ(o.OnlineIndex, 0);
  EXPECT_EQ(o.OnlineValid, 0);
  EXPECT_EQ(odv->Comps[0].RefAddr, kRefEmpty);  // 0x0020 is not in the set
  EXPECT_EQ(odv->Comps[2].Value, "100000");
}

// The import keeps what the records say of the tags (update kind, archive
// and message) and reports the entries the project lacks, and the blocks
// the fast mode skipped: "Насос 1" is not in "Датчик давления насоса 1".
TEST(GroupImport, TheReportNamesSkippedBlocksAndMissingEntries) {
  TempDir dir;
  TProject src;
  src.Groups.items = {{1, 0, "Насос 1", "Насос 1*", "LA"}};
  src.Archives.items = {{1, "MINUTE", 60000, 100, ""}};
  src.Messages.items = {{2, "Авария"}};
  TBaseDevice* pump = Add(src, "TRIG", "Насос 1", "P1");
  pump->EnableTag(2, 0, 0, 1);  // RW, on request
  pump->Comps[2].TagArcId = 1;
  pump->Comps[2].TagMesId = 2;
  Add(src, "ODV", "Датчик давления насоса 1", "S")->GroupStr = "LA";
  ASSERT_TRUE(ExportGroup(src, 1, dir / "pump", nullptr).ok);
  ExchangeSet set = ReadSet(dir / "pump");

  TProject p;
  p.Archives.items = {{1, "MINUTE", 60000, 100, ""}};  // no messages
  ImportOptions o = InitialImportOptions(set);
  o.newText = "Насос 2";
  SyncFastFields(o);
  ASSERT_TRUE(AcceptImportOptions(o));
  ImportResult r = ImportGroup(p, set, 0, o, nullptr);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.blocks, (std::vector<uint16_t>{0}));
  const TDevComp& out = p.Dev(0)->Comps[2];
  EXPECT_EQ(out.TagAccess, 0);
  EXPECT_EQ(out.TagExtType, 1);
  EXPECT_EQ(out.TagArcId, 1);
  EXPECT_EQ(out.TagMesId, 2);
  EXPECT_EQ(ImportReport(o, r),
            "Импортировано логических блоков: 1\r\n"
            "Пропущено логических блоков: 1 (быстрое копирование берёт блок, только если его название содержит "
            "\"Насос 1\"):\r\n"
            "  ODV Датчик давления насоса 1\r\n"
            "В проекте нет архивов и сообщений, на которые указывают импортированные теги (без них эта связь при "
            "сохранении пропадёт):\r\n"
            "  0000 TRIG_P1_Output - сообщение 2 \"Авария\"\r\n");
}

// A body that ends early yields zeros, never the next block's header: the
// machine's input group letter is read from its own text only.
TEST(GroupImport, ShortBodyEndsAtTheNextHeader) {
  TempDir dir;
  TProject p;
  p.Groups.items = {{1, 0, "G", "", ""}};
  auto* m = dynamic_cast<TDevMcha*>(Add(p, "MCHA", "M"));
  ASSERT_NE(m, nullptr);
  TDevComp in;
  in.Name = "InputA";
  in.IsInp = 1;
  m->Comps.push_back(in);
  m->InputCount = 1;
  m->Comps[2].Value = "1";
  Add(p, "TRIG", "T");
  ASSERT_TRUE(ExportGroup(p, 1, dir / "s", nullptr).ok);
  std::string cp2 = ReadFile(dir / "s.cp2");
  ASSERT_NE(cp2.find("0 {7000.0}\r\n\r\n~0001:0001 TRIG"), std::string::npos);
  WriteFile(dir / "s.cp2", ReplaceAll(cp2, "0 {7000.0}\r\n\r\n~0001", "\r\n~0001"));
  ExchangeSet set = ReadSet(dir / "s");
  ImportResult r = ImportGroup(p, set, 0, ImportOptions{}, nullptr);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(r.blocks.size(), 2u);
  auto* copy = dynamic_cast<const TDevMcha*>(p.Dev(r.blocks[0]));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GroupLetter, 'A');
  EXPECT_EQ(copy->Comps.back().Name, "InputA");
  EXPECT_EQ(p.Dev(r.blocks[1])->Name, "T");
}

TEST(GroupImport, DamagedSetsAreRefusedWhole) {
  TempDir dir;
  TProject src;
  MakeLine(src);
  ASSERT_TRUE(ExportGroup(src, 1, dir / "good", nullptr).ok);
  std::string cpy = ReadFile(dir / "good.cpy"), cp1 = ReadFile(dir / "good.cp1"), cp2 = ReadFile(dir / "good.cp2");
  struct Case {
    const char* what;
    const char* ext;
    std::string data;  // empty: the file is missing
    const char* blame;
  } cases[] = {
      {"a record cut short", ".cpy", cpy.substr(0, cpy.size() - 14), ".cpy"},
      {"an id that is no number", ".cpy", ReplaceAll(cpy, "~group~\r\n3\r\n", "~group~\r\nx3\r\n"), ".cpy"},
      {"one record byte short", ".cp1", cp1.substr(0, cp1.size() - 1), ".cp1"},
      {"one record too many", ".cp1", cp1 + cp1.substr(0, kCompRecordSize), ".cp1"},
      {"a block type nobody knows", ".cp2", ReplaceAll(cp2, " ODV ", " ODX "), ".cp2"},
      {"a header without its numbers", ".cp2", ReplaceAll(cp2, "~0003:0004", "~"), ".cp2"},
      {"a missing companion", ".cp4", "", ".cp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string base = dir / "bad";
    for (const char* e : {".cpy", ".cp0", ".cp1", ".cp2", ".cp3", ".cp4", ".cp5", ".cp6"}) {
      ::unlink((base + e).c_str());
      if (e == std::string_view(c.ext) && c.data.empty()) continue;
      WriteFile(base + e, e == std::string_view(c.ext) ? c.data : ReadFile(dir / "good" + e));
    }
    ExchangeSet set;
    ExchangeReadResult r = ReadExchangeSet(base, set);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.notAGroup);
    EXPECT_NE(r.message.find(base + c.blame), std::string::npos) << r.message;
  }
  // Not a group set at all: nothing to show a dialog for.
  WriteFile(dir / "bad.cpy", "~grou\r\n");
  WriteFile(dir / "bad.cp4", "");
  ExchangeSet set;
  ExchangeReadResult r = ReadExchangeSet(dir / "bad", set);
  EXPECT_TRUE(r.notAGroup);
  EXPECT_TRUE(r.message.empty());

  // A good set that does not fit: no free address, or no such target group.
  ExchangeSet good = ReadSet(dir / "good");
  TProject full;
  full.ResetTable(kMaxBlocks);
  for (unsigned a = 0; a < kMaxBlocks; ++a) NewBlock(full, "TRIG", a);
  CountingRecorder rec;
  full.SetRecorder(&rec);
  ImportResult noRoom = ImportGroup(full, good, 0, ImportOptions{}, nullptr);
  EXPECT_FALSE(noRoom.ok);
  EXPECT_EQ(noRoom.message, "Нет свободных адресов для 3 логических блоков");
  EXPECT_FALSE(ImportGroup(full, good, 44, ImportOptions{}, nullptr).ok);
  EXPECT_EQ(rec.changes, 0);
  EXPECT_TRUE(full.Groups.items.empty());
}

TEST(GroupClipboard, MarkerAndAnExistingAbsoluteCpy) {
  TempDir dir;
  ::mkdir((dir / "cfg").c_str(), 0755);
  ProgramFolder home(dir.path());
  std::string base = ClipboardBase(home);
  EXPECT_EQ(base, dir / "temp/temp");
  EXPECT_TRUE(DirExists(dir / "temp"));
  WriteFile(base + ".cpy", "~group~\r\n");
  WriteFile(dir / "x.txt", "");
  ::mkdir((dir / "d.cpy").c_str(), 0755);
  std::string text = ClipboardText(base + ".cpy");
  EXPECT_EQ(text, "~~~Morvantis_copy_group_id~~~" + base + ".cpy");
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {text, true},
      {base + ".cpy", false},                                 // no marker
      {" " + text, false},                                    // the marker must come first
      {std::string(kClipboardMarker) + "temp/temp.cpy", false},  // relative
      {std::string(kClipboardMarker) + dir / "none.cpy", false},
      {std::string(kClipboardMarker) + dir / "d.cpy", false},  // a folder
      {std::string(kClipboardMarker) + dir / "x.txt", false},
      {std::string(kClipboardMarker), false},
  };
  for (const Case& c : cases) {
    std::string path, message;
    EXPECT_EQ(ClipboardPath(c.text, path, message), c.ok) << c.text;
    EXPECT_EQ(message.empty(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(path, base + ".cpy");
      EXPECT_EQ(ExchangeBase(path), base);
    }
  }
  RememberExportDir(home, base + ".cpy");
  EXPECT_EQ(ExportDir(ProgramFolder(dir.path())), dir / "temp");
}

}  // namespace
}  // namespace mv

namespace mv {
namespace {

// The real schema storage: a group's schema travels with its blocks and
// shows the imported blocks at their new addresses.
TEST(GroupImport, TheProjectsSchemaTravelsWithItsBlocks) {
  TempDir dir;
  TProject p;
  p.Settings.ProjectName = "P";
  int32_t g = AddGroup(p, 0, "1", "*1", "");
  Add(p, "TRIG", "Pump 1");
  Add(p, "AND", "Gate 1");
  Add(p, "TRIG", "Other");
  p.Edit(1)->Comps[1].RefAddr = 0;  // Gate 1 reads Pump 1
  p.Edit(1)->Comps[2].RefAddr = 2;  // and Other, which stays behind
  TslSchema* s = CreateSchema(p, g);
  ASSERT_TRUE(s);
  Build(p, *s);
  ASSERT_EQ(s->Bricks.size(), 2u);
  ASSERT_EQ(s->Lines.size(), 1u);
  StorageSchemaExchange schemas;
  ASSERT_TRUE(ExportGroup(p, g, dir / "line.cpy", &schemas).ok);
  ExchangeSet set;
  ASSERT_TRUE(ReadExchangeSet(dir / "line.cpy", set).ok);
  ImportOptions o = InitialImportOptions(set);
  o.newText = "2";
  SyncFastFields(o);
  ASSERT_TRUE(AcceptImportOptions(o));
  ImportResult r = ImportGroup(p, set, 0, o, &schemas);
  ASSERT_TRUE(r.ok) << r.message;
  const TslSchema* copy = p.Schemas.ByGroup(r.rootGroupId);
  EXPECT_TRUE(r.schema);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Alias, "2");
  std::set<uint16_t> shown;
  for (const auto& b : copy->Bricks) shown.insert(b.Addr);
  EXPECT_EQ(shown, (std::set<uint16_t>{3, 4}));  // Pump 2 and Gate 2
  ASSERT_EQ(copy->Lines.size(), 1u);
  EXPECT_EQ(copy->Lines[0].OutAddr, 3);
  EXPECT_EQ(copy->Lines[0].InAddr, 4);
  // The copy builds like any schema of the project.
  TslSchema built = *copy;
  Build(p, built);
  EXPECT_EQ(built.Bricks.size(), 2u);
}

}  // namespace
}  // namespace mv
