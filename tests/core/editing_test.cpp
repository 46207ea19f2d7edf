// The block editing commands, the tag dialog's rules and the project tables.
#include <gtest/gtest.h>

#include "ModelUtil.h"
#include "project/Editing.h"
#include "model/Groups.h"
#include "model/ProjectTables.h"
#include "model/TagSettings.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::Add;

// An inverter belongs to a block reference. Empty and constant inputs refuse to toggle it, and
// setting a constant drops it. A constant is shown as {FFFF.value} and an empty input as {7000.0}.
TEST(Editing, InputCommands) {
  TProject p;
  auto* a = Add(p, "TRIG", "A");
  auto* b = Add(p, "TRIG", "B");
  EXPECT_FALSE(ToggleInverter(*b, 0));  // an empty input has no inverter
  b->Comps[0].RefAddr = a->Addr;
  b->Comps[0].Invertor = 1;
  EXPECT_TRUE(SetInputConstant(*b, 0, 7));
  EXPECT_EQ(b->RefText(0), "{FFFF.7}");  // the inverter went with the reference
  EXPECT_FALSE(ToggleInverter(*b, 0));  // nor has a constant
  EXPECT_TRUE(SetInputEmpty(*b, 0));
  EXPECT_EQ(b->RefText(0), "{7000.0}");
}

// Turning a tag on takes its access from the output's access and fills the name
// TYPE_Block_Component. Turning it off keeps the name. RemoveAllTags clears the names as well,
// unlike ToggleTag.
TEST(Editing, TagCommands) {
  TProject p;
  auto* c = Add(p, "CNT", "Counter");
  size_t cnt = static_cast<size_t>(c->FindComp("Cnt"));       // access 0
  size_t limit = static_cast<size_t>(c->FindComp("Limit"));   // access 2
  EXPECT_TRUE(ToggleTag(*c, cnt));
  EXPECT_TRUE(c->Comps[cnt].IsTag);
  EXPECT_EQ(c->Comps[cnt].TagAccess, 0);  // read and write
  EXPECT_EQ(c->Comps[cnt].OpcTagName(), "CNT_Counter_Cnt");
  EXPECT_TRUE(ToggleTag(*c, cnt));  // off again: the name stays
  EXPECT_FALSE(c->Comps[cnt].IsTag);
  EXPECT_EQ(c->Comps[cnt].OpcTagName(), "CNT_Counter_Cnt");
  EXPECT_TRUE(ToggleTag(*c, limit));
  EXPECT_EQ(c->Comps[limit].TagAccess, 2);  // read only output: read only tag
  // ToggleSaveKind switches a kind on and off: the same kind twice leaves 0, and a different kind
  // replaces the current one. It refuses components that are not tags.
  EXPECT_TRUE(ToggleSaveKind(*c, limit, 1));
  EXPECT_TRUE(ToggleSaveKind(*c, limit, 1));
  EXPECT_EQ(c->Comps[limit].TagSaveable, 0);
  ToggleSaveKind(*c, limit, 2);
  ToggleSaveKind(*c, limit, 1);
  EXPECT_EQ(c->Comps[limit].TagSaveable, 1);
  EXPECT_FALSE(ToggleSaveKind(*c, cnt, 1));  // not a tag
  // FullTagSetup makes every variable a tag and sets TagExtType, shown here as 1 on Cnt.
  EXPECT_TRUE(FullTagSetup(*c));
  for (const auto& comp : c->Comps) {
    if (comp.IsVar) {
      EXPECT_TRUE(comp.IsTag);
    }
  }
  EXPECT_EQ(c->Comps[cnt].TagExtType, 1);
  EXPECT_TRUE(RemoveAllTags(*c));
  EXPECT_EQ(c->Comps[cnt].OpcTagName(), "");
}

