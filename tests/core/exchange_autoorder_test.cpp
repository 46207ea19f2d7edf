// The automatic processing order: sources before their readers, cycles and
// unrelated blocks left in their present order.
#include <gtest/gtest.h>

#include "ModelUtil.h"
#include "exchange/AutoOrder.h"
#include "project/Factory.h"

namespace mv {
namespace {

// TRIG blocks named by letters, in processing order as listed; each reads
// output 0 of the blocks given (Set, then Reset).
struct Net {
  TProject p;
  explicit Net(const std::string& names) {
    for (char n : names) test::Add(p, "TRIG", std::string(1, n));
  }
  uint16_t At(char n) const {
    for (const TBaseDevice* d : p.Blocks())
      if (d->Name == std::string(1, n)) return d->Addr;
    ADD_FAILURE() << n;
    return 0;
  }
  void Reads(char reader, std::string sources) {
    TBaseDevice* d = p.Edit(At(reader));
    for (size_t k = 0; k < sources.size(); ++k) d->Comps[k].RefAddr = At(sources[k]);
  }
  std::string Sequence() const {
    std::string s;
    for (uint16_t a : AutoOrderSequence(p)) s += p.Dev(a)->Name;
    return s;
  }
};

TEST(AutoOrder, ChainDiamondAndCycle) {
  struct Case {
    const char* what;
    const char* blocks;  // present order
    std::vector<std::pair<char, const char*>> reads;
    const char* expected;
  } cases[] = {
      {"a chain behind an unrelated block", "XABC", {{'A', "B"}, {'B', "C"}}, "XCBA"},
      {"already in order", "CBA", {{'A', "B"}, {'B', "C"}}, "CBA"},
      {"a diamond keeps its middle blocks in their order", "DUCBA", {{'D', "BC"}, {'B', "A"}, {'C', "A"}}, "UACBD"},
      {"a cycle keeps its order, its reader follows it", "RQSP", {{'P', "Q"}, {'Q', "P"}, {'R', "P"}}, "QSPR"},
      {"a block that reads itself", "BA", {{'A', "A"}, {'B', "A"}}, "AB"},
      {"a reference to a free address", "AB", {{'A', "B"}}, "BA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Net n(c.blocks);
    for (auto [r, s] : c.reads) n.Reads(r, s);
    if (std::string(c.what) == "a reference to a free address") n.p.Edit(n.At('B'))->Comps[0].RefAddr = 0x0100;
    EXPECT_EQ(n.Sequence(), c.expected);
  }
}

TEST(AutoOrder, RenumbersAndReportsWhatTheCyclesLeave) {
  Net n("RQSP");
  n.Reads('P', "Q");
  n.Reads('Q', "P");
  n.Reads('R', "P");
  BlockOrderResult r = AutoOrderBlocks(n.p, {});
  // Q S P R from R Q S P: every block moved.
  EXPECT_EQ(r.changed, 4u);
  EXPECT_EQ(r.Message(), "Изменён порядок блоков: 4");
  EXPECT_EQ(n.p.Dev(n.At('Q'))->Order, 0);
  EXPECT_EQ(n.p.Dev(n.At('R'))->Order, 3);
  ASSERT_EQ(r.later.size(), 1u);
  EXPECT_EQ(r.later[0].source, "0001   TRIG\\Q\\Set");
  EXPECT_EQ(r.later[0].reference, "0003.00   TRIG\\P\\Output");
  // A second run finds nothing to change.
  EXPECT_EQ(AutoOrderBlocks(n.p, {}).changed, 0u);
  // Exclusion filters apply to the report.
  EXPECT_TRUE(AutoOrderBlocks(n.p, {{"*Q*", "*"}}).later.empty());
}

TEST(AutoOrder, AChainAsLongAsTheTable) {
  // Each block reads the next one: the order is reversed, without deep recursion.
  TProject p;
  const unsigned n = kMaxBlocks;
  p.ResetTable(n);
  for (unsigned a = 0; a < n; ++a) {
    TBaseDevice* d = NewBlock(p, "TRIG", a);
    d->Order = static_cast<uint16_t>(a);
    if (a + 1 < n) d->Comps[0].RefAddr = static_cast<uint16_t>(a + 1);
  }
  std::vector<uint16_t> seq = AutoOrderSequence(p);
  ASSERT_EQ(seq.size(), n);
  EXPECT_EQ(seq.front(), n - 1);
  EXPECT_EQ(seq.back(), 0);
  // And one cycle through all of them keeps the present order.
  p.Edit(n - 1)->Comps[0].RefAddr = 0;
  seq = AutoOrderSequence(p);
  EXPECT_EQ(seq.front(), 0);
  EXPECT_EQ(seq.back(), n - 1);
}

}  // namespace
}  // namespace mv
