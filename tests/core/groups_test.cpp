// Groups: the group file, filters and membership, and the group commands.
#include <gtest/gtest.h>

#include "ModelUtil.h"
#include "TestUtil.h"
#include "model/Groups.h"
#include "project/GroupClone.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::Add;

TEST(Groups, FileRoundTripAndDamage) {
  GroupList g;
  g.items = {{1, 0, "Насосы", "Pump*;Насос*", "Line2"}, {2, 1, "Sub", "---", " "}, {3, 0, "", "", ""}};
  std::string text = g.Write();
  EXPECT_EQ(text.substr(0, 46), "~\r\n1\r\n0\r\nНасосы\r\nPump*;Насос*/*GROUPS*/Line2\r\n");
  GroupList r;
  ASSERT_TRUE(r.Read(text, "g.flt").ok);
  // The second record's marks are only a blank, so the read-back record has empty marks. The
  // comparison holds only after the written list is cleared the same way.
  g.items[1].Marks = "";  // blank marks are not written
  EXPECT_EQ(r.items, g.items);

  // Dropping the last bytes leaves the third record unfinished. Read then fails with a message
  // naming the file, but it does not throw away what it already parsed.
  auto cut = r.Read(text.substr(0, text.size() - 9), "g.flt");
  EXPECT_FALSE(cut.ok);
  EXPECT_EQ(cut.message, "Ошибка чтения файла:\r\ng.flt");
  EXPECT_EQ(r.items.size(), 2u);  // the complete records are kept
  // A record whose id line is not a number fails the whole read.
  EXPECT_FALSE(r.Read("~\r\nx\r\n0\r\nA\r\n\r\n", "g.flt").ok);
  // The explicit length keeps the embedded NUL inside the string. The name line "A\0B" is
  // therefore seen by Read and rejected.
  EXPECT_FALSE(r.Read(std::string("~\r\n1\r\n0\r\nA\0B\r\n\r\n", 17), "g.flt").ok);
  std::string longName(80, 'n');
  // An overlong name is not an error: it is read and cut to its first 64 characters.
  ASSERT_TRUE(r.Read("~\r\n1\r\n0\r\n" + longName + "\r\n\r\n", "g.flt").ok);
  EXPECT_EQ(r.items[0].Name.size(), 64u);
}

// The tree comes from parent numbers a file may have damaged: cycles and
// self-parents are cut, and a chain of any depth is walked.
TEST(Groups, TreeOrderFromParentNumbers) {
  GroupList g;
  // Groups 1 and 2 are roots and 3 and 4 hang under 1. Groups 5 and 6 name each other as parent,
  // and 7 names itself, so no chain from those three reaches a root.
  g.items = {{1, 0, "b", "", ""}, {2, 0, "A", "", ""}, {3, 1, "c", "", ""}, {4, 1, "a2", "", ""},
             {5, 6, "x", "", ""}, {6, 5, "y", "", ""},  {7, 7, "self", "", ""}};
  auto ids = [](const std::vector<const TFilterRec*>& v) {
    std::vector<int32_t> r;
    for (const auto* n : v) r.push_back(n->Id);
    return r;
  };
  // Siblings come in name order, so "A" (2) precedes "b" (1) and "a2" (4) precedes "c" (3). Groups
  // 5, 6 and 7 do not appear because they are not reachable from parent 0.
  EXPECT_EQ(ids(GroupsInTreeOrder(g)), (std::vector<int32_t>{2, 1, 4, 3}));
  // Subtree still walks the detached pair 5 and 6, and it stops at the cycle instead of returning
  // 5 again.
  EXPECT_EQ(ids(g.Subtree(5)), (std::vector<int32_t>{5, 6}));
  EXPECT_TRUE(g.IsDescendant(3, 1));
  EXPECT_FALSE(g.IsDescendant(1, 3));
  EXPECT_EQ(ids(g.Subtree(7)), (std::vector<int32_t>{7}));

  // Each group under the one before: deeper than the call stack would go.
  const int32_t depth = 200000;
  std::string text;
  // Group i names i-1 as parent, which makes a single chain 200000 levels deep with group 1 at the
  // top.
  for (int32_t i = 1; i <= depth; ++i) text += "~\r\n" + DecStr(i) + "\r\n" + DecStr(i - 1) + "\r\ng\r\n*\r\n";
  ASSERT_TRUE(g.Read(text, "deep.flt").ok);
  auto order = GroupsInTreeOrder(g);
  ASSERT_EQ(order.size(), static_cast<size_t>(depth));
  EXPECT_EQ(order.back()->Id, depth);
  EXPECT_TRUE(g.IsDescendant(depth, 1));
}

