// The three-way merge of projects: merges that combine, merges that
// conflict, the preference, and the command that writes the result.
#include <gtest/gtest.h>

#include "BuildPaths.h"
#include "CliRun.h"
#include "VcsFixture.h"
#include "model/Order.h"
#include "platform/Fs.h"
#include "project/Factory.h"
#include "text/Str.h"
#include "vcs/DiffReport.h"
#include "vcs/ProjectMerge.h"

namespace mv {
namespace {

using test::TempDir;

// In gives a mutable component through Edit and InOf a read-only one through Dev. k is passed on
// to FirstInput to pick which input.
TDevComp& In(TProject& p, unsigned addr, int k = 0) {
  return p.Edit(addr)->Comps[static_cast<size_t>(test::FirstInput(*p.Dev(addr), k))];
}
const TDevComp& InOf(const TProject& p, unsigned addr, int k = 0) {
  return p.Dev(addr)->Comps[static_cast<size_t>(test::FirstInput(*p.Dev(addr), k))];
}
// The Num of block 0's first output, which is what a reading input stores in RefNum.
uint8_t TrigOut(const TProject& p) { return p.Dev(0)->Comps[static_cast<size_t>(test::FirstOutput(*p.Dev(0)))].Num; }

// A new block added as the dialog adds it, reading the TRIG, in group 1's schema.
uint16_t AddReader(TProject& p, const std::string& name, int x) {
  TBaseDevice* d = test::Add(p, "AND", name, "R");
  auto& in = d->Comps[static_cast<size_t>(test::FirstInput(*d))];
  in.RefAddr = 0;
  in.RefNum = TrigOut(p);
  TslBrick b;
  b.Addr = d->Addr;
  b.Left = x;
  b.Top = 200;
  p.Schemas.Items[0].Bricks.push_back(b);
  // The new block's address is returned so a caller can wire other inputs to it.
  return d->Addr;
}

// Each case has a trace name, the two edits applied to separate copies of the base, and a check
// run on the merged result after it is saved and reopened.
struct MergeCase {
  const char* name;
  test::Change ours, theirs;
  std::function<void(const TProject& merged)> check;
};

TEST(VcsMerge, CombinesChangesOfBothSides) {
  const MergeCase cases[] = {
      {"different blocks", [](TProject& p) { p.Edit(1)->Name = "Насос 2а"; },
       [](TProject& p) { p.Edit(2)->Name = "Клапан 3"; },
       [](const TProject& m) {
         EXPECT_EQ(m.Dev(1)->Name, "Насос 2а");
         EXPECT_EQ(m.Dev(2)->Name, "Клапан 3");
       }},
      {"different components of one block", [](TProject& p) { In(p, 1).Invertor = 1; },
       [](TProject& p) { In(p, 1, 1).RefAddr = kRefConst, In(p, 1, 1).RefNum = 5; },
       [](const TProject& m) {
         EXPECT_EQ(InOf(m, 1).Invertor, 1);
         EXPECT_EQ(InOf(m, 1, 1).RefAddr, kRefConst);
         EXPECT_EQ(InOf(m, 1, 1).RefNum, 5);
       }},
      {"blocks added on both sides: ours keep their address, theirs move and their references follow",
       [](TProject& p) { AddReader(p, "Наш", 40); },
       [](TProject& p) {
         // Theirs' old block 2 is rewired to theirs' new block. That block is renumbered from 3 to
         // 4 in the merge, and the check on RefAddr == 4 proves the reference followed it.
         uint16_t a = AddReader(p, "Их", 300);
         auto& in = In(p, 2);  // an old block of theirs now reads their new one
         in.RefAddr = a;
         in.RefNum = p.Dev(a)->Comps[static_cast<size_t>(test::FirstOutput(*p.Dev(a)))].Num;
       },
       [](const TProject& m) {
         ASSERT_TRUE(m.Dev(3) && m.Dev(4));
         EXPECT_EQ(m.Dev(3)->Name, "Наш");
         EXPECT_EQ(m.Dev(4)->Name, "Их");
         EXPECT_EQ(InOf(m, 2).RefAddr, 4);
         EXPECT_EQ(m.Dev(3)->Order, 3);  // ours keep their order, theirs follow
         EXPECT_EQ(m.Dev(4)->Order, 4);
         EXPECT_EQ(m.Dev(4)->TagName, "R_0");  // tag names stay unique per type
         const TslSchema& s = m.Schemas.Items[0];
         ASSERT_GE(s.BrickOf(4), 0);
         EXPECT_EQ(s.Bricks[static_cast<size_t>(s.BrickOf(4))].Left, 300);
         EXPECT_EQ(s.Bricks[static_cast<size_t>(s.BrickOf(3))].Left, 40);
       }},
      {"groups and archives added on both sides; the tags follow theirs' archive",
       [](TProject& p) {
         // Both sides add a group and an archive with id 2. Theirs' group becomes 3 and its
         // schema's GroupId follows. Theirs' archive becomes 3, and the TRIG output's TagArcId
         // moves from 2 to 3 with it.
         AddGroup(p, 0, "Наша", "Н*", "");
         p.Archives.items.push_back({2, "SLOW", 5000, 10, ""});
       },
       [](TProject& p) {
         int32_t g = AddGroup(p, 0, "Их", "И*", "");
         TslSchema& s = p.Schemas.Add();
         s.GroupId = g;
         s.Alias = "Их";
         p.Archives.items.push_back({2, "HOUR", 3600000, 24, ""});
         p.Edit(0)->Comps[static_cast<size_t>(test::FirstOutput(*p.Dev(0)))].TagArcId = 2;
       },
       [](const TProject& m) {
         ASSERT_EQ(m.Groups.items.size(), 3u);
         EXPECT_EQ(m.Groups.Find(2)->Name, "Наша");
         EXPECT_EQ(m.Groups.Find(3)->Name, "Их");
         ASSERT_NE(m.Schemas.ByGroup(3), nullptr);  // theirs' schema follows its group
         EXPECT_EQ(m.Schemas.ByGroup(3)->Alias, "Их");
         ASSERT_NE(m.Archives.FindById(3), nullptr);
         EXPECT_EQ(m.Archives.FindById(3)->Name, "HOUR");
         EXPECT_EQ(m.Dev(0)->Comps[static_cast<size_t>(test::FirstOutput(*m.Dev(0)))].TagArcId, 3);
       }},
      {"bricks moved on both sides", [](TProject& p) { p.Schemas.Items[0].Bricks[0].Top = 300; },
       [](TProject& p) { p.Schemas.Items[0].Bricks[2].Left = 500; },
       [](const TProject& m) {
         const TslSchema& s = m.Schemas.Items[0];
         EXPECT_EQ(s.Bricks[static_cast<size_t>(s.BrickOf(0))].Top, 300);
         EXPECT_EQ(s.Bricks[static_cast<size_t>(s.BrickOf(2))].Left, 500);
       }},
      {"the same block added on both sides (a change picked twice) is one block",
       [](TProject& p) { AddReader(p, "Общий", 40); }, [](TProject& p) { AddReader(p, "Общий", 40); },
       [](const TProject& m) {
         // The same addition on both sides gives three base blocks plus one, not two.
         EXPECT_EQ(m.BlockCount(), 4u);
         EXPECT_EQ(m.Schemas.Items[0].Bricks.size(), 4u);
       }},
      {"theirs' order move and ours' removal", [](TProject& p) { RemoveBlock(p, 2); },
       [](TProject& p) { ApplyOrder(p, {1, 0, 2}); },
       [](const TProject& m) {
         // Ours removed block 2 and theirs reordered the blocks. Both changes survive: block 2 is
         // gone and block 1 now comes before block 0.
         EXPECT_EQ(m.Dev(2), nullptr);
         EXPECT_LT(m.Dev(1)->Order, m.Dev(0)->Order);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own directory. MakeSide writes <name>.ziv there and fills the project;
    // with a null change the project is the unchanged base.
    TempDir dir;
    TProject base, ours, theirs, merged;
    test::MakeSide(dir, "base", nullptr, base);
    test::MakeSide(dir, "ours", c.ours, ours);
    test::MakeSide(dir, "theirs", c.theirs, theirs);
    MergeResult r = MergeProjects(base, ours, theirs, merged);
    // ConflictText is used only to explain a failure.
    ASSERT_TRUE(r.ok) << ConflictText(r.conflicts);
    EXPECT_TRUE(r.conflicts.empty());
    // The result as a save writes it and a reader reads it back.
    TProject back;
    // The check runs on a saved and reopened copy, so it sees only what the file format keeps.
    test::SavedCopy(merged, dir, "merged", back);
    c.check(back);
    // The reopened result must also pass the project's integrity check over its blocks in order.
    IntegrityResult integrity = CheckIntegrity(back, BlocksInOrder(back));
    EXPECT_TRUE(integrity.ok) << integrity.message;
  }
}

// A case expects exactly one conflict and gives its field key and its base, ours and theirs texts.
// settled checks the result for each preference.
struct ConflictCase {
  const char* name;
  test::Change ours, theirs;
  const char* field;
  const char* base;
  const char* oursValue;
  const char* theirsValue;
  std::function<void(const TProject&, Prefer)> settled;
};

TEST(VcsMerge, ConflictsAreListedAndSettledByPreference) {
  const ConflictCase cases[] = {
      {"the same field changed differently", [](TProject& p) { p.Edit(2)->Name = "Клапан А"; },
       [](TProject& p) { p.Edit(2)->Name = "Клапан Б"; }, "name", "Клапан", "Клапан А", "Клапан Б",
       [](const TProject& m, Prefer pr) { EXPECT_EQ(m.Dev(2)->Name, pr == Prefer::Ours ? "Клапан А" : "Клапан Б"); }},
      {"a block removed on one side and changed on the other", [](TProject& p) { RemoveBlock(p, 2); },
       [](TProject& p) { p.Edit(2)->Descr = "нужен"; }, "block_conflict", "есть", "удалено", "изменено",
       [](const TProject& m, Prefer pr) { EXPECT_EQ(m.Dev(2) != nullptr, pr == Prefer::Theirs); }},
      {"a brick moved differently", [](TProject& p) { p.Schemas.Items[0].Bricks[1].Left = 10; },
       [](TProject& p) { p.Schemas.Items[0].Bricks[1].Left = 20; }, "brick_moved", "112,32", "10,32", "20,32",
       [](const TProject& m, Prefer pr) {
         EXPECT_EQ(m.Schemas.Items[0].Bricks[1].Left, pr == Prefer::Ours ? 10 : 20);
       }},
      {"a parameter changed differently", [](TProject& p) { p.Settings.Cycle = "200"; },
       [](TProject& p) { p.Settings.Cycle = "300"; }, "cycle", "1000", "200", "300",
       [](const TProject& m, Prefer pr) { EXPECT_EQ(m.Settings.Cycle, pr == Prefer::Ours ? "200" : "300"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TProject base, ours, theirs;
    test::MakeSide(dir, "base", nullptr, base);
    test::MakeSide(dir, "ours", c.ours, ours);
    test::MakeSide(dir, "theirs", c.theirs, theirs);
    TProject merged;
    MergeResult r = MergeProjects(base, ours, theirs, merged);
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.conflicts.size(), 1u) << ConflictText(r.conflicts);
    EXPECT_EQ(r.conflicts[0].field, c.field);
    EXPECT_EQ(r.conflicts[0].base, c.base);
    EXPECT_EQ(r.conflicts[0].ours, c.oursValue);
    EXPECT_EQ(r.conflicts[0].theirs, c.theirsValue);
    // For each preference the merge is run again into a fresh project with MergeOptions::prefer
    // set; it must then succeed. In the removal case, Theirs keeps block 2 and Ours drops it.
    for (Prefer pr : {Prefer::Ours, Prefer::Theirs}) {
      TProject settled;
      MergeOptions o;
      o.prefer = pr;
      MergeResult s = MergeProjects(base, ours, theirs, settled, o);
      EXPECT_TRUE(s.ok);
      c.settled(settled, pr);
    }
  }
}

// The command writes all files of the result, or none when it conflicts.
TEST(VcsMerge, CommandWritesTheWholeProjectOrNothing) {
  TempDir dir;
  TProject base, ours, theirs;
  test::MakeSide(dir, "base", nullptr, base);
  test::MakeSide(dir, "ours", [](TProject& p) { AddReader(p, "Наш", 40); }, ours);
  test::MakeSide(dir, "theirs", [](TProject& p) { AddReader(p, "Их", 300); }, theirs);
  // Only the file clash.ziv is used afterwards. The in-memory theirs project is not read again,
  // while theirs.ziv on disk still holds the "Их" addition.
  test::MakeSide(dir, "clash", [](TProject& p) { p.Edit(0)->Name = "Другой"; }, theirs);
  // Runs the built morvantis-cli with the build home.
  auto cli = [](const std::string& args) { return test::RunCli(test::BuildHomeDir(), args); };
  const std::string b = dir / "base.ziv", o = dir / "ours.ziv", t = dir / "theirs.ziv", out = dir / "out.ziv";
  test::CliRun r = cli("merge " + b + " " + o + " " + t + " -o " + out);
  ASSERT_EQ(r.code, 0) << r.out;
  // A successful merge writes out.ziv together with files of the same stem and each of these
  // extensions.
  for (const char* ext : {".ziv", ".mvp", ".flt", ".sch", ".atg", ".ams"})
    EXPECT_TRUE(FileExists(dir / (std::string("out") + ext))) << ext;
  EXPECT_EQ(cli("check " + out).code, 0);
  TProject m;
  ASSERT_TRUE(OpenProject(m, out).ok);
  EXPECT_EQ(m.Dev(4)->Name, "Их");
  EXPECT_EQ(m.Schemas.Items[0].Bricks.size(), 5u);

  // Ours changed the TRIG's name too: a conflict, listed, and ours untouched.
  TProject o2;
  test::MakeSide(dir, "ours2", [](TProject& p) { p.Edit(0)->Name = "Наш пуск"; }, o2);
  const std::string before = test::ReadFile(dir / "ours2.ziv");
  // This call has no -o. On a conflict it exits with 1, and ours' file must stay unchanged byte
  // for byte.
  r = cli("merge " + b + " " + (dir / "ours2.ziv") + " " + (dir / "clash.ziv"));
  EXPECT_EQ(r.code, 1);
  // The conflict listing gives the block line, then the field name, then base, ours and theirs,
  // each indented further.
  EXPECT_NE(r.out.find(test::U8(u8"0000 TRIG [P1]Наш пуск\n  название\n    база: Пуск насоса 1\n"
                                u8"    наши: Наш пуск\n    их:   Другой\n")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(test::ReadFile(dir / "ours2.ziv"), before);
  r = cli("merge " + b + " " + (dir / "ours2.ziv") + " " + (dir / "clash.ziv") + " --prefer theirs");
  EXPECT_EQ(r.code, 0) << r.out;
  // Usage errors exit with 2: an unknown --prefer value, and only two inputs.
  EXPECT_EQ(cli("merge " + b + " " + o + " " + t + " --prefer both").code, 2);
  EXPECT_EQ(cli("merge " + b + " " + o).code, 2);
}

}  // namespace
}  // namespace mv
