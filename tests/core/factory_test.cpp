// Adding and removing blocks: slots, tag names, platform lists, the add procedure.
#include <gtest/gtest.h>

#include "ModelUtil.h"
#include "TestUtil.h"
#include "project/Factory.h"
#include "model/Groups.h"
#include "model/Project.h"
#include "platform/Fs.h"
#include "text/Crc.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::Add;

TEST(Factory, SlotsAndOrders) {
  TProject p;
  EXPECT_EQ(Add(p, "TRIG", "a")->Addr, 0);
  auto* b = Add(p, "TRIG", "b");
  EXPECT_EQ(b->Addr, 1);
  EXPECT_EQ(b->Order, 1);
  for (int i = 0; i < 8; ++i) Add(p, "AND", "x");
  p.Edit(9)->Order = 12;
  RemoveBlock(p, 3);
  BlockSlot s = AllocBlockSlot(p);
  EXPECT_EQ(s.addr, 3);
  EXPECT_EQ(s.order, 13);
  p.Reserve(kMaxBlocks);
  for (unsigned a = 0; a < kMaxBlocks; ++a)
    if (!p.Dev(a)) NewBlock(p, "BIT", a);
  EXPECT_FALSE(AllocBlockSlot(p).ok);  // addresses end at 0x6FFF
  EXPECT_EQ(NewBlock(p, "NOSUCH", 1), nullptr);
}

TEST(Factory, UniqueTagNames) {
  TProject p;
  EXPECT_EQ(Add(p, "TRIG", "Pump 1")->TagName, "Pump");
  EXPECT_EQ(Add(p, "TRIG", "Pump 1")->TagName, "Pump_0");
  EXPECT_EQ(Add(p, "TRIG", "Pump 1")->TagName, "Pump_1");
  EXPECT_EQ(Add(p, "AND", "Pump 1")->TagName, "Pump");  // unique per type only
  auto* same = Add(p, "TRIG", "Pump");
  EXPECT_EQ(same->Name, "Pump_2");  // name and template were equal: both change
  Add(p, "TRIG", "V", "Valve_7");
  EXPECT_EQ(Add(p, "TRIG", "V", "Valve_7")->TagName, "Valve_8");
  Add(p, "TRIG", "V", "Valve_07");
  EXPECT_EQ(Add(p, "TRIG", "V", "Valve_07")->TagName, "Valve_07_0");
  // Templates are compared as they are stored, transliterated.
  Add(p, "TRIG", "Насос");
  EXPECT_EQ(Add(p, "TRIG", "Насос")->TagName, "Nasos_0");
}

TEST(Factory, RemoveKeepsInvertersAndAddMarksFromTheSchema) {
  TProject p;
  auto* src = Add(p, "TRIG", "src");
  auto* dst = Add(p, "TRIG", "dst");
  dst->Comps[0].RefAddr = src->Addr;
  dst->Comps[0].RefNum = 0;
  dst->Comps[0].Invertor = 1;
  RemoveBlock(p, src->Addr);
  EXPECT_EQ(dst->Comps[0].RefAddr, kRefEmpty);
  EXPECT_EQ(dst->Comps[0].Invertor, 1);
  EXPECT_EQ(p.DeviceCount(), 2u);

  TslSchema& schema = p.Schemas.Add();
  schema.GroupId = 4;
  schema.Alias = "Схема 0";
  auto r = CreateBlockAsDialog(p, "ZDVH", "Задвижка", "", 4);
  ASSERT_TRUE(r.created);
  TBaseDevice* z = p.Edit(r.addr);
  EXPECT_EQ(z->GroupStr, "Схема 0");
  EXPECT_EQ(z->TagName, "Zadvizka");
  // ZDVH publishes its default tags.
  EXPECT_TRUE(z->Comps[z->FindComp("Opened")].IsTag);
  EXPECT_EQ(z->Comps[z->FindComp("Blok")].TagSaveable, 2);
  EXPECT_EQ(z->Comps[z->FindComp("Flags")].Value, "128");
  EXPECT_EQ(z->Comps[z->FindComp("ChnlIn")].OpcTagName(), "ZDVH_Zadvizka_ChnlIn");
}

TEST(Factory, PlatformListsAndCatalogue) {
  test::TempDir home;
  MakeDirs(home / "cfg");
  test::WriteFile(home / "cfg/bl_plc_1.dat", "// VX-30\r\n TRIG \r\n\r\nAND\r\n");
  auto allowed = AllowedTypes(ProgramFolder(home.path()), 1);
  EXPECT_EQ(allowed, (std::vector<std::string>{"TRIG", "AND"}));
  EXPECT_TRUE(TypeAllowed(allowed, "AND"));
  EXPECT_FALSE(TypeAllowed(allowed, "OR"));
  EXPECT_TRUE(TypeAllowed(AllowedTypes(ProgramFolder(home.path()), 0), "OR"));  // no list: everything
  size_t nodes = 0;
  for (const auto& c : Catalogue()) nodes += c.nodes.size();
  EXPECT_EQ(nodes, 108u);  // six types can only be read from files
  EXPECT_EQ(NodeType("ZDVT - Задвижка типа \"Распределительное устройство\""), "ZDVT");
}

// What the registry gives, as listings: the type names in factory order
// with their classes, the catalogue, every component of a new block and
// the initial value dialog each component gets. The digests were taken
// before the type tables were merged into one row per type; any change of
// order, text or flag shows here.
TEST(Factory, RegistryListingsKeepTheirDigests) {
  std::string types, catalogue, comps, dialogs;
  TProject p;
  for (const auto& type : TypeNames()) {
    types += type + " " + ClassOfType(type) + "\n";
    TBaseDevice* d = NewBlock(p, type, 0);
    ASSERT_NE(d, nullptr) << type;
    comps += type + ":";
    dialogs += type + ":";
    for (size_t i = 0; i < d->Comps.size(); ++i) {
      const TDevComp& c = d->Comps[i];
      comps += " " + c.Name + "/" + DecStr(c.IsInp) + DecStr(c.IsVar) + DecStr(c.Num) + DecStr(c.Access) +
               DecStr(c.Initiated) + "=" + c.Value;
      dialogs += " " + DecStr(static_cast<int>(d->InitValueDialog(static_cast<int>(i))));
    }
    comps += "\n";
    dialogs += "\n";
    p.Take(0);
  }
  for (const auto& c : Catalogue()) {
    catalogue += c.caption + "\n";
    for (const auto& n : c.nodes) catalogue += "  " + n + "\n";
  }
  EXPECT_EQ(Crc32(types), 0xafab501bu) << types;
  EXPECT_EQ(Crc32(catalogue), 0xcddb91efu) << catalogue;
  EXPECT_EQ(Crc32(comps), 0x385809f6u);
  EXPECT_EQ(Crc32(dialogs), 0xc058032eu);
}

}  // namespace
}  // namespace mv
