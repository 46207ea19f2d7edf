// Undo and redo: every kind of user step, undone and redone, saves to the
// same bytes as before and after it.
#include <gtest/gtest.h>

#include <functional>

#include "ModelUtil.h"
#include "TestUtil.h"
#include "RichProject.h"
#include "model/Groups.h"
#include "model/Messages.h"
#include "model/Order.h"
#include "model/TagArchives.h"
#include "model/TagSettings.h"
#include "project/Editing.h"
#include "project/Factory.h"
#include "project/GroupClone.h"
#include "project/ProjectFile.h"
#include "project/UndoStack.h"
#include "exchange/GroupExchange.h"
#include "exchange/StorageSchemaExchange.h"
#include "schema/Geometry.h"
#include "schema/SchemaBuild.h"
#include "schema/SchemaEdit.h"
#include "text/Str.h"

namespace mv {
namespace {

// Everything a save writes, in one text.
std::string Saved(TProject& p) {
  return WriteZivText(p) + "\n--flt\n" + p.Groups.Write() + "\n--sch\n" + p.Schemas.Text(p) + "\n--atg\n" +
         WriteTagArchives(p) + "\n--ams\n" + WriteMessages(p);
}

uint16_t FirstOfType(const TProject& p, const char* type) {
  for (const TBaseDevice* d : p.Blocks())
    if (d && d->DevType == type) return d->Addr;
  return 0xFFFF;
}

struct StepCase {
  const char* name;
  std::function<void(TProject&)> action;
};

TEST(Undo, EveryKindOfStepUndoesAndRedoesToTheSameBytes) {
  const StepCase cases[] = {
      {"remove block", [](TProject& p) { RemoveBlock(p, FirstOfType(p, "TRIG")); }},
      {"set reference",
       [](TProject& p) {
         TBaseDevice* d = p.Edit(FirstOfType(p, "AND"));
         d->Comps[1].RefAddr = FirstOfType(p, "TRIG");
         d->Comps[1].RefNum = 0;
         d->Comps[1].Invertor = 1;
       }},
      {"clone group",
       [](TProject& p) {
         int32_t g = AddGroup(p, 0, "12", "*", "");
         CloneOptions o;
         o.oldText = "Блок";
         o.newText = "Узел";
         ASSERT_TRUE(CloneGroup(p, g, o).ok);
       }},
      {"order change",
       [](TProject& p) {
         std::vector<uint16_t> rows = BlocksInOrder(p);
         std::reverse(rows.begin(), rows.end());
         ApplyOrder(p, rows);
       }},
      {"tag settings",
       [](TProject& p) {
         const TBaseDevice* d = p.Dev(FirstOfType(p, "CNT"));
         ASSERT_TRUE(d);
         CopyTagSettingsToGroup(p, TypeGroup(p, BlocksOfGroup(p, 0), "CNT"), *d, 2);
         EXPECT_TRUE(ToggleTag(*p.Edit(d->Addr), 3));
       }},
      {"parameters",
       [](TProject& p) {
         p.Settings.ProjectName = "Другой";
         p.Settings.ComBaud[0] = "19200";
         p.Archives.items.clear();
       }},
      {"script",
       [](TProject& p) {
         p.Edit(FirstOfType(p, "AND"))->CmdList = "ADDINP Блок*\r\n";
         EXPECT_TRUE(RunAllScripts(p));
       }},
      {"delete group with its messages", [](TProject& p) {
         p.Messages.Remove(p, 0);
         DeleteGroup(p, p.Groups.items.front().Id);
       }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TProject p;
    test::BuildRichProject(p);
    Saved(p);  // the writer tidies the settings once
    const std::string before = Saved(p);
    UndoStack undo;
    ASSERT_TRUE(RecordStep(undo, p, c.name, [&] { c.action(p); }));
    const std::string after = Saved(p);
    ASSERT_NE(before, after);
    EXPECT_EQ(undo.UndoName(), c.name);
    ASSERT_TRUE(undo.Undo(p));
    EXPECT_EQ(Saved(p), before);
    ASSERT_TRUE(undo.Redo(p));
    EXPECT_EQ(Saved(p), after);
    ASSERT_TRUE(undo.Undo(p));
    EXPECT_EQ(Saved(p), before);
  }
}

// Two groups with schemas: "Насосы" (names Насос*, mark N) and "Клапаны"
// (Клапан*, mark K). On the pumps' schema the bricks stand off the grid,
// Насос 2 hides its Reset, the line from Насос 1 to Насос 2 is laid by hand
// and a comment covers the top-left corner, where a rebuilt brick would go.
struct SchemaFixture {
  TProject p;
  uint16_t pump1 = 0, pump2 = 0, sensor = 0, valve = 0;
  SchemaFixture() {
    p.Groups.items = {{1, 0, "Насосы", "Насос*", "N"}, {2, 0, "Клапаны", "Клапан*", "K"}};
    pump1 = test::Add(p, "TRIG", "Насос 1")->Addr;
    pump2 = test::Add(p, "TRIG", "Насос 2")->Addr;
    sensor = test::Add(p, "TRIG", "Датчик")->Addr;
    valve = test::Add(p, "TRIG", "Клапан 1")->Addr;
    p.Edit(sensor)->GroupStr = "N";
    p.Edit(pump2)->Comps[0].RefAddr = pump1;   // Set reads Насос 1
    p.Edit(valve)->Comps[1].RefAddr = sensor;  // Reset reads Датчик
    TslSchema& a = *CreateSchema(p, 1);
    Build(p, a);
    const TslPoint at[] = {{300, 44}, {520, 180}, {212, 400}};
    for (size_t i = 0; i < a.Bricks.size(); ++i) {
      a.Bricks[i].Left = at[i].x;
      a.Bricks[i].Top = at[i].y;
    }
    TslBrick& b2 = a.Bricks[static_cast<size_t>(a.BrickOf(pump2))];
    b2.UsePinFilter = true;
    b2.PinExcl = "Reset";
    AddComment(a);
    Build(p, a);
    DragSegment(a, 0, 2, 0, 120);  // the vertical run moved off its middle
    Build(p, *CreateSchema(p, 2));
    p.Modified = false;
  }
};

// Where two saved texts part: the line number and both lines, empty when
// they are the same.
std::string FirstDifference(const std::string& a, const std::string& b) {
  const auto la = SplitLines(a), lb = SplitLines(b);
  for (size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    const std::string_view x = i < la.size() ? la[i] : "(end)", y = i < lb.size() ? lb[i] : "(end)";
    if (x != y) return "line " + std::to_string(i + 1) + ": " + std::string(x) + " | " + std::string(y);
  }
  return {};
}

// What the window does whenever it shows a schema: Build. True when that
// changed a layout, which then happened outside any step.
bool ViewBuild(TProject& p) {
  bool changed = false;
  for (auto& s : p.Schemas.Items) changed = Build(p, s) || changed;
  return changed;
}

// Every kind of change that moves blocks into or out of a schema: the
// schema follows inside the step, so undo and redo bring back exactly the
// layout that was saved (positions, pin filters, routes) and the block table.
TEST(Undo, SchemasFollowTheStepThatChangedTheirGroups) {
  const StepCase cases[] = {
      {"delete", [](TProject& p) { RemoveBlock(p, 0); }},
      {"rename out of the masks", [](TProject& p) { p.Edit(1)->Name = "Резерв 2"; }},
      {"move to another group", [](TProject& p) { p.Edit(2)->GroupStr = "K"; }},
      {"import",
       [](TProject& p) {
         test::TempDir dir;
         StorageSchemaExchange schemas;
         ASSERT_TRUE(ExportGroup(p, 1, dir / "pumps", &schemas).ok);
         ExchangeSet set;
         ASSERT_TRUE(ReadExchangeSet(dir / "pumps", set).ok);
         ImportOptions o = InitialImportOptions(set);
         o.oldText = "Насос";
         o.newText = "Помпа";
         SyncFastFields(o);
         ASSERT_TRUE(ImportGroup(p, set, 0, o, &schemas).ok);
       }},
      {"clone", [](TProject& p) {
         CloneOptions o;
         o.oldText = "1";
         o.newText = "3";
         ASSERT_TRUE(CloneGroup(p, 1, o).ok);
       }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SchemaFixture f;
    TProject& p = f.p;
    UndoStack undo;
    undo.SetSchemaEnv(SchemaEnv{});
    ASSERT_FALSE(ViewBuild(p));
    const std::string before = Saved(p);
    const size_t slots = p.DeviceCount();
    ASSERT_TRUE(RecordStep(undo, p, c.name, [&] { c.action(p); }));
    EXPECT_FALSE(ViewBuild(p));
    const std::string after = Saved(p);
    ASSERT_NE(before, after);
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(undo.Undo(p));
      EXPECT_FALSE(ViewBuild(p));
      EXPECT_EQ(FirstDifference(Saved(p), before), "");
      EXPECT_EQ(p.DeviceCount(), slots);
      ASSERT_TRUE(undo.Redo(p));
      EXPECT_FALSE(ViewBuild(p));
      EXPECT_EQ(FirstDifference(Saved(p), after), "");
    }
  }
}

TEST(Undo, StepsThatChangeNothingAreNotRecordedAndNestedStepsAreOne) {
  TProject p;
  test::BuildRichProject(p);
  UndoStack undo;
  // A dialog opened for a block and cancelled: the block was taken, not changed.
  EXPECT_FALSE(RecordStep(undo, p, "nothing", [&] { p.Edit(FirstOfType(p, "AND")); }));
  EXPECT_FALSE(RecordStep(undo, p, "back and forth", [&] {
    TBaseDevice* d = p.Edit(0);
    std::string name = d->Name;
    d->Name = "x";
    d->Name = name;
  }));
  EXPECT_FALSE(undo.CanUndo());
  EXPECT_EQ(p.Recorder(), nullptr);

  undo.Begin(p, "outer");
  p.Edit(0)->Name = "A";
  RecordStep(undo, p, "inner", [&] { p.Edit(1)->Name = "B"; });
  EXPECT_TRUE(undo.Commit());
  EXPECT_EQ(undo.Count(), 1u);
  EXPECT_EQ(undo.UndoName(), "outer");
  undo.Undo(p);
  EXPECT_NE(p.Dev(0)->Name, "A");
  EXPECT_NE(p.Dev(1)->Name, "B");
}

TEST(Undo, ASchemasLayoutAloneIsTold) {
  TProject p;
  test::BuildRichProject(p);
  ASSERT_FALSE(p.Groups.items.empty());
  TslSchema* schema = CreateSchema(p, p.Groups.items[0].Id);
  ASSERT_TRUE(schema);
  Build(p, *schema);
  AddComment(*schema);
  UndoStack undo;
  struct Case {
    const char* what;
    std::function<void(TProject&)> action;
    bool layoutOnly;
  };
  const Case cases[] = {
      {"a comment moved", [](TProject& q) { q.Schemas.Items[0].Comments.at(0).Left += 8; }, true},
      {"a comment added", [](TProject& q) { q.Schemas.Items[0].Comments.emplace_back(); }, true},
      // Membership of groups follows the schemas and their names.
      {"renamed", [](TProject& q) { q.Schemas.Items[0].Alias += "2"; }, false},
      {"removed", [](TProject& q) { q.Schemas.RemoveAt(0); }, false},
      {"a comment moved and a group renamed",
       [](TProject& q) {
         q.Schemas.Items[0].Comments.at(0).Left += 8;
         q.Groups.items.at(0).Name += "2";
       },
       false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(RecordStep(undo, p, c.what, [&] { c.action(p); })) << c.what;
    EXPECT_EQ(undo.LastChange().layoutOnly, c.layoutOnly) << c.what;
    undo.Undo(p);
    EXPECT_EQ(undo.LastChange().layoutOnly, c.layoutOnly) << c.what;
  }
}

TEST(Undo, TheSavedStateFollowsTheStack) {
  TProject p;
  test::BuildRichProject(p);
  UndoStack undo(3);
  EXPECT_TRUE(undo.AtSavedState());
  auto rename = [&](const char* n) { RecordStep(undo, p, n, [&] { p.Edit(0)->Name = n; }); };
  rename("a");
  EXPECT_FALSE(undo.AtSavedState());
  undo.Undo(p);
  EXPECT_TRUE(undo.AtSavedState());  // back to what the file holds
  undo.Redo(p);
  undo.MarkSaved();
  rename("b");
  undo.Undo(p);
  EXPECT_TRUE(undo.AtSavedState());
  undo.Undo(p);
  EXPECT_FALSE(undo.AtSavedState());
  rename("c");  // drops "a" and "b" as redo steps: the saved state is gone
  EXPECT_FALSE(undo.CanRedo());
  undo.Undo(p);
  EXPECT_FALSE(undo.AtSavedState());

  // The oldest steps go beyond the capacity.
  undo.Clear();
  for (const char* n : {"1", "2", "3", "4"}) rename(n);
  EXPECT_EQ(undo.Count(), 3u);
  while (undo.Undo(p)) {
  }
  EXPECT_EQ(p.Dev(0)->Name, "1");
  EXPECT_FALSE(undo.AtSavedState());  // the saved state was dropped with step "1"
}

TEST(Undo, TheSavesRenumberingIsUndoneWithTheLastStep) {
  TProject p;
  test::BuildRichProject(p);
  test::TempDir dir;
  ASSERT_TRUE(SaveProject(p, dir / "p.ziv").ok);
  const std::string before = Saved(p);
  UndoStack undo;
  undo.MarkSaved();
  // Removing a block leaves a gap in the processing order; the save closes it.
  ASSERT_TRUE(RecordStep(undo, p, "remove", [&] { RemoveBlock(p, FirstOfType(p, "TRIG")); }));
  undo.BeginAmend(p);
  ASSERT_TRUE(SaveProject(p, dir / "p.ziv").ok);
  EXPECT_TRUE(undo.Commit());
  undo.MarkSaved();
  EXPECT_EQ(undo.Count(), 1u);
  undo.Undo(p);
  std::string now = Saved(p);
  // The ProgId of the second save stays out of the comparison.
  EXPECT_EQ(now.substr(0, now.find("%PROGID")), before.substr(0, before.find("%PROGID")));
}

TEST(Undo, ClonesOfEveryTypeHoldTheSameData) {
  TProject p;
  test::BuildRichProject(p);
  for (const TBaseDevice* d : p.Blocks()) {
    if (!d) continue;
    auto c = CloneBlock(*d);
    ASSERT_TRUE(c) << d->DevType;
    EXPECT_TRUE(SameBlock(*c, *d)) << d->DevType;
    std::string a, b;
    d->WriteText(a);
    c->WriteText(b);
    EXPECT_EQ(a, b) << d->DevType;
  }
}

}  // namespace
}  // namespace mv
