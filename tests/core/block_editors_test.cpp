// The step editors of the sequencers, the REFA editor and the parameter
// dialogs: what they open on and what their OK writes into the project.
#include <gtest/gtest.h>

#include "EditUtil.h"
#include "ModelUtil.h"
#include "blocks/DevRefa.h"
#include "blocks/DevSeq.h"
#include "blocks/ListCommands.h"
#include "blocks/ParamDialogs.h"
#include "blocks/RefaEditor.h"
#include "blocks/SeqEditor.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::Add;
using test::Body;
using test::ChangeWatch;

template <class F>
EditResult Recorded(TProject& p, F f) {
  ChangeWatch w(p);
  EditResult r = f();
  EXPECT_EQ(w.Unannounced(), std::vector<unsigned>{});
  return r;
}

std::string Ref(const TProject& p, const TBaseDevice* d, size_t comp = 0) {
  const TDevComp& c = p.Dev(d->Addr)->Comps[comp];
  return c.IsEmptyRef() ? "empty" : Hex4(c.RefAddr) + "." + DecStr(c.RefNum) + (c.Invertor ? "~" : "");
}

TBaseDevice* Trig(TProject& p, const std::string& name, uint16_t addr = kRefEmpty, uint8_t num = 0) {
  TBaseDevice* t = Add(p, "TRIG", name);
  t->Comps[0].RefAddr = addr;
  t->Comps[0].RefNum = num;
  return t;
}

TEST(SeqEditor, OkRewiresConsumersToTheirStepsPlaces) {
  TProject p;
  auto* seq = static_cast<TDevSeq*>(Add(p, "SEQ", "Маршрут"));
  seq->Steps = {{5, 10, 0}, {0, 0, 7}, {1, 2, 3}};
  TBaseDevice* a = Trig(p, "A", seq->Addr, 16);
  TBaseDevice* b = Trig(p, "B", seq->Addr, 17);
  TBaseDevice* c = Trig(p, "C", seq->Addr, 18);
  a->Comps[0].Invertor = 1;
  TBaseDevice* unseen = Trig(p, "D", seq->Addr, 40);  // a step output beyond the table
  TBaseDevice* other = Trig(p, "E", seq->Addr, 3);    // no step output at all
  auto e = SeqEditor::Open(p, seq->Addr);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Caption(), "Редактор устройства SEQ");
  ASSERT_EQ(e->Steps().size(), 3u);
  EXPECT_EQ(e->OutputsText(p, 0), "A; ");
  EXPECT_EQ(e->InputRows(p, 1).at(0).text, "TRIG.B.Set");
  // Swap the first two steps, delete the third, connect E's reset to step 1.
  EXPECT_TRUE(e->MoveStep(0, 1));
  EXPECT_FALSE(e->MoveStep(2, 1));  // nothing at either end
  EXPECT_FALSE(e->MoveStep(0, -1));
  EXPECT_EQ(e->DeleteStep(2), 1);
  EXPECT_TRUE(e->Connect(p, 1, {other->Addr, 1}).changed);
  EXPECT_TRUE(e->Connect(p, 0, {other->Addr, 1}).changed);  // an input follows one step only
  EXPECT_EQ(e->OutputsText(p, 1), "A; ");
  EXPECT_TRUE(Recorded(p, [&] { return e->Apply(p); }).changed);
  EXPECT_EQ(seq->Steps, (std::vector<SeqStep>{{0, 0, 7}, {5, 10, 0}}));
  EXPECT_EQ(Ref(p, a), Hex4(seq->Addr) + ".17~");  // the inverter stays
  EXPECT_EQ(Ref(p, b), Hex4(seq->Addr) + ".16");
  EXPECT_EQ(Ref(p, c), "empty");                    // its step was deleted
  EXPECT_EQ(Ref(p, unseen), Hex4(seq->Addr) + ".40");
  EXPECT_EQ(Ref(p, other), Hex4(seq->Addr) + ".3");
  EXPECT_EQ(Ref(p, other, 1), Hex4(seq->Addr) + ".16");
  // OK again without changes changes nothing.
  auto again = SeqEditor::Open(p, seq->Addr);
  EXPECT_FALSE(Recorded(p, [&] { return again->Apply(p); }).changed);
  // Export: index, the times, the blocks of the step.
  EXPECT_EQ(again->ExportText(p), "  0).   0   0   7  -  B; E; \r\n  1).   5  10   0  -  A; \r\n");
}

