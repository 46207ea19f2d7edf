// Comparing projects by their model: each kind of difference once, a resaved
// copy equal to its original, and the machine form.
#include <gtest/gtest.h>

#include "CliRun.h"
#include "BuildPaths.h"
#include "VcsFixture.h"
#include "model/Order.h"
#include "project/Editing.h"
#include "project/Factory.h"
#include "text/Str.h"
#include "vcs/DiffReport.h"
#include "vcs/ProjectDiff.h"

namespace mv {
namespace {

using test::TempDir;

// Walks the entries in order and returns the first field with this name inside any entry of the
// given kind, or nullptr when none has it. It looks past entries[0], so callers check separately
// that the first entry holds only that field.
const FieldDiff* FindField(const ProjectDiff& d, DiffKind kind, const std::string& field) {
  for (const auto& e : d.entries)
    if (e.kind == kind)
      for (const auto& f : e.fields)
        if (f.field == field) return &f;
  return nullptr;
}

TEST(VcsDiff, ResavedCopyIsEqual) {
  TempDir dir;
  TProject p;
  test::BuildVcsBase(p);
  // Orders with gaps and ties: a save renumbers them, the processing order stays.
  p.Edit(0)->Order = 5;
  p.Edit(1)->Order = 5;
  p.Edit(2)->Order = 9;
  const std::string first = dir / "a.ziv";
  ASSERT_TRUE(SaveProject(p, first).ok);
  TProject a, b;
  ASSERT_TRUE(OpenProject(a, first).ok);
  ASSERT_TRUE(SaveProject(a, dir / "b.ziv").ok);
  ASSERT_TRUE(OpenProject(b, dir / "b.ziv").ok);
  // Both a and b are read back from files, so equality here means that opening and saving again
  // leaves nothing the diff can see.
  EXPECT_TRUE(DiffProjects(a, b).Equal()) << DiffText(DiffProjects(a, b));
  // The open project against its saved file, before the save renumbered it.
  EXPECT_TRUE(DiffProjects(p, b).Equal()) << DiffText(DiffProjects(p, b));
}

struct FieldCase {
  const char* name;
  test::Change change;
  DiffKind kind;
  DiffChange change_kind;
  const char* field;   // "" for an added or removed item
  // A nullptr leaves that side unchecked, while "" expects an empty value; the loop tests each
  // side only when it is non-null.
  const char* oldValue;
  const char* newValue;
  size_t entries = 1;  // things that differ (a removed block leaves its schema too)
};

TEST(VcsDiff, EachKindOfDifference) {
  // Gives a writable reference to component idx of block addr through Edit. The int index from
  // FirstInput or FirstOutput is cast to size_t.
  auto comp = [](TProject& p, unsigned addr, int idx) -> TDevComp& {
    return p.Edit(addr)->Comps[static_cast<size_t>(idx)];
  };
  // Each case changes side b only, and values are compared as shown text. For example,
  // ApplyOrder({1, 2, 0}) moves block 0 from the head to the end. Blocks 1 and 2 shift too, yet
  // one changed entry is expected, and its order field reads "0000" -> "0002".
  const FieldCase cases[] = {
      {"block added", [](TProject& p) { test::Add(p, "TRIG", "Новый"); }, DiffKind::Block, DiffChange::Added, "", "", ""},
      {"block removed", [](TProject& p) { RemoveBlock(p, 2); }, DiffKind::Block, DiffChange::Removed, "", "", "", 2},
      {"name", [](TProject& p) { p.Edit(2)->Name = "Клапан 2"; }, DiffKind::Block, DiffChange::Changed, "name",
       "Клапан", "Клапан 2"},
      {"reference shown as the lists show it",
       [&](TProject& p) { comp(p, 1, test::FirstInput(*p.Dev(1))).RefAddr = kRefEmpty; }, DiffKind::Block,
       DiffChange::Changed, "reference", nullptr, "пустая"},
      {"inversion", [&](TProject& p) { comp(p, 1, test::FirstInput(*p.Dev(1))).Invertor = 1; }, DiffKind::Block,
       DiffChange::Changed, "inversion", "нет", "да"},
      {"initial value", [&](TProject& p) { comp(p, 0, test::FirstOutput(*p.Dev(0))).Value = "70000"; },
       DiffKind::Block, DiffChange::Changed, "initial_value", "0", "70000"},
      {"tag settings", [&](TProject& p) { comp(p, 0, test::FirstOutput(*p.Dev(0))).TagExtType = 1; }, DiffKind::Block,
       DiffChange::Changed, "tag", "RW A1 M1", "RW Req A1 M1"},
      {"command list", [](TProject& p) { p.Edit(1)->CmdList = "ADDINP 3\r\n"; }, DiffKind::Block,
       DiffChange::Changed, "command_list", "", "ADDINP 3"},
      {"group list", [](TProject& p) { p.Edit(2)->GroupStr = "Линия2"; }, DiffKind::Block, DiffChange::Changed,
       "groups", "", "Линия2"},
      {"COM thread", [](TProject& p) { p.Edit(2)->ComThread = 2; }, DiffKind::Block, DiffChange::Changed,
       "com_thread", "0", "2"},
      {"component added", [](TProject& p) { p.Edit(1)->ListCommand(ListCmd::AddInput, -1, {}); },
       DiffKind::Block, DiffChange::Changed, "component_added", "", nullptr},
      {"processing order: only the block that moved",
       [](TProject& p) { ApplyOrder(p, {1, 2, 0}); }, DiffKind::Block, DiffChange::Changed, "order", "0000", "0002"},
      {"group", [](TProject& p) { p.Groups.items[0].Masks = "Нас*"; }, DiffKind::Group, DiffChange::Changed, "masks",
       "*", "Нас*"},
      {"group added", [](TProject& p) { AddGroup(p, 1, "Клапаны", "Кл*", ""); }, DiffKind::Group, DiffChange::Added,
       "", "", ""},
      {"brick moved", [](TProject& p) { p.Schemas.Items[0].Bricks[1].Top = 200; }, DiffKind::Schema,
       DiffChange::Changed, "brick_moved", "112,32", "112,200"},
      {"line route",
       [](TProject& p) { p.Schemas.Items[0].Lines[0].Points = {{100, 60}, {140, 60}, {140, 70}, {112, 70}}; },
       DiffKind::Schema, DiffChange::Changed, "line_route", "100,60 120,60 120,70 112,70",
       "100,60 140,60 140,70 112,70"},
      {"comment", [](TProject& p) { p.Schemas.Items[0].Comments.push_back(TslComment{}); }, DiffKind::Schema,
       DiffChange::Changed, "comment_added", "", nullptr},
      {"pin filter",
       [](TProject& p) {
         // Both values are nullptr, so only the field name pin_filter and the single changed entry
         // are checked.
         p.Schemas.Items[0].Bricks[0].UsePinFilter = true;
         // Output stays shown: its line is kept (a line at a hidden pin is dropped on reading).
         p.Schemas.Items[0].Bricks[0].PinIncl = "Set\r\nOutput";
       },
       DiffKind::Schema, DiffChange::Changed, "pin_filter", nullptr, nullptr},
      {"archive", [](TProject& p) { p.Archives.items[0].Period = 500; }, DiffKind::Archive, DiffChange::Changed,
       "period", "1000", "500"},
      {"message", [](TProject& p) { p.Messages.items[0].EventType = 3; }, DiffKind::Message, DiffChange::Changed,
       "event_type", "x >= val", "(x & val) = val"},
      {"project parameter", [](TProject& p) { p.Settings.Cycle = "500"; }, DiffKind::Settings, DiffChange::Changed,
       "cycle", "1000", "500"},
      {"COM thread settings", [](TProject& p) { p.Settings.ThreadTimeout[1] = "300"; }, DiffKind::Settings,
       DiffChange::Changed, "thread2_timeout", "0", "300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TProject a, b;
    // Both sides start from the same base in one temp dir. Side a gets no change and side b gets
    // the case's change, so any difference comes from that change.
    test::MakeSide(dir, "a", nullptr, a);
    test::MakeSide(dir, "b", c.change, b);
    ProjectDiff d = DiffProjects(a, b);
    ASSERT_FALSE(d.Equal());
    // Exactly one thing differs, of the kind the case changed.
    ASSERT_EQ(d.entries.size(), c.entries) << DiffText(d);
    EXPECT_EQ(d.entries[0].kind, c.kind);
    EXPECT_EQ(d.entries[0].change, c.change_kind);
    // Added and removed items carry no field, so for them only the entry's kind and change are
    // checked.
    if (!*c.field) continue;
    const FieldDiff* f = FindField(d, c.kind, c.field);
    ASSERT_NE(f, nullptr) << DiffText(d);
    // The case must touch exactly one field of the first entry. A change that also showed up as a
    // second field of the same block fails here, even though FindField found the expected one.
    EXPECT_EQ(d.entries[0].fields.size(), 1u) << DiffText(d);
    if (c.oldValue) {
      EXPECT_EQ(f->oldValue, c.oldValue);
    }
    if (c.newValue) {
      EXPECT_EQ(f->newValue, c.newValue);
    }
  }
}

// Side b points the first input of block 2 at the first output of block 0, inverted. The expected
// text begins with "~" for the inversion, followed by type, block name and output name joined by
// dots. The old side is the empty reference, shown as the lists show it.
TEST(VcsDiff, ReferencesShowTypeNameAndOutput) {
  TempDir dir;
  TProject a, b;
  test::MakeSide(dir, "a", nullptr, a);
  test::MakeSide(dir, "b", [](TProject& p) {
    auto& in = p.Edit(2)->Comps[static_cast<size_t>(test::FirstInput(*p.Dev(2)))];
    in.RefAddr = 0;
    in.RefNum = p.Dev(0)->Comps[static_cast<size_t>(test::FirstOutput(*p.Dev(0)))].Num;
    in.Invertor = 1;
  }, b);
  const ProjectDiff d = DiffProjects(a, b);
  const FieldDiff* f = FindField(d, DiffKind::Block, "reference");
  ASSERT_NE(f, nullptr);
  const TDevComp& out = a.Dev(0)->Comps[static_cast<size_t>(test::FirstOutput(*a.Dev(0)))];
  EXPECT_EQ(f->oldValue, "пустая");
  EXPECT_EQ(f->newValue, "~TRIG.Пуск насоса 1." + out.Name);
}

// The command: exit codes and the three forms.
TEST(VcsDiff, CommandFormsAndExitCodes) {
  TempDir dir;
  TProject a, b;
  test::MakeSide(dir, "a", nullptr, a);
  test::MakeSide(dir, "b", [](TProject& p) {
    p.Edit(2)->Name = "Клапан \"2\"";
    test::Add(p, "TRIG", "Новый");
  }, b);
  // Side c is made with no change, reusing project a, so files a and c must compare equal.
  test::MakeSide(dir, "c", nullptr, a);
  auto cli = [](const std::string& args) { return test::RunCli(test::BuildHomeDir(), args); };
  const std::string fa = dir / "a.ziv", fb = dir / "b.ziv", fc = dir / "c.ziv";
  // Equal files exit with 0 and print nothing. Differing files exit with 1, and a bad call exits
  // with 2, as the last two checks show.
  EXPECT_EQ(cli("diff " + fa + " " + fc).code, 0);
  EXPECT_EQ(cli("diff " + fa + " " + fc).out, "");
  test::CliRun text = cli("diff " + fa + " " + fb);
  EXPECT_EQ(text.code, 1);
  // In the text form, "*" marks a changed block, followed by its four-digit address and type. The
  // field caption is followed by old -> new, and the quotes inside the name are printed raw.
  EXPECT_NE(text.out.find(test::U8(u8"  * 0002 OR [V1]Клапан \"2\"\n      название: Клапан -> Клапан \"2\"\n")),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find(test::U8(u8"  + 0003 TRIG")), std::string::npos) << text.out;
  // With --stat only the counts are printed: 1 added for the new TRIG block, 1 changed for the
  // rename, and 0 removed.
  EXPECT_EQ(cli("diff " + fa + " " + fb + " --stat").out,
            test::U8(u8"Логические блоки: добавлено 1, удалено 0, изменено 1\n"));
  test::CliRun json = cli("diff " + fa + " " + fb + " --json");
  EXPECT_EQ(json.code, 1);
  EXPECT_NE(json.out.find("\"block\":{\"added\":1,\"removed\":0,\"changed\":1}"), std::string::npos) << json.out;
  // The JSON form escapes the quotes inside the name as \" and gives each field its key, caption,
  // old value and new value.
  EXPECT_NE(json.out.find(test::U8(u8"{\"field\":\"name\",\"caption\":\"название\",\"old\":\"Клапан\",\"new\":\"Клапан \\\"2\\\"\"}")),
            std::string::npos)
      << json.out;
  // With only one file given, or with the second file missing, the command exits with 2 rather
  // than reporting a difference.
  EXPECT_EQ(cli("diff " + fa).code, 2);
  EXPECT_EQ(cli("diff " + fa + " " + (dir / "missing.ziv")).code, 2);
}

}  // namespace
}  // namespace mv