TEST(Groups, MembershipByMasksMarksAndFolders) {
  TProject p;
  int32_t pumps = AddGroup(p, 0, "Pumps", "Pump*", "Line2");
  int32_t all = AddGroup(p, 0, "All", "", "");
  int32_t folder = AddGroup(p, 0, "Folder", "---", "");
  AddGroup(p, folder, "A", "A*", "");
  AddGroup(p, folder, "B", "B*", "");
  auto* pump4 = Add(p, "TRIG", "Pump 4");
  auto* valve = Add(p, "TRIG", "Valve 1");
  auto* valve2 = Add(p, "TRIG", "Valve 2");
  auto* a1 = Add(p, "TRIG", "A1");
  auto* b1 = Add(p, "TRIG", "B1");
  auto* c1 = Add(p, "TRIG", "C1");
  valve->GroupStr = "Line2;Line3";
  // The pumps filter carries both its mask and its mark. Pump 4 passes by name, Valve 1 passes by
  // the "Line2" mark in its GroupStr, and Valve 2 has neither.
  std::string f = GroupFilter(p, pumps, true);
  EXPECT_EQ(f, "Pump*\r;Line2;");
  EXPECT_TRUE(BlockInFilter(*pump4, f));
  EXPECT_TRUE(BlockInFilter(*valve, f));
  EXPECT_FALSE(BlockInFilter(*valve2, f));
  // A group with empty masks and empty marks admits every block.
  std::string fa = GroupFilter(p, all, true);
  for (auto* d : {pump4, valve, valve2, c1}) EXPECT_TRUE(BlockInFilter(*d, fa));
  // Folder's own masks are "---", so its filter is made of its children's masks "A*" and "B*". A1
  // and B1 pass and C1 does not.
  std::string ff = GroupFilter(p, folder, true);
  EXPECT_TRUE(BlockInFilter(*a1, ff));
  EXPECT_TRUE(BlockInFilter(*b1, ff));
  EXPECT_FALSE(BlockInFilter(*c1, ff));
  // The complement shows exactly the others.
  auto in = BlocksOfGroup(p, folder), out = BlocksOfGroup(p, folder, true);
  EXPECT_EQ(in.size() + out.size(), p.BlockCount());
  // Valve 1 is in All by the empty filter and in Pumps by its mark. "All" sorts before "Pumps",
  // and Folder is excluded as a folder.
  EXPECT_EQ(GroupsContaining(p, *valve), (std::vector<int32_t>{all, pumps}));  // tree order, folders skipped
}

TEST(Groups, DeleteMoveAndMarks) {
  TProject p;
  int32_t top = AddGroup(p, 0, "Top", "", "");
  int32_t mid = AddGroup(p, top, "Mid", "", "");
  int32_t low = AddGroup(p, mid, "Low", "", "");
  int32_t other = AddGroup(p, 0, "Other", "", "");
  // Ids 1 to 4 are taken, so the new group gets 5.
  EXPECT_EQ(AddGroup(p, 0, "New", "", ""), 5);
  EXPECT_FALSE(MoveGroup(p, top, low));   // onto its own descendant
  EXPECT_FALSE(MoveGroup(p, mid, top));   // its current parent
  EXPECT_FALSE(MoveGroup(p, mid, mid));
  EXPECT_TRUE(MoveGroup(p, low, other));
  // Deleting Top also removes Mid under it. Low survives only because it was moved under Other
  // first.
  EXPECT_TRUE(DeleteGroup(p, top));
  EXPECT_FALSE(p.Groups.Find(mid));
  EXPECT_TRUE(p.Groups.Find(low));
  EXPECT_FALSE(DeleteGroup(p, 0));
  // With ids 1 and 2 freed by the deletion, NewId hands out the lowest unused id, 1, not one above
  // the highest.
  EXPECT_EQ(p.Groups.NewId(), 1);

  auto* d = Add(p, "TRIG", "x");
  d->GroupStr = "a;b;c";
  // Removing a middle mark keeps a single separator between its neighbours.
  RemoveMarks(p, {d->Addr}, {"b"});
  EXPECT_EQ(d->GroupStr, "a;c");
  d->GroupStr = "a;b";
  RemoveMarks(p, {d->Addr}, {"b"});
  EXPECT_EQ(d->GroupStr, "a;");
  // Each new mark is trimmed, and empty or already present ones are skipped. Only "z" is added,
  // and it uses the existing trailing separator, so the result is not "a;;z".
  AddMarks(p, {d->Addr}, {" z ", "a", ""});
  EXPECT_EQ(d->GroupStr, "a;z");
  p.Groups.items.push_back({9, 0, "g", "m", "---"});
  p.Groups.items.push_back({10, 0, "h", "m", "k;a"});
  // Marks from blocks come first, then those from groups. "---" is skipped and the repeated "a"
  // appears once.
  EXPECT_EQ(ExistingMarks(p), (std::vector<std::string>{"a", "z", "k"}));
}