TEST(SeqEditor, StepTimesAndLimits) {
  TProject p;
  auto* seq = static_cast<TDevSeq*>(Add(p, "SEQ"));
  auto* seqd = static_cast<TDevSeqD*>(Add(p, "SEQD"));
  struct Case {
    const TBaseDevice* block;
    size_t most;
    const char* field;  // named by a refused time
  } cases[] = {{seq, 128, "TimeStop2"}, {seqd, 190, "Стоп"}};
  for (const auto& c : cases) {
    auto e = SeqEditor::Open(p, c.block->Addr);
    ASSERT_TRUE(e);
    std::vector<std::string> times(e->TimeCount(), "65535");
    for (size_t k = 0; k < c.most; ++k) ASSERT_TRUE(e->SetStep(-1, times).changed);
    EditResult over = e->SetStep(-1, times);  // a step beyond has no output
    EXPECT_TRUE(over.refused);
    EXPECT_EQ(e->Steps().size(), c.most);
    std::vector<std::string> bad(e->TimeCount(), "1");
    bad.back() = "65536";
    EditResult r = e->SetStep(0, bad);
    EXPECT_TRUE(r.refused);
    EXPECT_NE(r.message.find(c.field), std::string::npos) << r.message;
    EXPECT_EQ(e->Steps()[0].times[0], 65535);
  }
  for (const char* text : {"", "-1", "1.5", "70000", "12a", " 7 "})
    EXPECT_EQ(ParseStepTime(text).has_value(), std::string(text) == " 7 ") << text;
  // SEQD counts its steps from the number of Out000.
  TBaseDevice* t = Trig(p, "x");
  auto e = SeqEditor::Open(p, seqd->Addr);
  e->SetStep(-1, {"1", "2"});
  e->Connect(p, 0, {t->Addr, 0});
  Recorded(p, [&] { return e->Apply(p); });
  EXPECT_EQ(Ref(p, t), Hex4(seqd->Addr) + ".66");
  EXPECT_NE(Body(*seqd).find("#1\r\n1 2\r\n"), std::string::npos);
}

TEST(SeqEditor, SeqaKeepsTimesInVariableBlocksAndDrivesThroughDcd) {
  TProject p;
  TBaseDevice* seqa = Add(p, "SEQA");
  TBaseDevice* starts = Add(p, "BYTE", "Старты");
  TBaseDevice* stops = Add(p, "WORD", "Остановы");
  seqa->Comps[static_cast<size_t>(seqa->FindComp("StartTimeSet"))].RefAddr = starts->Addr;
  seqa->Comps[static_cast<size_t>(seqa->FindComp("StopTimeSet"))].RefAddr = stops->Addr;
  seqa->Comps[static_cast<size_t>(seqa->FindComp("QntWork"))].Value = "3";
  seqa->Comps[static_cast<size_t>(seqa->FindComp("DefStopTime"))].Value = "9";
  for (int k = 0; k < 2; ++k) {
    RunListCommand(p, starts->Addr, ListCmd::AddVariable, -1);
    RunListCommand(p, stops->Addr, ListCmd::AddVariable, -1);
  }
  p.Edit(starts->Addr)->Comps[1].Value = "30";
  // Without a DCD on CntWork only the times can be edited.
  auto e = SeqEditor::Open(p, seqa->Addr);
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->CanConnect());
  EXPECT_FALSE(e->Notice().empty());
  ASSERT_EQ(e->Steps().size(), 3u);
  EXPECT_EQ(e->Steps()[1].times, (std::array<uint16_t, 3>{30, 0, 0}));
  EXPECT_EQ(e->Steps()[2].times, (std::array<uint16_t, 3>{0, 9, 0}));  // no variable: the default
  TBaseDevice* t = Trig(p, "x");
  EXPECT_TRUE(e->Connect(p, 0, {t->Addr, 0}).refused);
  // With the DCD: step i drives its output i + 1.
  TBaseDevice* dcd = Add(p, "DCD");
  dcd->Comps[0].RefAddr = seqa->Addr;
  dcd->Comps[0].RefNum = static_cast<uint8_t>(seqa->Comps[static_cast<size_t>(seqa->FindComp("CntWork"))].Num);
  TBaseDevice* zero = Trig(p, "y", dcd->Addr, 0);
  e = SeqEditor::Open(p, seqa->Addr);
  ASSERT_TRUE(e->CanConnect());
  e->SetStep(-1, {"3", "4"});
  ASSERT_TRUE(e->Connect(p, 3, {t->Addr, 0}).changed);
  EXPECT_TRUE(Recorded(p, [&] { return e->Apply(p); }).changed);
  // The stop block with two variables gets two more for steps 2 and 3.
  ASSERT_EQ(p.Dev(stops->Addr)->CompCount(), 4u);
  EXPECT_EQ(p.Dev(stops->Addr)->Comps[2].Value, "9");
  EXPECT_EQ(p.Dev(stops->Addr)->Comps[3].Value, "4");
  EXPECT_EQ(p.Dev(starts->Addr)->Comps[1].Value, "30");
  EXPECT_EQ(p.Dev(starts->Addr)->Comps[3].Value, "3");
  EXPECT_EQ(seqa->Comps[static_cast<size_t>(seqa->FindComp("QntWork"))].Value, "4");
  EXPECT_EQ(Ref(p, t), Hex4(dcd->Addr) + ".4");
  EXPECT_EQ(Ref(p, zero), Hex4(dcd->Addr) + ".0");  // output 0 is no step
  // The table opens again as it was left.
  auto back = SeqEditor::Open(p, seqa->Addr);
  ASSERT_EQ(back->Steps().size(), 4u);
  EXPECT_EQ(back->OutputsText(p, 3), "x; ");
}