// ApplyRules clears or disables fields that the component's access and the chosen options do not
// allow. For the output made write-only, read is cleared and write is disabled.
TEST(Editing, TagDialogRules) {
  TProject p;
  auto* c = Add(p, "CNT", "Counter");
  c->Comps[2].Access = 1;  // a write-only output
  TagDialogState s = TagDialogState::Open(c->Comps[2]);
  s.read = true;
  s.ApplyRules(1);
  EXPECT_FALSE(s.read);
  EXPECT_FALSE(s.writeEnabled);
  s = TagDialogState::Open(c->Comps[3]);
  s.read = s.write = true;
  s.save = 2;
  s.update = 2;
  s.ApplyRules(0);
  EXPECT_TRUE(s.saveEnabled);
  // Clearing read forces update back to 1 and save back to 0, and disables lower.
  s.read = false;  // clearing read
  s.ApplyRules(0);
  EXPECT_EQ(s.update, 1);  // "по запросу"
  EXPECT_EQ(s.save, 0);    // "не сохранять"
  EXPECT_FALSE(s.lowerEnabled);
  // A taken name is refused and nothing changes.
  ToggleTag(*c, 3);
  // The ToggleTag just above gives component 3 the name CNT_Counter_Limit. Apply compares names
  // case-insensitively, refuses a match, and on refusal leaves the component unchanged.
  TagDialogState t = TagDialogState::Open(c->Comps[5]);
  t.read = true;
  t.ApplyRules(0);
  t.name = "cnt_counter_limit";  // taken, compared ignoring case
  EXPECT_FALSE(t.Apply(p, *c, 5));
  EXPECT_FALSE(c->Comps[5].IsTag);
  t.name = "Free";
  EXPECT_TRUE(t.Apply(p, *c, 5));
  // With only read chosen, the applied tag is read-only (access 2).
  EXPECT_EQ(c->Comps[5].TagAccess, 2);
  EXPECT_STREQ(TagNameTakenMessage(), "Заданное имя тега уже существует либо недопустимо!");
}

TEST(Editing, TypeGroupCopies) {
  TProject p;
  auto* a = Add(p, "CNT", "A");
  auto* b = Add(p, "CNT", "B");
  auto* other = Add(p, "TRIG", "T");
  // Only blocks of the given type form the group, so the TRIG is left out.
  auto group = TypeGroup(p, {a->Addr, b->Addr, other->Addr}, "CNT");
  EXPECT_EQ(group.size(), 2u);
  a->Comps[4].Value = "0012";
  // The count includes the source block. The copied value is normalised, so "0012" arrives as
  // "12".
  EXPECT_EQ(CopyValueToGroup(p, group, *a, 4), 2u);
  EXPECT_EQ(b->Comps[4].Value, "12");
  a->Comps[0].RefAddr = other->Addr;
  a->Comps[0].RefNum = 0;
  b->Comps[0].Invertor = 1;
  // The reference address and number are copied, but each target keeps its own inverter.
  CopyRefToGroup(p, group, *a, 0);
  EXPECT_EQ(b->Comps[0].RefAddr, other->Addr);
  EXPECT_EQ(b->Comps[0].Invertor, 1);
  a->EnableTag(2, 0, 3, 2);
  a->Comps[2].SetTagMesPlace("Hall");
  // Tag settings are copied with a name rebuilt for the target block ("CNT_B_Cnt"), but the
  // message place is not copied.
  CopyTagSettingsToGroup(p, group, *a, 2);
  EXPECT_TRUE(b->Comps[2].IsTag);
  EXPECT_EQ(b->Comps[2].TagSaveable, 3);
  EXPECT_EQ(b->Comps[2].OpcTagName(), "CNT_B_Cnt");
  EXPECT_EQ(b->Comps[2].TagMesPlace(), "");  // the place is not copied
}

TEST(Editing, CorrectionCopyAndReferences) {
  TProject p;
  auto* z = Add(p, "ZDVH", "Valve", "PUMP1");
  // Names already matching the block's tag name give the "nothing to correct" report.
  EXPECT_EQ(CorrectTagNames(p, {z->Addr}).report, "Корректировать нечего.");
  z->TagName = "PUMP2";
  z->Comps[2].SetOpcTagName("hand_made");
  // After the block's TagName changes, every tag name built from it is rebuilt, including the
  // hand-made one, so three corrections are made. Each report row is the old name padded to a
  // column, then the new one.
  auto r = CorrectTagNames(p, {z->Addr});
  EXPECT_EQ(r.count, 3u);
  EXPECT_EQ(r.report.substr(0, 22), "Выполнено 3 коррекций:");
  EXPECT_NE(r.report.find("hand_made                          ZDVH_PUMP2_Blok\r\n"), std::string::npos) << r.report;

  // A copy takes the source's records (its tags, not the defaults) with fresh names.
  z->Comps[4].Value = "77";
  // The result is the new block's number, used below with Dev; a negative result would mean no
  // copy was made.
  int n = CopyBlock(p, *z, "Valve 2", "V2", "a;b", 0);
  ASSERT_GE(n, 0);
  auto* copy = p.Dev(static_cast<unsigned>(n));
  EXPECT_EQ(copy->Comps[4].Value, "77");
  EXPECT_EQ(copy->Comps[2].OpcTagName(), "ZDVH_V2_Blok");
  EXPECT_EQ(copy->GroupStr, "a;b");

  auto* t1 = Add(p, "TRIG", "T1");
  auto* t2 = Add(p, "TRIG", "T2");
  t1->Comps[0].RefAddr = z->Addr;
  t1->Comps[0].RefNum = 1;
  t2->Comps[1].RefAddr = z->Addr;
  t2->Comps[1].RefNum = 1;
  t2->Comps[1].Invertor = 1;
  // Lists every input that refers to output 1 of z, in block order, with the text Block\Input and
  // inv "~" when that input is inverted.
  auto refs = ReferringInputs(p, z->Addr, 1);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].text, "T1\\Set");
  EXPECT_EQ(refs[1].inv, "~");
}

