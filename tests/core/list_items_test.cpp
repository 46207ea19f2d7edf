// The extra items of the inputs and outputs lists: what each type offers,
// the limits, the positional delete rules and the references that follow.
#include <gtest/gtest.h>

#include "EditUtil.h"
#include "ModelUtil.h"
#include "blocks/DevImported.h"
#include "blocks/DevMcha.h"
#include "blocks/DevMdta.h"
#include "blocks/GenericTypes.h"
#include "blocks/ListCommands.h"
#include "project/Factory.h"
#include "text/Str.h"

namespace mv {
namespace {

using test::Add;
using test::Body;
using test::ChangeWatch;

// Runs an item as the window does and checks that every block it changed was
// taken for change through the project.
EditResult Item(TProject& p, const TBaseDevice* d, ListCmd command, int row = -1,
               std::vector<std::string> args = {}) {
  ChangeWatch w(p);
  EditResult r = RunListCommand(p, d->Addr, command, row, args);
  EXPECT_EQ(w.Unannounced(), std::vector<unsigned>{}) << ListCmdName(command);
  EXPECT_FALSE(r.changed && r.refused);
  return r;
}

// An input of a TRIG that refers to (addr, num).
TBaseDevice* Consumer(TProject& p, unsigned addr, unsigned num) {
  TBaseDevice* t = Add(p, "TRIG", "consumer");
  t->Comps[0].RefAddr = static_cast<uint16_t>(addr);
  t->Comps[0].RefNum = static_cast<uint8_t>(num);
  return t;
}
std::string RefOf(const TProject& p, const TBaseDevice* consumer) {
  const TDevComp& c = p.Dev(consumer->Addr)->Comps[0];
  return c.IsEmptyRef() ? "empty" : Hex4(c.RefAddr) + "." + DecStr(c.RefNum);
}

std::string Names(const TBaseDevice& d, size_t from = 0) {
  std::string s;
  for (size_t i = from; i < d.Comps.size(); ++i) s += (s.empty() ? "" : ",") + d.Comps[i].Name;
  return s;
}

TEST(ListItems, EveryTypeOffersItsItems) {
  struct Case {
    const char* type;
    bool outputs;
    const char* items;  // caption (shortcut) ... as the menu shows them
  } cases[] = {
      {"AND", false, "Добавить вход(Ins) Удалить вход(Del) Сортировать()"},
      {"ALM", false, "Добавить вход(Ins) Удалить вход(Del) Сортировать()"},
      {"MACH", false, "Добавить вход(Ins) Удалить вход(Del)"},
      {"SCN", false, "Добавить вход(Ins) Удалить вход(Del)"},
      {"TRAD", false, "Добавить вход Enable (AND)(Ins) Удалить вход Enable (AND)(Del)"},
      {"MCZSN", false, "Добавить вход InpStop(Ins) Удалить вход InpStop(Del)"},
      {"MCTL", false, "Добавить группу входов(Ins) Удалить группу входов(Del)"},
      {"MCHB", false,
       "Добавить TrigRes(Shift+Ins) Добавить Suspend(Ctrl+Ins) Добавить Input(Ins) Изменить текущую группу для "
       "Input(Ctrl+A) Добавить Input в следующей группе(Ctrl+Shift+Ins) Удалить вход(Del)"},
      {"PTBL", false, "Добавить вход(Ins) Удалить вход(Del) Установить текст входа(Alt+V)"},
      {"WORD", true,
       "Добавить переменную(Ins) Удалить переменную(Del) Название(Alt+V) Переместить вверх(Shift+Q) Переместить "
       "вниз(Shift+A)"},
      {"MNET", true, "Добавить переменную(Ins) Удалить переменную(Del) Название(Alt+V)"},
      {"SCN", true, "Переименовать(Alt+V) Имя по шаблону на Input`e(Alt+T)"},
      {"LCD", true, "Название(Alt+V)"},
      {"MDBR", true, "Название(Alt+V)"},
      {"MDTA", true, "Transform(Alt+V)"},
      {"TAGA", true, "Внешний тег(Alt+V)"},
      {"REFA", true, "Редактор входов/выходов(Alt+V)"},
      {"SEQA", true, "Редактор(Alt+V)"},
      {"TRIG", false, ""},
  };
  TProject p;
  for (const auto& c : cases) {
    TBaseDevice* d = Add(p, c.type);
    ListContent lc = c.outputs ? d->ShowOutputs(false) : d->ShowInputs();
    std::string items;
    for (const auto& it : lc.extra) {
      if (it.caption == "-") continue;
      items += (items.empty() ? "" : " ") + it.caption + "(" + it.shortcut + ")";
      auto found = FindListItem(*d, it.command);
      ASSERT_TRUE(found) << c.type << " " << ListCmdName(it.command);
      EXPECT_EQ(found->side, c.outputs ? ListSide::Outputs : ListSide::Inputs) << c.type << " " << ListCmdName(it.command);
    }
    EXPECT_EQ(items, c.items) << c.type;
    if (!lc.extra.empty()) {
      EXPECT_EQ(lc.extra[0].caption, "-") << c.type;
    }
  }
  // An item the type does not have is refused and changes nothing.
  TBaseDevice* trig = Add(p, "TRIG");
  EditResult r = Item(p, trig, ListCmd::AddInput);
  EXPECT_TRUE(r.refused);
  EXPECT_FALSE(FindListItem(*trig, ListCmd::AddInput));
}

TEST(ListItems, AddingStopsAtTheTypesLimit) {
  struct Case {
    const char* type;
    ListCmd command;
    size_t most;  // components once the limit is reached
  } cases[] = {
      {"AND", ListCmd::AddInput, 258},   {"SWCH", ListCmd::AddInput, 258},     {"TRAD", ListCmd::AddInput, 258},
      {"MACH", ListCmd::AddInput, 266},  {"ZDVC", ListCmd::AddInput, 267},     {"MCZSN", ListCmd::AddInput, 279},
      {"MCTL", ListCmd::AddInput, 258},  {"ZDVT", ListCmd::AddInput, 8 + 3 * 64}, {"SCN", ListCmd::AddInput, 2 + 2 * 128},
      {"MASKA", ListCmd::AddInput, 2 + 2 * 64}, {"PTBL", ListCmd::AddTextInput, 7 + 255}, {"BIT", ListCmd::AddVariable, 256},
      {"MNET", ListCmd::AddVariable, 256}, {"IMPT", ListCmd::AddVariable, 256}, {"MCHA", ListCmd::AddTrigRes, 258},
      {"MCHB", ListCmd::AddInput, 258},
  };
  for (const auto& c : cases) {
    TProject p;
    TBaseDevice* d = Add(p, c.type);
    size_t guard = 0;
    EditResult r;
    do r = RunListCommand(p, d->Addr, c.command, -1);
    while (r.changed && ++guard < 400);
    EXPECT_TRUE(r.refused) << c.type;
    EXPECT_FALSE(r.message.empty()) << c.type;
    EXPECT_EQ(p.Dev(d->Addr)->CompCount(), c.most) << c.type;
    // What the limit allowed still reads back whole.
    EXPECT_EQ(test::ReadFromBody(p, c.type, Body(*p.Dev(d->Addr)), 5)->CompCount(), c.most) << c.type;
  }
}

TEST(ListItems, PositionalDeleteKeepsNamesInPlace) {
  TProject p;
  // AND: references move down, the names stay where they are.
  TBaseDevice* a = Add(p, "AND");
  Item(p, a, ListCmd::AddInput);
  for (int i = 0; i < 3; ++i) a->Comps[1 + i].RefAddr = static_cast<uint16_t>(7 + i);
  EXPECT_TRUE(Item(p, a, ListCmd::DeleteInput, 0).changed);
  EXPECT_EQ(Names(*a, 1), "Input 00,Input 01");
  EXPECT_EQ(a->Comps[1].RefAddr, 8);
  EXPECT_EQ(a->Comps[2].RefAddr, 9);
  // MCTL: the group of the selected row goes, the group names stay gapless.
  TBaseDevice* m = Add(p, "MCTL");
  for (int g = 0; g < 3; ++g) Item(p, m, ListCmd::AddInput);
  for (int g = 0; g < 3; ++g) m->Comps[3 + 3 * g].RefAddr = static_cast<uint16_t>(20 + g);
  EXPECT_TRUE(Item(p, m, ListCmd::DeleteInput, 4).changed);  // "Start" of the second group
  EXPECT_EQ(Names(*m, 3), "Enable 00,Start,Stop,Enable 01,Start,Stop");
  EXPECT_EQ(m->Comps[6].RefAddr, 22);
  // Fixed inputs are never deleted; no selection does nothing.
  struct Fixed {
    const char* type;
    int lastFixedRow;
  } fixed[] = {{"ALM", 0}, {"SWCH", 0}, {"TRAD", 1}, {"MACH", 2}, {"ZDVC", 2}, {"MCZSN", 7}, {"ZDVT", 0}};
  for (const auto& f : fixed) {
    TBaseDevice* d = Add(p, f.type);
    Item(p, d, ListCmd::AddInput);
    size_t before = d->CompCount();
    for (int row = -1; row <= f.lastFixedRow; ++row) EXPECT_FALSE(Item(p, d, ListCmd::DeleteInput, row).changed) << f.type;
    EXPECT_EQ(d->CompCount(), before);
    EXPECT_TRUE(Item(p, d, ListCmd::DeleteInput, f.lastFixedRow + 1).changed) << f.type;
  }
}

TEST(ListItems, SortOrdersReferencesAndKeepsNamesInPlace) {
  TProject p;
  TBaseDevice* b = Add(p, "TRIG", "beta");
  TBaseDevice* a = Add(p, "TRIG", "Alpha");
  TBaseDevice* alm = Add(p, "ALM");
  Item(p, alm, ListCmd::AddInput);
  // Reset, then inputs to beta, to nothing, to Alpha.
  alm->Comps[1].RefAddr = b->Addr;
  alm->Comps[2].RefAddr = b->Addr;
  alm->Comps[4].RefAddr = a->Addr;
  alm->Comps[4].Invertor = 1;
  EXPECT_TRUE(Item(p, alm, ListCmd::SortInputs).changed);
  // Sources by name without regard to case; an input without a source sorts by " " + its index.
  EXPECT_EQ(Names(*alm, 1), "Reset,Input 01,Input 02,Input 03");
  EXPECT_EQ(alm->Comps[1].RefAddr, b->Addr);  // the fixed input stays
  EXPECT_EQ(alm->Comps[2].RefAddr, kRefEmpty);
  EXPECT_EQ(alm->Comps[3].RefAddr, a->Addr);
  EXPECT_EQ(alm->Comps[3].Invertor, 1);
  EXPECT_EQ(alm->Comps[4].RefAddr, b->Addr);
  EXPECT_FALSE(Item(p, alm, ListCmd::SortInputs).changed);
}

TEST(ListItems, DeletedConditionsAndGroupsRenumberAndReferencesFollow) {
  // SCN, MASKA and ZDVT store no gaps in their bodies: the later pairs or
  // groups take the numbers of their new places, and the references follow.
  struct Case {
    const char* type;
    int deleteRow;      // inputs list row of the second pair or group
    unsigned second, third;  // output numbers of the second and third group's first output
    const char* names;  // after the delete
  } cases[] = {
      {"SCN", 1, 3, 4, "Input_00,Value_00,Input_01,Мой уровень"},
      {"MASKA", 1, 3, 4, "Input0,Value0,Input1,Value1"},
      {"ZDVT", 2, 9, 11, "Dir1,Chnl1Out,Chnl1In,Dir2,Chnl2Out,Chnl2In"},
  };
  for (const auto& c : cases) {
    TProject p;
    TBaseDevice* d = Add(p, c.type);
    size_t fixed = d->CompCount();
    for (int g = 0; g < 3; ++g) Item(p, d, ListCmd::AddInput);
    if (std::string(c.type) == "SCN") d->Comps[fixed + 5].Name = "Мой уровень";  // a value renamed by hand
    TBaseDevice* toSecond = Consumer(p, d->Addr, c.second);
    TBaseDevice* toThird = Consumer(p, d->Addr, c.third);
    EXPECT_TRUE(Item(p, d, ListCmd::DeleteInput, c.deleteRow).changed) << c.type;
    EXPECT_EQ(Names(*p.Dev(d->Addr), fixed), c.names) << c.type;
    EXPECT_EQ(RefOf(p, toSecond), "empty") << c.type;
    EXPECT_EQ(RefOf(p, toThird), Hex4(d->Addr) + "." + DecStr(c.second)) << c.type;
    // The body reads back as the block is now.
    TBaseDevice* back = test::ReadFromBody(p, c.type, Body(*p.Dev(d->Addr)), 40);
    EXPECT_EQ(Names(*back, fixed), c.names) << c.type;
    EXPECT_EQ(back->Comps.back().Num, p.Dev(d->Addr)->Comps.back().Num) << c.type;
  }
}

TEST(ListItems, VariablesMoveWithTheirReferences) {
  TProject p;
  TBaseDevice* b = Add(p, "BYTE");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Item(p, b, ListCmd::AddVariable).row, i);
  EXPECT_EQ(Names(*b), "Var 00,Var 01,Var 02,Var 03");
  TBaseDevice* r0 = Consumer(p, b->Addr, 0);
  TBaseDevice* r1 = Consumer(p, b->Addr, 1);
  TBaseDevice* r3 = Consumer(p, b->Addr, 3);
  // Up: variable 1 becomes 0 and the selection follows it.
  EditResult up = Item(p, b, ListCmd::MoveUp, 1);
  EXPECT_EQ(up.row, 0);
  EXPECT_EQ(Names(*b), "Var 01,Var 00,Var 02,Var 03");
  EXPECT_EQ(RefOf(p, r1), Hex4(b->Addr) + ".0");
  EXPECT_EQ(RefOf(p, r0), Hex4(b->Addr) + ".1");
  EXPECT_FALSE(Item(p, b, ListCmd::MoveUp, 0).changed);  // nothing at either end
  EXPECT_FALSE(Item(p, b, ListCmd::MoveDown, 3).changed);
  // Delete: later variables move up, their references with them.
  EXPECT_TRUE(Item(p, b, ListCmd::DeleteVariable, 0).changed);
  EXPECT_EQ(Names(*b), "Var 00,Var 02,Var 03");
  EXPECT_EQ(b->Comps[2].Num, 2);
  EXPECT_EQ(RefOf(p, r1), "empty");
  EXPECT_EQ(RefOf(p, r0), Hex4(b->Addr) + ".0");
  EXPECT_EQ(RefOf(p, r3), Hex4(b->Addr) + ".2");
  // Rename: the query, the answer as typed, no line breaks.
  ListQuery q = QueryListItem(p, b->Addr, ListCmd::Rename, 1);
  EXPECT_TRUE(q.applies);
  EXPECT_EQ(q.caption, "Переименование переменной");
  EXPECT_EQ(q.text, "Var 02");
  EXPECT_TRUE(Item(p, b, ListCmd::Rename, 1, {"Уровень"}).changed);
  EXPECT_FALSE(Item(p, b, ListCmd::Rename, 1, {"Уровень"}).changed);
  EXPECT_TRUE(Item(p, b, ListCmd::Rename, 1, {"a\r\nb"}).refused);
  EXPECT_TRUE(Item(p, b, ListCmd::Rename, 2, {""}).changed);  // an empty answer is a name too
  EXPECT_EQ(Body(*b), "#3\r\n(\r\n0 //Var 00\r\n0 //Уровень\r\n0 //\r\n)\r\n");
}

TEST(ListItems, ImportedVariables) {
  TProject p;
  // MNET: the later variables move up, numbers and references one lower.
  TBaseDevice* m = Add(p, "MNET");
  for (int i = 0; i < 3; ++i) Item(p, m, ListCmd::AddVariable);
  EXPECT_EQ(m->Comps[11].Name, "00:0000.00");
  for (int i = 0; i < 3; ++i) m->Comps[11 + i].Name = "00:0000.0" + DecStr(i);
  TBaseDevice* to12 = Consumer(p, m->Addr, 12);
  TBaseDevice* to13 = Consumer(p, m->Addr, 13);
  int row12 = CompToRow(*m, ListSide::Outputs, 12);
  EXPECT_FALSE(Item(p, m, ListCmd::DeleteVariable, 0).changed);  // a fixed component
  EXPECT_TRUE(Item(p, m, ListCmd::DeleteVariable, row12).changed);
  EXPECT_EQ(Names(*m, 11), "00:0000.00,00:0000.02");
  EXPECT_EQ(m->Comps[12].Num, 12);
  EXPECT_EQ(RefOf(p, to12), "empty");
  EXPECT_EQ(RefOf(p, to13), Hex4(m->Addr) + ".12");
  // IMPT: the last variable takes the deleted one's place and number.
  TBaseDevice* i = Add(p, "IMPT");
  for (int k = 0; k < 3; ++k) Item(p, i, ListCmd::AddVariable);
  for (int k = 0; k < 3; ++k) i->Comps[5 + k].Name = "0000.0" + DecStr(5 + k);
  TBaseDevice* to5 = Consumer(p, i->Addr, 5);
  TBaseDevice* to6 = Consumer(p, i->Addr, 6);
  TBaseDevice* to7 = Consumer(p, i->Addr, 7);
  EXPECT_TRUE(Item(p, i, ListCmd::DeleteVariable, CompToRow(*i, ListSide::Outputs, 5)).changed);
  EXPECT_EQ(Names(*i, 5), "0000.07,0000.06");
  EXPECT_EQ(i->Comps[5].Num, 5);
  EXPECT_EQ(RefOf(p, to5), "empty");
  EXPECT_EQ(RefOf(p, to6), Hex4(i->Addr) + ".6");
  EXPECT_EQ(RefOf(p, to7), Hex4(i->Addr) + ".5");

  // The dialogs' fields and the names they build.
  MnetVarFields mf{"1", "20", "3", "pump"};
  std::string name;
  EXPECT_FALSE(MnetVarName(mf, name));
  EXPECT_EQ(name, "01:0020.03 pump");
  MnetVarFields back = OpenMnetVar(name);
  EXPECT_EQ(back.network + "|" + back.address + "|" + back.number + "|" + back.comment, "01|0020|03|pump");
  EXPECT_TRUE(MnetVarName({"100", "0", "0", ""}, name));  // the name keeps two digits for it
  EXPECT_EQ(ImptVarName({"2a", "3", "  "}), "002A.03");
  // A comment of 13 to 16 characters opens whole, so OK does not cut it.
  EXPECT_EQ(ImptVarName(OpenImptVar("0020.03 sixteen-chars-x")), "0020.03 sixteen-chars-x");
  // "Название" asks with the dialog and stores the name the dialog would make.
  int row5 = CompToRow(*i, ListSide::Outputs, 5);
  ListQuery q = QueryListItem(p, i->Addr, ListCmd::Rename, row5);
  EXPECT_TRUE(q.applies);
  EXPECT_EQ(q.text, "0000.07");
  EXPECT_FALSE(QueryListItem(p, i->Addr, ListCmd::Rename, 0).applies);
  EXPECT_EQ(FindListItem(*i, ListCmd::Rename)->item.ask, ListAsk::ImptVariable);
  EXPECT_TRUE(Item(p, i, ListCmd::Rename, row5, {"0012.03   pump  "}).changed);
  EXPECT_EQ(i->Comps[5].Name, "0012.03 pump");
  EXPECT_EQ(Body(*i).substr(Body(*i).find("#")), "#2\r\n{0012.03}// pump\r\n{0000.06}//\r\n");
}

TEST(ListItems, MachineInputRuns) {
  TProject p;
  TDevMcha* m = static_cast<TDevMcha*>(Add(p, "MCHA"));
  Item(p, m, ListCmd::AddTrigRes);
  Item(p, m, ListCmd::AddSuspend);
  Item(p, m, ListCmd::AddInput);
  // A TrigRes goes after the last TrigRes, before Suspend.
  EXPECT_EQ(Item(p, m, ListCmd::AddTrigRes).comp, 16);
  EXPECT_EQ(Names(*m, 15), "TrigRes,TrigRes,Suspend,InputA");
  EXPECT_EQ(Item(p, m, ListCmd::AddInputNextGroup).comp, 19);
  EXPECT_EQ(Names(*m, 15), "TrigRes,TrigRes,Suspend,InputA,InputB");
  // The group letter: the first character, upper-cased; anything else changes nothing.
  ListQuery q = QueryListItem(p, m->Addr, ListCmd::ChangeGroup, -1);
  EXPECT_EQ(q.caption, "Символ для группы входов Input");
  EXPECT_EQ(q.text, "B");
  EXPECT_FALSE(Item(p, m, ListCmd::ChangeGroup, -1, {"7"}).changed);
  EXPECT_TRUE(Item(p, m, ListCmd::ChangeGroup, -1, {" a"}).changed);
  Item(p, m, ListCmd::AddInput);  // sorted into the Input run by name
  EXPECT_EQ(Names(*m, 18), "InputA,InputA,InputB");
  EXPECT_EQ(m->Comps[3].Value, "0");
  // Deleting lowers the count of the input's run, in the field and the counting component.
  m->Comps[16].RefAddr = 5;
  EXPECT_TRUE(Item(p, m, ListCmd::DeleteInput, 0).changed);
  EXPECT_EQ(m->TrigResCount, 1);
  EXPECT_EQ(m->Comps[0].Value, "1");
  EXPECT_EQ(m->Comps[15].RefAddr, 5);
  EXPECT_TRUE(Item(p, m, ListCmd::DeleteInput, 2).changed);  // the first InputA
  EXPECT_EQ(m->Comps[2].Value, "2");
  // The body holds what the lists show.
  TBaseDevice* back = test::ReadFromBody(p, "MCHA", Body(*m), 30);
  EXPECT_EQ(Names(*back, 15), "TrigRes,Suspend,InputA,InputB");
  // After Z there is no next group.
  EXPECT_TRUE(Item(p, m, ListCmd::ChangeGroup, -1, {"z"}).changed);
  EXPECT_FALSE(Item(p, m, ListCmd::AddInputNextGroup).changed);
}

TEST(ListItems, TextsOfSingleComponents) {
  TProject p;
  // PTBL: a text input shows what the indicator shows; deleting moves the whole record.
  TBaseDevice* t = Add(p, "PTBL");
  for (int k = 0; k < 3; ++k) Item(p, t, ListCmd::AddTextInput);
  EXPECT_EQ(t->Comps[7].Name, "Text:     ");
  EXPECT_EQ(QueryListItem(p, t->Addr, ListCmd::SetTextOfInput, 1).caption, "Установка текста строки индикатора");
  EXPECT_TRUE(Item(p, t, ListCmd::SetTextOfInput, 1, {"1.5"}).changed);
  EXPECT_TRUE(Item(p, t, ListCmd::SetTextOfInput, 2, {"12"}).changed);
  EXPECT_EQ(t->Comps[8].Name, "Text:   1.5");
  t->Comps[8].RefAddr = 3;
  t->Comps[9].RefAddr = 4;
  EXPECT_FALSE(Item(p, t, ListCmd::DeleteTextInput, -1).changed);
  EXPECT_TRUE(Item(p, t, ListCmd::DeleteTextInput, 0).changed);
  EXPECT_EQ(t->Comps[7].Name, "Text:   1.5");
  EXPECT_EQ(t->Comps[7].RefAddr, 3);
  EXPECT_EQ(t->Comps[8].Name, "Text:   12");
  EXPECT_EQ(t->Comps[8].RefAddr, 4);
  EXPECT_NE(Body(*t).find("{3.0} \"00 00 86 6D\"\r\n{4.0} \"00 00 06 5B\""), std::string::npos);

  // MDTA: the transform is stored in its normal form.
  TBaseDevice* md = Add(p, "MDTA");
  EXPECT_EQ(QueryListItem(p, md->Addr, ListCmd::Transform, -1).text, "Transform");
  EXPECT_TRUE(Item(p, md, ListCmd::Transform, -1, {"* 10 junk /4 +"}).changed);
  EXPECT_EQ(md->Comps[TDevMdta::kTransform].Name, "*10 /4");
  EXPECT_FALSE(Item(p, md, ListCmd::Transform, -1, {"*10 /4"}).changed);

  // LCD: the display text, whatever row is selected; a double quote is refused.
  TBaseDevice* lcd = Add(p, "LCD");
  EXPECT_EQ(QueryListItem(p, lcd->Addr, ListCmd::Rename, -1).text, "");
  EXPECT_TRUE(Item(p, lcd, ListCmd::Rename, -1, {"Давление"}).changed);
  EXPECT_EQ(lcd->Comps[2].Name, "Давление");
  EditResult q = Item(p, lcd, ListCmd::Rename, 1, {"a\"b"});
  EXPECT_TRUE(q.refused);
  EXPECT_FALSE(q.message.empty());
  EXPECT_EQ(lcd->Comps[2].Name, "Давление");

  // MDBR renames the 32 registers only.
  TBaseDevice* mb = Add(p, "MDBR");
  EXPECT_TRUE(Item(p, mb, ListCmd::Rename, 31, {"Давление"}).changed);
  EXPECT_FALSE(Item(p, mb, ListCmd::Rename, 32, {"x"}).changed);
  EXPECT_FALSE(QueryListItem(p, mb->Addr, ListCmd::Rename, 33).applies);
  EXPECT_NE(Body(*mb).find("FFFF //Давление\r\n"), std::string::npos);

  // TAGA: output 2 whatever row; blank fields refused.
  TBaseDevice* tg = Add(p, "TAGA");
  ExternalTagFields f = OpenExternalTag("plc1:level");
  EXPECT_EQ(f.path + "|" + f.tag, "plc1|level");
  f = OpenExternalTag("level");
  EXPECT_EQ(f.path + "|" + f.tag, "|level");
  EXPECT_FALSE(ExternalTagComplete(f));
  EXPECT_FALSE(Item(p, tg, ListCmd::ExternalTag, -1, {"plc1", "level"}).changed);  // needs a selected row
  EXPECT_TRUE(Item(p, tg, ListCmd::ExternalTag, 0, {"plc1", " level"}).refused == false);
  EXPECT_EQ(tg->Comps[3].Name, "plc1: level");
  EXPECT_TRUE(Item(p, tg, ListCmd::ExternalTag, 0, {" ", "level"}).refused);

  // SCN: value outputs from the third row on; the tag name of the input's source.
  TBaseDevice* src = Add(p, "TRIG", "Насос", "Pump1");
  TBaseDevice* s = Add(p, "SCN");
  Item(p, s, ListCmd::AddInput);
  Item(p, s, ListCmd::AddInput);
  s->Comps[4].RefAddr = src->Addr;
  EXPECT_FALSE(QueryListItem(p, s->Addr, ListCmd::Rename, 1).applies);
  EXPECT_FALSE(Item(p, s, ListCmd::NameFromInput, 2).changed);  // its input is empty
  EXPECT_TRUE(Item(p, s, ListCmd::NameFromInput, 3).changed);
  EXPECT_EQ(s->Comps[5].Name, p.Dev(src->Addr)->TagName);
  EXPECT_TRUE(Item(p, s, ListCmd::Rename, 2, {"Low"}).changed);
  EXPECT_EQ(s->Comps[3].Name, "Low");
}

TEST(ListItems, CommandsNeverCutExistingInputs) {
  TProject p;
  for (int k = 0; k < 3; ++k) Add(p, "TRIG", "t" + DecStr(k));
  // A block that holds more inputs than the list may add keeps them all.
  std::string body = "#12C\r\n";
  for (int k = 0; k < 300; ++k) body += "{0.0}\r\n";
  TBaseDevice* big = test::ReadFromBody(p, "OR", body, 10);
  big->CmdList = "ADDINP TRIG.*\r\nDELINP NOSUCH.*";
  big->ProcessCmdList();
  EXPECT_EQ(big->CompCount(), 301u);
  // Adding by command stops at the list's limit.
  TBaseDevice* a = Add(p, "AND");
  for (int k = 0; k < 254; ++k) RunListCommand(p, a->Addr, ListCmd::AddInput, -1);
  for (int k = 0; k < 256; ++k) p.Edit(a->Addr)->Comps[1 + k].RefAddr = 11;  // no longer empty
  a->CmdList = "ADDINP TRIG.*";
  EXPECT_TRUE(a->ProcessCmdList());
  EXPECT_EQ(a->CompCount(), 258u);
}

}  // namespace
}  // namespace mv