TEST(RefaEditor, OrderingAndTags) {
  RefaTable t;
  auto row = [](const char* name, bool in, bool out, const char* num) {
    RefaRow r;
    r.name = name;
    r.input = in;
    r.output = out;
    r.num = num;
    return r;
  };
  t.rows = {row("Speed", false, true, ""), row("Start", true, false, ""), row("Level", false, true, "5"),
            row("Mode", false, true, "")};
  t.Order();
  std::string got;
  for (const auto& r : t.rows) got += r.name + "=" + r.num + " ";
  EXPECT_EQ(got, "Start= Speed=0 Level=5 Mode=6 ");
  t.ClearNums();
  t.Order();
  EXPECT_EQ(t.rows[3].num, "2");
  // Rows: at most one empty row at the end, the only row is never removed.
  EXPECT_TRUE(t.AddRow());
  EXPECT_FALSE(t.AddRow());
  t.DeleteAll();
  t.DeleteRow(0);
  EXPECT_EQ(t.rows.size(), 1u);
  // The header click sets every row to the opposite of the selected row's box.
  t.rows = {row("a", true, false, ""), row("b", false, true, "")};
  t.ToggleColumn(1, 0);
  EXPECT_FALSE(t.rows[0].input || t.rows[1].input);
  // Tags of the running system under the module name.
  t.moduleName = "plant";
  t.TagsFromList({"plant.level", "other.x", "plant.temp", "Plant.case"});
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[0].name + "," + t.rows[1].name, "level,temp");
  EXPECT_TRUE(t.rows[1].output && !t.rows[1].input && !t.rows[1].rw);
  t.moduleName = "a.b";
  t.TagsFromList({"a.b.c"});
  EXPECT_EQ(t.rows[0].name, "b.c");
  t.TagsFromList({});
  EXPECT_EQ(t.rows.size(), 1u);
}