TEST(Tables, SearchTagTableStatistics) {
  TProject p;
  Add(p, "ZDVA", "Main");
  Add(p, "ZDVB", "Second");
  Add(p, "TRIG", "zdv helper");
  Add(p, "TRIG", "Other");
  // "ZDV" finds ZDVA and ZDVB by type but not the block named "zdv helper", so the match is
  // case-sensitive.
  auto found = SearchBlocks(p, "ZDV");
  ASSERT_EQ(found.size(), 2u);  // the mask matches case-sensitively
  EXPECT_EQ(found[0].type, "ZDVA");
  EXPECT_EQ(SearchBlocks(p, "").size(), 0u);

  auto* b = Add(p, "PLCI", "Board");
  b->EnableTag(3, 2, 0, 0);
  b->EnableTag(5, 2, 0, 0);
  b->Comps[3].Value = "773";  // 3-05
  b->Comps[5].Value = "773";
  b->EnableTag(0, 2, 0, 0);
  // The "*" mask lists all three tags of the board. The address is the block number and the
  // component number, for example "0004.03" for component 3 of the fifth block.
  auto rows = TagTableRows(p, "*", false);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].value, "3-05");
  EXPECT_EQ(rows[1].address, "0004.03");
  // The two channels holding the same value are reported as equivalent.
  auto eq = EquivalentRows(rows);
  EXPECT_EQ(eq.size(), 2u);
  // Several masks joined by ";" are matched as alternatives.
  EXPECT_EQ(TagTableRows(p, "*.Chnl*;*.Channel*", false).size(), 3u);
  // Export rows start with the address and a type column padded to a fixed width.
  EXPECT_EQ(TagTableExport({rows[0]}).substr(0, 19), "0004.00  PLCI      ");

  // Statistics count blocks and tags, give per-type totals, and list blocks as TYPE.Name, all with
  // CRLF endings.
  std::string stats = ProjectStatistics(p);
  EXPECT_NE(stats.find("Количество лог.блоков: 5\r\n"), std::string::npos);
  EXPECT_NE(stats.find("Количество тегов: 3\r\n"), std::string::npos);
  EXPECT_NE(stats.find("PLCI = 3\r\n"), std::string::npos);
  EXPECT_NE(stats.find("  - TRIG.Other\r\n"), std::string::npos);
}

TEST(Tables, OrderMovesAndPickerLists) {
  std::vector<uint16_t> rows = {10, 11, 12, 13};
  std::vector<uint16_t> moved;
  // Checked rows keep their relative order and move in front of the row at the target index. The
  // moved list receives them. A move is refused when the target itself is checked or when nothing
  // is checked.
  EXPECT_TRUE(MoveCheckedBefore(rows, {false, false, true, true}, 0, &moved));
  EXPECT_EQ(rows, (std::vector<uint16_t>{12, 13, 10, 11}));
  EXPECT_EQ(moved, (std::vector<uint16_t>{12, 13}));
  EXPECT_FALSE(MoveCheckedBefore(rows, {true, false, false, false}, 0));  // the target is checked
  EXPECT_FALSE(MoveCheckedBefore(rows, {false, false, false, false}, 1));

  TProject p;
  auto* t = Add(p, "TRIG", "T");
  Add(p, "CNT", "C");
  // An empty mask matches nothing; masks take the form TYPE.Block.Output and several are joined by
  // ";".
  EXPECT_EQ(FilteredOutputs(p, "").size(), 0u);
  auto outs = FilteredOutputs(p, "*.Limit;TRIG.*");
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_EQ(outs[0].text, "CNT.C.Limit");
  EXPECT_EQ(ReadableOutputs(p, 1).size(), 4u);
  t->Comps[1].RefAddr = kRefConst;
  t->Comps[1].RefNum = 0x1F;
  // A constant input is shown as its value in hex without braces.
  EXPECT_EQ(InputRefText(p, 0, 1), "1F");
  EXPECT_EQ(FilteredInputs(p, "TRIG.*", true).size(), 1u);
  // Each "^" in the template is replaced by the given text.
  EXPECT_EQ(ApplyTemplate("MACH_^_Alarm", "12"), "MACH_12_Alarm");
}

}  // namespace
}  // namespace mv
