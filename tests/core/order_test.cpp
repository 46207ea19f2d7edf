// Processing order, references to later blocks, the integrity check, block tree order.
#include <gtest/gtest.h>

#include "ModelUtil.h"
#include "TestUtil.h"
#include "model/Order.h"
#include "model/Project.h"

namespace mv {
namespace {

using test::Add;

TEST(Order, RenumberAndLaterReferences) {
  TProject p;
  auto* a = Add(p, "TRIG", "A");
  auto* b = Add(p, "TRIG", "B");
  auto* c = Add(p, "TRIG", "C");
  a->Order = 5;
  b->Order = 5;
  c->Order = 9;
  ApplyProcessingOrder(p);
  EXPECT_EQ(a->Order, 0);
  EXPECT_EQ(b->Order, 1);
  EXPECT_EQ(c->Order, 2);
  a->Comps[0].RefAddr = c->Addr;  // order 0 reads order 2: reported
  c->Comps[0].RefAddr = a->Addr;  // order 2 reads order 0: not
  auto refs = LaterReferences(p, {});
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].source, "0000   TRIG\\A\\Set");
  EXPECT_EQ(refs[0].reference, "0002.00   TRIG\\C\\Output");
  EXPECT_TRUE(LaterReferences(p, {{"*\\A\\*", "*Output"}}).empty());
  EXPECT_EQ(LaterReferences(p, {{"*\\B\\*", "*"}}).size(), 1u);
  test::TempDir dir;
  std::vector<ExclusionFilter> filters = {{"a*", "b*"}, {"", "*x"}};
  ASSERT_TRUE(WriteExclusionFilters(dir / "filterA.txt", filters));
  EXPECT_EQ(ReadExclusionFilters(dir / "filterA.txt"), filters);
  EXPECT_TRUE(ReadExclusionFilters(dir / "missing.txt").empty());
}

TEST(Order, IntegrityCheck) {
  TProject p;
  auto* dcd = Add(p, "CNT", "Counter");
  auto* t = Add(p, "TRIG", "T");
  // The first reference to the counter is good; the second names an output
  // the counter lacks.
  t->Comps[0].RefAddr = dcd->Addr;
  t->Comps[0].RefNum = 3;
  auto all = std::vector<uint16_t>{dcd->Addr, t->Addr};
  EXPECT_TRUE(CheckIntegrity(p, all).ok);
  EXPECT_EQ(CheckIntegrity(p, all).message, "Проверка ссылочной целостности выполнена успешно.");
  t->Comps[1].RefAddr = dcd->Addr;
  t->Comps[1].RefNum = 7;  // CNT has outputs 0-3
  auto r = CheckIntegrity(p, all);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "Нарушение ссылочной целостности:\r\nTRIG\\T\\Reset");
  EXPECT_TRUE(CheckIntegrity(p, {dcd->Addr}).ok);  // only the blocks given are looked at
  t->Comps[1].RefAddr = 0x6000;
  EXPECT_FALSE(CheckIntegrity(p, all).ok);
}

TEST(Order, BlockTreeSortsByName) {
  TProject p;
  for (const char* n : {"10 Pump", "Valve", "9 Fan", "Air"}) Add(p, "TRIG", n);
  Add(p, "AND", "z");
  std::vector<uint16_t> all = {0, 1, 2, 3, 4};
  auto names = [&](TreeSort s) {
    std::string r;
    for (uint16_t a : BlockTreeOrder(p, all, s)) r += p.Dev(a)->Name + ",";
    return r;
  };
  EXPECT_EQ(names(TreeSort::ByName), "z,9 Fan,10 Pump,Air,Valve,");
  EXPECT_EQ(names(TreeSort::ByAddress), "z,10 Pump,Valve,9 Fan,Air,");
}

}  // namespace
}  // namespace mv