TEST(Groups, RenameWithReplacement) {
  TProject p;
  int32_t g = AddGroup(p, 0, "Line12", "*12*", "M12");
  int32_t sub = AddGroup(p, g, "Sub12", "---", "");
  auto* pump = Add(p, "TRIG", "Pump 12", "Pump12");
  pump->EnableTag(2, 0, 0, 0);
  auto* other = Add(p, "TRIG", "Valve 7");
  // The returned count is of blocks changed. Only "Pump 12" qualifies, because "Valve 7" has no
  // "12" in it.
  size_t n = RenameGroup(p, g, {"12", "14", true});
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(p.Groups.Find(g)->Name, "Line14");
  EXPECT_EQ(p.Groups.Find(g)->Masks, "*14*");
  EXPECT_EQ(p.Groups.Find(g)->Marks, "M14");
  EXPECT_EQ(p.Groups.Find(sub)->Name, "Sub14");
  // The block name, its tag name and the OPC tag name derived from the tag name all take the
  // replacement.
  EXPECT_EQ(pump->Name, "Pump 14");
  EXPECT_EQ(pump->TagName, "Pump14");
  EXPECT_EQ(pump->Comps[2].OpcTagName(), "TRIG_Pump14_Output");
  EXPECT_EQ(other->Name, "Valve 7");
  // A replacement containing the search text is applied once per block.
  RenameGroup(p, g, {"14", "145", true});
  EXPECT_EQ(pump->Name, "Pump 145");
}

TEST(Groups, FastCloneRedirectsInnerReferences) {
  TProject p;
  int32_t g = AddGroup(p, 0, "12", "*12*", "");
  AddGroup(p, g, "Sub 12", "---", "");
  auto* pump = Add(p, "TRIG", "Pump 12", "P12");
  auto* valve = Add(p, "TRIG", "Valve 12", "V12");
  auto* outside = Add(p, "TRIG", "Fan 1");
  // The valve refers to the pump, which is inside the group by mask "*12*", and to the fan, which
  // is outside it. The invertor flag on the outside reference must survive cloning.
  valve->Comps[0].RefAddr = pump->Addr;
  valve->Comps[0].RefNum = 0;
  valve->Comps[1].RefAddr = outside->Addr;
  valve->Comps[1].Invertor = 1;
  pump->EnableTag(2, 0, 0, 0);
  CloneOptions o;
  o.oldText = "12";
  o.newText = "13";
  CloneResult r = CloneGroup(p, g, o);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.blocks, 2u);
  EXPECT_EQ(r.message, "Склонировано логических блоков: 2");
  ASSERT_EQ(p.BlockCount(), 5u);
  // The clones are appended after the three existing blocks at addresses 0 to 2, so they land at 3
  // and 4.
  TBaseDevice* pump13 = p.Edit(3);
  TBaseDevice* valve13 = p.Edit(4);
  EXPECT_EQ(pump13->Name, "Pump 13");
  EXPECT_EQ(pump13->TagName, "P13");
  EXPECT_EQ(valve13->Name, "Valve 13");
  EXPECT_EQ(valve13->Comps[0].RefAddr, pump13->Addr);  // inside the clone: redirected
  EXPECT_EQ(valve13->Comps[1].RefAddr, outside->Addr);  // outside: unchanged
  EXPECT_EQ(valve13->Comps[1].Invertor, 1);
  EXPECT_EQ(pump13->Comps[2].OpcTagName(), "TRIG_P13_Output");
  const TFilterRec* cg = p.Groups.Find(r.newGroupId);
  ASSERT_TRUE(cg);
  EXPECT_EQ(cg->Name, "13");
  EXPECT_EQ(cg->Masks, "*13*");
  EXPECT_EQ(p.Groups.Children(cg->Id).size(), 1u);
  EXPECT_EQ(p.Groups.Children(cg->Id)[0]->Name, "Sub 13");
  CloneOptions blank;
  // Options with no old and new text make the clone fail.
  EXPECT_FALSE(CloneGroup(p, g, blank).ok);
}

}  // namespace
}  // namespace mv