TEST(RefaEditor, OkRebuildsTheComponents) {
  TProject p;
  TBaseDevice* refa = Add(p, "REFA", "Связь", "Link");
  // A new block opens with one empty row; OK leaves it without components.
  auto t = RefaTable::Open(p, refa->Addr);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->caption, "REFA Конфигуратор: Link/Связь");
  EXPECT_EQ(t->rows.size(), 1u);
  EXPECT_FALSE(Recorded(p, [&] { return ApplyRefaTable(p, refa->Addr, *t); }).changed);
  EXPECT_NE(Body(*refa).find("inpnum=0\r\noutnum=0\r\n"), std::string::npos);

  t->rows.clear();
  auto add = [&](const char* name, bool in, bool out, bool rw, const char* num) {
    t->rows.push_back({name, in, out, rw, num});
  };
  add("Cmd", true, false, false, "");
  add("Mode", true, true, false, "");
  for (const char* n : {"a", "b", "c", "d"}) add(n, false, true, false, "");
  t->moduleName = "plant";
  t->provider = 2;
  ASSERT_TRUE(Recorded(p, [&] { return ApplyRefaTable(p, refa->Addr, *t); }).changed);
  auto* r = static_cast<const TDevRefa*>(p.Dev(refa->Addr));
  EXPECT_EQ(r->LinkInputCount, 2);
  EXPECT_EQ(r->LinkOutputCount, 6);
  EXPECT_EQ(r->LinkModuleName, "plant");
  // An input and an output of one name: the output is a parameter.
  const TDevComp& mode = r->Comps[static_cast<size_t>(r->FindOutput(0))];
  EXPECT_EQ(mode.Name + "/" + DecStr(mode.Access) + "/" + DecStr(mode.Initiated), "Mode/0/1");
  const TDevComp& prov = r->Comps.back();
  EXPECT_EQ(prov.Name + "/" + DecStr(prov.Num) + "/" + DecStr(prov.Access), "channelProviderOut/5/0");
  EXPECT_EQ(r->Comps[3].Name + "/" + DecStr(r->Comps[3].Access), "a/2");  // a plain output is read-only
  // Reopening: one row for both, the provider chosen and not a row.
  auto again = RefaTable::Open(p, refa->Addr);
  EXPECT_EQ(again->provider, 2);
  ASSERT_EQ(again->rows.size(), 6u);
  EXPECT_TRUE(again->rows[1].input && again->rows[1].output && again->rows[1].rw);

  // What is kept: references (with the inverter) of inputs found by name,
  // values (and tags) of outputs found by name, references to numbers that remain.
  TDevRefa* w = static_cast<TDevRefa*>(p.Edit(refa->Addr));
  w->Comps[0].RefAddr = 7;
  w->Comps[0].Invertor = 1;
  int cOut = w->FindOutput(4);
  w->Comps[static_cast<size_t>(cOut)].Value = "42";
  w->Comps[static_cast<size_t>(cOut)].IsTag = 1;
  TBaseDevice* toA = Trig(p, "toA", refa->Addr, 1);  // a: number 1
  TBaseDevice* toD = Trig(p, "toD", refa->Addr, 4);  // d: number 4
  again = RefaTable::Open(p, refa->Addr);
  again->rows[2].name = "a2";  // renamed: its value is lost, its number stays
  again->rows.erase(again->rows.begin() + 4);  // c
  again->ClearNums();
  ASSERT_TRUE(Recorded(p, [&] { return ApplyRefaTable(p, refa->Addr, *again); }).changed);
  r = static_cast<const TDevRefa*>(p.Dev(refa->Addr));
  EXPECT_EQ(Ref(p, r, 0), "0007.0~");
  int d = r->FindComp("d");
  EXPECT_EQ(r->Comps[static_cast<size_t>(d)].Value, "42");
  EXPECT_EQ(r->Comps[static_cast<size_t>(d)].IsTag, 1);
  EXPECT_EQ(r->Comps[static_cast<size_t>(d)].Num, 3);
  EXPECT_EQ(Ref(p, toA), Hex4(refa->Addr) + ".1");
  EXPECT_EQ(Ref(p, toD), Hex4(refa->Addr) + ".4");  // number 4 is the provider now
  TBaseDevice* toGone = Trig(p, "toGone", refa->Addr, 9);
  again = RefaTable::Open(p, refa->Addr);
  Recorded(p, [&] { return ApplyRefaTable(p, refa->Addr, *again); });
  EXPECT_EQ(Ref(p, toGone), "empty");
}

// Also names the project file could not keep: a control byte is trimmed off
// by its reader, a NUL ends it (both found by fuzzing the command line's tables).
TEST(RefaEditor, OkRefusesNumbersThatWouldMoveReferencesAndNamesThatCannotBeKept) {
  TProject p;
  TBaseDevice* refa = Add(p, "REFA");
  struct Case {
    std::string nameA;
    const char* numA;
    const char* numB;
    const char* named;  // in the message
  } cases[] = {{"A", "3", "3", "A, B"},
               {"A", "256", "", "256"},
               {"A", "x1", "", "x1"},
               {"A", "-1", "", "-1"},
               {"A\x12", "1", "2", "Название A?: управляющий символ"},
               {std::string("A\0B", 3), "1", "2", "Название A?B: управляющий символ"}};
  for (const auto& c : cases) {
    auto t = RefaTable::Open(p, refa->Addr);
    t->rows = {{c.nameA, false, true, false, c.numA}, {"B", false, true, false, c.numB}};
    EditResult r = Recorded(p, [&] { return ApplyRefaTable(p, refa->Addr, *t); });
    EXPECT_TRUE(r.refused) << c.numA;
    EXPECT_FALSE(r.changed);
    EXPECT_NE(r.message.find(c.named), std::string::npos) << r.message;
    EXPECT_EQ(p.Dev(refa->Addr)->CompCount(), 0u);
  }
  // Blanks at the ends of a name go: the output's line is read back trimmed.
  auto t = RefaTable::Open(p, refa->Addr);
  t->rows = {{" Pump 1 ", false, true, false, "1"}};
  ASSERT_TRUE(Recorded(p, [&] { return ApplyRefaTable(p, refa->Addr, *t); }).changed);
  EXPECT_EQ(p.Dev(refa->Addr)->Comps.at(0).Name, "Pump 1");
  // A name longer than a name holds is cut first, so no blank is left at its
  // new end either (found by fuzzing).
  t = RefaTable::Open(p, refa->Addr);
  t->rows = {{std::string(127, 'a') + " b", false, true, false, "1"}};
  ASSERT_TRUE(Recorded(p, [&] { return ApplyRefaTable(p, refa->Addr, *t); }).changed);
  EXPECT_EQ(p.Dev(refa->Addr)->Comps.at(0).Name, std::string(127, 'a'));
}

TEST(ParamDialogs, OpenAndOk) {
  // OPER
  EXPECT_EQ(kOperCaptions[10], std::string("MOD"));
  EXPECT_EQ(OperDialogChoice(10), 10);
  EXPECT_EQ(OperDialogChoice(15), -1);
  // PLRKS: the boxes stand by their first channel, not by bit.
  auto boxes = PlrksDialogBoxes(9);
  EXPECT_EQ(boxes, (std::array<bool, 8>{true, true, false, false, false, false, false, false}));
  std::array<bool, 8> only5{};
  only5[4] = true;
  EXPECT_EQ(PlrksDialogValue(only5), 64);
  EXPECT_EQ(PlrksDialogValue(PlrksDialogBoxes(0xA5)), 0xA5);
  // RKSV blocking
  struct BlokCase {
    int value;
    bool blocked, one;
  } blok[] = {{0, false, false}, {1, true, false}, {3, true, true}, {5, true, false}};
  for (const auto& c : blok) {
    RksvBlok b = RksvBlokDialog(c.value);
    EXPECT_EQ(b.blocked, c.blocked) << c.value;
    EXPECT_EQ(b.one, c.one) << c.value;
  }
  EXPECT_EQ(RksvBlokValue({false, true}), 0);
  EXPECT_EQ(RksvBlokValue({true, true}), 3);
  // RKSV flags
  RksvFlags f = RksvFlagsDialog(1547);
  EXPECT_TRUE(f.trigger && f.current && f.scaling);
  EXPECT_EQ(f.x, 3);
  EXPECT_EQ(f.y, 2);
  EXPECT_EQ(RksvFlagsValue(f), 1547);
  f.scaling = false;
  EXPECT_EQ(RksvFlagsValue(f), 3);
  EXPECT_EQ(RksvFlagsDialog(4 * 5).x, 1);  // a zero field shows its least value
}

TEST(ParamDialogs, WhichDialogEachComponentGets) {
  TProject p;
  struct Case {
    const char* type;
    const char* comp;
    InitValueDialogKind kind;
  } cases[] = {
      {"OPER", "Oper", InitValueDialogKind::Oper},          {"OPER", "Output", InitValueDialogKind::None},
      {"PLRKS", "Maska", InitValueDialogKind::PlrksMaska},  {"PLRKS", "Divisor", InitValueDialogKind::Base},
      {"RKSV", "Blok", InitValueDialogKind::RksvBlok},      {"RKSV", "Flags", InitValueDialogKind::RksvFlags},
      {"RKSV", "Level", InitValueDialogKind::Base},         {"MCHA", "InpGroupLetter", InitValueDialogKind::None},
      {"MCHB", "Blok", InitValueDialogKind::Base},          {"TRIG", "Output", InitValueDialogKind::None},
  };
  for (const auto& c : cases) {
    TBaseDevice* d = Add(p, c.type);
    EXPECT_EQ(d->InitValueDialog(d->FindComp(c.comp)), c.kind) << c.type << " " << c.comp;
  }
  // OK stores through the project, and only a change counts.
  TBaseDevice* oper = Add(p, "OPER");
  size_t comp = static_cast<size_t>(oper->FindComp("Oper"));
  EXPECT_FALSE(Recorded(p, [&] { return StoreInitValue(p, oper->Addr, comp, 0); }).changed);
  EXPECT_TRUE(Recorded(p, [&] { return StoreInitValue(p, oper->Addr, comp, 10); }).changed);
  EXPECT_EQ(oper->Comps[comp].Value, "10");
  EXPECT_EQ(oper->Comps[comp].Name, "Oper");
}

}  // namespace
}  // namespace mv
